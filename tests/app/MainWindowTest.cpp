#include "app/FrmHelp.h"
#include "app/MainWindow.h"

#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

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

} // namespace

TEST_F(WindowFixture, SplashThenTheModeOfTheLastRun)
{
    writeCfg("SM=14\r\n");
    auto w = open();
    EXPECT_EQ(w->windowTitle(), "Kelvast ORVANT ");
    EXPECT_EQ(w->objectName(), "ORVANT");
    EXPECT_FALSE(w->FraSplash->isHidden());
    EXPECT_TRUE(w->TmrSplash->isActive());
    EXPECT_EQ(w->TmrSplash->interval(), 3000);
    EXPECT_EQ(w->TmrUpdate->interval(), 1000);
    EXPECT_TRUE(w->TmrUpdate->isActive());

    w->endSplash();
    EXPECT_TRUE(w->FraSplash->isHidden());
    EXPECT_EQ(w->CmdAdvanced->text(), "Basic");
    EXPECT_FALSE(w->FrmMenu[4]->isHidden());
    EXPECT_EQ(w->height(), w->px(1335 + 732 + 300 + 1692)); // the display moves up under the read-out
    EXPECT_EQ(w->findChild<QPushButton*>("CmdMenu_4")->text(), "Prog");
    EXPECT_EQ(w->FrmMenu[4]->toolTip(), "Frame program");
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
    EXPECT_EQ(w->height(), w->px(120 + 1215 + 300 + 975));
    const int before = w->layout().windowHeight;
    w->CmdLogger->click();
    EXPECT_EQ(w->layout().windowHeight, before - 975);
    EXPECT_TRUE(w->FrmLogger->isHidden());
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
    // The status text, then the port's reason on the next line.
    ASSERT_FALSE(messages.texts.isEmpty());
    EXPECT_TRUE(messages.texts[0].startsWith("Error accessing COM2\nNo such file or directory"))
        << messages.texts.join('|').toStdString();
    EXPECT_FALSE(w->link().portOpen());
    w->tick();
    EXPECT_EQ(w->LblSts->text(), "Off-line");
    w->endSplash();
    EXPECT_TRUE(w->FraSplash->isHidden());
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
               "[2] Panels\r\n- Config\r\nmasks\r\n");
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
