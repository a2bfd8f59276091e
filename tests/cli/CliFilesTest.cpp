// orvant-cli's output files, run as a program against the built-in emulator:
// "-" as standard output for every command that writes a file, and file
// errors named once with the file and the reason.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

struct CliRun {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

struct CliFiles : ::testing::Test {
    QTemporaryDir dir;

    void SetUp() override
    {
        // The access code that unlocks upload and the driver transfer.
        QFile cfg(dir.filePath("orvant.cfg"));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write("DP=tamarind\r\n");
    }
    CliRun cli(const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(ORVANT_CLI), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }
};

// Every line of `data` matches `line`, and there are at least `min` of them.
void expectOnlyLines(const QByteArray& data, const char* line, int min)
{
    const QRegularExpression pattern{QString::fromLatin1(line)};
    QStringList lines = QString::fromLatin1(data).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.takeLast(), QString()) << "ends with a line end";
    EXPECT_GE(lines.size(), min) << data.toStdString();
    for (const QString& l : lines)
        EXPECT_TRUE(pattern.match(l).hasMatch()) << "not data: " << l.toStdString();
}

} // namespace

TEST_F(CliFiles, DashIsStandardOutputAndTheCommandsOwnLinesGoToStderr)
{
    struct Case {
        QStringList args;
        const char* line;   // what every line on stdout must be
        int lines;          // at least this many
        const char* result; // the command's last word, on stderr
    };
    const char* hex = "^:[0-9A-F]+$";
    const Case cases[] = {
        {{"--simulate", "gorvane", "logger", "download", "-"}, "^\\d{5},.*,(Normal|Error|Warning|Alarm)$", 100,
         "Download done."},
        {{"--simulate", "gorvane", "driver", "read", "-"}, hex, 17, "OK"},
        {{"--simulate", "gorvane", "firmware", "upload", "-"}, hex, 100, "Upload done."},
        {{"--simulate", "axilon", "capture", "-", "--samples", "1", "--columns", "sample,reading"}, "^00001,\\d+$", 1,
         "00001"},
    };
    for (const Case& c : cases) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(c.args.join(' ').toStdString() + (json ? " --json" : ""));
            const CliRun r = cli(c.args + (json ? QStringList{"--json"} : QStringList{}));
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            expectOnlyLines(r.out, c.line, c.lines);
            if (json) {
                // The one JSON object is the last line on stderr.
                const QByteArray last = r.err.trimmed().split('\n').last();
                QJsonParseError error{};
                QJsonDocument::fromJson(last, &error);
                EXPECT_EQ(error.error, QJsonParseError::NoError) << r.err.toStdString();
            } else {
                EXPECT_TRUE(r.err.contains(c.result)) << r.err.toStdString();
            }
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"orvant.cfg"}) << "no file named - or -.hex";
}

TEST_F(CliFiles, DashOnSeveralPortsIsBadUsage)
{
    for (const char* json : {"--yes", "--json"}) {
        const CliRun r = cli({"--port", "/dev/ttyS8", "--port", "/dev/ttyS9", json, "logger", "download", "-"});
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.out.isEmpty()) << "stdout was given to the data: " << r.out.toStdString();
        EXPECT_TRUE(r.err.contains("\"-\" (standard output) takes one port's data")) << r.err.toStdString();
    }
}

// Each failure names the file and the system's reason, once, and a device or a
// link to one is still what it was.
TEST_F(CliFiles, FileErrorsNameTheFileAndTheReasonOnce)
{
    const QString full = dir.filePath("full");
    const bool haveFull = ::mknod(qPrintable(full), S_IFCHR | 0666, makedev(1, 7)) == 0
                          && ::access(qPrintable(full), W_OK) == 0;
    const QString link = dir.filePath("link.pch");
    ASSERT_EQ(::symlink("full", qPrintable(link)), 0);
    struct Case {
        QStringList args;
        QString message;
        bool needsFull;
    };
    const Case cases[] = {
        {{"logger", "download", dir.path()}, "Cannot open output file.\n" + dir.path() + ": Is a directory", false},
        {{"logger", "download", dir.filePath("none/data.txt")},
         "Cannot open output file.\n" + dir.filePath("none/data.txt") + ": no such folder: " + dir.filePath("none"), false},
        {{"logger", "download", full}, "Cannot write output file: " + full + ": No space left on device", true},
        {{"driver", "read", link, "--yes"},
         "Unable to write specified driver file: " + link + ": No space left on device", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        if (c.needsFull && !haveFull) {
            std::printf("[ SKIPPED  ] %s: cannot make a device node here (not root, a container, a nodev mount)\n",
                        qPrintable(c.args.join(' ')));
            continue;
        }
        const CliRun r = cli(QStringList{"--simulate", "gorvane"} + c.args);
        EXPECT_EQ(r.code, 1);
        const QString err = QString::fromUtf8(r.err);
        EXPECT_EQ(err.count(c.message), 1) << err.toStdString();
    }
    struct stat st {};
    if (haveFull) {
        ASSERT_EQ(::lstat(qPrintable(full), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced";
    }
    ASSERT_EQ(::lstat(qPrintable(link), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}
