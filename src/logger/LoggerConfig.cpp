/*
 * Reads the logger output options from the config and hands the text options back. Each numeric
 * key counts as set when it is nonzero, and the column flags follow the key table's order.
 */
#include "logger/LoggerConfig.h"

#include "config/Config.h"

namespace orvant {

namespace {
// Indexed by column position, so this table must stay as long as LoggerOutputOptions::columns.
constexpr const char* kColumnKeys[] = {"LC", "LD", "LR", "LS", "LT", "LL"};
} // namespace

LoggerOutputOptions loggerOutputOptions(const Config& config)
{
    LoggerOutputOptions o;
    o.file = config.text("LN");
    o.delimiter = config.text("LX");
    for (std::size_t i = 0; i < o.columns.size(); ++i)
        o.columns[i] = config.number(kColumnKeys[i]) != 0;
    o.append = config.number("LM") != 0;
    o.noPrompts = config.number("LP") != 0;
    o.fastErase = config.number("LE") != 0;
    return o;
}

void collectLoggerConfig(const LoggerOutputOptions& options, Config& config)
{
    config.collect("LN", options.file);
    config.collect("LX", options.delimiter);
}

} // namespace orvant
