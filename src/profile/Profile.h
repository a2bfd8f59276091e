#pragma once

#include "device/Identification.h"
#include "device/Settings.h"
#include "driver/DriverImage.h"
#include "logger/ParamBlock.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace orvant {

// A device profile: what a detector is set to, kept in a file so a technician
// can see what changed since, put it back after a sensor swap or a mistake, and
// set up a row of new detectors the same way. It is made from the typed results
// (identification, the logger's parameter block, the driver image) and written
// back through the typed operations, never through display texts.

// The parts of a detector's configuration a profile holds.
enum class ProfileSection { Settings, Logger, Driver };

// Which sections an operation takes (orvant-cli's --only settings,logger,driver).
struct ProfileSections {
    bool settings = true;
    bool logger = true;
    bool driver = true;
    bool has(ProfileSection s) const;
    // "settings,logger" -> those two; nothing for an empty list or an unknown name.
    static std::optional<ProfileSections> parse(const QString& list);
};

// Section names as the file and --only spell them: "settings", "logger", "driver".
QString sectionName(ProfileSection s);

struct Profile {
    static constexpr int kFormatVersion = 1;

    QDateTime saved;
    QString port;
    // Who the device is (model, codes, version, checksums, gas, range,
    // resolution, units, part number) and the values it measured for itself
    // (TMA/TMod, BDL/BSL), kept for reference and never written back. Its
    // settings members are not used: the settings are below.
    Identification device;
    // The settings block by Setting (index = static_cast<int>(Setting)); empty
    // for a setting the model does not have.
    std::array<std::optional<int>, kAllSettings.size()> settings{};
    std::optional<ParamBlock> logger;  // absent: no data logger answered
    std::optional<DriverImage> driver; // absent: the model has no sensor driver block

    std::optional<int>& setting(Setting s) { return settings[static_cast<std::size_t>(s)]; }
    const std::optional<int>& setting(Setting s) const { return settings[static_cast<std::size_t>(s)]; }
};

// The file: one JSON document, "format": "orvant-profile", "version": 1.
QJsonObject profileJson(const Profile& profile);
QByteArray profileDocument(const Profile& profile); // indented, ends with a newline

// A profile file read: the profile, or why the file is bad, naming the field
// ("settings.alarm: 900 is outside 0-500 for the Gorvane").
struct ProfileLoad {
    std::optional<Profile> profile;
    QString error;
    bool ok() const { return profile.has_value(); }
};
ProfileLoad parseProfile(const QByteArray& document);
// Reads and parses `path` ("<file>: <reason>" when it cannot be read).
ProfileLoad loadProfile(const QString& path);

// One field where a profile file and the device differ.
struct ProfileDifference {
    QString section;   // "device", "settings", "logger", "driver"
    // The field's key in its section: "alarm", "sampling_seconds", "image"; a
    // field of a nested object under its dotted path ("reading_trigger.level").
    QString field;
    QJsonValue file;   // as the file writes it; null where the file has none
    QJsonValue device; // the same for the device
    // Identification fields are reported, never written back; nor is a field
    // the file does not hold.
    bool restorable = false;
};

// Every field that differs, section by section in the file's order. Sections
// `which` leaves out are not compared; the values measured per device (TMA,
// BDL, BSL) never are. The logger's block is compared by its named fields,
// and as "bytes" only where the blocks differ in bytes no named field shows
// (or one side has no block); the driver as "image" and "checksum".
QList<ProfileDifference> compareProfiles(const Profile& file, const Profile& device, const ProfileSections& which = {});
// "alarm: 250 (file) 200 (device)"; fields outside the settings carry their
// section ("logger.sampling_seconds: ...").
QString differenceLine(const ProfileDifference& difference);
// {"section", "field", "file", "device"}
QJsonObject differenceJson(const ProfileDifference& difference);

} // namespace orvant
