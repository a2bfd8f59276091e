// The logger window's logic: the working copy of the parameter block, the
// buffer status, and the long operations of the access frame (download, erase,
// restore, reset).
#include "logger/Logger.h"

#include "logger/DataFile.h"
#include "link/Link.h"
#include "link/Messages.h"

#include <QLocale>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace orvant {

namespace {

// Logger controller registers.
constexpr int kCurrentRecord = 128; // two bytes, bits 0-14
constexpr int kLogFlags = 131;      // 128 triggered, 64 memory full
constexpr int kNextCapture = 138;   // two bytes: time word of the next capture
constexpr int kTriggeredBit = 128;
constexpr int kFullBit = 64;
constexpr int kStatusByte = 130; // bit 64: suspended
constexpr int kSuspendedBit = 64;

// Shown after a record fails to read during a download or fails to write during an erase; OK
// carries on with the next record and Cancel ends the operation.
const QString kRetry = QStringLiteral("Error communicating with logger. Retry?");

// Lists records numbered from 1 for messages: records 0 and 4 become "1, 5".
QString recordList(const QList<int>& records)
{
    QStringList numbers;
    for (int r : records)
        numbers << QString::number(r + 1);
    return numbers.join(QStringLiteral(", "));
}

// Singular only for exactly one, so 3 gives "3 records" and 0 gives "0 records".
QString records(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(n);
}

} // namespace

// ---------------------------------------------------------------------------
// Working copy

void Logger::InitControls()
{
    // TransferLoggerPars always overwrites the working copy with the mirror; the hooks run only
    // when a logger is present, so without one the controls are not refilled.
    if (!TransferLoggerPars(working_))
        return;
    if (windowHooks.DebugDumpLPB)
        windowHooks.DebugDumpLPB();
    if (windowHooks.showControls)
        windowHooks.showControls();
}

// Rebuilt from the mirror plus every waiting slot, applied in queued order so the newest write to
// a pair wins. If slot 3 (order 4) and slot 1 (order 7) both write pair 10, slot 1's bytes stay.
// Failed slots (state 2) are not applied.
void Logger::resyncWorkingCopy()
{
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

// True when WriteLPB refuses. Only one pair is queued, so a four-byte field needs a second call
// for offset + 2.
bool Logger::QueueLPBWrite(int offset, int size, bool resetAfter)
{
    // The logger writes pairs: a single byte goes with the byte before it (with
    // the byte after it at offset 0).
    if (size % 2 != 0 && offset > 0)
        --offset;
    return WriteLPB(offset, working_[offset], working_[offset + 1], resetAfter);
}

// The working copy takes the value before any write, so a failed write leaves it ahead of the
// mirror; RestoreLogger copies the mirror back in that case.
bool Logger::WriteLoggerParam(int size, int offset, long value)
{
    working_.store(size, offset, value);
    // The second pair is written only when the first succeeded and only for sizes above 2; bytes
    // beyond offset + 3 are never written here.
    bool failed = WriteLoggerLPB(offset, working_[offset], working_[offset + 1]);
    if (!failed && size > 2)
        failed = WriteLoggerLPB(offset + 2, working_[offset + 2], working_[offset + 3]);
    return failed;
}

// ---------------------------------------------------------------------------
// Access frame

void Logger::EnableAccess(bool enabled)
{
    // Index 5 is left out: CmdAccess_Click's index 5 asks for a stop, so that button keeps its
    // state while a long operation disables the rest.
    for (int i : {0, 1, 2, 3, 4, 6})
        view_.CmdAccessEnabled[static_cast<std::size_t>(i)] = enabled;
    view_.ChkPromptEnabled = enabled;
    view_.ChkFastEraseEnabled = enabled;
    view_.CmdStatusRefreshEnabled = enabled;
    for (int i = 1; i <= 5; ++i)
        view_.CmdLogMenuEnabled[static_cast<std::size_t>(i)] = enabled;
}

// Also stores the text in result_.text, which callers read back (EraseLogData compares it before
// and after FinishAccess); changed() lets the window repaint in the middle of an operation.
void Logger::setAccessStatus(const QString& text, Rgb back)
{
    view_.LblAccessSts = {text, back};
    result_.text = text;
    changed();
}

void Logger::ShowAccessError(const QString& text)
{
    setAccessStatus(text, colour::kError);
}

void Logger::ClearAccessStatus()
{
    // Leaves result_.text alone and does not call changed(), unlike setAccessStatus.
    view_.LblAccessSts = {QString(), colour::kLive};
}

// Forwards to the progress callback when one is set; a total of 0 marks the operation's end.
void Logger::report(const QString& text, long done, long total)
{
    if (progress)
        progress(Progress{text, done, total});
}

// Erase, download and restore disable the access controls first because their done step enables
// them again; reset, clock and pause leave them alone. Clock and pause go through pending
// commands, the others through GetControl requests served on the next tick.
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

// True when the logger could not be suspended. A button reading "Resume" means the logger is
// already suspended, so nothing is sent and suspendedByAccess_ stays false.
bool Logger::PauseForAccess()
{
    // The operation remembers whether it suspended the logger itself, and resumes
    // only what it suspended: a logger the technician paused stays paused.
    suspendedByAccess_ = false;
    if (view_.CmdAccess[4] == QLatin1String("Resume"))
        return false;
    if (io_.LoggerSuspend()) {
        ShowAccessError(QStringLiteral("Pause attempt failed."));
        // Only the reply may have been lost: a logger found suspended is
        // started again, as the operation found it.
        std::uint8_t status = 0;
        // A failed status read, or a logger not suspended, leaves it as it is.
        if (!io_.ReadLoggerRAM(kStatusByte, status) && (status & kSuspendedBit) != 0)
            io_.LoggerResume();
        return true;
    }
    suspendedByAccess_ = true;
    return false;
}

// True only when a resume was needed and failed; then suspendedByAccess_ stays set and the button
// offers Resume.
bool Logger::ResumeAfterAccess()
{
    if (!suspendedByAccess_)
        return false;
    if (io_.LoggerResume()) {
        ShowAccessError(QStringLiteral("Resume attempt failed."));
        view_.CmdAccess[4] = QStringLiteral("Resume");
        return true;
    }
    suspendedByAccess_ = false;
    return false;
}

// Errors show only in the access status, not in a return value: callers detect them by a change in
// result_.text.
void Logger::FinishAccess()
{
    if (io_.ResetLogger())
        ShowAccessError(QStringLiteral("Reset attempt failed. Please power-cycle."));
    ResumeAfterAccess();
}

// ---------------------------------------------------------------------------
// Status

void Logger::setStatusLabel(int k, const QString& text, Rgb back)
{
    view_.LblStatus[static_cast<std::size_t>(k)] = {text, back};
}

// High byte first: 0x01 then 0x2C gives 300. On either failed read `value` is left untouched and
// true is returned.
bool Logger::readControllerWord(int address, int& value)
{
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    if (io_.ReadLoggerRAM(address, high) || io_.ReadLoggerRAM(address + 1, low))
        return true;
    value = high * 256 + low;
    return false;
}

// True when any of the four word reads fails; the words already read stay in `w`.
bool Logger::readHeaderOnce(int record, std::array<int, 4>& w)
{
    // Four words from the record's start; the pointer moves on with every word.
    if (io_.ReadLoggerFirst(recordAddress(record), w[0]))
        return true;
    for (std::size_t i = 1; i < w.size(); ++i)
        if (io_.ReadLoggerNext(w[i]))
            return true;
    return false;
}

// `unsettled` is set only when two successful reads disagreed, so a caller can tell a header that
// keeps changing from one that cannot be read.
bool Logger::readHeaderChecked(int record, RecordHeader& header, bool& unsettled)
{
    unsettled = false;
    // Records whose 64 bytes would not fit below 65536 are refused without any read.
    if (record < 0 || recordAddress(record) > 65536 - kRecordSize)
        return true;
    // One flipped bit in a cell count moves the end of a download by whole
    // records, and a word reply has no check: two reads in a row must agree.
    std::optional<std::array<int, 4>> previous;
    int failures = 0;
    // Read errors and mismatches share the kRecordAttempts budget. Reads A, B, B: A is kept, B
    // differs (one failure, unsettled), the next B matches and the header is taken. A read error
    // keeps the previous words for the next comparison.
    while (failures < kRecordAttempts) {
        std::array<int, 4> w{};
        if (readHeaderOnce(record, w)) {
            ++failures;
            continue;
        }
        if (previous && *previous == w) {
            // Only the low byte of the first word is the cell count; words 1 and 2 form the start
            // time, word 3 the interval.
            header.cells = w[0] & 0xFF;
            header.start = packedFromWords(w[1], w[2]);
            header.interval = w[3];
            return false;
        }
        if (previous) {
            ++failures;
            unsettled = true;
        }
        previous = w;
    }
    return true;
}

// The same checked read, with the unsettled flag dropped.
bool Logger::ReadRecordHeader(int record, RecordHeader& header)
{
    bool unsettled = false;
    return readHeaderChecked(record, header, unsettled);
}

QString Logger::unableToAccessText() const
{
    const QString text = QStringLiteral("Unable to access logger.");
    return statusReason_.isEmpty() ? text : text + QLatin1Char(' ') + statusReason_;
}

namespace {

// A cell count beyond a record's cells holds no samples that can be read.
int samplesIn(const RecordHeader& h)
{
    // A count equal to kCellsPerRecord is a full record; anything larger is taken as holding none.
    return h.cells <= kCellsPerRecord ? h.cells : 0;
}

} // namespace

// Fills first, last, hasRecords and samples; true only when a header needed could not be read.
// Buffer type lpb::kLinear and type 3 take the linear path, every other type the wrapping path.
bool Logger::readLoggerRange(LoggerStatus& st, const std::function<bool(int, RecordHeader&)>& headerOf)
{
    const int L = st.lastRecord;
    const int current = st.current;
    // A current record with no cells yet has not been written: current 5 with 0 cells makes the
    // last record 4, with 12 cells it stays 5.
    const int lastBeforeCurrent = st.currentCells == 0 ? current - 1 : current;
    RecordHeader lastHeader;
    if (st.bufferType == lpb::kLinear || st.bufferType == 3) {
        // A full linear memory holds every record filled: L = 510 gives 511 * kCellsPerRecord
        // samples, with no headers read.
        if (st.full) {
            st.first = 0;
            st.last = L;
            st.hasRecords = true;
            st.samples = long(kCellsPerRecord) * (L + 1);
            return false;
        }
        // Record 0 empty: an erased memory (a fast erase clears only its count).
        RecordHeader zero;
        if (headerOf(0, zero))
            return true;
        // No records: hasRecords stays false and the status is still valid.
        if (zero.cells == 0)
            return false;
        st.first = 0;
        st.last = lastBeforeCurrent;
        // Record 0 holds cells but the current record is 0 and empty: the state is not understood.
        if (st.last < 0 || headerOf(st.last, lastHeader))
            return true;
        st.hasRecords = true;
        // All records before the last count as full: last 3 holding 20 cells gives 3 *
        // kCellsPerRecord + 20.
        st.samples = long(kCellsPerRecord) * st.last + samplesIn(lastHeader);
        return false;
    }
    RecordHeader end;
    if (headerOf(L, end))
        return true;
    // The full flag and the last record's count each say whether the memory has
    // wrapped; believing either never leaves the older lap out.
    if (end.cells < kCellsPerRecord && !st.full) {
        st.first = 0;
        st.last = lastBeforeCurrent;
        st.hasRecords = st.last >= 0;
        st.samples = long(kCellsPerRecord) * current + (st.currentCells <= kCellsPerRecord ? st.currentCells : 0);
        return false;
    }
    // Wrapped memory, L = 510: current 0 with a full count gives first 0, last 510; current 200
    // part filled gives first 201, last 200.
    if (st.currentCells == kCellsPerRecord) {
        // The current record still holds the previous lap: it is the oldest.
        st.first = current;
        st.last = current - 1 < 0 ? L : current - 1;
    } else {
        // The record after the current one is the oldest; after the last
        // record that is record 0.
        st.first = current + 1 > L ? 0 : current + 1;
        st.last = current;
    }
    if (headerOf(st.last, lastHeader))
        return true;
    st.hasRecords = true;
    // Every record but the newest is taken as full.
    st.samples = long(kCellsPerRecord) * L + samplesIn(lastHeader);
    return false;
}

// True on failure, with statusReason_ giving why where known. The buffer type comes from the
// working copy, not the mirror, and a memory size of 0 records fails before any read.
bool Logger::ReadLoggerStatus(LoggerStatus& st)
{
    st = LoggerStatus{};
    statusReason_.clear();
    st.lastRecord = LastRecord();
    const int L = st.lastRecord;
    if (L == 0) {
        statusReason_ = memorySizeReason();
        return true;
    }
    st.bufferType = working_.bufferType();
    std::uint8_t flags = 0;
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    if (io_.ReadLoggerRAM(kLogFlags, flags) || io_.ReadLoggerRAM(kCurrentRecord, high)
        || io_.ReadLoggerRAM(kCurrentRecord + 1, low))
        return true;
    st.full = (flags & kFullBit) != 0;
    st.triggered = (flags & kTriggeredBit) != 0;
    // Bit 15 of the high byte is dropped: high 0x81, low 0x02 gives record 258.
    st.current = (high & 127) * 256 + low;
    // A record number beyond the memory is not something to download from: the
    // logger's state is not understood.
    if (st.current > L)
        return true;

    // Each header is read (twice) once; a bad cell count in one, the current
    // record's too, is the download's to report, not a reason to read nothing.
    std::map<int, RecordHeader> read;
    // Each header is read at most once per status read; a failed read is not cached and is tried
    // again when asked for.
    auto headerOf = [&](int record, RecordHeader& h) {
        if (const auto it = read.find(record); it != read.end()) {
            h = it->second;
            return false;
        }
        bool unsettled = false;
        if (readHeaderChecked(record, h, unsettled)) {
            if (unsettled) {
                st.unsettled = record;
                statusReason_ = QStringLiteral("The header of record %1 read differently each time.").arg(record + 1);
            }
            return true;
        }
        read[record] = h;
        return false;
    };
    RecordHeader currentHeader;
    if (headerOf(st.current, currentHeader))
        return true;
    st.currentCells = currentHeader.cells;
    if (readLoggerRange(st, headerOf))
        return true;
    // Capacity counts every record: L = 510 with half the cells used gives 50.0.
    const long capacity = long(kCellsPerRecord) * (L + 1);
    st.memoryAvailable = 100.0 * double(capacity - st.samples) / double(capacity);
    // With records, the first and last headers are read for display; with none, the status
    // succeeds as it is.
    return st.hasRecords && (headerOf(st.first, st.firstHeader) || headerOf(st.last, st.lastHeader));
}

void Logger::ShowTriggerStatus()
{
    nextCapture_.reset();
    setStatusLabel(3, QStringLiteral("??"), colour::kGrey);
    setStatusLabel(8, QStringLiteral("??"), colour::kGrey);
    std::uint8_t flags = 0;
    if (io_.ReadLoggerRAM(kLogFlags, flags))
        return;
    if ((flags & kTriggeredBit) == 0) {
        setStatusLabel(3, QStringLiteral("N"), colour::kWarning);
        setStatusLabel(8, QStringLiteral("n/a"), colour::kLive);
        return;
    }
    setStatusLabel(3, QStringLiteral("Y"), colour::kGood);
    if (flags & kFullBit) {
        setStatusLabel(8, QStringLiteral("n/a"), colour::kLive);
        return;
    }
    PackedDT clock{};
    int next = 0;
    if (io_.ReadClock(clock) || readControllerWord(kNextCapture, next))
        return;
    // The date word holds the year from 2000 in bits 9-15, the month in bits 5-8 and the day in
    // bits 0-4, as the decode below takes it apart.
    int date = dateWord(clock);
    // The next capture falls on the next day when its time is before the clock's.
    if (next < timeWord(clock)) {
        const QDate day(2000 + ((date >> 9) & 127), (date >> 5) & 15, date & 31);
        // An invalid date from the clock is left as it is rather than moved on a day.
        if (day.isValid()) {
            const QDate tomorrow = day.addDays(1);
            // The year is stored modulo 100, so the rebuilt word keeps the same layout.
            date = (tomorrow.year() % 100) * 512 + tomorrow.month() * 32 + tomorrow.day();
        }
    }
    const PackedDT nextCapture = packedFromWords(date, next);
    nextCapture_ = packedToDateTime(nextCapture);
    setStatusLabel(8, UnpackDT(nextCapture), colour::kLive);
}

void Logger::ShowLoggerBufferStatus()
{
    LoggerStatus st;
    if (ReadLoggerStatus(st))
        return;
    // Records are shown from 1; a full memory has no current record to show.
    setStatusLabel(5, st.full ? QStringLiteral("n/a") : QString::number(st.current + 1), colour::kLive);
    setStatusLabel(11, BufferTypeText(st.bufferType), colour::kLive);
    if (st.samples == 0) {
        setStatusLabel(6, QStringLiteral("0"), colour::kLive);
        setStatusLabel(10, QStringLiteral("n/a"), colour::kLive);
        setStatusLabel(7, QStringLiteral("n/a"), colour::kLive);
        setStatusLabel(9, QStringLiteral("100%"), colour::kLive);
        if (debugVisible())
            showDebugStatus(&st, std::nullopt);
        return;
    }
    setStatusLabel(6, QString::number(st.samples), colour::kLive);
    setStatusLabel(10, UnpackDT(st.firstHeader.start), colour::kLive);
    const auto lastStart = packedToDateTime(st.lastHeader.start);
    std::optional<QDateTime> lastCapture;
    // A bad cell count in the newest record leaves its last capture unknown.
    if (lastStart && st.lastHeader.cells >= 1 && st.lastHeader.cells <= kCellsPerRecord)
        lastCapture = lastStart->addSecs(long(st.lastHeader.cells - 1) * st.lastHeader.interval);
    setStatusLabel(7, lastCapture ? UnpackDT(PackDT(*lastCapture)) : QStringLiteral("(Data Error)"), colour::kLive);
    // The C locale keeps a dot as the decimal point whatever the system's settings; a full memory
    // shows in the error colour.
    setStatusLabel(9, QLocale::c().toString(st.memoryAvailable, 'f', 1) + QLatin1Char('%'),
                   st.full ? colour::kError : colour::kLive);
    if (debugVisible())
        showDebugStatus(&st, lastCapture);
}

void Logger::showDebugStatus(const LoggerStatus* st, const std::optional<QDateTime>& lastCapture)
{
    auto& d = view_.LblDebugStatus;
    const QString na = QStringLiteral("n/a");
    d[0] = QString::number(st->currentCells);
    d[1] = st->samples > 0 ? QString::number(st->last) : na;
    d[2] = st->samples > 0 ? QString::number(st->first) : na;
    // Hours from the first capture to the newest one, and seconds from the newest
    // capture to the next (the capture interval while the logger keeps time).
    const auto firstCapture = st->samples > 0 ? packedToDateTime(st->firstHeader.start) : std::nullopt;
    // Hours with two decimals: 5400 seconds gives "1.50". Either time unknown shows "n/a".
    d[3] = firstCapture && lastCapture
        ? QLocale::c().toString(double(firstCapture->secsTo(*lastCapture)) / 3600.0, 'f', 2)
        : na;
    // nextCapture_ comes from the last ShowTriggerStatus, which RefreshStatus runs just before the
    // buffer status.
    d[4] = lastCapture && nextCapture_ ? QString::number(lastCapture->secsTo(*nextCapture_)) : na;
}

// ---------------------------------------------------------------------------
// Debug registers

const std::array<LoggerRegister, 11> kLoggerRegisters{{
    {"CURPKT", 128, 2, LoggerRegister::Decimal},
    {"SYSFLG", 130, 1, LoggerRegister::Hex}, // 64: suspended
    {"LOGFLG", 131, 1, LoggerRegister::Hex}, // 128: triggered, 64: full
    {"TRGFLG", 132, 1, LoggerRegister::Hex},
    {"SAMFLG", 133, 1, LoggerRegister::Hex},
    {"DAYCMP", 134, 1, LoggerRegister::Hex},
    {"REDCNT", 141, 2, LoggerRegister::Decimal},
    {"SMPCNT", 143, 2, LoggerRegister::Decimal},
    {"NXTSAM", 136, 2, LoggerRegister::Time},
    {"NXTCAP", 138, 2, LoggerRegister::Time},
    {"TRGCNT", 145, 1, LoggerRegister::Decimal},
}};

// Only ticked registers are read, one label per register in table order; unticked labels keep
// their last text.
void Logger::DebugUpdateRegs()
{
    for (std::size_t i = 0; i < kLoggerRegisters.size(); ++i) {
        if (!view_.ChkCacheLog[i])
            continue;
        const LoggerRegister& r = kLoggerRegisters[i];
        QString& label = view_.LblLogReg[i];
        int value = 0;
        bool failed = false;
        if (r.shown == LoggerRegister::Time) {
            // A time word: shown on the logger clock's date.
            PackedDT clock{};
            // Either the clock or the word failing gives "ERR".
            failed = io_.ReadClock(clock) || readControllerWord(r.address, value);
            label = failed ? QStringLiteral("ERR") : UnpackDT(packedFromWords(dateWord(clock), value));
            continue;
        }
        if (r.bytes == 1) {
            std::uint8_t byte = 0;
            failed = io_.ReadLoggerRAM(r.address, byte);
            value = byte;
        } else {
            failed = readControllerWord(r.address, value);
        }
        if (failed) {
            label = QStringLiteral("ERR");
            continue;
        }
        // Index 0 is the table's first entry, the current record's two bytes.
        if (i == 0)
            value &= 32767; // the current record's number: bits 0-14
        // Two hex digits per byte: a two-byte register shows four.
        label = r.shown == LoggerRegister::Hex ? HexConv(value, 2 * r.bytes) : QString::number(value);
    }
}

void Logger::ReqStatusRefresh()
{
    // Access stays disabled until RefreshStatus ends, whatever its reads gave.
    EnableAccess(false);
    GetControl(kRefreshStatus, 1);
}

void Logger::RefreshStatus()
{
    const int L = LastRecord();
    // Records, cells per record and total cells, all from LastRecord.
    setStatusLabel(0, QString::number(L + 1), colour::kLive);
    setStatusLabel(1, QString::number(kCellsPerRecord), colour::kLive);
    setStatusLabel(2, QString::number(long(kCellsPerRecord) * (L + 1)), colour::kLive);
    ShowTriggerStatus();
    ShowLoggerBufferStatus();
    EnableAccess(true);
}

// ---------------------------------------------------------------------------
// Download

bool Logger::DownloadRecord(int record, long& sampleNumber, DataFile* file, bool& writeFailed, int* cells)
{
    RecordBytes bytes{};
    bool failed = true;
    // Up to kRecordAttempts page reads; the first that succeeds ends the loop.
    for (int attempt = 0; attempt < kRecordAttempts && failed; ++attempt)
        failed = io_.DoLoggerPageDownload(recordAddress(record), bytes);
    if (failed)
        return true;
    const LoggerRecord r = DecodeRecord(bytes);
    if (cells)
        *cells = r.cells;
    setAccessStatus(QStringLiteral("Downloading record %1 (%2)").arg(record + 1).arg(UnpackDT(r.start)));
    DataColumns columns;
    columns.on = view_.ChkLoggerFile;
    columns.delimiter = view_.TxtLFDelimiter;
    const QStringList lines = RecordLines(r, record, sampleNumber, columns);
    // `writeFailed` is only ever set here, never cleared, so one failed write stays reported for
    // the whole download.
    if (file && file->isOpen() && !file->writeLines(lines))
        writeFailed = true;
    return false;
}

void Logger::abortDownload()
{
    // Only while a download runs; the stop request makes the loop see it between records.
    if (!downloading_)
        return;
    abortDownload_ = true;
    link_.requestStop();
}

bool Logger::stopDownloadNow()
{
    // Ctrl-C and closing the logger window end it at once; the Stop button asks first.
    if (Link::interrupted() || abortDownload_)
        return true;
    // The stop is cleared before asking, so answering Cancel lets the download carry on without
    // asking again at the next record.
    link_.clearStop();
    return messages_.show(QStringLiteral("Download is not complete. Terminate now?"), Messages::Buttons::OkCancel)
        == Messages::Answer::Ok;
}

// Records go from st.first up, past lastRecord back to 0, until st.last is done or total records
// have been counted: first 300, last 299, L 510 reads 300-510 then 0-299.
Logger::DownloadRun Logger::downloadRecords(const LoggerStatus& st, DataFile& file)
{
    DownloadRun run;
    const long total = st.recordCount();
    long sampleNumber = 1;
    int record = st.first;
    bool complete = false;
    report(QStringLiteral("Downloading"), 0, total);
    while (!complete) {
        int cells = 0;
        if (DownloadRecord(record, sampleNumber, &file, run.writeFailed, &cells)) {
            // A record that cannot be read is listed as skipped; answering OK goes on and still
            // counts it in run.read.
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
        // Completion is decided before the record number moves on; the count guard ends the loop
        // even if st.last is never reached.
        complete = record == st.last || run.read >= total;
        record = record + 1 > st.lastRecord ? 0 : record + 1;
        // A stop is looked at only while records remain.
        if (!complete && link_.stopRequested() && stopDownloadNow()) {
            run.cancelled = true;
            result_.interrupted = true;
            break;
        }
    }
    run.samples = sampleNumber - 1;
    return run;
}

QString Logger::downloadText(const LoggerStatus& st, const DownloadRun& run, DataFile& file, bool& ok)
{
    // Checked in order: write failure, stop or cancel, commit failure, then missing records or
    // samples; ok is true only when none apply.
    ok = false;
    if (run.writeFailed) {
        // A new file is dropped and an appended one cut back to what it held.
        const QString text = QStringLiteral("Cannot write output file: ") + file.error();
        file.discard();
        return text;
    }
    if (run.cancelled) {
        const QString text = QStringLiteral("Download stopped after %1 of %2 records; ").arg(run.read).arg(st.recordCount())
            + (view_.OptFileMode == 1 ? QStringLiteral("the records read were appended.")
               : file.streams()       ? QStringLiteral("the records read were written.")
                                      : QStringLiteral("the file was not written."));
        file.cancel();
        return text;
    }
    if (!file.commit())
        return QStringLiteral("Cannot write output file: ") + file.error();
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
    if (!missing.isEmpty())
        return QStringLiteral("Download incomplete: ") + missing.join(QStringLiteral("; ")) + QLatin1Char('.');
    ok = true;
    return QStringLiteral("Download done.");
}

void Logger::DownloadLogData()
{
    link_.clearStop();
    abortDownload_ = false;
    result_ = {};
    view_.outputOptionsEnabled = false;
    // Every way out runs this: the state read back, the controls enabled again and a last progress
    // step with total 0.
    auto done = [this](bool ok) {
        result_.ok = ok;
        readBackState();
        view_.outputOptionsEnabled = true;
        EnableAccess(true);
        changed();
        report(result_.text, 0, 0);
    };

    if (PauseForAccess())
        return done(false);
    LoggerStatus st;
    if (ReadLoggerStatus(st)) {
        // When a header kept reading differently, the message names that record, numbered from 1.
        ShowAccessError(st.unsettled >= 0 ? QStringLiteral("Download incomplete: the header of record %1 read "
                                                           "differently each time; nothing was downloaded.")
                                                .arg(st.unsettled + 1)
                                          : unableToAccessText());
        ResumeAfterAccess();
        return done(false);
    }
    if (st.recordCount() == 0) {
        setAccessStatus(QStringLiteral("No data to download."));
        // Nothing was done: the logger goes back to logging.
        return done(!ResumeAfterAccess());
    }
    DataFile file;
    if (!file.open(view_.TxtLoggerFile, view_.OptFileMode == 1)) {
        // The box's words, then which file and why on a line of their own.
        result_.text = QStringLiteral("Cannot open output file.\n") + file.error();
        messages_.show(result_.text);
        ResumeAfterAccess();
        return done(false);
    }

    downloading_ = true;
    const DownloadRun run = downloadRecords(st, file);
    bool ok = false;
    const QString text = downloadText(st, run, file, ok);
    downloading_ = false;
    // Only a stop raised by abortDownload is cleared here.
    if (abortDownload_)
        link_.clearStop(); // the request to stop has been served
    abortDownload_ = false;
    if (ok)
        setAccessStatus(text);
    else
        ShowAccessError(text);
    // A failed resume makes the whole download fail even when the file was written, and then no
    // data file is reported.
    if (ResumeAfterAccess())
        ok = false;
    if (ok)
        result_.dataFile = view_.TxtLoggerFile;
    done(ok);
}

// ---------------------------------------------------------------------------
// Erase, restore, reset

void Logger::EraseLogData()
{
    link_.clearStop();
    result_ = {};
    auto done = [this](bool ok) {
        result_.ok = ok;
        readBackState();
        EnableAccess(true);
        changed();
        report(result_.text, 0, 0);
    };
    const int L = LastRecord();
    // Refused before the logger is paused, so nothing needs resuming.
    if (L == 0) {
        const QString why = memorySizeReason();
        ShowAccessError(QStringLiteral("Invalid memory size value.") + (why.isEmpty() ? QString() : QLatin1Char(' ') + why));
        return done(false);
    }
    if (PauseForAccess())
        return done(false);
    // Bit 128 of the FLG pair is cleared in the working copy and written at once, before any
    // record is touched.
    working_.LPBClearMask(lpb::FLG, 128);
    if (WriteLoggerLPB(lpb::FLG, working_[lpb::FLG], working_[lpb::FLG + 1])) {
        ShowAccessError(QStringLiteral("Error writing memory. Please retry."));
        ResumeAfterAccess();
        return done(false);
    }
    // A fast erase clears only record 0's count; otherwise every record up to L.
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
                // `record` moves past the failed one so the final progress counts it: a cancel at
                // record 7 reports 8 done and names records 8 to last + 1.
                cancelledAt = record++;
                break;
            }
        }
    }
    // A stop at record r reports r records done.
    report(view_.LblAccessSts.text, record, last + 1);
    bool ok = false;
    if (stopped) {
        setAccessStatus(QStringLiteral("Stopped. Memory may not be fully erased."), colour::kWarning);
        result_.interrupted = true;
        link_.clearStop();
    } else if (cancelled) {
        // Records are numbered from 1 here, as in every list of records.
        ShowAccessError(QStringLiteral("Erase cancelled: records %1 to %2 were not erased.")
                            .arg(cancelledAt + 1)
                            .arg(last + 1));
    } else if (!result_.skipped.isEmpty()) {
        ShowAccessError(QStringLiteral("Erase incomplete: %1 not erased (%2).")
                            .arg(records(result_.skipped.size()), recordList(result_.skipped)));
    } else {
        setAccessStatus(QStringLiteral("Logger memory erased."));
        ok = true;
    }
    // FinishAccess reports a failed reset or resume only by changing the access text, so a changed
    // text turns the result into a failure.
    const QString before = result_.text;
    FinishAccess();
    done(ok && result_.text == before);
}

void Logger::RestoreLogger()
{
    link_.clearStop();
    result_ = {};
    auto done = [this](bool ok) {
        result_.ok = ok;
        readBackState();
        EnableAccess(true);
        changed();
        report(result_.text, 0, 0);
    };
    setAccessStatus(QStringLiteral("Restoring defaults - please wait."));
    // The question is asked only when ChkPrompt is not ticked.
    if (!view_.ChkPrompt
        && messages_.show(QStringLiteral("This action will restore logger settings to minimal factory defaults. "
                                         "Do you wish to continue?"),
                          Messages::Buttons::OkCancel)
            == Messages::Answer::Cancel) {
        ClearAccessStatus();
        result_.text = QStringLiteral("Restore cancelled.");
        return done(false);
    }
    if (PauseForAccess())
        return done(false);
    const int steps = static_cast<int>(kFactoryDefaults.size());
    for (int step = 1; step <= steps; ++step) {
        // Progress before each step counts the steps already written.
        report(view_.LblAccessSts.text, step - 1, steps);
        const DefaultStep& d = kFactoryDefaults[static_cast<std::size_t>(step - 1)];
        if (WriteLoggerParam(d.size, d.offset, d.value)) {
            // The working copy goes back to what the logger holds; the logger
            // stays suspended with part of the block written.
            working_ = mirror_;
            ShowAccessError(QStringLiteral("Error writing parameter %1. Please retry.").arg(step));
            // A logger this operation suspended is not resumed here; the button offers Resume
            // instead.
            if (suspendedByAccess_)
                view_.CmdAccess[4] = QStringLiteral("Resume");
            if (windowHooks.showControls)
                windowHooks.showControls();
            return done(false);
        }
    }
    report(view_.LblAccessSts.text, steps, steps);
    if (windowHooks.showControls)
        windowHooks.showControls();
    setAccessStatus(QStringLiteral("Default settings restored okay."));
    bool ok = true;
    // The reset comes before the resume; either failing makes the restore fail.
    if (io_.ResetLogger()) {
        ShowAccessError(QStringLiteral("Reset attempt failed. Please power-cycle."));
        ok = false;
    }
    if (ResumeAfterAccess())
        ok = false;
    done(ok);
}

void Logger::UserResetLogger()
{
    result_ = {};
    // No pause is taken first; readBackState then sets the pause button from the state the logger
    // is left in.
    if (io_.ResetLogger()) {
        ShowAccessError(QStringLiteral("Logger reset unsuccessful. Please power cycle."));
        result_.ok = false;
    } else {
        setAccessStatus(QStringLiteral("Logger reset okay."));
        result_.ok = true;
    }
    readBackState();
    changed();
}

} // namespace orvant
