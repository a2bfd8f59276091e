// The logger window's logic: the working copy of the parameter block, the
// buffer status, and the long operations of the access frame (download, erase,
// restore, reset).
#include "logger/Logger.h"

#include "logger/DataFile.h"
#include "link/Link.h"
#include "link/Messages.h"

#include <QJsonArray>

#include <algorithm>
#include <utility>
#include <vector>

namespace orvant {

namespace {

// Logger controller registers.
constexpr int kStatusByte = 130; // bit 64: suspended
constexpr int kSuspendedBit = 64;

const QString kRetry = QStringLiteral("Error communicating with logger. Retry?");

// Turns zero-based record indexes into the one-based numbers the user sees: {0, 4} gives "1, 5".
QString recordList(const QList<int>& records)
{
    QStringList numbers;
    for (int r : records)
        numbers << QString::number(r + 1);
    return numbers.join(QStringLiteral(", "));
}

// Uses the singular only for exactly one, so 0 gives "0 records".
QString records(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(n);
}

} // namespace

// ---------------------------------------------------------------------------
// Working copy

void Logger::InitControls()
{
    // When TransferLoggerPars reports false, neither hook runs, so the controls are not refilled
    // from a block that was not read.
    if (!TransferLoggerPars(working_))
        return;
    if (windowHooks.DebugDumpLPB)
        windowHooks.DebugDumpLPB();
    if (windowHooks.showControls)
        windowHooks.showControls();
}

void Logger::resyncWorkingCopy()
{
    // Starts from the mirror of what the logger holds, then replays every slot still in state 1 in
    // the order it was queued, so a later pair for the same bytes wins. Slots are indexed from 1
    // to kQueueSlots; slot 0 is not looked at.
    working_ = mirror_;
    std::vector<const QueueSlot*> waiting;
    for (int s = 1; s <= kQueueSlots; ++s)
        if (queue_[static_cast<std::size_t>(s)].state == 1)
            waiting.push_back(&queue_[static_cast<std::size_t>(s)]);
    std::sort(waiting.begin(), waiting.end(), [](const QueueSlot* a, const QueueSlot* b) { return a->order < b->order; });
    for (const QueueSlot* slot : waiting) {
        working_.set(slot->address, slot->data1);
        working_.set(slot->address + 1, slot->data2);
    }
    if (windowHooks.DebugDumpLPB)
        windowHooks.DebugDumpLPB();
}

bool Logger::QueueLPBWrite(int offset, int size, bool resetAfter)
{
    // The logger writes pairs: a single byte goes with the byte before it (with
    // the byte after it at offset 0).
    if (size % 2 != 0 && offset > 0)
        --offset;
    // Only one pair is queued, whatever the size. Example: offset 7 with size 1 becomes offset 6
    // and sends bytes 6 and 7; offset 0 with size 1 sends bytes 0 and 1.
    return WriteLPB(offset, working_[offset], working_[offset + 1], resetAfter);
}

// Writes at once instead of queuing: one pair, or two pairs for sizes over 2. The second pair is
// skipped once the first fails. The working copy keeps the new value even when a write fails, so
// the caller has to put it back.
bool Logger::WriteLoggerParam(int size, int offset, long value)
{
    working_.store(size, offset, value);
    bool failed = WriteLoggerLPB(offset, working_[offset], working_[offset + 1]);
    if (!failed && size > 2)
        failed = WriteLoggerLPB(offset + 2, working_[offset + 2], working_[offset + 3]);
    return failed;
}

// ---------------------------------------------------------------------------
// Access frame

void Logger::EnableAccess(bool enabled)
{
    // Button 5, which requests a stop, is left out, so it stays usable while the other buttons are
    // disabled during an operation.
    for (int i : {0, 1, 2, 3, 4, 6})
        view_.CmdAccessEnabled[static_cast<std::size_t>(i)] = enabled;
    view_.ChkPromptEnabled = enabled;
    view_.ChkFastEraseEnabled = enabled;
    view_.CmdStatusRefreshEnabled = enabled;
    for (int i = 1; i <= 5; ++i)
        view_.CmdLogMenuEnabled[static_cast<std::size_t>(i)] = enabled;
}

// Every status text also becomes the result's reason, which finishOperation passes to the progress
// callback and the service log attaches when the result is not ok.
void Logger::setAccessStatus(const QString& text, Rgb back)
{
    view_.LblAccessSts = {text, back};
    result_.reason = text;
    changed();
}

void Logger::ShowAccessError(const QString& text)
{
    setAccessStatus(text, colour::kError);
}

void Logger::ClearAccessStatus()
{
    // Clears only the label; result_.reason keeps its text.
    view_.LblAccessSts = {QString(), colour::kLive};
}

void Logger::report(const QString& text, long done, long total)
{
    if (progress)
        progress(Progress{text, done, total});
}

// Erase, download and restore disable the access controls before asking for the line through
// GetControl. Reset, clock sync and pause leave the controls enabled, and stop only raises the
// link's stop request.
void Logger::CmdAccess_Click(int index)
{
    switch (index) {
    case 0:
        EnableAccess(false);
        ClearAccessStatus();
        GetControl(kErase, 1);
        break;
    case 1:
        EnableAccess(false);
        ClearAccessStatus();
        GetControl(kDownload, 1);
        break;
    case 2:
        ClearAccessStatus();
        GetControl(kUserReset, 1);
        break;
    case 3:
        ClearAccessStatus();
        SyncLoggerClock();
        break;
    case 4:
        ClearAccessStatus();
        UserPauseLogger();
        break;
    case 5:
        ClearAccessStatus();
        link_.requestStop();
        break;
    case 6:
        EnableAccess(false);
        ClearAccessStatus();
        GetControl(kRestore, 1);
        break;
    default:
        break;
    }
}

bool Logger::PauseForAccess()
{
    // The operation remembers whether it suspended the logger itself, and resumes
    // only what it suspended: a logger the technician paused stays paused.
    suspendedByAccess_ = false;
    // The Resume caption means the logger was already paused from the access frame. Nothing is
    // suspended here, and suspendedByAccess_ stays false so nothing will be resumed later.
    if (view_.CmdAccess[4] == QLatin1String("Resume"))
        return false;
    if (io_.LoggerSuspend()) {
        ShowAccessError(QStringLiteral("Pause attempt failed."));
        // Only the reply may have been lost: a logger found suspended is
        // started again, as the operation found it.
        std::uint8_t status = 0;
        if (!io_.ReadLoggerRAM(kStatusByte, status) && (status & kSuspendedBit) != 0)
            io_.LoggerResume();
        return true;
    }
    suspendedByAccess_ = true;
    return false;
}

bool Logger::ResumeAfterAccess()
{
    if (!suspendedByAccess_)
        return false;
    // After a failed resume the pause button shows Resume and suspendedByAccess_ stays true, so a
    // later ResumeAfterAccess tries again.
    if (io_.LoggerResume()) {
        ShowAccessError(QStringLiteral("Resume attempt failed."));
        view_.CmdAccess[4] = QStringLiteral("Resume");
        return true;
    }
    suspendedByAccess_ = false;
    return false;
}

void Logger::FinishAccess()
{
    // The reset comes before the resume. A failed reset is shown, but the resume is still tried.
    if (io_.ResetLogger())
        ShowAccessError(QStringLiteral("Reset attempt failed. Please power-cycle."));
    ResumeAfterAccess();
}

// ---------------------------------------------------------------------------
// Download

bool Logger::DownloadRecord(int record, long& sampleNumber, DataFile* file, bool& writeFailed, int* cells)
{
    RecordBytes bytes{};
    // Up to kRecordAttempts reads of both pages. A record whose reads all fail is not decoded, and
    // true tells the caller to count it as skipped.
    bool failed = true;
    for (int attempt = 0; attempt < kRecordAttempts && failed; ++attempt)
        failed = io_.DoLoggerPageDownload(recordAddress(record), bytes);
    if (failed)
        return true;
    const LoggerRecord r = DecodeRecord(bytes);
    // cells is optional; with a null pointer the decoded count is not handed out.
    if (cells)
        *cells = r.cells;
    setAccessStatus(QStringLiteral("Downloading record %1 (%2)").arg(record + 1).arg(UnpackDT(r.start)));
    DataColumns columns;
    columns.on = view_.ChkLoggerFile;
    columns.delimiter = view_.TxtLFDelimiter;
    const QStringList lines = RecordLines(r, record, sampleNumber, columns);
    // A write failure is only flagged here; the record still counts as read, and the caller breaks
    // out of its loop on the flag.
    if (file && file->isOpen() && !file->writeLines(lines))
        writeFailed = true;
    return false;
}

void Logger::abortDownload()
{
    if (!downloading_)
        return;
    // The flag makes stopDownloadNow end the download without asking. It is ignored outside a
    // download because downloading_ is false.
    abortDownload_ = true;
    link_.requestStop();
}

bool Logger::stopDownloadNow()
{
    // Ctrl-C and closing the logger window end it at once; the Stop button asks first.
    if (Link::interrupted() || abortDownload_)
        return true;
    // The stop request is cleared before the question, so after a Cancel the download goes on
    // until the next request.
    link_.clearStop();
    return messages_.show(QStringLiteral("Download is not complete. Terminate now?"), Messages::Buttons::OkCancel)
        == Messages::Answer::Ok;
}

Logger::DownloadRun Logger::downloadRecords(const LoggerStatus& st, DataFile& file)
{
    DownloadRun run;
    const long total = st.recordCount();
    long sampleNumber = 1;
    // Records are read in ring order from st.first, wrapping to 0 after st.lastRecord. Example:
    // first 6, last 1 and lastRecord 7 give records 6, 7, 0, 1.
    int record = st.first;
    bool complete = false;
    report(QStringLiteral("Downloading"), 0, total);
    while (!complete) {
        int cells = 0;
        if (DownloadRecord(record, sampleNumber, &file, run.writeFailed, &cells)) {
            // A failed record is listed as skipped but still counted as read, so the walk moves on
            // to the next record unless the user cancels.
            result_.skipped << record;
            if (messages_.show(kRetry, Messages::Buttons::OkCancel) == Messages::Answer::Cancel)
                run.cancelled = true;
        } else if (cells == 0 || cells > kCellsPerRecord) {
            // Its bad-cell-count line is in the file; its samples are not.
            result_.badRecords << record;
        }
        if (run.writeFailed || run.cancelled)
            break;
        ++run.read;
        report(view_.LblAccessSts.text, run.read, total);
        // The count limit ends the walk even when st.last is never reached.
        complete = record == st.last || run.read >= total;
        record = record + 1 > st.lastRecord ? 0 : record + 1;
        if (!complete && link_.stopRequested() && stopDownloadNow()) {
            run.cancelled = true;
            run.stopped = true;
            break;
        }
    }
    // sampleNumber started at 1, so one less is the number of samples numbered during the run.
    run.samples = sampleNumber - 1;
    return run;
}

AccessOutcome Logger::endDownload(const LoggerStatus& st, const DownloadRun& run, DataFile& file, QString& text)
{
    result_.recordsDone = run.read;
    if (run.writeFailed) {
        // A new file is dropped and an appended one cut back to what it held.
        text = QStringLiteral("Cannot write output file: ") + file.error();
        file.discard();
        return AccessOutcome::Failed;
    }
    if (run.cancelled) {
        // Read samples count as written only when appending or when the file writes as it goes;
        // otherwise cancel drops them and samplesWritten is 0.
        const bool kept = view_.OptFileMode == 1 || file.streams();
        text = QStringLiteral("Download stopped after %1 of %2 records; ").arg(run.read).arg(st.recordCount())
            + (view_.OptFileMode == 1 ? QStringLiteral("the records read were appended.")
               : file.streams()       ? QStringLiteral("the records read were written.")
                                      : QStringLiteral("the file was not written."));
        file.cancel();
        result_.samplesWritten = kept ? run.samples : 0;
        // Stopped comes from the stop request path; Cancelled comes from a Cancel on the retry
        // question.
        return run.stopped ? AccessOutcome::Stopped : AccessOutcome::Cancelled;
    }
    // The file is committed only after a full run. A failing commit is a failure even though every
    // record was read.
    if (!file.commit()) {
        text = QStringLiteral("Cannot write output file: ") + file.error();
        return AccessOutcome::Failed;
    }
    result_.samplesWritten = run.samples;
    QStringList missing;
    if (!result_.skipped.isEmpty())
        missing << QStringLiteral("%1 skipped (%2)").arg(records(result_.skipped.size()), recordList(result_.skipped));
    if (!result_.badRecords.isEmpty())
        missing << QStringLiteral("%1 with a bad cell count (%2)")
                       .arg(records(result_.badRecords.size()), recordList(result_.badRecords));
    // The pages carry a checksum and the header words do not: pages holding
    // fewer samples than the status counted show up here.
    if (missing.isEmpty() && run.samples < st.samples)
        missing << QStringLiteral("%1 of the %2 samples the logger holds were read").arg(run.samples).arg(st.samples);
    if (!missing.isEmpty()) {
        text = QStringLiteral("Download incomplete: ") + missing.join(QStringLiteral("; ")) + QLatin1Char('.');
        return AccessOutcome::Incomplete;
    }
    text = QStringLiteral("Download done.");
    return AccessOutcome::Done;
}

void Logger::finishOperation(AccessOutcome outcome)
{
    // The service entry is logged before readBackState and the view refresh. The progress callback
    // then gets the final reason with 0 of 0, which ends the report.
    result_.outcome = outcome;
    logOperation();
    readBackState();
    view_.outputOptionsEnabled = true;
    EnableAccess(true);
    changed();
    report(result_.reason, 0, 0);
}

// Erase and restore change the logger: the service log keeps how they ended.
// A download only reads; it leaves no entry.
void Logger::logOperation()
{
    // std::exchange empties serviceOperation_, so each operation logs at most once. A download
    // never sets it, so it logs nothing.
    const QString operation = std::exchange(serviceOperation_, QString());
    if (operation.isEmpty())
        return;
    ServiceRecord record = link_.serviceRecord(operation);
    record.details()[QStringLiteral("records_done")] = static_cast<double>(result_.recordsDone);
    QJsonArray skipped;
    for (int r : result_.skipped)
        skipped.append(r + 1); // numbered from 1, as every list of records is
    record.details()[QStringLiteral("skipped_records")] = skipped;
    ServiceEntry::Outcome outcome = ServiceEntry::Outcome::Failed;
    if (result_.outcome == AccessOutcome::Done)
        outcome = ServiceEntry::Outcome::Done;
    else if (result_.outcome == AccessOutcome::Stopped || result_.outcome == AccessOutcome::Cancelled)
        outcome = ServiceEntry::Outcome::Interrupted;
    link_.logService(record, outcome, result_.ok() ? QString() : result_.reason);
}

void Logger::DownloadLogData()
{
    link_.clearStop();
    abortDownload_ = false;
    result_ = {};
    view_.outputOptionsEnabled = false;
    // Each early return still goes through finishOperation, so the output options and access
    // controls are enabled again.
    if (PauseForAccess())
        return finishOperation(AccessOutcome::Failed);
    LoggerStatus st;
    if (ReadLoggerStatus(st)) {
        // A non-negative st.unsettled picks the text naming that record, numbered from 1. Any
        // other value falls back to the general access error.
        ShowAccessError(st.unsettled >= 0 ? QStringLiteral("Download incomplete: the header of record %1 read "
                                                           "differently each time; nothing was downloaded.")
                                                .arg(st.unsettled + 1)
                                          : unableToAccessText());
        ResumeAfterAccess();
        return finishOperation(AccessOutcome::Failed);
    }
    if (st.recordCount() == 0) {
        setAccessStatus(QStringLiteral("No data to download."));
        // Nothing was done: the logger goes back to logging.
        return finishOperation(ResumeAfterAccess() ? AccessOutcome::Failed : AccessOutcome::Done);
    }
    DataFile file;
    if (!file.open(view_.TxtLoggerFile, view_.OptFileMode == 1)) {
        // The box's words, then which file and why on a line of their own.
        result_.reason = QStringLiteral("Cannot open output file.\n") + file.error();
        messages_.show(result_.reason);
        ResumeAfterAccess();
        return finishOperation(AccessOutcome::Failed);
    }

    // downloading_ lets abortDownload act only while records are being read.
    downloading_ = true;
    const DownloadRun run = downloadRecords(st, file);
    QString text;
    AccessOutcome outcome = endDownload(st, run, file, text);
    downloading_ = false;
    if (abortDownload_)
        link_.clearStop(); // the request to stop has been served
    abortDownload_ = false;
    if (outcome == AccessOutcome::Done)
        setAccessStatus(text);
    else
        ShowAccessError(text);
    // A failed resume turns even a full download into a failure, and the data file is reported
    // only when the outcome is Done.
    if (ResumeAfterAccess())
        outcome = AccessOutcome::Failed;
    if (outcome == AccessOutcome::Done)
        result_.dataFile = view_.TxtLoggerFile;
    finishOperation(outcome);
}

LoggerOutputOptions Logger::outputOptions() const
{
    LoggerOutputOptions o;
    o.file = view_.TxtLoggerFile;
    o.delimiter = view_.TxtLFDelimiter;
    o.columns = view_.ChkLoggerFile;
    o.append = view_.OptFileMode == 1;
    o.noPrompts = view_.ChkPrompt;
    o.fastErase = view_.ChkFastErase;
    return o;
}

void Logger::setOutputOptions(const LoggerOutputOptions& o)
{
    view_.TxtLoggerFile = o.file;
    view_.TxtLFDelimiter = o.delimiter;
    view_.ChkLoggerFile = o.columns;
    view_.OptFileMode = o.append ? 1 : 0;
    view_.ChkPrompt = o.noPrompts;
    view_.ChkFastErase = o.fastErase;
}

const AccessResult& Logger::download(const LoggerOutputOptions& options)
{
    setOutputOptions(options);
    DownloadLogData();
    return result_;
}

const AccessResult& Logger::erase(bool fast)
{
    view_.ChkFastErase = fast;
    EraseLogData();
    return result_;
}

const AccessResult& Logger::restore(bool noPrompts)
{
    view_.ChkPrompt = noPrompts;
    RestoreLogger();
    return result_;
}

const AccessResult& Logger::reset()
{
    UserResetLogger();
    return result_;
}

// ---------------------------------------------------------------------------
// Erase, restore, reset

void Logger::EraseLogData()
{
    link_.clearStop();
    result_ = {};
    serviceOperation_ = QStringLiteral("logger_erase");
    const int L = LastRecord();
    // A last record of 0 is treated as an invalid memory size. memorySizeReason adds its detail
    // after a space only when it has one.
    if (L == 0) {
        const QString why = memorySizeReason();
        ShowAccessError(QStringLiteral("Invalid memory size value.") + (why.isEmpty() ? QString() : QLatin1Char(' ') + why));
        return finishOperation(AccessOutcome::Failed);
    }
    if (PauseForAccess())
        return finishOperation(AccessOutcome::Failed);
    // Bit 128 of FLG is cleared in the working copy and written at once, before any record is
    // touched. A failed write erases nothing.
    working_.LPBClearMask(lpb::FLG, 128);
    if (WriteLoggerLPB(lpb::FLG, working_[lpb::FLG], working_[lpb::FLG + 1])) {
        ShowAccessError(QStringLiteral("Error writing memory. Please retry."));
        ResumeAfterAccess();
        return finishOperation(AccessOutcome::Failed);
    }
    // Fast erase clears only record 0. Otherwise records 0 to L are cleared, L + 1 in all.
    const int last = view_.ChkFastErase ? 0 : L;
    bool stopped = false;
    bool cancelled = false;
    int cancelledAt = 0;
    int record = 0;
    for (; record <= last; ++record) {
        if (link_.stopRequested()) {
            stopped = true;
            break;
        }
        setAccessStatus(QStringLiteral("Erasing record %1").arg(record));
        report(view_.LblAccessSts.text, record, last + 1);
        // A record's cell count lives in its first two bytes.
        if (io_.WriteLogger(recordAddress(record), 0, 0)) {
            result_.skipped << record;
            if (messages_.show(kRetry, Messages::Buttons::OkCancel) == Messages::Answer::Cancel) {
                cancelled = true;
                // The cancelled record is counted as visited; it is also in skipped, so it is
                // subtracted again. Example: cancelling at record 3 with no earlier failures gives
                // record 4 minus 1 skipped, so 3 records done.
                cancelledAt = record++;
                break;
            }
        }
    }
    report(view_.LblAccessSts.text, record, last + 1);
    // Example: erasing records 0 to 9 with records 2 and 5 failing gives 10 - 2 = 8 records done.
    result_.recordsDone = record - result_.skipped.size();
    AccessOutcome outcome = AccessOutcome::Done;
    if (stopped) {
        setAccessStatus(QStringLiteral("Stopped. Memory may not be fully erased."), colour::kWarning);
        outcome = AccessOutcome::Stopped;
        link_.clearStop();
    } else if (cancelled) {
        outcome = AccessOutcome::Cancelled;
        // Records are numbered from 1 here, as in every list of records.
        ShowAccessError(QStringLiteral("Erase cancelled: records %1 to %2 were not erased.")
                            .arg(cancelledAt + 1)
                            .arg(last + 1));
    } else if (!result_.skipped.isEmpty()) {
        outcome = AccessOutcome::Incomplete;
        ShowAccessError(QStringLiteral("Erase incomplete: %1 not erased (%2).")
                            .arg(records(result_.skipped.size()), recordList(result_.skipped)));
    } else {
        setAccessStatus(QStringLiteral("Logger memory erased."));
    }
    const QString before = result_.reason;
    FinishAccess();
    // The reset or the resume after it failed: its text says so.
    finishOperation(result_.reason == before ? outcome : AccessOutcome::Failed);
}

void Logger::RestoreLogger()
{
    link_.clearStop();
    result_ = {};
    setAccessStatus(QStringLiteral("Restoring defaults - please wait."));
    // A ticked ChkPrompt means no prompt; outputOptions maps it to noPrompts.
    if (!view_.ChkPrompt
        && messages_.show(QStringLiteral("This action will restore logger settings to minimal factory defaults. "
                                         "Do you wish to continue?"),
                          Messages::Buttons::OkCancel)
            == Messages::Answer::Cancel) {
        ClearAccessStatus();
        result_.reason = QStringLiteral("Restore cancelled.");
        return finishOperation(AccessOutcome::Cancelled); // nothing written: no entry
    }
    serviceOperation_ = QStringLiteral("logger_restore");
    if (PauseForAccess())
        return finishOperation(AccessOutcome::Failed);
    // Progress reports step - 1 before each write, so the bar reaches the full count only after
    // the last write succeeds. Error texts number steps from 1.
    const int steps = static_cast<int>(kFactoryDefaults.size());
    for (int step = 1; step <= steps; ++step) {
        report(view_.LblAccessSts.text, step - 1, steps);
        const DefaultStep& d = kFactoryDefaults[static_cast<std::size_t>(step - 1)];
        if (WriteLoggerParam(d.size, d.offset, d.value)) {
            // The working copy goes back to what the logger holds; the logger
            // stays suspended with part of the block written.
            working_ = mirror_;
            ShowAccessError(QStringLiteral("Error writing parameter %1. Please retry.").arg(step));
            // The pause button shows Resume only when this operation did the suspending, since the
            // logger is left suspended.
            if (suspendedByAccess_)
                view_.CmdAccess[4] = QStringLiteral("Resume");
            if (windowHooks.showControls)
                windowHooks.showControls();
            return finishOperation(AccessOutcome::Failed);
        }
    }
    report(view_.LblAccessSts.text, steps, steps);
    if (windowHooks.showControls)
        windowHooks.showControls();
    setAccessStatus(QStringLiteral("Default settings restored okay."));
    AccessOutcome outcome = AccessOutcome::Done;
    // Reset, then resume, as in FinishAccess, but each failure sets the outcome to Failed directly
    // instead of comparing reasons.
    if (io_.ResetLogger()) {
        ShowAccessError(QStringLiteral("Reset attempt failed. Please power-cycle."));
        outcome = AccessOutcome::Failed;
    }
    if (ResumeAfterAccess())
        outcome = AccessOutcome::Failed;
    finishOperation(outcome);
}

void Logger::UserResetLogger()
{
    result_ = {};
    if (io_.ResetLogger()) {
        ShowAccessError(QStringLiteral("Logger reset unsuccessful. Please power cycle."));
        result_.outcome = AccessOutcome::Failed;
    } else {
        setAccessStatus(QStringLiteral("Logger reset okay."));
        result_.outcome = AccessOutcome::Done;
    }
    serviceOperation_ = QStringLiteral("logger_reset");
    logOperation();
    readBackState();
    changed();
}

} // namespace orvant
