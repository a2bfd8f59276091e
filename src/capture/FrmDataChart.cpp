/*
 * Shows a parsed sample series in a window of its own, which deletes itself when closed. The
 * constructor builds one trace box per channel, disabled where the file has no such column, plus
 * Fit, Whole file and two save buttons. It then takes the X range of the whole series from
 * chartpaint::WholeSeries, which serves both as the limit and as the first view. DataChartArea
 * passes wheel, drag and move events to zoom, pan and showReadOut; zoom and pan change view_.x0
 * and view_.x1 through clampView and repaint. Drawing is left to chartpaint::PaintSampleChart over
 * series_ and view_. Saves go through ask, which reports a failure to host_.messages when one is
 * set.
 */
#include "capture/FrmDataChart.h"

#include "link/SaveFile.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace orvant {

namespace {

// Pixel sizes for layOut: two rows of kRowHeight at the bottom, the read-out above the controls,
// each row kGap apart.
constexpr int kGap = 4;
constexpr int kRowHeight = 26;
// The narrowest view: ten seconds, or five samples of a file without times.
constexpr double kMinSpanSeconds = 10;
constexpr double kMinSpanSamples = 5;

} // namespace

DataChartArea::DataChartArea(FrmDataChart& chart, QWidget* parent) : QWidget(parent), chart_(chart)
{
    setObjectName(QStringLiteral("PicData"));
    setMouseTracking(true);
    // Qt does not erase the background before each paint, so the widget relies on PaintSampleChart
    // to cover its whole area.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DataChartArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    chartpaint::PaintSampleChart(painter, QSizeF(size()), chart_.series(), chart_.view());
}

void DataChartArea::wheelEvent(QWheelEvent* event)
{
    // One wheel notch is 120 units, so a notch up gives factor 1.25 (span times 0.8) and a notch
    // down gives 1/1.25; two notches down give 0.64, widening the span 1.5625 times. Finer wheels
    // give fractional steps.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        chart_.zoom(std::pow(1.25, steps), event->position().x());
    // Accepting keeps the wheel from reaching the parent window.
    event->accept();
}

void DataChartArea::mousePressEvent(QMouseEvent* event)
{
    // Only the left button starts a drag; without dragFrom_ set, a move never pans.
    if (event->button() == Qt::LeftButton)
        dragFrom_ = event->position().x();
}

void DataChartArea::mouseMoveEvent(QMouseEvent* event)
{
    if (dragFrom_ && (event->buttons() & Qt::LeftButton)) {
        // Moving the pointer right gives a negative dx, so the view moves earlier and the data
        // follows the pointer. Resetting dragFrom_ makes each move pan by its own increment only.
        chart_.pan(*dragFrom_ - event->position().x());
        dragFrom_ = event->position().x();
    }
    // setMouseTracking delivers moves with no button held, so the read-out follows the pointer
    // whether or not it drags.
    chart_.showReadOut(event->position().x());
}

void DataChartArea::mouseReleaseEvent(QMouseEvent*)
{
    dragFrom_.reset();
}

FrmDataChart::FrmDataChart(SampleSeries series, const QString& path, Host host, QWidget* parent)
    : QWidget(parent, Qt::Window), series_(std::move(series)), host_(std::move(host))
{
    setObjectName(QStringLiteral("frmDataChart"));
    setAttribute(Qt::WA_DeleteOnClose);
    const QString name = QFileInfo(path).fileName();
    setWindowTitle(QStringLiteral("ORVANT Chart - ") + name);
    view_.title = QStringLiteral("%1: %2 samples").arg(name).arg(series_.points.size());
    // A missing GetChartRes or a result of 0 or less falls back to scale 4.
    const int res = host_.GetChartRes ? host_.GetChartRes() : 0;
    view_.chartScale = res > 0 ? res : 4;
    view_.fit = true;
    PicData = new DataChartArea(*this, this);

    const bool download = series_.kind == SampleFileKind::Download;
    const std::array<QString, kCaptureChannels> captions{QStringLiteral("Reading"),
                                                         download ? QStringLiteral("Signal") : QStringLiteral("Raw"),
                                                         QStringLiteral("Comp."), QStringLiteral("Temp.")};
    for (int ch = 0; ch < kCaptureChannels; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        auto* box = new QCheckBox(captions[c], this);
        box->setObjectName(QStringLiteral("ChkTrace_%1").arg(ch));
        const bool held = series_.channels[c];
        // A trace starts shown only if the file holds that channel and the live chart shows it;
        // with no traceShown function, every held channel starts shown.
        view_.traces[c] = held && (!host_.traceShown || host_.traceShown(ch));
        box->setChecked(view_.traces[c]);
        box->setEnabled(held);
        connect(box, &QCheckBox::toggled, this, [this, c](bool on) {
            view_.traces[c] = on;
            PicData->update();
        });
        ChkTrace[c] = box;
    }
    ChkFit = new QCheckBox(QStringLiteral("Fit"), this);
    ChkFit->setObjectName(QStringLiteral("ChkFit"));
    ChkFit->setToolTip(QStringLiteral("Scale the value axis to the traces shown"));
    ChkFit->setChecked(view_.fit);
    connect(ChkFit, &QCheckBox::toggled, this, [this](bool on) {
        view_.fit = on;
        PicData->update();
    });
    CmdWhole = new QPushButton(QStringLiteral("Whole file"), this);
    CmdWhole->setObjectName(QStringLiteral("CmdWhole"));
    CmdWhole->setToolTip(QStringLiteral("Show every sample of the file"));
    CmdSavePng = new QPushButton(QStringLiteral("Save PNG..."), this);
    CmdSavePng->setObjectName(QStringLiteral("CmdSavePng"));
    CmdSavePng->setToolTip(QStringLiteral("Save the chart as a picture"));
    CmdSaveCsv = new QPushButton(QStringLiteral("Save CSV..."), this);
    CmdSaveCsv->setObjectName(QStringLiteral("CmdSaveCsv"));
    CmdSaveCsv->setToolTip(QStringLiteral("Save the samples as a table"));
    LblReadOut = new QLabel(this);
    LblReadOut->setObjectName(QStringLiteral("LblReadOut"));
    connect(CmdWhole, &QPushButton::clicked, this, &FrmDataChart::showWhole);
    connect(CmdSavePng, &QPushButton::clicked, this, [this] { ask(true); });
    connect(CmdSaveCsv, &QPushButton::clicked, this, [this] { ask(false); });

    // whole_ keeps the full range as the limit for clampView and the target of showWhole.
    whole_ = chartpaint::WholeSeries(series_, view_);
    view_.x0 = whole_.x0;
    view_.x1 = whole_.x1;
    resize(900, 520);
    layOut();
}

void FrmDataChart::layOut()
{
    const int w = width();
    // For a height of 520: controlsTop = 520 - 4 - 26 = 490 and readOutTop = 460, so the plot is
    // 456 pixels high; it never goes below 50.
    const int controlsTop = height() - kGap - kRowHeight;
    const int readOutTop = controlsTop - kGap - kRowHeight;
    PicData->setGeometry(0, 0, w, std::max(50, readOutTop - kGap));
    LblReadOut->setGeometry(kGap, readOutTop, w - 2 * kGap, kRowHeight);
    int x = kGap;
    // Widgets are placed left to right at their size hint plus 4 pixels, 6 pixels apart.
    auto row = [&](QWidget* widget) {
        const int width = widget->sizeHint().width() + 4;
        widget->setGeometry(x, controlsTop, width, kRowHeight);
        x += width + 6;
    };
    for (QCheckBox* box : ChkTrace)
        row(box);
    for (QWidget* widget : std::initializer_list<QWidget*>{ChkFit, CmdWhole, CmdSavePng, CmdSaveCsv})
        row(widget);
}

void FrmDataChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void FrmDataChart::clampView(double span)
{
    const double whole = whole_.x1 - whole_.x0;
    // The lower limit never exceeds the whole range, so std::clamp always gets lo <= hi; a file 4
    // s long keeps a least span of 4, not 10.
    const double least = std::min(whole, series_.timed ? kMinSpanSeconds : kMinSpanSamples);
    span = std::clamp(span, least, whole);
    // Because span <= whole, whole_.x1 - span is never below whole_.x0, so the window is pushed
    // back inside the file rather than shrunk.
    view_.x0 = std::clamp(view_.x0, whole_.x0, whole_.x1 - span);
    view_.x1 = view_.x0 + span;
    PicData->update();
}

void FrmDataChart::zoom(double factor, double x)
{
    const QRectF plot = chartpaint::PlotRect(QSizeF(PicData->size()));
    const double span = view_.x1 - view_.x0;
    // at is the X value under the pointer, with the pointer clamped to the plot edges.
    const double at = view_.x0 + std::clamp((x - plot.left()) / plot.width(), 0.0, 1.0) * span;
    const double newSpan = span / factor;
    // This keeps at at the same fraction of the view. With a view of 0..100, the pointer at 25%
    // and factor 1.25: at = 25, the new span is 80, x0 = 25 - 25/1.25 = 5, giving 5..85 with 25
    // still at 25%. clampView may then shift it.
    view_.x0 = at - (at - view_.x0) / factor;
    clampView(newSpan);
}

void FrmDataChart::pan(double dx)
{
    const QRectF plot = chartpaint::PlotRect(QSizeF(PicData->size()));
    const double span = view_.x1 - view_.x0;
    // Converts pixels to X units: with a plot 800 px wide, a span of 400 s and dx = 20, the view
    // moves 10 s later.
    view_.x0 += dx / plot.width() * span;
    clampView(span);
}

void FrmDataChart::showWhole()
{
    // Sets the whole range directly, bypassing clampView, so the least span is not applied.
    view_.x0 = whole_.x0;
    view_.x1 = whole_.x1;
    PicData->update();
}

void FrmDataChart::showReadOut(double x)
{
    const QRectF plot = chartpaint::PlotRect(QSizeF(PicData->size()));
    // at is not clamped, and the search scans every point for the nearest X, which is linear in
    // the series length on each mouse move.
    const double at = view_.x0 + (x - plot.left()) / plot.width() * (view_.x1 - view_.x0);
    int nearest = -1;
    double best = 0;
    for (int i = 0; i < static_cast<int>(series_.points.size()); ++i) {
        const double d = std::abs(chartpaint::SeriesX(series_, i) - at);
        if (nearest < 0 || d < best)
            nearest = i, best = d;
    }
    // Outside the plot's horizontal extent, or with no points at all, the label shows "No data".
    const bool inside = x >= plot.left() && x <= plot.right() && nearest >= 0;
    LblReadOut->setText(inside ? ReadOutText(series_.points[static_cast<std::size_t>(nearest)], nearest)
                               : QStringLiteral("No data"));
}

bool FrmDataChart::savePng(const QString& path, QString* reason)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The image is rendered at the area's current size into memory first, so a failed render
    // writes no file at all.
    if (!chartpaint::SampleChartImage(series_, view_, PicData->size()).save(&buffer, "PNG")) {
        *reason = QStringLiteral("the picture could not be made");
        return false;
    }
    return SaveFile(path, png, reason);
}

bool FrmDataChart::saveCsv(const QString& path, QString* reason)
{
    return SaveFile(path, PointsCsv(series_.points), reason);
}

void FrmDataChart::ask(bool png)
{
    const QString path =
        png ? QFileDialog::getSaveFileName(this, QStringLiteral("Save chart picture"), QStringLiteral("chart.png"),
                                           QStringLiteral("PNG (*.png)"))
            : QFileDialog::getSaveFileName(this, QStringLiteral("Save samples"), QStringLiteral("samples.csv"),
                                           QStringLiteral("CSV (*.csv)"));
    QString reason;
    // An empty path means the dialog was cancelled, so nothing is saved or told; a failure is told
    // only when messages is set.
    if (!path.isEmpty() && !(png ? savePng(path, &reason) : saveCsv(path, &reason)) && host_.messages)
        host_.messages->show(QStringLiteral("Cannot save \"%1\": %2").arg(path, reason));
}

} // namespace orvant
