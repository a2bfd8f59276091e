/*
 * Fills the detector's hook slots with lambdas that capture the logger by reference and forward
 * each call to one logger method.
 */
#include "logger/LoggerTick.h"

#include "device/Detector.h"
#include "logger/Logger.h"

namespace orvant {

void installLoggerHooks(Detector& detector, Logger& logger)
{
    Detector::Hooks& h = detector.hooks;
    h.serviceLoggerRequests = [&logger] { logger.ServiceLoggerRequests(); };
    h.initLogger = [&logger] { logger.InitLogger(); };
    h.refreshLoggerStatus = [&logger] { logger.RefreshLoggerStatus(); };
    h.loggerPresent = [&logger] { return logger.LoggerPresent(); };
    h.forgetLogger = [&logger] { logger.forgetConnection(); };
    // Each flag gets its own worker at the flag's index, and the flag is captured by value so each
    // worker passes its own flag.
    for (int flag = Logger::kClockSet; flag <= Logger::kRecordDump; ++flag)
        h.pendingWorkers[static_cast<std::size_t>(flag)] = [&logger, flag](int argument) {
            logger.ServicePending(flag, argument);
        };
}

} // namespace orvant
