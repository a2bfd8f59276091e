#pragma once

#include "cli/Args.h"

#include <QStringList>

namespace orvant::cli {

// plot FILE --png OUT: the chart of a logger download or a capture file, drawn
// as the desktop program's data chart draws it (the whole file, the value axis
// fitted to the traces, or the device's scale with --scale), written as a PNG
// through the program's one file writer. No device is needed; it is the one
// command that runs as a GUI application (on the offscreen platform).
//
// Exit status: 0 written, 1 FILE has no samples or OUT could not be written
// (the message names the file and why), 2 bad usage.
int cmdPlot(Session& session, const Args& args);

CommandSpec plotCommand();

// Whether orvant-cli's arguments ask for a command that draws (plot), so that
// main() makes a GUI application for it alone. Only a look: the arguments are
// checked when they are run.
bool wantsGui(const QStringList& arguments);

} // namespace orvant::cli
