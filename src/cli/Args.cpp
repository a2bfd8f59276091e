/*
 * Reads values and strict numbers from the parsed command line. Args::value gives an option's last
 * value, readDecimal and readHex parse text without a message, and Args::decimal and Args::hex
 * wrap them so that a refusal prints a usage error through usageError, which returns kUsage.
 */
#include "cli/Args.h"

#include "cli/Cli.h"

namespace orvant::cli {

QString Args::value(const QString& name, const QString& fallback) const
{
    const auto found = options.find(name);
    // A given switch holds one empty string, so value() returns "" for it rather than the
    // fallback.
    return found == options.end() || found->isEmpty() ? fallback : found->last();
}

std::optional<long> readDecimal(const QString& text, long min, long max)
{
    // Digits only, with a minus sign where negative numbers are allowed; no
    // blanks, no plus sign, no exponent, no leading "0x".
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QStringView digits = QStringView(text).mid(negative ? 1 : 0);
    // Refuses a lone "-" and any negative text when min is at least 0; "-5" with min 0 fails here
    // before a digit is read.
    if (digits.isEmpty() || digits.size() > 18 || (negative && min >= 0))
        return std::nullopt;
    long value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        // "42" builds up as 0*10+4=4, then 4*10+2=42.
        value = value * 10 + (c.unicode() - '0');
    }
    if (negative)
        value = -value;
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<long> readHex(const QString& text, int maxDigits)
{
    QStringView digits(text);
    // A "0x" or "0X" prefix is dropped before counting, so "0x1F" counts 2 digits against
    // maxDigits.
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    if (digits.isEmpty() || digits.size() > maxDigits)
        return std::nullopt;
    long value = 0;
    for (const QChar c : digits) {
        // Lowercasing lets "A" to "F" match, and the index is the digit's value: "F" gives 15.
        const auto d = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
        if (d < 0)
            return std::nullopt;
        value = value * 16 + d;
    }
    return value;
}

std::optional<long> Args::decimal(const QString& what, const QString& text, long min, long max)
{
    const auto value = readDecimal(text, min, max);
    // Only prints the error; the caller must still return kUsage when it gets nullopt.
    if (!value)
        usageError(QStringLiteral("%1: \"%2\" is not a whole number from %3 to %4").arg(what, text).arg(min).arg(max));
    return value;
}

std::optional<long> Args::hex(const QString& what, const QString& text, int maxDigits)
{
    const auto value = readHex(text, maxDigits);
    if (!value)
        usageError(QStringLiteral("%1: \"%2\" is not one to %3 hex digits").arg(what, text).arg(maxDigits));
    return value;
}

int usageError(const QString& text)
{
    complain(QStringLiteral("orvant-cli: ") + text + QStringLiteral(" (see orvant-cli --help)"));
    return kUsage;
}

} // namespace orvant::cli
