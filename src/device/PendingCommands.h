#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace orvant {

// Requests recorded by button handlers and carried out by the polling tick, so that
// no click ever starts a second transaction while one is on the line. The numbers
// are the slots of the record (6 .. 10 are not used); the dispatcher serves them
// in this order.
enum class Pending {
    Store = 1,            // store an entry (argument: entry index)
    Peek = 2,             // read the address in the peek box
    CMaskBit = 3,         // C mask bit (argument: bit)
    E1MaskBit = 4,        // E1 mask bit (argument: bit)
    E2MaskBit = 5,        // E2 mask bit (argument: bit)
    ResetOverexposure = 11,
    AutoSpan = 12,
    SonicDelay = 13,      // Echilon: measure the sonic delays
    ClockAdjustment = 14, // Gorvane: set the system clock adjustment
    LoggerClock = 15,     // logger services, carried out by the logger
    LoggerParameters = 16,
    LoggerRamRead = 17,   // argument: address
    LoggerPause = 18,     // argument: 1 suspend, 2 resume
    LoggerRecordDump = 19, // argument: record number
};

constexpr Pending kPendingOrder[] = {
    Pending::Store,           Pending::Peek,        Pending::CMaskBit,         Pending::E1MaskBit,
    Pending::E2MaskBit,       Pending::ResetOverexposure, Pending::AutoSpan,   Pending::SonicDelay,
    Pending::ClockAdjustment, Pending::LoggerClock, Pending::LoggerParameters, Pending::LoggerRamRead,
    Pending::LoggerPause,     Pending::LoggerRecordDump,
};

// A request raised again before it is served is served once, with its last argument.
struct PendingCommands {
    static constexpr int kCount = 19;
    std::array<int, kCount + 1> flag{}; // index 1..19; 0 idle, 1 requested
    std::array<int, kCount + 1> arg{};

    static constexpr std::size_t slot(Pending p) { return static_cast<std::size_t>(p); }

    void raise(Pending p, int argument = 0) { raise(static_cast<int>(p), argument); }
    bool isSet(Pending p) const { return flag[slot(p)] != 0; }
    int argument(Pending p) const { return arg[slot(p)]; }
    // Clears the request and gives its argument; nothing when it was not raised.
    std::optional<int> take(Pending p)
    {
        if (!isSet(p))
            return std::nullopt;
        flag[slot(p)] = 0;
        return arg[slot(p)];
    }

    // By slot number, for the logger, which names its own requests (15 .. 19).
    void raise(int i, int argument = 0)
    {
        if (i < 1 || i > kCount)
            return;
        flag[static_cast<std::size_t>(i)] = 1;
        arg[static_cast<std::size_t>(i)] = argument;
    }
    bool isSet(int i) const { return i >= 1 && i <= kCount && flag[static_cast<std::size_t>(i)] != 0; }
    int count() const
    {
        int n = 0;
        for (int i = 1; i <= kCount; ++i)
            n += flag[static_cast<std::size_t>(i)] != 0 ? 1 : 0;
        return n;
    }
};

} // namespace orvant
