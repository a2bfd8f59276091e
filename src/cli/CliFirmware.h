#pragma once

#include "cli/Args.h"
#include "cli/CliProgress.h"

#include <QString>

namespace orvant::cli {


// orvant-cli firmware load FILE | program FILE | upload OUT.hex | verify FILE
//                    [--from HHHH] [--to HHHH] [--force]
//
// load works on the file alone and shows the load result, the three indicators
// and the buffer summary. program, upload and verify identify the device first
// and refuse any model the window does not offer the "Prog" panel for; --force
// skips identification (a damaged identification block). upload also needs the
// access code in the configuration (DP) and writes the words read back as an
// Intel HEX file. The range defaults to MS and ME of the configuration.
//
// The status text is the last line (stdout on success, stderr on failure).
// Exit status: 0 done (verify: no differences), 1 device, file or verify
// failure, 2 bad usage.
int cmdFirmware(Session& session, const Args& args);

// The command with its options and usage lines.
CommandSpec firmwareCommand();

} // namespace orvant::cli
