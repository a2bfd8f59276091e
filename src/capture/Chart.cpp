#include "capture/Chart.h"

#include <QSettings>

#include <algorithm>
#include <cmath>

namespace orvant {

void ChartBuffer::restart()
{
    count_ = 0;
    lastSlotUsed_ = false;
}

bool ChartBuffer::append(const SampleValues& values, const QDateTime& time, bool roll, int pointsPerDivision)
{
    bool rolled = false;
    if (count_ == kFull && roll) {
        const int step = std::clamp(pointsPerDivision, chart::kMinPointsPerDivision, chart::kMaxPointsPerDivision);
        std::move(points_.begin() + step, points_.end(), points_.begin());
        count_ -= step;
        lastSlotUsed_ = false;
        rolled = true;
    }
    points_[static_cast<std::size_t>(count_)] = ChartPoint{values, time};
    if (count_ < kFull)
        ++count_;
    else
        lastSlotUsed_ = true;
    return rolled;
}

QString ChartBuffer::readOut(int index, const QLocale& locale) const
{
    if (index < 0 || index >= held())
        return QStringLiteral("No data");
    const ChartPoint& p = point(index);
    auto v = [&](int channel) {
        const auto& value = p.values[static_cast<std::size_t>(channel)];
        return value ? QString::number(*value) : QStringLiteral("??");
    };
    return QStringLiteral(" Reading: ") + v(kChReading) + QStringLiteral(",  Raw: ") + v(kChRaw)
        + QStringLiteral(", Comp: ") + v(kChComp) + QStringLiteral(", Temp: ") + v(kChTemp)
        + QStringLiteral("C. Sample ") + QString::number(index + 1) + QStringLiteral(" at ")
        + GeneralDateTime(p.time, locale);
}

QByteArray ChartBuffer::csv() const
{
    QByteArray out = "time,reading,raw,comp,temperature\r\n";
    for (int i = 0; i < held(); ++i) {
        const ChartPoint& p = point(i);
        out += p.time.toString(Qt::ISODate).toLatin1();
        for (const auto& v : p.values) {
            out += ',';
            if (v)
                out += QByteArray::number(*v);
        }
        out += "\r\n";
    }
    return out;
}

namespace chart {

int ExpandingPointsPerDivision(int widthPixels)
{
    const int ppd = widthPixels >= 300 ? widthPixels / 50 * 5 : 25;
    return std::min(ppd, 200);
}

std::optional<int> PointsPerDivisionFromText(const QString& text)
{
    const QString t = text.trimmed();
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
    return {pointsPerDivision, kDivisions * pointsPerDivision,
            std::max(0, ChartBuffer::kFull - kDivisions * pointsPerDivision)};
}

bool ScrollEnabled(int pointCount, int pointsPerDivision)
{
    return pointCount >= kDivisions * pointsPerDivision;
}

double PointX(int visibleIndex, double width, int pointsPerDivision)
{
    return visibleIndex * width / (kDivisions * pointsPerDivision);
}

double ValueHeight(double value, int chartScale, double height)
{
    return value / chartScale * height / kValueSpan;
}

double TemperatureHeight(double celsius, double height)
{
    return (celsius - kTempBottom) * height / kTempSpan;
}

std::optional<double> AlarmHeight(double alarm, int chartScale, double height)
{
    const double full = static_cast<double>(kValueSpan) * chartScale;
    if (full == 0)
        return std::nullopt;
    return alarm * chartScale / full * height;
}

int IndexAt(double x, double width, int pointsPerDivision, int scroll)
{
    if (width <= 0)
        return scroll;
    return scroll + static_cast<int>(std::floor(x * kDivisions * pointsPerDivision / width));
}

int LastVisible(int scroll, int pointsPerDivision, int held)
{
    return std::min(scroll + kDivisions * pointsPerDivision, held - 1);
}

} // namespace chart

namespace {

// Keys as stored may differ in case from ours (an older store, a hand edit).
QVariant lookup(QSettings& store, const QString& key)
{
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
    if (width > 0 && height > 0) {
        p.width = width;
        p.height = height;
    }
    const QVariant cmbX = lookup(store, QStringLiteral("CmbX"));
    if (cmbX.isValid() && chart::PointsPerDivisionFromText(cmbX.toString()))
        p.cmbX = cmbX.toString().trimmed();
    p.expanding = number(store, QStringLiteral("ChkXMode"), 0) != 0;
    store.endGroup();
    return p;
}

void ChartPlacement::save(QSettings& store, bool withGeometry) const
{
    store.beginGroup(QStringLiteral("Settings"));
    // A key stored under another case would shadow ours on the next load.
    auto put = [&](const QString& key, const QString& value) {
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
    store.endGroup();
    store.sync();
}

} // namespace orvant
