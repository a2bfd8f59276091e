#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace orvant {

// The logger's clock, its record stamps and the date/time triggers carry a date
// and a time as two 16-bit words, high byte first (D1 D2 the date, D3 D4 the time):
//   date word: bits 15-9 year within the century, 8-5 month, 4-0 day
//   time word: bits 15-11 hour, 10-5 minute, 4-0 seconds / 2
// The clock therefore ticks in two-second steps.
using PackedDT = std::array<std::uint8_t, 4>; // D1..D4

// The seven unpacked fields F1..F7: year, month, day, 0, hour, minute, seconds / 2.
using UnpackedDT = std::array<int, 7>;

inline int dateWord(const PackedDT& d) { return d[0] * 256 + d[1]; }
inline int timeWord(const PackedDT& d) { return d[2] * 256 + d[3]; }
inline PackedDT packedFromWords(int date, int time)
{
    return {static_cast<std::uint8_t>((date >> 8) & 0xFF), static_cast<std::uint8_t>(date & 0xFF),
            static_cast<std::uint8_t>((time >> 8) & 0xFF), static_cast<std::uint8_t>(time & 0xFF)};
}

// Packs a date and time (the year's last two digits; seconds rounded down to even).
PackedDT PackDT(const QDateTime& when);

// The fields and the text month/day/yy h:mm:ss AM|PM ("5/7/05 01:08:22 PM").
// A month outside 1-12 or a day outside 1-31 shows as "??".
QString UnpackDT(const PackedDT& d, UnpackedDT* fields = nullptr);

// The date and time the words stand for (years 2000-2099), or nothing when a
// field is out of range (for example a record stamped before the clock was set).
std::optional<QDateTime> packedToDateTime(const PackedDT& d);

// The time of day of a time word in seconds, or nothing when a field is out of range.
std::optional<int> packedSecondsOfDay(int timeWord);

// A moment as the platform's general date-and-time text: the locale's short date
// and its time with seconds (no time zone). Uses the default QLocale.
QString generalDateTime(const QDateTime& when);

} // namespace orvant
