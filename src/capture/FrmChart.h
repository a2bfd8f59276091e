#pragma once

#include "capture/Chart.h"
#include "link/Messages.h"

#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollBar;
class QTimer;

namespace orvant {

// What the chart asks of the main window, by name.
struct ChartHost {
    std::function<bool(int)> traceShown; // ChkChart(i): 0 reading, 1 raw, 2 compensated, 3 temperature
    std::function<bool()> roll;          // ChkRoll: roll the chart when full
    std::function<int()> GetChartRes;    // the chart scale of the identified model (1 or 4)
    std::function<double()> GetAlarmValue;
    std::function<void(bool)> ChartView; // the main window's chart-shown flag
    Messages* messages = nullptr;        // where a failed save is told
};

class FrmChart;

// The plot area: graticule, alarm line and traces, and the read-out as the
// mouse moves over it.
class PicChartArea : public QWidget {
    Q_OBJECT
public:
    explicit PicChartArea(FrmChart& chart, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    FrmChart& chart_;
};

// The chart window "ORVANT Chart": the samples of the capture step, one point
// per interval, up to 3601 points. Created once at start-up, shown and hidden;
// closing it by its title bar hides it and keeps its points.
class FrmChart : public QWidget {
    Q_OBJECT

public:
    explicit FrmChart(ChartHost host, QWidget* parent = nullptr);
    ~FrmChart() override;

    // --- what the main window calls ------------------------------------------
    void RestartChart();
    void UpdateChart(const SampleValues& values, const QDateTime& time);
    // Saves the place and X options in the per-user settings store and tells
    // the main window the chart is closed.
    void form_unload();
    // The value scale's captions, set by identification: LblYGrat(1..5).
    void setValueScale(const std::array<QString, 6>& captions);

    // --- beyond the window's own controls --------------------------------------
    // The plot with its scales as a PNG, the point buffer as CSV. False with the
    // reason when the file could not be written; an earlier file stays intact.
    bool savePng(const QString& path, QString* reason);
    bool saveCsv(const QString& path, QString* reason);

    const ChartBuffer& buffer() const { return buffer_; }
    int pointsPerDivision() const { return ppd_; }
    int scroll() const;
    // The read-out for horizontal position x of the plot area.
    void showReadOut(double x);
    // Lays the window out again: plot size, points per division, scroll bar.
    void relayout();

    QFrame* FraChart = nullptr;
    PicChartArea* PicChart = nullptr;
    QScrollBar* HScX = nullptr;
    QComboBox* CmbX = nullptr;
    QCheckBox* ChkXMode = nullptr;
    QLabel* LblCapInfo = nullptr;
    std::array<QLabel*, 7> LblXGrat{}; // 0 "Sample:", 1..6 at every second vertical line
    std::array<QLabel*, 6> LblYGrat{}; // 0 "Value" at the top, 5 the bottom
    std::array<QLabel*, 6> LblTGrat{}; // 0 "DegC" at the top, 5 "-50 -" at the bottom
    QCheckBox* ChkFit = nullptr; // "Fit": the value axis follows the traces shown
    QPushButton* CmdSavePng = nullptr;
    QPushButton* CmdSaveCsv = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class PicChartArea;
    void paintPlot(QPainter& painter, int width, int height);
    // The value axis of the points shown: the device's scale, or with Fit the
    // one that holds the value traces shown.
    chart::ValueAxis valueAxis() const;
    void showValueScale(const chart::ValueAxis& axis);
    int readOutHeight(int width) const;
    void placeScales();
    // The place, X options and Fit of the last run.
    void loadPlace();
    void cmbXChanged();
    void chkXModeChanged();
    int px(int twips, bool vertical) const;
    int twips(int pixels, bool vertical) const;
    void askSavePng();
    void askSaveCsv();

    ChartHost host_;
    ChartBuffer buffer_;
    int ppd_ = 50;
    QString lastGoodCmbX_ = QStringLiteral("50");
    bool loaded_ = false;
    std::array<QString, 6> deviceScale_; // the value scale's captions from identification
    QTimer* refusedTimer_ = nullptr;
};

} // namespace orvant
