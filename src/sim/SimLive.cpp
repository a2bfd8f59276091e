#include "sim/SimModels.h"

#include <algorithm>
#include <cmath>

namespace orvant {

namespace {

constexpr double kTwoPi = 6.283185307179586;

double wave(double seconds, double period, double phase = 0.0)
{
    return std::sin(kTwoPi * seconds / period + phase);
}

int clampInt(long v, int lo, int hi)
{
    return static_cast<int>(std::clamp<long>(v, lo, hi));
}

void put8(std::vector<std::uint8_t>& mem, std::uint16_t a, int v)
{
    mem[a] = static_cast<std::uint8_t>(clampInt(v, 0, 255));
}

void put16(std::vector<std::uint8_t>& mem, std::uint16_t a, int v)
{
    const int c = clampInt(v, 0, 65535);
    mem[a] = static_cast<std::uint8_t>(c >> 8);
    mem[a + 1] = static_cast<std::uint8_t>(c & 0xFF);
}

// Alarm state from the reading against the alarm level and the warning level
// (a percentage of the alarm level). The 16-bit models keep their alarm byte in
// units of 4 reading units.
std::uint8_t stateFor(int reading, const std::vector<std::uint8_t>& mem, bool wide)
{
    const int alarm = mem[simaddr::kSettings + 6] * (wide ? 4 : 1);
    const int warning = alarm * mem[simaddr::kSettings + 5] / 100;
    if (alarm > 0 && reading >= alarm)
        return 3;
    if (warning > 0 && reading >= warning)
        return 2;
    return 0;
}

// The environment: a room temperature swinging a few degrees over four
// minutes, humidity drifting, and a low background of gas that rises and
// falls once a minute with a little ripple on top.
struct Environment {
    double tempC;
    double humidity;
    double gas;
};

Environment environmentAt(double t)
{
    return {22.0 + 4.0 * wave(t, 240.0) + 0.3 * wave(t, 17.0), 45.0 + 8.0 * wave(t, 420.0, 1.0),
            0.11 + 0.06 * wave(t, 60.0) + 0.005 * wave(t, 7.3, 2.0)};
}

// The 8-bit models' own outputs: the trimpots and the current loop read back.
void putNarrowOutputs(SimModel model, std::vector<std::uint8_t>& mem, double t, int reading)
{
    // Current loop output read back through the converter: 4 mA at 51,
    // 20 mA at 255 for a reading of 200.
    const int dac = 51 + reading * 204 / 200;
    switch (model) {
    case SimModel::Axilon:
        put8(mem, 0x9E, 131); // span trimpot, left where the factory set it
        put8(mem, 0xB8, dac);
        break;
    case SimModel::Bexilon:
        put8(mem, 0xB5, dac);
        break;
    case SimModel::QuorinQdx: {
        const int lo = mem[0x94], hi = mem[0x95];
        put8(mem, 0x9E, lo + static_cast<int>(std::lround((hi - lo) * (0.5 + 0.3 * wave(t, 150.0)))));
        put8(mem, 0xB8, static_cast<int>(std::lround(90.0 + 5.0 * wave(t, 200.0, 0.5))));
        break;
    }
    default:
        break;
    }
}

// 8-bit converter: the compensated signal sits on the zero offset, the raw
// signal carries the uncompensated temperature drift, and the reading is
// the net deflection times the span factor.
void updateNarrow(SimModel model, std::vector<std::uint8_t>& mem, double t, const Environment& env,
                  const SimReferenceReading* ref)
{
    const int zero = mem[simaddr::kSettings + 1];
    const int span = mem[simaddr::kSettings + 2];
    int comp = clampInt(zero + std::lround(200.0 * env.gas), 0, 255);
    int reading = clampInt(std::lround((comp - zero) * span / 100.0), 0, 255);
    if (ref) {
        // Reference gas: a steady deflection the span scales.
        comp = clampInt(zero + std::lround(100.0 * ref->perSpan), 0, 255);
        reading = clampInt(std::lround(ref->perSpan * ref->span + ref->offset), 0, 255);
    }
    const int raw = clampInt(comp + std::lround(0.8 * (env.tempC - 20.0)), 0, 255);
    put8(mem, 0x9B, comp);
    put8(mem, 0x9D, reading);
    // Bexilon and Dexilon sensors pull their input down: the converter reads
    // the signal inverted.
    const bool inverted = model == SimModel::Bexilon || model == SimModel::Dexilon;
    put8(mem, 0xB6, inverted ? 255 - raw : raw);
    put8(mem, 0xC5, stateFor(reading, mem, false));
    putNarrowOutputs(model, mem, t, reading);
}

// Where each 16-bit model keeps its reading, raw signal and state.
void putWideReadings(SimModel model, std::vector<std::uint8_t>& mem, int reading, int raw, std::uint8_t state,
                     double humidity)
{
    switch (model) {
    case SimModel::Gorvane:
        put16(mem, 0x9D, reading);
        put8(mem, 0xA0, state);
        put16(mem, 0xA1, raw);
        break;
    case SimModel::Echilon:
        put16(mem, 0x9D, reading);
        put8(mem, 0xA0, static_cast<int>(std::lround(humidity)));
        put16(mem, 0xA1, raw);
        put8(mem, 0xC5, state);
        break;
    case SimModel::GorvaneEarly:
        put16(mem, 0x9D, reading);
        put16(mem, 0xAE, raw);
        put8(mem, 0xC5, state);
        break;
    case SimModel::Cyrilon: {
        // The raw signal is reported as a range k (0..7, in steps of 13 below
        // 245) and a position 0..129 within the range: raw = 130 k + low.
        const int r = std::min(raw, 130 * 7 + 129);
        const int k = r / 130;
        put8(mem, 0xCA, 245 - 13 * k - 6);
        put8(mem, 0xCB, r % 130);
        put16(mem, 0xC7, reading);
        put8(mem, 0x9E, 140); // span trimpot
        put8(mem, 0xC5, state);
        break;
    }
    default:
        break;
    }
}

// 16-bit converter, gain 2 above a zero offset kept in units of 8 counts
// (4 on the Cyrilon).
void updateWide(SimModel model, std::vector<std::uint8_t>& mem, const Environment& env,
                const SimReferenceReading* ref)
{
    const int zero = mem[simaddr::kSettings + 1];
    const int span = mem[simaddr::kSettings + 2];
    const int zeroCounts = zero * (model == SimModel::Cyrilon ? 4 : 8);
    int net = static_cast<int>(std::lround(800.0 * env.gas));
    int reading = clampInt(std::lround(net * span / 100.0), 0, 65000);
    if (ref) {
        net = static_cast<int>(std::lround(100.0 * ref->perSpan));
        reading = clampInt(std::lround(ref->perSpan * ref->span + ref->offset), 0, 65000);
    }
    const int comp = zeroCounts + 2 * net;
    const int raw = std::max(0, comp + static_cast<int>(std::lround(6.0 * (env.tempC - 20.0))));
    const std::uint8_t state = stateFor(reading, mem, true);
    put16(mem, 0x9B, comp);
    putWideReadings(model, mem, reading, raw, state, env.humidity);
}

} // namespace

void updateSimLiveRegisters(SimModel model, std::vector<std::uint8_t>& mem, double t, const SimReferenceReading* ref)
{
    const Environment env = environmentAt(t);
    const int tempReg = static_cast<int>(std::lround(env.tempC)) + 50;
    put8(mem, 0x9F, tempReg);
    if (simModelInfo(model).wideReadings)
        updateWide(model, mem, env, ref);
    else
        updateNarrow(model, mem, t, env, ref);
}

} // namespace orvant
