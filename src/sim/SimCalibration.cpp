// The emulated detector under calibration: reference gas on the sensor, the
// comms resolution the Gorvane's clock adjustment is measured from, and the
// Echilon's sonic delay measurement.
#include "sim/SimDevice.h"
#include "sim/SimOptions.h"

#include <cmath>

namespace orvant {

namespace {

constexpr std::uint16_t kSpan = simaddr::kSettings + 2;
// Echilon sonic delays: BDL at 0x94, BSL at 0x95 (high) and 0x96 (low).
constexpr std::uint16_t kBDL = 0x94;
constexpr std::uint16_t kBSL = 0x95;
constexpr std::uint16_t kTemperature = 0x9F; // degrees C + 50

// Speed of sound in air, m/s.
double soundSpeed(double celsius)
{
    return 331.3 + 0.606 * celsius;
}

} // namespace

void SimDevice::setReferenceGas(std::optional<ReferenceGas> gas)
{
    referenceGas_ = gas;
    spanWrites_.clear();
    settledSpan_ = mem_[kSpan];
}

int SimDevice::settledSpan(SimTime at)
{
    const auto settle = referenceGas_ ? referenceGas_->settle : std::chrono::milliseconds(0);
    while (!spanWrites_.empty() && spanWrites_.front().at + settle <= at) {
        settledSpan_ = spanWrites_.front().span;
        spanWrites_.pop_front();
    }
    return spanWrites_.empty() ? mem_[kSpan] : settledSpan_;
}

std::uint16_t SimDevice::commsResolutionAddress() const
{
    return model_ == SimModel::Gorvane ? 0xCC : 0xC1;
}

std::uint8_t SimDevice::answerRead(std::uint16_t address, SimTime at)
{
    const std::uint8_t value = readMemory(address, at);
    if (commsJitter_ > 0 && address == commsResolutionAddress()) {
        std::uniform_int_distribution<int> noise(-commsJitter_, commsJitter_);
        return static_cast<std::uint8_t>(std::clamp(value + noise(rng_), 1, 255));
    }
    return value;
}

void SimDevice::reactToSetting(std::uint8_t offset, std::uint8_t value)
{
    // 255 written as the Echilon's zero value orders a measurement of the
    // sound's travel time over its sensing path: both delays follow the speed
    // of sound at the present temperature (300 and 37 at 22 C).
    if (model_ != SimModel::Echilon || offset != 1 || value != 255)
        return;
    const double slower = soundSpeed(22.0) / soundSpeed(mem_[kTemperature] - 50.0);
    const long bsl = std::lround(300.0 * slower);
    mem_[kBDL] = static_cast<std::uint8_t>(std::lround(37.0 * slower));
    mem_[kBSL] = static_cast<std::uint8_t>(bsl >> 8);
    mem_[kBSL + 1] = static_cast<std::uint8_t>(bsl & 0xFF);
    // BDL and the BSL's high byte lie inside the settings block.
    mem_[simaddr::kDataChecksum] = simDataChecksum(mem_);
}

void applySimCalibration(SimDevice& device, const SimOptions& options)
{
    if (options.commsResolution)
        device.poke(device.commsResolutionAddress(), static_cast<std::uint8_t>(*options.commsResolution));
    device.setCommsJitter(options.commsJitter);
    if (options.referenceGas)
        device.setReferenceGas(
            SimDevice::ReferenceGas{*options.referenceGas, 0.0, std::chrono::milliseconds(options.settleMs)});
}

} // namespace orvant
