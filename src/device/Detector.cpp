#include "device/Detector.h"

#include "device/CodeTables.h"
#include "link/NumberText.h"
#include "link/Link.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orvant {

using namespace model;

namespace {

void call(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

// Live register addresses are 0x80 plus an offset.
constexpr int kRegisterBase = 0x80;
// Offsets inside the settings block.
constexpr int kOffsetCMask = 0;
constexpr int kOffsetDataChecksum = 3;
constexpr int kOffsetE2Mask = 4;
constexpr int kOffsetE1Mask = 7;
// Gorvane system clock adjustment byte.
constexpr int kAddressTMA = 0x9A;
// Echilon sonic delay values.
constexpr int kAddressBDL = 0x94;
constexpr int kAddressBSL = 0x95;

struct SettingEntry {
    int offset;
    bool hex;
};
// Entry k of TxtSet/CmdSet/LblSet: zero, span, alarm, warning, C, E1, E2 masks,
// VTSA minimum and maximum.
constexpr std::array<SettingEntry, 9> kSettingEntries = {{
    {1, false}, {2, false}, {6, false}, {5, false}, {0, true}, {7, true}, {4, true}, {8, false}, {9, false},
}};

} // namespace

Detector::Detector(Link& link) : link_(link), previousStatus_(link.statusText)
{
    // Link failures land in the program-state label; whoever listened before
    // still hears them.
    link_.statusText = [this, previous = previousStatus_](const QString& text) {
        view_.LblSts = text;
        if (previous)
            previous(text);
    };

    const auto& tips = DesignEntryTooltips();
    for (std::size_t k = 0; k < tips.size(); ++k)
        view_.TxtSet[k].toolTip = tips[k];
    view_.TxtRead.toolTip = QStringLiteral("Hex address (16-bit)");
    const Mask masks[] = {Mask::C, Mask::E1, Mask::E2};
    for (Mask mask : masks) {
        const auto& captions = MaskCaptions(mask);
        auto& boxes = mask == Mask::C ? view_.ChkCFG : mask == Mask::E1 ? view_.ChkEN1 : view_.ChkEN2;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            boxes[i].visible = captions[i] != QLatin1String("(Invisible)");
    }
    setDataCaching(0);
}

Detector::~Detector()
{
    // A detector made for one command (orvant-cli) is gone before the link is.
    link_.statusText = previousStatus_;
}

void Detector::setDataCaching(int word)
{
    dataCaching_ = word & 0x7FF;
    for (int i = 0; i < 11; ++i)
        view_.ChkIO[static_cast<std::size_t>(i)].value = caching(i) ? 1 : 0;
}

void Detector::setCachingBit(int box, bool on)
{
    dataCaching_ &= ~(1 << box);
    if (on)
        dataCaching_ |= 1 << box;
    view_.ChkIO[static_cast<std::size_t>(box)].value = on ? 1 : 0;
}

double Detector::GetAlarmValue() const
{
    return num::Val(view_.LblSet[2]);
}

std::vector<QString> Detector::takeRefusedEntries()
{
    std::vector<QString> out;
    out.swap(refused_);
    return out;
}

void Detector::refuse(const QString& controlName)
{
    // The window flashes the box light red for half a second; nothing is written.
    refused_.push_back(controlName);
}

// ---------------------------------------------------------------------------
// Window events

void Detector::CmdRun_Click()
{
    view_.CmdRun = view_.CmdRun == QLatin1String("Pause") ? QStringLiteral("Resume") : QStringLiteral("Pause");
}

std::array<CheckBox, 8>& Detector::maskBoxes(int labelIndex)
{
    switch (labelIndex) {
    case 5: return view_.ChkEN1;
    case 6: return view_.ChkEN2;
    default: return view_.ChkCFG;
    }
}

// While identification loads the boxes the guard is raised, so the clicks that
// loading causes (or a technician's click that lands in one of its waits) are not
// taken for requests.
void Detector::ChkCFG_Click(int k, bool checked)
{
    if (k < 0 || k > 7)
        return;
    view_.ChkCFG[static_cast<std::size_t>(k)].value = checked ? 1 : 0;
    if (!guard_)
        pending_.raise(3, k);
}

void Detector::ChkEN1_Click(int k, bool checked)
{
    if (k < 0 || k > 7)
        return;
    view_.ChkEN1[static_cast<std::size_t>(k)].value = checked ? 1 : 0;
    if (!guard_)
        pending_.raise(4, k);
}

void Detector::ChkEN2_Click(int k, bool checked)
{
    if (k < 0 || k > 7)
        return;
    view_.ChkEN2[static_cast<std::size_t>(k)].value = checked ? 1 : 0;
    if (!guard_)
        pending_.raise(5, k);
}

void Detector::ChkIO_Click(int i, bool checked)
{
    if (i < 0 || i > 10)
        return;
    setCachingBit(i, checked);
}

// ---------------------------------------------------------------------------
// The polling tick

void Detector::TmrUpdate_Timer()
{
    // Waits inside a tick let window events run, so a second tick (or a click that
    // starts a direct operation) can arrive while this one is on the line.
    const auto held = link_.tryBegin();
    if (!held)
        return;

    if (!link_.portOpen()) {
        view_.LblSts = QStringLiteral("Off-line");
        view_.LblState.back = colour::kGrey;
        return;
    }
    ShowRunColours();
    if (paused()) {
        view_.LblSts = QStringLiteral("Paused");
        return;
    }
    view_.LblSts = CountPendingRequests() != 0 ? QStringLiteral("busy") : QStringLiteral("Running");

    call(hooks.serviceLoggerRequests);
    ServicePendingCommands();
    const bool loggerPresent = hooks.loggerPresent && hooks.loggerPresent();
    if (!loggerPresent && loggerAttempts_ < 10) {
        ++loggerAttempts_;
        call(hooks.initLogger);
    }
    call(hooks.refreshLoggerStatus);

    if (IdentifyDevice())
        return;
    const bool liveFailed = ReadLiveValues();
    ServicePendingCommands();
    if (!liveFailed)
        call(hooks.captureTick);
}

void Detector::ShowRunColours()
{
    const bool running = !paused();
    view_.LblClockBack = running ? colour::kLive : colour::kGrey;
    const std::pair<Label*, int> labels[] = {
        {&view_.LblReading, 7}, {&view_.LblConc, 7},    {&view_.LblTemp, 0},   {&view_.LblRH, 1},
        {&view_.LblRawSig, 2},  {&view_.LblCmpSig, 3},  {&view_.LblPotSpan, 4}, {&view_.LblDACFB, 5},
        {&view_.LblODF, 6},     {&view_.LblVTSA, 9},    {&view_.LblVIS, 10},
    };
    for (const auto& [label, box] : labels)
        label->back = !caching(box) ? colour::kNotPolled : (running ? colour::kLive : colour::kGrey);
    // While running, the state label takes the colour of the state it shows.
    if (!caching(8))
        view_.LblState.back = colour::kNotPolled;
    else if (!running)
        view_.LblState.back = colour::kGrey;
}

// ---------------------------------------------------------------------------
// Identification

bool Detector::IdentifyDevice()
{
    if (staticValid_)
        return false;
    if (ReadStaticValues())
        return true;

    switch (modelCode_) {
    case kGorvane:
        view_.CmdMenuEnabled[4] = true;
        view_.CmdMenuEnabled[5] = true;
        if (ShowSysClk()) {
            link_.ReportReadError();
            return true;
        }
        view_.specPanel = SpecPanel::Gorvane;
        {
            const bool unlocked = accessCode_ == QLatin1String("tamarind");
            view_.CmdGvDriverEnabled = unlocked;
            view_.CmdProgUploadEnabled = unlocked;
        }
        break;
    case kQuorinQDX:
        view_.CmdMenuEnabled[5] = true;
        if (ShowSetting(8, 7, false) || ShowSetting(9, 8, false))
            return true;
        view_.specPanel = SpecPanel::QDX;
        break;
    case kEchilon:
        view_.CmdMenuEnabled[5] = true;
        view_.specPanel = SpecPanel::Sonic;
        ShowSonicDelay();
        break;
    default:
        break;
    }

    const int available = CachingAvailability(modelCode_);
    for (int i = 0; i < 11; ++i) {
        auto& box = view_.ChkIO[static_cast<std::size_t>(i)];
        if ((available >> i & 1) != 0) {
            box.visible = true;
        } else {
            setCachingBit(i, false);
            box.visible = false;
        }
    }

    view_.chartScale = ChartScale(modelCode_);
    for (int i = 0; i <= 4; ++i)
        view_.LblYGrat[static_cast<std::size_t>(5 - i)] = QString::number(50 * i * view_.chartScale);
    view_.CmdChartEnabled = true;

    staticValid_ = true;
    return false;
}

bool Detector::ReadStaticValues()
{
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    int address = 0xFFFE;
    int address2 = 0xFFFF;
    if (link_.ReadLoc(address, high) != kOk || link_.ReadLoc(address2, low) != kOk) {
        view_.LblDevice = QStringLiteral("??");
        link_.ReportReadError();
        return true;
    }
    base_ = 256 * high + low;

    std::uint8_t code = 0;
    address = base_ + 2;
    if (link_.ReadLoc(address, code) != kOk) {
        view_.LblDevice = QStringLiteral("??");
        link_.ReportReadError();
        return true;
    }
    modelCode_ = code;
    view_.LblDevice = ModelCaption(modelCode_);

    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    address = base_ + 3;
    address2 = base_ + 4;
    if (link_.ReadLoc(address, major) != kOk || link_.ReadLoc(address2, minor) != kOk) {
        view_.LblVer = QStringLiteral("??");
        link_.ReportReadError();
        return true;
    }
    view_.LblVer = QStringLiteral("%1.%2.%3").arg(major).arg(minor >> 4).arg(minor & 15);
    // Version 1.0.0 of the Gorvane predates its sensor driver block.
    if (modelCode_ == kGorvane && major == 1 && minor == 0)
        modelCode_ = kEarlyGorvane;

    if (ShowCodeChecksum() || ShowDataChecksum()) {
        link_.ReportReadError();
        return true;
    }

    if (HasDriverBlock(modelCode_)) {
        // A failed decoder leaves its default text ("???") and identification goes on.
        GetGasName(link_, view_.LblGasCurve);
        GetResolution(link_, view_.LblRes);
        GetRange(link_, view_.LblRange);
        GetUnits(link_, view_.LblUnits);
    } else {
        std::uint8_t curveCode = 0;
        address = base_ + 7;
        if (link_.ReadLoc(address, curveCode) != kOk) {
            view_.LblGasCurve = QStringLiteral("??");
            link_.ReportReadError();
            return true;
        }
        const GasCurve curve = GasCurveTexts(curveCode, modelCode_ == kBexilon);
        view_.LblRes = curve.resolution;
        view_.LblGasCurve = curve.gas;
        view_.LblRange = curve.range;
        view_.LblUnits = curve.units;
    }

    int commsResolution = 0;
    if (ShowCommsResolution(commsResolution)) {
        link_.ReportReadError();
        return true;
    }

    for (int i = 0; i < 8; ++i) {
        const auto b = static_cast<std::size_t>(i);
        const auto& cCaption = MaskCaptions(Mask::C)[b];
        const auto& e1Caption = MaskCaptions(Mask::E1)[b];
        const auto& e2Caption = MaskCaptions(Mask::E2)[b];
        view_.ChkCFG[b].visible = cCaption != QLatin1String("(Invisible)") && MaskBitShown(Mask::C, i, modelCode_);
        view_.ChkEN1[b].visible = e1Caption != QLatin1String("(Invisible)") && MaskBitShown(Mask::E1, i, modelCode_);
        view_.ChkEN2[b].visible = e2Caption != QLatin1String("(Invisible)") && MaskBitShown(Mask::E2, i, modelCode_);
    }

    // On a failure here the guard stays raised until an identification succeeds,
    // so the half-loaded boxes cannot be sent back to the device.
    guard_ = true;
    if (ShowSetting(kOffsetCMask, 4, true) || ShowSetting(kOffsetE1Mask, 5, true) || ShowSetting(kOffsetE2Mask, 6, true))
        return true;
    if (ReadMaskToChecks(kOffsetCMask, view_.ChkCFG) || ReadMaskToChecks(kOffsetE1Mask, view_.ChkEN1)
        || ReadMaskToChecks(kOffsetE2Mask, view_.ChkEN2)) {
        link_.ReportReadError();
        return true;
    }
    guard_ = false;

    const auto limits = EntryLimitTooltips(modelCode_);
    for (std::size_t k = 0; k < limits.size(); ++k)
        view_.TxtSet[k].toolTip = limits[k];

    if (ShowSetting(1, 0, false) || ShowSetting(2, 1, false) || ShowSetting(6, 2, false) || ShowSetting(5, 3, false))
        return true;

    BuildPartNumber();
    return false;
}

bool Detector::ShowSetting(int offset, int labelIndex, bool hex)
{
    auto& label = view_.LblSet[static_cast<std::size_t>(labelIndex)];
    int address = kSettingsBase + offset;
    std::uint8_t value = 0;
    if (link_.ReadLoc(address, value) != kOk) {
        label = QStringLiteral("??");
        link_.ReportReadError();
        return true;
    }
    label = hex ? HexConv(value, 2) : QString::number(value);
    return false;
}

bool Detector::ReadMaskToChecks(int offset, std::array<CheckBox, 8>& boxes)
{
    int address = kSettingsBase + offset;
    std::uint8_t value = 0;
    if (link_.ReadLoc(address, value) != kOk)
        return true;
    for (int i = 0; i < 8; ++i)
        boxes[static_cast<std::size_t>(i)].value = (value >> i & 1) != 0 ? 1 : 0;
    return false;
}

int Detector::BitIndex(int bitValue)
{
    int index = 0;
    while (bitValue > 1) {
        bitValue /= 2;
        ++index;
    }
    return index;
}

bool Detector::TestMaskBit(int base, int offset, int bitValue, bool& result)
{
    int address = base + offset;
    std::uint8_t value = 0;
    if (link_.ReadLoc(address, value) != kOk)
        return true;
    result = (value & bitValue) != 0;
    return false;
}

bool Detector::ShowCodeChecksum()
{
    int high = base_ + 5;
    int low = base_ + 6;
    std::uint8_t h = 0;
    std::uint8_t l = 0;
    if (link_.ReadLoc(high, h) != kOk || link_.ReadLoc(low, l) != kOk) {
        view_.LblFwCRC = QStringLiteral("??");
        return true;
    }
    view_.LblFwCRC = HexConv(256 * h + l, 4);
    return false;
}

bool Detector::ShowDataChecksum()
{
    int address = kSettingsBase + kOffsetDataChecksum;
    std::uint8_t value = 0;
    if (link_.ReadLoc(address, value) != kOk) {
        view_.LBLCfgCRC = QStringLiteral("??");
        return true;
    }
    view_.LBLCfgCRC = HexConv(value, 2);
    return false;
}

bool Detector::ShowCommsResolution(int& value)
{
    // The Gorvane keeps it elsewhere in its register map.
    int address = kRegisterBase + (modelCode_ == kGorvane ? 76 : 65);
    std::uint8_t v = 0;
    if (link_.ReadLoc(address, v) != kOk) {
        view_.LblSCIRes = QStringLiteral("??");
        return true;
    }
    value = v;
    view_.LblSCIRes = QString::number(v);
    return false;
}

void Detector::BuildPartNumber()
{
    PartNumberInputs in;
    in.modelCode = modelCode_;
    in.cMask = static_cast<int>(num::Val(QStringLiteral("&h") + view_.LblSet[4])) & 0xFF;
    in.e1Mask = static_cast<int>(num::Val(QStringLiteral("&h") + view_.LblSet[5])) & 0xFF;
    in.e2Mask = static_cast<int>(num::Val(QStringLiteral("&h") + view_.LblSet[6])) & 0xFF;
    in.alarm = num::Val(view_.LblSet[2]);
    in.warning = num::Val(view_.LblSet[3]);

    const bool numbered = modelCode_ == kAxilon || modelCode_ == kBexilon || modelCode_ == kCyrilon
                          || HasDriverBlock(modelCode_);
    if (numbered) {
        if (HasDriverBlock(modelCode_)) {
            QString sensorClass;
            QString gas;
            GetClass(link_, sensorClass);
            GetGasCode(link_, gas);
            in.sensorField = sensorClass + QLatin1Char('-') + gas + QLatin1Char('-');
        } else {
            int address = base_ + 7;
            std::uint8_t curve = 0;
            if (link_.ReadLoc(address, curve) != kOk) {
                link_.ReportReadError();
                curve = 0;
            }
            in.sensorField = CurveSensorField(curve);
        }
    }
    view_.LblPN = PartNumber(in);
}

bool Detector::ShowSysClk()
{
    int address = kAddressTMA;
    std::uint8_t tma = 0;
    const bool tmaFailed = link_.ReadLoc(address, tma) != kOk;
    int commsResolution = 0;
    const bool crFailed = ShowCommsResolution(commsResolution);
    if (tmaFailed || crFailed) {
        view_.LblTMA = QStringLiteral("??");
        view_.LblTMod = QStringLiteral("??");
        return true;
    }
    // How far the device clock runs from nominal, as a percentage rounded down to
    // one decimal.
    const double tmod = 1.0 - (1024.0 / 114.0) * commsResolution / (1024.0 + tma);
    const double tenths = std::floor(tmod * 1000.0);
    view_.LblTMA = HexConv(tma, 2);
    view_.LblTMod = QString::number(tenths / 10.0) + QLatin1Char('%');
    return false;
}

void Detector::ShowSonicDelay()
{
    int address = kAddressBDL;
    std::uint8_t bdl = 0;
    if (link_.ReadLoc(address, bdl) != kOk) {
        view_.LblSonicBDL = QStringLiteral("??");
        return;
    }
    view_.LblSonicBDL = QString::number(bdl);
    int high = kAddressBSL;
    int low = kAddressBSL + 1;
    std::uint8_t h = 0;
    std::uint8_t l = 0;
    if (link_.ReadLoc(high, h) != kOk || link_.ReadLoc(low, l) != kOk) {
        view_.LblSonicBSL = QStringLiteral("??");
        return;
    }
    view_.LblSonicBSL = QString::number(256 * h + l);
}

// ---------------------------------------------------------------------------
// Live values

bool Detector::ReadLiveValues()
{
    phase_ = (phase_ + 1) % 3;
    using Reader = bool (Detector::*)();
    static constexpr std::array<Reader, 10> kAll{
        &Detector::ShowTemperature, &Detector::ShowHumidity,    &Detector::ShowTrimpot,
        &Detector::ShowRawSignal,   &Detector::ShowCompSignal,  &Detector::ShowReading,
        &Detector::ShowDacFeedback, &Detector::ShowDeviceState, &Detector::ShowOverexposure,
        &Detector::ShowVtsaVis,
    };
    // With a data logger connected its traffic shares the line, so the readers are
    // spread over three ticks.
    std::size_t first = 0;
    std::size_t last = kAll.size();
    if (hooks.loggerPresent && hooks.loggerPresent()) {
        switch (phase_) {
        case 0: first = 0; last = 4; break;
        case 1: first = 4; last = 7; break;
        default: first = 7; last = 10; break;
        }
    }
    for (std::size_t i = first; i < last; ++i) {
        if ((this->*kAll[i])())
            return true;
    }
    return false;
}

bool Detector::ReadRegister(int offset, int& value, bool show)
{
    int address = kRegisterBase + offset;
    std::uint8_t v = 0;
    if (link_.ReadLoc(address, v) != kOk) {
        if (target_)
            target_->text = QStringLiteral("??");
        link_.ReportReadError();
        return true;
    }
    value = v;
    if (show && target_)
        target_->text = QString::number(v);
    return false;
}

bool Detector::readPair(int highOffset, int lowOffset, long& value)
{
    // Both halves are always read, so the device sees the same traffic whether or
    // not the first read went through.
    int high = 0;
    int low = 0;
    const bool highFailed = ReadRegister(highOffset, high, false);
    const bool lowFailed = ReadRegister(lowOffset, low, false);
    if (highFailed || lowFailed)
        return true;
    value = 256L * high + low;
    return false;
}

void Detector::LiveDataHandshake()
{
    // The Gorvane family latches its 16-bit live registers on this exchange; its
    // answer (0x06, 0xF9) is not needed.
    Link::Reply reply{};
    link_.AXCommand(2, 1, 0, reply);
}

bool Detector::ShowTemperature()
{
    target_ = &view_.LblTemp;
    if (!caching(0))
        return false;
    int v = 0;
    if (ReadRegister(31, v, false))
        return true;
    view_.LblTemp.text = QString::number(v - 50);
    return false;
}

bool Detector::ShowHumidity()
{
    target_ = &view_.LblRH;
    if (!caching(1) || modelCode_ != kEchilon)
        return false;
    int v = 0;
    return ReadRegister(32, v, true);
}

bool Detector::ShowTrimpot()
{
    target_ = &view_.LblPotSpan;
    if (!caching(4) || (modelCode_ != kAxilon && modelCode_ != kCyrilon))
        return false;
    int v = 0;
    return ReadRegister(30, v, true);
}

bool Detector::ShowRawSignal()
{
    target_ = &view_.LblRawSig;
    if (!caching(2))
        return false;
    long raw = 0;
    switch (modelCode_) {
    case kGorvane:
    case kEchilon:
        LiveDataHandshake();
        if (readPair(33, 34, raw))
            return true;
        break;
    case kEarlyGorvane:
        if (readPair(46, 47, raw))
            return true;
        break;
    case kCyrilon: {
        // The Cyrilon reports its raw signal as a range byte and a low byte; the
        // range byte counts down from 245 in steps of 13, each worth 130 counts.
        int range = 0;
        int low = 0;
        const bool rangeFailed = ReadRegister(74, range, false);
        const bool lowFailed = ReadRegister(75, low, false);
        if (rangeFailed || lowFailed)
            return true;
        const int g = std::max(0, 245 - range);
        const int k = std::min(7, g / 13);
        raw = 130L * k + low;
        break;
    }
    default: {
        int v = 0;
        if (ReadRegister(54, v, false))
            return true;
        // These two models report the raw signal inverted.
        raw = (modelCode_ == kBexilon || modelCode_ == kDexilon) ? 255 - v : v;
        break;
    }
    }
    view_.LblRawSig.text = QString::number(raw);
    return false;
}

bool Detector::ShowCompSignal()
{
    target_ = &view_.LblCmpSig;
    if (!caching(3))
        return false;
    if (WideRegisters(modelCode_)) {
        if (modelCode_ == kGorvane)
            LiveDataHandshake();
        long v = 0;
        if (readPair(27, 28, v))
            return true;
        view_.LblCmpSig.text = QString::number(v);
        return false;
    }
    int v = 0;
    return ReadRegister(27, v, true);
}

void Detector::showConcentration(long reading)
{
    view_.LblConc.text = orvant::ShowConcentration(static_cast<double>(reading), view_.LblGasCurve, view_.LblRes,
                                                   view_.LblReading.text, view_.LblUnits);
}

bool Detector::ShowReading()
{
    target_ = &view_.LblReading;
    if (!caching(7))
        return false;
    long r = 0;
    if (modelCode_ == kGorvane || modelCode_ == kEarlyGorvane || modelCode_ == kEchilon) {
        if (modelCode_ == kGorvane)
            LiveDataHandshake();
        if (readPair(29, 30, r)) {
            view_.LblConc.text = QStringLiteral("???");
            return true;
        }
        // Values above 65000 are the sensor's out-of-range markers, not readings.
        if (r > 65000)
            return false;
    } else if (modelCode_ == kCyrilon) {
        if (readPair(71, 72, r)) {
            view_.LblConc.text = QStringLiteral("???");
            return true;
        }
    } else {
        int v = 0;
        if (ReadRegister(29, v, false)) {
            view_.LblConc.text = QStringLiteral("???");
            return true;
        }
        r = v;
    }
    view_.LblReading.text = QString::number(r) + QStringLiteral(" RU");
    showConcentration(r);
    return false;
}

bool Detector::ShowDacFeedback()
{
    target_ = &view_.LblDACFB;
    if (!caching(5))
        return false;
    int v = 0;
    if (modelCode_ == kAxilon)
        return ReadRegister(56, v, true);
    if (modelCode_ == kBexilon)
        return ReadRegister(53, v, true);
    view_.LblDACFB.text = QString();
    return false;
}

bool Detector::ShowDeviceState()
{
    target_ = &view_.LblState;
    if (!caching(8))
        return false;
    int state = 0;
    if (ReadRegister(modelCode_ == kGorvane ? 32 : 69, state, false)) {
        view_.LblState.back = colour::kGrey;
        return true;
    }
    switch (state) {
    case 0: view_.LblState = {QStringLiteral("Normal"), colour::kGood}; break;
    case 1: view_.LblState = {QStringLiteral("Error"), colour::kLightOrange}; break;
    case 2: view_.LblState = {QStringLiteral("Warning"), colour::kWarning}; break;
    case 3: view_.LblState = {QStringLiteral("Alarm"), colour::kError}; break;
    case 4: view_.LblState = {QStringLiteral("Warm Up"), colour::kGood}; break;
    default: view_.LblState = {QStringLiteral("Unknown"), colour::kError}; break;
    }
    return false;
}

bool Detector::ShowOverexposure()
{
    target_ = &view_.LblODF;
    if (modelCode_ != kAxilon && modelCode_ != kBexilon && modelCode_ != kQuorinQDX) {
        view_.CmdODResetEnabled = false;
        return false;
    }
    if (!caching(6)) {
        view_.LblODF.text = QStringLiteral("?");
        view_.CmdODResetEnabled = false;
        return false;
    }
    bool flagged = false;
    if (TestMaskBit(kSettingsBase, kOffsetE2Mask, 128, flagged)) {
        view_.LblODF.text = QStringLiteral("??");
        link_.ReportReadError();
        return true;
    }
    view_.LblODF.text = flagged ? QStringLiteral("Y") : QStringLiteral("N");
    view_.CmdODResetEnabled = flagged;
    return false;
}

bool Detector::ShowVtsaVis()
{
    if (modelCode_ != kQuorinQDX)
        return false;
    int v = 0;
    if (caching(9)) {
        target_ = &view_.LblVTSA;
        if (ReadRegister(30, v, true))
            return true;
    }
    if (caching(10)) {
        target_ = &view_.LblVIS;
        return ReadRegister(56, v, true);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Settings commands

void Detector::ServicePendingCommands()
{
    static constexpr int kOrder[] = {1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    for (int i : kOrder) {
        const auto idx = static_cast<std::size_t>(i);
        if (pending_.flag[idx] == 0)
            continue;
        pending_.flag[idx] = 0;
        const int arg = pending_.arg[idx];
        switch (i) {
        case 1: DoSetCommand(arg); break;
        case 2: DoReadCommand(); break;
        case 3: DoMaskBitChange(4, arg); break;
        case 4: DoMaskBitChange(5, arg); break;
        case 5: DoMaskBitChange(6, arg); break;
        case 11: DoODReset(); break;
        default:
            if (hooks.pendingWorkers[idx])
                hooks.pendingWorkers[idx](arg);
            break;
        }
    }
}

void Detector::GetEntryLimits(int k, int& min, int& max) const
{
    // The tooltip reads "low-high (decimal)"; before identification it only names
    // the unit, which allows nothing but 0.
    const QString& tip = view_.TxtSet[static_cast<std::size_t>(k)].toolTip;
    const auto p = tip.lastIndexOf(QLatin1Char('-')) + 1; // 1-based position, 0 when absent
    min = static_cast<int>(num::Val(tip));
    max = static_cast<int>(num::Val(tip.mid(p, 3)));
}

Detector::Outcome Detector::DoSetCommand(int k)
{
    if (k < 0 || k > 8)
        return Outcome::Ignored;
    const auto idx = static_cast<std::size_t>(k);
    const SettingEntry entry = kSettingEntries[idx];
    int min = 0;
    int max = 255;
    if (k <= 3)
        GetEntryLimits(k, min, max);

    Entry& box = view_.TxtSet[idx];
    const double typed = entry.hex ? num::Val(QStringLiteral("&h") + box.text) : num::Val(box.text);
    if (box.text.isEmpty() || typed < min || typed > max) {
        refuse(QStringLiteral("TxtSet_%1").arg(k));
        return Outcome::Refused;
    }
    const int value = static_cast<int>(std::nearbyint(typed));

    auto& label = view_.LblSet[idx];
    if (link_.WriteLoc(entry.offset, value) != kOk) {
        label = QStringLiteral("ERR");
        link_.ReportWriteError();
        return Outcome::WriteFailed;
    }
    label = entry.hex ? HexConv(value, 2) : QString::number(value);

    // The device keeps a checksum over its settings.
    if (ShowDataChecksum()) {
        link_.ReportReadError();
        return Outcome::ReadFailed;
    }
    Outcome outcome = Outcome::Done;
    if (k >= 4 && k <= 6) {
        guard_ = true;
        if (ReadMaskToChecks(entry.offset, maskBoxes(k))) {
            link_.ReportReadError();
            outcome = Outcome::ReadFailed;
        }
        guard_ = false;
    }
    BuildPartNumber();
    return outcome;
}

Detector::Outcome Detector::DoReadCommand()
{
    const QString& text = view_.TxtRead.text;
    double address = num::Val(QStringLiteral("&h") + text);
    if (address < 0)
        address += 65536;
    if (text.isEmpty() || address < 0 || address > 65535) {
        refuse(QStringLiteral("TxtRead"));
        return Outcome::Refused;
    }
    int a = static_cast<int>(address);
    std::uint8_t value = 0;
    if (link_.ReadLoc(a, value) != kOk) {
        view_.LblRead = QStringLiteral("ERR");
        link_.ReportReadError();
        return Outcome::ReadFailed;
    }
    view_.LblRead = HexConv(value, 2);
    return Outcome::Done;
}

bool Detector::SetMaskBit(int base, int offset, int bitValue, int state)
{
    int address = base + offset;
    std::uint8_t old = 0;
    if (link_.ReadLoc(address, old) != kOk) {
        link_.ReportReadError();
        return true;
    }
    const int updated = (old & (255 - bitValue)) | (bitValue * state);
    if (link_.WriteLoc(offset, updated) != kOk) {
        link_.ReportWriteError();
        return true;
    }
    if (ShowDataChecksum()) {
        link_.ReportReadError();
        return true;
    }
    switch (offset) {
    case kOffsetCMask: return ShowSetting(kOffsetCMask, 4, true);
    case kOffsetE1Mask: return ShowSetting(kOffsetE1Mask, 5, true);
    case kOffsetE2Mask: return ShowSetting(kOffsetE2Mask, 6, true);
    default: return false;
    }
}

bool Detector::DoMaskBitChange(int labelIndex, int k)
{
    if (k < 0 || k > 7 || labelIndex < 4 || labelIndex > 6)
        return false;
    const int offset = labelIndex == 4 ? kOffsetCMask : labelIndex == 5 ? kOffsetE1Mask : kOffsetE2Mask;
    const int state = maskBoxes(labelIndex)[static_cast<std::size_t>(k)].value != 0 ? 1 : 0;
    const bool failed = SetMaskBit(kSettingsBase, offset, 1 << k, state);
    // The label is read back either way, so it shows what the device really holds.
    if (ShowSetting(offset, labelIndex, true))
        return true; // ShowSetting has shown "??" and reset the link
    BuildPartNumber();
    return failed;
}

bool Detector::DoODReset()
{
    return SetMaskBit(kSettingsBase, kOffsetE2Mask, 128, 0);
}

} // namespace orvant
