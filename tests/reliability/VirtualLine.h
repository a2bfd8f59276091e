#pragma once

// The emulator on a serial line that runs on virtual time. Waiting for a byte
// moves the clock straight to the byte's arrival (or to the time-out), and the
// link's pauses move it on without sleeping, so a failing exchange with its
// half-second time-outs costs microseconds: enough to try every fault at every
// byte of every transaction. The device paces its bytes as a 2400 baud line.

#include "link/SerialPort.h"
#include "sim/SimDevice.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace reliability {

class VirtualLine : public orvant::SerialPort {
public:
    VirtualLine(orvant::SimDevice& device, orvant::SimTime start) : device_(device), now_(start)
    {
        device_.setLineTiming(true);
    }

    bool open(const QString&, int baud) override
    {
        device_.setBaud(baud);
        open_ = true;
        return true;
    }
    void close() override
    {
        open_ = false;
        // What had reached the port is lost with it; bytes still on the wire are not.
        device_.discardOutput(now_);
    }
    bool isOpen() const override { return open_; }
    bool writeByte(std::uint8_t b) override
    {
        if (!open_)
            return false;
        ++written_;
        if (silentFrom_ > 0 && written_ >= silentFrom_)
            device_.setSilent(true);
        device_.receive(b, now_);
        return true;
    }
    std::optional<std::uint8_t> waitByte(int ms, orvant::WaitStyle) override
    {
        const orvant::SimTime deadline = now_ + std::chrono::milliseconds(std::max(ms, 0));
        while (open_) {
            if (auto b = device_.takeOutput(now_)) {
                ++taken_;
                return b;
            }
            const auto due = device_.nextOutputDue();
            if (!due || *due > deadline || *due <= now_)
                break;
            now_ = *due;
        }
        now_ = std::max(now_, deadline);
        return std::nullopt;
    }
    void discardInput() override { device_.discardOutput(now_); }
    std::chrono::steady_clock::time_point now() const override { return now_; }
    void sleep(std::chrono::milliseconds ms, orvant::WaitStyle) override { now_ += ms; }

    // The device stops hearing and answering from the client's nth byte on (0: never).
    void silentFromByte(long n) { silentFrom_ = n; }
    void countFromHere()
    {
        written_ = 0;
        taken_ = 0;
    }
    long written() const { return written_; } // bytes the client sent
    long taken() const { return taken_; }     // bytes the client received

private:
    orvant::SimDevice& device_;
    orvant::SimTime now_;
    bool open_ = false;
    long written_ = 0;
    long taken_ = 0;
    long silentFrom_ = 0;
};

} // namespace reliability
