// The chart's point buffer, its plot arithmetic and its place in the settings store.

#include "capture/Chart.h"

#include <QSettings>
#include <QTemporaryDir>

#include <limits>

#include <gtest/gtest.h>

using namespace orvant;

namespace {

const QDateTime kStart(QDate(2024, 3, 12), QTime(9, 0, 0));

// Point i carries reading i, raw 1000 + i, comp 2000 + i, temperature i % 50
// and the time kStart + i seconds, so a moved point can be recognised.
SampleValues valuesOf(int i)
{
    return {i, 1000 + i, 2000 + i, i % 50};
}

void fill(ChartBuffer& b, int points, int ppd = 50)
{
    for (int i = 0; i < points; ++i)
        b.append(valuesOf(i), kStart.addSecs(i), false, ppd);
}

} // namespace

TEST(ChartBuffer, FullBufferRollsByOneDivisionOrOverwritesItsLastPoint)
{
    ChartBuffer b;
    fill(b, 3600);
    EXPECT_EQ(b.count(), 3600);
    EXPECT_EQ(b.held(), 3600);

    // Rolling off: the last point, index 3600, takes every new point.
    EXPECT_FALSE(b.append(valuesOf(5000), kStart, false, 50));
    EXPECT_FALSE(b.append(valuesOf(5001), kStart, false, 50));
    EXPECT_EQ(b.count(), 3600);
    EXPECT_EQ(b.held(), 3601);
    EXPECT_EQ(b.point(3600).values, valuesOf(5001));
    EXPECT_EQ(b.point(3599).values, valuesOf(3599));

    // Rolling on at 50 points per division: one division drops off the front
    // and the new point lands at 3550.
    ChartBuffer r;
    fill(r, 3600);
    EXPECT_TRUE(r.append(valuesOf(7000), kStart.addSecs(7000), true, 50));
    EXPECT_EQ(r.count(), 3551);
    EXPECT_EQ(r.held(), 3551);
    EXPECT_EQ(r.point(3550).values, valuesOf(7000));
    EXPECT_EQ(r.point(0).values, valuesOf(50));
    EXPECT_EQ(r.point(0).time, kStart.addSecs(50)) << "time stamps move with their points";
    EXPECT_EQ(r.point(3549).values, valuesOf(3599));
    // Not full any more: the next points simply follow.
    EXPECT_FALSE(r.append(valuesOf(7001), kStart, true, 50));
    EXPECT_EQ(r.count(), 3552);

    r.restart();
    EXPECT_EQ(r.count(), 0);
    EXPECT_EQ(r.held(), 0);
    EXPECT_EQ(r.readOut(0), "No data");
}

TEST(ChartBuffer, ReadOutAndCsv)
{
    ChartBuffer b;
    b.append({125, 512, 498, 23}, kStart, false, 50);
    b.append({126, std::nullopt, 497, -4}, kStart.addSecs(60), false, 50);
    EXPECT_EQ(b.readOut(0, QLocale::c()),
              " Reading: 125,  Raw: 512, Comp: 498, Temp: 23C. Sample 1 at 12 Mar 2024 09:00:00");
    EXPECT_EQ(b.readOut(1, QLocale::c()),
              " Reading: 126,  Raw: ??, Comp: 497, Temp: -4C. Sample 2 at 12 Mar 2024 09:01:00");
    EXPECT_EQ(b.readOut(2), "No data");
    EXPECT_EQ(b.readOut(-1), "No data");
    EXPECT_EQ(b.csv(), "time,reading,raw,comp,temperature\r\n"
                       "2024-03-12T09:00:00,125,512,498,23\r\n"
                       "2024-03-12T09:01:00,126,,497,-4\r\n");
}

TEST(ChartGeometry, PointsPerDivision)
{
    const std::pair<int, int> expanding[] = {{280, 25}, {0, 25}, {299, 25}, {300, 30}, {349, 30},
                                             {1000, 100}, {2000, 200}, {2400, 200}};
    for (const auto& [width, ppd] : expanding)
        EXPECT_EQ(chart::ExpandingPointsPerDivision(width), ppd) << width;

    const std::pair<const char*, std::optional<int>> typed[] = {
        {"50", 50}, {"1", 1},    {"360", 360}, {" 25 ", 25}, {"0", {}},    {"361", {}},
        {"-5", {}}, {"abc", {}}, {"", {}},     {"5.5", {}},  {"9999999", {}},
    };
    for (const auto& [text, ppd] : typed)
        EXPECT_EQ(chart::PointsPerDivisionFromText(QString::fromLatin1(text)), ppd) << text;
}

TEST(ChartGeometry, ScrollRangeIsTheBufferLessTenDivisions)
{
    for (int ppd : {1, 25, 50, 200, 360}) {
        const chart::ScrollRange r = chart::ScrollRangeFor(ppd);
        EXPECT_EQ(r.smallStep, ppd);
        EXPECT_EQ(r.largeStep, 10 * ppd);
        EXPECT_EQ(r.maximum, 3600 - 10 * ppd);
        EXPECT_GE(r.maximum, 0);
    }
    EXPECT_FALSE(chart::ScrollEnabled(499, 50));
    EXPECT_TRUE(chart::ScrollEnabled(500, 50));
}

TEST(ChartGeometry, PlotPositions)
{
    // 500 points across 400 pixels at 50 per division.
    EXPECT_DOUBLE_EQ(chart::PointX(0, 400, 50), 0);
    EXPECT_DOUBLE_EQ(chart::PointX(250, 400, 50), 200);
    EXPECT_DOUBLE_EQ(chart::PointX(500, 400, 50), 400);
    EXPECT_EQ(chart::IndexAt(200, 400, 50, 0), 250);
    EXPECT_EQ(chart::IndexAt(0.5, 400, 50, 1000), 1000);
    EXPECT_EQ(chart::IndexAt(399.9, 400, 50, 1000), 1499);
    EXPECT_EQ(chart::LastVisible(0, 50, 120), 119);
    EXPECT_EQ(chart::LastVisible(0, 50, 3600), 500);
    EXPECT_EQ(chart::LastVisible(0, 50, 0), -1);

    // Values: 250 chart-scale units fill the height; 1000 at scale 4 is the top.
    EXPECT_DOUBLE_EQ(chart::ValueHeight(125, 1, 200), 100);
    EXPECT_DOUBLE_EQ(chart::ValueHeight(1000, 4, 200), 200);
    // Temperature: -50 at the bottom, 100 at the top, 15 degrees a line.
    EXPECT_DOUBLE_EQ(chart::TemperatureHeight(-50, 300), 0);
    EXPECT_DOUBLE_EQ(chart::TemperatureHeight(100, 300), 300);
    EXPECT_DOUBLE_EQ(chart::TemperatureHeight(-35, 300), 30);
    // The alarm level is a settings byte: an alarm of 50 at scale 4 stands
    // where a reading of 200 is drawn.
    EXPECT_DOUBLE_EQ(*chart::AlarmHeight(50, 4, 250), chart::ValueHeight(200, 4, 250));
    EXPECT_DOUBLE_EQ(*chart::AlarmHeight(50, 1, 250), 50);
    EXPECT_FALSE(chart::AlarmHeight(50, 0, 250));
}

TEST(ChartPlacement, DefaultsCaseAndBadValues)
{
    QTemporaryDir dir;
    QSettings store(dir.filePath("store.ini"), QSettings::IniFormat);
    const ChartPlacement empty = ChartPlacement::load(store);
    EXPECT_EQ(empty.left, 1000);
    EXPECT_EQ(empty.top, 1000);
    EXPECT_EQ(empty.width, 8000);
    EXPECT_EQ(empty.height, 5000);
    EXPECT_EQ(empty.cmbX, "50");
    EXPECT_FALSE(empty.expanding);

    ChartPlacement p;
    p.left = 300;
    p.top = 450;
    p.width = 9000;
    p.height = 6000;
    p.cmbX = "100";
    p.expanding = true;
    p.save(store);
    const ChartPlacement back = ChartPlacement::load(store);
    EXPECT_EQ(back.left, 300);
    EXPECT_EQ(back.height, 6000);
    EXPECT_EQ(back.cmbX, "100");
    EXPECT_TRUE(back.expanding);

    // A minimised window keeps its last place and size.
    ChartPlacement moved = back;
    moved.left = 1;
    moved.cmbX = "25";
    moved.save(store, false);
    EXPECT_EQ(ChartPlacement::load(store).left, 300);
    EXPECT_EQ(ChartPlacement::load(store).cmbX, "25");

    // Keys in another case are found; values that do not read fall back.
    QSettings other(dir.filePath("other.ini"), QSettings::IniFormat);
    other.setValue("Settings/chkxmode", "1");
    other.setValue("Settings/CHARTLEFT", "777");
    other.setValue("Settings/ChartWidth", "wide");
    other.setValue("Settings/cmbx", "0");
    const ChartPlacement odd = ChartPlacement::load(other);
    EXPECT_TRUE(odd.expanding);
    EXPECT_EQ(odd.left, 777);
    EXPECT_EQ(odd.width, 8000);
    EXPECT_EQ(odd.cmbX, "50") << "points per division of 0 are refused";
    // Saving replaces the odd-case key instead of adding a second one.
    odd.save(other);
    other.beginGroup("Settings");
    EXPECT_FALSE(other.contains("chkxmode"));
    EXPECT_EQ(other.value("ChkXMode").toString(), "1");
}

TEST(ChartAxis, FitCoversTheTracesWithFiveRoundSteps)
{
    struct Case {
        double lo, hi;
        chart::ValueAxis want;
    };
    const Case cases[] = {
        {900, 1100, {900, 1150}}, // a Gorvane's raw signal, off the 0 to 1000 scale
        {0, 1000, {0, 1000}},     {0, 250, {0, 250}},   {12, 13, {12, 17}},
        {-50, 30, {-60, 40}},     {500, 500, {460, 560}}, // a flat trace gets room around it
        {0, 0, {-1, 4}},          {1, 1023, {0, 1250}},
    };
    for (const Case& c : cases) {
        const auto axis = chart::FitAxis(c.lo, c.hi);
        ASSERT_TRUE(axis) << c.lo << ".." << c.hi;
        EXPECT_EQ(*axis, c.want) << c.lo << ".." << c.hi << " gave " << axis->bottom << ".." << axis->top;
        EXPECT_LE(axis->bottom, c.lo);
        EXPECT_GE(axis->top, c.hi);
    }
    EXPECT_FALSE(chart::FitAxis(std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()))
        << "no points: nothing to fit";

    // The device's scale, and what stands off it.
    const chart::ValueAxis gorvane = chart::DefaultAxis(4);
    EXPECT_EQ(gorvane, (chart::ValueAxis{0, 1000}));
    EXPECT_EQ(chart::OffScaleOf(1100, gorvane), chart::OffScale::Above);
    EXPECT_EQ(chart::OffScaleOf(1000, gorvane), chart::OffScale::No);
    EXPECT_EQ(chart::OffScaleOf(-1, gorvane), chart::OffScale::Below);
    EXPECT_DOUBLE_EQ(chart::AxisHeight(1000, {900, 1150}, 250), 100);
    EXPECT_DOUBLE_EQ(chart::AxisHeight(500, gorvane, 250), chart::ValueHeight(500, 4, 250));
    EXPECT_EQ(chart::AxisLabel(1100, 50), "1100");
    EXPECT_EQ(chart::AxisLabel(-0.0, 1), "0");
}
