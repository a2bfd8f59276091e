#pragma once

#include "capture/ChartPaint.h"
#include "link/Messages.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace orvant {

class FrmDataChart;

// The picture of the samples, with the mouse: the wheel zooms the time axis
// around the pointer, dragging pans it, moving shows the nearest sample.
class DataChartArea : public QWidget {
    Q_OBJECT
public:
    explicit DataChartArea(FrmDataChart& chart, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    FrmDataChart& chart_;
    std::optional<double> dragFrom_; // the pointer's x where a drag started
};

// A chart window over the samples of a logger download or a capture file,
// time along the X axis, with the live chart's traces and colours.
class FrmDataChart : public QWidget {
    Q_OBJECT

public:
    struct Host {
        std::function<bool(int)> traceShown; // the live chart's trace boxes: the traces shown at first
        std::function<int()> GetChartRes;    // the fixed value scale is 0 to 250 x this (4 when 0)
        Messages* messages = nullptr;        // where a failed save is told
    };
    FrmDataChart(SampleSeries series, const QString& path, Host host, QWidget* parent = nullptr);

    const SampleSeries& series() const { return series_; }
    const chartpaint::SampleChartOptions& view() const { return view_; }
    // Zooms the X axis by `factor` (above 1: in) keeping the point under
    // picture position x where it is; pans by `dx` pixels (positive: later).
    // Neither leaves the file's range.
    void zoom(double factor, double x);
    void pan(double dx);
    void showWhole();
    // The read-out for picture position x: the sample nearest to it.
    void showReadOut(double x);

    // The picture as PNG (the size shown), the samples as CSV, through the
    // program's one file writer. False with the reason.
    bool savePng(const QString& path, QString* reason);
    bool saveCsv(const QString& path, QString* reason);

    DataChartArea* PicData = nullptr;
    std::array<QCheckBox*, kCaptureChannels> ChkTrace{};
    QCheckBox* ChkFit = nullptr;
    QPushButton* CmdWhole = nullptr;
    QPushButton* CmdSavePng = nullptr;
    QPushButton* CmdSaveCsv = nullptr;
    QLabel* LblReadOut = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();
    void clampView(double span);
    void ask(bool png);

    SampleSeries series_;
    chartpaint::SampleChartOptions view_;
    chartpaint::SampleChartOptions whole_;
    Host host_;
};

} // namespace orvant
