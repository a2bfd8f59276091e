#pragma once

#include "config/Config.h"
#include "app/Layout.h"
#include "app/Startup.h"
#include "device/Detector.h"
#include "link/Link.h"
#include "link/SaveFile.h"
#include "link/ServiceLog.h"
#include "logger/Logger.h"

#include <QFile>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;

namespace orvant {

class CapturePanel;
class DevicePanels;
class FrmDebug;
class FrmGvConf;
class FrmHelp;
class FrmLogger;
class FrmServiceLog;
class LoggerPanel;
class ProfileCommands;
class ProgPanel;

// The main window: owner of the serial port, the settings table, the polling
// timer and every other window.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    MainWindow(Messages& messages, StartOptions options, QWidget* parent = nullptr);
    ~MainWindow() override;

    // --- what the other windows call by name --------------------------------
    Link& link() { return link_; }
    Detector& detector() { return detector_; }
    Logger& logger() { return logger_; }
    Config& config() { return config_; }
    FrmGvConf* driverWizard() { return driverWizard_.get(); }
    QString GetDriverPath() const { return config_.GetDriverPath(); }
    void PutDriverPath(const QString& path) { config_.PutDriverPath(path); }
    void LoggerConfig(int index, int value) { config_.LoggerConfig(index, value); }
    void PauseForGod();
    void ResumeAfterGod();
    bool WriteCFG();

    // --- parts of the window the tests and the later panels reach ------------
    const Layout& layout() const { return layout_; }
    bool guard() const { return guard_; }
    int memoryBase() const { return memoryBase_; }
    void endSplash();
    // One polling tick, then the window shows what it found.
    void tick();
    // Copies the device's view into the controls.
    void render();
    int px(int twips) const;
    CapturePanel& capturePanel() { return *capturePanel_; }

    // --- service records -------------------------------------------------------
    // The per-user service log, as found at start-up.
    const ServiceLog& serviceLog() const { return serviceLog_; }
    // "Service log...": the log's window, made on first use and read again on
    // every opening.
    void showServiceLog();
    FrmServiceLog* serviceLogWindow() const { return serviceLogWindow_.get(); }
    // Writes the certificate of the last auto-span to `path` (PDF for .pdf,
    // else HTML). Empty when written, else "<file>: <reason>", also shown.
    QString saveCertificate(const QString& path);
    // A search that ran and ended: there is something to certify.
    bool certificateReady() const;
    // The acceptance band of the window's auto-span, in percent of the target:
    // the per-user setting Calibration/Tolerance, else 10.
    static double autoSpanTolerance();

    // --- device profiles -------------------------------------------------------
    // "Save profile...", "Compare with profile..." and "Restore profile..."
    // in the display's menu.
    ProfileCommands& profileCommands() { return *profileCommands_; }

    QFrame* FrmMain = nullptr;
    QFrame* FraSplash = nullptr;
    std::array<QLabel*, 5> LblSplash{};
    QFrame* FrmBasic = nullptr;
    QLabel* LblReading = nullptr;
    QLabel* LblConc = nullptr;
    QLabel* LblState = nullptr;
    QLabel* LblSts = nullptr;
    QFrame* FrmControl = nullptr;
    QPushButton* CmdRun = nullptr;
    QPushButton* CmdRefresh = nullptr;
    QPushButton* CmdHelp = nullptr;
    QPushButton* CmdQuit = nullptr;
    QPushButton* CmdAdvanced = nullptr;
    QPushButton* CmdLogger = nullptr;
    QFrame* FrmLogger = nullptr;
    LoggerPanel* loggerPanel() const { return loggerPanel_; }
    ::orvant::FrmLogger* loggerWindow() const { return loggerWindow_.get(); }
    FrmDebug* debugWindow() const { return debugWindow_.get(); }
    QFrame* FrmDisplay = nullptr;
    // The reading display's right-click menu: "Open data file..." charts a
    // logger download or a capture file.
    QMenu* MnuDisplay = nullptr;
    // Calib panel, beside "Auto Span": the certificate of the last search.
    QPushButton* CmdCertificate = nullptr;
    std::array<QPushButton*, Layout::kPanels> CmdMenu{};
    std::array<QFrame*, Layout::kPanels> FrmMenu{};
    QComboBox* CmbPort = nullptr;
    QLabel* LblPortDevice = nullptr; // the device the chosen COMn stands for on this machine
    QComboBox* CmbSample = nullptr;
    QTimer* TmrUpdate = nullptr;
    QTimer* TmrSplash = nullptr;
    QTimer* TmrBlink = nullptr;

    static constexpr std::array<int, 6> kIntervals{1, 5, 10, 15, 30, 60};

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void logTick();
    void buildControls();
    // The display's menu, and a chart of each download that completes.
    void installDataCharts();
    // "Service log..." in the display's menu, the certificate button and the
    // auto-span worker with the user's tolerance.
    void installServiceRecords();
    void certificateClicked();
    // The profile entries in the display's menu.
    void installProfileCommands();
    void buildReadout();
    void buildMenu();
    void buildSplash();
    void buildTimers();
    void startUp();
    void applyConfig();
    void collectConfig();
    void applyLayout();
    void place(QWidget* w, const Layout::Rect& r);
    void openPanel(int i);
    // True when identification has shown that this model has no panel `i`
    // ("Prog" and "Spec" exist only for some models).
    bool panelMissing(int i) const;
    void leaveMissingPanel();
    void changePort();
    // The device a port list entry stands for in this run: the --port path for
    // the entry it was given to, else the machine's mapping of COMn.
    QString portDevice(const QString& name) const;
    void showPortDevice();
    void showHelp();
    void quit();
    // While a long operation runs (Link::operation) the device commands of every
    // window are disabled and their tooltips say what runs; afterwards they are
    // as they were. Applied again after every render, which sets them from the views.
    void operationChanged();
    // Polling ticks run: the port is open and polling not paused.
    bool polling() const { return link_.portOpen() && !detector_.paused(); }
    // Auto-span searches on the polling tick for up to half a minute; from the
    // accepted click to its end it is the running operation.
    void autoSpanClicked();
    void endFinishedAutoSpan();
    void blockDeviceCommands();
    std::vector<QWidget*> deviceCommands() const;
    struct Blocked {
        QPointer<QWidget> widget;
        bool enabled = true;
        QString toolTip;
    };
    std::vector<Blocked> blocked_;

    Messages& messages_;
    StartOptions options_;
    Config config_;
    Link link_;
    Detector detector_{link_};
    Logger logger_{link_, messages_, detector_.pending()};
    Layout layout_;
    std::unique_ptr<SerialPort> port_;
    std::unique_ptr<FrmHelp> help_;
    std::unique_ptr<DevicePanels> devicePanels_;
    std::unique_ptr<FrmGvConf> driverWizard_;
    std::unique_ptr<::orvant::FrmLogger> loggerWindow_; // made at start-up, shown from the logger menu
    std::unique_ptr<FrmDebug> debugWindow_;
    ServiceLog serviceLog_;
    std::unique_ptr<FrmServiceLog> serviceLogWindow_;
    std::unique_ptr<OutputFile> tickLog_; // ORVANT_TICK_LOG: a line a polling tick (scripts/soak.sh)
    ProgPanel* progPanel_ = nullptr; // child of FrmMenu[4]
    CapturePanel* capturePanel_ = nullptr; // child of FrmMenu[2]; owns the chart window
    LoggerPanel* loggerPanel_ = nullptr; // child of FrmLogger
    bool guard_ = false;
    bool unloaded_ = false;
    bool closing_ = false; // Quit waits for the operation on the line to stop
    int memoryBase_ = -2560;
    int startModeWord_ = 0;
    QString portGivenTo_; // the COMn entry that stands for the --port path
    std::unique_ptr<ProfileCommands> profileCommands_; // holds the link: goes first
};

} // namespace orvant
