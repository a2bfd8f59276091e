/*
 * Turns a raw parameter block into a LoggerParams value field by field, reading bytes, words and
 * bit masks through ParamBlock's accessors and helpers.
 */
#include "logger/LoggerParams.h"

#include "logger/ParamText.h"
#include "logger/EntryText.h"

#include <algorithm>
#include <cmath>

namespace orvant {

double LoggerParams::Channel::volts() const
{
    // A levelByte of 100 gives round(196) / 100 = 1.96 V, rounded to hundredths.
    return std::round(levelByte * 1.96) / 100.0;
}

namespace {

LoggerParams::Level wordLevel(const ParamBlock& b, int offset)
{
    const int value = b.LPBWord(offset);
    // Bit 15 is the above flag and the low 15 bits are the count, capped at 1023: 0x8005 gives
    // above with 5, and 2000 gives 1023.
    return {(value & 32768) != 0, std::min(value & 32767, 1023)};
}

} // namespace

LoggerParams paramsOf(const ParamBlock& b)
{
    LoggerParams p;
    p.bufferType = bufferTypeOf(b[lpb::FLG]);
    p.oneRecordPerTrigger = b.LPBTestMask(lpb::FLG, 4);
    p.rawSignal = b.LPBTestMask(lpb::FLG, 64);
    p.samplingSeconds = b.LPBWord(lpb::SMR);
    p.captureSeconds = b.LPBWord(lpb::CPR);
    p.tailPercent = b[lpb::TSZ];
    p.holdTime = b[lpb::THT];
    p.reading = wordLevel(b, lpb::RU);
    p.signal = wordLevel(b, lpb::SIG);
    // The same split in one byte: 133 gives above with 5 - 40 = -35 degrees, and the cap of 120
    // keeps the value at most 80.
    p.temperature = {(b[lpb::TMP] & 128) != 0, std::min(b[lpb::TMP] & 127, 120) - 40};
    p.stateTrigger = static_cast<LoggerParams::StateTrigger>(StateTriggerIndex(b));
    p.memoryTriggerPercent = std::array<int, 3>{50, 90, 100}[static_cast<std::size_t>(MemoryTriggerIndex(b))];

    const int d = b.LPBWord(lpb::DAT);
    const QDate date(2000 + ((d >> 9) & 127), (d >> 5) & 15, d & 31);
    // The year is in bits 15-9 counted from 2000, the month in bits 8-5 and the day in bits 4-0; a
    // year field past 99 or an impossible date leaves date empty.
    if (((d >> 9) & 127) <= 99 && date.isValid())
        p.date = date;
    const auto seconds = packedSecondsOfDay(b.LPBWord(lpb::TIM));
    if (seconds)
        p.time = QTime(0, 0).addSecs(*seconds);

    constexpr std::array<int, 3> offsets{lpb::CIOA, lpb::CIOB, lpb::CIOC};
    for (std::size_t ch = 0; ch < offsets.size(); ++ch) {
        const ::orvant::Channel c = ChannelAt(b, offsets[ch]);
        p.channels[ch] = {static_cast<LoggerParams::ChannelMode>(c.mode), c.high, b[offsets[ch] + 1]};
    }
    for (int row = 0; row < kLogicRows; ++row)
        p.logic[static_cast<std::size_t>(row)] = LogicEntries(b, LogicRowOffset(row));
    return p;
}

} // namespace orvant
