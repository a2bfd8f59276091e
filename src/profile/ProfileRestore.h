#pragma once

#include "profile/Profile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace orvant {

struct RestoreOptions {
    ProfileSections only;         // --only
    bool withCalibration = false; // zero and span are each sensor's own; only on request
};

// Two bytes of the logger's parameter block, as its write queue takes them.
struct LoggerPairWrite {
    int address = 0;
    int data1 = 0;
    int data2 = 0;
    bool operator==(const LoggerPairWrite&) const = default;
};

// What a restore will write: only the fields that differ, in a safe order
// (settings, then the logger's parameter block, then the driver). Made before
// any byte goes to the device, from the file and the device as read.
struct RestorePlan {
    // Not empty: nothing may be written (another model, gas or range; a
    // section the device does not have). A CO detector's alarm levels must
    // never reach an H2S detector.
    QString refusal;
    QStringList warnings; // another firmware version
    QList<std::pair<Setting, int>> settings;
    // The pairs of the logger's block that differ, by address; when the buffer
    // type changes, the pair holding it (address 0) comes last, so the restart
    // after it finds every other pair in place.
    QList<LoggerPairWrite> logger;
    bool loggerResetAfter = false; // the buffer type changes: it takes effect on a restart
    std::optional<DriverImage> driver;
    // What will change, file against device, for --dry-run and the question asked.
    QList<ProfileDifference> changes;

    bool refused() const { return !refusal.isEmpty(); }
    bool empty() const { return settings.isEmpty() && logger.isEmpty() && !driver; }
};

RestorePlan planRestore(const Profile& file, const Profile& device, const RestoreOptions& options);

// Whether a restore with `options` puts this difference right: a field the
// file holds, of a section asked for, zero and span only with withCalibration.
// What a comparison after a restore finds beyond these (the identification,
// the calibration left alone) the restore left as it is by choice.
bool restoreCovers(const ProfileDifference& difference, const RestoreOptions& options);

} // namespace orvant
