/*
 * Simulates a data logger hung on a simulated device. Its byte memory holds a 64-byte parameter
 * block followed by 64-byte records, each a header plus up to 14 four-byte sample cells. It also
 * keeps a clock stored as packed date and time words counted from a reference instant, and a
 * capture schedule. installSimLogger builds it, back-fills a history and registers one handler per
 * command code. Each command first runs advance(), which logs the captures that have come due,
 * then answers, then passes the reply through the injected faults. The low two bits of parameter
 * byte 0 choose the buffer mode that governs stopping, wrapping and the triggered tail.
 */
#include "sim/SimLogger.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace orvant {

namespace {

constexpr int kParamBlock = 64;
constexpr int kRecordSize = 64;
// Eight header bytes plus 14 cells of 4 bytes make 8 + 56 = 64, exactly one record.
constexpr int kCells = 14;
constexpr int kCaptureInterval = 20; // parameter-block offset of the capture interval
// Parameter-block offset of the tail size, a percentage of capacity that setTriggered turns into a
// sample count.
constexpr int kTailSize = 24;

std::uint8_t hi(int v) { return static_cast<std::uint8_t>((v >> 8) & 0xFF); }
std::uint8_t lo(int v) { return static_cast<std::uint8_t>(v & 0xFF); }

QDate dateOfWord(int word)
{
    // Reverses packDate's layout. A word of 0 (an unset clock) gives month 0 and day 0, which is
    // not a valid QDate, and clockAt relies on that.
    return QDate(2000 + ((word >> 9) & 127), (word >> 5) & 15, word & 31);
}

// The factory parameter block, as the logger leaves its factory.
void writeFactoryBlock(SimLogger& l)
{
    // Byte 0's low two bits are the buffer mode, so the factory mode is 0: logging stops once the
    // last record fills.
    l.setParam(0, 1, 0);
    for (int channel : {1, 3, 5})
        l.setParam(channel, 2, 0x2080);
    l.setParam(7, 2, 0x8050);
    l.setParam(9, 2, 0x8064);
    l.setParam(11, 2, 0x0C21);
    l.setParam(13, 2, 0x6000);
    l.setParam(15, 1, 248);
    l.setParam(16, 1, 11);
    l.setParam(17, 1, 10);
    l.setParam(18, 2, 60);
    // Offset 20 is kCaptureInterval, so the factory logger captures every 60 s.
    l.setParam(20, 2, 60);
    // Offset 24 is kTailSize: a tail of 25% of capacity.
    l.setParam(24, 1, 25);
    l.setParam(25, 3, 0x000200);
}

} // namespace

// Sizes outside 1..64 KB are clamped, so 0 gives 1 KB and 100 gives 64 KB.
SimLogger::SimLogger(int sizeKB, SimTime start) : sizeKB_(std::clamp(sizeKB, 1, 64))
{
    // All memory starts as 0xFF, then the parameter block is zeroed so only the factory values are
    // set in it.
    memory_.assign(static_cast<std::size_t>(sizeKB_) * 1024, 0xFF);
    std::fill(memory_.begin(), memory_.begin() + kParamBlock, 0);
    writeFactoryBlock(*this);
    // eraseRecords walks records up to lastRecord(), so it must run after the memory has its final
    // size.
    eraseRecords();
    clock_ = {0, 0, start};
    // The first live capture is one interval after start, using the interval the factory block
    // just set.
    nextCapture_ = start + std::chrono::seconds(captureSeconds());
}

// --- record memory ---------------------------------------------------------------

std::uint8_t SimLogger::memory(int address) const
{
    // Addresses outside the memory read as 0xFF, so page and record reads past the end see the
    // same bytes as unwritten memory.
    return address >= 0 && address < memorySize() ? memory_[static_cast<std::size_t>(address)] : 0xFF;
}

void SimLogger::setMemory(int address, std::uint8_t value)
{
    // Writes outside the memory are ignored, so the vector never grows.
    if (address >= 0 && address < memorySize())
        memory_[static_cast<std::size_t>(address)] = value;
}

// Record r starts right after the parameter block; for example, record 2 starts at 64 + 128 = 192.
std::vector<std::uint8_t> SimLogger::record(int r) const
{
    std::vector<std::uint8_t> out;
    for (int i = 0; i < kRecordSize; ++i)
        out.push_back(memory(kParamBlock + kRecordSize * r + i));
    return out;
}

// Stores big-endian by writing the lowest byte last. setParam(25, 3, 0x000200) puts 0x00, 0x02,
// 0x00 at 25..27, and bits above `size` bytes are dropped.
void SimLogger::setParam(int offset, int size, long value)
{
    for (int i = size - 1; i >= 0; --i) {
        setMemory(offset + i, static_cast<std::uint8_t>(value & 0xFF));
        value >>= 8;
    }
}

// Reads big-endian, so param(20, 2) after setParam(20, 2, 60) gives 60.
int SimLogger::param(int offset, int size) const
{
    int v = 0;
    for (int i = 0; i < size; ++i)
        v = v * 256 + memory(offset + i);
    return v;
}

void SimLogger::eraseRecords()
{
    // Only the first two header bytes are cleared. Byte 1 is the cell count that logSample and
    // restart read, so old cells stay in memory but count as empty.
    for (int r = 0; r <= lastRecord(); ++r) {
        setMemory(kParamBlock + kRecordSize * r, 0);
        setMemory(kParamBlock + kRecordSize * r + 1, 0);
    }
    current_ = 0;
    full_ = false;
    stopped_ = false;
    enterNew_ = true;
}

// --- controller ------------------------------------------------------------------

std::uint8_t SimLogger::controller(int address, SimTime at)
{
    // If nextCapture_ is already due, the current time is reported instead, so the word never lies
    // in the past.
    const int nextCapture = timeWordAt(nextCapture_ > at ? nextCapture_ : at);
    switch (address) {
    // The current record number is split over 128 and 129, with the high part masked to 7 bits.
    case 128: return static_cast<std::uint8_t>((current_ >> 8) & 0x7F);
    case 129: return lo(current_);
    case 130: return suspended_ ? 64 : 0;
    case 131: return static_cast<std::uint8_t>((triggered_ ? 128 : 0) | (full_ ? 64 : 0));
    case 136: case 138: return hi(nextCapture);
    case 137: case 139: return lo(nextCapture);
    // Samples depend only on their index, so the newest reading is regenerated rather than stored;
    // with nothing logged it shows sample 0.
    case 141: return hi(sampleFor(logged_ > 0 ? logged_ - 1 : 0).reading);
    case 142: return lo(sampleFor(logged_ > 0 ? logged_ - 1 : 0).reading);
    // Only the low 16 bits of the sample count are visible.
    case 143: return hi(static_cast<int>(logged_ & 0xFFFF));
    case 144: return lo(static_cast<int>(logged_ & 0xFFFF));
    // 65534 and 65535 give the address of the info block, whose bytes 3, 4 and 7 hold the version
    // and size; any other address reads as 0.
    case 65534: return hi(kInfoBlock);
    case 65535: return lo(kInfoBlock);
    case kInfoBlock + 3: return kVersionMajor;
    case kInfoBlock + 4: return kVersionMinorRevision;
    case kInfoBlock + 7: return static_cast<std::uint8_t>(sizeKB_);
    default: return 0;
    }
}

void SimLogger::setTriggered(bool on)
{
    triggered_ = on;
    // In tail mode (mode 2), the first trigger arms a countdown of tailSize percent of capacity,
    // with at least 1. A capacity of 1000 with 25% gives 250. A negative tailLeft_ means unarmed,
    // so triggering again does not restart a running countdown.
    if (on && (memory(0) & 3) == 2 && tailLeft_ < 0)
        tailLeft_ = std::max<long>(1, long(param(kTailSize, 1)) * capacity() / 100);
}

// --- clock -------------------------------------------------------------------------

SimLogger::Clock SimLogger::clockAt(SimTime at) const
{
    // Time before the reference counts as zero, so the clock never runs backwards.
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(at - clock_.ref).count();
    const long long t = clock_.seconds + std::max<long long>(elapsed, 0);
    Clock c = clock_;
    // Seconds wrap within a day and the date moves on by whole days. Stored seconds of 86000 plus
    // 1000 elapsed give t = 87000, which yields 600 s and one day later.
    c.seconds = static_cast<int>(t % 86400);
    // The reference moves on by the same elapsed time, so storing the result (normaliseClock)
    // keeps the same moment.
    c.ref = clock_.ref + std::chrono::seconds(std::max<long long>(elapsed, 0));
    const QDate day = dateOfWord(clock_.date);
    // A date that was never set (or is not a date) stays as it is.
    if (day.isValid() && t >= 86400)
        c.date = packDate(day.addDays(t / 86400));
    return c;
}

void SimLogger::normaliseClock(SimTime at)
{
    // Folds the elapsed time into the stored fields, so that changing only the date or only the
    // time applies to the clock as it reads now.
    clock_ = clockAt(at);
}

void SimLogger::setClock(const QDateTime& when, SimTime at)
{
    clock_ = {packDate(when.date()), when.time().msecsSinceStartOfDay() / 1000, at};
}

void SimLogger::unsetClock(SimTime at)
{
    // Date 0 is not a valid date, so clockAt leaves it at 0 while the time of day keeps running.
    clock_ = {0, 0, at};
}

int SimLogger::dateWordAt(SimTime at) const
{
    return clockAt(at).date;
}

int SimLogger::timeWordAt(SimTime at) const
{
    return packTime(clockAt(at).seconds);
}

int SimLogger::packDate(const QDate& d)
{
    // Layout: year mod 100 from bit 9, month in bits 5..8, day in bits 0..4.
    return (d.year() % 100) * 512 + d.month() * 32 + d.day();
}

int SimLogger::packTime(int secondsOfDay)
{
    // Hours from bit 11, minutes in bits 5..10, two-second units in bits 0..4. 13:45:31 is 49531
    // s, which gives 26624 + 1440 + 15 = 28079.
    return (secondsOfDay / 3600) * 2048 + (secondsOfDay / 60 % 60) * 32 + (secondsOfDay % 60) / 2;
}

// --- logging -------------------------------------------------------------------------

SimLogger::Sample SimLogger::sampleFor(long n)
{
    // Each sample is a pure function of n, so the same index always yields the same values.
    Sample s;
    const double t = double(n);
    s.reading = static_cast<int>(std::lround(120.0 + 90.0 * std::sin(t / 37.0) + 20.0 * std::sin(t / 5.3)));
    // The clamp keeps the signal within the 10 bits a cell stores.
    s.signal = std::clamp(s.reading * 3 + 40 + static_cast<int>(n % 7), 0, 1021);
    s.tempField = 40 + 22 + static_cast<int>(std::lround(6.0 * std::sin(t / 211.0)));
    // Readings above 220 give state 3 and above 190 give state 2.
    s.state = s.reading > 220 ? 3 : (s.reading > 190 ? 2 : 0);
    if (n % 500 == 499)
        s.state = 1; // now and then a sensor error
    return s;
}

std::array<std::uint8_t, 4> SimLogger::packCell(const Sample& s)
{
    // Byte 0 holds state bits 3..5 and reading bits 7..9. Byte 1 holds reading bits 0..6 and
    // tempField bit 6. Byte 2 holds tempField bits 0..5 and signal bits 8..9. Byte 3 holds the low
    // signal byte.
    return {static_cast<std::uint8_t>(((s.state & 7) << 3) | ((s.reading >> 7) & 7)),
            static_cast<std::uint8_t>(((s.reading & 127) << 1) | ((s.tempField >> 6) & 1)),
            static_cast<std::uint8_t>(((s.tempField & 63) << 2) | ((s.signal >> 8) & 3)),
            static_cast<std::uint8_t>(s.signal & 0xFF)};
}

int SimLogger::captureSeconds() const
{
    // An interval of 0 would capture without end; the logger takes 2 s, its clock's step.
    return std::max(2, param(kCaptureInterval, 2));
}

void SimLogger::startRecord(int dateWord, int timeWord)
{
    const int base = kParamBlock + kRecordSize * current_;
    const int interval = captureSeconds();
    // Byte 1, the cell count, starts at 0 and is followed by date, time and interval words, each
    // big-endian.
    const std::uint8_t header[8] = {0, 0, hi(dateWord), lo(dateWord), hi(timeWord), lo(timeWord), hi(interval), lo(interval)};
    for (int i = 0; i < 8; ++i)
        setMemory(base + i, header[i]);
    enterNew_ = false;
}

void SimLogger::logSample(const Sample& s, int dateWord, int timeWord)
{
    if (stopped_)
        return;
    const int L = lastRecord();
    const int mode = memory(0) & 3;
    // A new record is opened when one is pending or the current record already holds 14 cells.
    if (enterNew_ || memory(kParamBlock + kRecordSize * current_ + 1) >= kCells)
        startRecord(dateWord, timeWord);
    const int base = kParamBlock + kRecordSize * current_;
    const int count = memory(base + 1);
    const auto cell = packCell(s);
    for (int i = 0; i < 4; ++i)
        setMemory(base + 8 + 4 * count + i, cell[static_cast<std::size_t>(i)]);
    setMemory(base + 1, static_cast<std::uint8_t>(count + 1));
    ++logged_;
    lastCaptureTime_ = timeWord;
    if (count + 1 == kCells) {
        // Modes 0 and 3 stop once the last record fills. Other modes move on and wrap to record 0,
        // setting full_.
        if ((mode == 0 || mode == 3) && current_ == L) {
            full_ = true;
            stopped_ = true;
        } else {
            int next = current_ + 1;
            if (next > L) {
                next = 0;
                full_ = true;
            }
            current_ = next;
            enterNew_ = true;
        }
        // "Trigger, capture one record, untrigger".
        if (memory(0) & 4)
            triggered_ = false;
    }
    // In tail mode each sample after an armed trigger counts down, and reaching 0 stops logging.
    if (mode == 2 && tailLeft_ > 0 && --tailLeft_ == 0)
        stopped_ = true;
}

void SimLogger::fill(long count, const QDateTime& start)
{
    // -2 means the whole capacity; other negative counts log nothing. The loop ends early if
    // logging stops.
    const long n = count == -2 ? capacity() : std::max(0L, count);
    const int interval = captureSeconds();
    for (long i = 0; i < n && !stopped_; ++i) {
        int date = 0;
        int time = 0;
        if (start.isValid()) {
            const QDateTime t = start.addSecs(i * interval);
            date = packDate(t.date());
            time = packTime(t.time().msecsSinceStartOfDay() / 1000);
        } else {
            // Without a valid start the date stays 0 and the times count from midnight.
            time = packTime(static_cast<int>((i * interval) % 86400));
        }
        // Sample numbering continues from logged_, so the history and the live captures form one
        // series.
        logSample(sampleFor(logged_), date, time);
    }
}

void SimLogger::advance(SimTime at)
{
    const auto step = std::chrono::seconds(captureSeconds());
    long guard = 0;
    // Walks every capture due up to `at`, one interval apart. In tail mode it logs even before a
    // trigger; otherwise it logs only while triggered.
    while (nextCapture_ <= at) {
        if (++guard > 100000) {
            // Idle for a very long time: carry on from now.
            nextCapture_ = at + step;
            break;
        }
        const bool tail = (memory(0) & 3) == 2;
        if (!suspended_ && !stopped_ && (triggered_ || tail)) {
            // Each sample is stamped with the clock at its scheduled time, not at `at`.
            const Clock c = clockAt(nextCapture_);
            logSample(sampleFor(logged_), c.date, packTime(c.seconds));
        }
        nextCapture_ += step;
    }
}

void SimLogger::restart(SimTime at)
{
    ++resets_;
    pointer_ = 0;
    // A cell count of 0 in record 0, as eraseRecords leaves it, resets the logging state. The tail
    // is disarmed, then set up again through setTriggered if still triggered.
    if (memory(kParamBlock + 1) == 0) {
        // Record 0 erased: logging starts over.
        current_ = 0;
        full_ = false;
        stopped_ = false;
        enterNew_ = true;
        tailLeft_ = -1;
        setTriggered(triggered_);
    }
    // The capture schedule restarts one interval after the reset.
    nextCapture_ = at + std::chrono::seconds(captureSeconds());
}

// --- the line --------------------------------------------------------------------------

SimLoggerCommand SimLogger::commandOf(int c1, int c2) const
{
    // Maps a command to the selector used by faults. For code 7 any unknown c2 counts as Resume,
    // and unknown codes, 12 included, count as Ram.
    switch (c1) {
    case 4: return SimLoggerCommand::Pointer;
    case 5: return SimLoggerCommand::Write;
    case 7:
        switch (c2) {
        case 0: return SimLoggerCommand::Identify;
        case 1: return SimLoggerCommand::Next;
        case 2: return SimLoggerCommand::Reset;
        case 3: return SimLoggerCommand::Suspend;
        default: return SimLoggerCommand::Resume;
        }
    case 8: return SimLoggerCommand::Page;
    case 10: return SimLoggerCommand::Date;
    case 11: return SimLoggerCommand::Time;
    default: return SimLoggerCommand::Ram;
    }
}

std::vector<std::uint8_t> SimLogger::handle(int c1, std::uint8_t c2, std::uint8_t c3, SimTime at)
{
    // Captures that fell due before this command are logged first, so reads see them.
    advance(at);
    history_.push_back({c1, c2, c3});
    const int address = c2 * 256 + c3;
    // A Next read whose pointer sits at a record's start returns the header word with the cell
    // count; this flag lets a Cells fault pick out just that word.
    const bool cellsWord = c1 == 7 && c2 == 1 && pointer_ >= kParamBlock && (pointer_ - kParamBlock) % kRecordSize == 0;
    std::vector<std::uint8_t> reply;
    switch (c1) {
    case 4:
        pointer_ = address;
        reply = {c2, c3};
        break;
    case 5:
        setMemory(pointer_, c2);
        setMemory(pointer_ + 1, c3);
        pointer_ += 2;
        // A write stores the pair at the pointer and moves it on by 2.
        reply = {6, 249};
        break;
    case 7:
        switch (c2) {
        case 0: reply = {134, 121}; break;
        case 1:
            reply = {memory(pointer_), memory(pointer_ + 1)};
            pointer_ += 2;
            break;
        case 2:
            restart(at);
            reply = {6, 249};
            break;
        case 3:
            suspended_ = true;
            reply = {6, 249};
            break;
        case 4:
            suspended_ = false;
            reply = {6, 249};
            break;
        default: break; // not a logger command: no answer
        }
        break;
    case 8: {
        // A page is 32 bytes from the address plus their 16-bit sum, big-endian; the sum is at
        // most 32 * 255 = 8160.
        unsigned sum = 0;
        for (int i = 0; i < 32; ++i) {
            const std::uint8_t b = memory(address + i);
            reply.push_back(b);
            sum += b;
        }
        reply.push_back(hi(static_cast<int>(sum)));
        reply.push_back(lo(static_cast<int>(sum)));
        break;
    }
    case 10:
    case 11:
        // Address 0 reads the word; any other value sets it.
        if (address == 0) {
            const int word = c1 == 10 ? dateWordAt(at) : timeWordAt(at);
            reply = {hi(word), lo(word)};
        } else {
            // Normalising first keeps the half that is not being set at its current value.
            normaliseClock(at);
            if (c1 == 10) {
                clock_.date = address;
            } else {
                // Out-of-range time fields are clamped: an hour field of 31 gives 23, and a
                // seconds field of 31 gives 62, then 58.
                const int h = std::min((address >> 11) & 31, 23);
                const int m = std::min((address >> 5) & 63, 59);
                const int s = std::min((address & 31) * 2, 58);
                clock_.seconds = h * 3600 + m * 60 + s;
            }
            reply = {c2, c3};
        }
        break;
    case 12: {
        const std::uint8_t v = controller(address, at);
        // The reply is the value and its complement; 64 gives {64, 191}.
        reply = {v, static_cast<std::uint8_t>(255 - v)};
        break;
    }
    default:
        break;
    }
    applyFaults(commandOf(c1, c2), cellsWord, reply);
    return reply;
}

void SimLogger::addFault(const SimLoggerFault& fault)
{
    SimLoggerFault f = fault;
    // The probability is clamped to 0..1, and the countdown starts at nth.
    f.probability = std::clamp(f.probability, 0.0, 1.0);
    faults_.push_back({f, f.nth});
}

void SimLogger::applyFaults(SimLoggerCommand command, bool cellsWord, std::vector<std::uint8_t>& reply)
{
    // Every fault selected by this reply counts, so several can change the same reply in list
    // order. A one-shot fault falls due on the nth selected reply and is removed even if that
    // reply is empty.
    for (auto it = faults_.begin(); it != faults_.end();) {
        const SimLoggerFault& f = it->fault;
        const bool selected = f.command == SimLoggerCommand::Any || f.command == command
            || (f.command == SimLoggerCommand::Cells && cellsWord);
        if (!selected) {
            ++it;
            continue;
        }
        bool fires = false;
        bool spent = false;
        if (f.nth > 0) {
            fires = --it->remaining == 0;
            spent = fires;
        } else {
            fires = std::bernoulli_distribution(f.probability)(rng_);
        }
        if (fires && !reply.empty()) {
            // A reply longer than a pair is treated as a page reply.
            const bool page = reply.size() > 2;
            switch (f.action) {
            case SimLoggerFaultAction::Drop:
                // Drop removes the middle byte: byte 1 of a pair, byte 17 of a 34-byte page.
                reply.erase(reply.begin() + static_cast<long>(reply.size() / 2));
                break;
            case SimLoggerFaultAction::Corrupt:
                // Corrupt flips bit 4 of byte 5 of a page, or of the first byte of a pair.
                reply[page ? 5 : 0] ^= 0x10;
                break;
            case SimLoggerFaultAction::BadSum:
                reply.back() ^= 0x01;
                break;
            case SimLoggerFaultAction::Truncate:
                reply.resize(page ? 20 : 1);
                break;
            case SimLoggerFaultAction::Fail:
                if (command == SimLoggerCommand::Identify)
                    reply = {134, 120};
                else
                    reply.clear();
                break;
            case SimLoggerFaultAction::Flip:
                if (reply.size() > 1)
                    reply[1] ^= 0x04;
                break;
            }
        }
        // erase returns the next element, so the loop goes on without skipping.
        it = spent ? faults_.erase(it) : it + 1;
    }
}

std::optional<SimLoggerFault> parseSimLoggerFault(const QString& spec, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<SimLoggerFault> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QStringList parts = spec.split(QLatin1Char(':'));
    // A logger fault always has exactly three fields, COMMAND:ACTION:WHEN.
    if (parts.size() != 3)
        return fail(QStringLiteral("'%1' needs the form COMMAND:ACTION:WHEN").arg(spec));
    static const std::pair<const char*, SimLoggerCommand> kCommands[] = {
        {"pointer", SimLoggerCommand::Pointer}, {"write", SimLoggerCommand::Write},
        {"identify", SimLoggerCommand::Identify}, {"next", SimLoggerCommand::Next},
        {"cells", SimLoggerCommand::Cells},
        {"reset", SimLoggerCommand::Reset},     {"suspend", SimLoggerCommand::Suspend},
        {"resume", SimLoggerCommand::Resume},   {"page", SimLoggerCommand::Page},
        {"date", SimLoggerCommand::Date},       {"time", SimLoggerCommand::Time},
        {"ram", SimLoggerCommand::Ram},         {"any", SimLoggerCommand::Any},
    };
    static const std::pair<const char*, SimLoggerFaultAction> kActions[] = {
        {"drop", SimLoggerFaultAction::Drop},         {"corrupt", SimLoggerFaultAction::Corrupt},
        {"bad-sum", SimLoggerFaultAction::BadSum},    {"truncate", SimLoggerFaultAction::Truncate},
        {"fail", SimLoggerFaultAction::Fail},         {"flip", SimLoggerFaultAction::Flip},
    };
    SimLoggerFault f;
    bool found = false;
    for (const auto& [name, c] : kCommands)
        if (parts[0] == QLatin1String(name)) {
            f.command = c;
            found = true;
        }
    if (!found)
        return fail(QStringLiteral("unknown logger command '%1'").arg(parts[0]));
    found = false;
    for (const auto& [name, a] : kActions)
        if (parts[1] == QLatin1String(name)) {
            f.action = a;
            found = true;
        }
    if (!found)
        return fail(QStringLiteral("unknown logger fault '%1'").arg(parts[1]));
    bool ok = false;
    // WHEN follows the same rules as device faults: pX with 0 < X <= 1, or a whole N >= 1.
    if (parts[2].startsWith(QLatin1Char('p'))) {
        const double p = parts[2].mid(1).toDouble(&ok);
        if (!ok || !(p > 0.0 && p <= 1.0))
            return fail(QStringLiteral("bad WHEN '%1' (N >= 1 or p0..1)").arg(parts[2]));
        f.nth = 0;
        f.probability = p;
    } else {
        const int n = parts[2].toInt(&ok);
        if (!ok || n < 1)
            return fail(QStringLiteral("bad WHEN '%1' (N >= 1 or p0..1)").arg(parts[2]));
        f.nth = n;
    }
    return f;
}

std::shared_ptr<SimLogger> installSimLogger(SimDevice& device, const SimLoggerOptions& options)
{
    static constexpr std::uint8_t kCodes[] = {4, 5, 7, 8, 10, 11, 12};
    static constexpr std::uint8_t kWriteCode = 5;
    // A size of zero or less removes the handlers for all seven codes and leaves the device
    // without a logger.
    if (options.sizeKB <= 0) {
        for (std::uint8_t code : kCodes)
            device.setCommandHandler(code, nullptr);
        return nullptr;
    }
    const SimTime start = device.startTime();
    auto logger = std::make_shared<SimLogger>(options.sizeKB, start);
    const QDateTime now = QDateTime::currentDateTime();
    if (options.clockSet)
        logger->setClock(now, start);
    // The buffer mode is set before fill, because logSample reads it while back-filling.
    logger->setParam(0, 1, options.bufferType & 3);
    // Four hours of one-minute samples up to now, unless told otherwise. The
    // newest is stamped now: the first live capture, one interval on, continues
    // the same series.
    const long fill = options.fill == -1 ? 240 : options.fill;
    // -2 stands for the whole capacity here too, so the first stamp matches the number of samples
    // fill will log.
    const long samples = fill == -2 ? logger->capacity() : fill;
    const QDateTime first =
        options.clockSet ? now.addSecs(-(samples - 1) * logger->param(kCaptureInterval, 2)) : QDateTime();
    logger->fill(fill, first);
    for (const SimLoggerFault& f : options.faults)
        logger->addFault(f);
    for (std::uint8_t code : kCodes)
        device.setCommandHandler(code, [logger, code](SimDevice& d, std::uint8_t c2, std::uint8_t c3, SimTime at) {
            // A pair written into the logger's memory (the parameter block or
            // a record) is a write the device took.
            if (code == kWriteCode)
                d.countWrite();
            return logger->handle(code, c2, c3, at);
        });
    return logger;
}

} // namespace orvant
