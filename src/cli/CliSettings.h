#pragma once

#include "cli/Args.h"
#include "device/Settings.h"

#include <QList>

namespace orvant::cli {

class Output;

// set NAME VALUE: stores one setting with the limits identification gives (the
// settings table's names and formats: zero, span, alarm, warning in decimal;
// c-mask, e1-mask, e2-mask in hex; vtsa-min, vtsa-max in decimal, Quorin QDX
// only). Exit 2 for a value outside the limits of the model identified
// ("set zero 51"), 1 when the device failed.
int cmdSet(Session& session, const Args& args);

// The commands above with their usage lines.
QList<CommandSpec> settingsCommands();

// A stored setting as the command prints it: its value under the setting's key
// (masks as the window's hex text), what was asked and read back, the outcome,
// the data checksum and part number, and the window's texts under "display".
void putSettingWrite(Output& out, const SettingWrite& write);

// The accepted range as the command line states it: "0-50 (decimal)", "00-FF (hex)".
QString limitsText(Setting setting, const SettingLimits& limits);

// An enum as a JSON word.
QString outcomeWord(WriteOutcome outcome);

} // namespace orvant::cli
