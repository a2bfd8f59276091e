#pragma once

// Device addresses and settings-block layout shared by the detector's
// identification, live readers and settings commands (one class, several files).

#include <array>

namespace orvant::detector {

// Live register addresses are 0x80 plus an offset.
constexpr int kRegisterBase = 0x80;
// Offsets inside the settings block.
constexpr int kOffsetCMask = 0;
constexpr int kOffsetZero = 1;
constexpr int kOffsetSpan = 2;
constexpr int kOffsetDataChecksum = 3;
constexpr int kOffsetE2Mask = 4;
constexpr int kOffsetE1Mask = 7;
// Gorvane system clock adjustment byte, written at settings offset 14.
constexpr int kAddressTMA = 0x9A;
constexpr int kOffsetTMA = 14;
// Echilon sonic delay values.
constexpr int kAddressBDL = 0x94;
constexpr int kAddressBSL = 0x95;

// The offsets and formats of the settings a technician stores are in the
// settings table (device/Settings.h).

} // namespace orvant::detector
