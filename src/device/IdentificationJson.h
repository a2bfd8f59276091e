#pragma once

#include "device/Identification.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace orvant {

// The identification as values under lower_snake keys, the one form orvant-cli's
// identify and the device profiles both use: "model" (the model's name) and
// "model_code" (a number, 0.8 for the early Gorvane), "version" ("1.7.1"), the
// checksums as the hex texts the window shows ("A1B4", "F8"), "gas", "resolution",
// "range", "units", "comms_resolution", "part_number" (leading blank kept), and
// the model's own values: the Gorvane's "tma" (hex text) and "tmod" (per cent),
// the Echilon's "bdl" and "bsl". A value not read is null; the settings block
// is not included.
QJsonObject identificationJson(const Identification& id);

// Reads back what identificationJson wrote. Each key present is checked and
// taken; a key absent or null leaves its value unread; unknown keys are passed
// over; "model", the name, must agree with "model_code". On a bad value: nothing,
// with `error` naming the key ("code_checksum: \"A1G4\" is not 4 hex digits").
std::optional<Identification> identificationFromJson(const QJsonObject& json, QString& error);

} // namespace orvant
