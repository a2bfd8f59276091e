#include "device/Detector.h"
#include "device/ServiceRecords.h"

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
    const std::optional<int> zeroBefore = settingValue(Setting::Zero);
    const std::optional<int> bdlBefore = identification_.sonicBdl;
    const std::optional<int> bslBefore = identification_.sonicBsl;
    const SonicDelayMeasurement m = storeSonicDelay();
    if (m.outcome == ParameterOutcome::WrongModel || m.outcome == ParameterOutcome::Refused)
        return m; // nothing sent
    ServiceRecord record = link_.serviceRecord(QStringLiteral("set_delay"));
    record.change(QStringLiteral("zero"), settingJson(Setting::Zero, zeroBefore),
                  settingJson(Setting::Zero, m.zero.readBack ? m.zero.readBack : m.zero.written));
    auto json = [](const std::optional<int>& v) { return v ? QJsonValue(*v) : QJsonValue(); };
    record.change(QStringLiteral("bdl"), json(bdlBefore), json(m.bdl));
    record.change(QStringLiteral("bsl"), json(bslBefore), json(m.bsl));
    link_.logService(record, m.outcome == ParameterOutcome::Done ? ServiceEntry::Outcome::Done : ServiceEntry::Outcome::Failed,
                     m.reason);
    return m;
}

SonicDelayMeasurement Detector::storeSonicDelay()
{
    SonicDelayMeasurement m;
    if (modelCode_ != kEchilon) {
        m.reason = QStringLiteral("The sonic delays are the %1's").arg(ModelCaption(kEchilon));
        return m;
    }
    m.zero = storeSetting(Setting::Zero, 255); // the entry is set_delay's, not a set's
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
    const std::optional<int> tmaBefore = identification_.tma;
    const std::optional<double> tmodBefore = identification_.tmodPercent;
    const ClockAdjustment a = measureClock(sample);
    if (!a.tmaWritten && a.outcome != ParameterOutcome::WriteFailed)
        return a; // nothing written
    ServiceRecord record = link_.serviceRecord(QStringLiteral("tmod"));
    auto json = [](const auto& v) { return v ? QJsonValue(static_cast<double>(*v)) : QJsonValue(); };
    record.change(QStringLiteral("tma"), json(tmaBefore), json(a.tma ? a.tma : a.tmaWritten));
    record.change(QStringLiteral("tmod"), json(tmodBefore), json(a.tmodPercent));
    record.details()[QStringLiteral("average_comms_resolution")] = json(a.average);
    link_.logService(record, a.outcome == ParameterOutcome::Done ? ServiceEntry::Outcome::Done : ServiceEntry::Outcome::Failed,
                     a.reason);
    return a;
}

ClockAdjustment Detector::measureClock(const std::function<void(int)>& sample)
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
