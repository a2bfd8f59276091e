#pragma once

#include "cli/Args.h"

#include <QString>

namespace orvant::cli {

struct Options;

// Several --port options: a production bench with one detector on each port.
// The command runs on every port at once, one orvant-cli process per port (each
// with its own line, settings and Ctrl-C handling), and the results come back
// per port: text lines marked "PORT: ", with --json one array of the ports'
// objects (each with "port" and "exit"); streams pass every line on as it
// comes. On a terminal one progress line per port is kept up to date on
// stderr. The exit status is 0 only when every port succeeded; otherwise 130
// when any port was interrupted, else 2 when any had bad usage, else 1.
int runOnEachPort(const Options& options, const Args& args, const CommandSpec& command);

// The most ports one run takes.
constexpr int kMaxPorts = 32;

// A port's name in a file name: the path without "/dev/", "/" as "-"
// ("/dev/ttyUSB0" is "ttyUSB0", "/dev/pts/3" is "pts-3").
QString portTag(const QString& port);

// --- a child's side ----------------------------------------------------------
// True when this process runs for a parent that draws the progress lines; the
// progress is then sent to it as marked lines on stderr.
bool progressToParent();
void sendProgress(const QString& text, long done, long total);

// Async-signal-safe: passes Ctrl-C (or TERM) on to every port's process, which
// stops at its next transaction boundary.
void forwardInterrupt();

} // namespace orvant::cli
