#pragma once

#include "capture/Capture.h"
#include "capture/FrmChart.h"
#include "capture/FrmDataChart.h"

#include <QObject>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QWidget;

namespace orvant {

class Config;
class Detector;
class Messages;

// The "Capt" panel of the main window: capture options, the start/stop button
// and its status, the chart's trace and roll options and the chart buttons.
// It owns the capture session and the chart window, and runs the capture step
// the polling tick calls after a good read of the live values.
class CapturePanel : public QObject {
    Q_OBJECT

public:
    struct Host {
        Config& config;
        Detector& detector;
        Messages& messages;
        std::function<bool()> guard;   // the main window's guard flag
        std::function<int(int)> px;    // twips to pixels
    };
    CapturePanel(QFrame* frame, Host host);
    ~CapturePanel() override;

    // orvant.cfg into the controls (the caller raises the guard flag) and back.
    void applyConfig();
    void collectConfig();
    // The per-tick capture step.
    void captureTick();
    // Idle: "Start Capture", "Capture Idle" on light red, the options unlocked.
    void CaptureIdle();
    // After a tick: the chart buttons and the value scale follow identification.
    void render();
    // Quit: the capture file is closed and the chart saves its place.
    void unload();

    void CmdCapture_Click();
    // A chart window over the samples of a logger download or a capture file;
    // nullptr when the file reads as neither (the message names the file and why).
    FrmDataChart* openDataChart(const QString& path);
    Capture& capture() { return capture_; }
    FrmChart& chart() { return *chart_; }
    bool chartShown() const { return chartShown_; }

    QComboBox* CmbSample = nullptr;
    std::array<QRadioButton*, 2> OptSample{}; // 0 "Peaks", 1 "Averages"
    std::array<QCheckBox*, kCaptureColumns> ChkCap{};
    QLineEdit* TxtCapFile = nullptr;
    QLineEdit* TxtDelimiter = nullptr;
    std::array<QRadioButton*, 2> OptCapType{}; // 0 "New", 1 "Append"
    QPushButton* CmdCapture = nullptr;
    QLabel* LblCapture = nullptr;
    std::array<QCheckBox*, kCaptureChannels> ChkChart{};
    QCheckBox* ChkRoll = nullptr;
    std::array<QPushButton*, 2> CmdChart{}; // 0 "Display Chart", 1 "Restart Chart"
    QTimer* TmrFlash = nullptr;

private:
    void build(QFrame* frame);
    void buildCaptureOptions(QFrame* frame);
    void buildCaptureButton(QFrame* frame);
    void buildChartOptions(QFrame* frame);
    void wireOptions();
    void wireButtons();
    void place(QWidget* w, int left, int top, int width, int height) const;
    CaptureOptions optionsFromControls() const;
    void optionChanged();
    void showState();

    Host host_;
    QFrame* frame_ = nullptr;
    Capture capture_;
    std::unique_ptr<FrmChart> chart_;
    bool chartShown_ = false;
};

} // namespace orvant
