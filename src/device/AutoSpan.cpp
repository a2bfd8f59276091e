#include "device/Detector.h"

#include "device/DeviceMap.h"
#include "link/Link.h"
#include "link/NumberText.h"

#include <cmath>
#include <optional>

namespace orvant {

using namespace model;
using namespace detector;

// ---------------------------------------------------------------------------
// Auto-span: with reference gas on the sensor, the span byte is moved step by
// step until the reading shows the gas's concentration.

namespace {

// The span's entry, button and label are entry 1 of the settings.
constexpr int kSpanEntry = 1;

struct AutoSpanRule {
    int modelCode;
    int targetMin; // reading units
    int targetMax;
};
// The 16-bit models read up to 1023 RU; the 8-bit models are calibrated on gas
// between 20 and 160 RU, where their span adjustment is fine enough.
constexpr AutoSpanRule kWideTargets[] = {
    {kCyrilon, 1, 1023},
    {kGorvane, 1, 1023},
    {kEchilon, 1, 1023},
};
constexpr AutoSpanRule kOtherTargets{0, 20, 160};

// How long the reading needs to follow a new span. The Quorin QDX filters its
// reading heavily and takes a second; the others follow within 100 ms.
long settlingMs(int modelCode)
{
    return modelCode == kQuorinQDX ? 1000 : 100;
}

QString text(const char* latin1)
{
    return QString::fromLatin1(latin1);
}

} // namespace

void Detector::AutoSpanTargetLimits(int modelCode, int& min, int& max)
{
    AutoSpanRule rule = kOtherTargets;
    for (const AutoSpanRule& r : kWideTargets)
        if (r.modelCode == modelCode)
            rule = r;
    min = rule.targetMin;
    max = rule.targetMax;
}

void Detector::changed()
{
    if (hooks.viewChanged)
        hooks.viewChanged();
}

void Detector::CmdAutoSpan_Click()
{
    // The button and the box stay disabled from the click to the end of the search.
    if (!view_.autoSpanEnabled)
        return;
    const double target = num::Val(view_.TxtAutoSpan.text);
    int min = 0;
    int max = 0;
    AutoSpanTargetLimits(modelCode_, min, max);
    if (target < min || target > max) {
        const bool notANumber = !num::LeadingNumber(view_.TxtAutoSpan.text);
        refuse(QStringLiteral("TxtAutoSpan"), EntryRefusal{notANumber, static_cast<double>(min), static_cast<double>(max), false});
        view_.LblAutoSpan = text(" Illegal target value.");
        return;
    }
    autoSpanTarget_ = target;
    view_.autoSpanEnabled = false;
    pending_.raise(12);
}

void Detector::StartAutoSpan()
{
    link_.clearStop();
    autoSpan_ = AutoSpanRun{};
    autoSpan_.target = autoSpanTarget_;
    spanWriteTried_ = false;
    if (ShowSetting(kOffsetSpan, kSpanEntry, false)) {
        view_.LblAutoSpan = endSearch(AutoSpanRun::End::CommError);
    } else {
        autoSpan_.spanFound = settingValue(kSpanEntry);
        autoSpan_.spanHeld = autoSpan_.spanFound;
        double span = autoSpan_.spanFound.value_or(0);
        int min = 0;
        int max = 0;
        GetEntryLimits(kSpanEntry, min, max);
        if (span >= min && span <= max) {
            view_.LblAutoSpan = text(" Searching...");
            changed();
            view_.LblAutoSpan = SearchSpan(span);
            // A search cut short by the line leaves no half-way span behind: a
            // detector reading 25 % high after a failed calibration is worse
            // than one that was never touched.
            if (autoSpan_.aborted())
                restoreFoundSpan();
            // The device keeps a checksum over its settings, span included.
            if (ShowDataChecksum())
                link_.ReportReadError();
        } else {
            view_.LblAutoSpan = endSearch(AutoSpanRun::End::IllegalStart);
        }
    }
    view_.autoSpanEnabled = true;
}

QString Detector::endSearch(AutoSpanRun::End end)
{
    using End = AutoSpanRun::End;
    autoSpan_.end = end;
    switch (end) {
    case End::SetOkay: return text(" Span set okay.");
    case End::Closest: return text(" Closest span set okay.");
    case End::AtMaximum: return text(" Span at maximum");
    case End::AtMinimum: return text(" Span at minimum");
    case End::IllegalStart: return text(" Aborted. Illegal start span.");
    case End::CommError: return text(" Aborted. Comm. error.");
    case End::OverRange: return text(" Aborted. Sensor over range.");
    case End::WriteError: return text(" Aborted. Write error.");
    case End::Stopped:
        return !spanWriteTried_ || !autoSpan_.spanHeld ? text(" Stopped. Span unchanged.")
                   : QStringLiteral(" Stopped. Span left at %1.").arg(*autoSpan_.spanHeld);
    case End::None: break;
    }
    return {};
}

void Detector::restoreFoundSpan()
{
    if (!spanWriteTried_ || !autoSpan_.spanFound)
        return;
    const int found = *autoSpan_.spanFound;
    if (link_.WriteLoc(kOffsetSpan, found) == kOk) {
        autoSpan_.restored = true;
        autoSpan_.spanHeld = found;
        view_.LblSet[kSpanEntry] = QString::number(found);
        settings_.at(kSpanEntry) = found;
    } else {
        // Say what the device holds now, if the line lets it be read.
        autoSpan_.restoreFailed = true;
        link_.ReportWriteError();
        autoSpan_.spanHeld = ShowSetting(kOffsetSpan, kSpanEntry, false) ? std::nullopt : settingValue(kSpanEntry);
    }
    changed();
}

QString Detector::SearchSpan(double& span)
{
    using End = AutoSpanRun::End;
    const double target = autoSpanTarget_;
    int min = 0;
    int max = 0;
    GetEntryLimits(kSpanEntry, min, max);
    double step = 32;

    // The reading comes straight from its registers for every step, whatever the
    // caching boxes say: a label left empty or stale by the polling would read
    // as 0 and drive the span to its maximum. A read that fails, or a 16-bit
    // out-of-range marker, ends the search before anything more is written.
    double reading = 0;
    auto readReading = [&]() -> std::optional<End> {
        long value = 0;
        bool dropped = false;
        if (fetchReading(value, dropped))
            return End::CommError;
        if (dropped)
            return End::OverRange;
        reading = static_cast<double>(value);
        autoSpan_.reading = value;
        return std::nullopt;
    };

    if (const auto failed = readReading())
        return endSearch(*failed);
    if (reading == target)
        return endSearch(End::SetOkay);
    // The direction is fixed for the whole run: the search narrows onto the
    // target from the side it started on.
    const int direction = reading < target ? 1 : -1;

    for (;;) {
        while ((direction < 0 && span - step < min) || (direction > 0 && span + step > max)) {
            step /= 2;
            if (step < 1)
                return endSearch(span == max ? End::AtMaximum : span == min ? End::AtMinimum : End::SetOkay);
        }
        // Stop, Quit and Ctrl-C end the search between two steps.
        if (link_.stopRequested())
            return endSearch(End::Stopped);

        const double previous = span;
        span += direction * step;
        const int value = static_cast<int>(std::floor(span));
        spanWriteTried_ = true;
        if (link_.WriteLoc(kOffsetSpan, value) != kOk) {
            view_.LblSet[kSpanEntry] = QStringLiteral("ERR");
            settings_.at(kSpanEntry).reset();
            autoSpan_.spanHeld.reset(); // the write may or may not have landed
            link_.ReportWriteError();
            return endSearch(End::WriteError);
        }
        autoSpan_.spanHeld = value;
        view_.LblSet[kSpanEntry] = QString::number(value);
        settings_.at(kSpanEntry) = value;
        changed();

        link_.Tarry(settlingMs(modelCode_));
        if (const auto failed = readReading())
            return endSearch(*failed);
        view_.LblAutoSpan = QStringLiteral(" Span %1: reading %2").arg(value).arg(reading);
        changed();
        if (reading == target)
            return endSearch(End::SetOkay);
        // Passed the target: go back and try half the step. The device keeps the
        // value just written until the next write.
        if ((direction > 0 && reading > target) || (direction < 0 && reading < target)) {
            span = previous;
            step /= 2;
        }
        if (step < 0.5)
            return endSearch(End::Closest);
    }
}

} // namespace orvant
