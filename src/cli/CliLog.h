#pragma once

#include "cli/Args.h"

namespace orvant {
class ServiceLog;
}

namespace orvant::cli {

struct Options;

// orvant-cli log [--since DATE] [--port P] [--model M] [--json]
//
// The service log's entries, oldest first, as a table (--json: one array of
// the entries as they stand in the log). --since takes a date (2026-12-01,
// from its midnight in local time) or a time with its offset; --port and
// --model keep the entries of one detector port or model.
CommandSpec logCommand();

// The log this run writes to and reads: --service-log FILE, none with
// --no-service-log, else the per-user log.
ServiceLog serviceLogOf(const Options& options);

} // namespace orvant::cli
