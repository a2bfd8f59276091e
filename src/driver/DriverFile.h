#pragma once

#include "driver/DriverImage.h"

#include <QString>
#include <QStringList>

#include <bitset>
#include <utility>
#include <vector>

namespace orvant {

class Messages;

// Driver files: Intel HEX text ("pch"), records inside 0xF700 to 0xF7FF.
namespace drivertext {
inline QString ok() { return QStringLiteral("OK"); }
inline QString cannotOpen() { return QStringLiteral("Unable to open specified driver file"); }
inline QString illegalRange() { return QStringLiteral("Illegal memory range in specified driver file"); }
inline QString overwrite() { return QStringLiteral("File exists. Overwrite?"); }
inline QString cannotWrite() { return QStringLiteral("Unable to write specified driver file"); }
inline QString badChecksum() { return QStringLiteral("Original checksum was bad"); }
inline QString noResponse() { return QStringLiteral("No device response"); }
inline QString handshakeError() { return QStringLiteral("Handshake error"); }
inline QString readUnconfirmed() { return QStringLiteral("Read error"); }
} // namespace drivertext

// The name a driver file is opened or written under: "pch" is added to a name
// without any "." ("-", standard output, stays as it is).
QString DriverFileName(const QString& fileName);

// Which bytes of the block a driver file's records named, and whether it ended
// with the end-of-file record. A file cut short at a record boundary still reads
// without fault; only this tells it from a whole one.
struct DriverFileCoverage {
    std::bitset<driver::kSize> present;
    bool endRecord = false;
    bool complete() const { return present.all(); }
};

// Import. Bytes not named by any record are 0xFF. `image` is replaced only when
// the whole file was read without fault; otherwise it is left as it was and the
// reason is returned: "Unable to open specified driver file", "Illegal HEX file
// format" or "Illegal memory range in specified driver file". "OK" on success.
// On a failure *problem (when given) holds the file's path and why: it could not
// be read ("gas.pch: no such file"), or which line was refused and what is wrong
// with it ("gas.pch: line 3: record checksum wrong").
QString LoadDriverFile(const QString& fileName, DriverImage& image, QString* problem = nullptr,
                       DriverFileCoverage* coverage = nullptr);

// Import, typed: what became of the file and the image it gave.
enum class DriverLoadOutcome {
    Loaded,     // read without fault (see `coverage` for whether it was whole)
    CannotOpen, // "Unable to open specified driver file"
    BadFormat,  // a line that is no HEX record ("Illegal HEX file format")
    BadRange,   // a record outside F700 to F7FF
};
struct DriverFileLoad {
    DriverLoadOutcome outcome = DriverLoadOutcome::CannotOpen;
    QString reason;  // the wizard's message: "OK" or the failure
    QString problem; // on a failure: the file's path and why ("gas.pch: line 3: ...")
    DriverImage image{}; // bytes no record named are 0xFF
    DriverFileCoverage coverage;
    bool ok() const { return outcome == DriverLoadOutcome::Loaded; }
};
[[nodiscard]] DriverFileLoad LoadDriver(const QString& fileName);

// The device addresses no record named, as runs of first and last address.
std::vector<std::pair<int, int>> MissingAddresses(const DriverFileCoverage& coverage);

// Those runs as text: "F780 to F7FF", single addresses alone, runs joined by ", ".
QString MissingText(const DriverFileCoverage& coverage);

// Why a cut file must not be taken: its missing bytes would go into the detector
// as 0xFF. "gas.pch is incomplete: no data for F780 to F7FF (the file has no end
// record)"; the part in brackets only when the end-of-file record is missing.
QString IncompleteText(const QString& fileName, const DriverFileCoverage& coverage);

// The lines Export writes: sixteen records of sixteen bytes from F700, then the
// end-of-file record.
QStringList DriverFileLines(const DriverImage& image);

// Export, typed. An existing file is overwritten only when the technician
// answers Yes to "File exists. Overwrite?"; the new file is written beside it
// and renamed into place, so a failure leaves the old one as it was.
enum class SaveOutcome { Saved, Declined, CannotWrite };
struct DriverFileSave {
    SaveOutcome outcome = SaveOutcome::CannotWrite;
    QString name;   // the name written under ("pch" added)
    QString reason; // CannotWrite: the file and the system's reason ("x.pch: No space left on device")
};
[[nodiscard]] DriverFileSave SaveDriver(const QString& fileName, const DriverImage& image, Messages& messages);

// Export. An existing file is overwritten only when the technician answers Yes to
// "File exists. Overwrite?"; the new file is written beside it and renamed into
// place, so a failure leaves the old one as it was. Returns "OK" when written, an
// empty text when the technician declined, else "Unable to write specified driver
// file" with the reason after a line break.
QString SaveDriverFile(const QString& fileName, const DriverImage& image, Messages& messages);

} // namespace orvant
