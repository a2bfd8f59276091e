/*
 * Turns one tick's LiveSample into the texts of the live labels. The texts are built by
 * LiveCaptions, field by field. Optional integers become decimal text, the state code goes through
 * DeviceStateOf and then DeviceStateCaption, and the reading gets its " RU" text plus a
 * concentration text built from the identification's gas and units. Every field the sample leaves
 * empty stays empty in LiveTexts, so a value that was never read never shows as 0.
 */
#include "device/LiveSample.h"

#include "device/CodeTables.h"
#include "device/Identification.h"

#include <cmath>

namespace orvant {

namespace {

std::optional<QString> decimal(const std::optional<int>& v)
{
    // An empty value yields an empty text rather than "0".
    return v ? std::optional<QString>(QString::number(*v)) : std::nullopt;
}

} // namespace

DeviceState DeviceStateOf(int code)
{
    switch (code) {
    case 0: return DeviceState::Normal;
    case 1: return DeviceState::Error;
    case 2: return DeviceState::Warning;
    case 3: return DeviceState::Alarm;
    case 4: return DeviceState::WarmUp;
    // Any code outside 0..4 maps to Unknown, which DeviceStateCaption shows as "Unknown".
    default: return DeviceState::Unknown;
    }
}

QString DeviceStateCaption(DeviceState state)
{
    switch (state) {
    case DeviceState::Normal: return QStringLiteral("Normal");
    case DeviceState::Error: return QStringLiteral("Error");
    case DeviceState::Warning: return QStringLiteral("Warning");
    case DeviceState::Alarm: return QStringLiteral("Alarm");
    case DeviceState::WarmUp: return QStringLiteral("Warm Up");
    case DeviceState::Unknown: break;
    }
    return QStringLiteral("Unknown");
}

std::optional<double> Concentration(int reading, std::optional<double> resolution)
{
    // With no resolution identified there is no concentration, never 0.
    if (!resolution)
        return std::nullopt;
    // Single precision, as the window computes it; the micro-unit rounding
    // keeps 250 x 0.1 at 25 rather than 25.000000000000004.
    const float product = static_cast<float>(reading) * static_cast<float>(*resolution);
    // For example, 3 x 0.1 in floats gives 0.30000001192... as a double; times 1e6 that is
    // 300000.0119, which rounds to 300000 and returns 0.3.
    return std::round(static_cast<double>(product) * 1e6) / 1e6;
}

LiveTexts LiveCaptions(const LiveSample& s, const Identification& id)
{
    LiveTexts t;
    t.temperature = decimal(s.temperature);
    t.humidity = decimal(s.humidity);
    t.rawSignal = decimal(s.rawSignal);
    t.compSignal = decimal(s.compSignal);
    t.trimpot = decimal(s.trimpot);
    t.dacFeedback = decimal(s.dacFeedback);
    if (s.overexposure)
        t.overexposure = *s.overexposure ? QStringLiteral("Y") : QStringLiteral("N");
    if (s.reading) {
        // For example, a reading of 250 gives "250 RU", and this text is also passed into the
        // concentration text.
        t.reading = QString::number(*s.reading) + QStringLiteral(" RU");
        // Gas and units missing from the identification are passed as empty text rather than left
        // out.
        const IdentificationTexts shown = IdentificationCaptions(id, IdentifyStop::None);
        t.concentration = ShowConcentration(*s.reading, id.resolution, shown.gas.value_or(QString()), *t.reading,
                                            shown.units.value_or(QString()));
    }
    // The state text is made only when the state register was read.
    if (const auto state = s.state())
        t.state = DeviceStateCaption(*state);
    t.vtsa = decimal(s.vtsa);
    t.vis = decimal(s.vis);
    return t;
}

} // namespace orvant
