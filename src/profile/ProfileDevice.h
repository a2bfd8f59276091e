#pragma once

#include "profile/ProfileRestore.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace orvant {

class Detector;
class DriverWizard;
class Logger;

// The detector's parts a profile is read from and written through. The caller
// holds the line for the whole operation (Link::tryBegin in orvant-cli,
// Link::whenFree in the window).
struct ProfileDevice {
    Detector& detector;
    Logger& logger;
    DriverWizard& driver;
    QString port;
    // A step: its text and how far the operation has got.
    std::function<void(const QString& text, int done, int total)> progress;
    // The profile file a restore comes from, named in its service log entry.
    QString file;
};

// The device read into a profile: identification, then each section `which`
// asks for that the device has, each read from the device afresh.
struct ProfileRead {
    std::optional<Profile> profile;
    QString reason; // why a section could not be read completely
    bool ok() const { return profile.has_value(); }
};
[[nodiscard]] ProfileRead readDeviceProfile(ProfileDevice& device, const ProfileSections& which);

// One write of a restore and how it went.
struct RestoreStep {
    enum class Outcome { Written, Failed, NotTried };
    QString section; // "settings", "logger", "driver"
    QString field;   // "alarm", "lpb_18" (the pair at offset 18), "image"
    QJsonValue before;
    QJsonValue after;
    Outcome outcome = Outcome::NotTried;
    QString reason;
};

// The step's field as a line of the diff names it: the setting's key for a
// setting ("alarm"), else with its section ("logger.lpb_18", "driver.image").
QString restoreStepField(const RestoreStep& step);

struct RestoreResult {
    enum class Outcome {
        Restored, // every write went in and the device read back equals the file
        Failed,   // a write failed or the read back differs: `steps` says what was written
        Refused,  // the plan refused: nothing written
    };
    Outcome outcome = Outcome::Refused;
    QString reason;
    QList<RestoreStep> steps;
    // The device read back after the writes, compared with the file over the
    // sections restored: empty for success.
    QList<ProfileDifference> remaining;
    bool ok() const { return outcome == Outcome::Restored; }
};

// Writes the plan (settings, the logger's block through its write queue, the
// driver through the wizard's install, which checks and verifies it), then
// reads the device back and compares it with `file`. Records one
// "profile_restore" service log entry besides the entries of each write.
[[nodiscard]] RestoreResult applyRestore(const RestorePlan& plan, const Profile& file, const RestoreOptions& options,
                                         ProfileDevice& device);

} // namespace orvant
