#pragma once

namespace orvant {

class Detector;
class Logger;

// Puts the logger into the detector's polling tick: the request service, the
// connection attempts while no logger is connected, the status refresh, the
// logger's pending services 15 to 19 and the Refresh button. Both must outlive
// the hooks (or have them cleared).
void installLoggerHooks(Detector& detector, Logger& logger);

} // namespace orvant
