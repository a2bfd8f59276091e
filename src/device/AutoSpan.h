#pragma once

#include "device/Settings.h"

#include <QString>

#include <optional>
#include <vector>

namespace orvant {

// How an auto-span search ended.
enum class AutoSpanOutcome {
    None,          // no search has run
    SetOkay,       // the reading reached the target, or the steps ran out inside the limits
    Closest,       // the steps became too small: the nearest span is set
    AtMaximum,     // the target is out of reach upwards
    AtMinimum,     // ... or downwards
    IllegalTarget, // the model does not take the target; nothing on the line
    IllegalStart,  // the span found lay outside its limits; nothing written
    CommError,     // a read failed
    OverRange,     // the sensor reported an out-of-range marker
    WriteError,    // a span write failed
    Stopped,       // Stop, Quit or Ctrl-C between two steps
};

// One span written by the search and the reading that followed it (nothing
// when that read failed or gave an out-of-range marker).
struct AutoSpanStep {
    int span = 0;
    std::optional<long> reading;
    bool operator==(const AutoSpanStep&) const = default;
};

// What an auto-span search did, as values. The window's status text is made
// from `outcome` (and the span held) by AutoSpanText.
struct AutoSpanResult {
    AutoSpanOutcome outcome = AutoSpanOutcome::None;
    double target = 0;                 // reading units
    SettingLimits targetLimits;        // what the model takes as a target
    std::optional<int> spanFound;      // the span as found, before the search
    std::optional<long> readingFound;  // the reading before the first step
    std::vector<AutoSpanStep> steps;   // in the order written
    std::optional<int> spanHeld;       // the span the device holds at the end; nothing when unknown
    std::optional<long> reading;       // the last reading read (reading units)
    // An aborted search writes the span as found back: true when it did, and
    // restoreFailed when that write failed too.
    bool restored = false;
    bool restoreFailed = false;
    std::optional<int> dataChecksum;   // read after the search
    // The acceptance band of a bump test: the search passes when its last
    // reading lies within allowedDeviation (tolerance per cent of the target,
    // at least 1 RU) of the target, whatever the outcome's text says, unless it
    // was aborted, stopped or never started.
    double tolerancePercent = 0;
    double allowedDeviation = 0;
    bool passed = false;
    // The link's own message when a read or write failed ("Error during read").
    QString linkError;

    bool aborted() const
    {
        return outcome == AutoSpanOutcome::CommError || outcome == AutoSpanOutcome::OverRange
               || outcome == AutoSpanOutcome::WriteError;
    }
};

// The window's status text for a result (" Span set okay.", " Stopped. Span
// left at 132."), with its leading blank.
QString AutoSpanText(const AutoSpanResult& result);
// The targets a model accepts, in reading units.
SettingLimits AutoSpanTargetLimits(int modelCode);

} // namespace orvant
