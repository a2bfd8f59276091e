#pragma once

#include "cli/Args.h"

namespace orvant::cli {

class Session;

// orvant-cli logger status | params | download FILE [--append] | erase [--fast]
//                 | restore | reset | sync-clock | suspend | resume
//
// Identifies the device and connects to its data logger first, as the window's
// polling does, and holds the line for the whole command. status and params show
// what the logger window's status frame and option frames show (--json: one
// object with lower_snake_case keys, numbers as numbers, times as ISO 8601 with
// their offset, enums as lower_snake_case words, and the window's texts under
// "display").
// download, erase and restore run the logger window's operations with their
// texts; the columns, delimiter and "No prompts" come from orvant.cfg. The
// question after a record that cannot be read (skip it and go on?), the
// restore question and the erase question (asked here only: the window erases
// at once) are answered by --yes, else declined. Ctrl-C stops a download
// or erase between records; the logger is resumed and the exit status is 130.
//
// With --json the access operations give "status" (the final text),
// "outcome" (done, incomplete, stopped, cancelled, failed), "records_done"
// (records read or erased), "samples_written", "skipped_records" and
// "bad_records" (numbered from 1, as in the texts) and "left_suspended": the
// logger's state read back after the command, whoever suspended it (null when
// it could not be read).
//
// Exit status: 0 done, 1 the device, the logger or the file failed (or records
// were skipped or bad), 2 bad usage, 130 interrupted.
int cmdLogger(Session& session, const Args& args);

// The command with its options and usage lines.
CommandSpec loggerCommand();

} // namespace orvant::cli
