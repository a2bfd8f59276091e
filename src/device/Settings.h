#pragma once

#include "device/Models.h"

#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

namespace orvant {

// The values of the detector's settings block (ten bytes from 0x8C) that a
// technician may store, one row each. The window's entry boxes and their refusal
// tooltips, orvant-cli's `set` and anything that keeps or compares settings read
// this one table, so a limit is stated once.
enum class Setting { Zero, Span, Alarm, Warning, CMask, E1Mask, E2Mask, VtsaMin, VtsaMax };

constexpr std::array<Setting, 9> kAllSettings = {Setting::Zero,   Setting::Span,   Setting::Alarm,
                                                 Setting::Warning, Setting::CMask,  Setting::E1Mask,
                                                 Setting::E2Mask, Setting::VtsaMin, Setting::VtsaMax};

enum class SettingFormat {
    Decimal, // typed and shown in decimal
    Hex,     // a bit pattern, typed and shown as two hex digits
};

struct SettingLimits {
    int min = 0;
    int max = 0;
    bool contains(long long value) const { return value >= min && value <= max; }
    bool operator==(const SettingLimits&) const = default;
};

struct SettingInfo {
    Setting setting;
    int entry;            // index k of the window's TxtSet/CmdSet/LblSet
    int offset;           // offset in the settings block, as the device's write takes it
    SettingFormat format;
    int decimals;         // decimal places of the value as stored (the device keeps whole counts)
    const char* units;    // what a count stands for
    const char* cliName;  // orvant-cli's name ("c-mask")
    const char* key;      // JSON key ("c_mask")
    const char* label;    // the name in orvant-cli's text lines ("C mask")
    const char* caption;  // the window's store button ("C Mask")
    const char* buttonTip; // the store button's tooltip ("Store C-Mask value"); empty where it has none
    const char* unitTip;  // the entry box's tooltip before identification ("Hex mask value")
    const char* description;
};

// A setting's value in JSON (orvant-cli, the service log, profiles): a mask
// is a bit pattern the window shows in hex and stays a hex text, as identify
// gives it; the others are numbers; null for a value not read.
QJsonValue settingJson(Setting s, const std::optional<int>& value);

// Every setting in entry order (k = 0 .. 8).
const std::array<SettingInfo, 9>& settingTable();
const SettingInfo& settingInfo(Setting setting);
// By orvant-cli's name ("alarm", "e2-mask"); nothing for a name not in the table.
std::optional<Setting> settingNamed(const QString& cliName);
// By the window's entry index; nothing outside 0 .. 8.
std::optional<Setting> settingAtEntry(int k);

// Whether the model has the setting at all: VTSA minimum and maximum belong to
// the Quorin QDX and its own panel.
bool settingOffered(Setting setting, int modelCode);
// The values a model accepts. Zero, span, alarm and warning depend on the model;
// the masks take any byte, the VTSA limits any byte.
SettingLimits settingLimits(Setting setting, int modelCode);
// Before any identification the levels accept nothing but 0: the model, and so
// the range, is not known yet.
SettingLimits settingLimitsUnidentified(Setting setting);

// The window's text for a stored value: two hex digits for a mask, else decimal.
QString settingText(Setting setting, int value);
// The entry box tooltip identification writes, which names the accepted range
// ("0-255 (decimal)").
QString limitsTooltip(const SettingLimits& limits);

// How a write of a setting or of a mask bit went.
enum class WriteOutcome {
    Written,       // the device echoed the write and the reads after it confirm it
    Refused,       // outside the limits: nothing on the line
    NotOffered,    // the model has no such setting: nothing on the line
    WriteFailed,   // the device did not echo the write: its state is not known ("ERR")
    ConfirmFailed, // the device took the value; a read after it failed or differs
};

// One setting stored: what was asked, what the device took, and what reading it
// back found.
struct SettingWrite {
    Setting setting = Setting::Zero;
    int requested = 0;
    SettingLimits limits;            // the limits it was checked against
    std::optional<int> written;      // the byte the device echoed
    std::optional<int> readBack;     // the setting's location read after the write
    std::optional<int> dataChecksum; // the device's checksum over its settings, read after the write
    QString partNumber;              // built again from the new settings
    WriteOutcome outcome = WriteOutcome::Refused;
    QString reason;                  // empty when written
    bool ok() const { return outcome == WriteOutcome::Written; }
};

// One bit of a configuration mask changed by read-modify-write.
struct MaskBitWrite {
    Mask mask = Mask::C;
    int bit = 0;
    bool state = false;
    std::optional<int> before;       // the mask as read before
    std::optional<int> written;      // the mask written
    std::optional<int> held;         // the mask read back afterwards
    std::optional<int> dataChecksum;
    WriteOutcome outcome = WriteOutcome::Refused;
    QString reason;
    bool ok() const { return outcome == WriteOutcome::Written; }
};

// The setting that holds a mask.
Setting maskSetting(Mask mask);
// The refusal as the window's tooltip says it: "Out of range: 2-200",
// "Out of range: 0-FF (hex)".
QString outOfRangeText(Setting setting, const SettingLimits& limits);

} // namespace orvant
