#pragma once

#include <QString>

#include <array>

namespace orvant {

class Config;

// The logger window's output options: the data file, its columns ("Sample #",
// "Time/Date", "Reading", "Signal", "TempC", "State"), append or a new file, and
// the "No prompts" and "Fast erase" boxes.
struct LoggerOutputOptions {
    QString file = QStringLiteral("AXLoggerData.txt");
    QString delimiter = QStringLiteral(",");
    std::array<bool, 6> columns{true, true, true, true, true, true};
    bool append = false;
    bool noPrompts = false;
    bool fastErase = false;
};

// The options kept in orvant.cfg: the data file's name (LN), delimiter (LX) and
// columns (LC, LD, LR, LS, LT, LL in column order), the file mode (LM), "No
// prompts" (LP) and "Fast erase" (LE).
LoggerOutputOptions loggerOutputOptions(const Config& config);
// Takes the file name and delimiter back (only when not empty); the boxes are
// stored as they are clicked, through Config::LoggerConfig.
void collectLoggerConfig(const LoggerOutputOptions& options, Config& config);

} // namespace orvant
