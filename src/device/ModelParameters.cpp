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
    view_.TxtSet[0].text = QStringLiteral("255");
    CmdSet_Click(0);
}

int Detector::TmaForAverage(double averageCommsResolution)
{
    // A Gorvane whose clock runs true measures a comms resolution of 114 at
    // adjustment 0; each count above that needs 1024/114 more adjustment steps.
    const double tma = std::floor(averageCommsResolution * 1024.0 / 114.0 - 1024.0);
    return static_cast<int>(std::clamp(tma, 0.0, 255.0));
}

bool Detector::DoSetTMod()
{
    if (modelCode_ != kGorvane)
        return false;
    // The comms resolution is the device's own measure of its clock against the
    // line; it wanders by a count or so, hence the average of ten.
    int sum = 0;
    for (int i = 0; i < 10; ++i) {
        int cr = 0;
        if (ShowCommsResolution(cr)) {
            view_.LblTMod = QStringLiteral("??");
            view_.LblTMA = QStringLiteral("??");
            identification_.tma.reset();
            identification_.tmodPercent.reset();
            link_.ReportReadError();
            return true;
        }
        sum += cr;
        view_.LblTMod = QStringLiteral("(%1)").arg(cr);
        changed();
    }
    tmodAverage_ = sum / 10.0;
    const int tma = TmaForAverage(tmodAverage_);
    if (link_.WriteLoc(kOffsetTMA, tma) != kOk) {
        view_.LblTMA = QStringLiteral("Err");
        view_.LblTMod = QStringLiteral("??");
        identification_.tma.reset();
        identification_.tmodPercent.reset();
        link_.ReportWriteError();
        return true;
    }
    // ShowSysClk shows "??" in both labels when it fails.
    if (ShowSysClk()) {
        link_.ReportReadError();
        return true;
    }
    return false;
}

} // namespace orvant
