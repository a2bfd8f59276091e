/*
 * Keeps the one table of storable settings in entry order and answers lookups, limits and text
 * formats from it. settingInfo indexes kTable by enum value, so that lookup relies on the rows
 * staying in the enum's order. Only zero, span, alarm and warning get model-dependent ranges from
 * levelLimits; every other setting takes any byte. Before identification the four levels accept
 * nothing but 0.
 */
#include "device/Settings.h"

#include "link/Link.h"

namespace orvant {

using namespace model;

namespace {

// clang-format off
constexpr std::array<SettingInfo, 9> kTable = {{
    {Setting::Zero,    0, 1, SettingFormat::Decimal, 0, "A/D counts",
     "zero",     "zero",     "Zero",     "Zero",    "Store zero value",    "Decimal A/D",
     "the sensor's A/D value at zero gas"},
    {Setting::Span,    1, 2, SettingFormat::Decimal, 2, "factor x 100",
     "span",     "span",     "Span",     "Span",    "Store span value",    "Decimal factor x 100",
     "the gain from sensor signal to reading, 100 being a factor of 1.00"},
    {Setting::Alarm,   2, 6, SettingFormat::Decimal, 0, "reading units",
     "alarm",    "alarm",    "Alarm",    "Alarm",   "Store alarm value",   "Decimal reading units",
     "the reading at which the alarm outputs trip"},
    {Setting::Warning, 3, 5, SettingFormat::Decimal, 0, "% of alarm",
     "warning",  "warning",  "Warning",  "Warn",    "Store warning value", "Percentage of alarm",
     "the warning level as a percentage of the alarm level"},
    {Setting::CMask,   4, 0, SettingFormat::Hex,     0, "bit mask",
     "c-mask",   "c_mask",   "C mask",   "C Mask",  "Store C-Mask value",  "Hex mask value",
     "configuration mask: outputs, relay and horn"},
    {Setting::E1Mask,  5, 7, SettingFormat::Hex,     0, "bit mask",
     "e1-mask",  "e1_mask",  "E1 mask",  "E1 Mask", "Store E-Mask value",  "Hex mask value",
     "enable mask 1: which levels drive which outputs"},
    {Setting::E2Mask,  6, 4, SettingFormat::Hex,     0, "bit mask",
     "e2-mask",  "e2_mask",  "E2 mask",  "E2 Mask", "Store E2-mask value", "Hex mask value",
     "enable mask 2: signal processing and the overexposure flag"},
    {Setting::VtsaMin, 7, 8, SettingFormat::Decimal, 0, "A/D counts",
     "vtsa-min", "vtsa_min", "VTSA min", "VTSAmin", "",                    "",
     "the lowest VTSA value the Quorin QDX accepts"},
    {Setting::VtsaMax, 8, 9, SettingFormat::Decimal, 0, "A/D counts",
     "vtsa-max", "vtsa_max", "VTSA max", "VYSAmax", "",                    "",
     "the highest VTSA value the Quorin QDX accepts"},
}};
// clang-format on

constexpr SettingLimits kAnyByte{0, 255};

// The levels of the 16-bit models count finer and use the whole byte; the
// 8-bit models keep the ranges their outputs were designed for.
SettingLimits levelLimits(Setting setting, int m)
{
    // Cyrilon, Gorvane and Echilon count as wide here; any other code, known or not, gets the
    // 8-bit ranges.
    const bool wide = m == kCyrilon || m == kGorvane || m == kEchilon;
    switch (setting) {
    case Setting::Zero: return wide ? kAnyByte : SettingLimits{0, 50};
    case Setting::Span: return wide ? SettingLimits{1, 255} : kAnyByte;
    // The 8-bit alarm range is 2..200, or 2..250 on the Quorin QDX, so an alarm of 220 is refused
    // on an Axilon.
    case Setting::Alarm: return wide ? SettingLimits{1, 255} : SettingLimits{2, m == kQuorinQDX ? 250 : 200};
    case Setting::Warning: return wide ? SettingLimits{1, 255} : SettingLimits{20, 80};
    // Not reached through settingLimits, which sends only the four levels here.
    default: return kAnyByte;
    }
}

bool isLevel(Setting setting)
{
    return setting == Setting::Zero || setting == Setting::Span || setting == Setting::Alarm
           || setting == Setting::Warning;
}

} // namespace

const std::array<SettingInfo, 9>& settingTable()
{
    return kTable;
}

const SettingInfo& settingInfo(Setting setting)
{
    // Indexes by enum value, which holds only while the kTable rows keep the enum's order from
    // Zero to VtsaMax.
    return kTable[static_cast<std::size_t>(setting)];
}

std::optional<Setting> settingNamed(const QString& cliName)
{
    // An exact, case-sensitive match, so "Alarm" finds nothing.
    for (const SettingInfo& info : kTable)
        if (cliName == QLatin1String(info.cliName))
            return info.setting;
    return std::nullopt;
}

std::optional<Setting> settingAtEntry(int k)
{
    // k indexes the table directly, which works because each row's entry field equals its
    // position.
    if (k < 0 || k >= static_cast<int>(kTable.size()))
        return std::nullopt;
    return kTable[static_cast<std::size_t>(k)].setting;
}

bool settingOffered(Setting setting, int modelCode)
{
    // Every other setting is offered to every model code, unknown codes included.
    if (setting == Setting::VtsaMin || setting == Setting::VtsaMax)
        return modelCode == kQuorinQDX;
    return true;
}

SettingLimits settingLimits(Setting setting, int modelCode)
{
    return isLevel(setting) ? levelLimits(setting, modelCode) : kAnyByte;
}

SettingLimits settingLimitsUnidentified(Setting setting)
{
    // The range {0, 0} lets only 0 pass contains(), so a typed level other than 0 is refused until
    // the model is known.
    return isLevel(setting) ? SettingLimits{0, 0} : kAnyByte;
}

QString settingText(Setting setting, int value)
{
    // A mask goes through HexConv with two digits; a decimal setting such as an alarm of 150 gives
    // "150".
    return settingInfo(setting).format == SettingFormat::Hex ? HexConv(value, 2) : QString::number(value);
}

QString limitsTooltip(const SettingLimits& limits)
{
    // For example, {2, 200} gives "2-200 (decimal)".
    return QString::number(limits.min) + QLatin1Char('-') + QString::number(limits.max) + QStringLiteral(" (decimal)");
}

Setting maskSetting(Mask mask)
{
    switch (mask) {
    case Mask::C: return Setting::CMask;
    case Mask::E1: return Setting::E1Mask;
    case Mask::E2: return Setting::E2Mask;
    }
    // Reached only for a value outside the three enumerators, since the switch returns for each
    // named mask.
    return Setting::CMask;
}

QString outOfRangeText(Setting setting, const SettingLimits& limits)
{
    // Hex limits are printed in uppercase hex without padding, so {0, 255} gives "Out of range:
    // 0-FF (hex)".
    if (settingInfo(setting).format == SettingFormat::Hex)
        return QStringLiteral("Out of range: %1-%2 (hex)")
            .arg(QString::number(limits.min, 16).toUpper(), QString::number(limits.max, 16).toUpper());
    return QStringLiteral("Out of range: %1-%2").arg(limits.min).arg(limits.max);
}

QJsonValue settingJson(Setting s, const std::optional<int>& value)
{
    if (!value)
        return QJsonValue::Null;
    // A mask becomes the same hex text the window shows; decimal settings stay JSON numbers.
    if (settingInfo(s).format == SettingFormat::Hex)
        return settingText(s, *value);
    return *value;
}

} // namespace orvant
