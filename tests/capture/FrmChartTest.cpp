// The chart window on its own, with the main window's controls played by the test.

#include "WindowKit.h"

#include "capture/FrmChart.h"
#include "Screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>

#include <memory>

using namespace orvant;
using namespace capturetest;

namespace {

// Tests FrmChart, the live chart window, with ChartFixture standing in for the main window. open()
// builds a ChartHost whose callbacks read the fixture's traces, roll, res and alarm fields each
// time they are called, and record in `shown` whether the main window was told the chart is
// visible. Tests change those fields between UpdateChart calls and grabs to play the main window's
// controls. StoreFixture's store() and stored() set and read the saved settings, where window
// place and size are kept in twips. px() turns twips into pixels. plotWidth(), typeX() and
// moveMouse() lay out the window, type into the X graticule box and point at the plot. feed() adds
// points one second apart from kStart.
struct ChartFixture : StoreFixture {
    // Index 0 is the reading, 1 raw, 2 compensated and 3 temperature, as the colour checks below
    // show.
    std::array<bool, 4> traces{true, false, false, true};
    // Returned through host.roll; decides what happens when a point arrives at a full buffer.
    bool roll = false;
    // The chart resolution. 0 stands for no device identified, and the chart then draws only its
    // graticule.
    int res = 1;
    // Value of the alarm line, drawn across the plot on the value scale.
    double alarm = 0;
    // The last value the chart passed to host.ChartView.
    bool shown = false;
    RecordedMessages messages;

    std::unique_ptr<FrmChart> open()
    {
        ChartHost host;
        host.traceShown = [this](int i) { return traces[static_cast<std::size_t>(i)]; };
        host.roll = [this] { return roll; };
        host.GetChartRes = [this] { return res; };
        host.GetAlarmValue = [this] { return alarm; };
        host.ChartView = [this](bool on) { shown = on; };
        host.messages = &messages;
        return std::make_unique<FrmChart>(host);
    }
    // 1440 twips make an inch. At 96 dpi, 1000 twips give qRound(66.67) = 67 pixels.
    static int px(int twips, bool vertical)
    {
        const QScreen* s = QGuiApplication::primaryScreen();
        return qRound(twips * (vertical ? s->logicalDotsPerInchY() : s->logicalDotsPerInchX()) / 1440.0);
    }
    // Resizes the window so that its plot is `plotWidth` pixels wide (a hidden
    // window hears of its new size only when shown: lay it out now).
    static void plotWidth(FrmChart& c, int plotWidth)
    {
        // The window grows by the same amount as the plot must, and the height stays.
        c.resize(c.width() + plotWidth - c.PicChart->width(), c.height());
        c.relayout();
    }
    static void typeX(FrmChart& c, const QString& text)
    {
        // editingFinished is emitted by hand, as pressing Enter would, because setText alone does
        // not emit it.
        c.CmbX->lineEdit()->setText(text);
        emit c.CmbX->lineEdit()->editingFinished();
    }
    static void moveMouse(FrmChart& c, int x)
    {
        const QPointF at(x, c.PicChart->height() / 2);
        QMouseEvent move(QEvent::MouseMove, at, c.PicChart->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(c.PicChart, &move);
    }
};

// Time of the first point that feed() adds; each later point is one second on.
const QDateTime kStart(QDate(2024, 3, 12), QTime(9, 0, 0));

// Default values: reading 125, raw 100, compensated 80, temperature 10, as the read-out test
// shows.
void feed(FrmChart& c, int points, SampleValues v = {125, 100, 80, 10})
{
    for (int i = 0; i < points; ++i)
        c.UpdateChart(v, kStart.addSecs(i));
}

} // namespace

TEST_F(ChartFixture, AFirstRunOpensWithTheDefaults)
{
    auto c = open();
    EXPECT_EQ(c->objectName(), "frmChart");
    EXPECT_EQ(c->windowTitle(), "ORVANT Chart");
    // A first run places the window at 1000,1000 twips with a size of 8000 by 5000 twips.
    EXPECT_EQ(c->pos(), QPoint(px(1000, false), px(1000, true)));
    EXPECT_EQ(c->size(), QSize(px(8000, false), px(5000, true)));
    EXPECT_EQ(c->CmbX->currentText(), "50");
    EXPECT_EQ(c->CmbX->toolTip(), "X graticule");
    EXPECT_FALSE(c->ChkXMode->isChecked());
    EXPECT_EQ(c->ChkXMode->text(), "Expanding X-scale");
    EXPECT_TRUE(c->CmbX->isEnabled());
    EXPECT_EQ(c->pointsPerDivision(), 50);
    // The chart holds 3600 points and shows ten divisions, so at 50 a division the scroll range is
    // 3600 - 500 = 3100.
    EXPECT_EQ(c->HScX->maximum(), 3100);
    EXPECT_EQ(c->HScX->singleStep(), 50);
    EXPECT_EQ(c->HScX->pageStep(), 500);
    // Disabled until the points fill the plot.
    EXPECT_FALSE(c->HScX->isEnabled());
    EXPECT_FALSE(shown) << "the main window hears of the chart when it is shown";
    // Temperature captions from the top in 30-degree steps, after the unit caption.
    const char* degrees[] = {"DegC", "70 -", "40 -", "10 -", "-20 -", "-50 -"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(c->LblTGrat[i]->text(), degrees[i]);
    EXPECT_EQ(c->LblYGrat[0]->text(), "Value");
    EXPECT_EQ(c->LblXGrat[0]->text(), "Sample:");
    EXPECT_EQ(c->LblXGrat[2]->text(), "100");
    // Only captions 1 to 5 take the list's entries; caption 0 keeps "Value" although the list
    // gives "".
    c->setValueScale({"", "800", "600", "400", "200", "0"});
    EXPECT_EQ(c->LblYGrat[1]->text(), "800");
    EXPECT_EQ(c->LblYGrat[0]->text(), "Value");
    // Every label stays inside the window.
    const QRect inside = c->rect();
    // Every widget in this window must lie wholly inside it. A widget whose top-level window is
    // another one, the combo's pop-up, is skipped.
    for (const QWidget* w : c->findChildren<QWidget*>()) {
        if (w->window() != c.get()) // the list's pop-up
            continue;
        EXPECT_TRUE(inside.contains(QRect(w->mapTo(c.get(), QPoint(0, 0)), w->size())))
            << w->objectName().toStdString();
    }
}

TEST_F(ChartFixture, ExpandingScaleFollowsThePlotWidth)
{
    // Stored under a lower-case key, the setting still ticks ChkXMode.
    store("chkxmode", "1"); // the key's case does not matter
    auto c = open();
    EXPECT_TRUE(c->ChkXMode->isChecked());
    EXPECT_FALSE(c->CmbX->isEnabled());
    // Each plot width gives its own points per division: 280 gives 25, 640 gives 60, and 2400
    // gives 200, so the scroll range is 3600 - 2000 = 1600.
    for (const auto& [width, ppd] : {std::pair{280, 25}, std::pair{2400, 200}, std::pair{640, 60}}) {
        plotWidth(*c, width);
        ASSERT_EQ(c->PicChart->width(), width);
        EXPECT_EQ(c->pointsPerDivision(), ppd) << width;
        EXPECT_EQ(c->HScX->maximum(), 3600 - 10 * ppd);
        EXPECT_EQ(c->HScX->singleStep(), ppd);
    }
    // Unticking goes back to the box's value of 50.
    c->ChkXMode->setChecked(false);
    EXPECT_TRUE(c->CmbX->isEnabled());
    EXPECT_EQ(c->pointsPerDivision(), 50);
}

TEST_F(ChartFixture, PointsPerDivisionOutsideOneTo360AreRefused)
{
    store("CmbX", "0"); // a stored 0 would divide by zero: the default instead
    auto c = open();
    EXPECT_EQ(c->CmbX->currentText(), "50");
    // Each refused entry keeps 50, puts 50 back in the box, marks the box with a pink background
    // and never makes the scroll range negative.
    for (const char* bad : {"0", "361", "4000", "abc", "", "-5"}) {
        typeX(*c, QString::fromLatin1(bad));
        EXPECT_EQ(c->pointsPerDivision(), 50) << bad;
        EXPECT_EQ(c->CmbX->currentText(), "50") << bad;
        EXPECT_TRUE(c->CmbX->styleSheet().contains("#FFC0C0")) << bad;
        EXPECT_GE(c->HScX->maximum(), 0);
    }
    // Ten divisions of 360 cover all 3600 points, leaving nothing to scroll.
    typeX(*c, "360");
    EXPECT_EQ(c->pointsPerDivision(), 360);
    EXPECT_EQ(c->HScX->maximum(), 0);
    // activated is emitted by hand because setCurrentIndex does not emit it. 100 a division gives
    // 3600 - 1000 = 2600.
    c->CmbX->setCurrentIndex(c->CmbX->findText("100"));
    emit c->CmbX->activated(c->CmbX->currentIndex());
    EXPECT_EQ(c->pointsPerDivision(), 100);
    EXPECT_EQ(c->HScX->maximum(), 2600);
}

TEST_F(ChartFixture, ReadOutScrollAndRestart)
{
    auto c = open();
    plotWidth(*c, 500); // one pixel a point at 50 per division
    feed(*c, 10);
    // x = 3 is the fourth point, and samples are numbered from 1.
    moveMouse(*c, 3);
    EXPECT_TRUE(c->LblCapInfo->text().startsWith(" Reading: 125,  Raw: 100, Comp: 80, Temp: 10C. Sample 4 at "))
        << c->LblCapInfo->text().toStdString();
    // Ten points stand at x = 0 to 9, so x = 10 has no point.
    moveMouse(*c, 10);
    EXPECT_EQ(c->LblCapInfo->text(), "No data") << "right of the last point";
    moveMouse(*c, 300);
    EXPECT_EQ(c->LblCapInfo->text(), "No data");

    // Ten plus 489 makes 499 points, one short of the 500 the plot holds; the 500th turns
    // scrolling on.
    feed(*c, 489);
    EXPECT_FALSE(c->HScX->isEnabled());
    feed(*c, 1);
    EXPECT_TRUE(c->HScX->isEnabled()) << "enabled once the points fill the plot";
    // Scrolled to 50, the left edge is point 50. Caption 2 stands two divisions on, at 150, as it
    // read 100 from 0.
    c->HScX->setValue(50);
    EXPECT_EQ(c->LblXGrat[1]->text(), "50");
    EXPECT_EQ(c->LblXGrat[2]->text(), "150");
    moveMouse(*c, 0);
    // x = 0 is now the 51st point.
    EXPECT_TRUE(c->LblCapInfo->text().contains("Sample 51 at ")) << c->LblCapInfo->text().toStdString();

    // Restarting empties the buffer and puts the scroll bar back at 0, disabled.
    c->RestartChart();
    EXPECT_EQ(c->buffer().count(), 0);
    EXPECT_EQ(c->HScX->value(), 0);
    EXPECT_FALSE(c->HScX->isEnabled());
    moveMouse(*c, 0);
    EXPECT_EQ(c->LblCapInfo->text(), "No data");
}

TEST_F(ChartFixture, RollingFollowsTheMainWindowsBox)
{
    auto c = open();
    // Without rolling, a point added to the full buffer takes the last place, so the count stays
    // 3600.
    feed(*c, 3600);
    feed(*c, 1, {1, 2, 3, 4});
    EXPECT_EQ(c->buffer().count(), 3600);
    EXPECT_EQ(c->buffer().point(3600).values, (SampleValues{1, 2, 3, 4}));
    roll = true;
    // Rolling drops 50 old points to make room: 3600 - 50 + 1 = 3551, with the new point last.
    feed(*c, 1, {5, 6, 7, 8});
    EXPECT_EQ(c->buffer().count(), 3551);
    EXPECT_EQ(c->buffer().point(3550).values, (SampleValues{5, 6, 7, 8}));
}

TEST_F(ChartFixture, ClosingHidesTheWindowKeepsItsPointsAndSavesItsPlace)
{
    auto c = open();
    c->show();
    EXPECT_TRUE(shown);
    feed(*c, 20);
    c->move(px(2010, false), px(1500, true)); // whole pixels at 96 dpi
    c->resize(px(9000, false), px(6000, true));
    c->ChkXMode->setChecked(true);
    // Closing only hides the window. Its points survive, the main window hears it is hidden, and
    // its place is saved in twips along with the box and the expanding-scale tick.
    c->close();
    EXPECT_TRUE(c->isHidden());
    EXPECT_FALSE(shown);
    EXPECT_EQ(c->buffer().count(), 20);
    EXPECT_EQ(stored("ChartLeft"), "2010");
    EXPECT_EQ(stored("ChartTop"), "1500");
    EXPECT_EQ(stored("ChartWidth"), "9000");
    EXPECT_EQ(stored("ChartHeight"), "6000");
    EXPECT_EQ(stored("CmbX"), "50");
    EXPECT_EQ(stored("ChkXMode"), "1");

    // A new window opens where the last one was saved.
    auto again = open();
    EXPECT_EQ(again->pos(), QPoint(px(2010, false), px(1500, true)));
    EXPECT_EQ(again->size(), QSize(px(9000, false), px(6000, true)));
    EXPECT_TRUE(again->ChkXMode->isChecked());

    // A place on no screen (a monitor since removed) opens where a first run would.
    store("ChartLeft", "900000");
    auto lost = open();
    EXPECT_EQ(lost->pos(), QPoint(px(1000, false), px(1000, true)));
}

TEST_F(ChartFixture, TracesAndTheAlarmLineStandWhereTheScalesSay)
{
    auto c = open();
    plotWidth(*c, 500);
    // The same adjustment as plotWidth, for the height, makes the plot 250 pixels tall.
    c->resize(c->width(), c->height() + 250 - c->PicChart->height());
    c->relayout();
    ASSERT_EQ(c->PicChart->height(), 250);
    alarm = 200;                 // 4/5 up: y = 50
    // Traces are read when drawing, so changing them after feeding shows at the next grab.
    feed(*c, 300, {125, 50, 25, 10}); // reading half way (y = 125), temperature 60/150 up (y = 150)
    traces = {true, false, true, true};
    const QImage img = c->PicChart->grab().toImage();
    const int x = 150;
    EXPECT_TRUE(colourNear(img, x, 125, 0x0000C0)) << "reading, dark blue";
    EXPECT_TRUE(colourNear(img, x, 150, 0xC0C000)) << "temperature, olive";
    // Compensated 25 of the 250 scale stands at y = 250 - 25 = 225.
    EXPECT_TRUE(colourNear(img, x, 225, 0xFF0000)) << "compensated, red";
    EXPECT_TRUE(colourNear(img, 450, 50, 0xC000C0)) << "alarm line across the plot";
    // Raw 50 would stand at y = 200, but its trace is off.
    EXPECT_FALSE(colourNear(img, x, 200, 0x008000, 4)) << "raw is not chosen";
    // 300 points at one a pixel end at x = 299.
    EXPECT_FALSE(colourNear(img, 400, 125, 0x0000C0)) << "nothing right of the last point";

    traces = {false, false, false, false};
    const QImage none = c->PicChart->grab().toImage();
    EXPECT_FALSE(colourNear(none, x, 125, 0x0000C0));
    // The alarm line is drawn even with every trace off.
    EXPECT_TRUE(colourNear(none, 450, 50, 0xC000C0));

    // No chart scale (no device identified): graticule only.
    res = 0;
    traces = {true, true, true, true};
    const QImage blank = c->PicChart->grab().toImage();
    EXPECT_FALSE(colourNear(blank, x, 125, 0x0000C0));
    EXPECT_FALSE(colourNear(blank, 450, 50, 0xC000C0));
}

TEST_F(ChartFixture, SavesWhatItShowsAsPngAndItsPointsAsCsv)
{
    auto c = open();
    // Raw is missing, so its CSV field is left empty.
    c->UpdateChart({125, std::nullopt, 498, 23}, kStart);
    QString reason;
    ASSERT_TRUE(c->savePng(dir.filePath("chart.png"), &reason)) << reason.toStdString();
    QImage png(dir.filePath("chart.png"));
    ASSERT_FALSE(png.isNull());
    // The picture is a grab of FraChart, not only the plot.
    EXPECT_EQ(png.size(), c->FraChart->grab().size());
    ASSERT_TRUE(c->saveCsv(dir.filePath("chart.csv"), &reason)) << reason.toStdString();
    QFile csv(dir.filePath("chart.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll(), "time,reading,raw,comp,temperature\r\n2024-03-12T09:00:00,125,,498,23\r\n");

    EXPECT_FALSE(c->saveCsv(dir.filePath("missing/chart.csv"), &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(c->savePng(dir.filePath("missing/chart.png"), &reason));
}

TEST_F(ChartFixture, FitScalesTheValueAxisToTheTracesShownAndTracesOffTheScaleAreMarked)
{
    auto c = open();
    res = 4; // a Gorvane: the value scale runs 0 to 1000
    traces = {false, true, false, false};
    c->setValueScale({"", "800", "600", "400", "200", "0"});
    plotWidth(*c, 500);
    c->resize(c->width(), c->height() + 250 - c->PicChart->height());
    c->relayout();
    ASSERT_EQ(c->PicChart->height(), 250);
    // A raw signal swinging 900 to 1100 about 1000, a dip every 100 points.
    for (int i = 0; i < 300; ++i)
        c->UpdateChart({0, (i % 100) < 50 ? 1100 : 900, 0, 20}, kStart.addSecs(i));
    const QRgb raw = 0x008000;

    EXPECT_FALSE(c->ChkFit->isChecked()) << "the device's scale is the default";
    EXPECT_EQ(c->ChkFit->text(), "Fit");
    EXPECT_EQ(c->LblYGrat[1]->text(), "800");
    // 1100 is above the device's 0 to 1000 scale. 900 is 225 of 250 pixels up, so it stands at y =
    // 25.
    const QImage fixed = c->PicChart->grab().toImage();
    // Above the scale from point 0 to 49: an arrow at the top edge over the
    // middle of that stretch (x = 25), its body a few rows down.
    EXPECT_TRUE(colourNear(fixed, 25, 6, raw, 0)) << "an arrow marks the trace above the scale";
    EXPECT_TRUE(colourNear(fixed, 75, 250 - 225, raw)) << "the dips to 900 show on the scale";

    c->ChkFit->setChecked(true);
    const QImage fit = c->PicChart->grab().toImage();
    // 900..1100 on five steps of 50: 900 to 1150.
    EXPECT_EQ(c->LblYGrat[5]->text(), "900");
    EXPECT_EQ(c->LblYGrat[1]->text(), "1100");
    EXPECT_EQ(c->LblYGrat[0]->text(), "Value");
    EXPECT_TRUE(colourNear(fit, 25, 50, raw)) << "1100 stands a fifth down";
    // 900 is the fit's lowest caption and lands on the last row of the plot.
    EXPECT_TRUE(colourNear(fit, 75, 249, raw)) << "900 on the bottom edge";
    // With the trace inside the fitted scale, no arrow is drawn anywhere along the top.
    for (int x = 0; x < 500; ++x)
        ASSERT_FALSE(colourNear(fit, x, 6, raw, 0)) << "no arrow at x " << x;
    saveScreenshot(*c, "chart-fit.png");

    // Fit follows the traces shown; the device's captions come back without it.
    traces = {true, false, false, false};
    // The grab repaints the plot, which recomputes the fit and its captions.
    c->PicChart->grab();
    EXPECT_EQ(c->LblYGrat[5]->text(), "-1") << "a flat reading of 0 gets room either side";
    c->ChkFit->setChecked(false);
    c->PicChart->grab();
    EXPECT_EQ(c->LblYGrat[1]->text(), "800");
    // Closing saves the Fit tick as 0.
    c->close();
    EXPECT_EQ(stored("ChartFit"), "0");
}

TEST_F(ChartFixture, TheReadOutHasRoomForItsLinesAboveTheControls)
{
    auto c = open();
    // Long values make the read-out long enough to wrap on narrow windows.
    feed(*c, 5, {-1234, 12345, 12345, -50});
    // At 1200 pixels the read-out fits on one line; narrower, it wraps, and its label must still
    // be tall enough and sit below the scroll bar and above the controls.
    for (int width : {1200, 533, 300}) {
        c->resize(width, c->height());
        c->relayout();
        moveMouse(*c, 0);
        const QString text = c->LblCapInfo->text();
        ASSERT_TRUE(text.startsWith(" Reading: -1234")) << text.toStdString();
        // Word-wrapped at the label's width, the bounding rectangle gives the height the text
        // needs.
        const QRect needed = c->LblCapInfo->fontMetrics().boundingRect(
            QRect(0, 0, c->LblCapInfo->width(), 1000), Qt::TextWordWrap, text);
        EXPECT_LE(needed.height(), c->LblCapInfo->height()) << width;
        EXPECT_LE(c->LblCapInfo->geometry().bottom(), c->CmbX->geometry().top()) << width;
        EXPECT_LE(c->LblCapInfo->geometry().bottom(), c->ChkFit->geometry().top()) << width;
        EXPECT_LE(c->HScX->geometry().bottom(), c->LblCapInfo->geometry().top()) << width;
        if (width == 1200) {
            EXPECT_LT(c->LblCapInfo->height(), 2 * c->LblCapInfo->fontMetrics().height()) << "one line";
        }
    }
}
