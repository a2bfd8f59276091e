#pragma once

#include "sim/SimFault.h"
#include "sim/SimLogger.h"
#include "sim/SimModels.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvant {

// The orvant-sim command line.
struct SimOptions {
    SimModel model = SimModel::Axilon;
    QString linkPath;   // --link: a symbolic link to the pseudo-terminal
    QString serialPath; // --serial: serve on this serial device instead of a pseudo-terminal
    int baud = 2400;
    bool timing = false;
    int latencyMs = 0; // --latency: a USB adapter's latency timer on the bytes sent
    bool silent = false;
    int overRangeEvery = 0; // every nth reading read reports out of range; 0 never
    std::vector<SimFault> faults;
    // Calibration conditions: reference gas (reading units per span unit) with
    // the sensor's settling time, and the comms resolution with its noise.
    std::optional<double> referenceGas;
    int settleMs = 0;
    std::optional<int> commsResolution;
    int commsJitter = 0;
    SimLoggerOptions logger;
    // --write-count: a file that always holds the number of writes the device
    // has taken, for a test that checks an operation wrote nothing.
    QString writeCountPath;
    bool help = false;
    bool version = false;
};

QString simUsage();

class SimDevice;
// Puts the calibration conditions of the options on the device.
void applySimCalibration(SimDevice& device, const SimOptions& options);

// Parses the arguments after the program name. Options may come in any order,
// as "--name value" or "--name=value". On bad usage returns nothing and puts a
// one-line reason naming the word at fault into *error.
std::optional<SimOptions> parseSimArguments(const QStringList& args, QString* error);

// The termios speed constant of a standard line rate; nothing for other rates.
std::optional<unsigned> serialSpeed(int baud);

} // namespace orvant
