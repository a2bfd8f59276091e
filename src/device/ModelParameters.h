#pragma once

#include "device/Settings.h"

#include <QString>

#include <optional>
#include <vector>

namespace orvant {

enum class ParameterOutcome {
    Done,
    WrongModel,    // the connected model has no such parameter; nothing on the line
    Refused,       // the value is outside the model's limits; nothing written
    ReadFailed,    // a read failed before anything was written
    WriteFailed,   // the device did not confirm the write
    ConfirmFailed, // written, but reading the result back failed
};

// The Gorvane's system clock adjustment: ten comms resolution readings, their
// average, the adjustment byte written for it and the clock deviation read back.
struct ClockAdjustment {
    std::vector<int> samples;
    std::optional<double> average;
    std::optional<int> tmaWritten;
    std::optional<int> tma;            // the adjustment byte read back
    std::optional<double> tmodPercent; // the clock's deviation from nominal, per cent, one decimal
    ParameterOutcome outcome = ParameterOutcome::WrongModel;
    QString reason;
};

// The Echilon's sonic delay measurement: 255 stored as its zero value makes the
// device measure its delays, which are read afterwards.
struct SonicDelayMeasurement {
    SettingWrite zero;
    std::optional<int> bdl;
    std::optional<int> bsl;
    ParameterOutcome outcome = ParameterOutcome::WrongModel;
    QString reason;
};

} // namespace orvant
