#pragma once

#include "sim/SimFault.h"
#include "sim/SimModels.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace orvant {

using SimClock = std::chrono::steady_clock;
using SimTime = SimClock::time_point;

// The detector's side of the serial line.
//
// The client sends a command as four line bytes, F4 first. The device echoes
// every byte and then acknowledges it with its position (4 for the first byte
// received, then 3, 2, 1). After the fourth it unpacks the 24-bit payload
// (check nibble, command 4 bits, two data bytes), drops the frame silently when
// the check nibble or a byte's marker bits are wrong, and otherwise runs the
// command and queues its reply bytes.
//
// Time is passed in by the caller (the port or the pty server uses the steady
// clock, tests use any time they like), so every behaviour that depends on time
// (the inter-byte gap, line pacing, delays, the live values) is deterministic.
class SimDevice {
public:
    // A command handler gets the two data bytes and the time the frame was
    // complete; it returns the reply bytes (none: the device stays quiet).
    using CommandHandler =
        std::function<std::vector<std::uint8_t>(SimDevice&, std::uint8_t c2, std::uint8_t c3, SimTime at)>;

    // How the device writes an acknowledgement: the bare position (1..4), or the
    // position in line-byte form (position x 4 + 1), which clients also accept.
    enum class AckStyle { Plain, Framed };

    // A frame whose bytes are further apart than this is abandoned; the next
    // byte starts a new frame.
    static constexpr std::chrono::milliseconds kFrameGap{250};

    explicit SimDevice(SimModel model, SimTime start = SimClock::now());

    SimModel model() const { return model_; }
    const SimModelInfo& info() const { return simModelInfo(model_); }

    // --- the line --------------------------------------------------------
    // A byte from the client, put on the line at `now`.
    void receive(std::uint8_t byte, SimTime now);
    // The next output byte if it has fully arrived at the client by `now`
    // (with an adapter latency, once the adapter has passed it on).
    std::optional<std::uint8_t> takeOutput(SimTime now);
    // When the next output byte will have arrived, if there is one.
    std::optional<SimTime> nextOutputDue() const;
    // Drops the output bytes that have arrived by `now` (SimTime::max(): all of them).
    void discardOutput(SimTime now);
    std::size_t pendingOutput() const { return output_.size(); }

    // Line pacing: off by default (every byte is there at once). When on, every
    // byte occupies its line for 10 bit times at `baud`.
    void setLineTiming(bool on) { timing_ = on; }
    bool lineTiming() const { return timing_; }
    void setBaud(int baud);
    int baud() const { return baud_; }
    std::chrono::nanoseconds byteTime() const;

    // A USB serial adapter between the device and the client: its chip holds
    // what it receives from the line until its latency timer runs out (or a
    // USB packet fills), so a reader waits up to that long for a byte that is
    // already off the wire. The emulator takes the worst case: every byte the
    // device sends reaches the client `latency` after it has come off the
    // line. The line itself keeps its pace; bytes sent to the device are not
    // delayed (the host sends them at once). 0, the default: no adapter.
    void setAdapterLatency(std::chrono::milliseconds latency) { latency_ = std::max(latency, std::chrono::milliseconds(0)); }

    void setAckStyle(AckStyle style) { ackStyle_ = style; }

    // --- commands --------------------------------------------------------
    // Replaces the handler of command code 0..15 (an empty handler: the
    // command is ignored). Codes 0 (read), 1 (write by settings offset) and
    // 2 (live-data handshake) are installed by the constructor.
    void setCommandHandler(std::uint8_t code, CommandHandler handler);

    // --- memory ----------------------------------------------------------
    std::uint8_t peek(std::uint16_t address) const { return mem_[address]; }
    void poke(std::uint16_t address, std::uint8_t value) { mem_[address] = value; }
    // What a read command returns at `at`: the live registers are brought up
    // to date first.
    std::uint8_t readMemory(std::uint16_t address, SimTime at);
    // A write by settings offset, as command 1 does it.
    void writeSetting(std::uint8_t offset, std::uint8_t value);
    // Recomputes the live registers for time `at` (unless frozen).
    void updateLive(SimTime at);
    // Frozen live registers keep whatever was poked into them.
    void setLiveFrozen(bool frozen) { liveFrozen_ = frozen; }
    // A sensor that now and then reports out of range: every nth read of the
    // 16-bit reading (its high byte at 0x9D, then its low byte) gives the marker
    // 0xFFFF, which the program drops. 0, the default: never.
    void setOverRangeEvery(int n) { overRangeEvery_ = n > 0 ? n : 0; }
    SimTime startTime() const { return start_; }

    // --- calibration (SimCalibration.cpp) -----------------------------------
    // Reference gas on the sensor for an auto-span: the gas level is held so that
    // the reading is perSpan x span + offset (an 8-bit reading stops at 255). A
    // new span shows in the reading `settle` after the write that stored it.
    struct ReferenceGas {
        double perSpan = 0.5;
        double offset = 0;
        std::chrono::milliseconds settle{0};
    };
    void setReferenceGas(std::optional<ReferenceGas> gas);
    const std::optional<ReferenceGas>& referenceGas() const { return referenceGas_; }
    // The comms resolution (the device's measure of its own clock) wanders by up
    // to `counts` either way from one read to the next.
    void setCommsJitter(int counts) { commsJitter_ = std::max(0, counts); }
    // Where this model keeps its comms resolution.
    std::uint16_t commsResolutionAddress() const;

    // --- writes taken ----------------------------------------------------
    // Every command that stored something counts one: a settings write, a
    // logger parameter pair, a word of a program page. A test reads it to show
    // that a refused or dry run left the device alone.
    long writeCount() const { return writes_; }
    void countWrite();
    // Hears of each write taken, with the new count (orvant-sim --write-count).
    void setWriteObserver(std::function<void(long)> observer) { writeObserver_ = std::move(observer); }

    // --- faults ----------------------------------------------------------
    void addFault(const SimFault& fault);
    void clearFaults();
    // A silent device hears nothing and answers nothing.
    void setSilent(bool silent);
    bool silent() const { return silent_; }
    void setRandomSeed(std::uint32_t seed) { rng_.seed(seed); }

private:
    struct OutByte {
        std::uint8_t value;
        SimTime due;
    };
    struct ArmedFault {
        SimFault fault;
        int remaining; // matching bytes still to pass before a one-shot fires
    };

    void send(std::uint8_t value, SimByteKind kind, SimTime ready);
    void completeFrame(SimTime at);
    std::uint8_t ackByte(int position) const;

    std::vector<std::uint8_t> readCommand(std::uint8_t c2, std::uint8_t c3, SimTime at);
    std::vector<std::uint8_t> writeCommand(std::uint8_t c2, std::uint8_t c3, SimTime at);
    // The span the sensor output shows at `at` while reference gas is on.
    int settledSpan(SimTime at);
    // Device reactions to a settings write that go beyond storing the byte.
    void reactToSetting(std::uint8_t offset, std::uint8_t value);
    // A read as the device answers it: live registers and measurement noise.
    std::uint8_t answerRead(std::uint16_t address, SimTime at);

    SimModel model_;
    SimTime start_;
    std::vector<std::uint8_t> mem_;
    bool liveFrozen_ = false;
    int overRangeEvery_ = 0;
    int readingReads_ = 0;
    bool overRangeNow_ = false;

    std::array<std::uint8_t, 4> frame_{}; // in arrival order: F4, F3, F2, F1
    int frameLength_ = 0;
    SimTime lastByteAt_{};

    std::deque<OutByte> output_;
    SimTime inputLineFree_{};
    SimTime outputLineFree_{};
    bool timing_ = false;
    int baud_ = 2400;
    std::chrono::milliseconds latency_{0};
    AckStyle ackStyle_ = AckStyle::Plain;

    std::array<CommandHandler, 16> handlers_;

    long writes_ = 0;
    std::function<void(long)> writeObserver_;

    std::vector<ArmedFault> faults_;
    bool silent_ = false;
    std::mt19937 rng_{1};

    struct SpanWrite {
        SimTime at;
        std::uint8_t span;
    };
    std::optional<ReferenceGas> referenceGas_;
    std::deque<SpanWrite> spanWrites_; // written, not yet settled
    int settledSpan_ = 0;
    int commsJitter_ = 0;
};

} // namespace orvant
