/*
 * Turns the code bytes of a sensor's driver block (class, gas, range, resolution, reading type)
 * into the texts the windows show. The caption lists are the source for names: a code is its
 * caption's position in the list, and afterEquals drops the "n=" prefix. Range and resolution
 * share one byte encoding: the high nibble picks a power of ten and the low nibble one of sixteen
 * steps. Each Get function reads one byte through the Link, puts a placeholder into `text` before
 * the read, and returns true when the read failed, leaving the placeholder in place.
 */
#include "device/CodeTables.h"

#include "link/NumberText.h"
#include "link/Link.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace orvant {

namespace {

// One letter per sensor class, in code order.
const QString kClassLetters = QStringLiteral("MCETS");
// Two letters per gas, gas g at positions 2g-1 and 2g.
const QString kGasLetters = QStringLiteral("HYMEPRCOHSSONONDHCCLAMEOPHOXHERG");

// Steps of the range/resolution encoding, in hundredths (1, 1.25, 2, 2.5, ... 9).
constexpr std::array<int, 16> kStepHundredths = {100, 125, 200, 250, 300, 350, 400, 450,
                                                 500, 550, 600, 650, 700, 750, 800, 900};

// Caption text after "=": two characters go for codes 0..9, three from code 10 on.
QString afterEquals(const QStringList& captions, int code)
{
    // Works only while each caption's number equals its position, so "10=Chlorine" loses exactly
    // three characters and "0=Undefined" loses two.
    return captions[code].mid(code < 10 ? 2 : 3);
}

// Reads one driver block byte; true on a failed read.
bool readCode(Link& link, int address, int& code)
{
    // `code` is written only after a successful read; on failure the caller's value stays as it
    // was.
    std::uint8_t value = 0;
    if (link.ReadLoc(address, value) != kOk)
        return true;
    code = value;
    return false;
}

} // namespace

const QStringList& ClassCaptions()
{
    static const QStringList captions = {
        QStringLiteral("0=MOS (SM)"),          QStringLiteral("1=Catalytic (SC)"),   QStringLiteral("2=Electrochem. (SE)"),
        QStringLiteral("3=Therm. cond. (ST)"), QStringLiteral("4=Sonic (SS)"),
    };
    return captions;
}

const QStringList& GasCaptions()
{
    static const QStringList captions = {
        QStringLiteral("0=Undefined"),      QStringLiteral("1=Hydrogen"),        QStringLiteral("2=Methane"),
        QStringLiteral("3=Propane"),        QStringLiteral("4=Carbon monox."),   QStringLiteral("5=Hyd. sulphide"),
        QStringLiteral("6=Sulfur dioxide"), QStringLiteral("7=Nitric oxide"),    QStringLiteral("8=Nitrogen diox."),
        QStringLiteral("9=Hyd. cyanide"),   QStringLiteral("10=Chlorine"),       QStringLiteral("11=Ammonia"),
        QStringLiteral("12=Eth. oxide"),    QStringLiteral("13=Phospine"),       QStringLiteral("14=Oxygen"),
        QStringLiteral("15=Helium"),        QStringLiteral("16=Refrigerant"),
    };
    return captions;
}

const QStringList& ReadingTypeCaptions()
{
    static const QStringList captions = {
        QStringLiteral("0=Undefined"), QStringLiteral("1=PPM"),    QStringLiteral("2=%LEL"),
        QStringLiteral("3=%VOL"),      QStringLiteral("4=Binary"),
    };
    return captions;
}

QString ClassText(int code)
{
    // Codes 0 to 4 are accepted; for example, code 1 gives "SC", matching its caption "1=Catalytic
    // (SC)".
    if (code < 0 || code + 1 > kClassLetters.size())
        return QStringLiteral("S?");
    return QStringLiteral("S") + kClassLetters[code];
}

QString GasText(int code)
{
    // Code 0 is refused here, unlike in GasName; the 32 letters cover codes 1 to 16, and code c
    // takes the two letters at zero-based positions 2c-2 and 2c-1.
    if (code <= 0 || 2 * code > kGasLetters.size())
        return QStringLiteral("G??");
    return QStringLiteral("G") + kGasLetters.mid(2 * (code - 1), 2);
}

QString GasName(int code)
{
    const auto& captions = GasCaptions();
    if (code < 0 || code >= captions.size())
        return QStringLiteral("???");
    return afterEquals(captions, code);
}

QString UnitsText(int code)
{
    const auto& captions = ReadingTypeCaptions();
    if (code < 0 || code >= captions.size())
        return QStringLiteral("???");
    // Cut to five characters: "%LEL" stays whole, while "Undefined" becomes "Undef" and "Binary"
    // becomes "Binar".
    return afterEquals(captions, code).left(5);
}

QString GasFormula(const QString& gasName)
{
    // Indexed by the same code as GasCaptions, so both lists must keep the same 17 entries in the
    // same order.
    static const QStringList formulas = {
        QStringLiteral("???"), QStringLiteral("H2"),  QStringLiteral("CH4"),   QStringLiteral("C3H8"),
        QStringLiteral("CO"),  QStringLiteral("H2S"), QStringLiteral("SO2"),   QStringLiteral("NO"),
        QStringLiteral("NO2"), QStringLiteral("HCN"), QStringLiteral("CL2"),   QStringLiteral("NH3"),
        QStringLiteral("C2H4O"), QStringLiteral("PH3"), QStringLiteral("O2"), QStringLiteral("He"),
        QStringLiteral("R-nn"),
    };
    const auto& captions = GasCaptions();
    for (int code = 0; code < captions.size(); ++code) {
        // Matches only an exact caption name; any other text, such as a curve name spelled
        // differently, falls through to the empty result.
        if (afterEquals(captions, code) == gasName)
            return formulas[code];
    }
    return QString();
}

QString FormatRangeCode(int code)
{
    if (code < 0 || code > 255)
        return QStringLiteral("ERROR");
    // For example, code 0x33 (51) gives n=3 and k=3: 250 hundredths x 10^-2 = 2.5, which shows as
    // "3".
    const int n = code / 16;
    const int k = code % 16;
    // value = step(k) x 10^(n-3) = hundredths x 10^(n-5), kept exact in integers so
    // that halves round the way the technician reads them (2.5 shows as 3).
    const std::int64_t hundredths = kStepHundredths[static_cast<std::size_t>(k)];
    const int exponent = n - 5;
    auto pow10 = [](int e) {
        std::int64_t p = 1;
        while (e-- > 0)
            p *= 10;
        return p;
    };
    // A value is at least 1 when the hundredths are not smaller than 10^-exponent. For code 0x53
    // the exponent is 0 and the value is 250.
    const bool atLeastOne = exponent >= 0 || hundredths >= pow10(-exponent);
    if (atLeastOne) {
        std::int64_t whole = 0;
        if (exponent >= 0) {
            whole = hundredths * pow10(exponent);
        } else {
            const std::int64_t d = pow10(-exponent);
            // Adding half the divisor before the integer division rounds halves up: for 2.5,
            // (250+50)/100 = 3.
            whole = (hundredths + d / 2) / d;
        }
        return num::GroupThousands(QString::number(whole));
    }
    // Below 1: in thousandths, rounded half up, then "0.###" (trailing zeros dropped).
    std::int64_t thousandths = 0;
    // For example, code 0x12: exponent -4, so d=10 and (200+5)/10 = 20 thousandths; "020" is
    // trimmed to "02", giving "0.02".
    if (exponent + 3 >= 0) {
        thousandths = hundredths * pow10(exponent + 3);
    } else {
        const std::int64_t d = pow10(-(exponent + 3));
        // The smallest input, code 0, still gives (100+50)/100 = 1 thousandth, i.e. "0.001", so
        // the fraction is never empty.
        thousandths = (hundredths + d / 2) / d;
    }
    // The padding to three digits keeps leading zeros in place before trailing zeros are chopped.
    QString fraction = QStringLiteral("%1").arg(thousandths, 3, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    return QStringLiteral("0.") + fraction;
}

// The same value as FormatRangeCode, but as an unrounded double for arithmetic; codes outside 0 to
// 255 give nothing.
std::optional<double> RangeCodeValue(int code)
{
    if (code < 0 || code > 255)
        return std::nullopt;
    const double hundredths = kStepHundredths[static_cast<std::size_t>(code % 16)];
    return hundredths * std::pow(10.0, code / 16 - 5);
}

std::optional<double> CurveResolution(const QString& resolutionText)
{
    if (resolutionText.startsWith(QLatin1Char('-')) || resolutionText.startsWith(QLatin1Char('?')))
        return std::nullopt;
    return num::LeadingNumber(resolutionText);
}

GasCurve GasCurveTexts(int curveCode, bool bexilon)
{
    GasCurve curve;
    switch (curveCode) {
    // The placeholder texts are returned at once, so the bexilon quadrupling below never touches
    // them.
    case 0:
        return {QStringLiteral("-----"), QStringLiteral("---"), QStringLiteral("---"), QStringLiteral("----")};
    case 1:
        curve = {QStringLiteral("Hydrogen"), QStringLiteral("100"), QStringLiteral("20000"), QStringLiteral("PPM")};
        break;
    case 2:
        curve = {QStringLiteral("Methane"), QStringLiteral("100"), QStringLiteral("25000"), QStringLiteral("PPM")};
        break;
    case 3:
        curve = {QStringLiteral("Propane"), QStringLiteral("100"), QStringLiteral("11500"), QStringLiteral("PPM")};
        break;
    case 4:
        curve = {QStringLiteral("Carb. Monox."), QStringLiteral("2"), QStringLiteral("450"), QStringLiteral("PPM")};
        break;
    default:
        return {QStringLiteral("Undefined"), QStringLiteral("??"), QStringLiteral("??"), QStringLiteral("PPM")};
    }
    if (bexilon)
        curve.resolution = QString::number(curve.resolution.toInt() * 4);
    return curve;
}

QString ShowConcentration(double reading, std::optional<double> resolution, const QString& gasCurveCaption,
                          const QString& readingCaption, const QString& unitsCaption)
{
    const QString formula = GasFormula(gasCurveCaption);
    if (readingCaption.startsWith(QLatin1Char('?')) || !resolution)
        return QStringLiteral("??? ") + unitsCaption + QLatin1Char(' ') + formula;
    // The product is kept in single precision, as the device tools always showed it.
    const float concentration = static_cast<float>(reading) * static_cast<float>(*resolution);
    // A resolution below 1 rounds with one decimal place and any other resolution with none; for
    // example, a reading of 250 at resolution 0.5 gives 125.
    const QString number = *resolution < 1 ? num::RoundedDecimal(concentration, 1, 7) : num::RoundedDecimal(concentration, 0, 7);
    return number + QLatin1Char(' ') + unitsCaption + QLatin1Char(' ') + formula;
}

bool GetClass(Link& link, QString& text)
{
    // The placeholder is set before the read, so a failed read leaves it in `text` for the caller
    // to show.
    text = QStringLiteral("S?");
    int code = 0;
    if (readCode(link, driverblock::kClass, code))
        return true;
    text = ClassText(code);
    return false;
}

bool GetGasCode(Link& link, QString& text)
{
    text = QStringLiteral("G??");
    int code = 0;
    if (readCode(link, driverblock::kGas, code))
        return true;
    text = GasText(code);
    return false;
}

bool GetGasName(Link& link, QString& text)
{
    text = QStringLiteral("???");
    int code = 0;
    if (readCode(link, driverblock::kGas, code))
        return true;
    text = GasName(code);
    return false;
}

bool GetRange(Link& link, QString& text, int* codeRead)
{
    text = QStringLiteral("???");
    int code = 0;
    if (readCode(link, driverblock::kRange, code))
        return true;
    // `codeRead` is optional and is written only after a successful read, so callers may pass null
    // when they need only the text.
    if (codeRead)
        *codeRead = code;
    text = FormatRangeCode(code);
    return false;
}

bool GetResolution(Link& link, QString& text, int* codeRead)
{
    text = QStringLiteral("???");
    int code = 0;
    if (readCode(link, driverblock::kResolution, code))
        return true;
    if (codeRead)
        *codeRead = code;
    // Resolution bytes use the same nibble encoding as range bytes, so both go through
    // FormatRangeCode.
    text = FormatRangeCode(code);
    return false;
}

bool GetUnits(Link& link, QString& text)
{
    text = QStringLiteral("???");
    int code = 0;
    if (readCode(link, driverblock::kReadingType, code))
        return true;
    text = UnitsText(code);
    return false;
}

} // namespace orvant
