// The main window's logger panel over the emulated detector's logger.

#include "app/MainWindow.h"
#include "logger/LoggerPanel.h"
#include "sim/SimLogger.h"
#include "sim/SimPort.h"
#include "Screenshot.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orvant;

namespace {

// Each test gets a temporary directory for its config file, a main window driving the emulated
// detector, and the emulator's logger installed on that window's port.
struct PanelFixture : ::testing::Test {
    QTemporaryDir dir;
    RecordedMessages messages;
    std::unique_ptr<MainWindow> w;
    std::shared_ptr<SimLogger> sim;

    // Writes `cfgText` as orvant.cfg (an empty file by default), then builds the window on it; a
    // failed ASSERT returns early, leaving `w` or `sim` unset.
    void open(const QByteArray& cfgText = {})
    {
        QFile f(dir.filePath("orvant.cfg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cfgText);
        f.close();
        StartOptions options;
        options.simulate = "gorvane";
        options.configPath = f.fileName();
        w = std::make_unique<MainWindow>(messages, options);
        auto* port = dynamic_cast<SimPort*>(w->link().port());
        ASSERT_NE(port, nullptr);
        SimLoggerOptions o;
        o.fill = 40;
        // Forty samples already stored, which the download test relies on for its record count.
        sim = installSimLogger(port->device(), o);
    }
    QLabel* label(const char* name) { return w->findChild<QLabel*>(QString::fromLatin1(name)); }
    // The palette's Window colour is the status label's background.
    QColor back(const char* name) { return label(name)->palette().color(QPalette::Window); }
};

} // namespace

TEST_F(PanelFixture, ShowsTheLoggerAndBlinksWhileSuspended)
{
    // These settings give the delimiter ";" and the second file checkbox off, as the output-option
    // checks below expect.
    open("LX=;\r\nLD=0\r\n");
    w->endSplash();
    w->CmdLogger->click();
    w->tick();
    EXPECT_EQ(label("LblLoggerSts")->text(), "Active");
    EXPECT_EQ(back("LblLoggerSts"), QColor(0xC0, 0xFF, 0xC0));
    EXPECT_EQ(label("LblLogVer")->text(), "2.1.3");
    EXPECT_EQ(label("LblLogMem")->text(), "32K");
    EXPECT_FALSE(label("LblClock")->text().isEmpty());
    EXPECT_TRUE(w->CmdLogger->isEnabled());
    const QStringList captions{"Access", "Ext. Trigs", "Int. Trigs", "Trig Select", "Options", "Status"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(w->findChild<QPushButton*>(QStringLiteral("CmdLogMenu_%1").arg(i))->text(), captions[i]);
    EXPECT_EQ(w->logger().view().TxtLFDelimiter, ";") << "the output options come from orvant.cfg";
    EXPECT_FALSE(w->logger().view().ChkLoggerFile[1]);

    // With ORVANT_SCREENSHOTS=DIR set, the panel's picture is saved there.
    EXPECT_TRUE(saveScreenshot(*w, "logger-panel.png"));

    // Once the emulator reports suspension, the next tick paints the status red and starts
    // blinking.
    sim->setSuspended(true);
    w->tick();
    EXPECT_EQ(label("LblLoggerSts")->text(), "Suspended");
    EXPECT_EQ(back("LblLoggerSts"), QColor(0xFF, 0xC0, 0xC0));
    ASSERT_TRUE(w->TmrBlink->isActive());
    // Stopping the timer and firing one timeout by hand runs exactly one blink step, which blanks
    // the text.
    w->TmrBlink->stop();
    emit w->TmrBlink->timeout({});
    EXPECT_EQ(label("LblLoggerSts")->text(), "");
}

TEST_F(PanelFixture, AnOperationShowsItsProgressAndHoldsTheLine)
{
    open();
    w->tick();
    Logger& l = w->logger();
    l.view().TxtLoggerFile = dir.filePath("data.txt");
    auto* bar = w->findChild<QProgressBar*>("BarLogger");
    long seen = 0;
    bool tickSkipped = false;
    // The panel's own callback is kept and called first, so the bar still updates while the
    // wrapper inspects it.
    auto panelProgress = l.progress;
    l.progress = [&](const Logger::Progress& p) {
        panelProgress(p);
        // Runs only at the first record of a counted operation, i.e. once.
        if (p.total > 0 && p.done == 1) {
            seen = bar->maximum();
            EXPECT_FALSE(bar->isHidden());
            EXPECT_TRUE(label("LblLogControl")->isHidden());
            // A tick that arrives meanwhile finds the line taken and does nothing.
            const auto before = sim->history().size();
            w->tick();
            tickSkipped = sim->history().size() == before;
        }
    };
    // The click only disables the Access button and the Trig Select menu; the download finishes
    // during the following tick.
    l.CmdAccess_Click(1); // "Download"
    EXPECT_FALSE(l.view().CmdAccessEnabled[1]);
    EXPECT_FALSE(l.view().CmdLogMenuEnabled[3]);
    w->tick();
    EXPECT_EQ(l.view().LblAccessSts.text, "Download done.");
    // The bar's maximum equals the record total.
    EXPECT_EQ(seen, 3) << "40 samples: records 1 to 3";
    EXPECT_TRUE(tickSkipped);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(l.view().CmdAccessEnabled[1]);
    EXPECT_TRUE(QFile::exists(dir.filePath("data.txt")));
    // After the download the logger is no longer suspended.
    EXPECT_FALSE(sim->suspended());
}
