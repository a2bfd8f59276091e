#pragma once

namespace orvant {

class Config;
struct LoggerView;

// The logger window's output options kept in orvant.cfg: the data file's name (LN),
// delimiter (LX) and columns (LC, LD, LR, LS, LT, LL in column order), the file
// mode (LM), "No prompts" (LP) and "Fast erase" (LE).
void applyLoggerConfig(const Config& config, LoggerView& view);
// Takes the file name and delimiter back (only when not empty); the boxes are
// stored as they are clicked, through Config::LoggerConfig.
void collectLoggerConfig(const LoggerView& view, Config& config);

} // namespace orvant
