#pragma once

#include "device/AutoSpan.h"
#include "device/Identification.h"
#include "link/CalibrationRecord.h"
#include "link/ServiceLog.h"

namespace orvant {

// The detector as the service log names it: model, version, part number and
// checksums as the window shows them ("" for what was not read).
ServiceEntry::Device serviceDevice(const Identification& id);

// The calibration an auto-span made, for the service log and a certificate:
// readings and the target in the device's units (reading units times the
// resolution; reading units where the resolution was not read).
CalibrationRecord calibrationRecord(const AutoSpanResult& run, const Identification& id, const QString& port);

} // namespace orvant
