#pragma once

#include "link/ViewTypes.h"

#include <QString>

#include <array>

namespace orvant {

// Why an entry box's value was refused: no number at all, or a number outside
// min..max (given in hex for the boxes that take hex digits).
struct EntryRefusal {
    bool notANumber = false;
    double min = 0;
    double max = 0;
    bool hex = false;
};

// Which of the overlapping model panels of the "Spec" panel is shown.
enum class SpecPanel { None, Gorvane, Sonic, QDX };

// Everything the main window shows of the device, named after its controls. The
// window copies it into its widgets after every tick and after every operation;
// orvant-cli prints the same texts. Nothing in here needs a display.
struct DeviceView {
    // Device information, firmware and configuration frames.
    QString LblDevice;
    QString LblVer;
    QString LblFwCRC;
    QString LBLCfgCRC;
    QString LblSCIRes;
    QString LblRes;
    QString LblGasCurve;
    QString LblRange;
    QString LblUnits;
    QString LblPN;

    // Settings: LblSet(k) shows the stored value, TxtSet(k) is its entry box.
    std::array<QString, 9> LblSet;
    std::array<Entry, 9> TxtSet;

    // Mask check boxes, bit i in box i.
    std::array<CheckBox, 8> ChkCFG;
    std::array<CheckBox, 8> ChkEN1;
    std::array<CheckBox, 8> ChkEN2;
    // Data caching boxes; their values mirror the data caching word (DC).
    std::array<CheckBox, 11> ChkIO;

    // Live values.
    Label LblTemp;
    Label LblRH;
    Label LblRawSig;
    Label LblCmpSig;
    Label LblPotSpan;
    Label LblDACFB;
    Label LblODF;
    Label LblReading;
    Label LblConc;
    // The last reading read was an out-of-range marker: LblReading still shows
    // the reading before it, which is not a value of this moment.
    bool readingDropped = false;
    Label LblState;
    Label LblVTSA;
    Label LblVIS;
    Rgb LblClockBack = colour::kGrey; // the logger clock label follows the run state

    // Program state: "Off-line", "Paused", "busy", "Running", "Error during read", ...
    QString LblSts;
    // Pause control caption: "Pause" while polling runs, "Resume" while paused.
    QString CmdRun = QStringLiteral("Pause");

    // Peek: address entry and the last value read.
    Entry TxtRead;
    QString LblRead;

    // Auto-span ("Calib"): the target entry, the search's progress and result, and
    // whether CmdAutoSpan and TxtAutoSpan take input (not while a search is asked
    // for or running).
    Entry TxtAutoSpan{QString(), QStringLiteral("Auto span target reading units")};
    QString LblAutoSpan;
    bool autoSpanEnabled = true;

    // Model panels ("Spec"): Gorvane clock adjustment and Echilon sonic delays.
    SpecPanel specPanel = SpecPanel::None;
    QString LblTMA;
    QString LblTMod;
    QString LblSonicBDL;
    QString LblSonicBSL;

    // Buttons. Menu buttons 4 "Prog" and 5 "Spec" start disabled and are only ever
    // enabled by identification.
    std::array<bool, 6> CmdMenuEnabled = {true, true, true, true, false, false};
    bool CmdGvDriverEnabled = false;
    bool CmdProgUploadEnabled = false; // CmdProg(1) "Upload"
    bool CmdODResetEnabled = false;
    bool CmdChartEnabled = false;      // both CmdChart(0) and CmdChart(1)

    // Chart: vertical scale and graduation labels LblYGrat(1..5) (index 0 unused).
    int chartScale = 1;
    std::array<QString, 6> LblYGrat;
};

} // namespace orvant
