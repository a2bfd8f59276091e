#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvant {

// The device state register's codes.
enum class DeviceState { Normal, Error, Warning, Alarm, WarmUp, Unknown };
DeviceState DeviceStateOf(int code);
// "Normal", "Error", "Warning", "Alarm", "Warm Up", "Unknown".
QString DeviceStateCaption(DeviceState state);

// The live values one polling tick read, in the device's units. A value the tick
// did not read (its box unchecked, a model without it, a group read on another
// tick, a read that failed, a reading the device marked out of range) is empty,
// never 0.
struct LiveSample {
    QDateTime time;                   // when the tick read it
    int boxes = 0;                    // the data caching word of the tick (bit i: ChkIO(i))
    std::optional<int> temperature;   // degrees Celsius
    std::optional<int> humidity;      // relative humidity (Echilon)
    std::optional<int> rawSignal;     // A/D counts
    std::optional<int> compSignal;    // A/D counts
    std::optional<int> trimpot;       // A/D counts (Axilon, Cyrilon)
    std::optional<int> dacFeedback;   // A/D counts (Axilon, Bexilon)
    std::optional<bool> overexposure; // the overexposure detect flag
    std::optional<int> reading;       // reading units
    bool readingDropped = false;      // the reading read was an out-of-range marker
    std::optional<double> concentration; // reading x resolution, in the units identified
    std::optional<int> stateCode;     // the state register
    std::optional<int> vtsa;          // Quorin QDX
    std::optional<int> vis;           // Quorin QDX

    std::optional<DeviceState> state() const
    {
        return stateCode ? std::optional<DeviceState>(DeviceStateOf(*stateCode)) : std::nullopt;
    }
};

} // namespace orvant

namespace orvant {

struct Identification;

// The texts the window's live labels show for the values of a sample; empty
// where the sample holds no value. The concentration is made as the window
// makes it ("25.0 PPM CO"), from the gas and units identification read.
struct LiveTexts {
    std::optional<QString> temperature;   // LblTemp
    std::optional<QString> humidity;      // LblRH
    std::optional<QString> rawSignal;     // LblRawSig
    std::optional<QString> compSignal;    // LblCmpSig
    std::optional<QString> trimpot;       // LblPotSpan
    std::optional<QString> dacFeedback;   // LblDACFB
    std::optional<QString> overexposure;  // LblODF "Y" / "N"
    std::optional<QString> reading;       // LblReading "250 RU"
    std::optional<QString> concentration; // LblConc
    std::optional<QString> state;         // LblState
    std::optional<QString> vtsa;          // LblVTSA
    std::optional<QString> vis;           // LblVIS
};
LiveTexts LiveCaptions(const LiveSample& sample, const Identification& id);

// The concentration a reading stands for (reading x resolution, as the window
// computes it); nothing when the resolution is unknown.
std::optional<double> Concentration(int reading, std::optional<double> resolution);

} // namespace orvant
