#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orvant {

class Link;

// The sensor fitted to a detector is described by a handful of coded bytes. On the
// models with a sensor driver block (Gorvane, Echilon) the codes live at 0xF703..0xF707;
// every other model carries a single gas-curve byte in its identification block.
// Everything here turns those codes into the texts the technician sees.

namespace driverblock {
constexpr int kClass = 0xF703;
constexpr int kGas = 0xF704;
constexpr int kRange = 0xF705;
constexpr int kResolution = 0xF706;
constexpr int kReadingType = 0xF707;
} // namespace driverblock

// Captions of the driver wizard's code lists ("0=MOS (SM)", "1=Hydrogen", "1=PPM", ...),
// in code order. They are the one definition of the class, gas and units texts.
const QStringList& ClassCaptions();
const QStringList& GasCaptions();
const QStringList& ReadingTypeCaptions();

// Pure look-ups; a code outside its table gives the default text.
QString ClassText(int code);   // "SM", "SC", "SE", "ST", "SS"; else "S?"
QString GasText(int code);     // "GHY" ... "GRG"; code 0 and codes above 16 give "G??"
QString GasName(int code);     // "Undefined", "Hydrogen", ..., "Refrigerant"; above 16 "???"
QString UnitsText(int code);   // "Undef", "PPM", "%LEL", "%VOL", "Binar"; above 4 "???"
// Formula shown after a concentration, found by the gas name shown in the device
// information ("Methane" -> "CH4", "Undefined" -> "???"); "" for any other text.
QString GasFormula(const QString& gasName);

// Range and resolution codes: exponent n in the high nibble, step index k in the
// low nibble; the value is step(k) x 10^(n-3). Values of 1 and more show as whole
// numbers with thousands separators ("2,500"), smaller ones with up to three
// decimals ("0.025"). A code outside 0..255 gives "ERROR".
QString FormatRangeCode(int code);
// The value a range or resolution code stands for, exactly (2.5 for a code the
// text shows as "3", 1000 for "1,000"); nothing for a code outside 0..255.
std::optional<double> RangeCodeValue(int code);

// The built-in gas curves of the models without a driver block.
struct GasCurve {
    QString gas;
    QString resolution;
    QString range;
    QString units;
};
// The Bexilon reports its resolution in quarter steps, so a defined resolution is
// shown four times larger.
GasCurve GasCurveTexts(int curveCode, bool bexilon);

// The resolution a gas curve's resolution text stands for; nothing for the texts
// of an undefined curve ("---", "??").
std::optional<double> CurveResolution(const QString& resolutionText);

// The concentration text: reading x resolution, then units and formula. The
// resolution is the value identification read (from its code, never from the
// label, whose "1,000" would read as 1); the gas and units come from the device
// information labels. A reading caption starting with "?" or an unknown
// resolution gives "??? " + units + " " + formula.
QString ShowConcentration(double reading, std::optional<double> resolution, const QString& gasCurveCaption,
                          const QString& readingCaption, const QString& unitsCaption);

// Decoders of the driver block. Each stores its default text first, then reads its
// one location; they return true when the device read failed (default left in place)
// and false otherwise, replacing the default only for a code within its table.
bool GetClass(Link& link, QString& text);
bool GetGasCode(Link& link, QString& text);
bool GetGasName(Link& link, QString& text);
bool GetRange(Link& link, QString& text, int* code = nullptr);
// GetResolution also hands back the code read (when `code` is given), so the
// concentration can use the exact value rather than the rounded text.
bool GetResolution(Link& link, QString& text, int* code = nullptr);
bool GetUnits(Link& link, QString& text);

} // namespace orvant
