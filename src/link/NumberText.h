#pragma once

#include <QString>

#include <optional>

namespace orvant::num {

// Numbers typed by the technician and numbers shown in labels are read the way
// the original device tools read them: the leading number of the text counts and
// whatever follows is ignored ("80 (decimal)" is 80, "2,500" is 2, "??" is 0).
// Blanks inside the number are skipped; a sign is taken only at the start.
double Val(const QString& text);
// The same reading, but nothing when the text does not start with a number (after
// blanks; "&h" followed by hex digits counts) or the number does not fit a double
// ("1e999"), where Val gives 0. For entries where 0 is a value that can be written.
std::optional<double> LeadingNumber(const QString& text);

// The value of one hexadecimal digit, or -1 for any other character.
int hexDigit(QChar c);

// The value of `digits` read as hexadecimal, passing over blanks and stopping at
// the first other character that is not a hex digit. A value that fits 16 bits is a signed 16-bit word
// ("FFFE" is -2); one that fits 32 bits a signed 32-bit word; "" is 0.
double HexVal(const QString& digits);

// `value` rounded half away from zero to `decimals` places, after first keeping only
// `significant` digits (7 for single precision, 15 for double), so that a value
// such as 0.35f formats as it reads and not as its binary neighbour.
// No thousands separators.
QString RoundedDecimal(double value, int decimals, int significant = 15);

// Puts "," between groups of three digits of the integer part ("2500" -> "2,500").
QString GroupThousands(const QString& plain);

} // namespace orvant::num
