#pragma once

#include <QString>

#include <optional>

namespace orvant {

// What the technician types into the logger window's entry boxes, checked and
// turned into the bytes of the parameter block. Every entry has a fixed form;
// anything else (a sign where none belongs, a letter, a blank, an exponent, a
// "&h" prefix) is refused, and a refused entry stores nothing.

// Reading or signal trigger level: exactly four digits, 0 to 1023 ("0080").
std::optional<int> WordLevelEntry(const QString& text);

// Temperature trigger in degrees Celsius: two digits from "00" to "80", or a
// minus sign and two digits from "-01" to "-40". The result is the stored field,
// the temperature plus 40 (0 to 120): "-05" gives 35. The block holds -40 to
// 80 degrees; anything warmer is refused rather than stored as something else.
std::optional<int> TemperatureEntry(const QString& text);

// Channel trigger level in volts, "D.DD" from "0.00" to "5.00", as the level
// byte in steps of 0.0196 V rounded to the nearest step ("2.51" gives 128,
// "5.00" gives 255).
std::optional<int> VoltsEntry(const QString& text);

// Date trigger "MM/DD/YY" as a packed date word (month up to 12, day up to 31;
// "12/31/99" gives C79F hex). Month or day 0 is taken as typed.
std::optional<int> DateEntry(const QString& text);
// Time trigger "HH:MM" (24 hours) as a packed time word with 0 seconds
// ("23:59" gives BF60 hex).
std::optional<int> TimeEntry(const QString& text);

// One entry of a trigger-logic row: a digit 0 (ignore), 1 (AND), 2 (OR) or 3 (NOT).
std::optional<int> LogicEntry(const QString& text);

// Tail size in percent: exactly two digits, 1 to 99 ("05").
std::optional<int> TailSizeEntry(const QString& text);
// Trigger hold time in 100 ms units: exactly three digits, 0 to 255 ("010").
std::optional<int> HoldTimeEntry(const QString& text);

// A logger-controller address typed in hexadecimal ("82"): one to eight hex
// digits, taken modulo 65536. Empty text is refused.
std::optional<int> ControllerAddressEntry(const QString& text);

// The nine sources of a trigger-logic row (D, L, M, R, S, T, A, B, C) and the
// four rows (capture, then the outputs of channels A, B and C).
constexpr int kLogicSources = 9;
constexpr int kLogicRows = 4;
// The parameter-block offset of a logic row.
int LogicRowOffset(int row);
// Replaces the 2-bit entry `source` of a 24-bit logic value.
long SetLogicEntry(long value, int source, int entry);
// Whether a logic entry means anything to the logger: a channel is either an
// input or an output, never both, so a channel's own input cannot drive its own
// output (box A of the channel A row, B of B, C of C).
bool LogicEntrySupported(int row, int source);

} // namespace orvant
