// Buffer status, download, erase, restore and reset against the emulated logger.

#include "LoggerKit.h"

#include "../FileSizeLimit.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace loggertest;

namespace {

// Drives the Logger front end against the emulated logger through a Bench: buffer status, status
// labels, downloads to a text file (including a FIFO, a read-only folder and a size-limited
// write), erase, restore of factory defaults and reset. The Access fixture's make builds a fresh
// Bench per case, sets the buffer mode, fills samples, connects, and clears the emulator's history
// so that received() sees only the operation under test. Expected file lines come from
// SimLogger::sampleFor rather than from the download code. Faults added to the emulator pick a
// command, an action and which occurrence they hit. kStart is the first filled sample's time.
const QDateTime kStart(QDate(2024, 3, 5), QTime(10, 0, 0), Qt::UTC);

// The data-file line of the emulator's nth sample, written here from the cell
// layout's meaning: sample number, reading, signal, temperature, state.
QString expectedLine(long sampleNumber, long n)
{
    // Fields in order: the sample number in five digits, then the reading and the signal in five
    // digits each, then the temperature as tempField − 40 in three digits (tempField 65 gives
    // "025"), then the state name indexed by s.state.
    const SimLogger::Sample s = SimLogger::sampleFor(n);
    static const char* const kStates[] = {"Normal", "Error", "Warning", "Alarm"};
    auto five = [](long v) { return QString::number(v).rightJustified(5, QLatin1Char('0')); };
    return QStringList{five(sampleNumber), five(s.reading), five(s.signal),
                       QString::number(s.tempField - 40).rightJustified(3, QLatin1Char('0')),
                       QString::fromLatin1(kStates[s.state])}
        .join(';');
}

// The lines of the newest `count` samples of `logged`, oldest first.
QStringList expectedLines(long logged, long count)
{
    QStringList lines;
    for (long i = 0; i < count; ++i)
        lines << expectedLine(i + 1, logged - count + i);
    return lines;
}

QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no file>")};
    QString text = QString::fromUtf8(f.readAll());
    // Lines end in CRLF; dropping the final one keeps split from adding an empty last element.
    if (text.endsWith("\r\n"))
        text.chop(2);
    return text.split("\r\n");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

struct Access : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<Bench> bench;
    long logged = 0;

    // A logger of `sizeKB` in buffer mode `mode` holding `samples` samples.
    Logger& make(int sizeKB, int mode, long samples)
    {
        bench = std::make_unique<Bench>(Bench::quiet(sizeKB));
        // Parameter 0, field 1 holds the buffer mode each case sets: 0 linear, 1 circular, 2 tail,
        // 3 treated as linear.
        bench->sim->setParam(0, 1, mode);
        bench->sim->fill(samples, kStart);
        // logged is what the emulator reports after the fill, and expectedLines counts back from
        // it.
        logged = bench->sim->samplesLogged();
        EXPECT_TRUE(bench->connect());
        // Cleared after connect, so the commands of connecting are not counted by later received()
        // checks.
        bench->sim->clearHistory();
        Logger& l = bench->logger;
        l.view().TxtLoggerFile = path();
        l.view().TxtLFDelimiter = ";";
        // The second flag (the date column) is off, giving number;reading;signal;temperature;state
        // as in expectedLine.
        l.view().ChkLoggerFile = {true, false, true, true, true, true};
        return l;
    }
    QString path() const { return dir.filePath("log.txt"); }
};

} // namespace

TEST_F(Access, StatusOfEachBufferMode)
{
    // A 1 KB logger: records 0 to 14, 210 samples.
    struct Case {
        const char* what;
        int mode;
        long logged;
        int first, last;
        long samples;
        bool full;
        int current;
    };
    // A 1 KB logger has 15 records of 14 cells. For example, circular with 227 logged is 16 full
    // laps of records (224) plus 3: record 16 mod 15 = 1 is current with 3 cells, record 2 is the
    // oldest, so first 2, last 1, and samples = 210 − 14 + 3 = 199. With 411 logged: 29 × 14 + 5
    // puts the current record at index 14 and gives 14 × 14 + 5 = 201 samples.
    const Case cases[] = {
        {"linear, empty", 0, 0, 0, 0, 0, false, 0},
        {"linear, part of a record", 0, 30, 0, 2, 30, false, 2},
        {"linear, records just full", 0, 28, 0, 1, 28, false, 2},
        {"linear, full", 0, 210 + 50, 0, 14, 210, true, 14},
        {"buffer type 3 is linear", 3, 30, 0, 2, 30, false, 2},
        {"circular, not wrapped", 1, 30, 0, 2, 30, false, 2},
        {"circular, wrapped, current 0 holds the last lap", 1, 210, 0, 14, 210, true, 0},
        {"circular, wrapped, current 1 holds the last lap", 1, 224, 1, 0, 210, true, 1},
        {"circular, wrapped, current 1 part filled", 1, 227, 2, 1, 199, true, 1},
        {"circular, wrapped, current is the last record", 1, 411, 0, 14, 201, true, 14},
        {"tail, wrapped", 2, 227, 2, 1, 199, true, 1},
    };
    for (const Case& c : cases) {
        Logger& l = make(1, c.mode, c.logged);
        LoggerStatus st;
        // ReadLoggerStatus returns false on success.
        ASSERT_FALSE(l.ReadLoggerStatus(st)) << c.what;
        EXPECT_EQ(st.samples, c.samples) << c.what;
        EXPECT_EQ(st.full, c.full) << c.what;
        EXPECT_EQ(st.current, c.current) << c.what;
        // first and last mean nothing for an empty buffer, so they are only checked when samples
        // are held.
        if (c.samples > 0) {
            EXPECT_EQ(st.first, c.first) << c.what;
            EXPECT_EQ(st.last, c.last) << c.what;
        }
        // Free memory as a share of the 210 sample cells.
        EXPECT_NEAR(st.memoryAvailable, 100.0 * double(210 - c.samples) / 210.0, 1e-9) << c.what;

        // The download holds exactly the newest samples, oldest first.
        l.DownloadLogData();
        if (c.samples == 0) {
            EXPECT_EQ(l.view().LblAccessSts.text, "No data to download.");
            EXPECT_FALSE(QFile::exists(path()));
        } else {
            EXPECT_EQ(l.view().LblAccessSts.text, "Download done.") << c.what;
            EXPECT_EQ(fileLines(path()), expectedLines(logged, c.samples)) << c.what;
        }
        EXPECT_TRUE(l.lastAccess().ok()) << c.what;
        // The download always resumes a logger that was running.
        EXPECT_FALSE(bench->sim->suspended()) << c.what;
        QFile::remove(path());
    }
}

TEST_F(Access, StatusLabelsOfTheStatusFrame)
{
    Logger& l = make(32, 0, 30);
    l.RefreshStatus();
    const auto& s = l.view().LblStatus;
    // A 32 KB logger: 511 records of 14 cells, 511 × 14 = 7154 sample cells.
    EXPECT_EQ(s[0].text, "511");
    EXPECT_EQ(s[1].text, "14");
    EXPECT_EQ(s[2].text, "7154");
    EXPECT_EQ(s[3].text, "Y");
    // The current record is shown from 1: 30 samples put it at index 2, shown as "3".
    EXPECT_EQ(s[5].text, "3");
    EXPECT_EQ(s[6].text, "30");
    EXPECT_EQ(s[10].text, "3/5/24 10:00:00 AM");
    EXPECT_EQ(s[7].text, "3/5/24 10:29:00 AM");
    // (7154 − 30) / 7154 = 99.58%, shown as 99.6%.
    EXPECT_EQ(s[9].text, "99.6%");
    EXPECT_EQ(s[11].text, " Linear");

    // Untriggered, the trigger label shows N on the warning colour and no next capture is given.
    bench->sim->setTriggered(false);
    l.RefreshStatus();
    EXPECT_EQ(s[3].text, "N");
    EXPECT_EQ(s[3].back, colour::kWarning);
    EXPECT_EQ(s[8].text, "n/a");
}

TEST_F(Access, StatusOfAFillingAndAFullMemory)
{
    // Linear, record 100 holding 5 cells.
    Logger& l = make(32, 0, 1405);
    l.RefreshStatus();
    const auto& s = l.view().LblStatus;
    // 1405 = 100 × 14 + 5, so the current record is index 100, shown as 101.
    EXPECT_EQ(s[5].text, "101");
    EXPECT_EQ(s[6].text, "1405");
    // (7154 − 1405) / 7154 = 80.36%, shown as 80.4%.
    EXPECT_EQ(s[9].text, "80.4%");
    EXPECT_EQ(s[9].back, colour::kLive);

    // Asks the emulator for a full memory: every one of the 7154 cells is used, so there is no
    // current record and no free space.
    Logger& full = make(32, 0, -2);
    full.RefreshStatus();
    const auto& f = full.view().LblStatus;
    EXPECT_EQ(f[5].text, "n/a");
    EXPECT_EQ(f[6].text, "7154");
    EXPECT_EQ(f[9].text, "0.0%");
    EXPECT_EQ(f[9].back, colour::kError);
}

TEST_F(Access, NextCaptureAcrossMidnightAndTheDebugDetails)
{
    // Thirty one-minute samples up to 23:59; the logger's clock reads 23:59:30 and
    // its next capture is at 00:00:30, the next day.
    Logger& l = make(32, 0, 0);
    // Fills 30 samples from 23:30, one minute apart, so the newest is at 23:59.
    bench->sim->fill(30, QDateTime(QDate(2024, 3, 5), QTime(23, 30, 0)));
    bench->sim->setClock(QDateTime(QDate(2024, 3, 5), QTime(23, 59, 30)), bench->port.device().startTime());
    l.windowHooks.debugVisible = [] { return true; };
    l.RefreshStatus();
    const auto& s = l.view().LblStatus;
    EXPECT_EQ(s[7].text, "3/5/24 11:59:00 PM");
    EXPECT_EQ(s[8].text, "3/6/24 12:00:30 AM");
    const auto& d = l.view().LblDebugStatus;
    // 30 samples are two full records plus 2 cells in the current record.
    EXPECT_EQ(d[0], "2") << "cells of the current record";
    EXPECT_EQ(d[1], "2");
    EXPECT_EQ(d[2], "0");
    // 23:30 to 23:59 is 29 minutes, 0.48 of an hour.
    EXPECT_EQ(d[3], "0.48") << "23:30 to 23:59";
    EXPECT_EQ(d[4], "90");

    // Not shown while the debug window is closed.
    l.windowHooks.debugVisible = [] { return false; };
    // Cleared first, so a stale value cannot pass for a refreshed one.
    l.view().LblDebugStatus = {};
    l.RefreshStatus();
    EXPECT_EQ(l.view().LblDebugStatus[0], "");
}

TEST_F(Access, ACurrentRecordBeyondTheMemoryIsNotDownloaded)
{
    // A current record beyond the memory is a logger error, not a reason to
    // read for ever.
    Logger& l = make(1, 1, 30);
    // A 1 KB logger has records 0 to 14, so 15 is out of range.
    bench->sim->setCurrentRecord(15);
    LoggerStatus st;
    // Here ReadLoggerStatus reports an error by returning true.
    EXPECT_TRUE(l.ReadLoggerStatus(st));
    l.DownloadLogData();
    EXPECT_EQ(l.view().LblAccessSts.text, "Unable to access logger.");
    EXPECT_FALSE(bench->sim->suspended());
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(Access, ABadCellCountIsDownloadedAroundAndReported)
{
    // 30 samples: records 1 and 2 full, record 3 (the current one) with 2 cells.
    struct Case {
        const char* what;
        int mode;
        int record; // whose count becomes 20
    };
    const Case cases[] = {
        {"circular, the current record", 1, 2},
        {"linear, the current record", 0, 2},
        {"linear, a full record", 0, 1},
    };
    for (const Case& c : cases) {
        Logger& l = make(1, c.mode, 30);
        // A record's cell count is byte 1 of its 64-byte block, and record blocks start at 64; for
        // example, record 1's count is at 129.
        bench->sim->setMemory(64 + 64 * c.record + 1, 20);
        l.RefreshStatus();
        EXPECT_EQ(l.view().LblStatus[5].text, "3") << c.what;
        // A bad count in the current record drops its cells from the total; a bad count in a full
        // record is not seen here, because full records are counted without reading them.
        EXPECT_EQ(l.view().LblStatus[6].text, c.record == 2 ? "28" : "30") << c.what << ": the counts of records before the current one are not read";
        if (c.record == 2) {
            EXPECT_EQ(l.view().LblStatus[7].text, "(Data Error)") << c.what << ": the newest capture is not known";
        }

        l.DownloadLogData();
        EXPECT_EQ(l.view().LblAccessSts.text,
                  QString("Download incomplete: 1 record with a bad cell count (%1).").arg(c.record + 1))
            << c.what;
        EXPECT_EQ(l.lastAccess().badRecords, QList<int>{c.record}) << c.what;
        EXPECT_FALSE(l.lastAccess().ok()) << c.what;
        QStringList expected = expectedLines(logged, 30);
        // Remove the bad record's 14 lines. For the current record (index 2) the range is clipped
        // to 28..29.
        expected.erase(expected.begin() + 14 * c.record, expected.begin() + std::min(30, 14 * c.record + 14));
        for (int i = 14 * c.record; i < expected.size(); ++i)
            expected[i] = expectedLine(i + 1, logged - 30 + 14 + i);
        // A marker line takes the place of the dropped record, numbered from 1.
        expected.insert(14 * c.record, QString("[Bad cell count (20) in record %1]").arg(c.record + 1));
        EXPECT_EQ(fileLines(path()), expected) << c.what;
        EXPECT_FALSE(bench->sim->suspended()) << c.what;
        QFile::remove(path());
    }
}

TEST_F(Access, DownloadWithTimesOfRecordsStampedBeforeAndAfterTheClockWasSet)
{
    Logger& l = make(32, 0, 0);
    // Record 0's 14 samples carry no clock, and the next 2 go into record 1 stamped from kStart.
    bench->sim->fill(14, QDateTime()); // clock never set
    bench->sim->fill(2, kStart);
    l.view().ChkLoggerFile = {true, true, false, false, false, false};
    l.DownloadLogData();
    const QStringList lines = fileLines(path());
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines[0], "00001;?\?/?\?/00 12:00:00 AM");
    EXPECT_EQ(lines[13], "00014;?\?/?\?/00 12:13:00 AM");
    EXPECT_EQ(lines[15], "00016;3/5/24 10:01:00 AM");
}

TEST_F(Access, FaultsAreRetriedOrTheSkippedRecordsNamed)
{
    // One bad page checksum: the record is read again and the file is complete.
    Logger& l = make(1, 0, 100);
    // A bad checksum on the third page read and a lost reply to the second next-word read are both
    // recovered by reading again.
    bench->sim->addFault({SimLoggerCommand::Page, SimLoggerFaultAction::BadSum, 3, 0});
    bench->sim->addFault({SimLoggerCommand::Next, SimLoggerFaultAction::Drop, 2, 0});
    l.DownloadLogData();
    EXPECT_EQ(l.view().LblAccessSts.text, "Download done.");
    EXPECT_EQ(fileLines(path()), expectedLines(logged, 100));

    // Record 2 (the second) fails four times: the rest is written, the result
    // names it, and "Download done." is not said.
    for (int nth : {3, 4, 5, 6})
        bench->sim->addFault({SimLoggerCommand::Page, SimLoggerFaultAction::BadSum, nth, 0});
    bench->messages.answers = {Messages::Answer::Ok};
    l.DownloadLogData();
    EXPECT_EQ(bench->messages.texts.last(), "Error communicating with logger. Retry?");
    EXPECT_EQ(l.view().LblAccessSts.text, "Download incomplete: 1 record skipped (2).");
    EXPECT_FALSE(l.lastAccess().ok());
    // skipped holds 0-based indices, while the status text numbers records from 1.
    EXPECT_EQ(l.lastAccess().skipped, QList<int>{1});
    QStringList expected = expectedLines(logged, 100);
    // The 14 lines of the skipped record are removed and later lines renumbered, as in the
    // bad-cell-count case.
    expected.erase(expected.begin() + 14, expected.begin() + 28);
    for (int i = 14; i < expected.size(); ++i)
        expected[i] = expectedLine(i + 1, logged - 100 + 14 + i);
    EXPECT_EQ(fileLines(path()), expected);
    EXPECT_FALSE(bench->sim->suspended());
}

// The emulator's flip turns bit value 4 of a word reply's low byte: a cell count
// of 14 reads 10, 2 reads 6 and 0 reads 4.
struct FlipCase {
    const char* what;
    int mode;
    long logged;
    long samples; // the newest samples the memory holds
};
// A 2 KB logger: records 0 to 30, 434 samples.
const FlipCase kFlipCases[] = {
    {"linear, record 18 part filled", 0, 240, 240},
    {"linear, one full record", 0, 14, 14},
    {"circular, wrapped, record 15 part filled", 1, 434 + 200, 424},
};

TEST_F(Access, OneFlippedBitInAHeaderWordIsReadAgain)
{
    for (const FlipCase& c : kFlipCases) {
        // How many header words a clean download reads.
        make(2, c.mode, c.logged).DownloadLogData();
        ASSERT_EQ(bench->logger.view().LblAccessSts.text, "Download done.") << c.what;
        // Counts how many header words a clean download read, so each one can be flipped in turn
        // below.
        const auto words = bench->received(7, 1).size();
        ASSERT_GE(words, 16u) << c.what << ": every header is read twice";
        for (std::size_t nth = 1; nth <= words; ++nth) {
            Logger& l = make(2, c.mode, c.logged);
            // Flips only the nth word read; the header must be read again and the download come
            // out identical.
            bench->sim->addFault({SimLoggerCommand::Next, SimLoggerFaultAction::Flip, static_cast<int>(nth), 0});
            l.DownloadLogData();
            EXPECT_EQ(l.view().LblAccessSts.text, "Download done.") << c.what << ", word " << nth;
            EXPECT_EQ(fileLines(path()), expectedLines(logged, c.samples)) << c.what << ", word " << nth;
            QFile::remove(path());
        }
    }
}

TEST_F(Access, CellCountsThatAlwaysReadWrongNeverGiveAShortDownloadAsDone)
{
    // Every cell-count word read comes back with the same bit flipped, so the two
    // reads agree: the pages (which carry a checksum) and the full flag are
    // what is left to catch it.
    for (const FlipCase& c : kFlipCases) {
        Logger& l = make(2, c.mode, c.logged);
        // nth 0 with 1.0 flips every cell-count read, so both reads of a header agree on the wrong
        // value.
        bench->sim->addFault({SimLoggerCommand::Cells, SimLoggerFaultAction::Flip, 0, 1.0});
        l.DownloadLogData();
        const QString text = l.view().LblAccessSts.text;
        // Either outcome is accepted, but a download reported done must hold exactly the right
        // lines.
        if (text == "Download done.") {
            EXPECT_EQ(fileLines(path()), expectedLines(logged, c.samples)) << c.what;
            EXPECT_TRUE(l.lastAccess().ok()) << c.what;
        } else {
            EXPECT_TRUE(text.startsWith("Download incomplete: ")) << c.what << ": " << text.toStdString();
            EXPECT_FALSE(l.lastAccess().ok()) << c.what;
        }
        EXPECT_FALSE(bench->sim->suspended()) << c.what;
        QFile::remove(path());
    }
    // Record 18's count 2 reads 6: more than its page holds.
    Logger& l = make(2, 0, 240);
    bench->sim->addFault({SimLoggerCommand::Cells, SimLoggerFaultAction::Flip, 0, 1.0});
    l.DownloadLogData();
    // Record 18's count 2 reads as 6, so the logger seems to hold 240 − 2 + 6 = 244 samples; only
    // the 240 real ones are read.
    EXPECT_EQ(l.view().LblAccessSts.text, "Download incomplete: 240 of the 244 samples the logger holds were read.");
    EXPECT_EQ(fileLines(path()), expectedLines(logged, 240)) << "what was read is kept";
}

TEST_F(Access, AHeaderThatNeverReadsTheSameTwiceIsNotGuessed)
{
    // Every other read of the current record's count is flipped.
    Logger& l = make(2, 0, 240);
    // Flipping reads 1, 3, 5, 7 and 9 makes every pair of reads disagree.
    for (int nth : {1, 3, 5, 7, 9})
        bench->sim->addFault({SimLoggerCommand::Cells, SimLoggerFaultAction::Flip, nth, 0});
    l.DownloadLogData();
    EXPECT_EQ(l.view().LblAccessSts.text,
              "Download incomplete: the header of record 18 read differently each time; nothing was downloaded.");
    EXPECT_FALSE(l.lastAccess().ok());
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_FALSE(bench->sim->suspended());
    // unableToAccessText carries the same reason that the status line gives.
    EXPECT_EQ(l.unableToAccessText(), "Unable to access logger. The header of record 18 read differently each time.");
}

TEST_F(Access, CancelledOrStoppedDownloadsKeepTheOldFile)
{
    Logger& l = make(1, 0, 100);
    writeFile(path(), "old\r\n");

    // Cancel on the retry question.
    for (int nth : {3, 4, 5, 6})
        bench->sim->addFault({SimLoggerCommand::Page, SimLoggerFaultAction::BadSum, nth, 0});
    bench->messages.answers = {Messages::Answer::Cancel};
    l.DownloadLogData();
    EXPECT_EQ(fileLines(path()), QStringList{"old"});
    // 100 samples fill 7 records and put 2 cells in an eighth, giving 8 records.
    EXPECT_TRUE(l.view().LblAccessSts.text.startsWith("Download stopped after 1 of 8 records")) << l.view().LblAccessSts.text.toStdString();
    EXPECT_FALSE(bench->sim->suspended());

    // Stop after the third record; terminate when asked.
    int records = 0;
    l.progress = [&](const Logger::Progress& p) {
        // records makes the click happen only once, even if progress reports done == 3 again.
        if (p.done == 3 && records++ == 0)
            l.CmdAccess_Click(5);
    };
    bench->messages.answers = {Messages::Answer::Ok};
    // A stop requested before the download starts must not end it.
    bench->link.requestStop(); // an earlier stop does not end the next operation
    l.DownloadLogData();
    EXPECT_EQ(bench->messages.texts.last(), "Download is not complete. Terminate now?");
    EXPECT_EQ(fileLines(path()), QStringList{"old"});
    EXPECT_TRUE(l.lastAccess().interrupted());
    EXPECT_FALSE(bench->sim->suspended());
    // Any temporary file named after log.txt must be gone once the download is stopped.
    EXPECT_FALSE(QDir(dir.path()).entryList(QDir::Files).join(',').contains("log.txt."))
        << "no temporary file left behind";

    // Append mode adds whole records to what was there.
    l.progress = nullptr;
    // Mode 1 appends whole records after the existing content.
    l.view().OptFileMode = 1;
    l.DownloadLogData();
    EXPECT_EQ(fileLines(path()), QStringList{"old"} + expectedLines(logged, 100));
}

// A download into a FIFO reaches the program reading it, and the FIFO stays a
// FIFO. The reader is opened first without waiting, so nothing here can hang.
TEST_F(Access, DownloadIntoAFifoReachesItsReader)
{
    Logger& l = make(1, 0, 100);
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(qPrintable(fifo), 0600), 0);
    // O_NONBLOCK lets this open return without a writer; with a reader already open, the
    // download's own open can proceed.
    const int reader = ::open(qPrintable(fifo), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    l.view().TxtLoggerFile = fifo;
    l.DownloadLogData();
    EXPECT_EQ(l.view().LblAccessSts.text, "Download done.");
    QByteArray received;
    for (;;) {
        pollfd p{reader, POLLIN, 0};
        // A reader that never sees the FIFO closed fails after 2 s instead of hanging.
        ASSERT_GT(::poll(&p, 1, 2000), 0) << "the download never closed the FIFO";
        char buffer[4096];
        const ssize_t n = ::read(reader, buffer, sizeof buffer);
        // read returns 0 once the writer has closed the FIFO and the data is drained.
        if (n <= 0)
            break;
        received.append(buffer, n);
    }
    ::close(reader);
    EXPECT_EQ(QString::fromUtf8(received), expectedLines(logged, 100).join("\r\n") + "\r\n");
    struct stat st {};
    ASSERT_EQ(::lstat(qPrintable(fifo), &st), 0);
    // lstat checks the path itself: the download must not have replaced it with a regular file.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A folder nobody may add a file to, holding a file that may be written: the
// download waits in memory, so a cancel leaves the earlier file byte for byte,
// and a finished download replaces it.
TEST_F(Access, CancelledDownloadInAReadOnlyFolderKeepsTheEarlierFile)
{
    Logger& l = make(1, 0, 100);
    const QString folder = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString file = folder + "/log.txt";
    // The explicit 60-byte length keeps the embedded NUL and the 0xff byte; the long second line
    // would show any partial overwrite in place.
    const QByteArray earlier("earlier 1\r\nearlier 2, a longer line than any record line\r\n\xff\0tail", 60);
    writeFile(file, earlier);
    ASSERT_EQ(::chmod(qPrintable(file), 0666), 0);
    // The folder is readable and searchable but not writable, so no new file can be made in it,
    // while the file itself stays writable.
    ASSERT_EQ(::chmod(qPrintable(folder), 0555), 0);
    ASSERT_EQ(::chmod(qPrintable(dir.path()), 0755), 0);
    l.view().TxtLoggerFile = file;
    int records = 0;
    QByteArray during;
    l.progress = [&](const Logger::Progress& p) {
        if (p.done == 3 && records++ == 0) {
            QFile f(file);
            during = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            l.CmdAccess_Click(5);
        }
    };
    bench->messages.answers = {Messages::Answer::Ok};
    // As root the folder's permissions would not hold: the user nobody downloads.
    if (::geteuid() == 0 && ::seteuid(65534) != 0)
        GTEST_SKIP() << "cannot act as the user nobody, and root ignores folder permissions";
    l.DownloadLogData();
    const QString cancelled = l.view().LblAccessSts.text;
    l.progress = nullptr;
    l.DownloadLogData();
    const QString finished = l.view().LblAccessSts.text;
    if (::geteuid() != ::getuid()) {
        // Become root again before restoring the folder's mode, so cleanup and the later checks
        // can run.
        ASSERT_EQ(::seteuid(0), 0);
    }
    ::chmod(qPrintable(folder), 0755);

    EXPECT_EQ(cancelled, "Download stopped after 3 of 8 records; the file was not written.");
    EXPECT_EQ(during, earlier) << "nothing is written in place before the download is complete";
    EXPECT_EQ(finished, "Download done.");
    EXPECT_EQ(fileLines(file), expectedLines(logged, 100));
    // No hidden or temporary file is left beside log.txt.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"log.txt"});
}

TEST_F(Access, AHeaderWordLostOnTheLineIsReadFromTheRecordStartAgain)
{
    Logger& l = make(1, 0, 20);
    // The logger moved its pointer on for the word whose reply was lost.
    bench->sim->addFault({SimLoggerCommand::Next, SimLoggerFaultAction::Drop, 2, 0});
    RecordHeader h;
    // With 20 samples, record 1 holds samples 15 to 20: 6 cells starting 14 minutes after kStart,
    // one minute apart.
    ASSERT_FALSE(l.ReadRecordHeader(1, h));
    EXPECT_EQ(h.cells, 6);
    EXPECT_EQ(h.start, PackDT(kStart.addSecs(14 * 60)));
    EXPECT_EQ(h.interval, 60);
}

// A write that fails part way (a full disk) is reported with the file and the
// reason, and the appended file goes back to what it held before.
TEST_F(Access, AFileThatCannotBeWrittenIsReported)
{
    Logger& l = make(1, 0, 20);
    writeFile(path(), "old\r\n");
    l.view().OptFileMode = 1;
    {
        // The limit holds only inside this block; "old\r\n" plus the first record's lines pass 100
        // bytes.
        FileSizeLimit full(100); // the first record's lines cross it
        l.DownloadLogData();
    }
    EXPECT_EQ(l.view().LblAccessSts.text, "Cannot write output file: " + path() + ": File too large");
    // Append mode still restores the file to its earlier content when the write fails.
    EXPECT_EQ(fileLines(path()), QStringList{"old"});
    EXPECT_FALSE(l.lastAccess().ok());
    EXPECT_FALSE(bench->sim->suspended());
}

TEST_F(Access, SuspendAndResumeFollowWhatTheOperationDid)
{
    Logger& l = make(1, 0, 20);
    // Paused by the technician: left paused.
    bench->sim->setSuspended(true);
    l.RefreshLoggerStatus();
    l.DownloadLogData();
    EXPECT_EQ(l.view().LblAccessSts.text, "Download done.");
    EXPECT_TRUE(bench->sim->suspended());
    // No (7,4) command was sent, so a logger the technician paused stays paused.
    EXPECT_TRUE(bench->received(7, 4).empty());
    EXPECT_TRUE(l.lastAccess().ok());
    EXPECT_TRUE(l.lastAccess().leftSuspended) << "the state read back, whoever suspended it";

    // Running: suspended for the download, resumed after it, even when the file
    // cannot be opened or there is nothing to download.
    bench->sim->setSuspended(false);
    l.RefreshLoggerStatus();
    // The output path is a folder, so opening it fails after the suspend, and the logger must
    // still be resumed.
    l.view().TxtLoggerFile = dir.path(); // a folder
    l.DownloadLogData();
    EXPECT_EQ(bench->messages.texts.last(), "Cannot open output file.\n" + dir.path() + ": Is a directory");
    EXPECT_FALSE(bench->sim->suspended());
    EXPECT_EQ(bench->received(7, 3).size(), 1u);

    bench->sim->eraseRecords();
    l.DownloadLogData();
    EXPECT_EQ(l.view().LblAccessSts.text, "No data to download.");
    EXPECT_FALSE(bench->sim->suspended());

    // A suspend that fails ends the operation before anything else.
    bench->sim->addFault({SimLoggerCommand::Suspend, SimLoggerFaultAction::Fail, 1, 0});
    l.EraseLogData();
    EXPECT_EQ(l.view().LblAccessSts.text, "Pause attempt failed.");
    EXPECT_EQ(l.view().LblAccessSts.back, colour::kError);
    EXPECT_TRUE(bench->received(5).empty());
}

TEST_F(Access, APauseWhoseReplyWasLostLeavesTheLoggerAsItWas)
{
    Logger& l = make(1, 0, 20);
    // The logger suspends, its reply is lost: it is found suspended and resumed.
    bench->sim->addFault({SimLoggerCommand::Suspend, SimLoggerFaultAction::Drop, 1, 0});
    l.DownloadLogData();
    EXPECT_EQ(l.view().LblAccessSts.text, "Pause attempt failed.");
    EXPECT_FALSE(bench->sim->suspended());
    EXPECT_TRUE(l.lastAccess().stateKnown);
    EXPECT_FALSE(l.lastAccess().leftSuspended);
    EXPECT_EQ(l.view().CmdAccess[4], "Pause");
    EXPECT_FALSE(QFile::exists(path()));

    // Its state cannot be read then (four attempts): it is not resumed blindly,
    // and the state read back at the end says it is left suspended.
    bench->sim->clearHistory();
    bench->sim->addFault({SimLoggerCommand::Suspend, SimLoggerFaultAction::Drop, 1, 0});
    for (int nth = 1; nth <= 4; ++nth)
        bench->sim->addFault({SimLoggerCommand::Ram, SimLoggerFaultAction::Corrupt, nth, 0});
    l.EraseLogData();
    EXPECT_EQ(l.view().LblAccessSts.text, "Pause attempt failed.");
    EXPECT_TRUE(bench->sim->suspended());
    EXPECT_TRUE(l.lastAccess().stateKnown);
    EXPECT_TRUE(l.lastAccess().leftSuspended);
    EXPECT_EQ(l.view().CmdAccess[4], "Resume");
    EXPECT_TRUE(bench->received(7, 4).empty());
    // Byte 1 of record 0 is its cell count, still 14.
    EXPECT_EQ(bench->sim->record(0)[1], 14) << "nothing erased";
}

TEST_F(Access, AMemorySizeThatCouldNotBeReadIsNamed)
{
    // Connecting reads controller bytes 65534 and 65535 (the information
    // block's address), then the block's bytes 3, 4 and 7 (the size), once each.
    struct Case {
        // nth picks which RAM read is corrupted: reads 1 and 2 are bytes 65534 and 65535, and
        // reads 3 to 5 are block bytes 3, 4 and 7, so 2 hits the address and 5 hits the size byte.
        int nth;
        const char* why;
    };
    const Case cases[] = {
        {2, "no valid reply for the address of its information block"},
        {5, "no valid reply for the memory size byte"},
    };
    for (const Case& c : cases) {
        Bench b(Bench::quiet(1));
        b.sim->fill(30, kStart);
        b.sim->addFault({SimLoggerCommand::Ram, SimLoggerFaultAction::Corrupt, c.nth, 0});
        ASSERT_TRUE(b.connect()) << c.why;
        EXPECT_EQ(b.logger.view().LblLogMem, "??") << c.why;
        const QString reason = QString("Its memory size could not be read when connecting (%1); trying again may help.")
                                   .arg(c.why);
        b.logger.view().TxtLoggerFile = path();
        b.logger.DownloadLogData();
        EXPECT_EQ(b.logger.view().LblAccessSts.text, "Unable to access logger. " + reason);
        b.logger.EraseLogData();
        EXPECT_EQ(b.logger.view().LblAccessSts.text, "Invalid memory size value. " + reason);
        EXPECT_EQ(b.sim->record(0)[1], 14) << "nothing erased";
        EXPECT_FALSE(b.sim->suspended());
    }
}

TEST(SimLoggerSeries, PreFilledSamplesEndAtTheStartAndLiveOnesContinueThem)
{
    SimPort port(SimModel::Gorvane);
    SimLoggerOptions o;
    // 20 pre-filled samples are 14 in record 0 and 6 in record 1.
    o.fill = 20; // record 1 holds 6
    const auto sim = installSimLogger(port.device(), o);
    const SimTime start = port.device().startTime();
    auto stamp = [&](int record, int j) {
        const auto r = sim->record(record);
        const auto first = packedToDateTime({r[2], r[3], r[4], r[5]});
        // A sample's time is the record's packed start (bytes 2 to 5) plus (j − 1) times the
        // interval in bytes 6 and 7, high byte first.
        return first ? first->addSecs(long(j - 1) * (r[6] * 256 + r[7])) : QDateTime();
    };
    auto clock = [&](SimTime at) {
        return packedToDateTime(packedFromWords(sim->dateWordAt(at), sim->timeWordAt(at))).value_or(QDateTime());
    };
    ASSERT_EQ(sim->record(1)[1], 6);
    EXPECT_EQ(stamp(1, 6), clock(start)) << "the newest pre-filled sample is stamped at the start";
    // A minute on, the emulator logs one live sample into the same record.
    sim->advance(start + std::chrono::seconds(60));
    ASSERT_EQ(sim->record(1)[1], 7) << "the first live sample, in the same record";
    EXPECT_EQ(stamp(1, 7), clock(start + std::chrono::seconds(60)));
}

TEST_F(Access, EraseAllFastAndWithFailures)
{
    Logger& l = make(1, 0, 100);
    bench->sim->setParam(0, 1, 0x80);
    // Set in the emulator and in the local parameter copy, so the two agree before erase.
    l.LPB().set(0, 0x80);
    l.view().ChkFastErase = true;
    l.EraseLogData();
    EXPECT_EQ(l.view().LblAccessSts.text, "Logger memory erased.");
    // The flag pair and record 0's count: nothing else.
    std::vector<int> pointers;
    for (const auto& c : bench->received(4))
        pointers.push_back(c.c2 * 256 + c.c3);
    // Fast erase writes only the flags at 0 and record 0's block at 64.
    EXPECT_EQ(pointers, (std::vector<int>{0, 64}));
    EXPECT_EQ(bench->sim->memory(0), 0) << "bit 7 of the flags is cleared first";
    EXPECT_EQ(bench->sim->memory(64 + 1), 0);
    // Record 1's count is left at 14: fast erase only clears record 0.
    EXPECT_EQ(bench->sim->memory(128 + 1), 14);
    EXPECT_EQ(bench->sim->resets(), 1);
    EXPECT_FALSE(bench->sim->suspended());

    l.view().ChkFastErase = false;
    bench->sim->fill(100, kStart);
    int steps = 0;
    l.progress = [&](const Logger::Progress& p) {
        if (p.total == 0)
            return; // the end
        EXPECT_EQ(p.total, 15);
        ++steps;
    };
    l.EraseLogData();
    EXPECT_EQ(l.view().LblAccessSts.text, "Logger memory erased.");
    EXPECT_GE(steps, 15);
    for (int r = 0; r <= 14; ++r)
        EXPECT_EQ(bench->sim->record(r)[1], 0) << r;

    // Record 3 cannot be written: the others are, and the result says so.
    bench->sim->fill(100, kStart);
    bench->sim->addFault({SimLoggerCommand::Write, SimLoggerFaultAction::Fail, 5, 0});
    bench->messages.answers = {Messages::Answer::Ok};
    l.EraseLogData();
    // The status text numbers records from 1, while skipped holds index 3.
    EXPECT_EQ(l.view().LblAccessSts.text, "Erase incomplete: 1 record not erased (4).") << "numbered from 1";
    EXPECT_EQ(l.lastAccess().skipped, QList<int>{3});
    EXPECT_FALSE(l.lastAccess().ok());
    EXPECT_FALSE(bench->sim->suspended());

    // Stopped part way.
    l.progress = [&](const Logger::Progress& p) {
        if (p.done == 4)
            bench->link.requestStop();
    };
    l.EraseLogData();
    EXPECT_EQ(l.view().LblAccessSts.text, "Stopped. Memory may not be fully erased.");
    EXPECT_EQ(l.view().LblAccessSts.back, colour::kWarning);
    EXPECT_FALSE(bench->link.stopRequested());
    EXPECT_FALSE(bench->sim->suspended());

    // No memory size: nothing is sent.
    Bench none(Bench::quiet(0));
    none.logger.EraseLogData();
    EXPECT_EQ(none.logger.view().LblAccessSts.text, "Invalid memory size value.");
}

TEST_F(Access, RestoreWritesTheFactoryDefaults)
{
    Logger& l = make(32, 1, 30);
    // Marks every parameter byte, so bytes that restore leaves alone still read 0x5A.
    for (int i = 0; i < 64; ++i)
        bench->sim->setMemory(i, 0x5A);
    ASSERT_FALSE(l.ReadLoggerLPB());
    l.InitControls();
    bool refilled = false;
    l.windowHooks.showControls = [&] { refilled = true; };

    bench->messages.answers = {Messages::Answer::Cancel};
    l.RestoreLogger();
    EXPECT_EQ(bench->messages.texts.last(),
              "This action will restore logger settings to minimal factory defaults. Do you wish to continue?");
    // Cancelling the question sends no command 5.
    EXPECT_TRUE(bench->received(5).empty());

    bench->messages.answers = {Messages::Answer::Ok};
    l.RestoreLogger();
    EXPECT_EQ(l.view().LblAccessSts.text, "Default settings restored okay.");
    const Bytes expected{0x00, 0x20, 0x80, 0x20, 0x80, 0x20, 0x80, 0x80, 0x50, 0x80, 0x64, 0x0C, 0x21,
                         0x60, 0x00, 0xF8, 0x0B, 0x0A, 0x00, 0x3C, 0x00, 0x3C, 0x5A, 0x5A, 0x19, 0x00,
                         0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5A};
    Bytes device;
    for (int i = 0; i < 38; ++i)
        device.push_back(bench->sim->memory(i));
    EXPECT_EQ(device, expected);
    // After a restore the mirror and the working copy match.
    EXPECT_EQ(l.mirror(), l.LPB());
    EXPECT_EQ(l.mirror()[19], 0x3C);
    EXPECT_TRUE(refilled);
    EXPECT_EQ(bench->sim->resets(), 1);
    EXPECT_FALSE(bench->sim->suspended());

    // The two-byte field at 34, written at once.
    bench->sim->clearHistory();
    // A two-byte field is written high byte first in one write command: 0x12 at 34 and 0x34 at 35.
    ASSERT_FALSE(l.WriteLoggerParam(2, 34, 0x1234));
    EXPECT_EQ(bench->sim->memory(34), 0x12);
    EXPECT_EQ(bench->sim->memory(35), 0x34);
    EXPECT_EQ(l.mirror()[35], 0x34);
    ASSERT_EQ(bench->received(4).size(), 1u);
    EXPECT_EQ(bench->received(4)[0].c3, 34);
}

TEST_F(Access, RestoreThatFailsAtStep12StaysSuspended)
{
    Logger& l = make(32, 1, 30);
    for (int i = 0; i < 64; ++i)
        bench->sim->setMemory(i, 0x5A);
    ASSERT_FALSE(l.ReadLoggerLPB());
    l.InitControls();
    l.view().ChkPrompt = true;
    // The twelfth write fails, which the status text reports as parameter 12.
    bench->sim->addFault({SimLoggerCommand::Write, SimLoggerFaultAction::Fail, 12, 0});
    l.RestoreLogger();
    EXPECT_EQ(l.view().LblAccessSts.text, "Error writing parameter 12. Please retry.");
    EXPECT_TRUE(bench->sim->suspended());
    EXPECT_TRUE(l.lastAccess().leftSuspended);
    EXPECT_EQ(l.view().CmdAccess[4], "Resume");
    EXPECT_EQ(bench->sim->resets(), 0);
    // The working copy holds only what was written before the failure: byte 17 has its default,
    // and byte 20 still has 0x5A.
    EXPECT_EQ(l.LPB(), l.mirror()) << "the working copy shows what the logger was told";
    EXPECT_EQ(l.LPB()[17], 0x0A);
    EXPECT_EQ(l.LPB()[20], 0x5A);
}

TEST_F(Access, UserReset)
{
    Logger& l = make(1, 0, 0);
    l.UserResetLogger();
    EXPECT_EQ(l.view().LblAccessSts.text, "Logger reset okay.");
    // A corrupt reply to the first reset command makes the reset count as failed.
    bench->sim->addFault({SimLoggerCommand::Reset, SimLoggerFaultAction::Corrupt, 1, 0});
    l.UserResetLogger();
    EXPECT_EQ(l.view().LblAccessSts.text, "Logger reset unsuccessful. Please power cycle.");
}
