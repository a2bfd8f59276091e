// The logger window and the debug window in the main window, on the emulated
// detector's logger, driven through their controls and the polling tick.
// With ORVANT_SCREENSHOTS=DIR set, the layout test saves pictures there.

#include "app/MainWindow.h"
#include "logger/FrmDebug.h"
#include "logger/FrmLogger.h"
#include "logger/LoggerPanel.h"
#include "sim/SimLogger.h"
#include "sim/SimPort.h"
#include "Screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orvant;

namespace {

// Fixture shared by every test here. It holds a temporary directory for the settings file and
// downloads, the messages the main window shows, and the main window with its emulated logger. win
// and dbg are pointers taken from the main window, and only open() sets them.
struct LoggerWindow : ::testing::Test {
    QTemporaryDir dir;
    RecordedMessages messages;
    std::unique_ptr<MainWindow> w;
    std::shared_ptr<SimLogger> sim;
    FrmLogger* win = nullptr;
    FrmDebug* dbg = nullptr;

    // Writes cfgText as the whole settings file and builds the main window with simulate set to
    // "gorvane". It puts a logger with fill samples on the simulated port, then ends the splash
    // and ticks once so the connection is made. The ASSERTs here leave only this helper, not the
    // calling test.
    void open(const QByteArray& cfgText = {}, long fill = 40)
    {
        QFile f(cfgPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cfgText);
        f.close();
        StartOptions options;
        options.simulate = "gorvane";
        options.configPath = cfgPath();
        w = std::make_unique<MainWindow>(messages, options);
        // The logger can only be installed on a simulated port; any other port gives null and the
        // setup stops here.
        auto* port = dynamic_cast<SimPort*>(w->link().port());
        ASSERT_NE(port, nullptr);
        SimLoggerOptions o;
        o.fill = fill;
        sim = installSimLogger(port->device(), o);
        win = w->loggerWindow();
        dbg = w->debugWindow();
        ASSERT_NE(win, nullptr);
        ASSERT_NE(dbg, nullptr);
        w->endSplash();
        // This one tick runs the connection, so LoggerPresent already holds before a test touches
        // any control.
        w->tick();
        ASSERT_TRUE(w->logger().LoggerPresent());
    }
    QString cfgPath() const { return dir.filePath("orvant.cfg"); }
    // Reads the settings file back as Latin-1. An unreadable file gives an empty string, so a
    // contains() check on it fails instead of erroring.
    QString cfgText() const
    {
        QFile f(cfgPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    // Clicks the k-th logger menu button on the main window's panel; the first test shows that
    // button k brings up frame k of the logger window.
    void menu(int k) { w->loggerPanel()->CmdLogMenu[static_cast<std::size_t>(k)]->click(); }
    // Looks up a child by object name. A miss records a failure naming it and returns null without
    // ending the test.
    template <class T>
    T* find(QWidget* in, const QString& name)
    {
        auto* c = in->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name.toStdString();
        return c;
    }
    // Base is the palette role checked on edits and combo boxes for white, yellow, red and grey;
    // Window is the role checked on labels.
    static QColor base(QWidget* c) { return c->palette().color(QPalette::Base); }
    static QColor back(QWidget* c) { return c->palette().color(QPalette::Window); }
    void save(QWidget* widget, const QString& name) { saveScreenshot(*widget, name); }
};

// Every control shows at least what it needs: nothing of its text is cut off.
void expectNothingCutOff(QWidget* top)
{
    // Measures only labels and buttons that would be visible with top shown. Each must be at least
    // its minimumSizeHint in both width and height, and a failure names the control.
    for (QWidget* c : top->findChildren<QWidget*>()) {
        if (!c->isVisibleTo(top) || (!qobject_cast<QLabel*>(c) && !qobject_cast<QAbstractButton*>(c)))
            continue;
        const QSize need = c->minimumSizeHint();
        EXPECT_GE(c->width(), need.width()) << c->objectName().toStdString();
        EXPECT_GE(c->height(), need.height()) << c->objectName().toStdString();
    }
}

} // namespace

TEST_F(LoggerWindow, TheMenuShowsOneFrameAndStatusRefreshes)
{
    open();
    EXPECT_EQ(win->windowTitle(), "ORVANT Logger");
    // The logger window starts hidden; the first menu click shows it.
    EXPECT_FALSE(win->isVisible());
    const QStringList titles{"Access Logger", "External Triggers", "Internal Triggers",
                             "Trigger Selection", "Capture Options", "Status"};
    // Each menu button must leave exactly one frame visible, the one with its own index, and that
    // frame's title must match the list above.
    for (int k = 0; k < FrmLogger::kFrames; ++k) {
        menu(k);
        EXPECT_TRUE(win->isVisible());
        for (int i = 0; i < FrmLogger::kFrames; ++i)
            EXPECT_EQ(win->FraLogger[static_cast<std::size_t>(i)]->isVisible(), i == k) << k << " " << i;
        EXPECT_EQ(win->FraLogger[static_cast<std::size_t>(k)]->title(), titles[k]);
    }
    // "Status" asked for a refresh: the access controls wait for it.
    EXPECT_FALSE(win->CmdAccess[1]->isEnabled());
    // Menu button 3 is also off until the refresh runs, while CmdAccess[5], which the download
    // tests call Stop, stays on.
    EXPECT_FALSE(w->loggerPanel()->CmdLogMenu[3]->isEnabled());
    EXPECT_TRUE(win->CmdAccess[5]->isEnabled());
    // The tick carries out the refresh and turns the controls back on; the labels then show what
    // the emulated logger reported.
    w->tick();
    EXPECT_TRUE(win->CmdAccess[1]->isEnabled());
    EXPECT_EQ(win->LblStatus[0]->text(), "511");
    EXPECT_EQ(win->LblStatus[1]->text(), "14");
    EXPECT_EQ(win->LblStatus[2]->text(), "7154");
    EXPECT_EQ(win->LblStatus[6]->text(), "40");
    EXPECT_EQ(win->LblStatus[11]->text(), " Linear");
    // Label 3 is painted light green, which the check's message calls triggered.
    EXPECT_EQ(back(win->LblStatus[3]), QColor(0xC0, 0xFF, 0xC0)) << "triggered";
    EXPECT_EQ(find<QLabel>(win, "LblStatusTitle_9")->text(), "Memory available::");
}

TEST_F(LoggerWindow, EachOptionChangesTheBlockInTheLogger)
{
    open();
    // Menu 4 shows the Capture Options frame, index 4 in the first test's title list.
    menu(4);
    auto type = [&](QLineEdit* e, const char* text) { e->setText(QString::fromLatin1(text)); };
    // One control change and where it must land: offset and size in the parameter block, and the
    // value sim->param reads back there.
    struct Case {
        const char* what;
        std::function<void()> act;
        int offset, size;
        long value;
    };
    // The cases run in order on one block, so shared bytes build up. Byte 0 is 2 after the buffer
    // type, 2+4 after the trigger mode and 64+4+2 after raw signal; offset 7 goes 80 then 300. The
    // date word is year×512+month×32+day, so 99×512+12×32+31 = 0xC79F. The time word is
    // hour×2048+minute×32, so 23×2048+59×32 = 0xBF60.
    const Case cases[] = {
        {"sampling rate", [&] { win->CmbLoggerSRate->setCurrentIndex(4); }, 18, 2, 300},
        {"capture rate", [&] { win->CmbLoggerCRate->setCurrentIndex(13); }, 20, 2, 36000},
        {"buffer type", [&] { win->OptBufType[2]->click(); }, 0, 1, 2},
        {"tail size", [&] { type(win->TxtTailSize, "40"); }, 24, 1, 40},
        {"hold time", [&] { type(win->TxtTrigHold, "123"); }, 17, 1, 123},
        {"trigger mode", [&] { win->OptTrigMode[1]->click(); }, 0, 1, 2 + 4},
        {"reading below", [&] { win->OptTrigR[0]->click(); }, 7, 2, 80},
        {"reading level", [&] { type(win->TxtTrigR[0], "0300"); }, 7, 2, 300},
        {"signal level", [&] { type(win->TxtTrigS[1], "0900"); }, 9, 2, 0x8000 + 900},
        {"raw signal", [&] { win->ChkTrigS->click(); }, 0, 1, 64 + 4 + 2},
        {"temperature below", [&] { win->OptTrigT[0]->click(); }, 15, 1, 120},
        {"temperature level", [&] { type(win->TxtTrigT[0], "-05"); }, 15, 1, 35},
        {"state trigger", [&] { win->OptTrigL[4]->click(); }, 16, 1, 8 + 4},
        {"memory trigger", [&] { win->OptTrigM[0]->click(); }, 16, 1, 4},
        {"date trigger", [&] { type(win->TxtTrigD[0], "12/31/99"); }, 11, 2, 0xC79F},
        {"time trigger", [&] { type(win->TxtTrigD[1], "23:59"); }, 13, 2, 0xBF60},
        {"channel A output", [&] { win->OptCh[0][0]->click(); }, 1, 1, 0xE0},
        {"channel B TTL", [&] { win->OptCh[1][1]->click(); }, 3, 1, 0x60},
        {"channel B low", [&] { win->OptTrigCh[1][0]->click(); }, 3, 1, 0x40},
        {"channel C below", [&] { win->OptTrigCh[2][2]->click(); }, 5, 1, 0x00},
        {"channel C level", [&] { type(win->TxtTrigCh[2][0], "1.00"); }, 6, 1, 51},
        {"capture logic", [&] { type(win->TxtAct[0][8], "1"); }, 25, 3, 0x010200},
        {"channel C output logic", [&] { type(win->TxtAct[3][1], "2"); }, 34, 3, 0x000008},
    };
    // Each change gets one tick before the value is read back from the emulated logger, not from
    // the window.
    for (const Case& c : cases) {
        c.act();
        w->tick();
        EXPECT_EQ(sim->param(c.offset, c.size), c.value) << c.what;
    }
    // These states are checked after all cases ran, so they reflect the choices the cases left in
    // place.
    EXPECT_FALSE(win->TxtTrigR[1]->isEnabled());
    EXPECT_TRUE(win->OptTrigCh[1][0]->isEnabled() && !win->OptTrigCh[1][2]->isEnabled()) << "TTL: Low and High";
    EXPECT_FALSE(win->OptTrigCh[0][1]->isEnabled()) << "an output has no trigger direction";
    EXPECT_FALSE(win->TxtAct[1][6]->isEnabled()) << "channel A's own input cannot drive its output";
    EXPECT_EQ(base(win->TxtAct[1][6]), QColor(0xE0, 0xE0, 0xE0));
    EXPECT_TRUE(win->TxtAct[1][7]->isEnabled());
    EXPECT_EQ(base(win->CmbLoggerSRate), QColor(0xFF, 0xFF, 0xFF));

    // A refused entry turns yellow and writes nothing.
    const long before = sim->param(0, 1);
    // An exponent form is refused. The hold time stays at 123 from its case above, and the edit
    // turns yellow instead of white.
    type(win->TxtTrigHold, "1e3");
    w->tick();
    EXPECT_EQ(base(win->TxtTrigHold), QColor(0xFF, 0xFF, 0xC0));
    EXPECT_EQ(sim->param(17, 1), 123);

    // The device changes the block (a restore): every control follows.
    win->ChkPrompt->click();
    menu(0);
    // CmdAccess[6] asks for the restore, which runs on the next tick. Every control is then
    // rebuilt from the block the logger now holds, and the edit colours go back to white.
    win->CmdAccess[6]->click();
    w->tick();
    EXPECT_EQ(win->LblAccessSts->text(), "Default settings restored okay.");
    // before is byte 0 as the cases left it, so this shows the restore rewrote that byte.
    EXPECT_NE(sim->param(0, 1), before);
    EXPECT_EQ(win->CmbLoggerSRate->currentText(), "1 min.");
    EXPECT_TRUE(win->OptBufType[0]->isChecked());
    EXPECT_FALSE(win->TxtTailSize->isEnabled());
    EXPECT_EQ(win->TxtTrigHold->text(), "010");
    EXPECT_EQ(base(win->TxtTrigHold), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_TRUE(win->OptTrigR[1]->isChecked());
    EXPECT_EQ(win->TxtTrigR[1]->text(), "0080");
    EXPECT_EQ(win->TxtTrigD[0]->text(), "01/01/06");
    EXPECT_TRUE(win->OptCh[0][2]->isChecked());
    EXPECT_EQ(win->TxtTrigCh[0][1]->text(), "2.51");
    EXPECT_EQ(win->TxtAct[0][8]->text(), "0");
    EXPECT_EQ(win->TxtAct[0][4]->text(), "2");
    // Afterwards the working copy and the mirror of the logger's block are equal.
    EXPECT_EQ(w->logger().mirror(), w->logger().LPB());
}

TEST_F(LoggerWindow, CapturingMoreOftenThanSamplingWarnsButIsWritten)
{
    open();
    menu(4);
    win->CmbLoggerSRate->setCurrentIndex(3); // 1 min.
    win->CmbLoggerCRate->setCurrentIndex(1); // 10 secs.
    // Both rate boxes turn yellow as a warning, yet the capture rate of 10 still reaches the two
    // bytes at offset 20.
    w->tick();
    EXPECT_EQ(base(win->CmbLoggerSRate), QColor(0xFF, 0xFF, 0xC0));
    EXPECT_EQ(base(win->CmbLoggerCRate), QColor(0xFF, 0xFF, 0xC0));
    EXPECT_EQ(sim->param(20, 2), 10);
}

TEST_F(LoggerWindow, FailedWritesGiveOneMessageAndTheControlsShowTheLogger)
{
    // DB=1 in the settings file opens the debug window, whose dump is checked at the end.
    open("DB=1\r\n");
    menu(4);
    // A Pointer fault with probability 1.0 is in place for this tick, so the three writes below
    // fail.
    SimLoggerFault f;
    f.command = SimLoggerCommand::Pointer;
    f.action = SimLoggerFaultAction::Corrupt;
    f.nth = 0;
    f.probability = 1.0;
    sim->addFault(f);
    win->TxtTrigHold->setText("200");
    win->TxtTrigD[1]->setText("08:15");
    win->CmbLoggerCRate->setCurrentIndex(5);
    w->tick();
    // Faults are cleared before the error check, so traffic after this point succeeds.
    sim->clearFaults();
    // The failure is not reported during the tick; reporting waits for the error-check timer.
    EXPECT_TRUE(messages.texts.isEmpty());
    // Two timeouts give one message, so a second check does not repeat it for the same failures.
    emit win->TmrErrChk->timeout({});
    emit win->TmrErrChk->timeout({});
    EXPECT_EQ(messages.texts, QStringList{"Error writing logger parameters"});
    // The three controls show the logger's values again (hold time 10, shown as 010), and the
    // working copy matches the mirror.
    EXPECT_EQ(win->TxtTrigHold->text(), "010");
    EXPECT_EQ(win->TxtTrigD[1]->text(), "12:00");
    EXPECT_EQ(win->CmbLoggerCRate->currentText(), "1 min.");
    EXPECT_EQ(w->logger().LPB(), w->logger().mirror());
    EXPECT_EQ(sim->param(17, 1), 10);
    // The dump lists offsets in hex: 11 is offset 17, and 0A is the hold time of 10.
    EXPECT_TRUE(dbg->LblLPB->text().contains("11:THT:  0A\n")) << "the dump shows the logger's block too";
}

TEST_F(LoggerWindow, DownloadFromTheWindowWithItsProgressBar)
{
    open();
    menu(0);
    const QString file = dir.filePath("data.txt");
    win->TxtLoggerFile->setText(file);
    win->TxtLFDelimiter->setText(";");
    win->ChkLoggerFile[1]->click(); // no Time/Date column
    int maximum = 0;
    int valueAtSecond = -1;
    bool outputLocked = false;
    // The window's own progress callback is kept and called first. The bar and frames still
    // update, and the hook only samples them when a total is known and two records are done.
    auto windowProgress = w->logger().progress;
    w->logger().progress = [&](const Logger::Progress& p) {
        windowProgress(p);
        if (p.total > 0 && p.done == 2) {
            maximum = win->BarAccess->maximum();
            valueAtSecond = win->BarAccess->value();
            outputLocked = !win->FraOutput->isEnabled();
            save(win, QStringLiteral("logger-download.png"));
        }
    };
    // The click only starts the download, as the checks just below see it still running; the
    // records are read on the next tick.
    win->CmdAccess[1]->click();
    EXPECT_FALSE(win->CmdAccess[1]->isEnabled());
    EXPECT_TRUE(win->CmdAccess[5]->isEnabled()) << "Stop stays usable";
    w->tick();
    EXPECT_EQ(maximum, 3) << "40 samples: three records";
    EXPECT_EQ(valueAtSecond, 2);
    EXPECT_TRUE(outputLocked);
    EXPECT_EQ(win->LblAccessSts->text(), "Download done.");
    // At the end the bar is full, and the output frame and the Download button are back on.
    EXPECT_EQ(win->BarAccess->value(), win->BarAccess->maximum());
    EXPECT_TRUE(win->FraOutput->isEnabled());
    EXPECT_TRUE(win->CmdAccess[1]->isEnabled());
    QFile data(file);
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = data.readAll().split('\n');
    EXPECT_EQ(lines.size(), 41); // 40 lines and the empty rest after the last CR LF
    // Records are numbered from 00001. Four separators make five columns once the Time/Date column
    // is off.
    EXPECT_TRUE(lines[0].startsWith("00001;")) << lines[0].constData();
    EXPECT_EQ(lines[0].count(';'), 4);
    // The logger is left running, not suspended, after the download.
    EXPECT_FALSE(sim->suspended());
}

// A download holds the line from its click to its end: the other windows'
// device commands are off and say so, the window's own Stop stays, and a Verify
// click that gets through is dropped rather than run after the download.
TEST_F(LoggerWindow, ADownloadKeepsTheOtherDeviceCommandsOffUntilItEnds)
{
    open();
    menu(0);
    win->TxtLoggerFile->setText(dir.filePath("data.txt"));
    // Checked before the click, so the off state seen later comes from the download.
    ASSERT_TRUE(w->CmdMenu[4]->isEnabled()) << "the Gorvane offers Prog";
    auto* verify = w->findChild<QPushButton*>("CmdProg_3");
    auto* progStatus = w->findChild<QLabel*>("LblProgSts");
    ASSERT_TRUE(verify && progStatus);
    // Kept to show at the end that the Prog frame's status label never changed.
    const QString progStatusBefore = progStatus->text();

    win->CmdAccess[1]->click();
    // The click itself claims the link under this operation name, and the menu button's tool tip
    // names it.
    EXPECT_EQ(w->link().operation(), "Logger Download");
    EXPECT_FALSE(w->CmdMenu[4]->isEnabled());
    EXPECT_EQ(w->CmdMenu[4]->toolTip(), "Not available: Logger Download is running");
    EXPECT_FALSE(verify->isEnabled());
    EXPECT_FALSE(win->CmdAccess[0]->isEnabled()) << "Erase";
    EXPECT_TRUE(win->CmdAccess[5]->isEnabled()) << "Stop stays usable";
    bool offDuring = false;
    auto windowProgress = w->logger().progress;
    // At the first record the hook checks that Prog, Refresh and Verify are all off. It then emits
    // Verify's clicked signal directly, which reaches the connected handler even though the button
    // is disabled.
    w->logger().progress = [&](const Logger::Progress& p) {
        windowProgress(p);
        if (p.total > 0 && p.done == 1) {
            offDuring = !w->CmdMenu[4]->isEnabled() && !w->CmdRefresh->isEnabled() && !verify->isEnabled();
            emit verify->clicked(false);
        }
    };
    w->tick();
    EXPECT_TRUE(offDuring);
    EXPECT_EQ(win->LblAccessSts->text(), "Download done.");
    // An empty operation name means the link is free again.
    EXPECT_TRUE(w->link().operation().isEmpty());
    EXPECT_TRUE(w->CmdMenu[4]->isEnabled());
    EXPECT_TRUE(verify->isEnabled());
    // Events are pumped a few times, so a Verify put off through the event queue would have run
    // before the label is compared.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(progStatus->text(), progStatusBefore) << "Verify did not run after the download";
}

TEST_F(LoggerWindow, ClosingTheWindowStopsADownloadAndWritesTheSettings)
{
    open();
    menu(0);
    const QString file = dir.filePath("data.txt");
    win->TxtLoggerFile->setText(file);
    win->ChkLoggerFile[5]->click(); // State off: LL=0
    win->OptFileMode[1]->click();   // append: LM=1
    win->OptFileMode[0]->click();   // and back: LM=0
    win->ChkFastErase->click();     // LE=1
    // Each click updates the config object at once; the file is checked after the close.
    EXPECT_EQ(w->config().number("LL"), 0);
    EXPECT_EQ(w->config().number("LE"), 1);
    auto windowProgress = w->logger().progress;
    // Closes the window from inside the download, after the first of three records.
    w->logger().progress = [&](const Logger::Progress& p) {
        windowProgress(p);
        if (p.total > 0 && p.done == 1)
            win->close();
    };
    win->CmdAccess[1]->click();
    w->tick();
    EXPECT_FALSE(win->isVisible());
    // The window is closed, so the status is read from the logger's view rather than from the
    // label.
    EXPECT_EQ(w->logger().view().LblAccessSts.text, "Download stopped after 1 of 3 records; the file was not written.");
    EXPECT_FALSE(w->logger().lastAccess().ok());
    EXPECT_TRUE(messages.texts.isEmpty()) << "closing does not ask";
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(sim->suspended());
    EXPECT_FALSE(w->link().stopRequested());
    // Closing also wrote the settings file with CR LF line ends, including the download file name
    // under LN.
    const QString cfg = cfgText();
    EXPECT_TRUE(cfg.contains("LL=0\r\n")) << cfg.toStdString();
    EXPECT_TRUE(cfg.contains("LE=1\r\n"));
    EXPECT_TRUE(cfg.contains(QStringLiteral("LN=%1\r\n").arg(file)));

    // Opened again from the menu, the window starts from the logger's block and
    // the settings file.
    EXPECT_TRUE(w->logger().windowUnloaded());
    // 99 is put into the working copy at offset 17 while the window is unloaded. The reopened
    // window still shows 010, so reopening does not take that changed byte.
    w->logger().LPB().set(17, 99);
    menu(4);
    EXPECT_FALSE(w->logger().windowUnloaded());
    EXPECT_EQ(win->TxtTrigHold->text(), "010");
    EXPECT_FALSE(win->ChkLoggerFile[5]->isChecked());

    // A download that is allowed to finish is done.
    w->logger().progress = windowProgress;
    menu(0);
    win->CmdAccess[1]->click();
    w->tick();
    EXPECT_EQ(win->LblAccessSts->text(), "Download done.");
    EXPECT_TRUE(QFile::exists(file));
}

// Quit while a download runs: the download ends at the next record without a
// question, the old file stays, the logger is resumed and the program ends.
TEST_F(LoggerWindow, QuitDuringADownloadStopsItWithoutAskingAndEnds)
{
    open();
    menu(0);
    const QString file = dir.filePath("data.txt");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // This earlier content must survive the stopped download byte for byte.
        old.write("earlier download\r\n");
    }
    win->TxtLoggerFile->setText(file);
    auto windowProgress = w->logger().progress;
    bool quitClicked = false;
    w->logger().progress = [&](const Logger::Progress& p) {
        windowProgress(p);
        // quitClicked keeps Quit to one click if progress at one record is reported again.
        if (p.total > 0 && p.done == 1 && !quitClicked) {
            quitClicked = true;
            w->CmdQuit->click();
        }
    };
    // Shown so that isVisible can tell when Quit has closed the main window.
    w->show();
    win->CmdAccess[1]->click();
    w->tick();
    // Up to 100 rounds of 20 ms wait for the close, stopping as soon as the window is hidden.
    for (int i = 0; i < 100 && w->isVisible(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(quitClicked);
    EXPECT_FALSE(w->isVisible()) << "the program ends";
    // No message of the whole run may be the terminate question.
    for (const QString& text : messages.texts)
        EXPECT_FALSE(text.contains("Terminate now?")) << "Quit does not ask";
    EXPECT_EQ(w->logger().view().LblAccessSts.text, "Download stopped after 1 of 3 records; the file was not written.");
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("earlier download\r\n"));
    EXPECT_FALSE(sim->suspended());
}

TEST_F(LoggerWindow, DebugWindowOpensWithDBAndReadsOnlyWhileVisible)
{
    open("DB=1\r\n");
    // With DB=1 the debug window is open right after open().
    EXPECT_TRUE(dbg->isVisible());
    EXPECT_EQ(dbg->windowTitle(), "ORVANT Debug");
    // The dump lists each block entry as hex offset, name and value, one per line. One-byte values
    // have two hex digits and two-byte values four.
    EXPECT_TRUE(dbg->LblLPB->text().startsWith("00:FLG:  00\n01:CIOA: 2080\n")) << dbg->LblLPB->text().toStdString();
    EXPECT_EQ(dbg->ChkCacheLog[9]->text(), "NXTCAP");

    dbg->ChkCacheLog[0]->click(); // CURPKT
    dbg->ChkCacheLog[7]->click(); // SMPCNT
    // The tick reads the ticked registers; each label must match the emulated logger's own count.
    w->tick();
    EXPECT_EQ(dbg->LblLogReg[0]->text(), QString::number(sim->currentRecord()));
    EXPECT_EQ(dbg->LblLogReg[7]->text(), QString::number(sim->samplesLogged()));

    // An option written from the logger window shows in the dump.
    menu(4);
    win->TxtTrigHold->setText("077");
    w->tick();
    // 77 is 4D in hex, at offset 11 hex (17).
    EXPECT_TRUE(dbg->LblLPB->text().contains("11:THT:  4D\n"));

    dbg->TxtDumpRec->setText("0");
    // Record 0's dump starts at address 0x40, right after the 64-byte parameter block.
    dbg->CmdDebugDump->click();
    w->tick();
    EXPECT_TRUE(dbg->LblDumpRec->text().startsWith("0040: ")) << dbg->LblDumpRec->text().toStdString();
    dbg->TxtDumpRec->setText("511");
    dbg->CmdDebugDump->click();
    // 511 is refused at the click itself, with no tick.
    EXPECT_EQ(dbg->LblDumpRec->text(), "Bad record number");

    // Controller RAM address 82 is read on the tick. An empty entry is refused at the click and
    // the box turns red.
    dbg->TxtLogMCURD->setText("82");
    dbg->CmdLogRamRead->click();
    w->tick();
    EXPECT_EQ(dbg->LblLogMCURD->text(), "00");
    dbg->TxtLogMCURD->clear();
    dbg->CmdLogRamRead->click();
    EXPECT_EQ(base(dbg->TxtLogMCURD), QColor(0xFF, 0xC0, 0xC0));

    // The status refresh fills the buffer details while the window is open.
    menu(5);
    // After the Status refresh the debug window's buffer labels carry values too.
    w->tick();
    EXPECT_EQ(dbg->LblDebugStatus[2]->text(), "0");
    EXPECT_EQ(dbg->LblDebugStatus[1]->text(), "2");

    // Hidden, it reads nothing.
    dbg->hide();
    // History is cleared so only the next tick's traffic is inspected. Command 12 at address 128
    // is what the message calls the CURPKT read; it must not appear while the window is hidden,
    // though CURPKT is still ticked.
    sim->clearHistory();
    w->tick();
    for (const auto& c : sim->history())
        EXPECT_FALSE(c.c1 == 12 && c.c2 * 256 + c.c3 == 128) << "CURPKT read while hidden";
}

// Without DB in the settings file the debug window is not shown.
TEST_F(LoggerWindow, DebugWindowStaysClosedWithoutDB)
{
    open();
    EXPECT_FALSE(dbg->isVisible());
}

TEST_F(LoggerWindow, FramesShowAllTheirControls)
{
    open("DB=1\r\n");
    const QStringList names{"access", "external", "internal", "selection", "options", "status"};
    // A Status refresh first fills the status labels, so their real text is measured.
    menu(5);
    w->tick();
    // Each frame is shown, ticked and checked for clipped labels and buttons, then saved under its
    // name from the list.
    for (int k = 0; k < FrmLogger::kFrames; ++k) {
        menu(k);
        w->tick();
        expectNothingCutOff(win);
        save(win, QStringLiteral("logger-%1.png").arg(names[k]));
    }
    // Two registers and a record dump fill the debug window's labels before it is measured.
    dbg->ChkCacheLog[0]->click();
    dbg->ChkCacheLog[9]->click();
    dbg->TxtDumpRec->setText("1");
    dbg->CmdDebugDump->click();
    w->tick();
    expectNothingCutOff(dbg);
    save(dbg, QStringLiteral("debug.png"));
    save(w.get(), QStringLiteral("main-with-logger.png"));
}

TEST_F(LoggerWindow, OpenLoggerAndDebugWindowsDoNotKeepTheProgramRunning)
{
    open("DB=1\r\n");
    w->show();
    menu(0);
    // Both extra windows are open while only the main window is closed.
    ASSERT_TRUE(win->isVisible() && dbg->isVisible());
    // The program's event loop ends when the main window closes; should it not,
    // the guard ends it after a few seconds and the test fails.
    bool guardFired = false;
    QTimer guard;
    guard.setSingleShot(true);
    // The guard marks the failure and also quits the loop, so a hang ends as a failed test instead
    // of a stuck run.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        guardFired = true;
        QCoreApplication::quit();
    });
    guard.start(5000);
    // The close is queued with a zero timer so that it runs inside exec, which returns only once
    // the event loop quits.
    QTimer::singleShot(0, w.get(), [this] { w->close(); });
    QApplication::exec();
    EXPECT_FALSE(guardFired);
}
