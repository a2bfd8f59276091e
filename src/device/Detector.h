#pragma once

#include "device/AutoSpan.h"
#include "device/DeviceView.h"
#include "device/Identification.h"
#include "device/LiveSample.h"
#include "device/ModelParameters.h"
#include "device/Models.h"
#include "device/PendingCommands.h"
#include "device/Settings.h"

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
// to the device only through the link. What it reads it keeps as values
// (identification(), liveSample(), the results of its operations); the window's
// texts are made from those in one place each and kept in a DeviceView, which
// the main window copies into its controls.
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
//  - orvant-cli calls the typed operations (identify, peek, writeSetting,
//    autoSpan, adjustClock, measureSonicDelay) holding the line and builds its
//    output from their results; "live" runs TmrUpdate_Timer() and prints
//    liveSample(). Every operation that writes to the device records itself in
//    the link's service log.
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
        // Workers of the requests from Pending::AutoSpan on, called with the stored
        // argument. The constructor installs the detector's own for the auto-span,
        // the sonic delay and the clock adjustment; the logger's services follow.
        std::array<std::function<void(int)>, PendingCommands::kCount + 1> pendingWorkers;
        std::function<void(int)>& worker(Pending p) { return pendingWorkers[PendingCommands::slot(p)]; }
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
    void CmdSet_Click(int k) { pending_.raise(Pending::Store, k); }
    void CmdRead_Click() { pending_.raise(Pending::Peek); }
    void ChkCFG_Click(int k, bool checked);
    void ChkEN1_Click(int k, bool checked);
    void ChkEN2_Click(int k, bool checked);
    void CmdODReset_Click() { pending_.raise(Pending::ResetOverexposure); }
    void CmdAutoSpan_Click();
    void CmdSonicDelay_Click() { pending_.raise(Pending::SonicDelay); }
    void CmdSetTMod_Click() { pending_.raise(Pending::ClockAdjustment); }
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

    // --- settings commands (SettingsCommands.cpp) ---------------------------------
    // Typed operations: the window's handlers below and orvant-cli call the same
    // ones. Each carries out its transactions at once, so the caller holds the
    // line (the window through the polling tick that serves its request).
    //
    // The limits setting `s` is checked against: the identified model's (see
    // the settings table), or before identification nothing but 0 for the levels.
    SettingLimits limitsOf(Setting s) const;
    // The value of a setting as last read or written; nothing where the window
    // shows "??" or "ERR".
    std::optional<int> settingValue(Setting s) const { return settingValue(settingInfo(s).entry); }
    // Stores `value`: checks the limits, writes it by offset, reads the data
    // checksum and the setting back, loads the mask boxes for a mask and builds
    // the part number again. The window's labels follow the result.
    [[nodiscard]] SettingWrite writeSetting(Setting s, int value);
    // One mask bit by read-modify-write, then the mask read back, its boxes
    // loaded (except those clicked again meanwhile) and the part number built again.
    [[nodiscard]] MaskBitWrite writeMaskBit(Mask mask, int bit, bool state);
    // Clears the overexposure flag (bit 7 of enable mask 2) and nothing else.
    [[nodiscard]] MaskBitWrite resetOverexposure();

    // The window's handlers and the dispatcher, as thin wrappers over the above.
    enum class Outcome { Done, Refused, WriteFailed, ReadFailed, Ignored };
    void ServicePendingCommands();
    Outcome DoSetCommand(int k);
    void GetEntryLimits(int k, int& min, int& max) const;
    Outcome DoReadCommand();
    bool DoMaskBitChange(int labelIndex, int k);
    bool DoODReset();
    bool SetMaskBit(int base, int offset, int bitValue, int state);
    // Identification has found the model: its limits are in force from now on,
    // and the entry boxes' tooltips name them.
    void showEntryLimits();

    // Settings block: ten bytes from 0x8C, written by offset.
    static constexpr int kSettingsBase = 0x8C;

    // --- auto-span (AutoSpan.cpp) -------------------------------------------------
    // The search with reference gas on the sensor, from the span the device holds
    // towards `target` (reading units). A target the model does not take ends it
    // before anything goes on the line. `step` hears of every span written with
    // the reading that followed. The window's auto-span labels follow the result.
    [[nodiscard]] AutoSpanResult autoSpan(double target, double tolerancePercent = 10,
                                          const std::function<void(const AutoSpanStep&)>& step = {});
    // Worker of the auto-span request: the search for the target of the last
    // accepted CmdAutoSpan click, then the controls enabled again.
    void StartAutoSpan();
    // The target taken by the last accepted CmdAutoSpan click.
    double autoSpanTarget() const { return autoSpanTarget_; }
    // What the last search did.
    const AutoSpanResult& autoSpanRun() const { return autoSpan_; }

    // --- model-specific parameters (ModelParameters.cpp) --------------------------
    // Echilon: stores 255 as the zero value and reads the sonic delays the device
    // measured on taking it.
    [[nodiscard]] SonicDelayMeasurement measureSonicDelay();
    // Gorvane: averages ten comms resolution readings, stores the clock
    // adjustment byte for the average and reads the result back. `sample` hears
    // of each reading as it is taken.
    [[nodiscard]] ClockAdjustment adjustClock(const std::function<void(int)>& sample = {});
    // Worker of the sonic delay request (Echilon): stores 255 as the zero value
    // through the zero entry's own set command, on the next dispatcher run.
    void DoSonicDelay();
    // Worker of the clock adjustment request (Gorvane). True on failure.
    bool DoSetTMod();
    // The clock adjustment byte for an average comms resolution (0 .. 255).
    static int TmaForAverage(double averageCommsResolution);
    // The average of the last clock adjustment measurement.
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
    void recordMaskClick(int mask, Pending request, int k);
    void unread(const QString& what);
    void restoreFoundSpan(AutoSpanResult& run);
    AutoSpanOutcome searchSpan(AutoSpanResult& run, double& span,
                               const std::function<void(const AutoSpanStep&)>& step);
    std::optional<AutoSpanOutcome> readSearchReading(AutoSpanResult& run, double& reading);
    void startSearch(AutoSpanResult& run, const std::function<void(const AutoSpanStep&)>& step);
    void showAutoSpan(const AutoSpanResult& run);
    void logAutoSpan(const AutoSpanResult& run);
    void serveMaskClicks(Mask mask, int lastBit);
    MaskBitWrite setMaskBit(Mask mask, int bitValue, int state);
    MaskBitWrite changeMaskBit(Mask mask, int bitValue, int state);
    std::optional<int> readDataChecksum();
    void showStored(Setting s, std::optional<int> value, const QString& shown);
    void confirmSetting(SettingWrite& w);
    SettingWrite storeSetting(Setting s, int value);
    SonicDelayMeasurement storeSonicDelay();
    ClockAdjustment measureClock(const std::function<void(int)>& sample);
    void logSettingWrite(const SettingWrite& w, const std::optional<int>& before);
    void showIdentification();
    bool failIdentification(IdentifyStop stop);
    bool showModelPanel();
    bool readIdentificationBlock();
    bool readSensor();
    bool readMasks();
    QString sensorField();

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
    AutoSpanResult autoSpan_;
    std::optional<int> limitsModel_; // the model whose limits are in force
    bool spanWriteTried_ = false; // the search has tried to write a span
    double tmodAverage_ = 0;
    std::array<int, 3> maskClicks_{}; // bits clicked and not yet served: C, E1, E2
};

} // namespace orvant
