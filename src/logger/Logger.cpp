// The main window's side of the data logger: connection, the parameter-block
// mirror and its write queue, the clock, the status refresh and the services the
// polling tick runs.
#include "logger/Logger.h"

#include "device/PendingCommands.h"
#include "link/Link.h"
#include "link/Messages.h"
#include "logger/EntryText.h"

#include <algorithm>
#include <vector>

namespace orvant {

namespace {

// Logger controller registers.
constexpr int kStatusByte = 130; // bit 64: suspended
constexpr int kInfoPointer = 65534; // two bytes: address of the firmware's information block
constexpr int kSuspendedBit = 64;

} // namespace

Logger::Logger(Link& link, Messages& messages, PendingCommands& pending)
    : link_(link), messages_(messages), pending_(pending), io_(link)
{
}

void Logger::changed()
{
    if (windowHooks.changed)
        windowHooks.changed();
}

// ---------------------------------------------------------------------------
// Connection

void Logger::InitLogger()
{
    ConnectLogger();
    InitControls();
}

bool Logger::ReadLoggerLPB()
{
    RecordBytes block{};
    if (io_.DoLoggerPageDownload(0, block))
        return true;
    std::copy(block.begin(), block.end(), mirror_.bytes().begin());
    return false;
}

bool Logger::ConnectLogger()
{
    view_.CmdLoggerEnabled = false;
    int tries = kConnectTries;
    int rereads = 0;
    bool connected = false;
    while (tries > 0) {
        if (io_.Identify()) {
            --tries;
            continue;
        }
        if (ReadLoggerLPB()) {
            // A logger that answers but cannot give its block gets a few more
            // rounds, then they count as failed tries too.
            if (++rereads > kBlockRereads)
                --tries;
            continue;
        }
        connected = true;
        break;
    }
    if (!connected)
        return true;

    view_.CmdLoggerEnabled = true;
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    const bool noPointer = io_.ReadLoggerByte(kInfoPointer, high) || io_.ReadLoggerByte(kInfoPointer + 1, low);
    const int info = high * 256 + low;
    sizeRead_ = noPointer ? SizeRead::NoPointer : SizeRead::Read;
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    if (noPointer || io_.ReadLoggerByte(info + 3, major) || io_.ReadLoggerByte(info + 4, minor))
        report_.version.answer(std::nullopt);
    else
        report_.version.answer(LoggerVersion{major, minor >> 4, minor & 15});
    std::uint8_t size = 0;
    if (noPointer || io_.ReadLoggerByte(info + 7, size)) {
        report_.memoryKB.answer(std::nullopt);
        if (!noPointer)
            sizeRead_ = SizeRead::NoSizeByte;
    } else {
        report_.memoryKB.answer(size);
    }
    showPanel();

    std::uint8_t status = 0;
    if (io_.ReadLoggerRAM(kStatusByte, status))
        return true; // a later tick connects again
    view_.CmdAccess[4] = (status & kSuspendedBit) ? QStringLiteral("Resume") : QStringLiteral("Pause");
    present_ = true;
    return false;
}

// ---------------------------------------------------------------------------
// Status refresh (every tick while connected)

void Logger::RefreshLoggerStatus()
{
    if (!present_)
        return;
    std::uint8_t status = 0;
    if (io_.ReadLoggerRAM(kStatusByte, status)) {
        report_.state.answer(std::nullopt);
        showPanel();
        return;
    }
    report_.state.answer((status & kSuspendedBit) ? LoggerState::Suspended : LoggerState::Active);
    PackedDT clock{};
    const bool noClock = io_.ReadClock(clock);
    report_.clock.answer(noClock ? std::nullopt : std::optional<PackedDT>(clock));
    showPanel();
    if (noClock) {
        link_.ReportReadError();
        return;
    }
    if (windowHooks.debugVisible && windowHooks.debugVisible() && windowHooks.DebugUpdateRegs)
        windowHooks.DebugUpdateRegs();
}

void Logger::showPanel()
{
    if (report_.version.asked)
        view_.LblLogVer = versionText(report_.version.value);
    if (report_.memoryKB.asked)
        view_.LblLogMem = memoryText(report_.memoryKB.value);
    if (report_.state.asked) {
        const auto& state = report_.state.value;
        if (!state) {
            view_.LblLoggerSts.text = stateText(state); // the colour stays
        } else {
            view_.LblLoggerSts = {stateText(state), stateBack(*state)};
            view_.CmdAccess[4] = *state == LoggerState::Active ? QStringLiteral("Pause") : QStringLiteral("Resume");
            // "Suspended" blinks.
            if (*state == LoggerState::Suspended)
                view_.TmrBlink = true;
        }
    }
    if (report_.clock.asked)
        view_.LblClock = clockText(report_.clock.value);
}

QString Logger::memorySizeReason() const
{
    // One read each at connect time: a lost reply there leaves the logger
    // without a memory size until it is connected again.
    switch (sizeRead_) {
    case SizeRead::NoPointer:
        return QStringLiteral("Its memory size could not be read when connecting (no valid reply for the "
                              "address of its information block); trying again may help.");
    case SizeRead::NoSizeByte:
        return QStringLiteral("Its memory size could not be read when connecting (no valid reply for the "
                              "memory size byte); trying again may help.");
    case SizeRead::Read:
        break;
    }
    return {};
}

void Logger::readBackState()
{
    std::uint8_t status = 0;
    result_.stateKnown = present_ && !io_.ReadLoggerRAM(kStatusByte, status);
    if (!result_.stateKnown) {
        // Not known: it may be suspended, and is taken to be.
        result_.leftSuspended = true;
        return;
    }
    result_.leftSuspended = (status & kSuspendedBit) != 0;
    view_.CmdAccess[4] = result_.leftSuspended ? QStringLiteral("Resume") : QStringLiteral("Pause");
}

void Logger::TmrBlink_Timer()
{
    // "Suspended" is written every second and cleared half a second later: it blinks.
    view_.TmrBlink = false;
    view_.LblLoggerSts.text.clear();
}

// ---------------------------------------------------------------------------
// Requests from the logger window

void Logger::GetControl(int index, int value)
{
    link_.GetControl(index, value);
}

bool Logger::ChkControlRequest(int index) const
{
    return index >= 0 && index < static_cast<int>(requestActive_.size())
        && requestActive_[static_cast<std::size_t>(index)] == 1;
}

void Logger::ServiceLoggerRequests()
{
    // Queued parameter writes go out (through the dispatcher) first.
    if (LPBWritePending())
        return;
    for (int index = 1; index <= 6; ++index) {
        const auto i = static_cast<std::size_t>(index);
        if (requestActive_[i] != 0)
            return;
        if (link_.LoggerRequest[i] == 0)
            continue;
        requestActive_[i] = 1;
        switch (index) {
        case kUserReset: UserResetLogger(); break;
        case kDownload: DownloadLogData(); break;
        case kErase: EraseLogData(); break;
        case kRefreshStatus: RefreshStatus(); break;
        case kRestore: RestoreLogger(); break;
        default: break;
        }
        link_.LoggerRequest[i] = 0;
        requestActive_[i] = 0;
        return;
    }
}

// ---------------------------------------------------------------------------
// Parameter-block writes

bool Logger::WriteLoggerLPB(int address, int data1, int data2)
{
    // Only pairs inside the block: a pair at 63 would reach the first record.
    if (address < 0 || address > lpb::kSize - 2)
        return true;
    if (io_.WriteLogger(address, data1, data2))
        return true;
    mirror_.set(address, data1);
    mirror_.set(address + 1, data2);
    if (windowHooks.DebugDumpLPB)
        windowHooks.DebugDumpLPB();
    return false;
}

bool Logger::WriteLPB(int address, int data1, int data2, bool resetAfter)
{
    if (address < 0 || address > lpb::kSize - 2)
        return true;
    for (int s = 1; s <= kQueueSlots; ++s) {
        QueueSlot& slot = queue_[static_cast<std::size_t>(s)];
        if (slot.state != 0)
            continue;
        slot = {1, address, data1 & 0xFF, data2 & 0xFF, resetAfter, ++queued_};
        pending_.raise(kLPBWrite);
        return false;
    }
    messages_.show(QStringLiteral("Write buffer overflow"));
    return true;
}

bool Logger::LPBWritePending() const
{
    return std::any_of(queue_.begin() + 1, queue_.end(), [](const QueueSlot& s) { return s.state == 1; });
}

void Logger::ServiceLPBWrites()
{
    // In the order the writes were made: slots are reused lowest first, so a
    // newer write to a pair can sit in a lower slot than an older one.
    std::vector<int> waiting;
    for (int s = 1; s <= kQueueSlots; ++s)
        if (queue_[static_cast<std::size_t>(s)].state == 1)
            waiting.push_back(s);
    std::sort(waiting.begin(), waiting.end(), [this](int a, int b) {
        return queue_[static_cast<std::size_t>(a)].order < queue_[static_cast<std::size_t>(b)].order;
    });
    for (int s : waiting) {
        QueueSlot& slot = queue_[static_cast<std::size_t>(s)];
        if (slot.state != 1)
            continue;
        // The parameter block's pair as it was and as written, for the service log.
        ServiceRecord record = link_.serviceRecord(QStringLiteral("logger_params"));
        const QString field = QStringLiteral("lpb_%1").arg(slot.address);
        record.change(field, QStringLiteral("%1 %2").arg(HexConv(mirror_[slot.address], 2), HexConv(mirror_[slot.address + 1], 2)),
                      QStringLiteral("%1 %2").arg(HexConv(slot.data1, 2), HexConv(slot.data2, 2)));
        if (io_.WriteLogger(slot.address, slot.data1, slot.data2)) {
            slot.state = 2;
            link_.logService(record, ServiceEntry::Outcome::Failed, QStringLiteral("Error during write"));
        } else {
            link_.logService(record, ServiceEntry::Outcome::Done);
            slot.state = 0;
            mirror_.set(slot.address, slot.data1);
            mirror_.set(slot.address + 1, slot.data2);
            // A new buffer type takes effect when the logger restarts; a reset
            // that fails leaves the write undone as far as the logger goes.
            if (slot.resetAfter && io_.ResetLogger())
                slot.state = 2;
        }
        if (windowHooks.DebugDumpLPB)
            windowHooks.DebugDumpLPB();
    }
}

int Logger::ChkWriteLPB()
{
    int failed = 0;
    for (int s = 1; s <= kQueueSlots; ++s) {
        QueueSlot& slot = queue_[static_cast<std::size_t>(s)];
        if (slot.state == 2) {
            ++failed;
            slot.state = 0;
        }
    }
    return failed;
}

// ---------------------------------------------------------------------------
// Clock, pause, debug reads

void Logger::SyncLoggerClock()
{
    pending_.raise(kClockSet);
}

bool Logger::ServiceLoggerClock()
{
    QDateTime t = now();
    // In the first two seconds of a day the time word would be 0, which asks the
    // logger for its time instead of setting it: wait until it is not.
    const int ms = t.time().msecsSinceStartOfDay();
    if (ms < 2000) {
        link_.Tarry(2000 - ms);
        t = now();
        const int after = t.time().msecsSinceStartOfDay();
        if (after < 2000)
            t = t.addMSecs(2000 - after);
    }
    const bool failed = io_.SetClock(PackDT(t));
    ServiceRecord record = link_.serviceRecord(QStringLiteral("logger_clock"));
    record.change(QStringLiteral("clock"), QJsonValue(), t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate));
    link_.logService(record, failed ? ServiceEntry::Outcome::Failed : ServiceEntry::Outcome::Done,
                     failed ? QStringLiteral("Error during write") : QString());
    if (failed) {
        // FlagClockError: the clock label turns light red for a moment.
        view_.LblClockBack = colour::kError;
        changed();
        link_.Tarry(500);
        view_.LblClockBack = colour::kLive;
        link_.ReportWriteError();
        return true;
    }
    return false;
}

void Logger::UserPauseLogger()
{
    view_.CmdAccessEnabled[4] = false;
    pending_.raise(kPause, view_.CmdAccess[4] == QLatin1String("Pause") ? 1 : 2);
}

void Logger::ServiceLoggerPause(int what)
{
    if (what == 1) {
        if (!io_.LoggerSuspend())
            view_.CmdAccess[4] = QStringLiteral("Resume");
    } else if (!io_.LoggerResume()) {
        view_.CmdAccess[4] = QStringLiteral("Pause");
    }
    view_.CmdAccessEnabled[4] = true;
}

void Logger::DebugLoggerMUCRD(int address)
{
    pending_.raise(kRamRead, LoggerLink::address16(address));
}

void Logger::ServiceLoggerRAMRead(int address)
{
    std::uint8_t value = 0;
    view_.LblLogMCURD = io_.ReadLoggerRAM(address, value) ? QStringLiteral("ERR") : HexConv(value, 2);
}

bool Logger::ReqDebugRecDump(int record)
{
    if (record < 0 || record > LastRecord() || LastRecord() == 0)
        return true;
    pending_.raise(kRecordDump, record);
    return false;
}

QString Logger::RecordDumpText(int address, const RecordBytes& bytes)
{
    QString text;
    for (int row = 0; row < 4; ++row) {
        text += HexConv(address + 16 * row, 4) + QStringLiteral(": ");
        for (int i = 0; i < 16; ++i) {
            text += HexConv(bytes[static_cast<std::size_t>(16 * row + i)], 2);
            if (i % 4 == 3)
                text += QLatin1Char(' ');
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

void Logger::ServiceRecordDump(int record)
{
    const int address = recordAddress(record);
    RecordBytes bytes{};
    view_.LblDumpRec = io_.DoLoggerPageDownload(address, bytes) ? QStringLiteral("Error downloading data")
                                                                : RecordDumpText(address, bytes);
}

bool Logger::CmdDebugDump_Click(const QString& text)
{
    const auto record = recordNumber(text);
    if (!record || ReqDebugRecDump(*record)) {
        view_.LblDumpRec = QStringLiteral("Bad record number");
        return true;
    }
    return false;
}

bool Logger::CmdLogRamRead_Click(const QString& text)
{
    const auto address = ControllerAddressEntry(text);
    if (!address)
        return true;
    DebugLoggerMUCRD(*address);
    return false;
}

void Logger::ServicePending(int flag, int argument)
{
    switch (flag) {
    case kClockSet: ServiceLoggerClock(); break;
    case kLPBWrite: ServiceLPBWrites(); break;
    case kRamRead: ServiceLoggerRAMRead(argument); break;
    case kPause: ServiceLoggerPause(argument); break;
    case kRecordDump: ServiceRecordDump(argument); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Memory size

int Logger::LastRecord() const
{
    const long kb = report_.memoryKB.value.value_or(0);
    long last = (kb * 1024 - 64) / 64 - 1;
    // Records are addressed with 16 bits: 1022 is the last one a 64 KB memory holds.
    last = std::min(last, long((65536 - kRecordBase) / kRecordSize - 1));
    return last > 0 ? static_cast<int>(last) : 0;
}

std::optional<int> Logger::recordNumber(const QString& text) const
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 6)
        return std::nullopt;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int n = t.toInt();
    if (n > LastRecord())
        return std::nullopt;
    return n;
}

} // namespace orvant
