#include "device/Detector.h"

#include "device/DeviceMap.h"
#include "link/Link.h"

#include <algorithm>
#include <cmath>

namespace orvant {

using namespace model;
using namespace detector;

// ---------------------------------------------------------------------------
// Model-specific parameters on the "Spec" panel.

void Detector::DoSonicDelay()
{
    // The Echilon takes 255 written as its zero value as the order to measure its
    // sonic delays. It goes through the zero entry's own set command (limits,
    // label, checksum, part number), which the next dispatcher run carries out.
    if (modelCode_ != kEchilon)
        return;
    const SettingInfo& zero = settingInfo(Setting::Zero);
    view_.TxtSet[static_cast<std::size_t>(zero.entry)].text = QStringLiteral("255");
    CmdSet_Click(zero.entry);
}

int Detector::TmaForAverage(double averageCommsResolution)
{
    // A Gorvane whose clock runs true measures a comms resolution of 114 at
    // adjustment 0; each count above that needs 1024/114 more adjustment steps.
    const double tma = std::floor(averageCommsResolution * 1024.0 / 114.0 - 1024.0);
    return static_cast<int>(std::clamp(tma, 0.0, 255.0));
}

SonicDelayMeasurement Detector::measureSonicDelay()
{
    SonicDelayMeasurement m;
    if (modelCode_ != kEchilon) {
        m.reason = QStringLiteral("The sonic delays are the %1's").arg(ModelCaption(kEchilon));
        return m;
    }
    m.zero = writeSetting(Setting::Zero, 255);
    switch (m.zero.outcome) {
    case WriteOutcome::Written: break;
    case WriteOutcome::Refused:
    case WriteOutcome::NotOffered:
        m.outcome = ParameterOutcome::Refused;
        m.reason = m.zero.reason;
        return m;
    case WriteOutcome::WriteFailed:
        m.outcome = ParameterOutcome::WriteFailed;
        m.reason = m.zero.reason;
        return m;
    case WriteOutcome::ConfirmFailed:
        m.outcome = ParameterOutcome::ConfirmFailed;
        m.reason = m.zero.reason;
        return m;
    }
    // The device measures its delays on taking the 255: read what it found.
    ShowSonicDelay();
    m.bdl = identification_.sonicBdl;
    m.bsl = identification_.sonicBsl;
    m.outcome = m.bdl && m.bsl ? ParameterOutcome::Done : ParameterOutcome::ConfirmFailed;
    if (!m.bdl || !m.bsl)
        m.reason = QStringLiteral("Error during read");
    return m;
}

bool Detector::DoSetTMod()
{
    if (modelCode_ != kGorvane)
        return false;
    return adjustClock().outcome != ParameterOutcome::Done;
}

ClockAdjustment Detector::adjustClock(const std::function<void(int)>& sample)
{
    ClockAdjustment a;
    if (modelCode_ != kGorvane) {
        a.reason = QStringLiteral("The clock adjustment is the %1's").arg(ModelCaption(kGorvane));
        return a;
    }
    auto failed = [&](ParameterOutcome outcome, const QString& tmaShown) {
        view_.LblTMod = QStringLiteral("??");
        view_.LblTMA = tmaShown;
        identification_.tma.reset();
        identification_.tmodPercent.reset();
        a.outcome = outcome;
        if (outcome == ParameterOutcome::WriteFailed) {
            link_.ReportWriteError();
            a.reason = QStringLiteral("Error during write");
        } else {
            link_.ReportReadError();
            a.reason = QStringLiteral("Error during read");
        }
        return a;
    };
    // The comms resolution is the device's own measure of its clock against the
    // line; it wanders by a count or so, hence the average of ten.
    int sum = 0;
    for (int i = 0; i < 10; ++i) {
        int cr = 0;
        if (ShowCommsResolution(cr))
            return failed(ParameterOutcome::ReadFailed, QStringLiteral("??"));
        sum += cr;
        a.samples.push_back(cr);
        view_.LblTMod = QStringLiteral("(%1)").arg(cr);
        if (sample)
            sample(cr);
        changed();
    }
    tmodAverage_ = sum / 10.0;
    a.average = tmodAverage_;
    const int tma = TmaForAverage(tmodAverage_);
    if (link_.WriteLoc(kOffsetTMA, tma) != kOk)
        return failed(ParameterOutcome::WriteFailed, QStringLiteral("Err"));
    a.tmaWritten = tma;
    // ShowSysClk shows "??" in both labels when it fails.
    if (ShowSysClk()) {
        link_.ReportReadError();
        a.outcome = ParameterOutcome::ConfirmFailed;
        a.reason = QStringLiteral("Error during read");
        return a;
    }
    a.tma = identification_.tma;
    a.tmodPercent = identification_.tmodPercent;
    a.outcome = ParameterOutcome::Done;
    return a;
}

} // namespace orvant
