#include "device/CodeTables.h"
#include "device/Models.h"
#include "link/NumberText.h"

#include <gtest/gtest.h>

using namespace orvant;

TEST(RangeCode, ExponentAndStepMakeTheValueText)
{
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {0x63, "2,500"},             // 2.5 x 10^3
        {0x23, "0.25"},              // 2.5 x 10^-1
        {0x13, "0.025"},             // 2.5 x 10^-2
        {0x30, "1"},                 // the smallest whole value
        {0x31, "1"},                 // 1.25: fractions are rounded away
        {0x33, "3"},                 // 2.5 rounds half up
        {0x00, "0.001"},             // the smallest value
        {0x01, "0.001"},             // 0.00125 keeps three decimals
        {0x05, "0.004"},             // 0.0035 rounds half up
        {0x28, "0.5"},               // trailing zeros dropped
        {0x5F, "900"},
        {0x8A, "600,000"},
        {0xFF, "9,000,000,000,000"}, // the largest value
        {-1, "ERROR"},
        {256, "ERROR"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatRangeCode(c.code), QString::fromLatin1(c.text)) << "code " << c.code;
}

TEST(SensorCodes, ClassGasAndUnitsTexts)
{
    EXPECT_EQ(ClassText(0), "SM");
    EXPECT_EQ(ClassText(2), "SE");
    EXPECT_EQ(ClassText(4), "SS");
    EXPECT_EQ(ClassText(5), "S?");

    // Gas code 0 has a name and a formula but no two-letter code.
    EXPECT_EQ(GasText(0), "G??");
    EXPECT_EQ(GasName(0), "Undefined");
    EXPECT_EQ(GasFormula(GasName(0)), "???");
    // Beyond the table there is neither.
    EXPECT_EQ(GasText(17), "G??");
    EXPECT_EQ(GasName(17), "???");
    EXPECT_EQ(GasFormula(GasName(17)), "");

    // Every defined gas: letters at positions 2g-1, 2g and the name after "=",
    // whether the code has one digit or two.
    const char* letters[] = {"HY", "ME", "PR", "CO", "HS", "SO", "NO", "ND", "HC", "CL", "AM", "EO", "PH", "OX", "HE", "RG"};
    const char* names[] = {"Hydrogen",     "Methane",       "Propane",       "Carbon monox.", "Hyd. sulphide", "Sulfur dioxide",
                           "Nitric oxide", "Nitrogen diox.", "Hyd. cyanide", "Chlorine",      "Ammonia",       "Eth. oxide",
                           "Phospine",     "Oxygen",        "Helium",        "Refrigerant"};
    const char* formulas[] = {"H2", "CH4", "C3H8", "CO", "H2S", "SO2", "NO", "NO2", "HCN", "CL2", "NH3", "C2H4O", "PH3", "O2", "He", "R-nn"};
    for (int g = 1; g <= 16; ++g) {
        EXPECT_EQ(GasText(g), QStringLiteral("G") + QLatin1String(letters[g - 1])) << g;
        EXPECT_EQ(GasName(g), QLatin1String(names[g - 1])) << g;
        EXPECT_EQ(GasFormula(GasName(g)), QLatin1String(formulas[g - 1])) << g;
    }

    EXPECT_EQ(UnitsText(0), "Undef");
    EXPECT_EQ(UnitsText(1), "PPM");
    EXPECT_EQ(UnitsText(3), "%VOL");
    EXPECT_EQ(UnitsText(4), "Binar");
    EXPECT_EQ(UnitsText(5), "???");
}

TEST(SensorCodes, BuiltInGasCurves)
{
    const GasCurve methane = GasCurveTexts(2, false);
    EXPECT_EQ(methane.gas, "Methane");
    EXPECT_EQ(methane.resolution, "100");
    EXPECT_EQ(methane.range, "25000");
    EXPECT_EQ(methane.units, "PPM");

    // The Bexilon counts in quarter steps: a defined resolution shows four times larger.
    EXPECT_EQ(GasCurveTexts(1, true).resolution, "400");
    EXPECT_EQ(GasCurveTexts(4, true).resolution, "8");
    EXPECT_EQ(GasCurveTexts(4, true).range, "450");
    EXPECT_EQ(GasCurveTexts(0, true).resolution, "---");
    EXPECT_EQ(GasCurveTexts(9, true).resolution, "??");

    const GasCurve none = GasCurveTexts(0, false);
    EXPECT_EQ(none.gas, "-----");
    EXPECT_EQ(none.units, "----");
    const GasCurve unknown = GasCurveTexts(5, false);
    EXPECT_EQ(unknown.gas, "Undefined");
    EXPECT_EQ(unknown.range, "??");
    EXPECT_EQ(unknown.units, "PPM");
}

TEST(Concentration, ReadingTimesResolutionWithUnitsAndFormula)
{
    constexpr std::optional<double> unknown;
    struct Case {
        double reading;
        const char* gas;
        std::optional<double> resolution;
        const char* readingCaption;
        const char* units;
        const char* text;
    };
    const Case cases[] = {
        {123, "Carbon monox.", 0.1, "123 RU", "PPM", "12.3 PPM CO"},
        {250, "Methane", 100, "250 RU", "PPM", "25000 PPM CH4"},
        // The built-in curve's name is not in the gas table: no formula, one blank left.
        {40, "Carb. Monox.", 2, "40 RU", "PPM", "80 PPM "},
        {0, "Hydrogen", 100, "??", "PPM", "??? PPM H2"},
        {10, "Methane", unknown, "10 RU", "----", "??? ---- CH4"},
        {10, "Undefined", unknown, "10 RU", "PPM", "??? PPM ???"},
        // Resolutions of 1000 and more multiply in full (their labels read "1,000").
        {3, "Propane", 2500, "3 RU", "%LEL", "7500 %LEL C3H8"},
        {7, "Methane", 1000, "7 RU", "PPM", "7000 PPM CH4"},
        // Below a resolution of 1 one decimal; halves round up.
        {7, "Oxygen", 0.05, "7 RU", "%VOL", "0.4 %VOL O2"},
        {65000, "Helium", 0.001, "65000 RU", "%VOL", "65.0 %VOL He"},
        {5, "Sulfur dioxide", 0.25, "5 RU", "PPM", "1.3 PPM SO2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShowConcentration(c.reading, c.resolution, QLatin1String(c.gas), QLatin1String(c.readingCaption),
                                    QLatin1String(c.units)),
                  QLatin1String(c.text))
            << c.gas << " " << c.reading;
    }

    // The resolution is the code's exact value, and a gas curve's is its table text.
    EXPECT_EQ(RangeCodeValue(0x60), 1000.0);
    EXPECT_EQ(RangeCodeValue(0x63), 2500.0);
    EXPECT_DOUBLE_EQ(*RangeCodeValue(0x33), 2.5) << "shown as 3, worth 2.5";
    EXPECT_DOUBLE_EQ(*RangeCodeValue(0x01), 0.00125);
    EXPECT_EQ(RangeCodeValue(256), unknown);
    EXPECT_EQ(CurveResolution("400"), 400.0);
    EXPECT_EQ(CurveResolution("---"), unknown);
    EXPECT_EQ(CurveResolution("??"), unknown);
}

TEST(NumberText, LeadingNumberOfATextAsTheDeviceToolsReadIt)
{
    EXPECT_EQ(num::Val("80 (decimal)"), 80);
    EXPECT_EQ(num::Val("0-255 (decimal)"), 0);
    EXPECT_EQ(num::Val("2,500"), 2);
    EXPECT_EQ(num::Val("0.025"), 0.025);
    EXPECT_EQ(num::Val(" 1 2"), 12);
    EXPECT_EQ(num::Val("-7x"), -7);
    EXPECT_EQ(num::Val("??"), 0);
    EXPECT_EQ(num::Val(""), 0);
    EXPECT_EQ(num::Val("250 RU"), 250);
    EXPECT_EQ(num::Val("1E3"), 1000);
    EXPECT_EQ(num::Val("2E"), 2);

    // Where 0 can be written, "no number" must be told apart from 0.
    EXPECT_EQ(num::LeadingNumber("12abc"), 12.0);
    EXPECT_EQ(num::LeadingNumber("&h1Azz"), 26.0);
    EXPECT_EQ(num::LeadingNumber(" 0"), 0.0);
    for (const char* none : {"xyz", "", "  ", "-", ".", "1e999", "&h", "&hxyz", "e5"})
        EXPECT_EQ(num::LeadingNumber(QLatin1String(none)), std::nullopt) << none;
    EXPECT_EQ(num::Val("1e999"), 0);

    // Hexadecimal: four digits form a signed 16-bit word.
    EXPECT_EQ(num::Val("&h1A"), 26);
    EXPECT_EQ(num::Val("&hFFFE"), -2);
    EXPECT_EQ(num::Val("&h8000"), -32768);
    EXPECT_EQ(num::Val("&h10000"), 65536);
    EXPECT_EQ(num::Val("&h100"), 256);
    EXPECT_EQ(num::Val("&hc4 mask"), 196);
    EXPECT_EQ(num::Val("&h"), 0);
    EXPECT_EQ(num::Val("&hxyz"), 0);
}

TEST(NumberText, RoundingKeepsTheDecimalThatWasMeant)
{
    // 0.35f is 0.3499999940...; read as the single it is, it rounds up.
    EXPECT_EQ(num::RoundedDecimal(0.35f, 1, 7), "0.4");
    EXPECT_EQ(num::RoundedDecimal(12.25, 1), "12.3");
    EXPECT_EQ(num::RoundedDecimal(9.96, 1), "10.0");
    EXPECT_EQ(num::RoundedDecimal(99.5, 0), "100");
    EXPECT_EQ(num::RoundedDecimal(0.04, 1), "0.0");
    EXPECT_EQ(num::RoundedDecimal(0.05, 1), "0.1");
    EXPECT_EQ(num::RoundedDecimal(0, 1), "0.0");
    EXPECT_EQ(num::RoundedDecimal(-2.5, 0), "-3");
    EXPECT_EQ(num::RoundedDecimal(1.0e12, 0), "1000000000000");
    EXPECT_EQ(num::GroupThousands("1234567"), "1,234,567");
    EXPECT_EQ(num::GroupThousands("123"), "123");
}
