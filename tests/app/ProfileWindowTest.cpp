// Device profiles in the main window, against the in-process emulator: the
// entries of the reading display's menu, a profile saved, compared with the
// device after a change and restored, and a profile of another model refused.
#include "app/MainWindow.h"
#include "device/Settings.h"
#include "profile/FrmProfile.h"
#include "profile/Profile.h"
#include "sim/SimFault.h"
#include "sim/SimPort.h"
#include "Screenshot.h"
#include "TestHome.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvant;

namespace {

// Records every text shown; questions take the answers queued, Yes when none is left.
struct ScriptedMessages : Messages {
    // The question hook runs before any queued answer is taken, so a test sees the window's state
    // at the moment a question is asked, for example whether the line is held and by which
    // operation.
    Answer show(const QString& text, Buttons buttons = Buttons::Ok) override
    {
        texts << text;
        // A box with only Ok is not a question: it goes into texts but not into questions, and it
        // uses up no queued answer.
        if (buttons == Buttons::Ok)
            return Answer::Ok;
        questions << text;
        if (onQuestion)
            onQuestion(text);
        // Answers are used first in, first out: with {No, Yes} the first question asked gets No
        // and the second gets Yes.
        return answers.isEmpty() ? Answer::Yes : answers.takeFirst();
    }
    // Errors go into texts as well, so a check on texts.last() also sees them, and into errors
    // alone so a test can assert that none was shown.
    void error(const QString& text) override
    {
        texts << text;
        errors << text;
    }
    QStringList texts;
    QStringList questions;
    QStringList errors;
    QList<Answer> answers;
    std::function<void(const QString&)> onQuestion; // runs as a question is asked
};

using Kind = ProfileCommands::Kind;

// Each test gets its own temporary directory for the window's configuration, settings and service
// log. The file dialog is replaced by a callback that answers with `chosen` and counts each call
// in `dialogs`.
struct ProfileFixture : ::testing::Test {
    QTemporaryDir dir;
    ScriptedMessages messages;
    std::unique_ptr<MainWindow> w;
    QString chosen; // what the file dialog answers
    int dialogs = 0;

    // The settings location is redirected before any window exists, so the service log path set
    // here is the one every window in the test reads. Restores are then logged into the temporary
    // directory, where serviceLog().read() finds them.
    ProfileFixture()
    {
        useSettingsIn(dir.filePath("settings"));
        QSettings(QStringLiteral("Kelvast"), QStringLiteral("ORVANT"))
            .setValue(QStringLiteral("ServiceLog/Path"), dir.filePath("service-log.jsonl"));
    }
    // The window is destroyed here, before the settings location is switched back and before the
    // temporary directory member is removed. Members are destroyed only after this body runs.
    ~ProfileFixture() override
    {
        w.reset();
        useTestHome();
    }
    // The window on the emulated `model`, identified by its first tick.
    void open(const QString& model, const QByteArray& cfgText = {})
    {
        // The configuration file is rewritten on every call, even with empty text. A second open()
        // in the same test therefore does not keep the entries of the first one.
        QFile cfg(dir.filePath("orvant.cfg"));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write(cfgText);
        cfg.close();
        StartOptions options;
        options.simulate = model;
        options.configPath = cfg.fileName();
        // The new window is built before the assignment destroys the previous one, so for a moment
        // two windows exist.
        w = std::make_unique<MainWindow>(messages, options);
        // The dialog is replaced before the first tick, so every later menu command asks this
        // callback for its path, whatever the Kind.
        w->profileCommands().choosePath = [this](Kind) {
            ++dialogs;
            return chosen;
        };
        w->tick();
    }
    QAction* entry(const char* name)
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can be used only in functions
        // returning void; callers get nullptr on failure and check it themselves.
        auto* action = w->MnuDisplay->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }
    // The menu entry `name` clicked, the file dialog answering `path`.
    void click(const char* name, const QString& path)
    {
        // `chosen` must be set before the trigger, since the command asks for its path while
        // trigger() runs.
        chosen = path;
        QAction* action = entry(name);
        // In this void helper a failed ASSERT returns from click only, and the test goes on with
        // the failure recorded.
        ASSERT_NE(action, nullptr);
        action->trigger();
    }
    // The device identified again, holding the line, as a script would.
    Identification identifyNow()
    {
        // The guard holds the line until the function returns, so no polling tick comes between
        // the identify and the read of its result.
        auto held = w->link().tryBegin();
        EXPECT_TRUE(held);
        (void)w->detector().identify();
        return w->detector().identification();
    }
    void writeSetting(Setting s, int value)
    {
        // The setting is written over the held line; a refused or failed write stops the calling
        // test here.
        auto held = w->link().tryBegin();
        ASSERT_TRUE(held);
        ASSERT_TRUE(w->detector().writeSetting(s, value).ok());
    }
    QByteArray read(const QString& path)
    {
        // On a file that cannot be opened, the failure is recorded and readAll() returns an empty
        // array.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }
    FrmProfile* window() { return w->profileCommands().window(); }
    // A dynamic_cast to a reference throws std::bad_cast when the port is not a SimPort, so these
    // helpers need a window opened with simulate set.
    SimDevice& device() { return dynamic_cast<SimPort&>(*w->link().port()).device(); }
    // Every cell of the row must have an item, since item() is dereferenced without a check.
    QStringList row(int r)
    {
        QStringList cells;
        for (int c = 0; c < window()->table()->columnCount(); ++c)
            cells << window()->table()->item(r, c)->text();
        return cells;
    }
    // A different value within the setting's limits.
    static int otherValue(int value, const SettingLimits& limits) { return value > limits.min ? value - 1 : value + 1; }
};

} // namespace

// The window is built by hand, without open(), so no tick runs and nothing is identified. The path
// callback points at early.json, whose absence at the end shows no command got as far as writing.
TEST_F(ProfileFixture, MenuOffersTheThreeEntriesOnceADeviceIsIdentified)
{
    StartOptions options;
    options.simulate = QStringLiteral("axilon");
    options.configPath = dir.filePath("orvant.cfg");
    w = std::make_unique<MainWindow>(messages, options);
    w->profileCommands().choosePath = [this](Kind) {
        ++dialogs;
        return dir.filePath("early.json");
    };
    // The entries follow the display's earlier ones, which keep their places.
    const QList<QAction*> actions = w->MnuDisplay->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_EQ(actions[0]->objectName(), "MnuOpenDataFile");
    EXPECT_EQ(actions[1]->objectName(), "MnuServiceLog");

    struct Expected {
        const char* name;
        const char* text;
        Kind kind;
    };
    const Expected entries[] = {{"MnuSaveProfile", "Save profile...", Kind::Save},
                                {"MnuCompareProfile", "Compare with profile...", Kind::Compare},
                                {"MnuRestoreProfile", "Restore profile...", Kind::Restore}};
    // Before the first tick nothing is identified: greyed out, and the
    // command run all the same says why without asking for a file.
    emit w->MnuDisplay->aboutToShow();
    for (const Expected& e : entries) {
        SCOPED_TRACE(e.name);
        QAction* action = entry(e.name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), e.text);
        // An index above 1 places each profile entry after the two earlier ones.
        EXPECT_TRUE(actions.indexOf(action) > 1);
        EXPECT_FALSE(action->isEnabled());
        EXPECT_TRUE(action->toolTip().startsWith("No device is identified")) << action->toolTip().toStdString();
        // texts is cleared for each entry so that the single message counted belongs to this
        // command alone.
        messages.texts.clear();
        // run() bypasses the greyed-out action, as a script or shortcut would, and must still
        // refuse with the reason.
        w->profileCommands().run(e.kind);
        ASSERT_EQ(messages.texts.size(), 1);
        EXPECT_TRUE(messages.texts[0].startsWith("No device is identified"));
    }
    // No command asked for a path while nothing was identified.
    EXPECT_EQ(dialogs, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("early.json")));

    // After identification the menu must be shown again for the entries to pick up their new
    // state.
    w->tick();
    emit w->MnuDisplay->aboutToShow();
    for (const Expected& e : entries)
        EXPECT_TRUE(entry(e.name)->isEnabled()) << e.name;
}

// The driver is expected in the file only on the gorvane with the DP entry given. The gorvane
// without it gets the left-out note instead, and the axilon gets neither.
TEST_F(ProfileFixture, SaveWritesTheDeviceIntoAProfileFile)
{
    struct Case {
        const char* model;
        const char* cfg;
        bool driver;      // the file has the sensor driver
        bool leftOutNote; // the window says the driver was left out
    };
    const Case cases[] = {
        {"axilon", "", false, false},
        {"gorvane", "DP=tamarind\r\n", true, false},
        {"gorvane", "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.cfg);
        open(QString::fromLatin1(c.model), c.cfg);
        messages.texts.clear();
        // Both gorvane cases use gorvane.json, so the second save overwrites the first.
        const QString path = dir.filePath(QStringLiteral("%1.json").arg(c.model));
        click("MnuSaveProfile", path);
        ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
        ASSERT_EQ(messages.texts.size(), 1);
        EXPECT_TRUE(messages.texts[0].startsWith("Profile saved: " + path));
        EXPECT_EQ(messages.texts[0].contains("The sensor driver is left out"), c.leftOutNote);

        // The saved file is parsed back and compared with a fresh identification of the device,
        // not with what the window showed.
        const ProfileLoad load = parseProfile(read(path));
        ASSERT_TRUE(load.ok()) << load.error.toStdString();
        const Identification id = identifyNow();
        EXPECT_EQ(load.profile->device.model, id.model);
        EXPECT_EQ(load.profile->setting(Setting::Alarm), id.alarm);
        EXPECT_EQ(load.profile->setting(Setting::Span), id.span);
        EXPECT_EQ(load.profile->driver.has_value(), c.driver);
        // After a save the window must hold no operation and keep no hold on the line, or polling
        // would stay blocked.
        EXPECT_TRUE(w->link().operation().isEmpty()) << "the operation ended";
        EXPECT_FALSE(w->link().busy()) << "the line was let go";
    }
}

// The folder does not exist, so opening the file for writing fails.
TEST_F(ProfileFixture, SaveToAnUnwritablePlaceNamesTheFileAndTheReason)
{
    open(QStringLiteral("axilon"));
    const QString path = dir.filePath("no-such-folder/axilon.json");
    click("MnuSaveProfile", path);
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].startsWith(path + ": ")) << messages.errors[0].toStdString();
    // More than the path and ": " means a reason follows the path.
    EXPECT_GT(messages.errors[0].size(), path.size() + 2);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(w->link().operation().isEmpty());
}

// A compare right after the save must find no difference and list no rows.
TEST_F(ProfileFixture, CompareShowsTheFieldsThatChangedSinceTheSave)
{
    open(QStringLiteral("axilon"));
    const QString path = dir.filePath("axilon.json");
    click("MnuSaveProfile", path);
    ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();

    click("MnuCompareProfile", path);
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(window()->statusLine()->text(), "The device matches the profile.");
    EXPECT_EQ(window()->table()->rowCount(), 0);

    const Identification before = identifyNow();
    // The limits depend on the model code, so otherValue picks a value the device accepts.
    const SettingLimits limits = settingLimits(Setting::Alarm, w->detector().modelCode());
    const int changed = otherValue(before.alarm.value(), limits);
    writeSetting(Setting::Alarm, changed);
    click("MnuCompareProfile", path);
    // The alarm, and the identification values that follow the settings (the
    // data checksum), which are shown but never written back.
    const QTableWidget* table = window()->table();
    ASSERT_GE(table->rowCount(), 2);
    // The status counts the table's rows: with 2 rows it reads "2 fields differ from the
    // profile.".
    EXPECT_EQ(window()->statusLine()->text(), QStringLiteral("%1 fields differ from the profile.").arg(table->rowCount()));
    int alarmRows = 0;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QStringList cells = row(r);
        // Exactly one row may be in the settings group, the alarm; every other row must be an
        // identification value marked as not restored.
        if (cells[0] == "settings") {
            ++alarmRows;
            EXPECT_EQ(cells, (QStringList{"settings", "alarm", QString::number(*before.alarm), QString::number(changed)}));
        } else {
            EXPECT_EQ(cells[0], "device (not restored)") << cells.join(' ').toStdString();
        }
    }
    EXPECT_EQ(alarmRows, 1);
    ASSERT_TRUE(saveScreenshot(*window(), QStringLiteral("profile-compare.png")));
    EXPECT_TRUE(messages.errors.isEmpty());
}

TEST_F(ProfileFixture, CompareMarksIdentificationRowsAsNotRestored)
{
    open(QStringLiteral("axilon"));
    const QString path = dir.filePath("axilon.json");
    click("MnuSaveProfile", path);
    // The file says the device had another firmware version.
    QByteArray text = read(path);
    ProfileLoad load = parseProfile(text);
    ASSERT_TRUE(load.ok()) << load.error.toStdString();
    Profile edited = *load.profile;
    ASSERT_TRUE(edited.device.version.has_value());
    // Modulo 16 keeps the minor number within 0 to 15 and always different: 15 becomes 0, 3
    // becomes 4.
    edited.device.version->minor = (edited.device.version->minor + 1) % 16;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The edited profile is written back in the file format, so the compare reads a well-formed
    // file that differs only in version.
    f.write(profileDocument(edited));
    f.close();

    click("MnuCompareProfile", path);
    ASSERT_NE(window(), nullptr);
    ASSERT_EQ(window()->table()->rowCount(), 1);
    EXPECT_EQ(window()->statusLine()->text(), "1 field differs from the profile.");
    const QStringList cells = row(0);
    EXPECT_EQ(cells[0], "device (not restored)");
    EXPECT_EQ(cells[1], "version");
    // The file's value is shown as profileJson writes it, not as a plain number.
    EXPECT_EQ(cells[2], profileJson(edited)["device"].toObject()["version"].toString());
    ASSERT_TRUE(saveScreenshot(*window(), QStringLiteral("profile-compare-version.png")));
}

TEST_F(ProfileFixture, CompareWithABadFileShowsWhyAndReadsNothing)
{
    open(QStringLiteral("axilon"));
    struct Case {
        const char* name;
        QByteArray content; // empty name: no file at all
    };
    // The cases cover no file, text that is not JSON, and JSON that names another format; an empty
    // content means no file is written.
    const Case cases[] = {{"missing.json", {}}, {"garbage.json", "not json at all"},
                          {"other-format.json", R"({"format": "something-else", "version": 1})"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (!c.content.isEmpty()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        messages.errors.clear();
        click("MnuCompareProfile", path);
        ASSERT_EQ(messages.errors.size(), 1);
        // The window shows the loader's own reason for that path unchanged.
        EXPECT_EQ(messages.errors[0], loadProfile(path).error);
        EXPECT_FALSE(messages.errors[0].isEmpty());
        EXPECT_EQ(window(), nullptr) << "no comparison was shown";
        EXPECT_TRUE(w->link().operation().isEmpty());
    }
}

TEST_F(ProfileFixture, RestoreAsksThenWritesTheChangedValuesBack)
{
    open(QStringLiteral("axilon"));
    const QString path = dir.filePath("axilon.json");
    click("MnuSaveProfile", path);
    const Identification saved = identifyNow();
    const int model = w->detector().modelCode();
    const int alarm = otherValue(saved.alarm.value(), settingLimits(Setting::Alarm, model));
    const int span = otherValue(saved.span.value(), settingLimits(Setting::Span, model));
    writeSetting(Setting::Alarm, alarm);
    writeSetting(Setting::Span, span);
    // The restore question must list the alarm with the file's value first and the device's value
    // second.
    const QString alarmLine = QStringLiteral("alarm: %1 (file) %2 (device)").arg(*saved.alarm).arg(alarm);

    // The questions are asked holding the line, as the window's running
    // operation: no polling tick or other command comes between the read and
    // the writes.
    QStringList heldBy;
    // The operation holding the line is recorded at each question, or an empty string if the line
    // is free; both entries must read "Restore profile".
    messages.onQuestion = [&](const QString&) { heldBy << (w->link().busy() ? w->link().operation() : QString()); };
    // No to the calibration, No to the restore: nothing is written.
    messages.answers = {Messages::Answer::No, Messages::Answer::No};
    click("MnuRestoreProfile", path);
    EXPECT_EQ(heldBy, QStringList(2, "Restore profile"));
    ASSERT_EQ(messages.questions.size(), 2);
    EXPECT_TRUE(messages.questions[0].contains("span: ")) << messages.questions[0].toStdString();
    EXPECT_TRUE(messages.questions[1].contains(alarmLine)) << messages.questions[1].toStdString();
    EXPECT_FALSE(messages.questions[1].contains("span: ")) << "the calibration was declined";
    // With both declined, the device still holds the changed alarm.
    EXPECT_EQ(identifyNow().alarm, alarm);
    EXPECT_EQ(window(), nullptr);

    // Yes to the restore, No to the calibration: the alarm comes back, the
    // sensor's own span stays.
    messages.questions.clear();
    // The calibration is declined and the restore accepted, so only the alarm is written back.
    messages.answers = {Messages::Answer::No, Messages::Answer::Yes};
    click("MnuRestoreProfile", path);
    ASSERT_EQ(messages.questions.size(), 2);
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(window()->statusLine()->text(), "Restored: the device matches the profile.");
    EXPECT_EQ(window()->table()->rowCount(), 0);
    EXPECT_TRUE(window()->notesLine()->text().contains("Written: alarm")) << window()->notesLine()->text().toStdString();
    const QProgressBar* bar = window()->progressBar();
    // A nonzero maximum that the bar reached shows progress was reported through to the end.
    EXPECT_GT(bar->maximum(), 0) << "the restore reported its progress";
    EXPECT_EQ(bar->value(), bar->maximum());
    Identification now = identifyNow();
    EXPECT_EQ(now.alarm, saved.alarm);
    // The span keeps the value written after the save, since the calibration was declined.
    EXPECT_EQ(now.span, span);
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
    EXPECT_TRUE(w->link().operation().isEmpty());
    ASSERT_TRUE(saveScreenshot(*window(), QStringLiteral("profile-restored.png")));

    // With the calibration: the span comes back too.
    messages.questions.clear();
    messages.answers = {Messages::Answer::Yes, Messages::Answer::Yes};
    click("MnuRestoreProfile", path);
    ASSERT_EQ(messages.questions.size(), 2);
    EXPECT_TRUE(messages.questions[1].contains("span: ")) << messages.questions[1].toStdString();
    EXPECT_EQ(window()->statusLine()->text(), "Restored: the device matches the profile.");
    now = identifyNow();
    EXPECT_EQ(now.span, saved.span);
    EXPECT_EQ(now.alarm, saved.alarm);

    // The restores are in the service log.
    const ServiceLog::Reading log = w->serviceLog().read();
    int restores = 0;
    for (const ServiceEntry& e : log.entries)
        restores += e.operation == "profile_restore";
    EXPECT_EQ(restores, 2);

    // The device as saved again: nothing to do, nothing asked.
    messages.questions.clear();
    messages.texts.clear();
    // With the device already matching the file, the restore asks nothing and shows one message
    // only.
    click("MnuRestoreProfile", path);
    EXPECT_TRUE(messages.questions.isEmpty());
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].startsWith("Nothing to restore")) << messages.texts[0].toStdString();
}

TEST_F(ProfileFixture, RestoreRefusesAProfileOfAnotherModelWritingNothing)
{
    open(QStringLiteral("gorvane"), "DP=tamarind\r\n");
    const QString path = dir.filePath("gorvane.json");
    click("MnuSaveProfile", path);
    ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();

    // Reopening replaces the gorvane window with an axilon one and empties the configuration file.
    open(QStringLiteral("axilon"));
    const Identification before = identifyNow();
    // The service log size before the refused restore, to show that no entry is added.
    const qsizetype logged = w->serviceLog().read().entries.size();
    click("MnuRestoreProfile", path);
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].startsWith("Not restored, nothing was written: ")) << messages.errors[0].toStdString();
    EXPECT_TRUE(messages.questions.isEmpty()) << "nothing was asked";
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(w->serviceLog().read().entries.size(), logged) << "no write was recorded";
    const Identification after = identifyNow();
    for (Setting s : kAllSettings) {
        const auto field = [s](const Identification& id) {
            // The array follows the order of Setting's values, since the setting's numeric value
            // indexes it.
            const std::optional<int> values[] = {id.zero,   id.span,   id.alarm,   id.warning, id.cMask,
                                                 id.e1Mask, id.e2Mask, id.vtsaMin, id.vtsaMax};
            return values[static_cast<int>(s)];
        };
        EXPECT_EQ(field(after), field(before)) << settingInfo(s).key;
    }
    EXPECT_TRUE(w->link().operation().isEmpty());
}

TEST_F(ProfileFixture, RestoreCutShortByTheLineSaysWhatWasAndWasNotWritten)
{
    open(QStringLiteral("axilon"));
    const QString path = dir.filePath("axilon.json");
    click("MnuSaveProfile", path);
    const Identification saved = identifyNow();
    const int model = w->detector().modelCode();
    const int alarm = otherValue(saved.alarm.value(), settingLimits(Setting::Alarm, model));
    const int warning = otherValue(saved.warning.value(), settingLimits(Setting::Warning, model));
    writeSetting(Setting::Alarm, alarm);
    writeSetting(Setting::Warning, warning);

    // The line fails as the restore begins: the first write gets no answer.
    messages.onQuestion = [this](const QString&) {
        // The fault is added from the question hook, so the reads before the questions are
        // untouched and only the restore's own traffic meets it.
        device().addFault(SimFault::once(SimFaultAction::Drop, SimByteKind::Reply, 1));
    };
    click("MnuRestoreProfile", path);
    ASSERT_NE(window(), nullptr);
    const QString status = window()->statusLine()->text();
    EXPECT_TRUE(status.startsWith("Restore failed: ")) << status.toStdString();
    const QString notes = window()->notesLine()->text();
    // The write's reply was lost, not the write: the read back finds it in place.
    EXPECT_TRUE(notes.contains("Failed: alarm (Error during write; read back, the device holds the profile's value)"))
        << notes.toStdString();
    EXPECT_TRUE(notes.contains("Not written: warning")) << notes.toStdString();
    EXPECT_GE(window()->table()->rowCount(), 1) << "what still differs is listed";
    ASSERT_TRUE(saveScreenshot(*window(), QStringLiteral("profile-restore-failed.png")));
    Identification now = identifyNow();
    // The warning was never written, so the device still holds the changed value.
    EXPECT_EQ(now.warning, warning);

    // A second restore completes it.
    messages.onQuestion = nullptr;
    click("MnuRestoreProfile", path);
    EXPECT_EQ(window()->statusLine()->text(), "Restored: the device matches the profile.");
    now = identifyNow();
    EXPECT_EQ(now.alarm, saved.alarm);
    EXPECT_EQ(now.warning, saved.warning);
}

TEST_F(ProfileFixture, GorvaneDriverIsComparedAndRestoredWhenTheAccessCodeUnlocksIt)
{
    open(QStringLiteral("gorvane"), "DP=tamarind\r\n");
    const QString path = dir.filePath("gorvane.json");
    click("MnuSaveProfile", path);
    ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
    // A byte of the sensor driver's block changes behind the window's back.
    constexpr std::uint16_t kDriverByte = 0xF710;
    // The byte is read and changed on the emulator directly, not through the window or its line.
    const std::uint8_t original = device().peek(kDriverByte);
    // XOR with 0x01 flips the lowest bit, so the new byte always differs from the original.
    device().poke(kDriverByte, static_cast<std::uint8_t>(original ^ 0x01));

    click("MnuCompareProfile", path);
    ASSERT_NE(window(), nullptr);
    int driverRows = 0;
    for (int r = 0; r < window()->table()->rowCount(); ++r)
        driverRows += row(r)[0] == "driver";
    EXPECT_GE(driverRows, 1);
    // With the access code given, the driver is compared and no left-out note appears.
    EXPECT_TRUE(window()->notesLine()->text().isEmpty());

    click("MnuRestoreProfile", path);
    EXPECT_EQ(window()->statusLine()->text(), "Restored: the device matches the profile.");
    // The notes list the driver image among the values written.
    EXPECT_TRUE(window()->notesLine()->text().contains("driver.image")) << window()->notesLine()->text().toStdString();
    EXPECT_EQ(device().peek(kDriverByte), original);
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();

    // Without the access code the driver is left out, and the window says so.
    open(QStringLiteral("gorvane"));
    device().poke(kDriverByte, static_cast<std::uint8_t>(original ^ 0x01));
    click("MnuCompareProfile", path);
    for (int r = 0; r < window()->table()->rowCount(); ++r)
        EXPECT_NE(row(r)[0], "driver");
    EXPECT_TRUE(window()->notesLine()->text().contains("The sensor driver is left out")) << window()->notesLine()->text().toStdString();
}
