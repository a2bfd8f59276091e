#pragma once

#include <array>

namespace orvant {

// The logger controller's working registers as the debug window shows them.
struct LoggerRegister {
    const char* name;
    int address;
    int bytes;
    enum Shown { Decimal, Hex, Time } shown;
};
extern const std::array<LoggerRegister, 11> kLoggerRegisters;

} // namespace orvant
