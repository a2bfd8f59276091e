#include "app/FrmHelp.h"
#include "app/MainWindow.h"
#include "driver/FrmGvConf.h"
#include "logger/FrmLogger.h"
#include "sim/SimPort.h"
#include "sim/SimProgramWindow.h"
#include "Screenshot.h"

#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace orvant;

namespace {


struct WindowFixture : ::testing::Test {
    QTemporaryDir dir;
    RecordedMessages messages;

    QString cfg() const { return dir.filePath("orvant.cfg"); }
    void writeCfg(const QByteArray& text)
    {
        QFile f(cfg());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    std::unique_ptr<MainWindow> open(const QString& simulate = "axilon")
    {
        StartOptions options;
        options.simulate = simulate;
        options.configPath = cfg();
        return std::make_unique<MainWindow>(messages, options);
    }
    QByteArray cfgLine(const QByteArray& key)
    {
        QFile f(cfg());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith(key + "="))
                return line.trimmed();
        return {};
    }
};

// Controls the window's edge cuts: shown in part, neither whole nor hidden.
QStringList cutControls(QWidget* window)
{
    QStringList cut;
    const QRect inside = window->rect();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // FrmMain is the container of every frame and larger than any window.
        if (!w->isVisible() || w->isWindow() || w->objectName().isEmpty() || w->objectName() == "FrmMain")
            continue;
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        if (r.intersects(inside) && !inside.contains(r))
            cut << QStringLiteral("%1 %2,%3 %4x%5").arg(w->objectName()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    return cut;
}

void screenshot(QWidget* w, const QString& name)
{
    saveScreenshot(*w, name);
}

} // namespace

TEST_F(WindowFixture, SplashThenTheModeOfTheLastRun)
{
    writeCfg("SM=14\r\n");
    auto w = open();
    EXPECT_EQ(w->windowTitle(), "Kelvast ORVANT (emulator: axilon)") << "the title says it is no detector";
    EXPECT_EQ(w->objectName(), "ORVANT");
    EXPECT_FALSE(w->FraSplash->isHidden());
    // The program's own version, as --version prints it.
    EXPECT_EQ(w->LblSplash[2]->text(), QStringLiteral("Version " ORVANT_VERSION));
    EXPECT_FALSE(w->LblSplash[2]->text().endsWith("1.7.1"));
    EXPECT_TRUE(w->TmrSplash->isActive());
    EXPECT_EQ(w->TmrSplash->interval(), 3000);
    EXPECT_EQ(w->TmrUpdate->interval(), 1000);
    EXPECT_TRUE(w->TmrUpdate->isActive());

    w->endSplash();
    EXPECT_TRUE(w->FraSplash->isHidden());
    EXPECT_EQ(w->CmdAdvanced->text(), "Basic");
    EXPECT_FALSE(w->FrmMenu[4]->isHidden());
    // The display moves up under the read-out; the 300 twips of the height
    // formula are the window's frame, outside the area the frames stand in.
    EXPECT_EQ(w->layout().windowHeight, 1335 + 732 + 300 + 1692);
    EXPECT_EQ(w->height(), w->px(1335 + 732 + 1692));
    EXPECT_EQ(w->findChild<QPushButton*>("CmdMenu_4")->text(), "Prog");
    EXPECT_EQ(w->FrmMenu[4]->toolTip(), "Frame program");
}

// SM names the panel open at the last exit, maybe with another model: a "Prog"
// or "Spec" panel this model does not have opens as "Config", also when
// identification comes only after the splash has ended.
TEST_F(WindowFixture, APanelTheModelDoesNotHaveOpensAsConfig)
{
    struct Case {
        const char* model;
        const char* sm;
        bool identifiedFirst;
        int shown;
    };
    const Case cases[] = {
        {"axilon", "SM=15\r\n", true, 0},  {"axilon", "SM=15\r\n", false, 0}, {"axilon", "SM=14\r\n", true, 0},
        {"gorvane", "SM=15\r\n", true, 5}, {"gorvane", "SM=14\r\n", true, 4},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.model) + " " + c.sm + (c.identifiedFirst ? " identified first" : "");
        writeCfg(c.sm);
        auto w = open(c.model);
        if (c.identifiedFirst)
            w->tick();
        w->endSplash();
        w->tick();
        EXPECT_EQ(w->layout().visiblePanel(), c.shown) << what;
        EXPECT_FALSE(w->FrmMenu[static_cast<std::size_t>(c.shown)]->isHidden()) << what;
        EXPECT_EQ(w->layout().modeWord & 15, c.shown) << what;
        EXPECT_EQ(w->CmdRun->text(), c.shown == 4 ? "Resume" : "Pause") << what << ": polling runs outside Prog";
        EXPECT_EQ(w->CmdAdvanced->text(), "Basic") << what << ": still in Advanced mode";
    }
}

TEST_F(WindowFixture, ModeAndLoggerButtonsResizeTheWindow)
{
    writeCfg("SM=11\r\n");
    auto w = open();
    w->endSplash();
    w->CmdLogger->click();
    EXPECT_FALSE(w->FrmLogger->isHidden());
    w->CmdAdvanced->click();
    EXPECT_EQ(w->CmdAdvanced->text(), "Advanced");
    EXPECT_EQ(w->layout().windowHeight, 120 + 1215 + 300 + 975);
    EXPECT_EQ(w->height(), w->px(120 + 1215 + 975));
    const int before = w->layout().windowHeight;
    w->CmdLogger->click();
    EXPECT_EQ(w->layout().windowHeight, before - 975);
    EXPECT_TRUE(w->FrmLogger->isHidden());
}

// The window's heights include its frame: the panels are fitted so that every
// control is either shown whole or lies below the lower edge, in both modes,
// with and without the logger panel, on every panel.
TEST_F(WindowFixture, EveryControlIsShownWholeOrNotAtAll)
{
    writeCfg("DP=tamarind\r\n");
    auto w = open("gorvane");
    w->show();
    w->endSplash();
    w->tick();
    // The lower edge of a frame, in the window.
    auto bottom = [&](const QWidget* frame) { return frame->mapTo(w.get(), QPoint(0, frame->height())).y(); };
    auto check = [&](const char* state) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(cutControls(w.get()).isEmpty()) << state << ": " << cutControls(w.get()).join(", ").toStdString();
        screenshot(w.get(), QString::fromLatin1(state) + ".png");
    };
    check("basic");
    EXPECT_EQ(w->height(), bottom(w->FrmBasic)) << "nothing below the read-out in Basic mode";
    w->CmdAdvanced->click();
    check("advanced");
    w->CmdAdvanced->click();
    check("basic-after-advanced");
    w->CmdLogger->click();
    check("basic-logger");
    EXPECT_EQ(w->height(), bottom(w->FrmLogger));
    w->CmdAdvanced->click();
    check("advanced-logger");
    w->CmdLogger->click();
    for (int i = 0; i < 6; ++i) {
        if (!w->CmdMenu[i]->isEnabled())
            continue;
        w->CmdMenu[i]->click();
        check(qPrintable(QStringLiteral("advanced-panel-%1").arg(i)));
        EXPECT_EQ(w->height(), bottom(w->FrmMenu[i])) << "no empty band under panel " << i;
    }

    // "Spec" open from the start takes the height of the model panel that
    // identification shows, and the window follows it.
    writeCfg("SM=15\r\n");
    w = open("gorvane");
    w->show();
    w->endSplash();
    ASSERT_FALSE(w->FrmMenu[5]->isHidden());
    const int before = w->height();
    w->tick();
    check("advanced-spec-from-start");
    EXPECT_LT(w->height(), before);
    EXPECT_EQ(w->height(), bottom(w->FrmMenu[5]));
}

TEST_F(WindowFixture, ClosingByTheFrameWritesTheConfigurationLikeQuit)
{
    writeCfg("SM=3\r\nSP=25\r\n");
    {
        auto w = open();
        w->endSplash();
        w->CmdAdvanced->click();
        w->close(); // the window frame's close box
    }
    EXPECT_EQ(cfgLine("SM"), "SM=13");
    EXPECT_EQ(cfgLine("SP"), "SP=25");
    EXPECT_EQ(cfgLine("DC"), "DC=2047");

    QFile::remove(cfg());
    {
        auto w = open();
        w->CmdQuit->click();
    }
    EXPECT_EQ(cfgLine("SM"), "SM=00");
}

TEST_F(WindowFixture, PortThatWillNotOpenLeavesTheWindowOffLine)
{
    qputenv("ORVANT_COM2", dir.filePath("no-such-device").toLocal8Bit());
    writeCfg("CP=2\r\n");
    auto w = open(QString());
    qunsetenv("ORVANT_COM2");
    // The status text, then the device COM2 stands for and its reason on the
    // next line, with the error icon.
    ASSERT_FALSE(messages.errors.isEmpty());
    EXPECT_TRUE(messages.errors[0].startsWith("Error accessing COM2\n" + dir.filePath("no-such-device")
                                              + ": No such file or directory"))
        << messages.texts.join('|').toStdString();
    EXPECT_FALSE(w->link().portOpen());
    w->tick();
    EXPECT_EQ(w->LblSts->text(), "Off-line");
    w->endSplash();
    EXPECT_TRUE(w->FraSplash->isHidden());
}

// orvant --port PATH with nothing at PATH: the error box names PATH, not only
// the COMn entry it stands in for.
TEST_F(WindowFixture, PortOptionWithNoSuchDeviceNamesItInTheErrorBox)
{
    writeCfg("CP=1\r\n");
    StartOptions options;
    options.port = dir.filePath("ttyUSB7");
    options.configPath = cfg();
    MainWindow w(messages, options);
    EXPECT_FALSE(w.link().portOpen());
    ASSERT_EQ(messages.errors.size(), 1) << messages.texts.join('|').toStdString();
    EXPECT_TRUE(messages.errors[0].startsWith("Error accessing COM1\n" + options.port + ": "))
        << messages.errors[0].toStdString();
    w.close();
}

TEST_F(WindowFixture, HelpButtonShowsTheTopicsOrSaysTheFileIsMissing)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    auto w = open();
    w->CmdHelp->click();
    EXPECT_TRUE(messages.texts.last().startsWith("No help available - cannot find file: orvant.txt"));
    EXPECT_EQ(w->findChild<FrmHelp*>(), nullptr);

    QFile help(dir.filePath("orvant.txt"));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.write("Read me first\r\n[1] Connecting\r\nPlug in.\r\n[1.1] Cables\r\nUse the grey one.\r\n"
               "[2] Panels\r\n- Config\r\nmasks\r\nRange 0\xe2\x80\x93" "100 \xc2\xb5mol/mol at 20 \xc2\xb0" "C\r\n");
    help.close();
    w->CmdHelp->click();
    QDir::setCurrent(previous);
    FrmHelp* viewer = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* h = qobject_cast<FrmHelp*>(top); h && h->isVisible())
            viewer = h;
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle(), "ORVANT Help");
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(viewer->TxtHelp->toPlainText().startsWith("Read me first"));
    ASSERT_EQ(viewer->CmbHelp->count(), 3);
    EXPECT_EQ(viewer->CmbHelp->itemText(1), "1.1         Cables");
    viewer->CmdHelp[1]->click();
    viewer->CmdHelp[1]->click();
    EXPECT_TRUE(viewer->TxtHelp->toPlainText().contains("  - Config\n    masks")) << viewer->TxtHelp->toPlainText().toStdString();
    viewer->CmdHelp[1]->click(); // already on the last topic
    EXPECT_TRUE(viewer->TxtHelp->toPlainText().contains("Panels"));
    EXPECT_TRUE(viewer->TxtHelp->toPlainText().contains(QString::fromUtf8("0\xe2\x80\x93" "100 \xc2\xb5mol/mol at 20 \xc2\xb0" "C")))
        << viewer->TxtHelp->toPlainText().toStdString();

    // Escape closes it, wherever the focus is inside.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(viewer->TxtHelp, &escape);
    EXPECT_FALSE(viewer->isVisible());
}

// --port PATH: the configured COMn stands for PATH in this run; the list's
// tooltip and the Misc panel say which device each COMn is, and CP stays.
TEST_F(WindowFixture, PortOptionNamesTheDeviceBehindTheChosenEntry)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString device = QString::fromLocal8Bit(::ptsname(master));
    writeCfg("CP=3\r\n");
    qputenv("ORVANT_COM1", "/dev/orvant-test-com1");
    {
        StartOptions options;
        options.port = device;
        options.configPath = cfg();
        MainWindow w(messages, options);
        EXPECT_EQ(w.windowTitle(), "Kelvast ORVANT ");
        EXPECT_TRUE(w.link().portOpen()) << "the window talks to " << device.toStdString();
        EXPECT_EQ(w.CmbPort->currentText(), "COM3");
        EXPECT_EQ(w.CmbPort->toolTip(), "COM port connected to ORVANT\nCOM3 stands for " + device + " (--port)");
        EXPECT_EQ(w.LblPortDevice->toolTip(), "COM3: " + device + " (--port)");
        EXPECT_EQ(w.LblPortDevice->text(), device + " (--port)");
        EXPECT_TRUE(w.LblPortDevice->isVisibleTo(w.FrmMenu[3]));

        // Another entry is that entry's device.
        w.CmbPort->setCurrentIndex(0);
        emit w.CmbPort->activated(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(w.CmbPort->toolTip(), "COM port connected to ORVANT\nCOM1 stands for /dev/orvant-test-com1");
        EXPECT_FALSE(w.link().portOpen());
        EXPECT_TRUE(messages.texts.last().startsWith("Error accessing COM1")) << messages.texts.last().toStdString();
        w.CmbPort->setCurrentIndex(2);
        emit w.CmbPort->activated(2);
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.link().portOpen()) << "back on COM3, the --port device";
        w.close();
    }
    EXPECT_EQ(cfgLine("CP"), "CP=3");

    // --port COMn picks that entry for the run without storing it.
    {
        StartOptions options;
        options.port = "com1";
        options.configPath = cfg();
        MainWindow w(messages, options);
        EXPECT_EQ(w.CmbPort->currentText(), "COM1");
        EXPECT_EQ(w.LblPortDevice->toolTip(), "COM1: /dev/orvant-test-com1");
        w.close();
    }
    EXPECT_EQ(cfgLine("CP"), "CP=3");
    qunsetenv("ORVANT_COM1");
    ::close(master);

    auto simulated = open("gorvane");
    EXPECT_EQ(simulated->CmbPort->toolTip(), "COM port connected to ORVANT\nCOM3 stands for the built-in emulator (gorvane)");
}

// The program ends with its main window, whatever else is open.
TEST_F(WindowFixture, QuitWithTheHelpViewerOpenEndsTheProgram)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QFile help(dir.filePath("orvant.txt"));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.write("[1] Connecting\r\nPlug in.\r\n");
    help.close();
    auto w = open();
    w->show();
    w->CmdHelp->click();
    QDir::setCurrent(previous);
    FrmHelp* viewer = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* h = qobject_cast<FrmHelp*>(top); h && h->isVisible())
            viewer = h;
    ASSERT_NE(viewer, nullptr);

    QTimer quit;
    quit.setSingleShot(true);
    QObject::connect(&quit, &QTimer::timeout, w.get(), [&] { w->CmdQuit->click(); });
    QTimer giveUp; // the program would otherwise keep running
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    quit.start(0);
    giveUp.start(5000);
    EXPECT_EQ(QApplication::exec(), 0) << "the event loop ended by itself";
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_FALSE(w->isVisible());
}

// Quit in the middle of an upload over a line paced like the real one: the
// window says at once that it is stopping, the upload ends at the next
// transaction, the device leaves programming mode, the technician is told how
// far it got, and the program ends.
TEST_F(WindowFixture, QuitDuringAnUploadStopsItAndEnds)
{
    writeCfg("DP=tamarind\r\nSM=14\r\n"); // Advanced mode, "Prog" open
    auto w = open("gorvane");
    w->show();
    w->tick(); // identification offers Prog and Upload
    w->endSplash();
    auto* sim = dynamic_cast<SimPort*>(w->link().port());
    ASSERT_NE(sim, nullptr);
    const auto programWindow = installSimProgramWindow(sim->device());
    sim->device().setLineTiming(true);
    auto* upload = w->findChild<QPushButton*>("CmdProg_1");
    ASSERT_TRUE(upload && upload->isEnabled());

    QElapsedTimer sinceQuit;
    QString statusAtQuit;
    bool uploading = false;
    QTimer quit;
    quit.setSingleShot(true);
    QObject::connect(&quit, &QTimer::timeout, w.get(), [&] {
        uploading = programWindow->programming();
        sinceQuit.start();
        w->CmdQuit->click();
        statusAtQuit = w->LblSts->text();
    });
    quit.start(1500);
    upload->click(); // runs until it is stopped
    ASSERT_TRUE(sinceQuit.isValid()) << "the upload ended before Quit";
    EXPECT_LT(sinceQuit.elapsed(), 1000) << "stopped at the next transaction";
    EXPECT_TRUE(uploading);
    EXPECT_EQ(statusAtQuit, "Stopping...");
    for (int i = 0; i < 100 && w->isVisible(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_LT(sinceQuit.elapsed(), 2000);
    EXPECT_FALSE(w->isVisible()) << "the program ends";
    EXPECT_FALSE(programWindow->programming()) << "out of programming mode";
    EXPECT_FALSE(w->link().portOpen());
    ASSERT_FALSE(messages.texts.isEmpty());
    static const QRegularExpression told(QStringLiteral("^Stopped: EC00 to [0-9A-F]{4} uploaded, the rest not\\.$"));
    EXPECT_TRUE(told.match(messages.texts.last()).hasMatch()) << messages.texts.join('|').toStdString();
    EXPECT_TRUE(QFile::exists(cfg()));
}

// A click that reaches a device command while an Upload runs must neither
// wait for the line and run when the Upload ends (hiding its result, or
// reprogramming the detector) nor act at once: every window's device commands
// are disabled and say what runs, and a click that gets through is dropped.
TEST_F(WindowFixture, DeviceCommandsDuringAnUploadAreRefusedNotQueued)
{
    writeCfg("DP=tamarind\r\nSM=14\r\nMS=EC00\r\nME=EC3F\r\n"); // Advanced mode, "Prog" open
    auto w = open("gorvane");
    w->show();
    w->tick();
    w->endSplash();
    auto* sim = dynamic_cast<SimPort*>(w->link().port());
    ASSERT_NE(sim, nullptr);
    const auto programWindow = installSimProgramWindow(sim->device());
    sim->device().setLineTiming(true); // an upload of EC00-EC3F takes a second or so
    auto button = [&](QWidget* root, const char* name) { return root->findChild<QPushButton*>(name); };
    QPushButton* upload = button(w.get(), "CmdProg_1");
    QPushButton* prog = button(w.get(), "CmdProg_2");
    QPushButton* verify = button(w.get(), "CmdProg_3");
    ASSERT_TRUE(upload && prog && verify && upload->isEnabled());
    const QString refreshTip = w->CmdRefresh->toolTip();
    FrmLogger* loggerWindow = w->loggerWindow();
    ASSERT_NE(loggerWindow, nullptr);

    struct Seen {
        QString what;
        bool enabled;
        QString tip;
    };
    std::vector<Seen> seen;
    bool programmingDuring = false;
    bool quitEnabled = false;
    QTimer during;
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, w.get(), [&] {
        programmingDuring = programWindow->programming();
        saveScreenshot(*w, "upload-running.png");
        const std::vector<std::pair<QString, QWidget*>> commands{
            {"Prog", prog},
            {"Verify", verify},
            {"File Load", button(w.get(), "CmdProg_0")},
            {"range", w->findChild<QLineEdit*>("TxtRange_1")},
            {"Refresh", w->CmdRefresh},
            {"leaving Prog for Config", w->CmdMenu[0]},
            {"port list", w->CmbPort},
            {"Calib setting", w->FrmMenu[1]->findChild<QPushButton*>()},
            {"logger Download", loggerWindow->CmdAccess[1]},
            {"logger Stop", loggerWindow->CmdAccess[5]},
            {"driver Peek", w->driverWizard()->CmdMenu[5]},
        };
        for (const auto& [what, widget] : commands)
            seen.push_back({what, widget && widget->isEnabled(), widget ? widget->toolTip() : QString()});
        quitEnabled = w->CmdQuit->isEnabled();
        // Clicks that get past a disabled button are dropped, not kept for later.
        emit verify->clicked(false);
        emit prog->clicked(false);
    });
    during.start(300);
    upload->click();

    ASSERT_TRUE(programmingDuring) << "the check ran after the upload";
    EXPECT_TRUE(quitEnabled) << "Quit stops the upload";
    for (const Seen& s : seen) {
        EXPECT_FALSE(s.enabled) << s.what.toStdString();
        EXPECT_EQ(s.tip, "Not available: Upload is running") << s.what.toStdString();
    }
    const QString result = w->findChild<QLabel*>("LblProgSts")->text();
    EXPECT_TRUE(result.startsWith("Upload done. ")) << result.toStdString();
    programWindow->clearHistory();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    w->tick();
    EXPECT_EQ(w->findChild<QLabel*>("LblProgSts")->text(), result) << "nothing ran after the upload";
    EXPECT_TRUE(programWindow->history().empty());
    EXPECT_TRUE(verify->isEnabled() && prog->isEnabled() && w->CmdMenu[0]->isEnabled());
    EXPECT_EQ(w->CmdRefresh->toolTip(), refreshTip);
    EXPECT_TRUE(w->link().operation().isEmpty());
}

TEST_F(WindowFixture, ClosingDuringATransactionWaitsForIt)
{
    auto w = open();
    w->show();
    {
        auto held = w->link().tryBegin(); // as a tick waiting on the line would
        w->close();
        EXPECT_TRUE(w->isVisible()) << "the window stays while the line is held";
        EXPECT_FALSE(QFile::exists(cfg()));
    }
    for (int i = 0; i < 10 && w->isVisible(); ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(QFile::exists(cfg())) << "shut-down ran once the transaction ended";
    EXPECT_FALSE(w->link().portOpen());
}

TEST_F(WindowFixture, ProgrammingPanelPausesPollingAndLeavingItResumes)
{
    writeCfg("SM=10\r\n");
    auto w = open("gorvane");
    w->endSplash();
    w->tick(); // identification enables "Prog" for the Gorvane
    ASSERT_TRUE(w->CmdMenu[4]->isEnabled());

    w->CmdMenu[4]->click();
    EXPECT_EQ(w->CmdRun->text(), "Resume");
    EXPECT_FALSE(w->CmdRun->isEnabled());
    w->tick();
    EXPECT_EQ(w->LblSts->text(), "Paused") << "no polling while the panel is open";

    w->CmdMenu[0]->click();
    EXPECT_EQ(w->CmdRun->text(), "Pause");
    EXPECT_TRUE(w->CmdRun->isEnabled());
    w->tick();
    EXPECT_EQ(w->LblSts->text(), "Running");

    // Paused by hand before: leaving the panel toggles the pause control, so
    // polling runs again.
    w->CmdRun->click();
    ASSERT_EQ(w->CmdRun->text(), "Resume");
    w->CmdMenu[4]->click();
    EXPECT_EQ(w->CmdRun->text(), "Resume");
    w->CmdMenu[1]->click();
    EXPECT_EQ(w->CmdRun->text(), "Pause");
}
