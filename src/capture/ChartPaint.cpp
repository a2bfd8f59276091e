/*
 * Draws a sample file's chart whole with QPainter, and gives the live chart window its graticule,
 * trace and arrow drawing. PaintSampleChart fills the picture and takes the plot rectangle from
 * PlotRect. It draws the graticule, then the scales and title using the axis from ValueAxisOf,
 * then each shown channel through drawTrace. drawTrace feeds its screen points to Run, which
 * merges the points that share a pixel column. It records the off-scale stretches and marks them
 * with arrows once its clip is dropped. SeriesX turns a point index into the X that WholeSeries,
 * ValueAxisOf and the painting all share, and SampleChartImage runs the whole sequence into an
 * RGB32 image.
 */
#include "capture/ChartPaint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvant::chartpaint {

namespace {

constexpr double kArrow = 5; // half the width of an off-scale arrow, pixels
// The picture's margins around the plot: two scale columns on the left (values,
// then degrees), the title and legend above, the X scale below.
constexpr double kScaleColumn = 48;
// The extra 6 pixels keep the degree labels off the plot's left edge.
constexpr double kLeft = 2 * kScaleColumn + 6;
constexpr double kRight = 24;
constexpr double kTop = 30;
constexpr double kBottom = 26;

// Collects a trace's screen points, merging those that fall in one pixel
// column into the first, lowest, highest and last of them, so a whole logger's
// samples draw as fast as a screenful.
class Run {
public:
    explicit Run(QPainter& painter) : painter_(painter) {}
    void add(QPointF p)
    {
        // Points whose x floors to the same integer share a column, so x 10.2 and 10.9 both go to
        // column 10.
        const long column = std::lround(std::floor(p.x()));
        // The first point, or the first in a new column, ends the previous column and starts this
        // one with all four kept points equal to it.
        if (!column_ || column != *column_) {
            closeColumn();
            column_ = column;
            first_ = low_ = high_ = last_ = p;
            return;
        }
        // Only the extremes of y and the latest point are kept, so a column of any number of
        // samples costs at most four line vertices.
        if (p.y() < low_.y())
            low_ = p;
        if (p.y() > high_.y())
            high_ = p;
        last_ = p;
    }
    void flush()
    {
        // Called at a gap and at the end; a lone point is drawn as a dot because a one-vertex
        // polyline would show nothing.
        closeColumn();
        if (line_.size() == 1)
            painter_.drawPoint(line_.front());
        else if (line_.size() > 1)
            painter_.drawPolyline(line_);
        line_.clear();
        // Resetting the column means that the next add after a gap starts a new line instead of
        // extending the old one.
        column_.reset();
    }

private:
    void closeColumn()
    {
        if (!column_)
            return;
        line_ << first_;
        // The low and high points are emitted in x order so the line keeps moving rightwards
        // within the column.
        const bool lowFirst = low_.x() <= high_.x();
        for (QPointF q : {lowFirst ? low_ : high_, lowFirst ? high_ : low_, last_})
            if (q != line_.back())
                line_ << q;
    }
    QPainter& painter_;
    QPolygonF line_;
    std::optional<long> column_;
    QPointF first_, low_, high_, last_;
};

QString xLabel(const SampleSeries& series, double x, double span)
{
    // Untimed series are labelled by one-based sample number, so x 0 reads "1".
    if (!series.timed || series.points.empty())
        return QString::number(std::lround(x) + 1);
    const QDateTime at = series.points.front().time.addMSecs(std::llround(x * 1000));
    // When the visible span reaches two days (172800 s) the label needs the date as well as the
    // time.
    return at.toString(span >= 2 * 86400 ? QStringLiteral("d MMM hh:mm") : QStringLiteral("hh:mm:ss"));
}

void drawScales(QPainter& painter, const QRectF& plot, const SampleSeries& series, const SampleChartOptions& view,
                const chart::ValueAxis& axis)
{
    painter.setPen(Qt::black);
    const QFontMetricsF fm(painter.font());
    const double lineHeight = fm.height();
    // Six rows at fifths of the plot height; row 0, at the top edge, carries the column captions
    // instead of a number.
    for (int j = 0; j <= 5; ++j) {
        const double y = plot.top() + j * plot.height() / 5;
        const QRectF values(0, y - lineHeight / 2, kScaleColumn - 4, lineHeight);
        const QRectF degrees(kScaleColumn, y - lineHeight / 2, kScaleColumn, lineHeight);
        painter.drawText(values, Qt::AlignRight | Qt::AlignVCenter,
                         j == 0 ? QStringLiteral("Value") : chart::AxisLabel(axis.top - j * axis.step(), axis.step()));
        const double t = chart::kTemperatureAxis.top - j * chart::kTemperatureAxis.step();
        painter.drawText(degrees, Qt::AlignRight | Qt::AlignVCenter,
                         j == 0 ? QStringLiteral("DegC") : QString::number(t) + QStringLiteral(" -"));
    }
    const double span = view.x1 - view.x0;
    const double top = plot.bottom() + 3;
    painter.drawText(QRectF(2, top, kLeft - 8, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     series.timed ? QStringLiteral("Time:") : QStringLiteral("Sample:"));
    // Labels sit at the first five of six fifths; the right edge gets none, so no label runs past
    // the picture.
    for (int i = 0; i <= 4; ++i) {
        const double x = plot.left() + i * plot.width() / 5;
        QRectF r(x - 60, top, 120, lineHeight);
        Qt::Alignment align = Qt::AlignHCenter;
        if (i == 0)
            r.moveLeft(x), align = Qt::AlignLeft;
        // With x0 0 and x1 100 the labels read the X values 0, 20, 40, 60 and 80.
        painter.drawText(r, align | Qt::AlignVCenter, xLabel(series, view.x0 + i * span / 5, span));
    }
}

void drawTitle(QPainter& painter, const QRectF& plot, const SampleSeries& series, const SampleChartOptions& view)
{
    static const std::array<QString, kCaptureChannels> names{QStringLiteral("Reading"), QStringLiteral("Raw"),
                                                             QStringLiteral("Comp."), QStringLiteral("Temp.")};
    const QFontMetricsF fm(painter.font());
    double x = plot.right();
    // The legend, right-aligned above the plot: the traces shown.
    for (int ch = kCaptureChannels - 1; ch >= 0; --ch) {
        // A channel gets an entry only when the view shows it and the series has it.
        if (!view.traces[static_cast<std::size_t>(ch)] || !series.channels[static_cast<std::size_t>(ch)])
            continue;
        const QString name = ch == kChRaw && series.kind == SampleFileKind::Download
                                 ? QStringLiteral("Signal") // a download's column name
                                 : names[static_cast<std::size_t>(ch)];
        x -= fm.horizontalAdvance(name) + 28;
        painter.setPen(QPen(QColor::fromRgb(kTraceColours[static_cast<std::size_t>(ch)]), 2));
        painter.drawLine(QPointF(x, kTop / 2), QPointF(x + 16, kTop / 2));
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x + 20, kTop / 2 + fm.ascent() / 2 - 1), name);
    }
    painter.setPen(Qt::black);
    // The title takes what is left of the legend, elided in the middle; max with 0 keeps the width
    // from going negative when the legend fills the row.
    painter.drawText(QRectF(4, 0, std::max(0.0, x - 12), kTop), Qt::AlignLeft | Qt::AlignVCenter,
                     fm.elidedText(view.title, Qt::ElideMiddle, std::max(0.0, x - 12)));
}

} // namespace

void drawGraticule(QPainter& painter, const QRectF& plot)
{
    painter.setPen(QPen(QColor::fromRgb(kGraticule), 1));
    // Only the inner lines are drawn; the plot's edges come from the frame drawn around it.
    for (int i = 1; i < chart::kDivisions; ++i) {
        const double y = plot.top() + i * plot.height() / chart::kDivisions;
        const double x = plot.left() + i * plot.width() / chart::kDivisions;
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
}

void drawArrow(QPainter& painter, QPointF tip, bool up, QRgb colour)
{
    // An up arrow has its base below its tip, since screen y grows downwards; the triangle is 2 x
    // kArrow wide and high.
    const double dy = up ? 2 * kArrow : -2 * kArrow;
    const QPolygonF arrow{tip, QPointF(tip.x() - kArrow, tip.y() + dy), QPointF(tip.x() + kArrow, tip.y() + dy)};
    // save and restore keep the no-pen and fill brush from leaking into the caller's later
    // drawing.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(colour));
    painter.drawPolygon(arrow);
    painter.restore();
}

int drawTrace(QPainter& painter, const QRectF& plot, int count, const std::function<double(int)>& x,
              const std::function<std::optional<double>(int)>& value, const chart::ValueAxis& axis, QRgb colour)
{
    painter.save();
    // The clip is one pixel wider than the plot so a 2-pixel line along an edge is not cut in
    // half.
    painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
    // Many points to a pixel (a whole logger): each column is a vertical run,
    // and smoothing and round joins would only cost time over lines that thick.
    const bool dense = count > 2 * plot.width();
    if (dense)
        painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor::fromRgb(colour), 2, Qt::SolidLine, dense ? Qt::FlatCap : Qt::RoundCap,
                        dense ? Qt::MiterJoin : Qt::RoundJoin));
    Run run(painter);
    struct Stretch {
        double from, to;
        chart::OffScale side;
    };
    std::vector<Stretch> off;
    // side is the off-scale state of the previous point, so consecutive points on the same side
    // share one stretch.
    chart::OffScale side = chart::OffScale::No;
    for (int i = 0; i < count; ++i) {
        const auto v = value(i);
        if (!v) {
            run.flush();
            // A gap ends any stretch, so off-scale points after it start a new arrow.
            side = chart::OffScale::No;
            continue;
        }
        const double px = x(i);
        const chart::OffScale now = chart::OffScaleOf(*v, axis);
        if (now != chart::OffScale::No) {
            // A new stretch starts on entering a side, including a jump straight from above to
            // below.
            if (now != side)
                off.push_back({px, px, now});
            off.back().to = px;
        }
        side = now;
        // Values are held within one axis height beyond each end, so with an axis of 0 to 1000
        // they stay in -1000 to 2000. Off-scale lines still leave the plot steeply, the clip cuts
        // them, and the coordinates stay finite.
        const double clamped = std::clamp(*v, axis.bottom - (axis.top - axis.bottom), axis.top + (axis.top - axis.bottom));
        run.add(QPointF(px, plot.bottom() - chart::AxisHeight(clamped, axis, plot.height())));
    }
    run.flush();
    // The clip and render hints are dropped before the arrows, which are not limited by the clip.
    painter.restore();
    for (const Stretch& s : off) {
        // Each arrow sits at the middle of its stretch, kept a half-width inside the plot so it is
        // never cut.
        const double mid = std::clamp((s.from + s.to) / 2, plot.left() + kArrow, plot.right() - kArrow);
        const bool up = s.side == chart::OffScale::Above;
        drawArrow(painter, QPointF(mid, up ? plot.top() : plot.bottom()), up, colour);
    }
    return static_cast<int>(off.size());
}

double SeriesX(const SampleSeries& series, int index)
{
    const auto i = static_cast<std::size_t>(index);
    // Precomputed X values are used only when there is one per point; otherwise X is derived here.
    if (series.x.size() == series.points.size())
        return series.x[i];
    const auto& p = series.points;
    if (!series.timed || p.empty())
        return index;
    // Milliseconds after the first point become seconds, so a point 1500 ms after it has X 1.5.
    return static_cast<double>(p.front().time.msecsTo(p[i].time)) / 1000.0;
}

SampleChartOptions WholeSeries(const SampleSeries& series, SampleChartOptions view)
{
    const int n = static_cast<int>(series.points.size());
    view.x0 = 0;
    // The range is at least one unit wide; with fewer than two points it is 0 to 1.
    view.x1 = n > 1 ? std::max(SeriesX(series, n - 1), SeriesX(series, 0) + 1) : 1;
    // lo and hi start at 0, the first point's X when it is derived, and widen to every point's X.
    // Times of 0, 30 and -10 give 0 minus 10 to 30.
    if (series.timed && n > 1) { // times need not be in order (appended downloads)
        double lo = 0, hi = 0;
        for (int i = 0; i < n; ++i) {
            lo = std::min(lo, SeriesX(series, i));
            hi = std::max(hi, SeriesX(series, i));
        }
        view.x0 = lo;
        view.x1 = std::max(hi, lo + 1);
    }
    return view;
}

chart::ValueAxis ValueAxisOf(const SampleSeries& series, const SampleChartOptions& view)
{
    // Without fit the axis is the fixed one for the chart scale.
    if (!view.fit)
        return chart::DefaultAxis(view.chartScale);
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    const int n = static_cast<int>(series.points.size());
    for (int i = 0; i < n; ++i) {
        const double x = SeriesX(series, i);
        // Only points inside the visible X range shape the fitted axis.
        if (x < view.x0 || x > view.x1)
            continue;
        // The temperature channel is left out because it is drawn on its own fixed axis.
        for (int ch : {kChReading, kChRaw, kChComp}) {
            const auto c = static_cast<std::size_t>(ch);
            if (const auto& v = series.points[static_cast<std::size_t>(i)].values[c]; v && view.traces[c]) {
                lo = std::min(lo, double(*v));
                hi = std::max(hi, double(*v));
            }
        }
    }
    // When FitAxis gives no axis, the fixed axis for the chart scale is used.
    return chart::FitAxis(lo, hi).value_or(chart::DefaultAxis(view.chartScale));
}

QRectF PlotRect(const QSizeF& size)
{
    // Plot width and height are at least 10 pixels, so a picture smaller than its margins still
    // gets a plot.
    return QRectF(kLeft, kTop, std::max(10.0, size.width() - kLeft - kRight),
                  std::max(10.0, size.height() - kTop - kBottom));
}

void PaintSampleChart(QPainter& painter, const QSizeF& size, const SampleSeries& series, const SampleChartOptions& view)
{
    painter.fillRect(QRectF(QPointF(0, 0), size), QColor(0xF0, 0xF0, 0xF0));
    const QRectF plot = PlotRect(size);
    painter.fillRect(plot, Qt::white);
    drawGraticule(painter, plot);
    const chart::ValueAxis axis = ValueAxisOf(series, view);
    drawScales(painter, plot, series, view, axis);
    drawTitle(painter, plot, series, view);
    // Scales, title and graticule are drawn before antialiasing is turned on; only the traces are
    // smoothed.
    painter.setRenderHint(QPainter::Antialiasing);
    // The floor on the span keeps the X mapping from dividing by zero when x0 equals x1.
    const double span = std::max(1e-9, view.x1 - view.x0);
    // Only the visible points, and one either side so lines run to the edges.
    const int n = static_cast<int>(series.points.size());
    int first = 0, last = n - 1;
    // Untimed X is the index, so the visible points can be picked by index. With x0 10.5 and x1 20
    // the points drawn are 9 to 21. Timed series draw every point, since their times need not be
    // in order.
    if (!series.timed) {
        first = std::clamp(static_cast<int>(std::floor(view.x0)) - 1, 0, std::max(0, n - 1));
        last = std::clamp(static_cast<int>(std::ceil(view.x1)) + 1, 0, n - 1);
    }
    // drawTrace counts from 0, so its index is offset by first here and in the value lambda.
    const auto x = [&](int i) { return plot.left() + (SeriesX(series, first + i) - view.x0) / span * plot.width(); };
    for (int ch = 0; ch < kCaptureChannels; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        if (!view.traces[c] || !series.channels[c])
            continue;
        // The temperature trace always uses the fixed temperature axis; the others share the value
        // axis.
        const chart::ValueAxis& a = ch == kChTemp ? chart::kTemperatureAxis : axis;
        drawTrace(painter, plot, last - first + 1, x,
                  [&](int i) -> std::optional<double> {
                      const auto& v = series.points[static_cast<std::size_t>(first + i)].values[c];
                      return v ? std::optional<double>(*v) : std::nullopt;
                  },
                  a, kTraceColours[c]);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.setBrush(Qt::NoBrush);
    // The frame is drawn last, without antialiasing, so it sits crisply over the trace ends at the
    // plot's edges.
    painter.drawRect(plot);
}

QImage SampleChartImage(const SampleSeries& series, const SampleChartOptions& view, const QSize& size)
{
    // The image is not cleared because PaintSampleChart fills every pixel of it.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    PaintSampleChart(painter, QSizeF(size), series, view);
    // Ending the painter finishes drawing before the image is returned.
    painter.end();
    return image;
}

} // namespace orvant::chartpaint
