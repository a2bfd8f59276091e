#pragma once

#include "link/ViewTypes.h"
#include "logger/LoggerRecord.h"
#include "logger/PackedTime.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace orvant {

// What the logger tells about itself, as values: the main window's logger panel
// (read when connecting and on each polling tick) and the logger window's status
// frame (read by its refresh). The windows and orvant-cli make their texts from
// it with the functions below.

enum class LoggerState { Active, Suspended };
enum class BufferType { Linear = 0, Circular = 1, Tail = 2 }; // as FLG bits 0-1 hold them

// FLG bits 0-1; 3 works as linear.
BufferType bufferTypeOf(int flg);
// The buffer type as JSON and profiles name it: "linear", "circular", "tail".
QString bufferTypeWord(BufferType type);

struct LoggerVersion {
    int major = 0;
    int minor = 0;
    int revision = 0;
};

// A value the logger was asked for: not asked yet (the window shows nothing),
// asked and not read ("??"), or read.
template <typename T>
struct Asked {
    bool asked = false;
    std::optional<T> value;
    void answer(std::optional<T> v)
    {
        asked = true;
        value = std::move(v);
    }
};

// The trigger flags of the status refresh.
struct TriggerStatus {
    bool triggered = false;
    bool full = false;
    // Triggered with room left: the time of the next capture (its date is the
    // clock's, or the next day's), when its reads succeeded.
    std::optional<PackedDT> nextCapture;
};

// The buffer status of the status refresh.
struct BufferStatus {
    BufferType bufferType = BufferType::Linear;
    bool full = false;
    int currentRecord = 0; // from 0, as the logger counts
    long samples = 0;
    double memoryAvailable = 100.0; // percent
    // With samples: the first record's start, and the newest sample's time
    // (none when the newest record's stamp or cell count is bad), as plain
    // clock readings (loggerTime and localTime give the moment).
    PackedDT firstStart{};
    std::optional<QDateTime> lastCapture;
};

struct LoggerReport {
    // --- the panel ---------------------------------------------------------------
    Asked<LoggerVersion> version; // when connecting
    Asked<int> memoryKB;
    Asked<LoggerState> state; // every tick
    Asked<PackedDT> clock;

    // --- the status frame -----------------------------------------------------------
    std::optional<int> lastRecord; // the capacity, from the memory size
    Asked<TriggerStatus> trigger;
    // The last buffer status read; a refresh that cannot read it leaves it (and
    // the frame) as it was and says so here.
    std::optional<BufferStatus> buffer;
    bool bufferFailed = false;

    std::optional<int> maxRecords() const { return lastRecord ? std::optional<int>(*lastRecord + 1) : std::nullopt; }
    static constexpr int samplesPerRecord() { return kCellsPerRecord; }
    std::optional<long> maxSamples() const
    {
        return lastRecord ? std::optional<long>(long(samplesPerRecord()) * (*lastRecord + 1)) : std::nullopt;
    }
};

// The logger's clock and stamps are this computer's wall-clock time (the clock
// is set from it): the moment they stand for, or nothing for a stamp with a
// field out of range.
std::optional<QDateTime> loggerTime(const PackedDT& d);
// A plain clock reading (as packedToDateTime gives it) taken as local time.
QDateTime localTime(const QDateTime& plain);

// The panel's texts.
QString stateText(const std::optional<LoggerState>& state); // "Active", "Suspended", "??"
Rgb stateBack(LoggerState state);
QString clockText(const std::optional<PackedDT>& clock);    // "5/7/05 01:08:22 PM", "??"
QString versionText(const std::optional<LoggerVersion>& version); // "2.1.3", "??"
QString memoryText(const std::optional<int>& kb);           // "32K", "??"

// The status frame's labels (LblStatus(k), 4 unused) from the report: only the
// parts the report holds are written, the others keep their texts.
void fillStatusFrame(std::array<Label, 12>& labels, const LoggerReport& report);

} // namespace orvant
