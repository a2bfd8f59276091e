#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace orvant {

// The logger parameter block (LPB): the 64 bytes at record-memory addresses 0 to
// 63 that configure the logger. Multi-byte fields are big-endian.
namespace lpb {
constexpr int kSize = 64;

constexpr int FLG = 0;   // flags: bits 0-1 buffer type, 4 one record per trigger, 64 raw signal, 128 erase marker
constexpr int CIOA = 1;  // channel A: configuration byte, analog level byte
constexpr int CIOB = 3;
constexpr int CIOC = 5;
constexpr int RU = 7;    // reading trigger: bit 15 direction, bits 0-9 level
constexpr int SIG = 9;   // signal trigger: as RU
constexpr int DAT = 11;  // date trigger: a packed date word
constexpr int TIM = 13;  // time trigger: a packed time word
constexpr int TMP = 15;  // temperature trigger: bit 7 direction, bits 0-6 temperature + 40
constexpr int TRG = 16;  // bits 0-2 state trigger, 3-4 memory trigger
constexpr int THT = 17;  // trigger hold time, 100 ms units
constexpr int SMR = 18;  // sampling interval, seconds
constexpr int CPR = 20;  // capture interval, seconds
constexpr int TSZ = 24;  // tail size, percent
constexpr int TGMI = 25; // trigger logic of the capture (24 bits)
constexpr int TGMA = 28; // ... of channel A's output
constexpr int TGMB = 31;
constexpr int TGMC = 34;

// Buffer types (FLG bits 0-1); 3 behaves as linear.
enum BufferType { kLinear = 0, kCircular = 1, kTail = 2 };

// Offsets 0 to 36 configure the logger; 37 to 63 the logger keeps for itself
// (the program reads and mirrors them, never sets them).
constexpr int kConfigEnd = 37;
// FLG bit 7: the memory erase clears it before the records go. It records the
// memory's state, not how the logger is set up.
constexpr int kEraseMarker = 128;
} // namespace lpb

// One entry of the sampling and capture rate lists.
struct Rate {
    const char* text;
    int seconds;
};
extern const std::array<Rate, 15> kRates;
// The list entry for a stored interval; 0 ("2 secs.") when none matches.
int RateIndex(int seconds);

// One field of the factory defaults, written in table order by a restore.
struct DefaultStep {
    int offset;
    int size;
    long value;
};
extern const std::array<DefaultStep, 18> kFactoryDefaults;

// A copy of the block: the main window's mirror or the logger window's working
// copy. Reads outside the block give 0 and writes outside it are ignored, so a
// field at the block's end never reaches into the records.
class ParamBlock {
public:
    std::uint8_t operator[](int offset) const { return inside(offset) ? bytes_[static_cast<std::size_t>(offset)] : 0; }
    void set(int offset, int value)
    {
        if (inside(offset))
            bytes_[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value & 0xFF);
    }
    static bool inside(int offset) { return offset >= 0 && offset < lpb::kSize; }

    int LPBWord(int offset) const { return (*this)[offset] * 256 + (*this)[offset + 1]; }
    long LPBLogic(int offset) const { return long((*this)[offset]) * 65536 + (*this)[offset + 1] * 256 + (*this)[offset + 2]; }
    bool LPBTestMask(int offset, int mask) const { return ((*this)[offset] & mask) == mask; }
    void LPBSetMask(int offset, int mask) { set(offset, (*this)[offset] | mask); }
    void LPBClearMask(int offset, int mask) { set(offset, (*this)[offset] & (255 - mask)); }
    // Stores a value of 1, 2 or 3 bytes, high byte first; a negative value is taken
    // as its two's complement in that many bytes.
    void store(int size, int offset, long value);

    int bufferType() const { return (*this)[lpb::FLG] & 3; } // 0..3 as stored
    std::array<std::uint8_t, lpb::kSize>& bytes() { return bytes_; }
    const std::array<std::uint8_t, lpb::kSize>& bytes() const { return bytes_; }
    bool operator==(const ParamBlock&) const = default;

private:
    std::array<std::uint8_t, lpb::kSize> bytes_{};
};

// A block holding the factory defaults (the bytes a full restore leaves).
ParamBlock FactoryBlock();

// `held` with the configuration of `wanted`: offsets 0 to 36 from `wanted`,
// except the erase marker, and the logger's own bytes as `held` has them. What
// a copy of a block may put into another logger.
ParamBlock WithConfiguration(const ParamBlock& held, const ParamBlock& wanted);

// Buffer type as the status shows it: " Linear", " Circular" or " Tail".
QString BufferTypeText(int flg);

} // namespace orvant
