#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace orvant {

// What a device output byte is, as seen by fault selection. A reply to a
// command that stored something (a setting, a logger parameter pair, a word of
// a program page) is a WriteReply; a Reply fault counts and selects those too,
// a WriteReply fault only those, so a test can break the line in the middle of
// a run of writes whatever was read before them.
enum class SimByteKind { Echo, Ack, Reply, Any, WriteReply };

// What happens to a selected byte.
enum class SimFaultAction {
    Drop,     // never sent
    Corrupt,  // sent with bits flipped (XOR corruptMask)
    Delay,    // sent `delay` later; everything behind it on the line waits too
    WrongAck, // an acknowledgement carrying another position (only acknowledgements)
};

// One injected fault. Either one-shot ("the nth matching byte from now on",
// nth >= 1) or random (nth == 0: every matching byte with `probability`).
struct SimFault {
    SimFaultAction action = SimFaultAction::Drop;
    SimByteKind kind = SimByteKind::Any;
    int nth = 1;
    double probability = 0.0;
    std::chrono::milliseconds delay{600};
    std::uint8_t corruptMask = 0x10;

    static SimFault once(SimFaultAction action, SimByteKind kind, int nth = 1)
    {
        SimFault f;
        f.action = action;
        f.kind = action == SimFaultAction::WrongAck ? SimByteKind::Ack : kind;
        f.nth = nth;
        return f;
    }
    static SimFault random(SimFaultAction action, SimByteKind kind, double probability)
    {
        SimFault f = once(action, kind, 0);
        f.probability = probability;
        return f;
    }
    SimFault& withDelay(std::chrono::milliseconds d)
    {
        delay = d;
        return *this;
    }
};

// Text form used on the orvant-sim command line:
//   drop:KIND:WHEN   corrupt:KIND:WHEN   delay:KIND:WHEN[:MS]   wrong-ack:WHEN
// KIND is echo, ack, reply, write (the reply to a write) or any; WHEN is N (the Nth such byte, once) or pX
// (each such byte with probability X, 0 < X <= 1). The delay defaults to 600 ms.
// On a malformed spec returns nothing and puts the reason into *error.
std::optional<SimFault> parseSimFault(const QString& spec, QString* error = nullptr);

} // namespace orvant
