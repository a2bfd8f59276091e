#pragma once

#include "logger/LoggerReport.h"
#include "logger/ParamBlock.h"

#include <QDate>
#include <QTime>

#include <array>
#include <optional>

namespace orvant {

// The parameter block's fields as values (the block's own bytes stay in
// ParamBlock; the window's texts come from ParamText).
struct LoggerParams {
    struct Level {
        bool above = false;
        int value = 0; // RU, SIG: raw count (at most 1023); TMP: degrees Celsius (-40 to 80)
    };
    enum class StateTrigger { Normal, Error, Warning, Alarm, WarmUp };
    enum class ChannelMode { Output, TtlInput, AnalogInput };
    struct Channel {
        ChannelMode mode = ChannelMode::AnalogInput;
        bool high = false;  // TTL high / analog above the level
        int levelByte = 0;  // in steps of 0.0196 V
        double volts() const; // as the window shows it, two decimals
    };

    BufferType bufferType = BufferType::Linear;
    bool oneRecordPerTrigger = false; // FLG 4: trigger, capture one record, untrigger
    bool rawSignal = false;           // FLG 64
    int samplingSeconds = 0;          // SMR as stored
    int captureSeconds = 0;           // CPR as stored
    int tailPercent = 0;              // TSZ
    int holdTime = 0;                 // THT, in 100 ms
    Level reading;
    Level signal;
    Level temperature;
    StateTrigger stateTrigger = StateTrigger::Normal;
    int memoryTriggerPercent = 50; // 50, 90 or 100
    std::optional<QDate> date;     // DAT; none when a field is out of range
    std::optional<QTime> time;     // TIM
    std::array<Channel, 3> channels{}; // A, B, C
    // Trigger logic of the capture and of channels A, B, C's outputs: for each
    // source (D, L, M, R, S, T, A, B, C) 0 ignore, 1 AND, 2 OR, 3 NOT.
    std::array<std::array<int, 9>, 4> logic{};
};

LoggerParams paramsOf(const ParamBlock& block);

} // namespace orvant
