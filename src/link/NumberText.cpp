#include "link/NumberText.h"

#include <cmath>
#include <cstdint>

namespace orvant::num {

double Val(const QString& text)
{
    return LeadingNumber(text).value_or(0.0);
}

namespace {

// Hex digits after "&h": the value, or nothing when there is no digit.
std::optional<double> hexNumber(const QString& digits)
{
    // Blanks before the first digit are passed over; the first other character decides, so "&h"
    // alone or "&hZ" gives nothing, which Val turns into 0.
    for (const QChar c : digits) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t'))
            continue;
        if (hexDigit(c) < 0)
            return std::nullopt;
        return HexVal(digits);
    }
    return std::nullopt;
}

} // namespace

std::optional<double> LeadingNumber(const QString& text)
{
    QString number;
    int i = 0;
    const int n = static_cast<int>(text.size());
    auto skipBlanks = [&]() {
        while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t') || text[i] == QLatin1Char('\n')
                         || text[i] == QLatin1Char('\r')))
            ++i;
    };
    skipBlanks();
    // "&h" counts only right after the leading blanks: in "-&h10" the sign is taken, '&' ends the
    // digits and the result is nothing.
    if (i + 1 < n && text[i] == QLatin1Char('&') && (text[i + 1] == QLatin1Char('h') || text[i + 1] == QLatin1Char('H')))
        return hexNumber(text.mid(i + 2));
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        number += text[i];
        ++i;
    }
    bool digits = false;
    bool point = false;
    // Blanks between digits are skipped, so "1 000" reads as 1000; a second point ends the number,
    // so "1.2.3" reads as 1.2.
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t'))
            continue;
        if (c.isDigit() && c.unicode() < 128) {
            number += c;
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            number += c;
            point = true;
        } else {
            break;
        }
    }
    if (!digits)
        return std::nullopt;
    // An exponent only counts when digits follow it ("2E3" is 2000, "2E" is 2).
    if (i < n && (text[i] == QLatin1Char('E') || text[i] == QLatin1Char('e') || text[i] == QLatin1Char('D')
                  || text[i] == QLatin1Char('d'))) {
        int j = i + 1;
        QString exponent = QStringLiteral("e");
        if (j < n && (text[j] == QLatin1Char('-') || text[j] == QLatin1Char('+')))
            exponent += text[j++];
        bool expDigits = false;
        while (j < n && text[j].isDigit() && text[j].unicode() < 128) {
            exponent += text[j++];
            expDigits = true;
        }
        if (expDigits)
            number += exponent;
    }
    bool ok = false;
    const double v = number.toDouble(&ok);
    // A number too large for a double, such as "1e999", is refused here rather than given as
    // infinity.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

double HexVal(const QString& digits)
{
    std::uint64_t v = 0;
    bool any = false;
    for (const QChar c : digits) {
        // Blanks are passed over, as the decimal reading does.
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t'))
            continue;
        const int d = hexDigit(c);
        if (d < 0)
            break;
        // Beyond 2^40, further digits are dropped, so v * 16 cannot overflow 64 bits; the value
        // stays large but is no longer exact.
        if (v > (std::uint64_t{1} << 40))
            break; // far beyond any address or byte; keep it large without overflow
        v = v * 16 + static_cast<std::uint64_t>(d);
        any = true;
    }
    if (!any)
        return 0.0;
    // "FFFE" is 0xFFFE, read as a signed 16-bit word: -2; "10000" is 65536, over 16 bits, so it is
    // read as 32 bits and stays 65536; "FFFFFFFF" gives -1.
    if (v <= 0xFFFFu)
        return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(v)));
    if (v <= 0xFFFFFFFFu)
        return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
    return static_cast<double>(v);
}

QString RoundedDecimal(double value, int decimals, int significant)
{
    if (!std::isfinite(value))
        value = 0.0;
    if (decimals < 0)
        decimals = 0;
    if (significant < 1)
        significant = 1;
    const bool negative = value < 0;
    value = std::fabs(value);

    QString digits;
    int intDigits = 1; // digits before the decimal point
    if (value != 0.0) {
        // `digits` holds exactly `significant` digits, and the exponent plus one is the count of
        // digits before the point (-1 for "3.500000e-01" gives 0).
        const QString e = QString::number(value, 'e', significant - 1); // "1.234560e+05"
        const auto ePos = e.indexOf(QLatin1Char('e'));
        digits = e.left(ePos).remove(QLatin1Char('.'));
        intDigits = e.mid(ePos + 1).toInt() + 1;
    }

    const int keep = intDigits + decimals;
    // When even the first digit lies two or more places past `decimals`, the value rounds to zero:
    // 0.0009 with 2 decimals gives keep -1 and then "0.00".
    if (keep < 0) {
        digits.clear();
        intDigits = -decimals;
    } else if (keep >= digits.size()) {
        digits += QString(keep - static_cast<int>(digits.size()), QLatin1Char('0'));
    } else {
        // The sign was removed above, so rounding up the magnitude rounds half away from zero. A
        // carry runs through 9s: 9.96 with 1 decimal keeps "99", rounds to "100", intDigits
        // becomes 2, and the text is "10.0". With keep 0, 0.006 with 2 decimals becomes "1" with
        // intDigits -1, giving "0.01".
        const bool up = digits[keep] >= QLatin1Char('5');
        digits.truncate(keep);
        if (up) {
            int j = keep - 1;
            while (j >= 0 && digits[j] == QLatin1Char('9'))
                digits[j--] = QLatin1Char('0');
            if (j >= 0) {
                digits[j] = QChar(digits[j].unicode() + 1);
            } else {
                digits.prepend(QLatin1Char('1'));
                ++intDigits;
            }
        }
    }

    QString integer;
    QString fraction;
    if (intDigits <= 0) {
        integer = QStringLiteral("0");
        fraction = QString(-intDigits, QLatin1Char('0')) + digits;
    } else {
        integer = digits.left(intDigits);
        fraction = digits.mid(intDigits);
        while (integer.size() > 1 && integer[0] == QLatin1Char('0'))
            integer.remove(0, 1);
    }
    fraction = fraction.left(decimals);
    while (fraction.size() < decimals)
        fraction += QLatin1Char('0');

    QString text = integer;
    if (decimals > 0)
        text += QLatin1Char('.') + fraction;
    bool allZero = true;
    for (const QChar c : text)
        allZero = allZero && (c == QLatin1Char('0') || c == QLatin1Char('.'));
    // A negative value that rounds to all zeros loses its sign: -0.004 with 2 decimals gives
    // "0.00".
    if (negative && !allZero)
        text.prepend(QLatin1Char('-'));
    return text;
}

QString GroupThousands(const QString& plain)
{
    const auto point = plain.indexOf(QLatin1Char('.'));
    QString integer = point < 0 ? plain : plain.left(point);
    const QString rest = point < 0 ? QString() : plain.mid(point);
    QString sign;
    if (integer.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        integer.remove(0, 1);
    }
    // The sign and fraction stay outside the grouping, so "-1234567.5" becomes "-1,234,567.5" and
    // never "-,123".
    for (auto i = integer.size() - 3; i > 0; i -= 3)
        integer.insert(i, QLatin1Char(','));
    return sign + integer + rest;
}

} // namespace orvant::num
