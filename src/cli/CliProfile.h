#pragma once

#include "cli/Args.h"

#include <QList>

namespace orvant::cli {

// orvant-cli backup FILE [--only LIST]
//            diff FILE [--only LIST]
//            restore FILE [--only LIST] [--with-calibration] [--dry-run]
//
// A device profile: what a detector is set to, kept in a JSON file. LIST names
// the sections taken, any of settings, logger, driver (all by default; a
// section the file or the device does not have is left out). Each command
// identifies the device from scratch and holds the line throughout.
//
// backup reads every section asked for and writes the file through the one
// file writer ("-" is standard output); an existing file is replaced only with
// --yes, and no file is written when a section could not be read (exit 1).
//
// diff prints one line for each field where the file and the device differ
// ("alarm: 250 (file) 200 (device)"); with --json {"equal", "differences"},
// which is the result also when they differ. Exit 0 equal, 1 different (or the
// device failed), 2 a bad file.
//
// restore refuses a profile of another model, gas or range before anything is
// written (exit 1), warns of another firmware version, and writes only what
// differs: settings (zero and span only with --with-calibration), then the
// logger's parameter block through its write queue, then the sensor driver
// through the wizard's install. It asks first (--yes answers); --dry-run shows
// what would be written and writes nothing. Each write is printed with how it
// went, then what still differs after reading the device back, which must be
// nothing for exit 0. A write that fails ends the restore there: the report
// says what was and was not written, and a second restore completes it.
QList<CommandSpec> profileCommands();

} // namespace orvant::cli
