/*
 * Lists the debug window's registers with their address, byte count and display format, in display
 * order rather than address order: NXTSAM at 136 follows SMPCNT at 143.
 */
#include "logger/LoggerRegisters.h"

namespace orvant {

const std::array<LoggerRegister, 11> kLoggerRegisters{{
    {"CURPKT", 128, 2, LoggerRegister::Decimal},
    {"SYSFLG", 130, 1, LoggerRegister::Hex}, // 64: suspended
    {"LOGFLG", 131, 1, LoggerRegister::Hex}, // 128: triggered, 64: full
    {"TRGFLG", 132, 1, LoggerRegister::Hex},
    {"SAMFLG", 133, 1, LoggerRegister::Hex},
    {"DAYCMP", 134, 1, LoggerRegister::Hex},
    {"REDCNT", 141, 2, LoggerRegister::Decimal},
    {"SMPCNT", 143, 2, LoggerRegister::Decimal},
    {"NXTSAM", 136, 2, LoggerRegister::Time},
    {"NXTCAP", 138, 2, LoggerRegister::Time},
    {"TRGCNT", 145, 1, LoggerRegister::Decimal},
}};

} // namespace orvant
