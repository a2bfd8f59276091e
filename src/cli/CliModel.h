#pragma once

#include "cli/Args.h"

#include <QList>

namespace orvant::cli {

// Calibration and the model-specific commands of orvant-cli. Each identifies the
// device first and holds the line for the whole command; the texts are the
// window's ("Span set okay.", "7D", "-0.1%").
//
// autospan TARGET: the auto-span search with reference gas on the sensor, the
//   target in reading units within the model's limits. Exit 0 when the span was
//   set ("Span set okay.", "Closest span set okay."), 1 when the target is
//   refused, out of reach ("Span at maximum", "Span at minimum") or the search
//   was aborted, 130 when Ctrl-C stopped it (the span last written stays).
// set-delay: Echilon only; stores 255 as the zero value, which makes the device
//   measure its sonic delays.
// tmod: Gorvane only; measures the comms resolution ten times and stores the
//   system clock adjustment (TMA) for it.
int cmdAutoSpan(Session& session, const Args& args);
int cmdSetDelay(Session& session, const Args& args);
int cmdTMod(Session& session, const Args& args);

// The commands above with their usage lines.
QList<CommandSpec> modelCommands();

} // namespace orvant::cli
