#pragma once

// A client's view of the line, written from the frame table and kept apart from
// the application's encoder so the emulator is checked against the table itself.

#include "sim/SimDevice.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace simtest {

using orvant::SimDevice;
using orvant::SimTime;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Line bytes F1..F4 of command (c1, c2, c3); F4 goes on the line first.
inline std::array<std::uint8_t, 4> encode(int c1, int c2, int c3)
{
    auto b = [](int v) { return static_cast<std::uint8_t>(v); };
    return {b(((c1 + c2 + c3) & 15) * 16 + (c1 & 12) + 1), b((c1 & 3) * 64 + (c2 >> 4) * 4 + 1),
            b((c2 & 15) * 16 + (c3 >> 6) * 4 + 1), b((c3 & 63) * 4 + 1)};
}

// Everything the device has put out by `t`.
inline Bytes drain(SimDevice& d, SimTime t)
{
    Bytes out;
    while (auto b = d.takeOutput(t))
        out.push_back(*b);
    return out;
}

// Sends F4, F3, F2, F1 at time t (line timing off) and returns all output.
inline Bytes sendFrame(SimDevice& d, const std::array<std::uint8_t, 4>& f, SimTime t)
{
    for (int i = 3; i >= 0; --i)
        d.receive(f[static_cast<std::size_t>(i)], t);
    return drain(d, t);
}

inline Bytes transact(SimDevice& d, int c1, int c2, int c3, SimTime t)
{
    return sendFrame(d, encode(c1, c2, c3), t);
}

// Echo and acknowledgement of each line byte, as a well-behaved device sends them.
inline Bytes echoesAndAcks(const std::array<std::uint8_t, 4>& f)
{
    return {f[3], 4, f[2], 3, f[1], 2, f[0], 1};
}

inline Bytes expectedExchange(int c1, int c2, int c3, const Bytes& reply)
{
    Bytes b = echoesAndAcks(encode(c1, c2, c3));
    b.insert(b.end(), reply.begin(), reply.end());
    return b;
}

// A memory read through the line; nothing when the exchange is not a clean one.
inline std::optional<std::uint8_t> readLoc(SimDevice& d, int address, SimTime t)
{
    const int hi = (address >> 8) & 0xFF, lo = address & 0xFF;
    const Bytes out = transact(d, 0, hi, lo, t);
    const Bytes head = echoesAndAcks(encode(0, hi, lo));
    if (out.size() != 10 || !std::equal(head.begin(), head.end(), out.begin()) || out[8] != 255 - out[9])
        return std::nullopt;
    return out[8];
}

inline int readLoc16(SimDevice& d, int address, SimTime t)
{
    const auto hi = readLoc(d, address, t);
    const auto lo = readLoc(d, address + 1, t);
    return hi && lo ? *hi * 256 + *lo : -1;
}

} // namespace simtest
