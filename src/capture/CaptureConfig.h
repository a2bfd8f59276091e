#pragma once

#include "capture/Capture.h"

#include <array>

namespace orvant {

class Config;

// Where the capture and chart options live in orvant.cfg.
namespace capture_keys {
inline constexpr const char* kInterval = "SR"; // list position + 1
inline constexpr const char* kAverages = "SA"; // 1 averages, 0 peaks
inline constexpr const char* kAppend = "FM";   // 1 append, 0 a new file each session
inline constexpr const char* kFileName = "FN";
inline constexpr const char* kDelimiter = "FX";
// The column boxes, by ChkCap index: Temp., Raw Sig., Reading, Cmp. Sig., Date/Time, Samp. #
inline constexpr std::array<const char*, kCaptureColumns> kColumns{"FT", "FR", "FU", "FC", "FD", "FS"};
// The chart's traces, by ChkChart index: reading, raw, compensated, temperature.
inline constexpr std::array<const char*, kCaptureChannels> kTraces{"CU", "CR", "CC", "CT"};
inline constexpr const char* kRoll = "CM";
} // namespace capture_keys

// The capture options as orvant.cfg holds them.
CaptureOptions CaptureOptionsFromConfig(const Config& config);

} // namespace orvant
