#pragma once

#include "cli/Args.h"

#include <QList>

namespace orvant::cli {

// orvant-cli driver read OUT.pch | install IN.pch | check IN.pch
//
// read and install identify the device first and need what the window's "Driver
// Wizard" button needs: a Gorvane and the access code (DP). read saves the
// device's driver block as it is (a bad stored checksum is reported, not
// mended); an existing OUT.pch is overwritten only with --yes. install refuses a
// file whose stored checksum is wrong unless --yes (then the checksum is
// corrected, as the window's Import does), and shows the part number the device
// reports afterwards. check works on the file alone: the parameter table with
// the texts of the window's Check, the checksum and both tables.
//
// Exit status: 0 done (check: everything good), 1 device or file failure or a
// bad row, 2 bad usage, 130 interrupted (the pages done are named).
int cmdDriver(Session& session, const Args& args);

// orvant-cli lintable --step S IN:CONC ...
//
// The linearisation table for up to eleven calibration points (gross input and
// concentration), printed as the generator's five lines. Points left out are
// filled in as the window fills empty boxes.
int cmdLinTable(Session& session, const Args& args);

// Both commands with their options and usage lines.
QList<CommandSpec> driverCommands();

} // namespace orvant::cli
