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
    sample_ = LiveSample{};
    sample_.boxes = dataCaching_;
    bool failed = false;
    for (std::size_t i = first; i < last && !failed; ++i)
        failed = (this->*kAll[i])();
    sample_.time = QDateTime::currentDateTime();
    return failed;
}

bool Detector::ReadRegister(int offset, int& value, bool /*show*/)
{
    // The reader that called shows the value, or "??" when this read failed.
    int address = kRegisterBase + offset;
    std::uint8_t v = 0;
    if (link_.ReadLoc(address, v) != kOk) {
        link_.ReportReadError();
        return true;
    }
    value = v;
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

Detector::PeekResult Detector::peek(int address)
{
    PeekResult result;
    std::uint8_t value = 0;
    if (address < 0 || address > 0xFFFF || link_.ReadLoc(address, value) != kOk) {
        // The peek label shows "ERR" for a read that failed.
        result.reason = QStringLiteral("ERR: Error during read");
        if (address >= 0 && address <= 0xFFFF)
            link_.ReportReadError();
        return result;
    }
    result.value = value;
    return result;
}

void Detector::LiveDataHandshake()
{
    // The Gorvane family latches its 16-bit live registers on this exchange; its
    // answer (0x06, 0xF9) is not needed.
    Link::Reply reply{};
    link_.AXCommand(2, 1, 0, reply);
}

// One register read into a sample value; true when it failed.
bool Detector::readInto(int offset, std::optional<int>& into)
{
    int v = 0;
    if (ReadRegister(offset, v, false))
        return true;
    into = v;
    return false;
}

bool Detector::ShowTemperature()
{
    if (!caching(0))
        return false;
    int v = 0;
    const bool failed = ReadRegister(31, v, false);
    if (!failed)
        sample_.temperature = v - 50; // the register holds the temperature + 50
    return showLive(LiveLabel::Temperature, failed);
}

bool Detector::ShowHumidity()
{
    if (!caching(1) || modelCode_ != kEchilon)
        return false;
    return showLive(LiveLabel::Humidity, readInto(32, sample_.humidity));
}

bool Detector::ShowTrimpot()
{
    if (!caching(4) || (modelCode_ != kAxilon && modelCode_ != kCyrilon))
        return false;
    return showLive(LiveLabel::Trimpot, readInto(30, sample_.trimpot));
}

bool Detector::readRawSignal(long& raw)
{
    switch (modelCode_) {
    case kGorvane:
    case kEchilon:
        LiveDataHandshake();
        return readPair(33, 34, raw);
    case kEarlyGorvane:
        return readPair(46, 47, raw);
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
        return false;
    }
    default: {
        int v = 0;
        if (ReadRegister(54, v, false))
            return true;
        // These two models report the raw signal inverted.
        raw = (modelCode_ == kBexilon || modelCode_ == kDexilon) ? 255 - v : v;
        return false;
    }
    }
}

bool Detector::ShowRawSignal()
{
    if (!caching(2))
        return false;
    long raw = 0;
    const bool failed = readRawSignal(raw);
    if (!failed)
        sample_.rawSignal = static_cast<int>(raw);
    return showLive(LiveLabel::RawSignal, failed);
}

bool Detector::ShowCompSignal()
{
    if (!caching(3))
        return false;
    if (!WideRegisters(modelCode_))
        return showLive(LiveLabel::CompSignal, readInto(27, sample_.compSignal));
    if (modelCode_ == kGorvane)
        LiveDataHandshake();
    long v = 0;
    const bool failed = readPair(27, 28, v);
    if (!failed)
        sample_.compSignal = static_cast<int>(v);
    return showLive(LiveLabel::CompSignal, failed);
}

bool Detector::ShowReading()
{
    if (!caching(7))
        return false;
    long r = 0;
    bool dropped = false;
    return fetchReading(r, dropped);
}

bool Detector::readReading(long& r)
{
    if (modelCode_ == kGorvane || modelCode_ == kEarlyGorvane || modelCode_ == kEchilon) {
        if (modelCode_ == kGorvane)
            LiveDataHandshake();
        return readPair(29, 30, r);
    }
    if (modelCode_ == kCyrilon)
        return readPair(71, 72, r);
    int v = 0;
    if (ReadRegister(29, v, false))
        return true;
    r = v;
    return false;
}

bool Detector::fetchReading(long& value, bool& dropped)
{
    dropped = false;
    sample_.reading.reset();
    sample_.concentration.reset();
    sample_.readingDropped = false;
    long r = 0;
    if (readReading(r))
        return showLive(LiveLabel::Reading, true);
    // Values above 65000 are the sensor's out-of-range markers, not readings
    // (the Cyrilon's 16-bit reading knows none).
    if (r > 65000 && modelCode_ != kCyrilon) {
        dropped = true;
        sample_.readingDropped = true;
        return showLive(LiveLabel::Reading, false);
    }
    value = r;
    sample_.reading = static_cast<int>(r);
    sample_.concentration = Concentration(static_cast<int>(r), identification_.resolution);
    return showLive(LiveLabel::Reading, false);
}

bool Detector::ShowDacFeedback()
{
    if (!caching(5))
        return false;
    if (modelCode_ == kAxilon)
        return showLive(LiveLabel::DacFeedback, readInto(56, sample_.dacFeedback));
    if (modelCode_ == kBexilon)
        return showLive(LiveLabel::DacFeedback, readInto(53, sample_.dacFeedback));
    return showLive(LiveLabel::DacFeedback, false);
}

bool Detector::ShowDeviceState()
{
    if (!caching(8))
        return false;
    return showLive(LiveLabel::State, readInto(modelCode_ == kGorvane ? 32 : 69, sample_.stateCode));
}

bool Detector::ShowOverexposure()
{
    if (modelCode_ != kAxilon && modelCode_ != kBexilon && modelCode_ != kQuorinQDX)
        return showLive(LiveLabel::Overexposure, false);
    if (!caching(6))
        return showLive(LiveLabel::Overexposure, false);
    bool flagged = false;
    if (TestMaskBit(kSettingsBase, kOffsetE2Mask, 128, flagged)) {
        link_.ReportReadError();
        return showLive(LiveLabel::Overexposure, true);
    }
    sample_.overexposure = flagged;
    return showLive(LiveLabel::Overexposure, false);
}

bool Detector::ShowVtsaVis()
{
    if (modelCode_ != kQuorinQDX)
        return false;
    if (caching(9) && showLive(LiveLabel::Vtsa, readInto(30, sample_.vtsa)))
        return true;
    if (caching(10))
        return showLive(LiveLabel::Vis, readInto(56, sample_.vis));
    return false;
}

Label& Detector::liveLabel(LiveLabel which)
{
    switch (which) {
    case LiveLabel::Temperature: return view_.LblTemp;
    case LiveLabel::Humidity: return view_.LblRH;
    case LiveLabel::Trimpot: return view_.LblPotSpan;
    case LiveLabel::RawSignal: return view_.LblRawSig;
    case LiveLabel::CompSignal: return view_.LblCmpSig;
    case LiveLabel::Reading: return view_.LblReading;
    case LiveLabel::DacFeedback: return view_.LblDACFB;
    case LiveLabel::State: return view_.LblState;
    case LiveLabel::Overexposure: return view_.LblODF;
    case LiveLabel::Vtsa: return view_.LblVTSA;
    case LiveLabel::Vis: break;
    }
    return view_.LblVIS;
}

// The one place where the live labels are made from the sample: the value's
// text, "??" for a failed read, and each label's own rule beside.
bool Detector::showLive(LiveLabel which, bool failed)
{
    keepShown(which, failed);
    Label& label = liveLabel(which);
    const LiveTexts texts = LiveCaptions(sample_, identification_);
    const std::optional<QString> byLabel[] = {texts.temperature, texts.humidity,  texts.trimpot, texts.rawSignal,
                                              texts.compSignal,  texts.reading,   texts.dacFeedback,
                                              texts.state,       texts.overexposure, texts.vtsa, texts.vis};
    const std::optional<QString>& text = byLabel[static_cast<int>(which)];
    if (failed)
        label.text = QStringLiteral("??");
    switch (which) {
    case LiveLabel::Reading:
        if (failed) {
            view_.LblConc.text = QStringLiteral("???");
        } else if (sample_.readingDropped) {
            // The labels keep the reading before the marker.
            view_.readingDropped = true;
        } else {
            view_.LblReading.text = *text;
            view_.LblConc.text = *texts.concentration;
            view_.readingDropped = false;
        }
        return failed;
    case LiveLabel::DacFeedback:
        // Only the Axilon and the Bexilon have one: the others show nothing.
        if (!failed)
            label.text = text.value_or(QString());
        return failed;
    case LiveLabel::State:
        if (failed) {
            label.back = colour::kGrey;
            return true;
        }
        label = {*text, StateColour(*sample_.state())};
        return false;
    case LiveLabel::Overexposure:
        if (failed)
            return true;
        // Reset OD is offered only while the flag is seen set; with its box
        // unchecked the flag shows as unknown.
        view_.CmdODResetEnabled = sample_.overexposure.value_or(false);
        if (!failed && (modelCode_ == kAxilon || modelCode_ == kBexilon || modelCode_ == kQuorinQDX))
            label.text = text.value_or(QStringLiteral("?"));
        return failed;
    default:
        if (!failed)
            label.text = *text;
        return failed;
    }
}

// The labels keep a value until a later read replaces it or fails; shown_
// holds what they show, as values.
void Detector::keepShown(LiveLabel which, bool failed)
{
    if (which == LiveLabel::Reading) {
        shown_.readingDropped = sample_.readingDropped;
        if (!sample_.readingDropped) {
            shown_.reading = sample_.reading;
            shown_.concentration = sample_.concentration;
        }
        return;
    }
    if (which == LiveLabel::Overexposure) {
        shown_.overexposure = sample_.overexposure;
        return;
    }
    static constexpr std::optional<int> LiveSample::*kValues[] = {
        &LiveSample::temperature, &LiveSample::humidity,    &LiveSample::trimpot,   &LiveSample::rawSignal,
        &LiveSample::compSignal,  &LiveSample::reading,     &LiveSample::dacFeedback, &LiveSample::stateCode,
    };
    const auto index = static_cast<std::size_t>(which);
    auto member = which == LiveLabel::Vtsa ? &LiveSample::vtsa : which == LiveLabel::Vis ? &LiveSample::vis : kValues[index];
    shown_.*member = failed ? std::nullopt : sample_.*member;
}

Rgb Detector::StateColour(DeviceState state)
{
    switch (state) {
    case DeviceState::Normal:
    case DeviceState::WarmUp: return colour::kGood;
    case DeviceState::Error: return colour::kLightOrange;
    case DeviceState::Warning: return colour::kWarning;
    case DeviceState::Alarm:
    case DeviceState::Unknown: break;
    }
    return colour::kError;
}

} // namespace orvant
