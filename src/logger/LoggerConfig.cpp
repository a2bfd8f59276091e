#include "logger/LoggerConfig.h"

#include "config/Config.h"
#include "logger/Logger.h"

namespace orvant {

namespace {
constexpr const char* kColumnKeys[] = {"LC", "LD", "LR", "LS", "LT", "LL"};
} // namespace

void applyLoggerConfig(const Config& config, LoggerView& view)
{
    view.TxtLoggerFile = config.text("LN");
    view.TxtLFDelimiter = config.text("LX");
    for (std::size_t i = 0; i < view.ChkLoggerFile.size(); ++i)
        view.ChkLoggerFile[i] = config.number(kColumnKeys[i]) != 0;
    view.OptFileMode = config.number("LM") != 0 ? 1 : 0;
    view.ChkPrompt = config.number("LP") != 0;
    view.ChkFastErase = config.number("LE") != 0;
}

void collectLoggerConfig(const LoggerView& view, Config& config)
{
    config.collect("LN", view.TxtLoggerFile);
    config.collect("LX", view.TxtLFDelimiter);
}

} // namespace orvant
