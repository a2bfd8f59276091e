#pragma once

#include "link/CalibrationRecord.h"

namespace orvant {

// Writes the calibration certificate of `record` to `path` through the one
// file writer: a PDF page for a name ending in .pdf, else the HTML page.
// Empty when written, else "<file>: <reason>". A PDF needs a Gui application
// (the offscreen platform is enough).
QString writeCertificate(const QString& path, const CalibrationRecord& record);

} // namespace orvant
