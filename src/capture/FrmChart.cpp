/*
 * Runs the live chart window, which charts the points it is given as they arrive. The constructor
 * builds a frame that holds the plot widget and its scale labels, and below it a scroll bar, a
 * read-out label and a row of controls. UpdateChart adds each point to buffer_ and repaints, and
 * the plot widget's paint event calls paintPlot. paintPlot draws the graticule, the alarm line and
 * the traces through chartpaint, and brings the value labels up to date. relayout works out ppd_,
 * the points per division, from the expanding check box or the last good combo text. ppd_ then
 * drives the scroll range, the X labels, the visible index range and the read-out index. The
 * window's place and X and fit choices are read from the settings store when it is built and saved
 * in twips when it closes. host_ callbacks supply the chart scale, alarm value, trace visibility
 * and roll mode.
 */
#include "capture/FrmChart.h"

#include "capture/ChartPaint.h"

#include "link/SaveFile.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>

#include <limits>

namespace orvant {

namespace {

using chartpaint::kAlarmLine;
using chartpaint::kTraceColours;

// Space around the plot inside FraChart, in pixels: two scale columns on the
// left (values, then degrees), a little on the right, the sample numbers below.
constexpr int kScaleColumn = 38;
// The plot widget is inset in the frame by these margins; the scale labels sit in the space they
// leave.
constexpr int kPlotLeft = 2 * kScaleColumn + 4;
constexpr int kPlotRight = 18;
constexpr int kPlotTop = 10;
constexpr int kPlotBottom = 20;
// The rows under the chart frame.
constexpr int kRowGap = 4;
constexpr int kScrollHeight = 16;
constexpr int kControlsHeight = 26;

// Both loading and saving go through this one store, so a run reads back what the last one wrote.
QSettings userStore()
{
    return QSettings(QStringLiteral("Kelvast"), QStringLiteral("ORVANT"));
}

QLabel* scaleLabel(QWidget* parent, const QString& name, const QString& caption, Qt::Alignment align)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->setAlignment(align | Qt::AlignVCenter);
    QFont f = l->font();
    // Scale labels use 85% of the widget's font size to fit their narrow columns.
    f.setPointSizeF(f.pointSizeF() * 0.85);
    l->setFont(f);
    return l;
}

} // namespace

PicChartArea::PicChartArea(FrmChart& chart, QWidget* parent) : QWidget(parent), chart_(chart)
{
    setObjectName(QStringLiteral("PicChart"));
    // Mouse tracking sends moves with no button held, so the read-out follows the pointer.
    setMouseTracking(true);
    // paintPlot fills the whole widget white, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PicChartArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    chart_.paintPlot(painter, width(), height());
}

void PicChartArea::mouseMoveEvent(QMouseEvent* event)
{
    chart_.showReadOut(event->position().x());
}

FrmChart::FrmChart(ChartHost host, QWidget* parent) : QWidget(parent, Qt::Window), host_(std::move(host))
{
    setObjectName(QStringLiteral("frmChart"));
    setWindowTitle(QStringLiteral("ORVANT Chart"));

    FraChart = new QFrame(this);
    FraChart->setObjectName(QStringLiteral("FraChart"));
    FraChart->setFrameShape(QFrame::StyledPanel);
    PicChart = new PicChartArea(*this, FraChart);

    // Slot 0 of each scale is a caption; the numbered labels start at 1.
    LblXGrat[0] = scaleLabel(FraChart, QStringLiteral("LblXGrat_0"), QStringLiteral("Sample:"), Qt::AlignLeft);
    for (int i = 1; i < static_cast<int>(LblXGrat.size()); ++i)
        LblXGrat[i] = scaleLabel(FraChart, QStringLiteral("LblXGrat_%1").arg(i), QString(), Qt::AlignHCenter);
    const std::array<QString, 6> degrees{QStringLiteral("DegC"), QStringLiteral("70 -"),  QStringLiteral("40 -"),
                                         QStringLiteral("10 -"), QStringLiteral("-20 -"), QStringLiteral("-50 -")};
    for (int i = 0; i < 6; ++i) {
        LblYGrat[i] = scaleLabel(FraChart, QStringLiteral("LblYGrat_%1").arg(i), QString(), Qt::AlignRight);
        LblTGrat[i] = scaleLabel(FraChart, QStringLiteral("LblTGrat_%1").arg(i), degrees[i], Qt::AlignRight);
    }
    LblYGrat[0]->setText(QStringLiteral("Value"));
    // Until a device is identified the value scale is that of chart scale 1.
    for (int i = 0; i <= 4; ++i)
        deviceScale_[static_cast<std::size_t>(5 - i)] = QString::number(50 * i);

    HScX = new QScrollBar(Qt::Horizontal, this);
    HScX->setObjectName(QStringLiteral("HScX"));
    LblCapInfo = new QLabel(this);
    LblCapInfo->setObjectName(QStringLiteral("LblCapInfo"));
    LblCapInfo->setWordWrap(true);
    LblCapInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    CmbX = new QComboBox(this);
    CmbX->setObjectName(QStringLiteral("CmbX"));
    CmbX->setToolTip(QStringLiteral("X graticule"));
    CmbX->setEditable(true);
    CmbX->setInsertPolicy(QComboBox::NoInsert);
    CmbX->addItems({"5", "10", "25", "50", "100", "200", "360"});
    CmbX->setAutoFillBackground(true);
    ChkXMode = new QCheckBox(QStringLiteral("Expanding X-scale"), this);
    ChkXMode->setObjectName(QStringLiteral("ChkXMode"));
    ChkFit = new QCheckBox(QStringLiteral("Fit"), this);
    ChkFit->setObjectName(QStringLiteral("ChkFit"));
    ChkFit->setToolTip(QStringLiteral("Scale the value axis to the traces shown"));
    CmdSavePng = new QPushButton(QStringLiteral("Save PNG..."), this);
    CmdSavePng->setObjectName(QStringLiteral("CmdSavePng"));
    CmdSavePng->setToolTip(QStringLiteral("Save the chart as a picture"));
    CmdSaveCsv = new QPushButton(QStringLiteral("Save CSV..."), this);
    CmdSaveCsv->setObjectName(QStringLiteral("CmdSaveCsv"));
    CmdSaveCsv->setToolTip(QStringLiteral("Save the chart's points as a table"));
    refusedTimer_ = new QTimer(this);
    // A refused X entry turns the combo red; this timer clears the colour after half a second.
    refusedTimer_->setSingleShot(true);
    refusedTimer_->setInterval(500);

    // The settings are loaded before loaded_ is set and before any signal is connected. Resizing
    // and checking boxes there then neither lays out a half-built window nor runs the handlers.
    loadPlace();
    loaded_ = true;

    connect(HScX, &QScrollBar::valueChanged, this, [this] {
        placeScales();
        PicChart->update();
    });
    // Both picking an item and finishing an edit come here; cmbXChanged ignores text it already
    // holds.
    connect(CmbX, &QComboBox::activated, this, [this] { cmbXChanged(); });
    connect(CmbX->lineEdit(), &QLineEdit::editingFinished, this, [this] { cmbXChanged(); });
    connect(ChkXMode, &QCheckBox::toggled, this, [this] { chkXModeChanged(); });
    connect(ChkFit, &QCheckBox::toggled, this, [this] { PicChart->update(); });
    connect(refusedTimer_, &QTimer::timeout, this, [this] { CmbX->setStyleSheet(QString()); });
    connect(CmdSavePng, &QPushButton::clicked, this, [this] { askSavePng(); });
    connect(CmdSaveCsv, &QPushButton::clicked, this, [this] { askSaveCsv(); });
    relayout();
    // The labels get their first values now, since no paint has run yet.
    showValueScale(valueAxis());
}

FrmChart::~FrmChart() = default;

void FrmChart::loadPlace()
{
    // The place and X options of the last run.
    auto store = userStore();
    const ChartPlacement place = ChartPlacement::load(store);
    // The stored place is in twips and is turned into pixels for the current screen.
    QRect rect(px(place.left, false), px(place.top, true), px(place.width, false), px(place.height, true));
    bool onScreen = false;
    for (const QScreen* s : QGuiApplication::screens())
        onScreen = onScreen || s->availableGeometry().intersects(rect);
    // Only the position is reset; the stored size is kept.
    if (!onScreen) // a screen that is gone: back where a first run puts it
        rect.moveTo(px(ChartPlacement{}.left, false), px(ChartPlacement{}.top, true));
    move(rect.topLeft());
    resize(rect.size());
    CmbX->setEditText(place.cmbX);
    lastGoodCmbX_ = place.cmbX;
    ChkXMode->setChecked(place.expanding);
    // The X combo only applies to the fixed scale, so it is disabled while expanding.
    CmbX->setEnabled(!place.expanding);
    ChkFit->setChecked(place.fit);
}

int FrmChart::px(int t, bool vertical) const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const qreal dpi = s ? (vertical ? s->logicalDotsPerInchY() : s->logicalDotsPerInchX()) : 96.0;
    // There are 1440 twips to an inch, so 1440 twips at 96 dpi is 96 pixels; 96 dpi is also the
    // fallback when no screen is known.
    return qRound(t * dpi / 1440.0);
}

int FrmChart::twips(int pixels, bool vertical) const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const qreal dpi = s ? (vertical ? s->logicalDotsPerInchY() : s->logicalDotsPerInchX()) : 96.0;
    // The inverse of px, so 96 pixels at 96 dpi is 1440 twips.
    return qRound(pixels * 1440.0 / dpi);
}

int FrmChart::scroll() const
{
    return HScX->value();
}

void FrmChart::relayout()
{
    const int w = width();
    const int h = height();
    // The read-out's height depends on how its worst case wraps at this width, so the rows are
    // placed from the bottom up.
    const int infoHeight = readOutHeight(w - 8);
    const int controlsTop = h - kRowGap - kControlsHeight;
    const int infoTop = controlsTop - kRowGap - infoHeight;
    const int scrollTop = infoTop - kRowGap - kScrollHeight;
    // With a height of 600 and a one-line read-out of 20: controls at 570, read-out at 546, scroll
    // bar at 526, frame 522 high. The floor keeps at least 10 pixels of plot.
    const int frameHeight = std::max(kPlotTop + kPlotBottom + 10, scrollTop - kRowGap);
    FraChart->setGeometry(0, 0, w, frameHeight);
    PicChart->setGeometry(kPlotLeft, kPlotTop, std::max(10, w - kPlotLeft - kPlotRight),
                          std::max(10, frameHeight - kPlotTop - kPlotBottom));
    HScX->setGeometry(kPlotLeft, scrollTop, PicChart->width(), kScrollHeight);
    LblCapInfo->setGeometry(4, infoTop, w - 8, infoHeight);
    int x = 4;
    auto row = [&](QWidget* widget, int width) {
        widget->setGeometry(x, controlsTop, width, kControlsHeight);
        x += width + 6;
    };
    row(CmbX, 64);
    row(ChkXMode, ChkXMode->sizeHint().width() + 4);
    row(ChkFit, ChkFit->sizeHint().width() + 4);
    row(CmdSavePng, CmdSavePng->sizeHint().width());
    row(CmdSaveCsv, CmdSaveCsv->sizeHint().width());

    const int plotWidth = PicChart->width();
    // Expanding mode takes its points per division from the plot width; otherwise the last
    // accepted combo text is used, or 50 when it gives none.
    if (ChkXMode->isChecked())
        ppd_ = chart::ExpandingPointsPerDivision(plotWidth);
    else
        ppd_ = chart::PointsPerDivisionFromText(lastGoodCmbX_).value_or(50);
    const chart::ScrollRange range = chart::ScrollRangeFor(ppd_);
    HScX->setSingleStep(range.smallStep);
    HScX->setPageStep(range.largeStep);
    HScX->setMaximum(range.maximum);
    // The scroll bar is enabled only when the buffer holds more points than fit at this scale; its
    // range follows ppd_.
    HScX->setEnabled(chart::ScrollEnabled(buffer_.count(), ppd_));
    placeScales();
    PicChart->update();
}

void FrmChart::placeScales()
{
    const QRect plot = PicChart->geometry();
    const int labelHeight = 16;
    // Values and degrees at every second horizontal line, the top edge first.
    for (int j = 0; j < 6; ++j) {
        // Each label is centred on its line by moving it up half a label height.
        const int y = plot.top() + j * plot.height() / 5 - labelHeight / 2;
        LblYGrat[j]->setGeometry(0, y, kScaleColumn - 2, labelHeight);
        LblTGrat[j]->setGeometry(kScaleColumn, y, kScaleColumn, labelHeight);
    }
    // Sample numbers at every second vertical line, from the scroll position on.
    const int top = plot.bottom() + 3;
    LblXGrat[0]->setGeometry(2, top, kPlotLeft - 8, labelHeight);
    for (int i = 1; i < static_cast<int>(LblXGrat.size()); ++i) {
        const int line = 2 * (i - 1);
        const int x = plot.left() + line * plot.width() / chart::kDivisions;
        LblXGrat[i]->setText(QString::number(scroll() + line * ppd_));
        // Centred under its line, but never past the frame's right edge.
        QRect r(x - 30, top, 60, labelHeight);
        const bool atEdge = r.right() > FraChart->width() - 3;
        if (atEdge)
            r.moveRight(FraChart->width() - 3);
        LblXGrat[i]->setAlignment((atEdge ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter);
        LblXGrat[i]->setGeometry(r);
    }
}

void FrmChart::setValueScale(const std::array<QString, 6>& captions)
{
    // Index 0 is kept as the caption, and empty captions keep the value already held.
    for (std::size_t i = 1; i < captions.size(); ++i)
        if (!captions[i].isEmpty())
            deviceScale_[i] = captions[i];
    // The labels are refreshed now, for when the fixed scale is on.
    showValueScale(valueAxis());
}

int FrmChart::readOutHeight(int width) const
{
    // The longest read-out there is: every value at its widest, the last sample,
    // a two-digit day and hour. It gets one line when the window is wide enough,
    // else as many as it wraps to, and the rows under it make room.
    const QString longest = QStringLiteral(" Reading: -99999,  Raw: -99999, Comp: -99999, Temp: -50C. Sample 3601 at ")
        + GeneralDateTime(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)));
    // The worst-case text is wrapped to the given width (at least 50), and 4 pixels are added as
    // padding.
    const QRect r = LblCapInfo->fontMetrics().boundingRect(QRect(0, 0, std::max(50, width), 1000),
                                                            Qt::TextWordWrap, longest);
    return r.height() + 4;
}

chart::ValueAxis FrmChart::valueAxis() const
{
    // Without a host callback the scale is 1; a scale of 0 still gets the scale-1 axis here.
    const int res = host_.GetChartRes ? host_.GetChartRes() : 1;
    const chart::ValueAxis fixed = chart::DefaultAxis(std::max(1, res));
    if (!ChkFit->isChecked())
        return fixed;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    const int first = scroll();
    // Only the points now on screen are scanned, so the fitted axis changes as the chart scrolls
    // or fills.
    const int last = chart::LastVisible(first, ppd_, buffer_.held());
    // Temperature is left out because it has its own fixed axis.
    for (int channel : {kChReading, kChRaw, kChComp}) {
        if (!host_.traceShown || !host_.traceShown(channel))
            continue;
        for (int index = first; index <= last; ++index)
            if (const auto& v = buffer_.point(index).values[static_cast<std::size_t>(channel)]) {
                lo = std::min(lo, double(*v));
                hi = std::max(hi, double(*v));
            }
    }
    return chart::FitAxis(lo, hi).value_or(fixed);
}

void FrmChart::showValueScale(const chart::ValueAxis& axis)
{
    for (std::size_t i = 1; i < LblYGrat.size(); ++i)
        LblYGrat[i]->setText(ChkFit->isChecked()
                                 ? chart::AxisLabel(axis.top - static_cast<double>(i) * axis.step(), axis.step())
                                 : deviceScale_[i]);
}

void FrmChart::paintPlot(QPainter& painter, int width, int height)
{
    const QRectF plot(0, 0, width, height);
    painter.fillRect(plot, Qt::white);
    chartpaint::drawGraticule(painter, plot);
    const int res = host_.GetChartRes ? host_.GetChartRes() : 1;
    const chart::ValueAxis axis = valueAxis();
    // The labels are set on every paint, so they follow a fitted axis as points arrive or the view
    // scrolls.
    showValueScale(axis);
    // With a chart scale of 0 only the blank graticule is shown.
    if (res == 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    if (host_.GetAlarmValue && chart::AlarmHeight(host_.GetAlarmValue(), res, height)) {
        // On the device's scale the line stands at alarm / 250 of the height; the
        // same value on any other axis is alarm x the chart scale.
        const double up = chart::AxisHeight(host_.GetAlarmValue() * res, axis, height);
        // The alarm line is drawn only when it falls within the plot on the current axis.
        if (up >= 0 && up <= height) {
            painter.setPen(QPen(QColor::fromRgb(kAlarmLine), 2));
            painter.drawLine(QPointF(0, height - up), QPointF(width, height - up));
        }
    }

    const int first = scroll();
    const int last = chart::LastVisible(first, ppd_, buffer_.held());
    for (int channel = 0; channel < kCaptureChannels; ++channel) {
        if (!host_.traceShown || !host_.traceShown(channel))
            continue;
        const auto c = static_cast<std::size_t>(channel);
        chartpaint::drawTrace(
            painter, plot, last - first + 1, [&](int i) { return chart::PointX(i, width, ppd_); },
            [&](int i) -> std::optional<double> {
                const auto& v = buffer_.point(first + i).values[c];
                return v ? std::optional<double>(*v) : std::nullopt;
            },
            channel == kChTemp ? chart::kTemperatureAxis : axis, kTraceColours[c]);
    }
}

void FrmChart::showReadOut(double x)
{
    // The pointer's x is turned into a buffer index using the current scale and scroll position.
    LblCapInfo->setText(buffer_.readOut(chart::IndexAt(x, PicChart->width(), ppd_, scroll())));
}

void FrmChart::RestartChart()
{
    buffer_.restart();
    // Setting the value to 0 also fires valueChanged, which places the scales and repaints.
    HScX->setValue(0);
    HScX->setEnabled(false);
    placeScales();
    PicChart->update();
}

void FrmChart::UpdateChart(const SampleValues& values, const QDateTime& time)
{
    const bool roll = host_.roll && host_.roll();
    // A true return from append means the layout needs redoing, and relayout sets the scroll range
    // again.
    if (buffer_.append(values, time, roll, ppd_))
        relayout();
    HScX->setEnabled(chart::ScrollEnabled(buffer_.count(), ppd_));
    PicChart->update();
}

void FrmChart::cmbXChanged()
{
    const QString text = CmbX->currentText();
    // Picking an item and finishing the edit can both arrive for one change; the second is ignored
    // here.
    if (text == lastGoodCmbX_)
        return;
    if (!chart::PointsPerDivisionFromText(text)) {
        // Refused: the box flashes light red and takes its last good value back.
        CmbX->setStyleSheet(QStringLiteral("QComboBox { background-color: #FFC0C0; }"));
        refusedTimer_->start();
        // The text goes back to the last accepted entry, so ppd_ never comes from bad text.
        CmbX->setEditText(lastGoodCmbX_);
        return;
    }
    // The text is stored trimmed, and that is the form saved with the window's place.
    lastGoodCmbX_ = text.trimmed();
    relayout();
}

void FrmChart::chkXModeChanged()
{
    CmbX->setEnabled(!ChkXMode->isChecked());
    relayout();
}

void FrmChart::form_unload()
{
    ChartPlacement p;
    // The size comes from geometry(); the position comes from pos().
    const QRect frame = geometry();
    p.left = twips(pos().x(), false);
    p.top = twips(pos().y(), true);
    p.width = twips(frame.width(), false);
    p.height = twips(frame.height(), true);
    p.cmbX = lastGoodCmbX_;
    p.expanding = ChkXMode->isChecked();
    p.fit = ChkFit->isChecked();
    auto store = userStore();
    // The store is told whether the window is minimized.
    p.save(store, !isMinimized());
    if (host_.ChartView)
        host_.ChartView(false);
}

void FrmChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resizes during construction come before the child widgets are all set up, so they are
    // skipped.
    if (loaded_)
        relayout();
}

void FrmChart::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (host_.ChartView)
        host_.ChartView(true);
}

void FrmChart::closeEvent(QCloseEvent* event)
{
    // Closing hides the window; the points stay for the next time it is shown.
    form_unload();
    // The host is told through form_unload that the chart is no longer shown.
    event->accept();
}

bool FrmChart::savePng(const QString& path, QString* reason)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The frame is grabbed, so the picture holds the plot and its scale labels but not the rows
    // below. It is encoded in memory first, so a failed encode never touches the file.
    if (!FraChart->grab().save(&buffer, "PNG")) {
        *reason = QStringLiteral("the picture could not be made");
        return false;
    }
    return SaveFile(path, png, reason);
}

bool FrmChart::saveCsv(const QString& path, QString* reason)
{
    return SaveFile(path, buffer_.csv(), reason);
}

void FrmChart::askSavePng()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save chart picture"),
                                                      QStringLiteral("chart.png"), QStringLiteral("PNG (*.png)"));
    QString reason;
    // An empty path means the dialog was cancelled. A failure is reported only when the host gives
    // a message sink.
    if (!path.isEmpty() && !savePng(path, &reason) && host_.messages)
        host_.messages->show(QStringLiteral("Cannot save \"%1\": %2").arg(path, reason));
}

void FrmChart::askSaveCsv()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save chart points"),
                                                      QStringLiteral("chart.csv"), QStringLiteral("CSV (*.csv)"));
    QString reason;
    // As for the picture, a cancelled dialog does nothing and errors need the host's message sink.
    if (!path.isEmpty() && !saveCsv(path, &reason) && host_.messages)
        host_.messages->show(QStringLiteral("Cannot save \"%1\": %2").arg(path, reason));
}

} // namespace orvant
