// The readers of typed and displayed numbers (link/NumberText) and the other
// leading-number readers of the program: a result is always a number the
// reader can stand for, in the range its doc promises, and numbers the program
// writes (decimal, hexadecimal, rounded, grouped) read back as themselves.

#include "FuzzKit.h"

#include "config/Config.h"
#include "link/Link.h"
#include "link/NumberText.h"
#include "program/IntelHex.h"

#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <limits>

using namespace orvant;

namespace {

// How many significant hex digits HexVal reads (leading zeros left out), or -1
// for none at all: blanks are passed over, the first other character that is
// not a hex digit ends the number.
int hexDigitsRead(const QString& text)
{
    int digits = -1;
    for (const QChar c : text) {
        if (c == u' ' || c == u'\t')
            continue;
        const int d = num::hexDigit(c);
        if (d < 0)
            break;
        if (digits < 0)
            digits = 0;
        if (digits > 0 || d > 0)
            ++digits;
    }
    return digits;
}

void checkRounded(double value, int decimals, int significant)
{
    const QString text = num::RoundedDecimal(value, decimals, significant);
    // -?digits(.decimals)?, and never a minus in front of nothing but zeros.
    qsizetype i = text.startsWith(u'-') ? 1 : 0;
    const qsizetype intStart = i;
    while (i < text.size() && text[i].isDigit())
        ++i;
    FUZZ_CHECK(i > intStart);
    FUZZ_CHECK(i - intStart == 1 || text[intStart] != u'0');
    if (decimals > 0) {
        FUZZ_CHECK(i < text.size() && text[i] == u'.');
        FUZZ_CHECK(text.size() - i - 1 == decimals);
        for (++i; i < text.size(); ++i)
            FUZZ_CHECK(text[i].isDigit());
    }
    FUZZ_CHECK(i == text.size());
    if (text.startsWith(u'-'))
        FUZZ_CHECK(text.contains(QRegularExpression(QStringLiteral("[1-9]"))));

    // Within half a unit of the last place kept, plus what cutting to
    // `significant` digits first may cost.
    if (std::isfinite(value) && std::fabs(value) < 1e15) {
        const auto back = num::LeadingNumber(text);
        FUZZ_CHECK(back.has_value());
        const double magnitude = value == 0.0 ? 0.0 : std::floor(std::log10(std::fabs(value)));
        const double tolerance = 0.5 * std::pow(10.0, -decimals) + 0.5 * std::pow(10.0, magnitude - significant + 1)
            + 1e-15 * std::fabs(value) + 1e-300;
        FUZZ_CHECK(std::fabs(*back - value) <= tolerance);

        // Grouped in thousands, it is the same text with commas between groups of three.
        const QString grouped = num::GroupThousands(text);
        FUZZ_CHECK(QString(grouped).remove(u',') == text);
        const QString intPart = grouped.section(u'.', 0, 0).remove(u'-');
        const QStringList groups = intPart.split(u',');
        FUZZ_CHECK(groups.front().size() >= 1 && groups.front().size() <= 3);
        for (qsizetype g = 1; g < groups.size(); ++g)
            FUZZ_CHECK(groups[g].size() == 3);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzkit::Input in(data, size);
    const std::uint8_t mode = in.byte();
    const double number = [&] {
        const std::uint64_t bits = std::uint64_t{in.dword()} << 32 | in.dword();
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }();
    const auto value32 = static_cast<std::int32_t>(in.dword());
    const QByteArray rest = in.rest();
    const QString text = mode & 1 ? QString::fromLatin1(rest) : QString::fromUtf8(rest);

    // Decimal: a value is always finite, and Val is that value or 0.
    const std::optional<double> leading = num::LeadingNumber(text);
    if (leading)
        FUZZ_CHECK(std::isfinite(*leading));
    FUZZ_CHECK(num::Val(text) == leading.value_or(0.0));

    // Hexadecimal: up to four digits a signed 16-bit word, up to eight a signed
    // 32-bit one; more digits stay whole numbers, never wrapped to a small one.
    const double hex = num::HexVal(text);
    FUZZ_CHECK(std::isfinite(hex) && hex == std::floor(hex));
    const int digits = hexDigitsRead(text);
    if (digits <= 0)
        FUZZ_CHECK(hex == 0.0);
    else if (digits <= 4)
        FUZZ_CHECK(hex >= -32768 && hex <= 32767);
    else if (digits <= 8)
        FUZZ_CHECK(hex >= std::numeric_limits<std::int32_t>::min() && hex <= std::numeric_limits<std::int32_t>::max());
    else
        FUZZ_CHECK(hex >= 0);
    for (int maxDigits = 0; maxDigits <= 7; ++maxDigits)
        FUZZ_CHECK(LeadingHex(text, maxDigits) < (1u << (4 * maxDigits)));

    // The settings file's integer reader saturates far outside int but never wraps.
    const long long integer = Config::LeadingInteger(text);
    if (!text.isEmpty() && text[0].unicode() >= u'0' && text[0].unicode() <= u'9')
        FUZZ_CHECK(integer >= 0);

    // What the program writes reads back as itself.
    if (std::isfinite(number)) {
        const auto back = num::LeadingNumber(QString::number(number, 'g', 17));
        FUZZ_CHECK(back.has_value() && *back == number);
    }
    if (value32 >= -32768 && value32 <= 32767)
        FUZZ_CHECK(num::HexVal(HexConv(value32, 4)) == value32);
    else if (value32 < 0 || value32 > 0xFFFF)
        FUZZ_CHECK(num::HexVal(HexConv(value32, 8)) == value32);

    checkRounded(number, mode >> 4 & 15, 1 + (mode >> 1 & 7) + (mode & 0x80 ? 8 : 0));
    return 0;
}
