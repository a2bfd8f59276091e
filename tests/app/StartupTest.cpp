/*
 * Tests how the command line picks the settings file and the start mode, and what the window does
 * with that file on its first and later runs. The fixture points XDG_CONFIG_HOME at a temporary
 * folder, so the per-user settings file lands there, and it puts the variable back afterwards.
 * parseStart turns an argument list into a command of kind Run, Usage or WriteDefaults.
 * writeDefaultConfig produces the reference text that files made by the window are compared with.
 * The last two tests check the desktop launcher entry against the names the program sets, and
 * check that a defaults file opens silently and shows live values.
 */
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "Screenshot.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvant;

namespace {

// The one message expected when the chosen settings file does not yet exist.
const QString kMissing = QStringLiteral("No config file found. Restoring default values.");

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file reads as empty, which never equals the defaults.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The per-user configuration folder points into a temporary folder for the
// test, and back afterwards.
struct StartFixture : ::testing::Test {
    QTemporaryDir dir;
    RecordedMessages messages;
    QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    // Kept apart from the value so the destructor can tell "unset" from "set but empty" and
    // restore exactly what was there.
    bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");

    StartFixture() { qputenv("XDG_CONFIG_HOME", dir.filePath("conf").toLocal8Bit()); }
    ~StartFixture() override
    {
        if (hadXdg)
            qputenv("XDG_CONFIG_HOME", oldXdg);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    // Where the per-user settings file is expected under the redirected configuration folder.
    QString userFile() const { return dir.filePath("conf/orvant/orvant.cfg"); }
    QByteArray defaults()
    {
        RecordedMessages quiet;
        // Writes a separate defaults file with its own message sink, so the test's own messages
        // stay untouched; 0 means success.
        EXPECT_EQ(writeDefaultConfig(dir.filePath("defaults.cfg"), quiet), 0);
        return readAll(dir.filePath("defaults.cfg"));
    }
    // Prepends the program name, as argv[0] would be.
    StartCommand parse(QStringList args) { return parseStart(QStringList{"orvant"} + args); }
};

} // namespace

TEST_F(StartFixture, SettingsFileIsTheCurrentFoldersTheUsersOrTheNamedOne)
{
    const QString named = dir.filePath("bench.cfg");
    struct Case {
        QStringList args;
        QString path;
        bool made;
    };
    // --config wins over --user-config in either order, also in its "=" form, and only the
    // per-user file is flagged to be made when missing; with neither option the file is orvant.cfg
    // in the current folder.
    const Case cases[] = {
        {{"--simulate", "axilon"}, "orvant.cfg", false},
        {{"--user-config"}, userFile(), true},
        {{"--user-config", "--simulate", "gorvane"}, userFile(), true},
        {{"--user-config", "--config", named}, named, false},
        {{"--config", named, "--user-config"}, named, false},
        {{"--config=" + named}, named, false},
    };
    for (const Case& c : cases) {
        const StartCommand command = parse(c.args);
        const std::string what = c.args.join(' ').toStdString();
        // A case that fails to parse stops the test, so no option fields are read from a usage
        // error.
        ASSERT_EQ(command.kind, StartCommand::Kind::Run) << what << ": " << command.error.toStdString();
        EXPECT_EQ(command.options.configPath, c.path) << what;
        EXPECT_EQ(command.options.makeMissingConfig, c.made) << what;
    }
}

TEST_F(StartFixture, BadUsageNamesTheWordAtFault)
{
    struct Case {
        QStringList args;
        const char* error; // a part of the text
    };
    // A folder given to --config or --write-default-config is refused as not a regular file, and
    // --write-default-config without a name is a usage error.
    const Case cases[] = {
        {{"--simulate", "zorvane"}, "unknown model 'zorvane'"},
        {{"--simulate", "axilon", "--port", "/dev/ttyUSB0"}, "--port and --simulate exclude each other"},
        {{"--config", dir.path()}, "--config: not a regular file"},
        {{"--config="}, "--config: the file name is empty"},
        {{"--write-default-config", dir.path()}, "--write-default-config: not a regular file"},
        {{"--write-default-config"}, "write-default-config"},
        {{"stray"}, "unexpected argument 'stray'"},
    };
    for (const Case& c : cases) {
        const StartCommand command = parse(c.args);
        EXPECT_EQ(command.kind, StartCommand::Kind::Usage) << c.args.join(' ').toStdString();
        EXPECT_TRUE(command.error.contains(QString::fromLatin1(c.error))) << command.error.toStdString();
    }
    // With a new file name, the same option becomes a WriteDefaults command that carries the name.
    const StartCommand write = parse({"--write-default-config", dir.filePath("new.cfg")});
    EXPECT_EQ(write.kind, StartCommand::Kind::WriteDefaults);
    EXPECT_EQ(write.file, dir.filePath("new.cfg"));
}

// A program started from the desktop menu keeps its settings in the user's
// folder: the first run says the file is missing and makes it with the
// defaults; the next run reads it without a word, and the changes of a run
// are kept there.
TEST_F(StartFixture, UserConfigIsMadeWithTheDefaultsOnTheFirstRun)
{
    const StartCommand command = parse({"--simulate", "axilon", "--user-config"});
    {
        MainWindow w(messages, command.options);
        // The missing-file message comes during construction, before any use of the window.
        EXPECT_EQ(messages.texts, QStringList{kMissing});
        EXPECT_EQ(readAll(userFile()), defaults()) << "made before the window is used";
        // Clicking Advanced is a change that has to reach the file; the file is written with CRLF
        // line ends.
        w.CmdAdvanced->click();
        w.close();
    }
    // The window was destroyed at the end of the block, so the file now holds the run's changes.
    EXPECT_TRUE(readAll(userFile()).contains("\r\nSM=10\r\n")) << readAll(userFile()).toStdString();

    RecordedMessages second;
    MainWindow again(second, command.options);
    // A second run with the same options reads the file made by the first and reports nothing.
    EXPECT_TRUE(second.texts.isEmpty()) << second.texts.join('|').toStdString();
    again.close();
}

TEST_F(StartFixture, ConfigOptionWinsOverUserConfig)
{
    const QString named = dir.filePath("bench.cfg");
    {
        MainWindow w(messages, parse({"--simulate", "axilon", "--user-config", "--config", named}).options);
        EXPECT_EQ(messages.texts, QStringList{kMissing});
        // The missing file is still reported, but the named file appears only when the window
        // closes.
        EXPECT_FALSE(QFile::exists(named)) << "a named file is made on exit, as orvant.cfg is";
        w.close();
    }
    EXPECT_EQ(readAll(named), defaults());
    // The per-user folder is never created when --config names the file.
    EXPECT_FALSE(QFile::exists(dir.filePath("conf"))) << "the user's folder is left alone";
}

// The running window says which desktop entry it belongs to (its application
// id on Wayland, its window class on X11): the shipped entry must match both.
TEST(DesktopEntry, WindowBelongsToTheShippedLauncher)
{
    const QString oldName = QCoreApplication::applicationName();
    const QString oldOrganisation = QCoreApplication::organizationName();
    const QString oldDesktop = QGuiApplication::desktopFileName();
    // nameApplication sets process-wide names; they are captured and restored before any
    // assertion, so a failing ASSERT cannot leave them changed for later tests.
    nameApplication();
    const QString desktopName = QGuiApplication::desktopFileName();
    const QString windowClass = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(oldName);
    QCoreApplication::setOrganizationName(oldOrganisation);
    QGuiApplication::setDesktopFileName(oldDesktop);

    EXPECT_EQ(desktopName, QString::fromLatin1(kDesktopFileName));
    // ORVANT_SHARE_DIR is a string literal joined at compile time with the following "/".
    const QString entry = QStringLiteral(ORVANT_SHARE_DIR "/") + desktopName + QStringLiteral(".desktop");
    ASSERT_TRUE(QFile::exists(entry)) << entry.toStdString();
    // The .desktop file is read as INI, whose group and keys map onto a QSettings group.
    QSettings desktop(entry, QSettings::IniFormat);
    desktop.beginGroup(QStringLiteral("Desktop Entry"));
    // The window class is the application name, so the launcher's StartupWMClass must equal it.
    EXPECT_EQ(desktop.value("StartupWMClass").toString(), windowClass);
    // Started from the menu, the program never writes into the folder the menu ran it in.
    EXPECT_EQ(desktop.value("Exec").toString(), "orvant --user-config");
}

// scripts/run.sh gives the emulator demo a settings file written by
// --write-default-config: the window comes up without the missing-file
// message and shows live values.
TEST_F(StartFixture, DefaultsFileOpensWithoutAMessageAndShowsLiveValues)
{
    // The file exists before the window opens, so no missing-file message may appear.
    ASSERT_EQ(writeDefaultConfig(dir.filePath("orvant.cfg"), messages), 0);
    StartOptions options = parse({"--simulate", "gorvane", "--config", dir.filePath("orvant.cfg")}).options;
    MainWindow w(messages, options);
    w.show();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
    EXPECT_TRUE(saveScreenshot(w, "first-sight-splash.png"));
    // The splash is ended before ticking, so the labels checked are the live ones.
    w.endSplash();
    // Three ticks: when a logger answers, the live readers take turns over three ticks, so each
    // label has been read once.
    for (int i = 0; i < 3; ++i)
        w.tick();
    EXPECT_EQ(w.LblSts->text(), "Running");
    EXPECT_TRUE(w.LblReading->text().endsWith(" RU")) << w.LblReading->text().toStdString();
    EXPECT_TRUE(w.LblConc->text().contains("PPM")) << w.LblConc->text().toStdString();
    EXPECT_TRUE(saveScreenshot(w, "first-sight.png"));
    // Ticking raised no message either.
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
    w.close();
}
