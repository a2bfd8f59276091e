#pragma once

#include "cli/Args.h"

namespace orvant::cli {

// capture FILE: the window's capture to a file from the command line. The
// device is identified, then polled once a second as the window's timer does;
// the capture step condenses the live values into one line per interval and
// writes it to FILE, flushed, and to stdout (with --json one object a line).
// The options default to the "Capt" panel's settings in orvant.cfg.
//
// Exit status: 0 done, 1 the file could not be opened or written or the device
// stopped answering, 2 bad usage, 130 stopped by Ctrl-C (the file holds every
// line written, each one complete).
int cmdCapture(Session& session, const Args& args);

CommandSpec captureCommand();

} // namespace orvant::cli
