#pragma once

#include "sim/SimFault.h"
#include "sim/SimModels.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvant {

// The orvant-sim command line.
struct SimOptions {
    SimModel model = SimModel::Axilon;
    QString linkPath;
    int baud = 2400;
    bool timing = false;
    bool silent = false;
    std::vector<SimFault> faults;
    bool help = false;
};

QString simUsage();

// Parses the arguments after the program name. On bad usage returns nothing
// and puts the reason into *error.
std::optional<SimOptions> parseSimArguments(const QStringList& args, QString* error);

} // namespace orvant
