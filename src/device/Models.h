#pragma once

#include <QString>

#include <array>

namespace orvant {

// Detector model codes as the identification block reports them.
namespace model {
constexpr int kAxilon = 5;
constexpr int kBexilon = 6;
constexpr int kGorvane = 8;
constexpr int kEchilon = 9;
constexpr int kDexilon = 11;
constexpr int kCyrilon = 129;
constexpr int kQuorinQDX = 132;
// A Gorvane whose firmware reports version 1.0.0 predates the sensor driver block
// and behaves like the older models in most respects. It has no code of its own;
// the tools have always called it model 0.8, and this value stands for that.
constexpr int kEarlyGorvane = -8;
} // namespace model

// The model code as a number for display and JSON (0.8 for the early Gorvane).
double ModelCodeNumber(int modelCode);

// The caption shown for a model code byte ("(Unknown)" for codes we do not know).
QString ModelCaption(int modelCode);

// Models that carry a sensor driver block at 0xF700 (Gorvane, Echilon).
bool HasDriverBlock(int modelCode);
// Models whose reading and compensated signal are 16-bit registers.
bool WideRegisters(int modelCode);
// Vertical scale of the chart: the 16-bit models read four times further.
int ChartScale(int modelCode);
// Which data caching boxes ChkIO(0..10) the model offers, bit i for box i.
int CachingAvailability(int modelCode);

// The three configuration masks of the settings block and their check boxes.
enum class Mask { C = 0, E1 = 1, E2 = 2 };
const std::array<QString, 8>& MaskCaptions(Mask mask);
// Whether box `bit` of a mask is shown for the model. Boxes captioned "(Invisible)"
// are never shown (E2 bit 7 is the overexposure flag, shown as Y/N elsewhere).
bool MaskBitShown(Mask mask, int bit, int modelCode);

// Captions of the data caching boxes ChkIO(0..10).
const std::array<QString, 11>& CachingCaptions();

// Tooltips of the settings entry boxes TxtSet(0..8) before any identification; they
// name the unit of the value (from the settings table, device/Settings.h).
const std::array<QString, 9>& DesignEntryTooltips();
// Tooltips written at identification for TxtSet(0..3) (zero, span, alarm, warning);
// they name the range the settings table gives the model.
std::array<QString, 4> EntryLimitTooltips(int modelCode);

// Everything the part number is built from.
struct PartNumberInputs {
    int modelCode = 0;
    // The sensor field with its trailing "-": "SC-GCO-" for driver block models,
    // "GM-" or "G?-" for the others.
    QString sensorField;
    int cMask = 0;
    int e1Mask = 0;
    int e2Mask = 0;
    double alarm = 0;
    double warning = 0;
};
// The part number as ordered, " AX-GM-250D-40A-C0-O1-R2-S?-E1-X0-I?-P?" (leading
// blank included), or "(Undefined device)" for models without a part-number scheme.
QString PartNumber(const PartNumberInputs& in);
// The sensor field of the models without a driver block, from the gas-curve code.
QString CurveSensorField(int curveCode);

} // namespace orvant
