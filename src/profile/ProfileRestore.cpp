#include "profile/ProfileRestore.h"

#include "device/Models.h"

#include <algorithm>

namespace orvant {

namespace {

QString orNone(const std::optional<QString>& text)
{
    return text ? *text : QStringLiteral("none");
}

QString numberOrNone(const std::optional<double>& value)
{
    return value ? QString::number(*value) : QStringLiteral("none");
}

QString modelText(const std::optional<int>& code)
{
    return code ? ModelCaption(*code) : QStringLiteral("none");
}

// What makes the file another detector's: its model, its gas or its range.
// Any of them differing means the levels and masks mean something else there.
QStringList otherDetector(const Identification& file, const Identification& device)
{
    QStringList found;
    const auto line = [&found](const QString& what, const QString& a, const QString& b) {
        found << QStringLiteral("%1: %2 (file) %3 (device)").arg(what, a, b);
    };
    if (file.model != device.model) {
        // The early Gorvane shares its name with the Gorvane: then the code tells them apart.
        if (modelText(file.model) != modelText(device.model))
            line(QStringLiteral("model"), modelText(file.model), modelText(device.model));
        else
            line(QStringLiteral("model code"), numberOrNone(file.modelCode()), numberOrNone(device.modelCode()));
    }
    if (file.gas != device.gas)
        line(QStringLiteral("gas"), orNone(file.gas), orNone(device.gas));
    if (file.range != device.range)
        line(QStringLiteral("range"), numberOrNone(file.range), numberOrNone(device.range));
    return found;
}

bool hasSettings(const Profile& p)
{
    return std::any_of(p.settings.begin(), p.settings.end(), [](const std::optional<int>& v) { return v.has_value(); });
}

// A section asked for that only one side has: the file cannot be put back as
// asked, and half of it is not what was asked either.
QStringList missingSections(const Profile& file, const Profile& device, const ProfileSections& only)
{
    struct Part {
        ProfileSection section;
        bool inFile;
        bool inDevice;
        const char* deviceLacks;
    };
    const Part parts[] = {
        {ProfileSection::Settings, hasSettings(file), hasSettings(device), "the device's settings were not read"},
        {ProfileSection::Logger, file.logger.has_value(), device.logger.has_value(), "the device has no data logger"},
        {ProfileSection::Driver, file.driver.has_value(), device.driver.has_value(), "the device has no sensor driver"},
    };
    QStringList found;
    for (const Part& part : parts) {
        if (!only.has(part.section) || part.inFile == part.inDevice)
            continue;
        const QString name = sectionName(part.section);
        if (part.inFile)
            found << QStringLiteral("the profile has a %1 section but %2").arg(name, QLatin1String(part.deviceLacks));
        else
            found << QStringLiteral("the profile has no %1 section but the device has one").arg(name);
    }
    return found;
}

bool isCalibration(Setting s)
{
    return s == Setting::Zero || s == Setting::Span;
}

void planSettings(const Profile& file, const Profile& device, const RestoreOptions& options, RestorePlan& plan)
{
    const int model = device.device.model.value_or(-1);
    for (const SettingInfo& info : settingTable()) {
        const Setting s = info.setting;
        if ((isCalibration(s) && !options.withCalibration) || !settingOffered(s, model))
            continue;
        if (file.setting(s) && file.setting(s) != device.setting(s))
            plan.settings.append({s, *file.setting(s)});
    }
}

// The block goes in as the logger's write queue takes it: pairs at even
// offsets. Only its configuration is the file's to give: the erase marker and
// offsets 37 to 63 stay as this logger has them (a pair that straddles 36 and
// 37 carries the logger's own byte back). A new buffer type takes effect when
// the logger restarts, so the pair holding it goes last, and the restart
// follows it with every other pair already in place.
void planLogger(const ParamBlock& file, const ParamBlock& device, RestorePlan& plan)
{
    const ParamBlock wanted = WithConfiguration(device, file);
    for (int address = 0; address < lpb::kSize; address += 2)
        if (wanted[address] != device[address] || wanted[address + 1] != device[address + 1])
            plan.logger.append({address, wanted[address], wanted[address + 1]});
    plan.loggerResetAfter = file.bufferType() != device.bufferType();
    if (plan.loggerResetAfter && !plan.logger.isEmpty() && plan.logger.front().address == lpb::FLG)
        plan.logger.move(0, plan.logger.size() - 1);
}

} // namespace

RestorePlan planRestore(const Profile& file, const Profile& device, const RestoreOptions& options)
{
    RestorePlan plan;
    const QStringList other = otherDetector(file.device, device.device);
    if (!other.isEmpty()) {
        plan.refusal = QStringLiteral("The profile is for another detector: ") + other.join(QStringLiteral("; "));
        return plan;
    }
    const QStringList missing = missingSections(file, device, options.only);
    if (!missing.isEmpty()) {
        plan.refusal = QStringLiteral("The profile does not fit this detector: ") + missing.join(QStringLiteral("; "));
        return plan;
    }
    if (file.device.version != device.device.version) {
        const auto text = [](const std::optional<Identification::Version>& v) {
            return v ? VersionText(*v) : QStringLiteral("an unknown version");
        };
        plan.warnings << QStringLiteral("The profile was saved from firmware %1; the device runs %2")
                             .arg(text(file.device.version), text(device.device.version));
    }
    if (options.only.settings)
        planSettings(file, device, options, plan);
    if (options.only.logger && file.logger && device.logger)
        planLogger(*file.logger, *device.logger, plan);
    if (options.only.driver && file.driver && device.driver && *file.driver != *device.driver)
        plan.driver = file.driver;
    for (const ProfileDifference& d : compareProfiles(file, device, options.only))
        if (restoreCovers(d, options))
            plan.changes.append(d);
    return plan;
}

bool restoreCovers(const ProfileDifference& d, const RestoreOptions& options)
{
    if (!d.restorable)
        return false;
    if (d.section == sectionName(ProfileSection::Settings)) {
        const bool calibration = d.field == QLatin1String(settingInfo(Setting::Zero).key)
                                 || d.field == QLatin1String(settingInfo(Setting::Span).key);
        return options.only.settings && (options.withCalibration || !calibration);
    }
    if (d.section == sectionName(ProfileSection::Logger))
        return options.only.logger;
    if (d.section == sectionName(ProfileSection::Driver))
        return options.only.driver;
    return false;
}

} // namespace orvant
