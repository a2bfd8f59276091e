// The wizard as the main window opens, closes and quits it, on the in-process
// emulated Gorvane.

#include "app/MainWindow.h"
#include "device/DevicePanels.h"
#include "driver/FrmGvConf.h"
#include "sim/SimPort.h"
#include "sim/SimProgramWindow.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvant;

namespace {

// start writes the config file, opens the main window on the emulated "gorvane" device, and
// attaches a program window so the tests can see whether the device is in programming mode. It
// then ends the splash and runs one tick.
struct MainFixture : ::testing::Test {
    QTemporaryDir dir;
    RecordedMessages messages;
    std::unique_ptr<MainWindow> w;
    std::shared_ptr<SimProgramWindow> program;

    void start(const QByteArray& cfgText)
    {
        QFile f(dir.filePath("orvant.cfg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cfgText);
        f.close();
        StartOptions options;
        options.simulate = "gorvane";
        options.configPath = dir.filePath("orvant.cfg");
        w = std::make_unique<MainWindow>(messages, options);
        auto* port = dynamic_cast<SimPort*>(w->link().port());
        ASSERT_NE(port, nullptr);
        program = installSimProgramWindow(port->device()); // to see the programming mode
        w->endSplash();
        w->tick();
    }
    QPushButton* driverButton() { return w->findChild<QPushButton*>("CmdGvDriver"); }
    // Matching key plus "=" keeps a key such as "S" from hitting "SF=". trimmed drops the "\r"
    // left over from splitting on "\n". When no line matches, the result is empty.
    QByteArray cfgLine(const QByteArray& key)
    {
        QFile f(dir.filePath("orvant.cfg"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith(key + "="))
                return line.trimmed();
        return {};
    }
};

TEST_F(MainFixture, TheButtonNeedsTheAccessCode)
{
    // With no DP line the driver button stays off; the other tests add "DP=tamarind" and it is on.
    start("SM=15\r\n");
    EXPECT_FALSE(driverButton()->isEnabled());
}

TEST_F(MainFixture, OpenPausesPollingAndCloseResumesOutOfProgrammingMode)
{
    start("SM=15\r\nDP=tamarind\r\nSF=/nowhere/driver.pch\r\n");
    ASSERT_TRUE(driverButton()->isEnabled());
    driverButton()->click();
    FrmGvConf* wizard = w->driverWizard();
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->TxtFile->text(), "/nowhere/driver.pch");
    // Opening the wizard pauses polling: the run button reads "Resume" and stays disabled while
    // the wizard is open.
    EXPECT_EQ(w->CmdRun->text(), "Resume");
    EXPECT_FALSE(w->CmdRun->isEnabled());
    w->tick();
    EXPECT_EQ(w->LblSts->text(), "Paused");

    // Button 5 is the Peek that the next test sees run as "Driver Peek". It reads the driver and
    // puts the device into programming mode.
    wizard->CmdMenu[5]->click();
    EXPECT_EQ(wizard->LblSts->text(), "OK");
    EXPECT_EQ(wizard->LblPar[2]->text(), "Carbon monox.");
    EXPECT_TRUE(program->programming());

    // Button 4 closes the wizard, leaves programming mode and re-enables polling. It also marks
    // the identification as stale so the next tick reads it again.
    wizard->CmdMenu[4]->click();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_FALSE(program->programming());
    EXPECT_EQ(w->CmdRun->text(), "Pause");
    EXPECT_TRUE(w->CmdRun->isEnabled());
    EXPECT_FALSE(w->detector().staticValid()) << "identification is read again";
    w->tick();
    EXPECT_EQ(w->LblSts->text(), "Running");
}

// While Peek runs no other window's device command is taken; afterwards every
// command is back, the wizard's own ones included.
TEST_F(MainFixture, PeekKeepsTheOtherDeviceCommandsOffUntilItEnds)
{
    start("SM=15\r\nDP=tamarind\r\n");
    driverButton()->click();
    FrmGvConf* wizard = w->driverWizard();
    QString running;
    bool refreshOff = false;
    QString refreshTip;
    // The hook records the state only at the first command reply, while Peek is still running;
    // later replies return early because running is already set.
    program->setReplyHook([&](const SimProgramWindow::Command&, std::optional<SimProgramWindow::Reply>&) {
        if (!running.isEmpty())
            return;
        running = w->link().operation();
        refreshOff = !w->CmdRefresh->isEnabled();
        refreshTip = w->CmdRefresh->toolTip();
    });
    wizard->CmdMenu[5]->click();
    EXPECT_EQ(running, "Driver Peek");
    EXPECT_TRUE(refreshOff);
    EXPECT_EQ(refreshTip, "Not available: Driver Peek is running");
    EXPECT_EQ(wizard->LblSts->text(), "OK");
    EXPECT_TRUE(w->link().operation().isEmpty());
    EXPECT_TRUE(wizard->CmdMenu[5]->isEnabled() && wizard->CmdMenu[6]->isEnabled());
    EXPECT_TRUE(w->CmdRefresh->isEnabled());
    EXPECT_EQ(w->CmdRefresh->toolTip(), "Refresh static values");
}

// Closing resumes polling and leaves programming mode: while another window's
// operation runs (an Upload from the "Prog" panel) the wizard stays open rather
// than leave that to run by itself afterwards.
TEST_F(MainFixture, TheWizardStaysOpenWhileAnotherOperationRuns)
{
    start("SM=15\r\nDP=tamarind\r\n");
    driverButton()->click();
    FrmGvConf* wizard = w->driverWizard();
    // The test starts the operation itself, as the "Prog" panel's Upload would.
    ASSERT_TRUE(w->link().beginOperation("Upload"));
    EXPECT_FALSE(wizard->CmdMenu[4]->isEnabled());
    EXPECT_EQ(wizard->CmdMenu[4]->toolTip(), "Not available: Upload is running");
    wizard->close(); // the title bar
    // Several passes over the event loop let any queued close handling run before the test checks
    // that the window is still shown.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(w->CmdRun->text(), "Resume") << "polling stays paused";

    w->link().endOperation();
    EXPECT_TRUE(wizard->CmdMenu[4]->isEnabled());
    wizard->CmdMenu[4]->click();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(w->CmdRun->text(), "Pause");
}

TEST_F(MainFixture, QuitWithTheWizardOpenLeavesProgrammingModeAndKeepsThePath)
{
    start("SM=15\r\nDP=tamarind\r\n");
    driverButton()->click();
    FrmGvConf* wizard = w->driverWizard();
    wizard->CmdMenu[5]->click();
    ASSERT_TRUE(program->programming());
    wizard->TxtFile->setText(dir.filePath("mine.pch"));

    // Quitting the main window also closes the wizard, takes the device out of programming mode
    // and saves the typed path to the config file as the SF line.
    w->close();
    EXPECT_FALSE(program->programming());
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(cfgLine("SF"), "SF=" + dir.filePath("mine.pch").toLatin1());
}

} // namespace
