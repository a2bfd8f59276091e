// Several detectors at once and Ctrl-C: orvant-cli against emulators on
// pseudo-terminals, watched from outside through the line itself.
#include "LineKit.h"
#include "Programs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// orvant-cli with its stderr on a terminal of its own (so progress is drawn),
// stdout a pipe.
struct OnTerminal {
    QProcess process;
    QByteArray terminal;
    int master = -1;

    bool start(const QStringList& args)
    {
        int slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return false;
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        process.setChildProcessModifier([slave] { ::dup2(slave, 2); });
        process.start(QStringLiteral(ORVANT_CLI), args);
        const bool started = process.waitForStarted(5000);
        ::close(slave);
        return started;
    }
    void drain()
    {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(master, buffer, sizeof buffer)) > 0)
            terminal.append(buffer, static_cast<qsizetype>(n));
    }
    // Waits until the terminal shows `text`; false after `ms`.
    bool waitFor(const QByteArray& text, int ms)
    {
        for (int waited = 0; waited < ms && !terminal.contains(text); waited += 100) {
            process.waitForFinished(100);
            drain();
        }
        return terminal.contains(text);
    }
    bool waitForEnd(int ms)
    {
        for (int waited = 0; waited < ms && process.state() != QProcess::NotRunning; waited += 100) {
            process.waitForFinished(100);
            drain();
        }
        drain();
        return process.state() == QProcess::NotRunning;
    }
    ~OnTerminal()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
        if (master >= 0)
            ::close(master);
    }
};

} // namespace

// The probe itself: it sees programming mode come and go.
TEST(Interrupt, TheProbeSeesProgrammingMode)
{
    Served served;
    ASSERT_TRUE(served.start("gorvane"));
    LineProbe probe(served.path);
    ASSERT_TRUE(probe.open());
    EXPECT_FALSE(probe.inProgrammingMode());
    const auto entered = probe.command(14, 0x00, 0x00);
    ASSERT_TRUE(entered.has_value());
    EXPECT_EQ(*entered, (std::array<int, 2>{0x0E, 0xF1}));
    EXPECT_TRUE(probe.inProgrammingMode());
    ASSERT_TRUE(probe.command(14, 0x70, 0x00).has_value());
    EXPECT_FALSE(probe.inProgrammingMode());
}

// Ctrl-C in the middle of firmware program on a line paced like the real one:
// the page being written is finished, the device leaves programming mode, the
// progress line is ended and the message names the range programmed.
TEST(Interrupt, CtrlCDuringProgramLeavesProgrammingModeAndNamesTheRange)
{
    QTemporaryDir dir;
    const QString image = writeImage(dir, 0x0D00);
    Served served;
    ASSERT_TRUE(served.start("gorvane", {"--timing"}));
    OnTerminal cli;
    ASSERT_TRUE(cli.start({"--port", served.path, "firmware", "program", image}));
    ASSERT_TRUE(cli.waitFor("Programming EC80", 30000)) << cli.terminal.toStdString();
    ::kill(static_cast<pid_t>(cli.process.processId()), SIGINT);
    ASSERT_TRUE(cli.waitForEnd(10000)) << "ends within seconds of Ctrl-C";
    EXPECT_EQ(cli.process.exitCode(), 130);
    const QString text = QString::fromLocal8Bit(cli.terminal);
    static const QRegularExpression ended(QStringLiteral(
        "Programming [0-9A-F]{4} *\r?\nInterrupted: EC00 to ([0-9A-F]{4}) programmed, the rest not\r?\n$"));
    const auto match = ended.match(text);
    EXPECT_TRUE(match.hasMatch()) << text.toStdString();
    EXPECT_GE(match.captured(1), "EC7F");
    EXPECT_TRUE(match.captured(1).endsWith("7F") || match.captured(1).endsWith("BF") || match.captured(1).endsWith("FF")
                || match.captured(1).endsWith("3F"))
        << "whole pages only";

    LineProbe probe(served.path);
    ASSERT_TRUE(probe.open());
    EXPECT_FALSE(probe.inProgrammingMode()) << "the device measures again";
}

// The other long commands say where Ctrl-C stopped them, in the same words,
// and leave no programming mode behind.
TEST(Interrupt, DriverTransferAndLiveSayWhereTheyStopped)
{
    QTemporaryDir dir;
    QFile cfg(dir.filePath("orvant.cfg"));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    cfg.write("DP=tamarind\r\n");
    cfg.close();
    const QString driver = dir.filePath("driver.pch");
    ASSERT_EQ(cli({"--simulate", "gorvane", "--config", cfg.fileName(), "driver", "read", driver}).code, 0);

    struct Case {
        QStringList args;
        QByteArray trigger; // on the terminal (stderr), or "" for the first line on stdout
        const char* ended;
    };
    const Case cases[] = {
        {{"--config", cfg.fileName(), "driver", "install", driver}, "Installing 2",
         "\rInterrupted before page 4[5-7]: pages 44 to 4[4-6] installed, [0-9 to]+ not\r?\n$"},
        {{"live", "--samples", "5"}, "", "^Interrupted: [12] of 5 samples read\\.\r?\n$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        Served served;
        ASSERT_TRUE(served.start("gorvane", {"--timing"}));
        OnTerminal run;
        ASSERT_TRUE(run.start(QStringList{"--port", served.path} + c.args));
        if (c.trigger.isEmpty()) {
            while (!run.process.canReadLine() && run.process.waitForReadyRead(10000)) {
            }
            ASSERT_TRUE(run.process.canReadLine());
        } else {
            ASSERT_TRUE(run.waitFor(c.trigger, 20000)) << run.terminal.toStdString();
        }
        ::kill(static_cast<pid_t>(run.process.processId()), SIGINT);
        ASSERT_TRUE(run.waitForEnd(10000));
        EXPECT_EQ(run.process.exitCode(), 130);
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.ended)).match(QString::fromLocal8Bit(run.terminal)).hasMatch())
            << run.terminal.toStdString();
        LineProbe probe(served.path);
        ASSERT_TRUE(probe.open());
        EXPECT_FALSE(probe.inProgrammingMode());
    }
}

// Three ports, one of them nothing: each port gets its own process and its own
// result, the JSON is one array in the order given, and only all good is 0.
TEST(MultiPort, ProgramsEveryPortAndReportsEach)
{
    QTemporaryDir dir;
    const QString image = writeImage(dir, 0x80);
    Served a;
    Served b;
    ASSERT_TRUE(a.start("gorvane"));
    ASSERT_TRUE(b.start("gorvane"));
    const QString missing = dir.filePath("no-detector");

    const Result json = cli({"--port", a.path, "--port", missing, "--port=" + b.path, "--json", "firmware", "program", image});
    EXPECT_EQ(json.code, 1) << json.err.toStdString();
    const QJsonArray results = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_EQ(results.size(), 3) << json.out.toStdString();
    const QStringList order{a.path, missing, b.path};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject r = results[i].toObject();
        EXPECT_EQ(r["port"].toString(), order[i]);
        if (i == 1) {
            EXPECT_EQ(r["exit"].toInt(), 1);
            EXPECT_TRUE(r["error"].toString().contains(missing)) << json.out.toStdString();
        } else {
            EXPECT_EQ(r["exit"].toInt(), 0);
            EXPECT_EQ(r["status"].toString(), "Verify done. Errors: 0") << json.out.toStdString();
        }
    }
    EXPECT_TRUE(json.err.contains(missing + ": Error accessing " + missing)) << json.err.toStdString();
    EXPECT_TRUE(json.err.contains("1 of 3 ports failed: " + missing)) << json.err.toStdString();

    // Both detectors hold the image now; text output marks every line with its port.
    const Result text = cli({"firmware", "verify", image, "--port", a.path, "--port", b.path});
    EXPECT_EQ(text.code, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains(a.path + ": Verify done. Errors: 0\n")) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(b.path + ": Verify done. Errors: 0\n")) << text.out.toStdString();
    for (const QString& line : text.out.split('\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith(a.path + ": ") || line.startsWith(b.path + ": ")) << line.toStdString();

    EXPECT_EQ(cli({"--port", a.path, "--port", a.path, "peek", "FFFE"}).code, 2) << "one port named twice";
}

// Streams pass every line on as it comes, marked with its port; a file written
// on several ports needs {port} in its name, so no two detectors share one.
TEST(MultiPort, StreamsAndFilesPerPort)
{
    QTemporaryDir dir;
    Served a;
    Served b;
    ASSERT_TRUE(a.start("gorvane"));
    ASSERT_TRUE(b.start("axilon"));

    const Result live = cli({"--port", a.path, "--port", b.path, "--json", "live", "--samples", "2"});
    EXPECT_EQ(live.code, 0) << live.err.toStdString();
    int fromA = 0;
    int fromB = 0;
    for (const QString& line : live.out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject sample = QJsonDocument::fromJson(line.toUtf8()).object();
        EXPECT_TRUE(sample["reading"].isDouble()) << line.toStdString();
        fromA += sample["port"].toString() == a.path ? 1 : 0;
        fromB += sample["port"].toString() == b.path ? 1 : 0;
    }
    EXPECT_EQ(fromA, 2);
    EXPECT_EQ(fromB, 2);

    // CSV: one table with a port column; each row stands under a header of its own columns.
    const Result csv = cli({"--port", a.path, "--port", b.path, "live", "--csv", "--samples", "2"});
    EXPECT_EQ(csv.code, 0) << csv.err.toStdString();
    QString header;
    int rows = 0;
    for (const QString& line : csv.out.split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith("port,")) {
            header = line;
            continue;
        }
        ++rows;
        EXPECT_EQ(line.count(','), header.count(',')) << header.toStdString() << " / " << line.toStdString();
        EXPECT_TRUE(line.startsWith(a.path + ",") || line.startsWith(b.path + ",")) << line.toStdString();
    }
    EXPECT_EQ(rows, 4) << csv.out.toStdString();

    const QString shared = dir.filePath("capture.txt");
    const Result refused = cli({"--port", a.path, "--port", b.path, "capture", shared, "--samples", "1"});
    EXPECT_EQ(refused.code, 2);
    EXPECT_TRUE(refused.err.contains("{port}")) << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(shared));

    const Result captured =
        cli({"--port", a.path, "--port", b.path, "capture", dir.filePath("capture-{port}.txt"), "--samples", "1"});
    EXPECT_EQ(captured.code, 0) << captured.err.toStdString();
    auto tag = [](QString port) { return port.remove(0, 5).replace('/', '-'); }; // "/dev/pts/3" -> "pts-3"
    for (const QString& port : {a.path, b.path}) {
        QFile file(dir.filePath("capture-" + tag(port) + ".txt"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        EXPECT_EQ(file.readAll().count('\n'), 1);
    }
}

// On a terminal each port has one progress line, kept up to date in place, and
// Ctrl-C reaches every port: each stops at a page boundary, leaves programming
// mode and says what it did.
TEST(MultiPort, ProgressLinesAndCtrlCOnEveryPort)
{
    QTemporaryDir dir;
    const QString image = writeImage(dir, 0x0D00);
    Served a;
    Served b;
    ASSERT_TRUE(a.start("gorvane", {"--timing"}));
    ASSERT_TRUE(b.start("gorvane", {"--timing"}));
    OnTerminal cli;
    ASSERT_TRUE(cli.start({"--port", a.path, "--port", b.path, "firmware", "program", image}));
    ASSERT_TRUE(cli.waitFor("Programming EC80", 30000)) << cli.terminal.toStdString();
    // Both ports' rows are drawn, each with its own bar.
    EXPECT_TRUE(QRegularExpression(QRegularExpression::escape(a.path) + QStringLiteral(" +\\[#* *\\] +[0-9]+% "))
                    .match(QString::fromLocal8Bit(cli.terminal))
                    .hasMatch())
        << cli.terminal.toStdString();
    EXPECT_TRUE(cli.terminal.contains(b.path.toLocal8Bit())) << cli.terminal.toStdString();

    ::kill(static_cast<pid_t>(cli.process.processId()), SIGINT);
    ASSERT_TRUE(cli.waitForEnd(10000)) << "ends within seconds of Ctrl-C";
    EXPECT_EQ(cli.process.exitCode(), 130);
    const QString text = QString::fromLocal8Bit(cli.terminal);
    for (const QString& port : {a.path, b.path}) {
        EXPECT_TRUE(QRegularExpression(QRegularExpression::escape(port)
                                       + QStringLiteral(": Interrupted: EC00 to [0-9A-F]{4} programmed, the rest not"))
                        .match(text)
                        .hasMatch())
            << text.toStdString();
        LineProbe probe(port);
        ASSERT_TRUE(probe.open());
        EXPECT_FALSE(probe.inProgrammingMode()) << port.toStdString();
    }
    EXPECT_TRUE(text.endsWith("\n")) << "the progress lines end with a line break";
}

// live --json prints each sample as it is read: the first line is there while
// the command still runs.
TEST(LiveStream, JsonLinesArriveOneByOne)
{
    Served served;
    ASSERT_TRUE(served.start("gorvane"));
    QProcess live;
    live.start(QStringLiteral(ORVANT_CLI), {"--port", served.path, "--json", "live", "--samples", "3"});
    ASSERT_TRUE(live.waitForStarted(5000));
    while (!live.canReadLine() && live.waitForReadyRead(5000)) {
    }
    ASSERT_TRUE(live.canReadLine());
    EXPECT_EQ(live.state(), QProcess::Running) << "two more samples to come, a second apart";
    const QJsonObject first = QJsonDocument::fromJson(live.readLine()).object();
    EXPECT_TRUE(first["reading"].isDouble());
    EXPECT_TRUE(QDateTime::fromString(first["time"].toString(), Qt::ISODate).isValid()) << first["time"].toString().toStdString();
    EXPECT_TRUE(first["time"].toString().contains(QRegularExpression("(Z|[+-][0-9]{2}:[0-9]{2})$")))
        << "the time carries its offset";
    ASSERT_TRUE(live.waitForFinished(10000));
    EXPECT_EQ(live.exitCode(), 0);
    EXPECT_EQ(live.readAllStandardOutput().count('\n'), 2);

    const Result csv = cli({"--port", served.path, "live", "--csv", "--samples", "2"});
    EXPECT_EQ(csv.code, 0) << csv.err.toStdString();
    const QStringList lines = csv.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << csv.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("time,temperature,")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(",units,gas"));
    EXPECT_TRUE(lines[1].endsWith(",PPM,Carbon monox.")) << lines[1].toStdString();
    EXPECT_EQ(lines[1].count(','), lines[0].count(','));
}

// The window's command line is checked before any window is made: a bad word
// is one line naming it, exit status 2.
TEST(WindowOptions, BadUsageIsOneLineNamingTheWord)
{
    struct Case {
        QStringList args;
        const char* named;
    };
    const Case cases[] = {
        {{"--bogus"}, "bogus"},
        {{"--port"}, "--port"},
        {{"--port="}, "--port"},
        {{"--port", "/dev/ttyUSB0", "--simulate", "axilon"}, "exclude each other"},
        {{"--simulate", "nonesuch"}, "'nonesuch'"},
        {{"--config", "/"}, "not a regular file: /"},
        {{"stray"}, "'stray'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(ORVANT_APP), c.args);
        ASSERT_TRUE(app.waitForFinished(10000));
        EXPECT_EQ(app.exitCode(), 2);
        const QString err = QString::fromLocal8Bit(app.readAllStandardError());
        const QStringList lines = err.split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().startsWith("orvant: ")) << err.toStdString();
        EXPECT_TRUE(lines.last().contains(QLatin1String(c.named))) << err.toStdString();
        EXPECT_TRUE(lines.last().endsWith("(see orvant --help)")) << err.toStdString();
    }
}
