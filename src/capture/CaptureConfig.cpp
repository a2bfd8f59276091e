/*
 * Builds a CaptureOptions from the numbers and texts stored under the capture keys; any nonzero
 * stored number counts as on.
 */
#include "capture/CaptureConfig.h"

#include "config/Config.h"

namespace orvant {

CaptureOptions CaptureOptionsFromConfig(const Config& config)
{
    using namespace capture_keys;
    CaptureOptions o;
    // Stored as list position plus one, so 1 gives index 0.
    o.intervalIndex = config.number(kInterval) - 1;
    o.averages = config.number(kAverages) != 0;
    for (std::size_t i = 0; i < kColumns.size(); ++i)
        o.columns[i] = config.number(kColumns[i]) != 0;
    o.append = config.number(kAppend) != 0;
    o.fileName = config.text(kFileName);
    o.delimiter = config.text(kDelimiter);
    return o;
}

} // namespace orvant
