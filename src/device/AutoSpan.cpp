#include "device/Detector.h"
#include "device/ServiceRecords.h"

#include "device/DeviceMap.h"
#include "link/Link.h"
#include "link/NumberText.h"

#include <algorithm>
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

SettingLimits AutoSpanTargetLimits(int modelCode)
{
    // The 16-bit models read up to 1023 RU; the 8-bit models are calibrated on
    // gas between 20 and 160 RU, where their span adjustment is fine enough.
    if (modelCode == kCyrilon || modelCode == kGorvane || modelCode == kEchilon)
        return {1, 1023};
    return {20, 160};
}

QString AutoSpanText(const AutoSpanResult& run)
{
    using End = AutoSpanOutcome;
    switch (run.outcome) {
    case End::SetOkay: return text(" Span set okay.");
    case End::Closest: return text(" Closest span set okay.");
    case End::AtMaximum: return text(" Span at maximum");
    case End::AtMinimum: return text(" Span at minimum");
    case End::IllegalTarget: return text(" Illegal target value.");
    case End::IllegalStart: return text(" Aborted. Illegal start span.");
    case End::CommError: return text(" Aborted. Comm. error.");
    case End::OverRange: return text(" Aborted. Sensor over range.");
    case End::WriteError: return text(" Aborted. Write error.");
    case End::Stopped:
        return run.steps.empty() || !run.spanHeld ? text(" Stopped. Span unchanged.")
                                                  : QStringLiteral(" Stopped. Span left at %1.").arg(*run.spanHeld);
    case End::None: break;
    }
    return {};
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
    const SettingLimits limits = AutoSpanTargetLimits(modelCode_);
    if (target < limits.min || target > limits.max) {
        const bool notANumber = !num::LeadingNumber(view_.TxtAutoSpan.text);
        refuse(QStringLiteral("TxtAutoSpan"),
               EntryRefusal{notANumber, static_cast<double>(limits.min), static_cast<double>(limits.max), false});
        view_.LblAutoSpan = text(" Illegal target value.");
        return;
    }
    autoSpanTarget_ = target;
    view_.autoSpanEnabled = false;
    pending_.raise(Pending::AutoSpan);
}

void Detector::StartAutoSpan()
{
    (void)autoSpan(autoSpanTarget_);
    view_.autoSpanEnabled = true;
}

AutoSpanResult Detector::autoSpan(double target, double tolerancePercent,
                                  const std::function<void(const AutoSpanStep&)>& step)
{
    AutoSpanResult run;
    run.target = target;
    run.targetLimits = AutoSpanTargetLimits(modelCode_);
    run.tolerancePercent = tolerancePercent;
    run.allowedDeviation = std::max(1.0, tolerancePercent / 100.0 * target);
    if (target < run.targetLimits.min || target > run.targetLimits.max)
        run.outcome = AutoSpanOutcome::IllegalTarget;
    else
        startSearch(run, step);

    if (run.outcome == AutoSpanOutcome::CommError)
        run.linkError = QStringLiteral("Error during read");
    else if (run.outcome == AutoSpanOutcome::WriteError || run.restoreFailed)
        run.linkError = QStringLiteral("Error during write");
    const bool reached = run.reading && std::fabs(static_cast<double>(*run.reading) - target) <= run.allowedDeviation;
    run.passed = reached && !run.aborted() && run.outcome != AutoSpanOutcome::Stopped
                 && run.outcome != AutoSpanOutcome::IllegalStart && run.outcome != AutoSpanOutcome::IllegalTarget;
    autoSpan_ = run;
    showAutoSpan(run);
    logAutoSpan(run);
    return run;
}

// A search that wrote a span is a calibration: the service log keeps it with
// its as found, as left, target, tolerance, result and steps.
void Detector::logAutoSpan(const AutoSpanResult& run)
{
    if (run.steps.empty() && !run.restored && !run.restoreFailed)
        return; // no span was written
    ServiceRecord record = link_.serviceRecord(QStringLiteral("auto_span"));
    record.change(QStringLiteral("span"), settingJson(Setting::Span, run.spanFound), settingJson(Setting::Span, run.spanHeld));
    record.details() = calibrationRecord(run, identification(), record.entry().port).toJson();
    const ServiceEntry::Outcome outcome = run.outcome == AutoSpanOutcome::Stopped ? ServiceEntry::Outcome::Interrupted
                                          : run.aborted()                        ? ServiceEntry::Outcome::Failed
                                                                                 : ServiceEntry::Outcome::Done;
    link_.logService(record, outcome, AutoSpanText(run).trimmed());
    if (run.dataChecksum) {
        ServiceEntry::Device device = link_.serviceDevice();
        device.dataChecksum = HexConv(*run.dataChecksum, 2);
        link_.setServiceDevice(device);
    }
}

void Detector::showAutoSpan(const AutoSpanResult& run)
{
    view_.LblAutoSpan = AutoSpanText(run);
}

void Detector::startSearch(AutoSpanResult& run, const std::function<void(const AutoSpanStep&)>& step)
{
    link_.clearStop();
    spanWriteTried_ = false;
    if (ShowSetting(kOffsetSpan, kSpanEntry, false)) {
        run.outcome = AutoSpanOutcome::CommError;
        return;
    }
    run.spanFound = settingValue(Setting::Span);
    run.spanHeld = run.spanFound;
    double span = run.spanFound.value_or(0);
    if (!limitsOf(Setting::Span).contains(static_cast<long long>(span))) {
        run.outcome = AutoSpanOutcome::IllegalStart;
        return;
    }
    view_.LblAutoSpan = text(" Searching...");
    changed();
    run.outcome = searchSpan(run, span, step);
    // A search cut short by the line leaves no half-way span behind: a detector
    // reading 25 % high after a failed calibration is worse than one that was
    // never touched.
    if (run.aborted())
        restoreFoundSpan(run);
    // The device keeps a checksum over its settings, span included.
    run.dataChecksum = readDataChecksum();
    if (!run.dataChecksum)
        link_.ReportReadError();
}

void Detector::restoreFoundSpan(AutoSpanResult& run)
{
    if (!spanWriteTried_ || !run.spanFound)
        return;
    const int found = *run.spanFound;
    if (link_.WriteLoc(kOffsetSpan, found) == kOk) {
        run.restored = true;
        run.spanHeld = found;
        showStored(Setting::Span, found, QString::number(found));
    } else {
        // Say what the device holds now, if the line lets it be read.
        run.restoreFailed = true;
        link_.ReportWriteError();
        run.spanHeld = ShowSetting(kOffsetSpan, kSpanEntry, false) ? std::nullopt : settingValue(Setting::Span);
    }
    changed();
}

// The reading comes straight from its registers for every step, whatever the
// caching boxes say: a label left empty or stale by the polling would read as 0
// and drive the span to its maximum. A read that fails, or a 16-bit out-of-range
// marker, ends the search before anything more is written.
std::optional<AutoSpanOutcome> Detector::readSearchReading(AutoSpanResult& run, double& reading)
{
    long value = 0;
    bool dropped = false;
    if (fetchReading(value, dropped))
        return AutoSpanOutcome::CommError;
    if (dropped)
        return AutoSpanOutcome::OverRange;
    reading = static_cast<double>(value);
    run.reading = value;
    return std::nullopt;
}

// The search from `span` towards the target. `span` ends as the search left it
// (after a final overshoot the value before it, while the device keeps the last
// value written).
AutoSpanOutcome Detector::searchSpan(AutoSpanResult& run, double& span,
                                     const std::function<void(const AutoSpanStep&)>& onStep)
{
    using End = AutoSpanOutcome;
    const double target = run.target;
    const SettingLimits limits = limitsOf(Setting::Span);
    const double min = limits.min;
    const double max = limits.max;
    double step = 32;

    double reading = 0;
    auto readReading = [&] { return readSearchReading(run, reading); };
    if (const auto failed = readReading())
        return *failed;
    run.readingFound = run.reading;
    if (reading == target)
        return End::SetOkay;
    // The direction is fixed for the whole run: the search narrows onto the
    // target from the side it started on.
    const int direction = reading < target ? 1 : -1;

    for (;;) {
        while ((direction < 0 && span - step < min) || (direction > 0 && span + step > max)) {
            step /= 2;
            if (step < 1)
                return span == max ? End::AtMaximum : span == min ? End::AtMinimum : End::SetOkay;
        }
        // Stop, Quit and Ctrl-C end the search between two steps.
        if (link_.stopRequested())
            return End::Stopped;

        const double previous = span;
        span += direction * step;
        const int value = static_cast<int>(std::floor(span));
        spanWriteTried_ = true;
        if (link_.WriteLoc(kOffsetSpan, value) != kOk) {
            showStored(Setting::Span, std::nullopt, QStringLiteral("ERR"));
            run.spanHeld.reset(); // the write may or may not have landed
            link_.ReportWriteError();
            return End::WriteError;
        }
        run.spanHeld = value;
        showStored(Setting::Span, value, QString::number(value));
        changed();

        link_.Tarry(settlingMs(modelCode_));
        const auto failed = readReading();
        run.steps.push_back(AutoSpanStep{value, failed ? std::nullopt : run.reading});
        if (onStep)
            onStep(run.steps.back());
        if (failed)
            return *failed;
        view_.LblAutoSpan = QStringLiteral(" Span %1: reading %2").arg(value).arg(reading);
        changed();
        if (reading == target)
            return End::SetOkay;
        // Passed the target: go back and try half the step. The device keeps the
        // value just written until the next write.
        if ((direction > 0 && reading > target) || (direction < 0 && reading < target)) {
            span = previous;
            step /= 2;
        }
        if (step < 0.5)
            return End::Closest;
    }
}

} // namespace orvant
