// orvant-cli driver and lintable as whole programs; read and install through a
// real serial port to orvant-sim.
#include "Programs.h"

#include "driver/DriverFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives an empty array when the file cannot be opened, so two missing files compare equal, and so
// does a missing file with an empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE inside this void helper returns only from the helper on a failed open. The calling
// test goes on, and its later checks then fail on the missing file.
void writeAll(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Each test gets a fresh temporary directory. SetUp writes orvant.cfg with a DP entry and CRLF
// ending before the test body runs, so every run() without its own config uses that file.
struct DriverCli : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    void SetUp() override { writeAll(path("orvant.cfg"), "DP=tamarind\r\n"); }
    // Prepends the emulator's port and a config path inside the temporary directory to the
    // caller's arguments. Every device command therefore reaches this test's emulator; cfg names a
    // file in the directory, not a full path.
    Result run(const Served& served, QStringList args, const QString& cfg = "orvant.cfg")
    {
        return cli(QStringList{"--port", served.path, "--config", path(cfg)} + args);
    }
};

TEST_F(DriverCli, InstallThenReadGivesTheSameFile)
{
    Served served;
    ASSERT_TRUE(served.start("gorvane"));
    // The device's own driver is read first, so the test has a valid image whose bytes it can
    // change.
    const Result factory = run(served, {"driver", "read", path("factory.pch")});
    ASSERT_EQ(factory.code, 0) << factory.err.toStdString();
    EXPECT_TRUE(factory.out.endsWith("OK\n")) << factory.out.toStdString();

    // A methane MOS sensor, with the bytes outside the checksum changed too.
    orvant::DriverImage image{};
    // LoadDriverFile reports success as the text "OK", not as a bool.
    ASSERT_EQ(orvant::LoadDriverFile(path("factory.pch"), image), "OK");
    image[3] = 0;
    image[4] = 2;
    image[255] = 0x11;
    // Recomputes the stored checksum after the edits. Without it the install would be refused as a
    // bad checksum, as the sum.pch case in the next test shows.
    orvant::WriteChecksum(image);
    // The lines are joined with CRLF, given a trailing CRLF and encoded in Latin-1. The byte
    // comparison with the read-back file expects driver read to write exactly this text.
    writeAll(path("mine.pch"), orvant::DriverFileLines(image).join("\r\n").toLatin1() + "\r\n");

    const Result install = run(served, {"driver", "install", path("mine.pch")});
    ASSERT_EQ(install.code, 0) << install.err.toStdString();
    EXPECT_TRUE(install.out.contains("-SM-GME-")) << install.out.toStdString();
    EXPECT_TRUE(install.out.endsWith("OK\n"));

    const Result back = run(served, {"driver", "read", path("back.pch")});
    ASSERT_EQ(back.code, 0) << back.err.toStdString();
    // The two files are equal byte for byte, including byte 255 outside the checksum, so the whole
    // block went in and came back.
    EXPECT_EQ(readAll(path("back.pch")), readAll(path("mine.pch")));

    // Reading to a path that already exists fails with code 1 and keeps the file; only --yes lets
    // the same read overwrite it with code 0.
    const Result again = run(served, {"driver", "read", path("back.pch")});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains("exists; not overwritten")) << again.err.toStdString();
    EXPECT_EQ(run(served, {"--yes", "driver", "read", path("back.pch")}).code, 0);

    // The identification the window shows follows the installed driver.
    const Result id = run(served, {"--json", "identify"});
    ASSERT_EQ(id.code, 0) << id.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(id.out.toUtf8()).object();
    EXPECT_EQ(o["gas"].toString(), "Methane") << id.out.toStdString();
}

TEST_F(DriverCli, DeviceCommandsNeedTheGorvaneAndTheAccessCode)
{
    // The second config's DP entry is empty. A read with it fails with code 1 and creates no
    // output file, so nothing is written before the access is checked.
    writeAll(path("locked.cfg"), "DP=\r\n");
    Served gorvane;
    ASSERT_TRUE(gorvane.start("gorvane"));
    const Result locked = run(gorvane, {"driver", "read", path("x.pch")}, "locked.cfg");
    EXPECT_EQ(locked.code, 1);
    EXPECT_TRUE(locked.err.contains("does not unlock it")) << locked.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("x.pch")));

    Served axilon;
    ASSERT_TRUE(axilon.start("axilon"));
    // x.pch does not exist. Install on the axilon model fails on opening the file, so the file is
    // read before the model is looked at.
    const Result other = run(axilon, {"driver", "install", path("x.pch")});
    EXPECT_EQ(other.code, 1);
    EXPECT_TRUE(other.err.contains("Unable to open specified driver file")) << "the file is read first";

    // One record of two bytes: the rest of the block would go in as 0xFF.
    writeAll(path("tail.pch"), ":02F7FE00AABBA4\r\n");
    const Result bad = run(gorvane, {"--yes", "driver", "install", path("tail.pch")});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.err.contains("is incomplete: no data for F700 to F7FD (the file has no end record)"))
        << bad.err.toStdString();
    // A whole block whose stored checksum is wrong.
    orvant::DriverImage wrongSum{};
    // No WriteChecksum here: byte 0 is changed after a zeroed image, so the stored checksum does
    // not match. Install without --yes is refused, and the message points to --yes.
    wrongSum[0] = 0x12;
    writeAll(path("sum.pch"), orvant::DriverFileLines(wrongSum).join("\r\n").toLatin1() + "\r\n");
    const Result badSum = run(gorvane, {"driver", "install", path("sum.pch")});
    EXPECT_EQ(badSum.code, 1);
    EXPECT_TRUE(badSum.err.contains("Original checksum was bad in " + path("sum.pch") + " (--yes installs it"))
        << badSum.err.toStdString();

    // driver read is refused on the axilon model with code 1, before any file is written.
    const Result notOffered = run(axilon, {"driver", "read", path("x.pch")});
    EXPECT_EQ(notOffered.code, 1);
    EXPECT_TRUE(notOffered.err.contains("not offered for this device")) << notOffered.err.toStdString();
}

// A driver that the wizard's Check reports bad is refused with the Check's
// texts and the device keeps its driver; --yes does not change that, and
// --ignore-check installs it, saying what is wrong.
TEST_F(DriverCli, InstallRefusesWhatCheckReportsBadUnlessTold)
{
    Served served;
    ASSERT_TRUE(served.start("gorvane"));
    ASSERT_EQ(run(served, {"driver", "read", path("factory.pch")}).code, 0);
    orvant::DriverImage image{};
    ASSERT_EQ(orvant::LoadDriverFile(path("factory.pch"), image), "OK");
    image[3] = 7;    // class 7 of 0..4
    image[4] = 200;  // gas 200 of 0..16
    image[32] = 0;   // a temperature table of no rows
    image[160] = 5;  // a linearisation step below 20
    // The checksum is made right, so only the Check findings stand in the way.
    orvant::WriteChecksum(image);
    writeAll(path("bad.pch"), orvant::DriverFileLines(image).join("\r\n").toLatin1() + "\r\n");

    // The expected text puts "Bad step value" before "Bad Y-count", although the Y-count byte (32)
    // comes before the step byte (160). The order is the Check's own.
    const QString findings = "Bad Class code, Bad Gas code, Bad step value, Bad Y-count";
    // The same refusal and the same text are expected with and without --yes; --yes is not the
    // override for Check findings.
    for (const QStringList& args : {QStringList{"driver", "install", path("bad.pch")},
                                    QStringList{"--yes", "driver", "install", path("bad.pch")}}) {
        const Result refused = run(served, args);
        EXPECT_EQ(refused.code, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(refused.err.contains("Check: " + findings + " in " + path("bad.pch")
                                         + "; nothing installed (--ignore-check installs it anyway)"))
            << refused.err.toStdString();
    }
    // Reading the device again gives the factory file byte for byte, so neither refused install
    // wrote a page.
    ASSERT_EQ(run(served, {"driver", "read", path("unchanged.pch")}).code, 0);
    EXPECT_EQ(readAll(path("unchanged.pch")), readAll(path("factory.pch"))) << "the device keeps its driver";

    // --ignore-check may follow the file path. The install succeeds with code 0 and still lists
    // the findings on stderr.
    const Result forced = run(served, {"driver", "install", path("bad.pch"), "--ignore-check"});
    EXPECT_EQ(forced.code, 0) << forced.err.toStdString();
    EXPECT_TRUE(forced.err.contains("Installing despite Check: " + findings)) << forced.err.toStdString();
    ASSERT_EQ(run(served, {"driver", "read", path("installed.pch")}).code, 0);
    EXPECT_EQ(readAll(path("installed.pch")), readAll(path("bad.pch")));

    // --ignore-check means nothing to read, and giving it there is bad usage, code 2.
    EXPECT_EQ(run(served, {"driver", "read", path("x.pch"), "--ignore-check"}).code, 2);
}

// A driver file cut at a record boundary reads without a fault; it is refused
// as incomplete, naming what is missing, whatever --yes says.
TEST_F(DriverCli, ATruncatedDriverFileIsRefusedNamingTheMissingRange)
{
    Served served;
    ASSERT_TRUE(served.start("gorvane"));
    ASSERT_EQ(run(served, {"driver", "read", path("factory.pch")}).code, 0);
    // The read file's records are split on LF only; each line keeps its CR, so joining with LF
    // restores CRLF endings.
    const QList<QByteArray> lines = readAll(path("factory.pch")).split('\n');
    // The block F700..F7FF holds 256 bytes, which is 16 records of 16 bytes. Keeping 8 records
    // covers F700..F77F, so F780 to F7FF are missing.
    writeAll(path("cut.pch"), lines.mid(0, 8).join('\n') + "\n"); // 8 of 16 records, no end record

    const Result install = run(served, {"--yes", "driver", "install", path("cut.pch")});
    EXPECT_EQ(install.code, 1);
    EXPECT_TRUE(install.err.contains(path("cut.pch")
                                     + " is incomplete: no data for F780 to F7FF (the file has no end record); nothing installed"))
        << install.err.toStdString();
    // check needs no port or config. It works on the file alone and prints the incomplete range on
    // stdout with code 1.
    const Result check = cli({"driver", "check", path("cut.pch")});
    EXPECT_EQ(check.code, 1);
    EXPECT_TRUE(check.out.contains("Incomplete: no data for F780 to F7FF\n")) << check.out.toStdString();

    ASSERT_EQ(run(served, {"driver", "read", path("unchanged.pch")}).code, 0);
    EXPECT_EQ(readAll(path("unchanged.pch")), readAll(path("factory.pch")));
}

TEST_F(DriverCli, CheckShowsTheParameterTable)
{
    // check without a file is bad usage, code 2.
    const Result usage = cli({"driver", "check"});
    EXPECT_EQ(usage.code, 2);

    Served served;
    ASSERT_TRUE(served.start("gorvane"));
    ASSERT_EQ(run(served, {"driver", "read", path("factory.pch")}).code, 0);
    const Result plain = cli({"driver", "check", path("factory.pch")});
    ASSERT_EQ(plain.code, 0) << plain.err.toStdString();
    EXPECT_TRUE(plain.out.contains("Class   Class code           2  Electrochem. (SE)\n")) << plain.out.toStdString();
    EXPECT_TRUE(plain.out.contains("Temp Comp: Y: 5 (20), X: 9 (10)\n"));

    // In JSON, codes are numbers, option registers are hex texts, and the window's text sits under
    // "display".
    const Result json = cli({"--json", "driver", "check", path("factory.pch")});
    ASSERT_EQ(json.code, 0);
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    const QJsonArray rows = o["rows"].toArray();
    ASSERT_EQ(rows.size(), 30);
    EXPECT_EQ(rows[3].toObject()["check"].toString(), "500");
    EXPECT_EQ(rows[24].toObject()["value"].toString(), "15") << "an option register is a hex text";
    EXPECT_EQ(rows[3].toObject()["value"].toInt(), 88) << "a code is a number";
    EXPECT_EQ(rows[3].toObject()["display"].toObject()["value"].toString(), "88");
    EXPECT_TRUE(o["checksum_good"].toBool());
    EXPECT_EQ(o["linearization"].toObject()["status"].toString(), "Steps: 51 (20)");

    // The file with a single two-byte record again. Check still prints the table, and the unfilled
    // class byte shows as 255. The bad checksum goes to stderr, code 1.
    writeAll(path("tail.pch"), ":02F7FE00AABBA4\r\n");
    const Result bad = cli({"driver", "check", path("tail.pch")});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.out.contains("Class   Class code         255  Bad Class code\n")) << bad.out.toStdString();
    EXPECT_TRUE(bad.err.contains("Original checksum was bad")) << bad.err.toStdString();
}

TEST(LinTableCli, PrintsTheFiveLines)
{
    QStringList points;
    // Both halves of each point use the same number, so the 11 points run "0:0", "100:100" up to
    // "1000:1000".
    for (int i = 0; i <= 10; ++i)
        points << QStringLiteral("%1:%1").arg(100 * i);
    // With --step 100 the table is printed as exactly five non-empty lines.
    const Result r = cli(QStringList{"lintable", "--step", "100"} + points);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], ";100,128,128,128,128,128,128,128,128,128,128,128,128");
    EXPECT_EQ(lines[1], "; Offset: 0");
    EXPECT_EQ(lines[2], "SDLIND: db 100");

    // The same points at --step=20 (the option's = form) give 53 table rows in JSON, and still
    // five lines.
    const Result json = cli(QStringList{"--json", "lintable", "--step=20"} + points);
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(o["rows"].toArray().size(), 53);
    EXPECT_EQ(o["lines"].toArray().size(), 5);

    struct Case {
        QStringList args;
        int code;
        const char* message;
    };
    // Every value comes from the command line: what the generator refuses, or
    // what a byte of the driver cannot hold, is bad usage naming the option or
    // the point.
    const Case cases[] = {
        {{"lintable", "--step", "19", "0:0", "100:100"}, 2, "--step 19: Illegal output step value (20 to 500)"},
        {{"lintable", "--step", "501", "0:0", "100:100"}, 2, "Illegal output step value"},
        {{"lintable", "--step", "100", "0:0", "0:100"}, 2, "Divide by zero"},
        {{"lintable", "--step", "100", "0:0", "100:2000"}, 2, "Input step value error"},
        {{"lintable", "--step", "300", "0:0", "100:100"}, 2,
         "--step 300: the table's step byte would hold 300, which does not fit a byte (0 to 255)"},
        {{"lintable", "--step", "100", "-100:0", "0:100", "900:1000"}, 2,
         "point 0 \"-100:0\": the offset (its gross input) would be -100, which does not fit a byte"},
        {{"lintable", "--step", "100", "300:0", "400:100", "900:1000"}, 2,
         "point 0 \"300:0\": the offset (its gross input) would be 300"},
        {{"lintable", "--step", "100", "0:-100", "200:0", "900:1000"}, 2,
         "point 0 \"0:-100\": its concentration gives the table value -64 at 100, which does not fit a byte"},
        {{"lintable", "--step", "1O0", "0:0"}, 2, "--step: \"1O0\""},
        {{"lintable", "0:0"}, 2, "--step S is needed"},
        {{"lintable", "--step", "100", "0:0", "5"}, 2, "point 1 \"5\""},
        {{"lintable", "--step", "100", "0:0", "5:x"}, 2, "point 1 \"5:x\""},
    };
    // Each bad case must exit with its code, put the expected text on stderr and print nothing on
    // stdout.
    for (const Case& c : cases) {
        const Result bad = cli(c.args);
        EXPECT_EQ(bad.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(bad.err.contains(c.message)) << bad.err.toStdString();
        EXPECT_TRUE(bad.out.isEmpty()) << "no table printed: " << bad.out.toStdString();
    }
}

} // namespace

namespace {

// The JSON of Check and of a refused install: each row's and table's state as
// a word, the numbers as numbers, the window's texts under "display".
TEST_F(DriverCli, CheckAndRefusalNameTheFaultsAsWords)
{
    orvant::DriverImage image{};
    image[3] = 9;    // class 9 of 0..4
    // The range byte's check text is "2,500", and in JSON the same range is the number 2500.
    image[5] = 0x63; // range 2,500
    image[32] = 5;
    // 5 rows of 26 bytes need 130 bytes, which the table cannot hold, so the temperature table is
    // a bad size.
    image[33] = 26;  // 5 x 26 bytes: more than the table holds
    // 20 is the lowest step Check accepts, so the linearisation stays valid.
    image[160] = 20;
    orvant::WriteChecksum(image);
    writeAll(path("bad.pch"), orvant::DriverFileLines(image).join("\r\n").toLatin1() + "\r\n");

    const Result check = cli({"--json", "driver", "check", path("bad.pch")});
    EXPECT_EQ(check.code, 1);
    const QJsonObject o = QJsonDocument::fromJson(check.out.toUtf8()).object();
    // Only the class row counts as a bad row. The oversized temperature table is reported under
    // temp_comp, not among the rows.
    EXPECT_EQ(o["bad_rows"].toInt(), 1) << check.out.toStdString();
    const QJsonArray rows = o["rows"].toArray();
    ASSERT_EQ(rows.size(), 30);
    for (int r = 0; r < 30; ++r)
        EXPECT_EQ(rows[r].toObject()["state"].toString(), r == 1 ? "bad_code" : "good") << r;
    const QJsonObject cls = rows[1].toObject();
    EXPECT_EQ(cls["kind"].toString(), "code");
    EXPECT_EQ(cls["value"].toInt(), 9);
    EXPECT_EQ(cls["codes"].toInt(), 4);
    EXPECT_EQ(cls["display"].toObject()["check"].toString(), "Bad Class code");
    const QJsonObject range = rows[3].toObject();
    EXPECT_EQ(range["range"].toDouble(), 2500.0);
    EXPECT_EQ(range["display"].toObject()["check"].toString(), "2,500");
    const QJsonObject temp = o["temp_comp"].toObject();
    EXPECT_EQ(temp["state"].toString(), "bad_size");
    EXPECT_EQ(temp["x_count"].toInt(), 26);
    EXPECT_EQ(temp["display"].toObject()["status"].toString(), "Bad size value(s)");
    EXPECT_EQ(o["linearization"].toObject()["state"].toString(), "valid");
    EXPECT_EQ(o["linearization"].toObject()["steps"].toInt(), 51);
    // Both checksums are hex texts, and the equal texts show the stored checksum is right.
    EXPECT_EQ(o["stored_checksum"].toString(), o["checksum"].toString()) << "checksums stay hex texts";

    // Refused before any device is looked for: no port is given.
    const Result refused = cli({"--json", "driver", "install", path("bad.pch")});
    EXPECT_EQ(refused.code, 1);
    const QJsonObject f = QJsonDocument::fromJson(refused.out.toUtf8()).object();
    EXPECT_EQ(f["outcome"].toString(), "check_failed") << refused.out.toStdString();
    // toInt(-1) makes a missing key show as -1, so the 0 must really be in the output.
    EXPECT_EQ(f["pages_installed"].toInt(-1), 0);
    // The refusal lists the class and size findings; the range, which Check accepts, is not among
    // them.
    EXPECT_TRUE(f["error"].toString().startsWith("Check: Bad Class code, Bad size value(s) in ")) << refused.out.toStdString();
}

} // namespace
