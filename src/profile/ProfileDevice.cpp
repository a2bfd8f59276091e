#include "profile/ProfileDevice.h"

#include "device/Detector.h"
#include "device/Models.h"
#include "driver/DriverWizard.h"
#include "link/Link.h"
#include "logger/Logger.h"

#include <QJsonArray>

#include <algorithm>
#include <utility>

namespace orvant {

namespace {

const QString kSettings = QStringLiteral("settings");
const QString kLogger = QStringLiteral("logger");
const QString kDriver = QStringLiteral("driver");

// How far a read or a restore has got, in steps of the whole operation.
struct Steps {
    ProfileDevice& device;
    int total = 0;
    void operator()(const QString& text, int done) const
    {
        if (device.progress)
            device.progress(text, done, total);
    }
};

// --- reading --------------------------------------------------------------------

// Identifies the device from scratch: a profile must hold what the device
// holds now, not what an earlier identification read (a restore has just
// changed its settings and perhaps its sensor driver). The logger connection
// is left as it is. Empty when identified, else why not.
QString identifyAfresh(Detector& detector)
{
    auto forgetLogger = std::exchange(detector.hooks.forgetLogger, {});
    detector.CmdRefresh_Click();
    detector.hooks.forgetLogger = std::move(forgetLogger);
    const IdentifyResult identified = detector.identify();
    if (identified.outcome == IdentifyResult::Outcome::Failed)
        return QStringLiteral("Identification failed: ") + identified.reason;
    return identified.ok() ? QString() : identified.reason;
}

// The settings the model offers, as identification read them.
QString readSettings(const Detector& detector, Profile& profile)
{
    for (Setting s : kAllSettings) {
        if (!settingOffered(s, detector.modelCode()))
            continue;
        const std::optional<int> value = detector.settingValue(s);
        if (!value)
            return QStringLiteral("The setting %1 could not be read").arg(QLatin1String(settingInfo(s).key));
        profile.setting(s) = value;
    }
    return {};
}

// The logger's parameter block read from the logger now. No logger answering
// means the device has none: the profile has no logger section.
QString readLoggerBlock(Logger& logger, Profile& profile)
{
    if (!logger.LoggerPresent())
        logger.InitLogger();
    if (!logger.LoggerPresent())
        return {};
    if (logger.ReadLoggerLPB())
        return QStringLiteral("The logger's parameter block could not be read");
    profile.logger = logger.mirror();
    return {};
}

// The Gorvane's sensor driver, read as the wizard's Peek reads it; the device
// is taken out of programming mode whatever the read did.
QString readDriverImage(ProfileDevice& device, Profile& profile, const Steps& steps, int done)
{
    if (!device.detector.accessUnlocked())
        return QStringLiteral("The sensor driver cannot be read: the access code (DP) does not unlock it; --only "
                              "settings,logger leaves it out");
    auto progress = std::exchange(device.driver.progress, [&](const QString& text, int page, int) {
        steps(QStringLiteral("Sensor driver: ") + text, done + page);
    });
    const ReadResult read = device.driver.read();
    const bool left = device.driver.god().LeaveProgrammingMode();
    device.driver.progress = std::move(progress);
    if (!read.ok())
        return QStringLiteral("The sensor driver could not be read: ") + read.reason;
    if (!left)
        return GodProtocol::stillProgrammingText();
    profile.driver = read.image;
    return {};
}

ProfileRead failedRead(const QString& reason)
{
    ProfileRead r;
    r.reason = reason;
    return r;
}

} // namespace

ProfileRead readDeviceProfile(ProfileDevice& device, const ProfileSections& which)
{
    Steps steps{device, 1};
    steps(QStringLiteral("Identifying the device"), 0);
    if (const QString why = identifyAfresh(device.detector); !why.isEmpty())
        return failedRead(why);

    Profile profile;
    profile.saved = QDateTime::currentDateTime();
    profile.port = device.port;
    profile.device = device.detector.identification();
    if (which.settings)
        if (const QString why = readSettings(device.detector, profile); !why.isEmpty())
            return failedRead(why);

    const bool withDriver = which.driver && device.detector.modelCode() == model::kGorvane;
    steps.total = 1 + (which.logger ? 1 : 0) + (withDriver ? driver::kPages : 0);
    int done = 1;
    if (which.logger) {
        steps(QStringLiteral("Reading the logger's parameter block"), done);
        if (const QString why = readLoggerBlock(device.logger, profile); !why.isEmpty())
            return failedRead(why);
        ++done;
    }
    if (withDriver) {
        steps(QStringLiteral("Reading the sensor driver"), done);
        if (const QString why = readDriverImage(device, profile, steps, done); !why.isEmpty())
            return failedRead(why);
        done += driver::kPages;
    }
    steps(QStringLiteral("Read"), done);
    ProfileRead r;
    r.profile = std::move(profile);
    return r;
}

QString restoreStepField(const RestoreStep& step)
{
    return step.section == kSettings ? step.field : step.section + QLatin1Char('.') + step.field;
}

namespace {

// --- restoring ------------------------------------------------------------------

QString pairText(int data1, int data2)
{
    return HexConv(data1, 2) + QLatin1Char(' ') + HexConv(data2, 2);
}

// The device's value of a field as the plan found it; null where it has none.
QJsonValue deviceValue(const RestorePlan& plan, const QString& section, const QString& field)
{
    for (const ProfileDifference& d : plan.changes)
        if (d.section == section && d.field == field)
            return d.device;
    return QJsonValue::Null;
}

// The checksum the device's driver image carries, from the image the plan
// found on it (the checksums alone may agree: bytes 254 and 255 lie outside).
QJsonValue deviceChecksum(const RestorePlan& plan)
{
    const QByteArray image = QByteArray::fromHex(deviceValue(plan, kDriver, QStringLiteral("image")).toString().toLatin1());
    if (image.size() != driver::kSize)
        return deviceValue(plan, kDriver, QStringLiteral("checksum"));
    DriverImage held{};
    std::copy(image.begin(), image.end(), held.begin());
    return HexConv(StoredChecksum(held), 4);
}

// Every write of the plan, in its order, none tried yet.
QList<RestoreStep> plannedSteps(const RestorePlan& plan, ProfileDevice& device)
{
    QList<RestoreStep> steps;
    for (const auto& [setting, value] : plan.settings) {
        const QString key = QLatin1String(settingInfo(setting).key);
        steps.append({kSettings, key, settingJson(setting, device.detector.settingValue(setting)),
                      settingJson(setting, value), RestoreStep::Outcome::NotTried, {}});
    }
    const ParamBlock& held = device.logger.mirror();
    for (const LoggerPairWrite& pair : plan.logger)
        steps.append({kLogger, QStringLiteral("lpb_%1").arg(pair.address), pairText(held[pair.address], held[pair.address + 1]),
                      pairText(pair.data1, pair.data2), RestoreStep::Outcome::NotTried, {}});
    if (plan.driver)
        steps.append({kDriver, QStringLiteral("image"), deviceChecksum(plan), HexConv(StoredChecksum(*plan.driver), 4),
                      RestoreStep::Outcome::NotTried, {}});
    return steps;
}

// Marks the step as it went: empty `failure` for written.
QString settle(RestoreStep& step, const QString& failure)
{
    step.outcome = failure.isEmpty() ? RestoreStep::Outcome::Written : RestoreStep::Outcome::Failed;
    step.reason = failure;
    return failure;
}

QString writeSettingStep(Detector& detector, Setting setting, int value)
{
    const SettingWrite w = detector.writeSetting(setting, value);
    if (w.ok())
        return {};
    if (w.outcome == WriteOutcome::ConfirmFailed)
        return QStringLiteral("written; not confirmed: ") + w.reason;
    return w.reason.isEmpty() ? QStringLiteral("Error during write") : w.reason;
}

// One pair through the logger's write queue, served at once, so a failure
// names the pair and nothing after it goes out.
QString writeLoggerStep(Logger& logger, const LoggerPairWrite& pair, bool resetAfter)
{
    if (logger.WriteLPB(pair.address, pair.data1, pair.data2, resetAfter))
        return QStringLiteral("the logger's write queue refused the pair at %1").arg(pair.address);
    logger.ServiceLPBWrites();
    if (logger.ChkWriteLPB() > 0)
        return resetAfter ? QStringLiteral("Error during write (or the logger's restart after it)")
                          : QStringLiteral("Error during write");
    return {};
}

// The driver through the wizard's install, which checks the image first and
// reads back every page; the device leaves programming mode afterwards. A
// driver installed in a device that then stays in programming mode is
// written, and still ends the restore.
QString writeDriverStep(ProfileDevice& device, const DriverImage& image, const Steps& steps, int done, RestoreStep& step)
{
    auto progress = std::exchange(device.driver.progress, [&](const QString& text, int page, int) {
        steps(QStringLiteral("Sensor driver: ") + text, done + page);
    });
    const InstallResult installed = device.driver.install(image, InstallRules{true, true});
    const bool left = device.driver.god().LeaveProgrammingMode();
    device.driver.progress = std::move(progress);
    if (!installed.ok())
        return settle(step, installed.reason);
    settle(step, {});
    step.reason = left ? QString() : GodProtocol::stillProgrammingText();
    return step.reason;
}

// Runs the steps in order and stops at the first that fails or at a stop
// request; the reason, or empty when every step was written.
QString writeSteps(const RestorePlan& plan, ProfileDevice& device, QList<RestoreStep>& steps, Link& link)
{
    const Steps progress{device, static_cast<int>(plan.settings.size() + plan.logger.size()) + (plan.driver ? driver::kPages : 0)};
    int done = 0;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        RestoreStep& step = steps[i];
        if (link.stopRequested()) {
            const QString why = QStringLiteral("Stopped before ") + restoreStepField(step);
            link.noteStopped(why);
            return why;
        }
        progress(QStringLiteral("Writing ") + restoreStepField(step), done);
        QString failure;
        if (i < plan.settings.size()) {
            const auto& [setting, value] = plan.settings[i];
            failure = settle(step, writeSettingStep(device.detector, setting, value));
            ++done;
        } else if (const qsizetype pair = i - plan.settings.size(); pair < plan.logger.size()) {
            const bool last = pair == plan.logger.size() - 1;
            failure = settle(step, writeLoggerStep(device.logger, plan.logger[pair], plan.loggerResetAfter && last));
            ++done;
        } else {
            failure = writeDriverStep(device, *plan.driver, progress, done, step);
            done += driver::kPages;
        }
        if (!failure.isEmpty())
            return restoreStepField(step) + QStringLiteral(": ") + failure;
    }
    return {};
}

// The sections a restore wrote and reads back: those asked for that the file has.
ProfileSections restoredSections(const Profile& file, const RestoreOptions& options)
{
    ProfileSections back;
    back.settings = options.only.settings;
    back.logger = options.only.logger && file.logger.has_value();
    back.driver = options.only.driver && file.driver.has_value();
    return back;
}

// What still differs after the writes among the fields the restore puts right
// (zero and span only with the calibration, never the identification).
QList<ProfileDifference> stillDifferent(const Profile& file, const Profile& back, const ProfileSections& which,
                                        const RestoreOptions& options)
{
    QList<ProfileDifference> remaining;
    for (const ProfileDifference& d : compareProfiles(file, back, which))
        if (restoreCovers(d, options))
            remaining.append(d);
    return remaining;
}

// Reads the restored sections back into `result.remaining`; the reason when
// the device could not be read or still differs.
QString readBack(const Profile& file, const RestoreOptions& options, ProfileDevice& device, RestoreResult& result)
{
    const ProfileSections which = restoredSections(file, options);
    const ProfileRead back = readDeviceProfile(device, which);
    if (!back.ok())
        return QStringLiteral("The device could not be read back: ") + back.reason;
    result.remaining = stillDifferent(file, *back.profile, which, options);
    if (result.remaining.isEmpty())
        return {};
    const qsizetype n = result.remaining.size();
    return QStringLiteral("The device read back differs from the profile in %1 %2")
        .arg(n)
        .arg(n == 1 ? QStringLiteral("field") : QStringLiteral("fields"));
}

// A write whose reply was lost may have gone in all the same: a failed step
// the read back finds in place says so, so the report does not leave the
// technician to wonder why the field is not among those still differing.
void noteFailedStepsInPlace(RestoreResult& result)
{
    for (RestoreStep& step : result.steps) {
        if (step.outcome != RestoreStep::Outcome::Failed)
            continue;
        const bool differs = std::any_of(result.remaining.begin(), result.remaining.end(), [&step](const ProfileDifference& d) {
            return d.section == step.section && (step.section != kSettings || d.field == step.field);
        });
        if (!differs)
            step.reason += QStringLiteral("; read back, the device holds the profile's value");
    }
}

// The restore's own service log entry: what it wrote (each write also left
// its own entry), what it did not, and how it ended.
void logRestore(Link& link, ServiceRecord& record, const ProfileDevice& device, const RestoreResult& result)
{
    QJsonArray notWritten;
    for (const RestoreStep& step : result.steps) {
        if (step.outcome == RestoreStep::Outcome::Written)
            record.change(restoreStepField(step), step.before, step.after);
        else
            notWritten.append(restoreStepField(step));
    }
    record.details()[QStringLiteral("file")] = device.file;
    record.details()[QStringLiteral("not_written")] = notWritten;
    QJsonArray remaining;
    for (const ProfileDifference& d : result.remaining)
        remaining.append(differenceJson(d));
    record.details()[QStringLiteral("remaining")] = remaining;
    const ServiceEntry::Outcome outcome = result.ok() ? ServiceEntry::Outcome::Done
                                          : Link::interrupted() || link.stopRequested() ? ServiceEntry::Outcome::Interrupted
                                                                                        : ServiceEntry::Outcome::Failed;
    link.logService(record, outcome, result.reason);
}

} // namespace

RestoreResult applyRestore(const RestorePlan& plan, const Profile& file, const RestoreOptions& options,
                           ProfileDevice& device)
{
    RestoreResult result;
    if (plan.refused()) {
        result.outcome = RestoreResult::Outcome::Refused;
        result.reason = plan.refusal;
        return result;
    }
    Link& link = device.logger.io().link();
    // The entry names the detector as it was before the restore: each write,
    // and the read back, name it anew.
    ServiceRecord record = link.serviceRecord(QStringLiteral("profile_restore"));
    result.steps = plannedSteps(plan, device);
    QString failure = writeSteps(plan, device, result.steps, link);
    // After a failed write the device is read back all the same, so the
    // report shows where it stands; not after a stop, which asked for an end.
    if (!link.stopRequested()) {
        const QString differs = readBack(file, options, device, result);
        if (failure.isEmpty())
            failure = differs;
        else if (differs.isEmpty() || !result.remaining.isEmpty())
            noteFailedStepsInPlace(result);
    }
    result.outcome = failure.isEmpty() ? RestoreResult::Outcome::Restored : RestoreResult::Outcome::Failed;
    result.reason = failure;
    if (!result.steps.isEmpty())
        logRestore(link, record, device, result);
    return result;
}

} // namespace orvant
