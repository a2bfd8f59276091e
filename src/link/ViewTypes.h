#pragma once

#include <QString>

#include <cstdint>

namespace orvant {

// The small pieces every window's view is made of: a colour, a coloured label, a
// check box and an entry box. Plain values, no widgets: the logic of each folder
// fills its view with them and the window copies them into its controls.

// A colour as 0xRRGGBB.
using Rgb = std::uint32_t;

namespace colour {
constexpr Rgb kLive = 0xC0FFFF;        // light cyan: a live value
constexpr Rgb kGrey = 0xE0E0E0;        // paused, off-line or being fetched
constexpr Rgb kNotPolled = 0xF0F0F0;   // lighter grey: value not polled
constexpr Rgb kGood = 0xC0FFC0;        // light green: good or active
constexpr Rgb kWarning = 0xFFFFC0;     // light yellow: warning or flash
constexpr Rgb kError = 0xFFC0C0;       // light red: refused entry, error or idle
constexpr Rgb kLightOrange = 0xFFE0C0; // device state "Error"
constexpr Rgb kWhite = 0xFFFFFF;       // valid entry
} // namespace colour

// A label whose back colour carries meaning (live values, device state).
struct Label {
    QString text;
    Rgb back = colour::kNotPolled;
};

struct CheckBox {
    int value = 0; // 1 checked, 0 unchecked
    bool visible = true;
};

// An entry box: the text is the technician's (the window keeps it in step with the
// box as it is edited); the tooltip is written by identification and carries the
// limits of zero, span, alarm and warning.
struct Entry {
    QString text;
    QString toolTip;
};

} // namespace orvant
