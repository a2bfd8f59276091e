#include "device/Detector.h"

#include "device/CodeTables.h"
#include "device/DeviceMap.h"
#include "link/Link.h"
#include "link/NumberText.h"

#include <algorithm>
#include <cmath>

namespace orvant {

using namespace model;
using namespace detector;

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
    view_.LblConc.text = orvant::ShowConcentration(static_cast<double>(reading), resolution_, view_.LblGasCurve,
                                                   view_.LblReading.text, view_.LblUnits);
}

bool Detector::ShowReading()
{
    target_ = &view_.LblReading;
    if (!caching(7))
        return false;
    long r = 0;
    bool dropped = false;
    return fetchReading(r, dropped);
}

bool Detector::fetchReading(long& value, bool& dropped)
{
    target_ = &view_.LblReading;
    dropped = false;
    long r = 0;
    if (modelCode_ == kGorvane || modelCode_ == kEarlyGorvane || modelCode_ == kEchilon) {
        if (modelCode_ == kGorvane)
            LiveDataHandshake();
        if (readPair(29, 30, r)) {
            view_.LblConc.text = QStringLiteral("???");
            return true;
        }
        // Values above 65000 are the sensor's out-of-range markers, not readings.
        if (r > 65000) {
            dropped = true;
            view_.readingDropped = true;
            return false;
        }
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
    value = r;
    view_.LblReading.text = QString::number(r) + QStringLiteral(" RU");
    view_.readingDropped = false;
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

} // namespace orvant
