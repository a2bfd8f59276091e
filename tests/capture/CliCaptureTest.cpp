// orvant-cli capture, run as a program against the built-in emulator.

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Runs the built orvant-cli program (its path comes from the ORVANT_CLI macro) as a child process
// against a simulated device, and checks what capture writes to its file, standard output and
// standard error, and its exit code. The CliCapture fixture gives each test a fresh temporary
// directory. cli() starts the program there, waits for it and gathers the code and both streams
// into a CliRun. file() reads back what was written. The tests cover delimited and JSON output, a
// file that cannot be opened, usage errors, and a SIGINT in the middle of a capture.
struct CliRun {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

struct CliCapture : ::testing::Test {
    // QTemporaryDir removes itself and its contents when the fixture is destroyed, so every test
    // starts in an empty directory.
    QTemporaryDir dir;

    // Blocks until the process ends or 60 seconds pass. On a timeout the failure is recorded and
    // the function still returns whatever the process had produced by then.
    CliRun cli(QStringList args)
    {
        QProcess p;
        p.setWorkingDirectory(dir.path()); // no orvant.cfg there: the panel's defaults
        p.start(QStringLiteral(ORVANT_CLI), args);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }
    // Returns an empty array when the file is missing or unreadable, so a caller polling for lines
    // sees none rather than an error.
    QByteArray file(const QString& name)
    {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(CliCapture, WritesTheLinesToTheFileAndShowsThemAsTheyCome)
{
    // Two samples, with the columns asked in the order sample, temp, reading and ';' as the
    // delimiter.
    const CliRun r = cli({"--simulate", "axilon", "capture", dir.filePath("cap.txt"), "--samples", "2",
                       "--columns", "sample,temp,reading", "--delimiter", ";"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray written = file("cap.txt");
    // Two CRLF-terminated lines split on '\n' give three pieces, the last one empty.
    const QList<QByteArray> lines = written.split('\n');
    ASSERT_EQ(lines.size(), 3) << written.toStdString();
    // Columns in the file's order whatever the order asked: sample, reading, temperature.
    for (int i = 0; i < 2; ++i) {
        // chopped(1) drops the '\r' before each '\n', so the last field has no line end in it.
        const QList<QByteArray> fields = lines[i].chopped(1).split(';');
        ASSERT_EQ(fields.size(), 3) << lines[i].toStdString();
        // Sample numbers are zero-padded to five digits, so sample 1 is "00001".
        EXPECT_EQ(fields[0], QByteArray::number(i + 1).rightJustified(5, '0'));
        EXPECT_EQ(fields[1].size(), 3) << "the reading has three digits";
        EXPECT_TRUE(lines[i].endsWith('\r'));
    }
    // Standard output repeats the file's lines with plain '\n' line ends in place of CRLF.
    EXPECT_EQ(r.out, QByteArray(written).replace("\r\n", "\n"));
}

TEST_F(CliCapture, JsonLinesCarryTheSampleAndItsTime)
{
    // Uses the joined --samples=1 and --columns=reading forms, with --json placed before the
    // command.
    const CliRun r = cli({"--simulate", "gorvane", "--json", "capture", dir.filePath("cap.txt"), "--samples=1",
                       "--peaks", "--columns=reading"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // One JSON object per line: the sample, then a closing summary that carries the line count.
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QJsonObject sample = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(sample["sample"].toInt(), 1);
    EXPECT_TRUE(sample["reading"].isDouble());
    // Temperature is in the object even though --columns named only reading.
    EXPECT_TRUE(sample["temperature"].isDouble());
    // "line" holds the text written to the file without its CRLF. With one sample, the file is
    // exactly that text plus "\r\n".
    EXPECT_EQ(sample["line"].toString().toLatin1() + "\r\n", file("cap.txt"));
    EXPECT_TRUE(QDateTime::fromString(sample["time"].toString(), Qt::ISODate).isValid());
    const QJsonObject end = QJsonDocument::fromJson(lines[1]).object();
    EXPECT_EQ(end["lines"].toInt(), 1);
}

TEST_F(CliCapture, AFileThatCannotBeOpenedEndsWithExitOne)
{
    for (const bool json : {false, true}) {
        // The temporary directory itself is given as the capture file, so opening it fails with
        // the system's "Is a directory" reason.
        QStringList args{"--simulate", "axilon", "capture", dir.path(), "--append", "--samples", "3"};
        if (json)
            args << "--json";
        const CliRun r = cli(args);
        EXPECT_EQ(r.code, 1);
        const QString message = QStringLiteral("Cannot open the capture file \"%1\": Is a directory.").arg(dir.path());
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(message)) << r.err.toStdString();
        if (json) {
            // In JSON mode the same message starts the "error" field on standard output. In plain
            // mode nothing goes to standard output.
            EXPECT_TRUE(QJsonDocument::fromJson(r.out).object()["error"].toString().startsWith(message));
        } else {
            EXPECT_TRUE(r.out.isEmpty());
        }
    }
}

TEST_F(CliCapture, BadUsageNamesTheArgumentAndTouchesNothing)
{
    // Each case pairs bad arguments with text that the error on standard error must contain.
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"capture", "--samples", "1"}, "one file name"},
        {{"capture", "f.txt"}, "--samples N or --duration S"},
        {{"capture", "f.txt", "--samples", "1", "--duration", "5"}, "--samples N or --duration S"},
        {{"capture", "f.txt", "--samples", "0"}, "--samples"},
        {{"capture", "f.txt", "--samples", "3x"}, "--samples"},
        {{"capture", "f.txt", "--duration", "-4"}, "--duration"},
        {{"capture", "f.txt", "--samples", "1", "--interval", "7"}, "7 is not one of 1, 5, 10, 15, 30, 60"},
        {{"capture", "f.txt", "--samples", "1", "--columns", "reading,volts"}, "\"volts\""},
        {{"capture", "f.txt", "--samples", "1", "--peaks", "--averages"}, "exclude each other"},
    };
    for (const auto& c : cases) {
        const CliRun r = cli(QStringList{"--simulate", "axilon"} + c.args);
        // Usage errors exit with 2, unlike the 1 for a file that cannot be opened.
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        // The relative "f.txt" resolves in dir, the working directory cli() sets. No case may
        // create it, so arguments are checked before any file is opened.
        EXPECT_FALSE(QFile::exists(dir.filePath("f.txt")));
    }
}

TEST_F(CliCapture, CtrlCStopsWithEveryLineComplete)
{
    QProcess p;
    p.setWorkingDirectory(dir.path());
    // Started directly rather than through cli(), because cli() blocks until the process exits.
    p.start(QStringLiteral(ORVANT_CLI), {"--simulate", "gorvane", "capture", "cap.txt", "--samples", "1000"});
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    // Polls every 50 ms, for up to 20 seconds, until at least two complete lines are on disk.
    while (file("cap.txt").count('\n') < 2 && waited.elapsed() < 20000)
        QThread::msleep(50);
    ASSERT_GE(file("cap.txt").count('\n'), 2);
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(10000));
    // 130 is the shell convention of 128 plus SIGINT's number, 2.
    EXPECT_EQ(p.exitCode(), 130);
    EXPECT_TRUE(p.readAllStandardError().contains("Interrupted:"));
    const QByteArray written = file("cap.txt");
    // Ending in CRLF shows the interrupt cut no line short.
    EXPECT_TRUE(written.endsWith("\r\n"));
    for (const QByteArray& line : written.trimmed().split('\n'))
        EXPECT_EQ(line.trimmed().split(',').size(), 6) << line.toStdString();
}
