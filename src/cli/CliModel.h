#pragma once

#include "cli/Args.h"
#include "device/AutoSpan.h"
#include "device/ModelParameters.h"

#include <QList>

namespace orvant::cli {

// Calibration and the model-specific commands of orvant-cli. Each identifies the
// device first and holds the line for the whole command; the texts are the
// window's ("Span set okay.", "7D", "-0.1%").
//
// autospan TARGET [--tolerance PERCENT]: the auto-span search with reference
//   gas on the sensor, the target in reading units within the model's limits.
//   Exit 0 when the reading it ends with lies within PERCENT (default 10) of the
//   target, at least 1 RU, whatever the window's result text; 1 when it does
//   not or the search was aborted (the span as found is written back); 2 for a
//   target the model does not take; 130 when Ctrl-C stopped it (the span last
//   written stays). Target, reading, span, tolerance and pass are printed
//   either way.
// set-delay: Echilon only; stores 255 as the zero value, which makes the device
//   measure its sonic delays, and prints them (BDL, BSL).
// tmod: Gorvane only; measures the comms resolution ten times and stores the
//   system clock adjustment (TMA) for it.
int cmdAutoSpan(Session& session, const Args& args);
int cmdSetDelay(Session& session, const Args& args);
int cmdTMod(Session& session, const Args& args);

// The commands above with their usage lines.
QList<CommandSpec> modelCommands();

class Output;
// Each result as the commands print it: the values in JSON (numbers as numbers,
// "outcome" a lower_snake_case word), the window's texts under "display", and
// "Label: text" lines on a terminal.
void putAutoSpan(Output& out, const AutoSpanResult& run);
void putSonicDelay(Output& out, const SonicDelayMeasurement& measurement);
void putClockAdjustment(Output& out, const ClockAdjustment& adjustment);
QString outcomeWord(AutoSpanOutcome outcome);
QString outcomeWord(ParameterOutcome outcome);

} // namespace orvant::cli
