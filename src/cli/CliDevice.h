#pragma once

#include "cli/Args.h"

#include <QList>

#include <QJsonObject>

namespace orvant {
class Detector;
struct Identification;
struct LiveSample;
}

namespace orvant::cli {

class Output;


// The device commands of orvant-cli. Each identifies the device first, as the
// window's polling does, so the limits, model rules and texts are the window's;
// the texts printed are the ones its labels show.
//
// Exit status: 0 done, 1 the device failed (the program's own message, such as
// "Error during read", on stderr), 2 bad usage, a value outside the limits of
// the model identified included ("set zero 51").

// identify: model, firmware, sensor, part number and the settings block.
int cmdIdentify(Session& session, const Args& args);

// live [--samples N]: the live values of the data caching boxes (DC of the
// configuration, limited to what the model offers), N samples a second apart
// (default 1). One line per sample as it is read; with --json one JSON object a
// line (JSON Lines) with its "time", numbers as numbers (null where the value
// was not read on that tick, such as a dropped reading) and the window's texts
// under "display".
int cmdLive(Session& session, const Args& args);

// peek ADDR: one device location, the address in hex as typed in the window's
// peek box (FFFE). Needs no identification.
int cmdPeek(Session& session, const Args& args);

// The commands above with their options and usage lines.
QList<CommandSpec> deviceCommands();

// Opens the port and identifies the device with the settings of orvant.cfg, as
// the window's first polling tick does. False when it failed (said on stderr).
bool identify(Session& session, Detector& detector);

// The identification as identify prints it, on one port or several: the values
// under their keys, the window's texts under "display", "Label: text" lines.
void identificationJson(Output& out, const Identification& id);

// One live sample as live and capture print it: its ISO 8601 "time", the value
// of each data caching box of the sample (null where nothing was read), the
// units and gas beside a concentration, and the window's texts under "display".
QJsonObject liveSampleJson(const LiveSample& sample, const Identification& id);

// "Identification incomplete: could not read the gas, resolution" when the last
// identification went on past reads that failed (as the window does); empty
// when it read everything.
QString identificationGap(const Detector& detector);

} // namespace orvant::cli
