#pragma once

#include "device/DeviceView.h"
#include "device/Identification.h"
#include "device/LiveSample.h"
#include "device/Models.h"
#include "device/PendingCommands.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace orvant {

class Link;

// The connected detector as the main window knows it: identification and static
// values, the live readers of the polling tick, and the settings commands. It talks
// to the device only through the link and records everything it shows in a
// DeviceView, which the main window copies into its controls and orvant-cli prints.
//
// Conventions: operations named like the window's private operations return true on
// failure (a device read or write failed) and false otherwise; a failed read shows
// "??" in the label concerned and resets the link ("Error during read").
//
// Driving it:
//  - the main window calls TmrUpdate_Timer() every second and copies view() into
//    its controls afterwards; click handlers call the *_Click operations, which only
//    record a request (the next tick carries it out) and never touch the device;
//    entry boxes write their text into view().TxtSet[k].text / TxtRead.text as they
//    are edited; after a tick, takeRefusedEntries() names the boxes to flash red.
//  - orvant-cli calls IdentifyDevice() (true on failure), prints view(), and for
//    "set"/"peek" puts the text into the entry and calls DoSetCommand(k) or
//    DoReadCommand() directly to get the outcome; "live" runs TmrUpdate_Timer();
//    "autospan" clicks CmdAutoSpan and runs the dispatcher itself, holding the line.
//  - The constructor routes the link's status texts into view().LblSts (a status
//    handler installed on the link before it is still called); the destructor
//    puts that earlier handler back, so the link never calls into a dead detector.
class Detector {
public:
    explicit Detector(Link& link);
    ~Detector();
    Detector(const Detector&) = delete;
    Detector& operator=(const Detector&) = delete;

    DeviceView& view() { return view_; }
    const DeviceView& view() const { return view_; }

    // --- settings from orvant.cfg ------------------------------------------------
    // The data caching word (DC): bit i mirrors ChkIO(i). Identification clears the
    // bits of boxes the model does not offer, so read it back before saving.
    void setDataCaching(int word);
    int dataCaching() const { return dataCaching_; }
    // The access code (DP); "tamarind" unlocks the Gorvane driver wizard and upload.
    void setAccessCode(const QString& code) { accessCode_ = code; }
    // Whether the access code unlocks the Gorvane's driver wizard and upload.
    bool accessUnlocked() const { return accessCode_ == QLatin1String("tamarind"); }
    // The identification block base used until the device reports its own (MB).
    // A negative value is a 16-bit word read from hex ("F600" gives -2560).
    void setMemoryBase(int base) { base_ = base < 0 ? base + 65536 : base; }

    // --- hooks into the parts that land later ------------------------------------
    struct Hooks {
        std::function<void()> serviceLoggerRequests; // tick step 5
        std::function<void()> initLogger;            // tick step 7, while no logger is connected
        std::function<void()> refreshLoggerStatus;   // tick step 8
        std::function<bool()> loggerPresent;         // is a data logger connected?
        std::function<void()> forgetLogger;          // Refresh: connect to the logger again
        std::function<void()> captureTick;           // tick step 12, after a good read of the live values
        // Workers of pending commands 12..19, called with the stored argument. The
        // constructor installs the detector's own for 12 (auto-span), 13 (sonic delay)
        // and 14 (clock adjustment); 15..19 are the logger's services.
        std::array<std::function<void(int)>, PendingCommands::kCount + 1> pendingWorkers;
        // Called while a long device operation (the auto-span search, the clock
        // measurement) has new values to show, so the window can show them before
        // the tick ends.
        std::function<void()> viewChanged;
    };
    Hooks hooks;

    // --- what the device is ---------------------------------------------------
    int modelCode() const { return modelCode_; }          // model::kEarlyGorvane for 0.8
    double modelCodeNumber() const { return ModelCodeNumber(modelCode_); }
    int identificationBase() const { return base_; }
    bool staticValid() const { return staticValid_; }
    bool guardFlag() const { return guard_; }
    int GetChartRes() const { return view_.chartScale; }
    // Values the last identification could not read although it went on, as the
    // window does (their labels keep "???", "S?", "G??"): "gas", "resolution",
    // "range", "units", "sensor class", "gas code", "gas curve", "sonic delay".
    // Empty after a complete identification.
    const QStringList& unreadValues() const { return unread_; }
    // The link's last failure text ("Error during read"); empty while none came.
    const QString& linkFailure() const { return linkFailure_; }
    // What the last identification read, with the settings as they stand now;
    // the window's identification labels are made from it.
    Identification identification() const;
    // The resolution identification read, as a number; nothing when unknown.
    std::optional<double> resolution() const { return identification_.resolution; }
    // The range identification read (2000 where the window shows "2,000"); nothing when unknown.
    std::optional<double> range() const { return identification_.range; }
    // The comms resolution identification (or the last clock measurement) read.
    std::optional<int> commsResolution() const { return identification_.commsResolution; }
    // The value of settings entry k as LblSet(k) shows it; nothing where it
    // shows "??" or "ERR".
    std::optional<int> settingValue(int k) const { return settings_.at(static_cast<std::size_t>(k)); }
    // The Gorvane's clock adjustment byte and the clock deviation derived from
    // it, in per cent as the window shows it (-5.4 for "-5.4%"); the Echilon's
    // sonic delays. Nothing when not read.
    std::optional<int> tma() const { return identification_.tma; }
    std::optional<double> tmodPercent() const { return identification_.tmodPercent; }
    std::optional<int> sonicBdl() const { return identification_.sonicBdl; }
    std::optional<int> sonicBsl() const { return identification_.sonicBsl; }
    // The alarm level currently shown in LblSet(2), for the chart's alarm line.
    double GetAlarmValue() const;

    // --- events from the window ------------------------------------------------
    // One polling tick (TmrUpdate). Does nothing while another tick or a direct
    // operation holds the link.
    void TmrUpdate_Timer();
    void CmdRun_Click(); // pause / resume polling
    bool paused() const { return view_.CmdRun != QLatin1String("Pause"); }
    // Refresh: identify again, and connect to the data logger again (ten more tries).
    void CmdRefresh_Click()
    {
        staticValid_ = false;
        loggerAttempts_ = 0;
        if (hooks.forgetLogger)
            hooks.forgetLogger();
    }
    void CmdSet_Click(int k) { pending_.raise(1, k); }
    void CmdRead_Click() { pending_.raise(2); }
    void ChkCFG_Click(int k, bool checked);
    void ChkEN1_Click(int k, bool checked);
    void ChkEN2_Click(int k, bool checked);
    void CmdODReset_Click() { pending_.raise(11); }
    void CmdAutoSpan_Click();
    void CmdSonicDelay_Click() { pending_.raise(13); }
    void CmdSetTMod_Click() { pending_.raise(14); }
    void ChkIO_Click(int i, bool checked);
    PendingCommands& pending() { return pending_; }
    int CountPendingRequests() const { return pending_.count(); }

    // Control names of entry boxes refused since the last call ("TxtSet_2",
    // "TxtRead"); the window turns each light red for 500 ms. Cleared by the call.
    std::vector<QString> takeRefusedEntries();
    // Why the named box was last refused; a default value for a box never refused.
    EntryRefusal refusalOf(const QString& controlName) const;

    // --- identification --------------------------------------------------------
    // Identifies the device when the static values are stale (as each polling
    // tick does): Identified, Incomplete when sensor values could not be read
    // (the window goes on with its default texts), or Failed with the reason.
    [[nodiscard]] IdentifyResult identify();
    // The window's form of identify(): true on failure.
    bool IdentifyDevice();
    bool ReadStaticValues();
    bool ShowSetting(int offset, int labelIndex, bool hex);
    bool ReadMaskToChecks(int offset, std::array<CheckBox, 8>& boxes);
    static int BitIndex(int bitValue);
    bool TestMaskBit(int base, int offset, int bitValue, bool& result);
    bool ShowCodeChecksum();
    bool ShowDataChecksum();
    bool ShowCommsResolution(int& value);
    void BuildPartNumber();
    bool ShowSysClk();
    void ShowSonicDelay();

    // --- live values -----------------------------------------------------------
    // The values the last run of the live readers read (the polling tick's, or
    // ReadLiveValues' own); the window's live labels are made from it.
    const LiveSample& liveSample() const { return sample_; }
    // Reads one device location (the peek command's read, address 0..65535).
    struct PeekResult {
        std::optional<int> value; // the byte read
        QString reason;           // why not: "ERR: Error during read"
        bool ok() const { return value.has_value(); }
    };
    [[nodiscard]] PeekResult peek(int address);
    // What the live labels show now, as values: each label keeps the value
    // last read until a later read replaces it (empty after a failed read); a
    // reading dropped as out of range is flagged. The capture step takes its
    // channels from it.
    const LiveSample& shownValues() const { return shown_; }
    bool ReadLiveValues();
    bool ReadRegister(int offset, int& value, bool show);
    void LiveDataHandshake();
    void ShowRunColours();
    bool ShowTemperature();
    bool ShowHumidity();
    bool ShowTrimpot();
    bool ShowRawSignal();
    bool ShowCompSignal();
    bool ShowReading();
    bool ShowDacFeedback();
    bool ShowDeviceState();
    bool ShowOverexposure();
    bool ShowVtsaVis();

    // --- settings commands -------------------------------------------------------
    enum class Outcome { Done, Refused, WriteFailed, ReadFailed, Ignored };
    void ServicePendingCommands();
    Outcome DoSetCommand(int k);
    void GetEntryLimits(int k, int& min, int& max) const;
    Outcome DoReadCommand();
    bool DoMaskBitChange(int labelIndex, int k);
    bool DoODReset();
    bool SetMaskBit(int base, int offset, int bitValue, int state);

    // Settings block: ten bytes from 0x8C, written by offset.
    static constexpr int kSettingsBase = 0x8C;

    // --- auto-span (AutoSpan.cpp) -------------------------------------------------
    // The target range in reading units the model accepts for a search.
    static void AutoSpanTargetLimits(int modelCode, int& min, int& max);
    // Worker of request 12: checks the starting span, searches, shows the result
    // in LblAutoSpan and enables the auto-span controls again.
    void StartAutoSpan();
    // The search from `span` towards the target; returns the result text. `span`
    // ends as the search left it (after a final overshoot the value before it,
    // while the device keeps the last value written).
    QString SearchSpan(double& span);
    // The target taken by the last accepted CmdAutoSpan click.
    double autoSpanTarget() const { return autoSpanTarget_; }
    // What the last search did, as values (LblAutoSpan has the window's text).
    struct AutoSpanRun {
        enum class End {
            None,         // no search has run
            SetOkay,      // the reading reached the target, or the steps ran out inside the limits
            Closest,      // the steps became too small: the nearest span is set
            AtMaximum,    // the target is out of reach upwards
            AtMinimum,    // ... or downwards
            IllegalStart, // the span found lay outside its limits; nothing written
            CommError,    // a read failed
            OverRange,    // the sensor reported an out-of-range marker
            WriteError,   // a span write failed
            Stopped,      // Stop, Quit or Ctrl-C between two steps
        };
        End end = End::None;
        double target = 0;
        std::optional<int> spanFound;  // the span as found, before the search
        std::optional<int> spanHeld;   // the span the device holds at the end; nothing when unknown
        std::optional<long> reading;   // the last reading read (reading units)
        // An aborted search writes the span as found back: true when it did, and
        // restoreFailed when that write failed too.
        bool restored = false;
        bool restoreFailed = false;
        bool aborted() const { return end == End::CommError || end == End::OverRange || end == End::WriteError; }
    };
    const AutoSpanRun& autoSpanRun() const { return autoSpan_; }

    // --- model-specific parameters (ModelParameters.cpp) --------------------------
    // Worker of request 13 (Echilon): stores 255 as the zero value through the
    // zero entry's own set command, on the next dispatcher run.
    void DoSonicDelay();
    // Worker of request 14 (Gorvane): averages ten comms resolution readings,
    // stores the clock adjustment byte and shows the result. True on failure.
    bool DoSetTMod();
    // The clock adjustment byte for an average comms resolution (0 .. 255).
    static int TmaForAverage(double averageCommsResolution);
    // The average of the last DoSetTMod measurement.
    double tmodAverage() const { return tmodAverage_; }

private:
    enum class LiveLabel {
        Temperature, Humidity, Trimpot, RawSignal, CompSignal, Reading,
        DacFeedback, State, Overexposure, Vtsa, Vis,
    };
    bool showLive(LiveLabel which, bool failed);
    void keepShown(LiveLabel which, bool failed);
    Label& liveLabel(LiveLabel which);
    static Rgb StateColour(DeviceState state);
    bool readInto(int offset, std::optional<int>& into);
    bool readRawSignal(long& raw);
    bool readReading(long& r);
    // Reads the reading registers of the model and shows the reading, whatever the
    // caching boxes say. True when a register read failed (the link has been
    // reset); a 16-bit value above 65000 is an out-of-range marker and is dropped:
    // the labels keep their text, `dropped` is set and the view marks the reading
    // as dropped.
    bool fetchReading(long& value, bool& dropped);
    void changed();
    bool readPair(int highOffset, int lowOffset, long& value);
    bool caching(int box) const { return (dataCaching_ >> box & 1) != 0; }
    void setCachingBit(int box, bool on);
    void refuse(const QString& controlName, const EntryRefusal& why);
    std::array<CheckBox, 8>& maskBoxes(int labelIndex);
    void recordMaskClick(int mask, int flag, int k);
    void unread(const QString& what);
    void showIdentification();
    bool failIdentification(IdentifyStop stop);
    bool showModelPanel();
    bool readIdentificationBlock();
    bool readSensor();
    bool readMasks();
    QString sensorField();
    QString endSearch(AutoSpanRun::End end);
    void restoreFoundSpan();
    void serveMaskClicks(int labelIndex, int lastBit);

    Link& link_;
    std::function<void(const QString&)> previousStatus_; // the link's handler before ours
    DeviceView view_;
    PendingCommands pending_;
    int dataCaching_ = 0;
    QString accessCode_;
    QStringList unread_;
    Identification identification_;
    IdentifyStop idStop_ = IdentifyStop::None;
    SonicDelayFailures sonicFailed_;
    QString linkFailure_; // the link's last failure text
    std::array<std::optional<int>, 9> settings_{};
    int base_ = 0xF600;
    int modelCode_ = 0;
    bool staticValid_ = false;
    bool guard_ = false;
    int phase_ = 0;
    int loggerAttempts_ = 0;
    LiveSample sample_;
    LiveSample shown_;
    std::vector<QString> refused_;
    std::map<QString, EntryRefusal> refusals_;
    double autoSpanTarget_ = 0;
    AutoSpanRun autoSpan_;
    bool spanWriteTried_ = false; // the search has tried to write a span
    double tmodAverage_ = 0;
    std::array<int, 3> maskClicks_{}; // bits clicked and not yet served: C, E1, E2
};

} // namespace orvant
