#pragma once

#include "capture/SampleFile.h"

#include <QImage>
#include <QRectF>
#include <QRgb>

#include <array>
#include <functional>

class QPainter;

namespace orvant {

// Drawing the chart with QtGui alone: the live chart window paints its traces
// with it, and the chart of a sample file (window, PNG, orvant-cli plot) is
// drawn whole by it, scales and all, so it needs no display.
namespace chartpaint {

// The trace colours, in channel order: reading dark blue, raw dark green,
// compensated red, temperature olive.
inline constexpr std::array<QRgb, kCaptureChannels> kTraceColours{0x0000C0, 0x008000, 0xFF0000, 0xC0C000};
inline constexpr QRgb kGraticule = 0xD0D0D0;
inline constexpr QRgb kAlarmLine = 0xC000C0;

// Nine lines each way at tenths of the plot.
void drawGraticule(QPainter& painter, const QRectF& plot);

// One trace of `count` points: point i at x(i), its value (nullopt: a gap in
// the line) on `axis`. Points beyond the axis are cut off at the plot's edge and
// each stretch of them is marked by an arrow at that edge in the trace's
// colour. Many points to a pixel are drawn as the span each pixel column
// covers. Returns the number of arrows drawn.
int drawTrace(QPainter& painter, const QRectF& plot, int count, const std::function<double(int)>& x,
              const std::function<std::optional<double>(int)>& value, const chart::ValueAxis& axis, QRgb colour);

// A small filled triangle pointing up (at the top edge) or down (at the bottom).
void drawArrow(QPainter& painter, QPointF tip, bool up, QRgb colour);

// What part of a sample file the chart shows and how.
struct SampleChartOptions {
    double x0 = 0, x1 = 0; // the visible X range: seconds from the first sample, or sample indexes
    bool fit = true;        // the value axis fits the traces shown, else 0 to 250 x chartScale
    int chartScale = 4;
    std::array<bool, kCaptureChannels> traces{true, true, true, true};
    QString title;
};

// The X position of point i: seconds after the first point when the series is
// timed, else its index.
double SeriesX(const SampleSeries& series, int index);
// The whole series' X range.
SampleChartOptions WholeSeries(const SampleSeries& series, SampleChartOptions view = {});
// The value axis the view gives (fitted to the visible points of the value
// traces shown, or the fixed scale).
chart::ValueAxis ValueAxisOf(const SampleSeries& series, const SampleChartOptions& view);

// The plot's rectangle inside a picture of `size`, leaving room for the scales.
QRectF PlotRect(const QSizeF& size);
// The whole picture: title and legend, value and temperature scales, time or
// sample scale, graticule, traces with their off-scale arrows.
void PaintSampleChart(QPainter& painter, const QSizeF& size, const SampleSeries& series, const SampleChartOptions& view);
QImage SampleChartImage(const SampleSeries& series, const SampleChartOptions& view, const QSize& size);

} // namespace chartpaint

} // namespace orvant
