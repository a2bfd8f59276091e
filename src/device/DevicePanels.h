#pragma once

#include "widgets/Twips.h"

#include <QString>

#include <array>
#include <functional>
#include <map>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace orvant {

class Detector;
struct Entry;

// The device's controls in the main window: the live A/D values beside the menu
// buttons, and the "Config", "Calib", "Misc" and "Spec" panels. Every control has
// the name the rest of the program knows it by ("TxtSet_2", "ChkIO_9", ...).
//
// Thin by design: render() copies the detector's view into the controls, and the
// controls' clicks and edits go straight back to the detector, which carries the
// requests out on its next polling tick. Nothing here talks to the device.
class DevicePanels {
public:
    // The main window's frames that these controls fill.
    struct Frames {
        QWidget* display = nullptr; // FrmDisplay: live values left of the menu buttons
        QWidget* config = nullptr;  // FrmMenu(0) "Config"
        QWidget* calib = nullptr;   // FrmMenu(1) "Calib"
        QWidget* misc = nullptr;    // FrmMenu(3) "Misc"
        QWidget* spec = nullptr;    // FrmMenu(5) "Spec"
    };
    DevicePanels(Detector& detector, const Frames& frames, TwipsToPixels px);
    DevicePanels(const DevicePanels&) = delete;
    DevicePanels& operator=(const DevicePanels&) = delete;
    ~DevicePanels();

    // Copies the detector's view into every control; entry boxes the detector
    // refused since the last call flash light red for half a second and show
    // why in a tooltip, which stays the box's tooltip until the next edit.
    void render();

    // Height in twips the "Spec" panel takes while a model panel is shown: the
    // model panel's height and 480 twips around it. 0 while none is shown, when
    // the panel keeps its own height.
    int specPanelHeight() const;

    // Model panel heights in twips; each stands at Top 360, Left 120 of "Spec".
    static constexpr int kGorvaneHeight = 1815;
    static constexpr int kSonicHeight = 1335;
    static constexpr int kQDXHeight = 2175;

    // --- live values (FrmDisplay) -------------------------------------------
    QLabel* LblTemp = nullptr;
    QLabel* LblRH = nullptr;
    QLabel* LblRawSig = nullptr;
    QLabel* LblCmpSig = nullptr;
    QLabel* LblPotSpan = nullptr;
    QLabel* LblDACFB = nullptr;

    // --- settings: zero and span on "Calib", levels and masks on "Config",
    // VTSA minimum and maximum on FrmQDX ---------------------------------------
    std::array<QLineEdit*, 9> TxtSet{};
    std::array<QPushButton*, 9> CmdSet{};
    std::array<QLabel*, 9> LblSet{};
    std::array<QCheckBox*, 8> ChkCFG{};
    std::array<QCheckBox*, 8> ChkEN1{};
    std::array<QCheckBox*, 8> ChkEN2{};

    // --- auto-span on "Calib" ---------------------------------------------------
    QFrame* FraCalibrate = nullptr;
    QLineEdit* TxtAutoSpan = nullptr;
    QPushButton* CmdAutoSpan = nullptr;
    QLabel* LblAutoSpan = nullptr;

    // --- "Misc" -----------------------------------------------------------------
    QLabel* LblVer = nullptr;
    QLabel* LblFwCRC = nullptr;
    QLabel* LBLCfgCRC = nullptr;
    QLabel* LblSCIRes = nullptr;
    QLabel* LblDevice = nullptr;
    QLabel* LblGasCurve = nullptr;
    QLabel* LblRes = nullptr;
    QLabel* LblRange = nullptr;
    QLabel* LblUnits = nullptr;
    QLabel* LblPN = nullptr;
    QGroupBox* FrmDoIO = nullptr;
    std::array<QCheckBox*, 11> ChkIO{}; // 0..8 on FrmDoIO, 9 and 10 on FrmQDX
    QLabel* LblODF = nullptr;
    QPushButton* CmdODReset = nullptr;
    QLineEdit* TxtRead = nullptr;
    QPushButton* CmdRead = nullptr;
    QLabel* LblRead = nullptr;

    // --- "Spec": the model panels ---------------------------------------------
    QFrame* FrmGorvane = nullptr;
    QPushButton* CmdGvDriver = nullptr;
    QPushButton* CmdSetTMod = nullptr;
    QLabel* LblTMod = nullptr;
    QLabel* LblTMA = nullptr;
    QFrame* FrmSonic = nullptr;
    QPushButton* CmdSonicDelay = nullptr;
    QLabel* LblSonicBSL = nullptr;
    QLabel* LblSonicBDL = nullptr;
    QFrame* FrmQDX = nullptr;
    QLabel* LblVTSA = nullptr;
    QLabel* LblVIS = nullptr;

private:
    void buildDisplay(QWidget* frame);
    void buildConfig(QWidget* frame);
    void buildCalib(QWidget* frame);
    void buildMisc(QWidget* frame);
    void buildSpec(QWidget* frame);
    // Entry k: box, store button and stored-value label at one row.
    void buildSetting(QWidget* frame, int k, int left, int top, int boxWidth, int buttonWidth, int labelWidth);
    QCheckBox* checkBox(QWidget* frame, const QString& name, const QString& caption, int left, int top, int width);
    QLabel* caption(QWidget* frame, const QString& text, int left, int top, int width, int height = 270);
    QLabel* value(QWidget* frame, const QString& name, const QString& tip, int left, int top, int width,
                  int height = 270);
    QPushButton* button(QWidget* frame, const QString& name, const QString& caption, const QString& tip, int left,
                        int top, int width, int height = 315);
    QLineEdit* entry(QWidget* frame, const QString& name, int left, int top, int width);
    QFrame* modelPanel(QWidget* frame, const char* name, const QString& title, int height);
    void place(QWidget* w, int left, int top, int width, int height) const;
    // Enter in the box clicks its button; an edit drops the refusal's tooltip.
    void watchEntry(QLineEdit* box, QPushButton* button, const Entry* shown);
    void refused(QLineEdit* box);
    void showToolTip(QLineEdit* box, const Entry& shown);

    Detector& detector_;
    TwipsToPixels px_;
    std::map<const QLineEdit*, QString> refusalTips_; // boxes refused and not edited since
};

} // namespace orvant
