#pragma once

#include "logger/LoggerForm.h"

#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedLayout;
class QTimer;

namespace orvant {

class Link;
class Logger;
class Messages;

// The logger window "ORVANT Logger": six frames in one place, one shown at a
// time from the main window's logger menu — access (the operations, their
// progress and the output options), external triggers, internal triggers,
// trigger selection, capture options and status. It shows the logger's view and
// the form's view and forwards every click and edit to them; the device work
// happens on the main window's polling tick.
class FrmLogger : public QWidget {
    Q_OBJECT

public:
    // What the window calls on the main window.
    struct Host {
        std::function<void(int, int)> LoggerConfig; // an output option changed (item, value)
        std::function<bool()> WriteCFG;             // the window unloads
        std::function<void()> applyConfig;          // the configuration file's logger settings again
        // The line whose long operations the windows follow: Erase, Download and
        // Restore take it for their whole run (none: no other window to keep out).
        Link* link = nullptr;
        // Whether polling ticks run, which carry a logger request out; a request
        // made while they do not waits for them, holding nothing.
        std::function<bool()> polling;
    };

    FrmLogger(Logger& logger, Messages& messages, Host host, QWidget* parent = nullptr);
    ~FrmLogger() override;

    LoggerForm& form() { return form_; }

    // A logger menu button of the main window: show the window at frame `index`
    // (5, "Status", also asks for a status refresh).
    void CmdLogMenu_Click(int index);
    int shownFrame() const;
    // Copies the logger's and the form's views into the controls.
    void render();
    // Every 500 ms: failed parameter writes give one message, and the controls go
    // back to what the logger holds.
    void TmrErrChk_Timer();
    // After a polling tick: an Erase, Download or Restore started here that the
    // tick carried out to its end (or that waits for polling that has stopped)
    // lets the line go for other operations.
    void endFinishedOperation();
    // The controls that reach the logger: the access commands (but for Stop
    // while this window's own operation runs), the status refresh and the
    // trigger and capture settings, written to the logger on the next tick.
    std::vector<QWidget*> deviceCommands() const;

    static constexpr int kFrames = 6;
    std::array<QGroupBox*, kFrames> FraLogger{};

    // Frame 0, "Access Logger".
    std::array<QPushButton*, 7> CmdAccess{};
    QLabel* LblAccessSts = nullptr;
    QProgressBar* BarAccess = nullptr;
    QCheckBox* ChkFastErase = nullptr;
    QCheckBox* ChkPrompt = nullptr;
    QGroupBox* FraOutput = nullptr;
    QLineEdit* TxtLoggerFile = nullptr;
    QLineEdit* TxtLFDelimiter = nullptr;
    std::array<QRadioButton*, 2> OptFileMode{};
    std::array<QCheckBox*, 6> ChkLoggerFile{};

    // Frame 1, "External Triggers": channels A, B, C.
    std::array<std::array<QRadioButton*, 3>, 3> OptCh{};     // OptChA, OptChB, OptChC
    std::array<std::array<QRadioButton*, 4>, 3> OptTrigCh{}; // OptTrigA, OptTrigB, OptTrigC
    std::array<std::array<QLineEdit*, 2>, 3> TxtTrigCh{};    // TxtTrigA, TxtTrigB, TxtTrigC

    // Frame 2, "Internal Triggers".
    std::array<QRadioButton*, 2> OptTrigR{};
    std::array<QLineEdit*, 2> TxtTrigR{};
    std::array<QRadioButton*, 2> OptTrigS{};
    std::array<QLineEdit*, 2> TxtTrigS{};
    QCheckBox* ChkTrigS = nullptr;
    std::array<QRadioButton*, 2> OptTrigT{};
    std::array<QLineEdit*, 2> TxtTrigT{};
    std::array<QRadioButton*, 5> OptTrigL{};
    std::array<QRadioButton*, 3> OptTrigM{};
    std::array<QLineEdit*, 2> TxtTrigD{};

    // Frame 3, "Trigger Selection": rows TxtActCap, TxtActChA, TxtActChB, TxtActChC.
    std::array<std::array<QLineEdit*, kLogicSources>, kLogicRows> TxtAct{};
    std::array<QLabel*, kLogicSources> LblTrigName{};

    // Frame 4, "Capture Options".
    QComboBox* CmbLoggerSRate = nullptr;
    QComboBox* CmbLoggerCRate = nullptr;
    std::array<QRadioButton*, 3> OptBufType{};
    QLineEdit* TxtTailSize = nullptr;
    QLineEdit* TxtTrigHold = nullptr;
    std::array<QRadioButton*, 2> OptTrigMode{};

    // Frame 5, "Status" (LblStatus(4) does not exist).
    std::array<QLabel*, 12> LblStatus{};
    QPushButton* CmdStatusRefresh = nullptr;

    QTimer* TmrErrChk = nullptr;

protected:
    // Unload: a running download stops, orvant.cfg is written, and the next
    // logger menu click initialises the window again.
    void closeEvent(QCloseEvent* event) override;

private:
    QGroupBox* buildAccess();
    QGroupBox* buildExternal();
    QGroupBox* buildInternal();
    QGroupBox* buildLogic();
    QGroupBox* buildOptions();
    QGroupBox* buildStatus();
    // Connects the controls to the logger and the form, a frame at a time.
    void wire();
    void wireAccess();
    void wireCaptureOptions();
    void wireInternalTriggers();
    void wireExternalTriggers();
    void wireTriggerSelection();
    void onClick(QAbstractButton* b, std::function<void(bool)> handler);
    void onText(QLineEdit* e, std::function<void(const QString&)> handler);
    void onIndex(QComboBox* c, std::function<void(int)> handler);
    void showProgress(const QString& text, long done, long total);
    void outputOption(int item, int value);
    void changed();

    Logger& logger_;
    Messages& messages_;
    Host host_;
    LoggerForm form_;
    QStackedLayout* stack_ = nullptr;
    bool rendering_ = false; // controls are being set from the views: their signals change nothing
    bool checkingErrors_ = false;
    int operationRequest_ = 0; // the logger request this window's running operation waits on; 0 none
    void accessClick(int index);
};

} // namespace orvant
