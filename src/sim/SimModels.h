#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace orvant {

// The detector models the emulator can stand in for.
enum class SimModel {
    Axilon,       // code 5
    Bexilon,      // code 6
    Dexilon,      // code 11
    Cyrilon,      // code 129
    Gorvane,      // code 8
    GorvaneEarly, // code 8 with firmware 1.0.0: older register layout, gas-curve byte
    QuorinQdx,    // code 132
    Echilon,      // code 9
    Unknown,      // a model code no released program knows (77)
};

// Static facts of one emulated model.
struct SimModelInfo {
    SimModel model;
    const char* name;          // command-line name: "gorvane-early", "quorin-qdx", ...
    std::uint8_t code;         // model code byte of the identification block
    std::uint8_t version1;     // first version number
    std::uint8_t version23;    // second number (high nibble), third number (low nibble)
    std::uint8_t gasCurve;     // built-in gas-curve code
    std::uint16_t idBase;      // identification block base, as the pointer at 0xFFFE says
    bool wideReadings;         // 16-bit reading and signal registers
    bool hasDriverBlock;       // sensor driver block at 0xF700 (Gorvane, Echilon)
};

const SimModelInfo& simModelInfo(SimModel model);
const std::vector<SimModelInfo>& simModels();
std::optional<SimModel> simModelFromName(const QString& name);
QStringList simModelNames();

// Device addresses shared by the image builder, the live register writer and the tests.
namespace simaddr {
constexpr std::uint16_t kIdPointer = 0xFFFE;   // big-endian pointer to the identification block
constexpr std::uint16_t kSettings = 0x8C;      // settings block, written by offset
constexpr std::uint16_t kDataChecksum = 0x8F;  // settings offset 3
constexpr std::uint16_t kProgramStart = 0xEC00; // 4 KB program window
constexpr std::uint16_t kProgramEnd = 0xFBFF;
constexpr std::uint16_t kDriverBlock = 0xF700;  // 256-byte sensor driver block (Gorvane, Echilon)
} // namespace simaddr

// The full 64 KB power-on memory image of a model: program code, identification
// block, settings, sensor driver block and initial live registers.
std::vector<std::uint8_t> buildSimImage(SimModel model);

// The device keeps the settings byte at 0x8F so that the ten settings bytes
// 0x8C..0x95 sum to zero (mod 256); it recomputes it after every settings write.
std::uint8_t simDataChecksum(const std::vector<std::uint8_t>& mem);

// Reference gas held on the sensor for a calibration: the reading is
// perSpan x span + offset, with the span the sensor output has settled to.
struct SimReferenceReading {
    double perSpan = 0;
    double offset = 0;
    int span = 0;
};

// Writes the live registers (temperature, humidity, signals, reading, state, ...)
// of `model` as they read `seconds` after power-on. The values drift slowly and
// smoothly; signals, reading and state are derived from one another and from the
// zero, span, alarm and warning settings in `mem`, as the firmware would. With
// `ref` the gas level is held still instead of drifting.
void updateSimLiveRegisters(SimModel model, std::vector<std::uint8_t>& mem, double seconds,
                            const SimReferenceReading* ref = nullptr);

// Two's complement of the sum of driver block bytes 2..253, stored big-endian at
// 0xF700/0xF701.
std::uint16_t simDriverChecksum(const std::vector<std::uint8_t>& mem);

} // namespace orvant
