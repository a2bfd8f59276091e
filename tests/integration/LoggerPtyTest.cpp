// The data logger through a real serial port: orvant-sim serves a detector with
// its logger on a pseudo-terminal, orvant-cli downloads from it.
#include "sim/SimLogger.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Starts orvant-sim as the gorvane model with the caller's options. It takes the first stdout line
// as the pseudo-terminal path, and an empty path counts as failure.
struct Served {
    QProcess sim;
    QString path;

    bool start(const QStringList& args)
    {
        sim.start(QStringLiteral(ORVANT_SIM), QStringList{"--model", "gorvane"} + args);
        if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000))
            return false;
        path = QString::fromLocal8Bit(sim.readLine()).trimmed();
        return !path.isEmpty();
    }
    // The emulator is asked to stop and is killed if it is still running after 3 s, so no emulator
    // outlives its test.
    ~Served()
    {
        sim.terminate();
        if (!sim.waitForFinished(3000))
            sim.kill();
    }
};

struct Result {
    int code;
    QString out;
    QString err;
};

// A timeout is recorded as a test failure, but whatever exit code and output there are still come
// back to the caller.
Result cli(const QStringList& args, int timeoutMs = 60000)
{
    QProcess p;
    p.start(QStringLiteral(ORVANT_CLI), args);
    EXPECT_TRUE(p.waitForFinished(timeoutMs));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// The file line of the emulator's nth sample with the columns Sample #, Reading,
// Signal, TempC and State and ";" between them.
QString expectedLine(long sampleNumber, long n)
{
    // sampleFor is the emulator's own rule for sample n, so expected lines need no stored data.
    const orvant::SimLogger::Sample s = orvant::SimLogger::sampleFor(n);
    static const char* const kStates[] = {"Normal", "Error", "Warning", "Alarm"};
    // Pads to five digits: sample number 7 becomes "00007".
    auto five = [](long v) { return QString::number(v).rightJustified(5, QLatin1Char('0')); };
    // The temperature is tempField minus 40, padded to three digits: a field of 65 gives "025".
    return QStringList{five(sampleNumber), five(s.reading), five(s.signal),
                       QString::number(s.tempField - 40).rightJustified(3, QLatin1Char('0')),
                       QString::fromLatin1(kStates[s.state])}
        .join(';');
}

// Gives the single line "<no file>" when the file cannot be opened, so a comparison fails and
// shows why.
QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no file>")};
    QString text = QString::fromUtf8(f.readAll());
    // One trailing CRLF is dropped before splitting, so a file ending in CRLF does not give an
    // empty last line.
    if (text.endsWith("\r\n"))
        text.chop(2);
    return text.split("\r\n");
}

struct LoggerPty : ::testing::Test {
    QTemporaryDir dir;
    QString cfg;
    void SetUp() override
    {
        cfg = dir.filePath("orvant.cfg");
        QFile f(cfg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("LX=;\r\nLD=0\r\n"); // no time column, ";" between columns
    }
    // Port, config and the logger command come first; each call appends the logger verb and its
    // arguments.
    QStringList base(const Served& s) const { return {"--port", s.path, "--config", cfg, "logger"}; }
};

} // namespace

TEST_F(LoggerPty, FullMemoryDownloadOverATimedLine)
{
    // A full 32 KB memory (511 records, 7154 samples) at a line speed that keeps
    // the test short; the benchmark measures it at 2400 baud.
    Served served;
    ASSERT_TRUE(served.start({"--logger-fill", "full", "--timing", "--baud", "115200"}));
    const QString file = dir.filePath("data.txt");
    const Result r = cli(base(served) + QStringList{"download", file});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), "File: " + file + "\nDownload done.");
    const QStringList lines = fileLines(file);
    ASSERT_EQ(lines.size(), 7154);
    // Line i must be sample i numbered i+1 in every one of the 7154 lines.
    for (int i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], expectedLine(i + 1, i)) << "line " << i + 1;
}

TEST_F(LoggerPty, FaultyLineDownloadIsRightOrNamesWhatIsMissing)
{
    Served served;
    // The faults are random, so either outcome is accepted, but each is checked exactly.
    ASSERT_TRUE(served.start({"--logger", "2", "--logger-fill", "full", "--logger-fault",
                              "page:bad-sum:p0.2,page:corrupt:p0.05,page:truncate:p0.01,next:drop:p0.01"}));
    const QString file = dir.filePath("data.txt");
    const Result r = cli(base(served) + QStringList{"download", file, "--yes"});
    QStringList expected;
    // The 2 KB logger holds 434 samples, numbered from 1.
    for (long n = 0; n < 434; ++n)
        expected << expectedLine(n + 1, n);
    if (r.code == 0) {
        EXPECT_TRUE(r.out.contains("Download done."));
        EXPECT_EQ(fileLines(file), expected);
        return;
    }
    // Records that could not be read are named, and only they are missing.
    EXPECT_EQ(r.code, 1);
    // The capture is the comma-separated list of skipped record numbers, counted from 1.
    const auto m = QRegularExpression(R"(Download incomplete: \d+ records? skipped \(([\d, ]+)\)\.)").match(r.err);
    ASSERT_TRUE(m.hasMatch()) << r.err.toStdString();
    QStringList kept;
    long number = 1;
    const QStringList skipped = m.captured(1).split(", ");
    // 31 records of 14 samples make 434. Sample numbers stay consecutive past a skip: if record 2
    // is skipped, sample n=28 is written as number 15.
    for (int record = 0; record < 31; ++record) {
        if (skipped.contains(QString::number(record + 1)))
            continue;
        for (int j = 0; j < 14; ++j)
            kept << expectedLine(number++, 14 * record + j);
    }
    EXPECT_EQ(fileLines(file), kept);
}

TEST_F(LoggerPty, AFlippedHeaderBitNeverGivesAShortDownloadAsDone)
{
    // A 2 KB logger (434 samples); one header word reply with a bit flipped, or
    // a few of them at random.
    struct Case {
        const char* buffer;
        long logged;
        long held;
    };
    // A circular buffer that logged 634 keeps the newest 424, so the expected lines start at
    // sample 210. The linear one keeps all 240 from 0.
    for (const Case& c : {Case{"linear", 240, 240}, Case{"circular", 434 + 200, 424}}) {
        for (const char* fault : {"next:flip:1", "cells:flip:2", "cells:flip:5", "next:flip:9", "next:flip:p0.05"}) {
            Served served;
            ASSERT_TRUE(served.start({"--logger", "2", "--logger-buffer", c.buffer, "--logger-fill",
                                      QString::number(c.logged), "--logger-fault", fault}));
            const QString file = dir.filePath("data.txt");
            // Removing the file stops a previous case's file from passing this case.
            QFile::remove(file);
            const Result r = cli(base(served) + QStringList{"download", file});
            const std::string what = std::string(c.buffer) + ", " + fault + ": " + r.err.toStdString();
            // A flipped bit may give a complete, exact download or exit 1 saying it is incomplete,
            // but never a short file with code 0.
            if (r.code == 0) {
                EXPECT_EQ(r.out.trimmed(), "File: " + file + "\nDownload done.") << what;
                QStringList expected;
                for (long i = 0; i < c.held; ++i)
                    expected << expectedLine(i + 1, c.logged - c.held + i);
                EXPECT_EQ(fileLines(file), expected) << what;
            } else {
                EXPECT_EQ(r.code, 1) << what;
                EXPECT_TRUE(r.err.contains("Download incomplete: ")) << what;
            }
        }
    }
}

TEST_F(LoggerPty, InterruptedDownloadKeepsTheOldFileAndResumesTheLogger)
{
    Served served;
    ASSERT_TRUE(served.start({"--logger-fill", "full", "--timing"}));
    const QString file = dir.filePath("data.txt");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old\r\n");
    }
    QProcess p;
    p.start(QStringLiteral(ORVANT_CLI), base(served) + QStringList{"download", file});
    ASSERT_TRUE(p.waitForStarted(5000));
    QThread::msleep(3000); // a few records at 2400 baud
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 130) << err.toStdString();
    EXPECT_TRUE(err.contains("Download stopped after")) << err.toStdString();
    // After SIGINT the command exits with 130, and the file still holds only "old": an interrupted
    // download does not replace it.
    EXPECT_EQ(fileLines(file), QStringList{"old"});

    // status afterwards finds the logger Active again with all its samples.
    const Result status = cli(base(served) + QStringList{"status", "--json"});
    EXPECT_EQ(status.code, 0) << status.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(status.out.toUtf8()).object();
    EXPECT_EQ(json["state"].toString(), "Active") << status.out.toStdString();
    EXPECT_EQ(json["samples"].toDouble(), 7154);
    EXPECT_EQ(json["memory_kb"].toDouble(), 32);
    EXPECT_EQ(json["version"].toString(), "2.1.3");
}

TEST_F(LoggerPty, NoLoggerAndBadUsage)
{
    Served served;
    ASSERT_TRUE(served.start({"--logger", "none"}));
    const Result none = cli(base(served) + QStringList{"status"});
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(none.err.contains("No data logger answers")) << none.err.toStdString();

    // A missing file, an option erase does not take and an unknown verb are bad usage, code 2.
    EXPECT_EQ(cli(base(served) + QStringList{"download"}).code, 2);
    EXPECT_EQ(cli(base(served) + QStringList{"erase", "--append"}).code, 2);
    EXPECT_EQ(cli(base(served) + QStringList{"fry"}).code, 2);
}
