// The logger window's status frame: the buffer status read from the record
// headers, the trigger flags and the next capture, and the debug window's
// registers and buffer details.
#include "logger/Logger.h"

#include "link/Link.h"
#include "logger/LoggerRegisters.h"

#include <QLocale>

#include <map>
#include <optional>

namespace orvant {

namespace {

// Logger controller registers.
constexpr int kCurrentRecord = 128; // two bytes, bits 0-14
constexpr int kLogFlags = 131;      // 128 triggered, 64 memory full
constexpr int kNextCapture = 138;   // two bytes: time word of the next capture
constexpr int kTriggeredBit = 128;
constexpr int kFullBit = 64;

} // namespace

// ---------------------------------------------------------------------------
// Status

void Logger::showStatusFrame()
{
    fillStatusFrame(view_.LblStatus, report_);
}

bool Logger::readControllerWord(int address, int& value)
{
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    if (io_.ReadLoggerRAM(address, high) || io_.ReadLoggerRAM(address + 1, low))
        return true;
    value = high * 256 + low;
    return false;
}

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

bool Logger::readHeaderChecked(int record, RecordHeader& header, bool& unsettled)
{
    unsettled = false;
    if (record < 0 || recordAddress(record) > 65536 - kRecordSize)
        return true;
    // One flipped bit in a cell count moves the end of a download by whole
    // records, and a word reply has no check: two reads in a row must agree.
    std::optional<std::array<int, 4>> previous;
    int failures = 0;
    while (failures < kRecordAttempts) {
        std::array<int, 4> w{};
        if (readHeaderOnce(record, w)) {
            ++failures;
            continue;
        }
        if (previous && *previous == w) {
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
    return h.cells <= kCellsPerRecord ? h.cells : 0;
}

} // namespace

bool Logger::readLoggerRange(LoggerStatus& st, const std::function<bool(int, RecordHeader&)>& headerOf)
{
    const int L = st.lastRecord;
    const int current = st.current;
    const int lastBeforeCurrent = st.currentCells == 0 ? current - 1 : current;
    RecordHeader lastHeader;
    if (st.bufferType == lpb::kLinear || st.bufferType == 3) {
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
        if (zero.cells == 0)
            return false;
        st.first = 0;
        st.last = lastBeforeCurrent;
        if (st.last < 0 || headerOf(st.last, lastHeader))
            return true;
        st.hasRecords = true;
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
    st.samples = long(kCellsPerRecord) * L + samplesIn(lastHeader);
    return false;
}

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
    st.current = (high & 127) * 256 + low;
    // A record number beyond the memory is not something to download from: the
    // logger's state is not understood.
    if (st.current > L)
        return true;

    // Each header is read (twice) once; a bad cell count in one, the current
    // record's too, is the download's to report, not a reason to read nothing.
    std::map<int, RecordHeader> read;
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
    const long capacity = long(kCellsPerRecord) * (L + 1);
    st.memoryAvailable = 100.0 * double(capacity - st.samples) / double(capacity);
    return st.hasRecords && (headerOf(st.first, st.firstHeader) || headerOf(st.last, st.lastHeader));
}

void Logger::ShowTriggerStatus()
{
    nextCapture_.reset();
    // "??" while the flags are fetched, and when they cannot be read.
    report_.trigger.answer(std::nullopt);
    showStatusFrame();
    std::uint8_t flags = 0;
    if (io_.ReadLoggerRAM(kLogFlags, flags))
        return;
    TriggerStatus t;
    t.triggered = (flags & kTriggeredBit) != 0;
    t.full = (flags & kFullBit) != 0;
    PackedDT clock{};
    int next = 0;
    if (t.triggered && !t.full && !io_.ReadClock(clock) && !readControllerWord(kNextCapture, next)) {
        int date = dateWord(clock);
        // The next capture falls on the next day when its time is before the clock's.
        if (next < timeWord(clock)) {
            const QDate day(2000 + ((date >> 9) & 127), (date >> 5) & 15, date & 31);
            if (day.isValid()) {
                const QDate tomorrow = day.addDays(1);
                date = (tomorrow.year() % 100) * 512 + tomorrow.month() * 32 + tomorrow.day();
            }
        }
        t.nextCapture = packedFromWords(date, next);
        nextCapture_ = packedToDateTime(*t.nextCapture);
    }
    report_.trigger.answer(t);
    showStatusFrame();
}

void Logger::ShowLoggerBufferStatus()
{
    LoggerStatus st;
    report_.bufferFailed = ReadLoggerStatus(st);
    if (report_.bufferFailed)
        return;
    BufferStatus b;
    b.bufferType = bufferTypeOf(st.bufferType);
    b.full = st.full;
    b.currentRecord = st.current;
    b.samples = st.samples;
    b.memoryAvailable = st.memoryAvailable;
    if (st.samples > 0) {
        b.firstStart = st.firstHeader.start;
        const auto lastStart = packedToDateTime(st.lastHeader.start);
        // A bad cell count in the newest record leaves its last capture unknown.
        if (lastStart && st.lastHeader.cells >= 1 && st.lastHeader.cells <= kCellsPerRecord)
            b.lastCapture = lastStart->addSecs(long(st.lastHeader.cells - 1) * st.lastHeader.interval);
    }
    report_.buffer = b;
    showStatusFrame();
    if (debugVisible())
        showDebugStatus(&st, b.lastCapture);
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
    d[3] = firstCapture && lastCapture
        ? QLocale::c().toString(double(firstCapture->secsTo(*lastCapture)) / 3600.0, 'f', 2)
        : na;
    d[4] = lastCapture && nextCapture_ ? QString::number(lastCapture->secsTo(*nextCapture_)) : na;
}

// ---------------------------------------------------------------------------
// Debug registers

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
        if (i == 0)
            value &= 32767; // the current record's number: bits 0-14
        label = r.shown == LoggerRegister::Hex ? HexConv(value, 2 * r.bytes) : QString::number(value);
    }
}

void Logger::ReqStatusRefresh()
{
    EnableAccess(false);
    GetControl(kRefreshStatus, 1);
}

void Logger::RefreshStatus()
{
    report_.lastRecord = LastRecord();
    showStatusFrame();
    ShowTriggerStatus();
    ShowLoggerBufferStatus();
    EnableAccess(true);
}

} // namespace orvant
