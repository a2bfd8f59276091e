/*
 * Holds the live chart's points and the arithmetic of its plot, and loads and saves the chart
 * window's placement. ChartBuffer keeps 3601 point slots and a count; once full it either rolls
 * down by one division or keeps overwriting its last slot. The chart functions map values,
 * temperatures and indexes to plot positions, fit round axes, label them and size the scroll bar.
 * ChartPlacement reads and writes the Settings group of a QSettings store, finding keys whatever
 * their case and removing stored keys that differ only in case before it writes.
 */
#include "capture/Chart.h"
#include "capture/SampleFile.h"

#include <QSettings>

#include <algorithm>
#include <cmath>

namespace orvant {

// The slots keep their old contents; held() drops to 0, so readOut and csv see nothing.
void ChartBuffer::restart()
{
    count_ = 0;
    lastSlotUsed_ = false;
}

bool ChartBuffer::append(const SampleValues& values, const QDateTime& time, bool roll, int pointsPerDivision)
{
    bool rolled = false;
    // The step is clamped to 1..360. At 50 points per division, points 50..3600 move down to
    // 0..3550 and the count goes from 3600 to 3550, so the new point lands at 3550; lastSlotUsed_
    // clears because slot 3600 now holds only a stale copy.
    if (count_ == kFull && roll) {
        const int step = std::clamp(pointsPerDivision, chart::kMinPointsPerDivision, chart::kMaxPointsPerDivision);
        std::move(points_.begin() + step, points_.end(), points_.begin());
        count_ -= step;
        lastSlotUsed_ = false;
        rolled = true;
    }
    // Without roll on a full buffer this writes slot 3600 each time while the count stays 3600;
    // lastSlotUsed_ then makes held() 3601.
    points_[static_cast<std::size_t>(count_)] = ChartPoint{values, time};
    if (count_ < kFull)
        ++count_;
    else
        lastSlotUsed_ = true;
    return rolled;
}

QString ReadOutText(const ChartPoint& p, int index, const QLocale& locale)
{
    auto v = [&](int channel) {
        const auto& value = p.values[static_cast<std::size_t>(channel)];
        return value ? QString::number(*value) : QStringLiteral("??");
    };
    return QStringLiteral(" Reading: ") + v(kChReading) + QStringLiteral(",  Raw: ") + v(kChRaw)
        + QStringLiteral(", Comp: ") + v(kChComp) + QStringLiteral(", Temp: ") + v(kChTemp)
        + QStringLiteral("C. Sample ") + QString::number(index + 1) + QStringLiteral(" at ")
        + (p.time.isValid() ? GeneralDateTime(p.time, locale) : QStringLiteral("??"));
}

QString ChartBuffer::readOut(int index, const QLocale& locale) const
{
    if (index < 0 || index >= held())
        return QStringLiteral("No data");
    return ReadOutText(point(index), index, locale);
}

QByteArray ChartBuffer::csv() const
{
    // Only held points go out, including slot 3600 once a full buffer has overwritten it.
    return PointsCsv({points_.begin(), points_.begin() + held()});
}

namespace chart {

int ExpandingPointsPerDivision(int widthPixels)
{
    // Integer division drops the width to a multiple of 50 first: 640 px gives 640 / 50 = 12,
    // times 5 = 60 points per division; 2000 px reaches the cap of 200.
    const int ppd = widthPixels >= 300 ? widthPixels / 50 * 5 : 25;
    return std::min(ppd, 200);
}

std::optional<int> PointsPerDivisionFromText(const QString& text)
{
    const QString t = text.trimmed();
    // Six digits at most, so toInt cannot overflow; only ASCII digits pass, so signs and inner
    // spaces are refused.
    if (t.isEmpty() || t.size() > 6)
        return std::nullopt;
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const int v = t.toInt();
    if (v < kMinPointsPerDivision || v > kMaxPointsPerDivision)
        return std::nullopt;
    return v;
}

ScrollRange ScrollRangeFor(int pointsPerDivision)
{
    // maximum is the last scroll position that still fills the plot: at 50 per division it is 3600
    // - 500 = 3100, and at 360 it is 0.
    return {pointsPerDivision, kDivisions * pointsPerDivision,
            std::max(0, ChartBuffer::kFull - kDivisions * pointsPerDivision)};
}

bool ScrollEnabled(int pointCount, int pointsPerDivision)
{
    return pointCount >= kDivisions * pointsPerDivision;
}

ValueAxis DefaultAxis(int chartScale)
{
    return {0, static_cast<double>(kValueSpan) * chartScale};
}

std::optional<ValueAxis> FitAxis(double lo, double hi)
{
    // The negated test also rejects NaN in either bound.
    if (!(lo <= hi))
        return std::nullopt;
    if (hi - lo < 1e-9) { // a flat trace: a little room either side
        const double room = std::max(1.0, std::abs(lo) * 0.05);
        lo -= room;
        hi += room;
    }
    // The rough step aims at five divisions: for lo 0 and hi 730 it is 146, power is 100, step 100
    // reaches only 500, and step 200 gives the axis 0 to 1000.
    const double rough = (hi - lo) / 5;
    // Samples are whole numbers: no step below 1.
    double power = std::max(1.0, std::pow(10.0, std::floor(std::log10(rough))));
    // The first multiplier whose five steps from the floored bottom reach hi wins; failing all
    // four, the next power of ten is tried, so the loop ends once the step is large enough.
    for (;;) {
        for (double m : {1.0, 2.0, 2.5, 5.0}) {
            const double step = m * power;
            const double bottom = std::floor(lo / step) * step;
            if (bottom + 5 * step >= hi)
                return ValueAxis{bottom, bottom + 5 * step};
        }
        power *= 10;
    }
}

double AxisHeight(double value, const ValueAxis& axis, double height)
{
    return (value - axis.bottom) / (axis.top - axis.bottom) * height;
}

OffScale OffScaleOf(double value, const ValueAxis& axis)
{
    return value > axis.top ? OffScale::Above : value < axis.bottom ? OffScale::Below : OffScale::No;
}

QString AxisLabel(double value, double step)
{
    int decimals = 0;
    // Counts the decimals the step needs, up to six: a step of 2.5 needs 1, 0.25 needs 2 and 200
    // needs 0.
    while (decimals < 6 && std::abs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6)
        ++decimals;
    if (std::abs(value) < step * 1e-9)
        value = 0; // no "-0"
    return QString::number(value, 'f', decimals);
}

double PointX(int visibleIndex, double width, int pointsPerDivision)
{
    // Ten divisions of points span the width: at width 500 and 50 per division, index 100 sits at
    // x 100.
    return visibleIndex * width / (kDivisions * pointsPerDivision);
}

double ValueHeight(double value, int chartScale, double height)
{
    // Full height stands for 250 times chartScale: at scale 4, value 500 sits at half height.
    return value / chartScale * height / kValueSpan;
}

double TemperatureHeight(double celsius, double height)
{
    // -50 C sits at the bottom and 100 C at the top, so 25 C is at half height.
    return (celsius - kTempBottom) * height / kTempSpan;
}

std::optional<double> AlarmHeight(double alarm, int chartScale, double height)
{
    const double full = static_cast<double>(kValueSpan) * chartScale;
    if (full == 0)
        return std::nullopt;
    // The scale cancels out, so any nonzero scale puts the alarm at alarm / 250 of the height.
    return alarm * chartScale / full * height;
}

int IndexAt(double x, double width, int pointsPerDivision, int scroll)
{
    // A plot with no width maps every x to the first visible index.
    if (width <= 0)
        return scroll;
    // floor keeps x anywhere in a point's slot on that point: at width 500, 50 per division and
    // scroll 100, x 123 gives index 223.
    return scroll + static_cast<int>(std::floor(x * kDivisions * pointsPerDivision / width));
}

int LastVisible(int scroll, int pointsPerDivision, int held)
{
    // The right edge is included, so a full plot draws kDivisions * pointsPerDivision + 1 points;
    // held 0 gives -1.
    return std::min(scroll + kDivisions * pointsPerDivision, held - 1);
}

} // namespace chart

namespace {

// Keys as stored may differ in case from ours (an older store, a hand edit).
QVariant lookup(QSettings& store, const QString& key)
{
    // The first case-insensitive match wins; with no match an invalid QVariant comes back, which
    // reads as no number and so gives the fallback.
    for (const QString& k : store.childKeys())
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return store.value(k);
    return {};
}

int number(QSettings& store, const QString& key, int fallback)
{
    bool ok = false;
    const int v = lookup(store, key).toString().trimmed().toInt(&ok);
    return ok ? v : fallback;
}

} // namespace

ChartPlacement ChartPlacement::load(QSettings& store)
{
    ChartPlacement p;
    store.beginGroup(QStringLiteral("Settings"));
    p.left = number(store, QStringLiteral("ChartLeft"), p.left);
    p.top = number(store, QStringLiteral("ChartTop"), p.top);
    const int width = number(store, QStringLiteral("ChartWidth"), p.width);
    const int height = number(store, QStringLiteral("ChartHeight"), p.height);
    // Width and height are taken only as a pair of positive sizes, while left and top take any
    // number that reads.
    if (width > 0 && height > 0) {
        p.width = width;
        p.height = height;
    }
    const QVariant cmbX = lookup(store, QStringLiteral("CmbX"));
    // A saved X graticule is kept only if it parses as 1 to 360, and it is kept trimmed.
    if (cmbX.isValid() && chart::PointsPerDivisionFromText(cmbX.toString()))
        p.cmbX = cmbX.toString().trimmed();
    p.expanding = number(store, QStringLiteral("ChkXMode"), 0) != 0;
    p.fit = number(store, QStringLiteral("ChartFit"), 0) != 0;
    store.endGroup();
    return p;
}

void ChartPlacement::save(QSettings& store, bool withGeometry) const
{
    store.beginGroup(QStringLiteral("Settings"));
    // A key stored under another case would shadow ours on the next load.
    auto put = [&](const QString& key, const QString& value) {
        // Removes same-name keys in other cases before writing, so load's first-match lookup can
        // only find this value.
        for (const QString& k : store.childKeys())
            if (k != key && k.compare(key, Qt::CaseInsensitive) == 0)
                store.remove(k);
        store.setValue(key, value);
    };
    if (withGeometry) {
        put(QStringLiteral("ChartLeft"), QString::number(left));
        put(QStringLiteral("ChartTop"), QString::number(top));
        put(QStringLiteral("ChartWidth"), QString::number(width));
        put(QStringLiteral("ChartHeight"), QString::number(height));
    }
    put(QStringLiteral("CmbX"), cmbX);
    put(QStringLiteral("ChkXMode"), expanding ? QStringLiteral("1") : QStringLiteral("0"));
    put(QStringLiteral("ChartFit"), fit ? QStringLiteral("1") : QStringLiteral("0"));
    store.endGroup();
    // sync writes the changes to the store at once.
    store.sync();
}

} // namespace orvant
