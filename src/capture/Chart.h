#pragma once

#include "capture/Capture.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

class QSettings;

namespace orvant {

// The chart's points and the arithmetic of its plot, apart from the window
// that paints them.

struct ChartPoint {
    SampleValues values; // reading, raw, compensated, temperature; nullopt: no value
    QDateTime time;
};

// The read-out line of a point: " Reading: 125,  Raw: 512, Comp: 498, Temp: 23C.
// Sample 7 at <date and time>", "??" for a value not held; `index` counts from 0.
QString ReadOutText(const ChartPoint& point, int index, const QLocale& locale = QLocale::system());

// Up to 3601 points, indexes 0 to 3600. The point count is where the next
// point goes; once it reaches 3600 the chart either rolls (drops the first
// division and goes on) or keeps overwriting its last point, index 3600.
class ChartBuffer {
public:
    static constexpr int kFull = 3600;

    ChartBuffer() : points_(kFull + 1) {}

    void restart();
    // Appends one point. With `roll` on a full buffer first moves every point
    // down by one division (time stamps move with their points). True when it
    // rolled, so the window lays itself out again.
    bool append(const SampleValues& values, const QDateTime& time, bool roll, int pointsPerDivision);

    int count() const { return count_; }
    // Points that hold data: the point count, plus index 3600 once a full
    // buffer has overwritten it.
    int held() const { return count_ + (lastSlotUsed_ ? 1 : 0); }
    const ChartPoint& point(int index) const { return points_[static_cast<std::size_t>(index)]; }

    // The read-out line for the point at `index`: "No data" when it holds none.
    QString readOut(int index, const QLocale& locale = QLocale::system()) const;
    // The held points as CSV: a header line, then time (ISO 8601), reading,
    // raw, comp, temperature; an empty field where a point has no value.
    QByteArray csv() const;

private:
    std::vector<ChartPoint> points_;
    int count_ = 0;
    bool lastSlotUsed_ = false;
};

namespace chart {

inline constexpr int kDivisions = 10;
inline constexpr int kMinPointsPerDivision = 1;
inline constexpr int kMaxPointsPerDivision = 360; // ten divisions of 360 fill the buffer
inline constexpr int kValueSpan = 250;            // the value scale's full height, in units of the chart scale
inline constexpr int kTempBottom = -50;           // the temperature scale: -50 to 100 degrees C
inline constexpr int kTempSpan = 150;

// Expanding X-scale: five points per division for every 50 pixels of plot
// width, 25 below 300 pixels, never more than 200.
int ExpandingPointsPerDivision(int widthPixels);
// The X graticule list's text as points per division: a whole number from 1
// to 360, else nullopt (refused).
std::optional<int> PointsPerDivisionFromText(const QString& text);

struct ScrollRange {
    int smallStep;
    int largeStep;
    int maximum;
};
ScrollRange ScrollRangeFor(int pointsPerDivision);
// The scroll bar moves only once the points fill the plot.
bool ScrollEnabled(int pointCount, int pointsPerDivision);

// A value axis: what the plot's bottom and top edges stand for.
struct ValueAxis {
    double bottom = 0;
    double top = kValueSpan;
    double step() const { return (top - bottom) / 5; } // the scale is labelled at every second line
    friend bool operator==(const ValueAxis&, const ValueAxis&) = default;
};
// The device's scale: 0 to 250 x the chart scale.
ValueAxis DefaultAxis(int chartScale);
// The temperature axis, -50 to 100 degrees C.
inline constexpr ValueAxis kTemperatureAxis{kTempBottom, kTempBottom + kTempSpan};
// "Fit": the smallest axis of five round steps (1, 2, 2.5 or 5 times a power of
// ten, at least 1) from a multiple of the step that covers lo..hi; a flat trace gets room
// around it. nullopt when there is nothing to fit (lo > hi).
std::optional<ValueAxis> FitAxis(double lo, double hi);
double AxisHeight(double value, const ValueAxis& axis, double height);
// Where a value stands against an axis: on it, or off its top or bottom edge.
enum class OffScale { No, Above, Below };
OffScale OffScaleOf(double value, const ValueAxis& axis);
// A scale label: whole numbers as such, others with as few decimals as the step needs.
QString AxisLabel(double value, double step);

// Positions in the plot; heights are measured up from its bottom edge.
double PointX(int visibleIndex, double width, int pointsPerDivision);
double ValueHeight(double value, int chartScale, double height);
double TemperatureHeight(double celsius, double height);
std::optional<double> AlarmHeight(double alarm, int chartScale, double height);
// The point index under horizontal position x.
int IndexAt(double x, double width, int pointsPerDivision, int scroll);
// The last index drawn from `scroll` on: the plot's width of points (and the
// one on its right edge), up to the last point held; -1 when none.
int LastVisible(int scroll, int pointsPerDivision, int held);

} // namespace chart

// The chart window's place and X options in the per-user settings store
// (section "Settings"); position and size in twips.
struct ChartPlacement {
    int left = 1000;
    int top = 1000;
    int width = 8000;
    int height = 5000;
    QString cmbX = QStringLiteral("50");
    bool expanding = false;
    bool fit = false; // "ChartFit": the value axis fits the traces shown

    // Keys are found whatever their case; a value that does not read gives
    // its default, and so do points per division outside 1 to 360.
    static ChartPlacement load(QSettings& store);
    // Position and size are left as they were when `withGeometry` is false
    // (a minimised window).
    void save(QSettings& store, bool withGeometry = true) const;
};

} // namespace orvant
