#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace orvant {

// A colour as 0xRRGGBB.
using Rgb = std::uint32_t;

namespace colour {
constexpr Rgb kLive = 0xC0FFFF;        // light cyan: a live value
constexpr Rgb kGrey = 0xE0E0E0;        // paused, off-line or being fetched
constexpr Rgb kNotPolled = 0xF0F0F0;   // lighter grey: value not polled
constexpr Rgb kGood = 0xC0FFC0;        // light green: good or active
constexpr Rgb kWarning = 0xFFFFC0;     // light yellow: warning or flash
constexpr Rgb kError = 0xFFC0C0;       // light red: refused entry, error or idle
constexpr Rgb kLightOrange = 0xFFE0C0; // device state "Error"
constexpr Rgb kWhite = 0xFFFFFF;       // valid entry
} // namespace colour

// A label whose back colour carries meaning (live values, device state).
struct Label {
    QString text;
    Rgb back = colour::kNotPolled;
};

struct CheckBox {
    int value = 0; // 1 checked, 0 unchecked
    bool visible = true;
};

// An entry box: the text is the technician's (the window keeps it in step with the
// box as it is edited); the tooltip is written by identification and carries the
// limits of zero, span, alarm and warning.
struct Entry {
    QString text;
    QString toolTip;
};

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
