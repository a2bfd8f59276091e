// Whole programs: orvant-sim serves a detector on a pseudo-terminal and
// orvant-cli talks to it through the real serial port code.
#include "HexImage.h"
#include "Programs.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

// One JSON object a line, as the streams print them.
QList<QJsonObject> jsonLines(const QString& out)
{
    QList<QJsonObject> objects;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
        objects << QJsonDocument::fromJson(line.toUtf8()).object();
    return objects;
}

} // namespace

TEST(Pty, PeekThroughARealSerialPort)
{
    Served served;
    ASSERT_TRUE(served.start("gorvane"));
    const Result r = cli({"--port", served.path, "peek", "FFFE"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "F6\n");

    const Result json = cli({"--port", served.path, "--json", "peek", "F602"});
    EXPECT_EQ(json.code, 0) << json.err.toStdString();
    // The byte is a number; the address names a place and stays hex, as the window shows both.
    EXPECT_EQ(json.out, "{\"address\":\"F602\",\"display\":{\"address\":\"F602\",\"value\":\"08\"},\"value\":8}\n");
}

TEST(Pty, LinkedPathAndDeadDevice)
{
    QTemporaryDir dir;
    const QString link = dir.filePath("detector");
    Served served;
    ASSERT_TRUE(served.start("axilon", {"--link", link, "--fault", "drop:ack:p1"}));
    const Result r = cli({"--port", link, "peek", "8C"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains("Error during read")) << r.err.toStdString();

    const Result identify = cli({"--port", link, "identify"});
    EXPECT_EQ(identify.code, 1);
    EXPECT_TRUE(identify.out.isEmpty());
    EXPECT_TRUE(identify.err.contains("Error during read")) << identify.err.toStdString();
}

TEST(Pty, IdentifySetAndLiveThroughARealSerialPort)
{
    Served served;
    ASSERT_TRUE(served.start("gorvane"));
    auto identify = [&] {
        const Result r = cli({"--port", served.path, "--json", "identify"});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out.toUtf8()).object();
    };
    const QJsonObject before = identify();
    EXPECT_EQ(before["model"].toString(), "Gorvane");
    EXPECT_EQ(before["model_code"].toDouble(), 8);
    EXPECT_EQ(before["part_number"].toString(), " GV-SE-GCO-100D-16A-O1-H1-R1-S1-E2-X0-I?-P?");
    EXPECT_EQ(before["settings"].toObject()["alarm"].toInt(), 250);
    EXPECT_EQ(before["settings"].toObject()["c_mask"].toString(), "95") << "masks are hex texts";
    EXPECT_EQ(before["display"].toObject()["settings"].toObject()["alarm"].toString(), "250");
    EXPECT_DOUBLE_EQ(before["resolution"].toDouble(), 0.1);
    EXPECT_EQ(before["range"].toInt(), 500);
    EXPECT_EQ(before["units"].toString(), "PPM");
    EXPECT_EQ(before["gas"].toString(), "Carbon monox.");
    EXPECT_EQ(before["display"].toObject()["part_number"], before["part_number"]);

    // The Gorvane takes alarms of 1 to 255: a value outside is bad usage.
    const Result refused = cli({"--port", served.path, "set", "alarm", "256"});
    EXPECT_EQ(refused.code, 2);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_TRUE(refused.err.contains("1-255")) << refused.err.toStdString();

    const Result stored = cli({"--port", served.path, "set", "alarm", "150"});
    EXPECT_EQ(stored.code, 0) << stored.err.toStdString();
    EXPECT_TRUE(stored.out.startsWith("Alarm: 150\n")) << stored.out.toStdString();

    const QJsonObject after = identify();
    EXPECT_EQ(after["settings"].toObject()["alarm"].toInt(), 150);
    EXPECT_EQ(after["part_number"].toString(), " GV-SE-GCO-060D-16A-O1-H1-R1-S1-E2-X0-I?-P?");
    EXPECT_NE(after["data_checksum"], before["data_checksum"]);

    const Result live = cli({"--port", served.path, "--json", "live", "--samples", "2"});
    EXPECT_EQ(live.code, 0) << live.err.toStdString();
    const QList<QJsonObject> samples = jsonLines(live.out);
    ASSERT_EQ(samples.size(), 2) << live.out.toStdString();
    for (const QJsonObject& sample : samples) {
        EXPECT_TRUE(sample["reading"].isDouble()) << live.out.toStdString();
        EXPECT_TRUE(sample["display"].toObject()["reading"].toString().endsWith(" RU")) << live.out.toStdString();
        EXPECT_EQ(sample["state"].toString(), "Normal");
        EXPECT_FALSE(sample.contains("humidity")); // not offered on a Gorvane
        EXPECT_FALSE(sample["time"].toString().isEmpty());
    }
}

// Calibration through a real serial port: the emulator holds reference gas on a
// slow Quorin QDX sensor, and a Gorvane measures a fast clock.
TEST(Pty, AutoSpanAndClockAdjustment)
{
    Served qdx;
    ASSERT_TRUE(qdx.start("quorin-qdx", {"--reference-gas", "0.5", "--settle", "500"}));
    const Result span = cli({"--port", qdx.path, "--json", "autospan", "66"});
    EXPECT_EQ(span.code, 0) << span.err.toStdString();
    const QJsonObject found = QJsonDocument::fromJson(span.out.toUtf8()).object();
    EXPECT_EQ(found["result"].toString(), "Span set okay.") << span.out.toStdString();
    EXPECT_EQ(found["span"].toDouble(), 132);
    EXPECT_EQ(cli({"--port", qdx.path, "peek", "8E"}).out, "84\n");

    Served gorvane;
    ASSERT_TRUE(gorvane.start("gorvane", {"--comms-resolution", "150", "--comms-jitter", "1"}));
    const Result tmod = cli({"--port", gorvane.path, "tmod"});
    EXPECT_EQ(tmod.code, 0) << tmod.err.toStdString();
    EXPECT_TRUE(tmod.out.contains("TMA: FF\n")) << tmod.out.toStdString();
    EXPECT_EQ(cli({"--port", gorvane.path, "peek", "9A"}).out, "FF\n");
}

// The command line is checked before the device is touched: every bad word is
// named in one line and exits 2, whatever its place on the line.
TEST(Pty, UsageErrorsNameTheBadArgument)
{
    struct Case {
        QStringList args;
        const char* named; // what the error line must contain
    };
    const Case cases[] = {
        {{"peek"}, "peek takes one address"},
        {{"--simulate", "nonsense", "peek", "FFFE"}, "nonsense"},
        {{"--simulate", "axilon", "peek", "10000"}, "\"10000\""},
        {{"--simulate", "axilon", "peek", "&hF602"}, "\"&hF602\""},
        {{"--simulate", "axilon", "peek", "ZZ"}, "\"ZZ\""},
        {{"--simulate", "axilon", "peek", "-5"}, "\"-5\""},
        {{"--simulate", "axilon", "peek", "FFFF0000"}, "\"FFFF0000\""},
        {{"--simulate", "axilon", "peek", ""}, "\"\""},
        {{"--simulate", "axilon", "set", "alarm", "twelve"}, "\"twelve\""},
        {{"--simulate", "axilon", "live", "--samples", "0"}, "--samples: \"0\""},
        {{"--simulate", "axilon", "live", "--samples=1e3"}, "--samples: \"1e3\""},
        {{"--simulate", "axilon", "live", "--bogus"}, "unknown option --bogus"},
        {{"--simulate", "axilon", "peek", "FFFE", "--from", "EC00"}, "peek does not take --from"},
        {{"--simulate", "axilon", "live", "--samples"}, "--samples needs a value"},
        {{"--port", "", "peek", "FFFE"}, "--port"},
        {{"--simulate", "axilon", "--config", "/nonexistent/orvant.cfg", "peek", "FFFE"}, "/nonexistent/orvant.cfg"},
        {{"--simulate", "axilon", "--config", "/tmp", "peek", "FFFE"}, "not a regular file: /tmp"},
        {{"--simulate", "axilon", "firmware", "verify", "x.hex", "--from", "0x10"}, "\"0x10\""},
    };
    for (const Case& c : cases) {
        const Result r = cli(c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.named))) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("see orvant-cli --help")) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }

    // With --json a failure is also an object on stdout.
    const Result json = cli({"peek", "ZZ", "--json", "--simulate=axilon"});
    EXPECT_EQ(json.code, 2);
    const QJsonObject failure = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(failure["exit"].toInt(), 2);
    EXPECT_TRUE(failure["error"].toString().contains("\"ZZ\"")) << json.out.toStdString();

    QTemporaryDir dir;
    const Result missing = cli({"--port", dir.filePath("none"), "peek", "FFFE"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains("Error accessing " + dir.filePath("none"))) << missing.err.toStdString();
    // The system's reason follows, with what to check.
    EXPECT_TRUE(missing.err.contains("no such device: is the adapter plugged in")) << missing.err.toStdString();

    EXPECT_EQ(cli({"--version"}).out, QStringLiteral("orvant-cli %1\n").arg(ORVANT_VERSION));
    EXPECT_TRUE(cli({"--help"}).out.contains("firmware program FILE"));
}

// The help texts are read in an 80-column terminal and rendered into the manual
// pages; a line past column 80 wraps there mid-word.
TEST(Pty, HelpTextsFitEightyColumns)
{
    const struct {
        const char* program;
        QStringList args;
    } cases[] = {
        {ORVANT_CLI, {"--help"}},
        {ORVANT_CLI, {"set", "--help"}},
        {ORVANT_CLI, {"logger", "--help"}},
        {ORVANT_SIM, {"--help"}},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.start(QString::fromLocal8Bit(c.program), c.args);
        ASSERT_TRUE(p.waitForFinished(20000));
        const QString name = QString::fromLocal8Bit(c.program) + QLatin1Char(' ') + c.args.join(QLatin1Char(' '));
        EXPECT_EQ(p.exitCode(), 0) << name.toStdString();
        const QStringList lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'));
        EXPECT_GT(lines.size(), 20) << name.toStdString();
        for (const QString& line : lines)
            EXPECT_LE(line.size(), 80) << name.toStdString() << ": " << line.toStdString();
    }
}

// Options may follow the command, in either spelling; a peek address may carry 0x.
TEST(Pty, OptionsAfterTheCommandAndHexWithPrefix)
{
    Served served;
    ASSERT_TRUE(served.start("gorvane"));
    const Result r = cli({"peek", "0xFFFE", "--port=" + served.path, "--json"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o["address"].toString(), "FFFE");
    EXPECT_EQ(o["value"].toInt(), 0xF6);
    EXPECT_EQ(o["display"].toObject()["value"].toString(), "F6");
    const Result low = cli({"peek", "8C", "--port", served.path});
    EXPECT_EQ(low.code, 0) << low.err.toStdString();
    EXPECT_EQ(low.out.size(), 3) << low.out.toStdString(); // two hex digits and a line end
    // 0x8C is the address 8C, never 0000.
    const Result prefixed = cli({"peek", "0x8C", "--port", served.path, "--json"});
    EXPECT_EQ(prefixed.code, 0) << prefixed.err.toStdString();
    const QJsonObject at8C = QJsonDocument::fromJson(prefixed.out.toUtf8()).object();
    EXPECT_EQ(at8C["address"].toString(), "008C");
    EXPECT_EQ(at8C["display"].toObject()["value"].toString() + "\n", low.out);
}

// Program, verify and upload the program window through a real serial port.
TEST(Pty, FirmwareRoundTrip)
{
    QTemporaryDir dir;
    // A firmware image from EC00 to F9FF: 224 records of 16 bytes. It carries
    // the identification block at F600 as firmware does (a Gorvane, 2.1.4).
    auto byteAt = [](int address) {
        switch (address) {
        case 0xF602: return 8;
        case 0xF603: return 2;
        case 0xF604: return 0x14;
        default: return (address * 7 + (address >> 8)) & 0xFF;
        }
    };
    QFile hex(orvant::testkit::writeHexImage(dir.filePath("image.hex"), 0xEC00, 0xFA00 - 0xEC00, byteAt));
    ASSERT_FALSE(hex.fileName().isEmpty());
    QFile cfg(dir.filePath("orvant.cfg"));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    cfg.write("DP=tamarind\r\n");
    cfg.close();

    Served served;
    ASSERT_TRUE(served.start("gorvane"));
    const QStringList base{"--port", served.path, "--config", cfg.fileName(), "firmware"};
    const Result program = cli(base + QStringList{"program", hex.fileName()});
    EXPECT_EQ(program.code, 0) << program.err.toStdString();
    EXPECT_TRUE(program.out.contains("Program: Program done\n")) << program.out.toStdString();
    EXPECT_TRUE(program.out.endsWith("Verify done. Errors: 0\n")) << "programming is verified: " << program.out.toStdString();

    const Result verify = cli(base + QStringList{"verify", hex.fileName()});
    EXPECT_EQ(verify.code, 0) << verify.err.toStdString();
    EXPECT_TRUE((verify.out + verify.err).contains("Verify done. Errors: 0")) << verify.out.toStdString();

    const QString uploaded = dir.filePath("back.hex");
    const Result upload = cli(base + QStringList{"upload", uploaded, "--from", "EC00", "--to", "F9FF"});
    EXPECT_EQ(upload.code, 0) << upload.err.toStdString();
    // The file read back verifies against the device too, and holds the same bytes.
    const Result again = cli(base + QStringList{"verify", uploaded});
    EXPECT_TRUE((again.out + again.err).contains("Verify done. Errors: 0")) << again.out.toStdString();
    QFile back(uploaded);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    ASSERT_TRUE(hex.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), hex.readAll()) << "the same records, byte for byte";
}

// A sample holds only what its own tick read: a reading the sensor reports out
// of range is dropped, and the sample shows null rather than the last value.
TEST(Pty, LiveSampleWithADroppedReadingShowsNull)
{
    Served served;
    ASSERT_TRUE(served.start("gorvane", {"--over-range", "2"}));
    const Result live = cli({"--port", served.path, "--json", "live", "--samples", "3"});
    EXPECT_EQ(live.code, 0) << live.err.toStdString();
    const QList<QJsonObject> samples = jsonLines(live.out);
    ASSERT_EQ(samples.size(), 3) << live.out.toStdString();
    EXPECT_TRUE(samples[0]["reading"].isDouble());
    EXPECT_TRUE(samples[0]["concentration"].isDouble());
    EXPECT_TRUE(samples[1]["reading"].isNull()) << live.out.toStdString();
    EXPECT_TRUE(samples[1]["concentration"].isNull());
    EXPECT_TRUE(samples[1]["display"].toObject()["reading"].isNull());
    EXPECT_TRUE(samples[1]["temperature"].isDouble()) << "the other values of that tick are there";
    EXPECT_TRUE(samples[2]["reading"].isDouble());

    Served fresh;
    ASSERT_TRUE(fresh.start("gorvane", {"--over-range", "2"}));
    const Result text = cli({"--port", fresh.path, "live", "--samples", "2"});
    EXPECT_EQ(text.code, 0) << text.err.toStdString();
    const QStringList lines = text.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains("Reading: --")) << text.out.toStdString();
}

// A read that fails in the middle of an identification costs that read; the CLI
// names what it could not read and fails, and the next command finds the line
// in order.
TEST(Pty, IncompleteIdentificationFailsAndTheNextCommandWorks)
{
    Served served;
    // The 33rd acknowledgement is the first of the gas name read, after eight
    // reads of four bytes each.
    ASSERT_TRUE(served.start("gorvane", {"--fault", "wrong-ack:33"}));
    const Result identify = cli({"--port", served.path, "identify"});
    EXPECT_EQ(identify.code, 1);
    EXPECT_TRUE(identify.out.isEmpty()) << identify.out.toStdString();
    EXPECT_TRUE(identify.err.contains("Identification incomplete: could not read the gas")) << identify.err.toStdString();
    const Result peek = cli({"--port", served.path, "peek", "FFFE"});
    EXPECT_EQ(peek.code, 0) << peek.err.toStdString();
    EXPECT_EQ(peek.out, "F6\n");
    const Result again = cli({"--port", served.path, "--json", "identify"});
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(again.out.toUtf8()).object()["gas"].toString(), "Carbon monox.");
}

// Ctrl-C in the middle of an upload on a line paced like the real one: the
// command stops at the next transaction, says how far it got below the progress
// line, exits 130 and writes no file.
TEST(Pty, InterruptedUploadSaysWhatWasDone)
{
    QTemporaryDir dir;
    QFile cfg(dir.filePath("orvant.cfg"));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    cfg.write("DP=tamarind\r\n");
    cfg.close();
    Served served;
    ASSERT_TRUE(served.start("gorvane", {"--timing"}));

    // stderr on a terminal of its own, so the progress bar is drawn.
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    QProcess p;
    p.setChildProcessModifier([slave] { dup2(slave, 2); });
    const QString out = dir.filePath("back.hex");
    p.start(QStringLiteral(ORVANT_CLI),
            {"--port", served.path, "--config", cfg.fileName(), "firmware", "upload", out});
    ASSERT_TRUE(p.waitForStarted(5000));
    close(slave);
    QByteArray terminal;
    auto drain = [&] {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(master, buffer, sizeof buffer)) > 0)
            terminal.append(buffer, static_cast<qsizetype>(n));
    };
    // Identification, then the upload under way.
    for (int i = 0; i < 100 && !terminal.contains("Loading EC40"); ++i) {
        p.waitForFinished(100);
        drain();
    }
    ASSERT_TRUE(terminal.contains("Loading EC40")) << terminal.toStdString();
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    for (int i = 0; i < 50 && p.state() != QProcess::NotRunning; ++i) {
        p.waitForFinished(100);
        drain();
    }
    drain();
    close(master);
    ASSERT_EQ(p.state(), QProcess::NotRunning) << "ends within seconds of Ctrl-C";
    EXPECT_EQ(p.exitCode(), 130);
    const QString text = QString::fromLocal8Bit(terminal);
    static const QRegularExpression ended(
        QStringLiteral("Loading [0-9A-F]{4} *\r?\nInterrupted: EC00 to ([0-9A-F]{4}) uploaded, the rest not\r?\n$"));
    const auto match = ended.match(text);
    EXPECT_TRUE(match.hasMatch()) << text.toStdString();
    EXPECT_GE(match.captured(1), "EC40");
    EXPECT_FALSE(QFile::exists(out)) << "no partial file";
}
