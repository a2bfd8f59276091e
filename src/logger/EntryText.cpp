/*
 * Parses the fixed forms the logger window's entry boxes accept into the numbers stored in the
 * parameter block; a refused text gives no value. Fixed-width digit fields go through digitsAt,
 * whose -1 every caller treats as a refusal.
 */
#include "logger/EntryText.h"

#include "logger/ParamBlock.h"

namespace orvant {

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The value of `count` decimal digits at `from`, or -1 when any is not a digit.
int digitsAt(const QString& text, int from, int count)
{
    // A field reaching past the end of the text counts as not digits, so a short text is refused
    // rather than read out of range.
    if (from < 0 || from + count > text.size())
        return -1;
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        if (!isDigit(text[i]))
            return -1;
        value = value * 10 + (text[i].unicode() - '0');
    }
    return value;
}

// The whole text as `count` digits, within [min, max].
std::optional<int> fixedDigits(const QString& text, int count, int min, int max)
{
    if (text.size() != count)
        return std::nullopt;
    const int v = digitsAt(text, 0, count);
    // A -1 from digitsAt falls below every min used here (0 or 1), so a letter is refused by this
    // range test.
    if (v < min || v > max)
        return std::nullopt;
    return v;
}

} // namespace

std::optional<int> WordLevelEntry(const QString& text)
{
    return fixedDigits(text, 4, 0, 1023);
}

std::optional<int> TemperatureEntry(const QString& text)
{
    int celsius = 0;
    if (text.size() == 2) {
        celsius = digitsAt(text, 0, 2);
        if (celsius < 0)
            return std::nullopt;
    } else if (text.size() == 3 && text[0] == QLatin1Char('-')) {
        const int v = digitsAt(text, 1, 2);
        // "-00" is not a negative number.
        if (v <= 0)
            return std::nullopt;
        celsius = -v;
    } else {
        return std::nullopt;
    }
    // Two digits alone allow up to 99, so both forms share this one range check.
    if (celsius < -40 || celsius > 80)
        return std::nullopt;
    // The offset makes the field unsigned: "-40" gives 0 and "80" gives 120.
    return celsius + 40;
}

std::optional<int> VoltsEntry(const QString& text)
{
    if (text.size() != 4 || text[1] != QLatin1Char('.'))
        return std::nullopt;
    const int whole = digitsAt(text, 0, 1);
    const int hundredths = digitsAt(text, 2, 2);
    if (whole < 0 || hundredths < 0)
        return std::nullopt;
    const int centivolts = whole * 100 + hundredths;
    if (centivolts > 500)
        return std::nullopt;
    // Steps of 0.0196 V: the whole number of steps, one more when the rest is
    // over half a step. Counted in 0.0001 V so no rounding of decimals creeps in.
    const int tenThousandths = centivolts * 100;
    const int step = 196;
    int level = tenThousandths / step;
    // Trace "2.51": 25100 / 196 is 128 with 12 left, and 24 is not over 196, so 128. Trace "0.01":
    // 100 is left, and 200 is over 196, so 1.
    if ((tenThousandths % step) * 2 > step)
        ++level;
    return level;
}

std::optional<int> DateEntry(const QString& text)
{
    if (text.size() != 8 || text[2] != QLatin1Char('/') || text[5] != QLatin1Char('/'))
        return std::nullopt;
    const int month = digitsAt(text, 0, 2);
    const int day = digitsAt(text, 3, 2);
    const int year = digitsAt(text, 6, 2);
    if (month < 0 || day < 0 || year < 0 || month > 12 || day > 31)
        return std::nullopt;
    // Day in bits 0 to 4, month from bit 5, year from bit 9: 99*512 + 12*32 + 31 = 51103 = C79F
    // hex.
    return year * 512 + month * 32 + day;
}

std::optional<int> TimeEntry(const QString& text)
{
    if (text.size() != 5 || text[2] != QLatin1Char(':'))
        return std::nullopt;
    const int hour = digitsAt(text, 0, 2);
    const int minute = digitsAt(text, 3, 2);
    if (hour < 0 || minute < 0 || hour > 23 || minute > 59)
        return std::nullopt;
    // Hour from bit 11, minute from bit 5, and the low five bits left 0: 23*2048 + 59*32 = 48992 =
    // BF60 hex.
    return hour * 2048 + minute * 32;
}

std::optional<int> LogicEntry(const QString& text)
{
    return fixedDigits(text, 1, 0, 3);
}

std::optional<int> TailSizeEntry(const QString& text)
{
    return fixedDigits(text, 2, 1, 99);
}

std::optional<int> HoldTimeEntry(const QString& text)
{
    return fixedDigits(text, 3, 0, 255);
}

std::optional<int> ControllerAddressEntry(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 8)
        return std::nullopt;
    long value = 0;
    for (const QChar c : t) {
        const auto d = static_cast<int>(QStringLiteral("0123456789ABCDEF").indexOf(c.toUpper()));
        if (d < 0)
            return std::nullopt;
        // Reducing at each digit keeps the value below 65536, so eight digits never overflow and
        // the result is the low 16 bits: "12345" gives 2345 hex.
        value = (value * 16 + d) % 65536;
    }
    return static_cast<int>(value);
}

int LogicRowOffset(int row)
{
    static constexpr int kOffsets[kLogicRows] = {lpb::TGMI, lpb::TGMA, lpb::TGMB, lpb::TGMC};
    // A row outside 0 to 3 falls back to the capture row's offset.
    return row >= 0 && row < kLogicRows ? kOffsets[row] : lpb::TGMI;
}

long SetLogicEntry(long value, int source, int entry)
{
    const int shift = 2 * source;
    // Entry `source` takes the two bits from 2*source; the other entries are kept. Source 3 with
    // entry 2 on 0 gives 80 hex.
    return (value & ~(3L << shift)) | (long(entry & 3) << shift);
}

bool LogicEntrySupported(int row, int source)
{
    // Rows 1 to 3 drive channels A to C; sources 6 to 8 are channels A to C.
    return row == 0 || source != 5 + row;
}

} // namespace orvant
