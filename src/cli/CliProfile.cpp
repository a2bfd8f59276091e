#include "cli/CliProfile.h"

#include "cli/Cli.h"
#include "cli/CliProgress.h"
#include "device/Detector.h"
#include "device/PendingCommands.h"
#include "driver/DriverWizard.h"
#include "link/Messages.h"
#include "link/SaveFile.h"
#include "link/ServiceLog.h"
#include "logger/Logger.h"
#include "profile/ProfileDevice.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <array>
#include <optional>

namespace orvant::cli {

namespace {

// The detector's parts a profile is read from and written through, set up as
// orvant-cli sets up every device command (memory base, access code, caching).
struct ProfileParts {
    explicit ProfileParts(Session& s)
        : detector(s.link()), logger(s.link(), s.messages(), requests), driver(s.link(), quiet),
          device{detector, logger, driver, QString(), {}, QString()}
    {
        detector.setMemoryBase(s.config().memoryBase());
        detector.setAccessCode(s.config().text("DP"));
        detector.setDataCaching(s.setting("DC"));
    }
    PendingCommands requests; // the logger's requests: no polling tick serves them here
    Detector detector;
    Logger logger;
    RecordedMessages quiet;
    DriverWizard driver;
    ProfileDevice device;
};

int fail(const QString& text, int code = kFailed)
{
    complain(text);
    return code;
}

// The one file a command takes, or a usage error.
std::optional<QString> fileArgument(const QString& command, const Args& args)
{
    if (args.positional.size() != 1 || args.positional[0].trimmed().isEmpty()) {
        usageError(QStringLiteral("%1: one profile file is needed: %1 FILE").arg(command));
        return std::nullopt;
    }
    return args.positional[0];
}

// --only LIST, or every section; nothing (a usage error said) for a bad list.
std::optional<ProfileSections> sectionsOption(const QString& command, const Args& args)
{
    if (!args.has(QStringLiteral("only")))
        return ProfileSections{};
    const auto sections = ProfileSections::parse(args.value(QStringLiteral("only")));
    if (!sections)
        usageError(QStringLiteral("%1 --only: \"%2\" is not a list of settings, logger, driver")
                       .arg(command, args.value(QStringLiteral("only"))));
    return sections;
}

// The sections a diff or a restore takes: those --only names, as named (a
// section named that only one side has is then a difference, or a refusal);
// without --only every section the file has, so a backup made with --only
// leaves the sections it lacks alone.
ProfileSections sectionsOf(const Profile& file, const ProfileSections& only, const Args& args)
{
    if (args.has(QStringLiteral("only")))
        return only;
    ProfileSections which = only;
    which.logger = file.logger.has_value();
    which.driver = file.driver.has_value();
    return which;
}

QJsonArray sectionList(const Profile& profile)
{
    QJsonArray list;
    list.append(sectionName(ProfileSection::Settings));
    if (profile.logger)
        list.append(sectionName(ProfileSection::Logger));
    if (profile.driver)
        list.append(sectionName(ProfileSection::Driver));
    return list;
}

// Reads the device with a progress line; the caller holds the line.
ProfileRead readDevice(Session& s, ProfileParts& parts, const ProfileSections& which)
{
    parts.device.port = s.link().portName();
    TerminalProgress bar;
    parts.device.progress = [&bar](const QString& text, int done, int total) { bar.update(text, done, total); };
    ProfileRead read = readDeviceProfile(parts.device, which);
    parts.device.progress = nullptr;
    return read;
}

QJsonArray differencesJson(const QList<ProfileDifference>& differences)
{
    QJsonArray list;
    for (const ProfileDifference& d : differences)
        list.append(differenceJson(d));
    return list;
}

// --- backup -------------------------------------------------------------------------

int cmdBackup(Session& s, const Args& args)
{
    const auto file = fileArgument(QStringLiteral("backup"), args);
    const auto which = sectionsOption(QStringLiteral("backup"), args);
    if (!file || !which)
        return kUsage;
    // Nothing is read from the device that could not be saved.
    if (!OutputFile::isStandardOutput(*file)) {
        // What cannot be written at all (a folder, no permission) is said
        // first: --yes would not help there.
        if (const QString why = whyNotWritable(*file); !why.isEmpty())
            return fail(*file + QStringLiteral(": ") + why);
        if (QFileInfo::exists(*file) && !s.options().yes)
            return fail(*file + QStringLiteral(" exists; not overwritten (--yes overwrites it)"));
    }
    if (!s.openDevice())
        return kFailed; // the port has said why
    ProfileParts parts(s);
    const auto held = s.link().tryBegin();
    const ProfileRead read = readDevice(s, parts, *which);
    if (!read.ok())
        return fail(read.reason + QStringLiteral("; no profile written"));
    OutputFile out;
    if (!out.open(*file, OutputFile::Mode::Whole) || !out.write(profileDocument(*read.profile)) || !out.commit())
        return fail(out.error());
    const QString model = ModelCaption(parts.detector.modelCode());
    const QJsonArray sections = sectionList(*read.profile);
    s.out().object()[QStringLiteral("file")] = *file;
    s.out().object()[QStringLiteral("model")] = model;
    s.out().object()[QStringLiteral("sections")] = sections;
    QStringList names;
    for (const QJsonValue& v : sections)
        names << v.toString();
    s.out().line(QStringLiteral("Saved the profile of the %1 on %2 to %3 (%4)")
                     .arg(model, s.link().portName(), *file, names.join(QStringLiteral(", "))));
    return kSuccess;
}

// --- diff -----------------------------------------------------------------------------

int cmdDiff(Session& s, const Args& args)
{
    const auto file = fileArgument(QStringLiteral("diff"), args);
    const auto only = sectionsOption(QStringLiteral("diff"), args);
    if (!file || !only)
        return kUsage;
    const ProfileLoad load = loadProfile(*file);
    if (!load.ok())
        return fail(load.error, kUsage);
    if (!s.openDevice())
        return kFailed;
    ProfileParts parts(s);
    const auto held = s.link().tryBegin();
    const ProfileSections which = sectionsOf(*load.profile, *only, args);
    const ProfileRead read = readDevice(s, parts, which);
    if (!read.ok())
        return fail(read.reason);
    const QList<ProfileDifference> differences = compareProfiles(*load.profile, *read.profile, which);
    s.out().object()[QStringLiteral("equal")] = differences.isEmpty();
    s.out().object()[QStringLiteral("differences")] = differencesJson(differences);
    for (const ProfileDifference& d : differences)
        s.out().line(differenceLine(d));
    if (differences.isEmpty()) {
        s.out().line(QStringLiteral("The device matches ") + *file);
        return kSuccess;
    }
    // Different is the answer, not a failure: the result is printed all the same.
    s.out().answerWithExit();
    return fail(QStringLiteral("The device differs from %1 in %2 %3")
                    .arg(*file)
                    .arg(differences.size())
                    .arg(differences.size() == 1 ? QStringLiteral("field") : QStringLiteral("fields")));
}

// --- restore --------------------------------------------------------------------------

QString outcomeWord(RestoreStep::Outcome outcome)
{
    switch (outcome) {
    case RestoreStep::Outcome::Written: return QStringLiteral("written");
    case RestoreStep::Outcome::Failed: return QStringLiteral("failed");
    case RestoreStep::Outcome::NotTried: break;
    }
    return QStringLiteral("not_written");
}


// "written alarm: 200 -> 250", "FAILED logger.lpb_18: 00 3C -> 00 0A (Error during write)",
// "not written driver.image".
QString stepLine(const RestoreStep& step)
{
    const QString field = restoreStepField(step);
    const QString change = changeValueText(step.before, QStringLiteral("none")) + QStringLiteral(" -> ")
        + changeValueText(step.after, QStringLiteral("none"));
    switch (step.outcome) {
    case RestoreStep::Outcome::Written:
        return QStringLiteral("written ") + field + QStringLiteral(": ") + change
            + (step.reason.isEmpty() ? QString() : QStringLiteral(" (") + step.reason + QLatin1Char(')'));
    case RestoreStep::Outcome::Failed:
        return QStringLiteral("FAILED ") + field + QStringLiteral(": ") + change + QStringLiteral(" (") + step.reason
            + QLatin1Char(')');
    case RestoreStep::Outcome::NotTried: break;
    }
    return QStringLiteral("not written ") + field + QStringLiteral(": ") + change;
}

QJsonObject stepJson(const RestoreStep& step)
{
    QJsonObject o{{"section", step.section}, {"field", step.field},     {"before", step.before},
                  {"after", step.after},     {"outcome", outcomeWord(step.outcome)}};
    if (!step.reason.isEmpty())
        o[QStringLiteral("reason")] = step.reason;
    return o;
}

// Zero and span that differ but stay as they are: each sensor's own calibration.
QStringList calibrationLeftAlone(const Profile& file, const Profile& device, const ProfileSections& which)
{
    QStringList fields;
    if (!which.settings)
        return fields;
    for (Setting s : {Setting::Zero, Setting::Span})
        if (file.setting(s) && device.setting(s) && file.setting(s) != device.setting(s))
            fields << QLatin1String(settingInfo(s).key);
    return fields;
}

// What the plan will write, and what it leaves alone, before anything is written.
void showPlan(Session& s, const RestorePlan& plan, const QStringList& leftAlone, bool dryRun)
{
    for (const QString& warning : plan.warnings)
        complain(QStringLiteral("Warning: ") + warning);
    s.out().object()[QStringLiteral("changes")] = differencesJson(plan.changes);
    s.out().object()[QStringLiteral("left_alone")] = QJsonArray::fromStringList(leftAlone);
    s.out().object()[QStringLiteral("warnings")] = QJsonArray::fromStringList(plan.warnings);
    if (dryRun)
        for (const ProfileDifference& d : plan.changes)
            s.out().line(QStringLiteral("would write ") + differenceLine(d));
    if (!leftAlone.isEmpty())
        s.out().line(QStringLiteral("left alone (each sensor's own calibration; --with-calibration restores them): ")
                     + leftAlone.join(QStringLiteral(", ")));
}

// The restore's report: every step, what still differs, and how it ended. A
// failure says what was written, which write failed (the device may or may
// not have taken it: the read back shows), what was not tried and what still
// differs.
int reportRestore(Session& s, const RestoreResult& result, const QString& file)
{
    QJsonArray steps;
    std::array<QStringList, 3> fields; // by RestoreStep::Outcome
    for (const RestoreStep& step : result.steps) {
        steps.append(stepJson(step));
        s.out().line(stepLine(step));
        fields[static_cast<std::size_t>(step.outcome)] << restoreStepField(step);
    }
    QStringList remaining;
    for (const ProfileDifference& d : result.remaining) {
        s.out().line(QStringLiteral("still different ") + differenceLine(d));
        remaining << (d.section == sectionName(ProfileSection::Settings) ? d.field : d.section + QLatin1Char('.') + d.field);
    }
    s.out().object()[QStringLiteral("steps")] = steps;
    s.out().object()[QStringLiteral("remaining")] = differencesJson(result.remaining);
    s.out().object()[QStringLiteral("outcome")] = result.ok() ? QStringLiteral("restored") : QStringLiteral("failed");
    if (result.ok()) {
        s.out().line(QStringLiteral("Restored: the device matches ") + file);
        return kSuccess;
    }
    // What was done stands on stdout even though the command failed.
    s.out().flush();
    const auto names = [](const QStringList& list) {
        return list.isEmpty() ? QStringLiteral("nothing") : list.join(QStringLiteral(", "));
    };
    const auto with = [&fields](RestoreStep::Outcome o) -> const QStringList& { return fields[static_cast<std::size_t>(o)]; };
    QString text = result.reason + QStringLiteral("; written: ") + names(with(RestoreStep::Outcome::Written));
    if (!with(RestoreStep::Outcome::Failed).isEmpty())
        text += QStringLiteral("; failed: ") + names(with(RestoreStep::Outcome::Failed));
    text += QStringLiteral("; not written: ") + names(with(RestoreStep::Outcome::NotTried));
    if (!remaining.isEmpty())
        text += QStringLiteral("; still different: ") + remaining.join(QStringLiteral(", "));
    // Ctrl-C: the account follows "Interrupted: ", and the exit status is 130.
    if (Link::interrupted()) {
        s.link().noteStopped(text);
        return kInterrupted;
    }
    return fail(QStringLiteral("Restore failed: ") + text);
}

// Asks before the first byte goes out; --yes answers, anything else declines.
bool agreed(Session& s, const RestorePlan& plan, const QString& file)
{
    const QString question = QStringLiteral("Restore %1 %2 of %3 to the device on %4?")
                                 .arg(plan.changes.size())
                                 .arg(plan.changes.size() == 1 ? QStringLiteral("field") : QStringLiteral("fields"))
                                 .arg(file, s.link().portName());
    return s.messages().show(question, Messages::Buttons::YesNo) == Messages::Answer::Yes;
}

struct RestoreRequest {
    QString file;
    Profile profile;
    RestoreOptions options;
    bool dryRun = false;
};

// Reads the device, plans, asks and writes; the line is held throughout.
int restore(Session& s, const RestoreRequest& r)
{
    ProfileParts parts(s);
    parts.device.file = r.file;
    const auto held = s.link().tryBegin();
    const ProfileRead read = readDevice(s, parts, r.options.only);
    if (!read.ok())
        return fail(read.reason + QStringLiteral("; nothing written"));
    const RestorePlan plan = planRestore(r.profile, *read.profile, r.options);
    if (plan.refused())
        return fail(QStringLiteral("Refused: ") + plan.refusal + QStringLiteral("; nothing written"));
    const QStringList leftAlone =
        r.options.withCalibration ? QStringList() : calibrationLeftAlone(r.profile, *read.profile, r.options.only);
    showPlan(s, plan, leftAlone, r.dryRun);
    if (plan.empty() || r.dryRun) {
        s.out().object()[QStringLiteral("outcome")] = plan.empty() ? QStringLiteral("unchanged") : QStringLiteral("dry_run");
        if (r.dryRun)
            s.out().line(QStringLiteral("Dry run: nothing written"));
        else if (leftAlone.isEmpty())
            // Identification and the logger's own bytes may still differ:
            // only what a restore writes is claimed.
            s.out().line(QStringLiteral("Nothing to restore: the device already holds every value ") + r.file
                         + QStringLiteral(" restores"));
        else
            s.out().line(QStringLiteral("Nothing to restore but the calibration left alone"));
        return kSuccess;
    }
    if (!agreed(s, plan, r.file))
        return fail(QStringLiteral("Declined: nothing written (--yes restores without asking)"));
    TerminalProgress bar;
    parts.device.progress = [&bar](const QString& text, int done, int total) { bar.update(text, done, total); };
    const RestoreResult result = applyRestore(plan, r.profile, r.options, parts.device);
    parts.device.progress = nullptr;
    bar.finish();
    return reportRestore(s, result, r.file);
}

int cmdRestore(Session& s, const Args& args)
{
    const auto file = fileArgument(QStringLiteral("restore"), args);
    const auto only = sectionsOption(QStringLiteral("restore"), args);
    if (!file || !only)
        return kUsage;
    const ProfileLoad load = loadProfile(*file);
    if (!load.ok())
        return fail(load.error, kUsage);
    if (!s.openDevice())
        return kFailed;
    RestoreRequest request{*file, *load.profile, {}, args.has(QStringLiteral("dry-run"))};
    request.options.only = sectionsOf(*load.profile, *only, args);
    request.options.withCalibration = args.has(QStringLiteral("with-calibration"));
    return restore(s, request);
}

const OptionSpec kOnly{QStringLiteral("only"), QStringLiteral("LIST"),
                       QStringLiteral("the sections taken: settings,logger,driver")};

} // namespace

QList<CommandSpec> profileCommands()
{
    return {
        {QStringLiteral("backup"),
         QStringLiteral("  backup FILE [--only LIST]\n"
                        "                            save the device's profile (settings, logger\n"
                        "                            parameters, sensor driver) to FILE (JSON)\n"),
         {kOnly},
         cmdBackup,
         false,
         [](const Args&) { return true; }},
        {QStringLiteral("diff"),
         QStringLiteral("  diff FILE [--only LIST]   the fields where the device differs from the\n"
                        "                            profile FILE (exit 1 when it differs)\n"),
         {kOnly},
         cmdDiff},
        {QStringLiteral("restore"),
         QStringLiteral("  restore FILE [--only LIST] [--with-calibration] [--dry-run]\n"
                        "                            write the profile FILE back where the device\n"
                        "                            differs (asks first; zero and span only with\n"
                        "                            --with-calibration); --dry-run writes nothing\n"),
         {kOnly,
          {QStringLiteral("with-calibration"), QString(), QStringLiteral("restore zero and span too")},
          {QStringLiteral("dry-run"), QString(), QStringLiteral("show what would be written, write nothing")}},
         cmdRestore},
    };
}

} // namespace orvant::cli
