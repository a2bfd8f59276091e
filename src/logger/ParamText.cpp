/*
 * Turns the raw bytes of a logger parameter block into the texts a window shows: trigger levels,
 * trigger date and time, trigger option indexes, channel settings, the nine entries of a
 * trigger-logic field and a hex register dump. Each function reads the block by byte index or
 * through LPBWord or LPBLogic and masks out its bit fields. Fields out of range are clamped or
 * shown as question marks.
 */
#include "logger/ParamText.h"

#include "link/Link.h"

#include <algorithm>

namespace orvant {

const std::array<const char*, 5> kStateTriggerTexts{"Normal", "Error", "Warn", "Alarm", "Warm"};
const std::array<const char*, 3> kMemoryTriggerTexts{"50% full", "90% full", "100% full"};
const std::array<const char*, 3> kChannelModeTexts{"Output", "TTL In", "A/D In"};
const std::array<const char*, 9> kTriggerSources{"D", "L", "M", "R", "S", "T", "A", "B", "C"};

namespace {

// Pads the magnitude to two digits and puts the sign in front, so -5 gives "-05" and 7 gives "07";
// wider values keep all their digits.
QString twoDigits(int v)
{
    return v < 0 ? QStringLiteral("-%1").arg(-v, 2, 10, QLatin1Char('0')) : QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace

LevelTrigger WordTrigger(const ParamBlock& b, int offset)
{
    const int value = b.LPBWord(offset);
    // Bit 15 is the direction and the low 15 bits are the count, capped at 1023 and zero-padded to
    // four digits: 0x8050 gives above and "0080".
    return {(value & 32768) != 0, QStringLiteral("%1").arg(std::min(value & 32767, 1023), 4, 10, QLatin1Char('0'))};
}

LevelTrigger TemperatureTrigger(const ParamBlock& b)
{
    const int value = b[lpb::TMP];
    // Bit 7 is the direction; the low seven bits, capped at 120, are offset by -40, so 0x85 gives
    // above and "-35", and 127 gives "80".
    return {(value & 128) != 0, twoDigits(std::min(value & 127, 120) - 40)};
}

QString DateTriggerText(const ParamBlock& b)
{
    const int d = b.LPBWord(lpb::DAT);
    // Year in bits 9-15, month in bits 5-8, day in bits 0-4.
    const int year = (d >> 9) & 127;
    const int month = (d >> 5) & 15;
    const int day = d & 31;
    if (year > 99 || month > 12 || day > 31)
        return QStringLiteral("?\?/?\?/?\?");
    return twoDigits(month) + QLatin1Char('/') + twoDigits(day) + QLatin1Char('/') + twoDigits(year);
}

QString TimeTriggerText(const ParamBlock& b)
{
    const int t = b.LPBWord(lpb::TIM);
    const int hour = (t >> 11) & 31;
    const int minute = (t >> 5) & 63;
    // The low five bits are only range-checked; they are not printed.
    const int half = t & 31;
    if (hour > 23 || minute > 59 || half > 29)
        return QStringLiteral("??:??:??");
    return twoDigits(hour) + QLatin1Char(':') + twoDigits(minute);
}

int StateTriggerIndex(const ParamBlock& b)
{
    // Values 5 to 7 of the low three bits clamp to 4, the last entry of kStateTriggerTexts.
    return std::min(b[lpb::TRG] & 7, 4);
}

int MemoryTriggerIndex(const ParamBlock& b)
{
    // Bits 3-4; the value 3 clamps to 2, the last entry of kMemoryTriggerTexts.
    return std::min((b[lpb::TRG] >> 3) & 3, 2);
}

Channel ChannelAt(const ParamBlock& b, int offset)
{
    const int config = b[offset];
    Channel c;
    // Bit 7 set means output whatever bit 6 holds; otherwise bit 6 chooses TTL input over analog
    // input.
    c.mode = (config & 128) ? 0 : ((config & 64) ? 1 : 2);
    c.high = (config & 32) != 0;
    // The byte after the configuration, times 0.0196, with two decimals: 128 gives 2.5088, shown
    // as "2.51".
    c.level = QString::number(b[offset + 1] * 0.0196, 'f', 2);
    return c;
}

std::array<int, 9> LogicEntries(const ParamBlock& b, int offset)
{
    long value = b.LPBLogic(offset);
    std::array<int, 9> entries{};
    for (int& e : entries) {
        // The lowest two bits go to the first entry (D), so a value of 6 (binary 110) gives
        // entries 2, 1, then zeros.
        e = static_cast<int>(value & 3);
        value /= 4;
    }
    return entries;
}

QString LPBDumpText(const ParamBlock& b)
{
    struct Line {
        const char* tag;
        int offset;
        int size;
    };
    // Each line is its tag followed by `size` bytes as two hex digits each, from `offset` on;
    // offsets 22 and 23 have no line.
    static constexpr Line kLines[] = {
        {"00:FLG:  ", 0, 1},  {"01:CIOA: ", 1, 2}, {"03:CIOB: ", 3, 2},  {"05:CIOC: ", 5, 2},  {"07:RU:   ", 7, 2},
        {"09:SIG:  ", 9, 2},  {"0B:DAT:  ", 11, 2}, {"0D:TIM:  ", 13, 2}, {"0F:TMP:  ", 15, 1}, {"10:TRG:  ", 16, 1},
        {"11:THT:  ", 17, 1}, {"12:SMR:  ", 18, 2}, {"14:CPR:  ", 20, 2}, {"18:TSZ:  ", 24, 1}, {"19:TGMI: ", 25, 3},
        {"1C:TGMA: ", 28, 3}, {"1F:TGMB: ", 31, 3}, {"22:TGMC: ", 34, 3},
    };
    QString text;
    for (const Line& l : kLines) {
        text += QLatin1String(l.tag);
        for (int i = 0; i < l.size; ++i)
            text += HexConv(b[l.offset + i], 2);
        text += QStringLiteral("\r\n");
    }
    return text;
}

} // namespace orvant
