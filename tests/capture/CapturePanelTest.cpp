// The "Capt" panel in the main window, over the in-process emulator.

#include "WindowKit.h"

#include "app/MainWindow.h"
#include "capture/CapturePanel.h"
#include "sim/SimLogger.h"
#include "sim/SimPort.h"
#include "FileSizeLimit.h"
#include "Screenshot.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTimer>

#include <memory>

using namespace orvant;
using namespace capturetest;

namespace {

// Adds to the store fixture a window over the emulator whose capture clocks the test drives by
// hand: `now` and `wall` move only in tick().
struct PanelFixture : StoreFixture {
    RecordedMessages messages;
    CaptureSchedule::Clock::time_point now{std::chrono::hours(1000)};
    // The first tick after opening stamps 14:05:01, and the n-th stamps second n, which the file
    // and chart checks rely on.
    QDateTime wall{QDate(2024, 3, 12), QTime(14, 5, 0)};

    QString cfg() const { return dir.filePath("orvant.cfg"); }
    void writeCfg(const QByteArray& text)
    {
        QFile f(cfg());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray cfgLine(const QByteArray& key)
    {
        QFile f(cfg());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // Lines are split on '\n' only, so each still ends in the '\r' that trimmed() removes; an
        // absent key gives an empty array.
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith(key + "="))
                return line.trimmed();
        return {};
    }
    std::unique_ptr<MainWindow> open(const QString& model = "axilon")
    {
        StartOptions options;
        options.simulate = model;
        options.configPath = cfg();
        // Each call builds a new window on the same orvant.cfg.
        auto w = std::make_unique<MainWindow>(messages, options);
        // The capture's clocks move only when the test says so.
        Capture& c = w->capturePanel().capture();
        c.monotonicNow = [this] { return now; };
        c.wallNow = [this] { return wall; };
        // The C locale keeps the file's dates and numbers independent of the machine's locale.
        c.locale = QLocale::c();
        return w;
    }
    static CapturePanel& panel(MainWindow& w) { return w.capturePanel(); }
    static SimDevice& device(MainWindow& w) { return dynamic_cast<SimPort*>(w.link().port())->device(); }
    // A detector whose data logger does not identify itself: the window gives up on
    // the logger and reads every live value on every tick (with a logger the
    // readers take turns over three ticks).
    static SimDevice& deviceWithoutLogger(MainWindow& w)
    {
        SimLoggerOptions refusing;
        // A single fault rule that makes the logger's Identify command fail.
        refusing.faults = {{SimLoggerCommand::Identify, SimLoggerFaultAction::Fail, 0, 1.0}};
        installSimLogger(device(w), refusing);
        return device(w);
    }
    // One polling tick a second later.
    void tick(MainWindow& w)
    {
        // Both clocks step together, so each tick is one second of capture time.
        now += std::chrono::seconds(1);
        wall = wall.addSecs(1);
        w.tick();
    }
    // Masks off the alpha byte so that colours compare as plain 0xRRGGBB values.
    static QRgb back(const QLabel* label) { return label->palette().color(QPalette::Window).rgb() & 0xFFFFFF; }
    static void wait(int ms)
    {
        // Spins the event loop for `ms` so that timers such as the flash timer can fire.
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    static QByteArray slurp(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
};

} // namespace

TEST_F(PanelFixture, ControlsShowTheirSettingsAndWriteThemWhenChanged)
{
    // SR holds the interval's index plus one, so SR=4 is "15 secs." and the SR=6 written later is
    // "60 secs."; SA=0 selects peaks and FM=1 selects Append.
    writeCfg("SR=4\r\nSA=0\r\nFU=1\r\nFR=0\r\nFC=1\r\nFT=1\r\nFD=1\r\nFS=0\r\nFM=1\r\nFN=run.txt\r\nFX=;\r\n"
             "CU=1\r\nCR=0\r\nCC=1\r\nCT=0\r\nCM=1\r\n");
    auto w = open();
    CapturePanel& p = panel(*w);
    EXPECT_EQ(w->CmbSample, p.CmbSample);
    EXPECT_EQ(p.CmbSample->count(), 6);
    EXPECT_EQ(p.CmbSample->currentText(), "15 secs.");
    EXPECT_TRUE(p.OptSample[0]->isChecked());
    EXPECT_EQ(p.capture().options().averages, false);
    EXPECT_EQ(p.capture().options().intervalSeconds(), 15);
    // columns[0] (Temp.) comes from FT=1 and columns[5] (Samp. #) from FS=0, as the written table
    // below confirms.
    const bool columns[] = {true, false, true, true, true, false}; // by ChkCap index
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(p.ChkCap[i]->isChecked(), columns[i]) << i;
    EXPECT_TRUE(p.OptCapType[1]->isChecked());
    EXPECT_EQ(p.TxtCapFile->text(), "run.txt");
    EXPECT_EQ(p.TxtDelimiter->text(), ";");
    const bool traces[] = {true, false, true, false};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.ChkChart[i]->isChecked(), traces[i]) << i;
    EXPECT_TRUE(p.ChkRoll->isChecked());

    // Every control writes its own entry as it changes.
    p.CmbSample->setCurrentIndex(5);
    p.OptSample[1]->setChecked(true);
    p.ChkCap[0]->setChecked(false); // Temp.
    p.ChkCap[5]->setChecked(true);  // Samp. #
    p.OptCapType[0]->setChecked(true);
    p.TxtCapFile->setText("other.txt");
    p.TxtDelimiter->setText("");    // empty: kept out of orvant.cfg, which could not read it back
    p.ChkChart[3]->setChecked(true);
    p.ChkRoll->setChecked(false);
    // SA=1 for Averages, FT=0 and FS=1 for the two columns, FM=0 for New, CT=1 for the temperature
    // trace, CM=0 for no rolling; FX keeps its old ";".
    const struct {
        const char* key;
        QVariant value;
    } written[] = {
        {"SR", 6}, {"SA", 1}, {"FT", 0}, {"FS", 1}, {"FM", 0}, {"FN", "other.txt"}, {"FX", ";"}, {"CT", 1}, {"CM", 0},
    };
    // Numbers and text are read back through different config accessors, chosen by the QVariant's
    // type.
    for (const auto& e : written) {
        if (e.value.typeId() == QMetaType::Int)
            EXPECT_EQ(w->config().number(e.key), e.value.toInt()) << e.key;
        else
            EXPECT_EQ(w->config().text(e.key), e.value.toString()) << e.key;
    }
    EXPECT_EQ(p.capture().options().delimiter, "") << "captures with one blank";
    EXPECT_EQ(p.capture().options().intervalSeconds(), 60);

    // And the chosen interval survives Quit.
    w->close();
    // cfgLine reads the file from disk, so these checks prove that closing wrote it.
    EXPECT_EQ(cfgLine("SR"), "SR=6");
    EXPECT_EQ(cfgLine("FN"), "FN=other.txt");
    EXPECT_EQ(cfgLine("FX"), "FX=;");
}

TEST_F(PanelFixture, CaptionsTooltipsAndTheIdleState)
{
    auto w = open();
    CapturePanel& p = panel(*w);
    const struct {
        QWidget* control;
        const char* name;
        const char* caption;
        const char* tip;
    } controls[] = {
        {p.CmbSample, "CmbSample", "", "Select capture interval"},
        {p.OptSample[1], "OptSample_1", "Averages", "Capture average readings"},
        {p.OptSample[0], "OptSample_0", "Peaks", "Capture peak readings"},
        {p.ChkCap[2], "ChkCap_2", "Reading", "Log reading units"},
        {p.ChkCap[1], "ChkCap_1", "Raw Sig.", "Log raw sensor signal"},
        {p.ChkCap[3], "ChkCap_3", "Cmp. Sig.", "Log compensated sensor signal"},
        {p.ChkCap[0], "ChkCap_0", "Temp.", "Log temperature"},
        {p.ChkCap[5], "ChkCap_5", "Samp. #", "Log ascending sample nos."},
        {p.ChkCap[4], "ChkCap_4", "Date/Time", "Log date & time"},
        {p.TxtCapFile, "TxtCapFile", "", "Specify log file name"},
        {p.TxtDelimiter, "TxtDelimiter", "", "Log file delimiter character"},
        {p.OptCapType[1], "OptCapType_1", "Append", "Append to existing file each session"},
        {p.OptCapType[0], "OptCapType_0", "New", "Start new file each session"},
        {p.CmdCapture, "CmdCapture", "Start Capture", "Start/End datalogging session"},
        {p.LblCapture, "LblCapture", "Capture Idle", "Datalogging status"},
        {p.ChkChart[0], "ChkChart_0", "Rdg.", nullptr},
        {p.ChkChart[1], "ChkChart_1", "Raw", nullptr},
        {p.ChkChart[2], "ChkChart_2", "Comp.", nullptr},
        {p.ChkChart[3], "ChkChart_3", "Temp.", nullptr},
        {p.ChkRoll, "ChkRoll", "Roll chart when full", nullptr},
        {p.CmdChart[0], "CmdChart_0", "Display Chart", "Display chart graph"},
        {p.CmdChart[1], "CmdChart_1", "Restart Chart", "Re-initialize chart data"},
    };
    for (const auto& c : controls) {
        // Each control is found by object name among the window's children, so the names are part
        // of what is checked.
        EXPECT_EQ(w->findChild<QWidget*>(c.name), c.control) << c.name;
        QString caption;
        // Only buttons and labels carry a caption, which is why the combo box and the line edits
        // expect an empty one.
        if (auto* b = qobject_cast<QAbstractButton*>(c.control))
            caption = b->text();
        else if (auto* l = qobject_cast<QLabel*>(c.control))
            caption = l->text();
        EXPECT_EQ(caption, QString::fromUtf8(c.caption)) << c.name;
        if (c.tip) {
            EXPECT_EQ(c.control->toolTip(), QString::fromUtf8(c.tip)) << c.name;
        }
        // Everything fits inside the panel.
        EXPECT_TRUE(w->FrmMenu[2]->rect().contains(c.control->geometry())) << c.name;
    }
    const char* intervals[] = {"1 sec.", "5 secs.", "10 secs.", "15 secs.", "30 secs.", "60 secs."};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(p.CmbSample->itemText(i), intervals[i]);
    // The idle background, which comes back after a failed start, a stop and a write error.
    EXPECT_EQ(back(p.LblCapture), 0xFFC0C0u);
    // A one-shot flash of 200 ms, which the tests' wait(300) outlasts.
    EXPECT_EQ(p.TmrFlash->interval(), 200);
    EXPECT_TRUE(p.TmrFlash->isSingleShot());
    // The chart buttons wait for identification.
    EXPECT_FALSE(p.CmdChart[0]->isEnabled());
    // The first tick identifies the detector.
    tick(*w);
    EXPECT_TRUE(p.CmdChart[0]->isEnabled());
    EXPECT_TRUE(p.CmdChart[1]->isEnabled());
}

TEST_F(PanelFixture, StartLocksTheOptionsAndAFileThatWillNotOpenStaysIdle)
{
    auto w = open();
    CapturePanel& p = panel(*w);
    // Every option control locks while a capture runs; the chart controls are not among them.
    const std::array<QWidget*, 13> options{p.TxtCapFile,    p.CmbSample,     p.TxtDelimiter, p.OptCapType[0],
                                           p.OptCapType[1], p.OptSample[0], p.OptSample[1], p.ChkCap[0],
                                           p.ChkCap[1],     p.ChkCap[2],    p.ChkCap[3],    p.ChkCap[4],
                                           p.ChkCap[5]};

    // Append to a folder: the message names it and why, and nothing starts.
    p.OptCapType[1]->setChecked(true);
    // A folder as the file: opening it for append fails with the system's reason, which the
    // message quotes.
    p.TxtCapFile->setText(dir.path());
    p.CmdCapture->click();
    ASSERT_EQ(messages.texts.size(), 2); // the first is the missing orvant.cfg
    EXPECT_EQ(messages.texts.last(),
              QStringLiteral("Cannot open the capture file \"%1\": Is a directory.\nCapture not started.").arg(dir.path()));
    EXPECT_EQ(p.CmdCapture->text(), "Start Capture");
    EXPECT_EQ(p.LblCapture->text(), "Capture Idle");
    EXPECT_EQ(back(p.LblCapture), 0xFFC0C0u);
    for (QWidget* o : options)
        EXPECT_TRUE(o->isEnabled()) << o->objectName().toStdString();

    p.TxtCapFile->setText(dir.filePath("cap.txt"));
    // The same click with a file path starts the capture.
    p.CmdCapture->click();
    EXPECT_EQ(p.CmdCapture->text(), "End Capture");
    EXPECT_EQ(p.LblCapture->text(), "Capture Active");
    EXPECT_EQ(back(p.LblCapture), 0xC0FFC0u);
    for (QWidget* o : options)
        EXPECT_FALSE(o->isEnabled()) << o->objectName().toStdString();

    p.CmdCapture->click();
    EXPECT_EQ(p.CmdCapture->text(), "Start Capture");
    EXPECT_EQ(p.LblCapture->text(), "Capture Idle");
    EXPECT_EQ(back(p.LblCapture), 0xFFC0C0u);
    for (QWidget* o : options)
        EXPECT_TRUE(o->isEnabled()) << o->objectName().toStdString();
}

TEST_F(PanelFixture, EachLineFlashesYellowAndQuitClosesTheFile)
{
    auto w = open();
    CapturePanel& p = panel(*w);
    p.TxtCapFile->setText(dir.filePath("cap.txt"));
    p.CmdCapture->click();
    tick(*w);
    // The tick wrote a line, which sets the flash colour and starts the one-shot timer; once it
    // expires, the active colour returns.
    EXPECT_EQ(back(p.LblCapture), 0xFFFFC0u);
    EXPECT_TRUE(p.TmrFlash->isActive());
    wait(300);
    EXPECT_EQ(back(p.LblCapture), 0xC0FFC0u);

    // The flash that outlives the capture does not turn it green again.
    tick(*w);
    // The capture stops right after a line, so a flash is still pending when it ends.
    p.CmdCapture->click();
    wait(300);
    EXPECT_EQ(p.LblCapture->text(), "Capture Idle");
    EXPECT_EQ(back(p.LblCapture), 0xFFC0C0u);

    // The file ends with a single line, so this start replaced the lines of the earlier sessions.
    p.CmdCapture->click();
    tick(*w);
    // Closing the window ends the capture and closes the file; splitting on '\n' leaves an empty
    // last element after the final line end.
    w->close();
    EXPECT_FALSE(p.capture().active());
    const QList<QByteArray> lines = slurp(dir.filePath("cap.txt")).split('\n');
    ASSERT_EQ(lines.size(), 2); // one line, ended
    EXPECT_TRUE(lines[0].startsWith("00001,")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("\r"));
}

TEST_F(PanelFixture, TenTicksOverTheEmulatorMakeTheFileLinesAndTheChartPoints)
{
    auto w = open("axilon");
    CapturePanel& p = panel(*w);
    // Without a logger, every value is read on each tick, and the frozen live values keep what the
    // test pokes.
    SimDevice& sim = deviceWithoutLogger(*w);
    sim.setLiveFrozen(true);
    p.TxtCapFile->setText(dir.filePath("run.txt"));
    p.CmdCapture->click();
    ASSERT_TRUE(p.capture().active());

    QByteArray expected;
    for (int i = 0; i < 10; ++i) {
        sim.poke(0x9D, static_cast<std::uint8_t>(100 + 3 * i)); // reading
        sim.poke(0xB6, static_cast<std::uint8_t>(50 + i));      // raw signal
        sim.poke(0x9B, static_cast<std::uint8_t>(7 + i));       // compensated signal
        sim.poke(0x9F, static_cast<std::uint8_t>(45 + i));      // temperature + 50
        tick(*w);
        // For i = 0 the line is sample 00001, reading 100, raw 050, compensated 007, the
        // temperature -5 through PadNumber, stamped 14:05:01.
        expected += QStringLiteral("%1,%2,%3,%4,%5,12 Mar 2024 14:05:%6\r\n")
                        .arg(i + 1, 5, 10, QChar('0'))
                        .arg(100 + 3 * i, 3, 10, QChar('0'))
                        .arg(50 + i, 3, 10, QChar('0'))
                        .arg(7 + i, 3, 10, QChar('0'))
                        .arg(PadNumber(i - 5, 2))
                        .arg(1 + i, 2, 10, QChar('0'))
                        .toLatin1();
    }
    // The last poke was 100 + 3 × 9 = 127.
    EXPECT_EQ(w->LblReading->text(), "127 RU");
    EXPECT_EQ(slurp(dir.filePath("run.txt")), expected);

    const ChartBuffer& chart = p.chart().buffer();
    ASSERT_EQ(chart.count(), 10);
    for (int i = 0; i < 10; ++i) {
        // The chart keeps the same four values unformatted, with the temperature as the poke minus
        // 50.
        EXPECT_EQ(chart.point(i).values, (SampleValues{100 + 3 * i, 50 + i, 7 + i, i - 5})) << i;
        EXPECT_EQ(chart.point(i).time, QDateTime(QDate(2024, 3, 12), QTime(14, 5, 1 + i)));
    }
    // The value scale follows the identified model.
    EXPECT_EQ(p.chart().LblYGrat[1]->text(), "200");

    // Restart Chart empties it; the capture goes on.
    p.CmdChart[1]->click();
    EXPECT_EQ(p.chart().buffer().count(), 0);
    tick(*w);
    EXPECT_EQ(p.chart().buffer().count(), 1);
    // The sample number keeps counting across the restart: 10 before it, 11 now.
    EXPECT_EQ(p.capture().sampleNumber(), 11);
}

// Three minutes of the emulator's moving values: every tick a line in the file
// and a point on the chart, the panel saying it is capturing. With
// ORVANT_SCREENSHOTS=DIR set, pictures of the panel and the chart are saved there.
TEST_F(PanelFixture, ThreeMinutesOfMovingValuesInTheFileAndOnTheChart)
{
    auto w = open("gorvane");
    CapturePanel& p = panel(*w);
    deviceWithoutLogger(*w);
    w->show();
    w->endSplash();
    // Switches views only if the button still offers Advanced, so that the menu panels can be
    // reached.
    if (w->CmdAdvanced->text() == "Advanced")
        w->CmdAdvanced->click();
    // Shows FrmMenu[2], the panel that the captions test fits the capture controls into.
    w->CmdMenu[2]->click();
    ASSERT_FALSE(w->FrmMenu[2]->isHidden());
    tick(*w); // identifies the detector, which enables the chart buttons
    ASSERT_TRUE(p.CmdChart[0]->isEnabled());
    p.CmdChart[0]->click();
    p.CmdChart[1]->click(); // restart: the chart shows the capture alone
    p.TxtCapFile->setText(dir.filePath("minutes.txt"));
    p.CmdCapture->click();
    for (int i = 0; i < 180; ++i)
        tick(*w);

    // 180 ticks gave 180 samples, one for each tick.
    EXPECT_EQ(p.capture().sampleNumber(), 180);
    const QList<QByteArray> lines = slurp(dir.filePath("minutes.txt")).split('\n');
    EXPECT_EQ(lines.size(), 181) << "180 lines and the empty text after the last line end";
    const ChartBuffer& chart = p.chart().buffer();
    ASSERT_EQ(chart.count(), 180);
    QSet<int> readings;
    for (int i = 0; i < chart.count(); ++i)
        readings.insert(chart.point(i).values[0].value_or(-1));
    EXPECT_GT(readings.size(), 1) << "the emulator's reading moves, and so does the trace";
    EXPECT_TRUE(p.chart().isVisible());

    saveScreenshot(*w, "capture-panel.png");
    saveScreenshot(p.chart(), "chart-three-minutes.png");
}

TEST_F(PanelFixture, DisplayChartShowsTheWindowAndQuitSavesItsPlace)
{
    auto w = open();
    CapturePanel& p = panel(*w);
    tick(*w);
    p.CmdChart[0]->click();
    EXPECT_TRUE(p.chart().isVisible());
    EXPECT_TRUE(p.chartShown());
    p.chart().ChkXMode->setChecked(true);
    w->close();
    // Closing hides the chart and stores its X-mode check as "1".
    EXPECT_TRUE(p.chart().isHidden());
    EXPECT_EQ(stored("ChkXMode"), "1");
}

TEST_F(PanelFixture, AReadingTheSensorMarksOutOfRangeIsLeftOutOfTheAverage)
{
    auto w = open("gorvane");
    CapturePanel& p = panel(*w);
    SimDevice& sim = deviceWithoutLogger(*w);
    sim.setLiveFrozen(true);
    p.CmbSample->setCurrentIndex(1); // 5 secs.
    // Only the reading column is written, so each line holds nothing but the average.
    for (int i = 0; i < 6; ++i)
        p.ChkCap[i]->setChecked(i == kColReading);
    p.TxtCapFile->setText(dir.filePath("run.txt"));
    p.CmdCapture->click();
    // 0xFE00 is above 65000: the sensor's out-of-range marker. The label keeps
    // 100 RU, which must not count a second time.
    for (const int reading : {100, 0xFE00, 110, 120, 130}) {
        sim.poke(0x9D, static_cast<std::uint8_t>(reading >> 8));
        sim.poke(0x9E, static_cast<std::uint8_t>(reading & 0xFF));
        // Five one-second ticks fill one five-second interval, which writes the single line.
        tick(*w);
    }
    EXPECT_EQ(slurp(dir.filePath("run.txt")), "115\r\n"); // (100 + 110 + 120 + 130) / 4
}

TEST_F(PanelFixture, AWriteErrorEndsTheCaptureWithAMessage)
{
    auto w = open();
    CapturePanel& p = panel(*w);
    const QString file = dir.filePath("cap.txt");
    p.TxtCapFile->setText(file);
    p.CmdCapture->click();
    ASSERT_EQ(p.LblCapture->text(), "Capture Active");
    {
        // The limit holds only inside this block, so the one tick's write fails and later file
        // work is unaffected.
        FileSizeLimit full(0); // every write finds the disk full
        tick(*w);
    }
    // The message names the file and the system's reason.
    EXPECT_TRUE(messages.texts.last().startsWith("Cannot write to the capture file \"" + file + "\": File too large"))
        << messages.texts.last().toStdString();
    EXPECT_EQ(p.LblCapture->text(), "Capture Idle");
    EXPECT_EQ(p.CmdCapture->text(), "Start Capture");
    EXPECT_EQ(back(p.LblCapture), 0xFFC0C0u);
    EXPECT_FALSE(p.TmrFlash->isActive());
    EXPECT_TRUE(p.TxtCapFile->isEnabled());
    EXPECT_EQ(p.chart().buffer().count(), 1) << "the chart still has the sample";
}

TEST_F(PanelFixture, TheDisplaysMenuAndEachCompletedDownloadOpenDataCharts)
{
    auto w = open("gorvane");
    CapturePanel& p = panel(*w);
    // The reading display's right-click menu.
    EXPECT_EQ(w->FrmDisplay->contextMenuPolicy(), Qt::CustomContextMenu);
    ASSERT_NE(w->MnuDisplay, nullptr);
    // The data files first, then the service log and, after a separator, the profiles.
    QStringList entries;
    // A separator action has empty text, hence the "" entry.
    for (const QAction* action : w->MnuDisplay->actions())
        entries << action->text();
    EXPECT_EQ(entries, (QStringList{"Open data file...", "Service log...", "", "Save profile...",
                                    "Compare with profile...", "Restore profile..."}));

    // A capture the panel wrote reads back as a chart of its samples.
    SimDevice& sim = deviceWithoutLogger(*w);
    sim.setLiveFrozen(true);
    p.TxtCapFile->setText(dir.filePath("run.txt"));
    p.CmdCapture->click();
    for (int i = 0; i < 5; ++i) {
        sim.poke(0x9D, static_cast<std::uint8_t>(100 + 3 * i));
        tick(*w);
    }
    p.CmdCapture->click();
    // Reads back the finished capture, which the second click closed.
    FrmDataChart* chart = p.openDataChart(dir.filePath("run.txt"));
    ASSERT_NE(chart, nullptr) << messages.texts.join("|").toStdString();
    EXPECT_EQ(chart->series().kind, SampleFileKind::Capture);
    ASSERT_EQ(chart->series().points.size(), 5u);
    // The last five live chart points must equal the file's samples, so the values survive the
    // file's write and read unchanged.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(chart->series().points[static_cast<std::size_t>(i)].values,
                  p.chart().buffer().point(p.chart().buffer().count() - 5 + i).values)
            << "the file's samples are the live chart's points " << i;
    EXPECT_TRUE(chart->isVisible());
    chart->close();

    // A file that is no sample file: a message naming it, no window.
    QFile notes(dir.filePath("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("service visit\r\n");
    notes.close();
    // Cleared so that only the refusal's message is counted.
    messages.texts.clear();
    EXPECT_EQ(p.openDataChart(notes.fileName()), nullptr);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.texts[0], "Cannot open data file.\n" + notes.fileName()
                                     + ": no samples (not a logger download or capture file)");
}

TEST_F(PanelFixture, ACompletedLoggerDownloadIsChartedAfterItsTick)
{
    auto w = open("gorvane");
    // Up to six ticks for the logger to be found.
    for (int i = 0; i < 6 && !w->logger().LoggerPresent(); ++i)
        tick(*w);
    ASSERT_TRUE(w->logger().LoggerPresent());
    // The download's file name is set on the view directly, not through a control.
    w->logger().view().TxtLoggerFile = dir.filePath("download.txt");
    w->logger().DownloadLogData();
    ASSERT_TRUE(w->logger().lastAccess().ok()) << w->logger().lastAccess().reason.toStdString();
    // Lets queued events run before the test looks for the chart window.
    wait(0);
    FrmDataChart* chart = nullptr;
    // Takes the last visible data chart among the top-level windows.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<FrmDataChart*>(top); c && c->isVisible())
            chart = c;
    ASSERT_NE(chart, nullptr) << "the download's chart opened";
    EXPECT_EQ(chart->series().kind, SampleFileKind::Download);
    // The title carries the file name without its folder.
    EXPECT_EQ(chart->windowTitle(), "ORVANT Chart - download.txt");
    EXPECT_GT(chart->series().points.size(), 10u);
    chart->close();
}
