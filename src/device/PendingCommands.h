#pragma once

#include <array>

namespace orvant {

// Requests recorded by button handlers and carried out by the polling tick, so that
// no click ever starts a second transaction while one is on the line.
//
//  1 store an entry (argument: entry index)   11 reset overexposure flag
//  2 peek                                     12 auto-span start
//  3 C mask bit (argument: bit)               13 sonic delay set
//  4 E1 mask bit (argument: bit)              14 system clock adjustment set
//  5 E2 mask bit (argument: bit)              15..19 logger services
//  6..10 not used
//
// A request raised again before it is served is served once, with its last argument.
struct PendingCommands {
    static constexpr int kCount = 19;
    std::array<int, kCount + 1> flag{}; // index 1..19; 0 idle, 1 requested
    std::array<int, kCount + 1> arg{};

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
