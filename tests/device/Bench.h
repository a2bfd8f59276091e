#pragma once

// A detector wired to the in-process emulator through a tap that records every
// command the program puts on the line, so tests can say what was (and was not)
// read or written.

#include "device/Detector.h"
#include "link/Link.h"
#include "link/Messages.h"
#include "sim/SimPort.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace devtest {

using namespace orvant;

struct Command {
    int c1 = 0;
    int c2 = 0;
    int c3 = 0;
    int address() const { return c2 * 256 + c3; }
    bool isRead() const { return c1 == 0; }
    bool isWrite() const { return c1 == 1; }
    bool operator==(const Command&) const = default;
};

// Forwards everything to the emulator's port and decodes the line bytes it passes
// (F4 first) back into commands, independently of the link's encoder.
class TapPort : public SerialPort {
public:
    explicit TapPort(SerialPort& inner) : inner_(inner) {}

    bool open(const QString& path, int baud) override
    {
        ++opens;
        return inner_.open(path, baud);
    }
    void close() override
    {
        ++closes;
        inner_.close();
    }
    bool isOpen() const override { return inner_.isOpen(); }
    bool writeByte(std::uint8_t b) override
    {
        partial_.push_back(b);
        if (partial_.size() == 4) {
            // Payload bits 7..2 of F1, F2, F3, F4: check nibble, C1, C2, C3.
            unsigned word = 0;
            for (int i = 3; i >= 0; --i)
                word = word * 64 + (partial_[static_cast<std::size_t>(i)] >> 2);
            const Command c{static_cast<int>((word >> 16) & 15u), static_cast<int>((word >> 8) & 255u),
                            static_cast<int>(word & 255u)};
            commands.push_back(c);
            partial_.clear();
            if (onCommand)
                onCommand(c);
        }
        return inner_.writeByte(b);
    }
    std::optional<std::uint8_t> waitByte(int ms, WaitStyle style) override { return inner_.waitByte(ms, style); }
    void discardInput() override
    {
        // The link clears stale input before every frame: a new frame starts here.
        partial_.clear();
        inner_.discardInput();
    }

    std::vector<Command> commands;
    std::function<void(const Command&)> onCommand; // runs as the frame's last byte is sent
    int opens = 0;
    int closes = 0;

private:
    SerialPort& inner_;
    std::vector<std::uint8_t> partial_;
};

struct Bench {
    explicit Bench(SimModel model) : sim(model), tap(sim), link(messages), detector(link)
    {
        // Live registers hold exactly what a test pokes into them.
        sim.device().setLiveFrozen(true);
        link.setPort(&tap);
        link.setPortName(QStringLiteral("COM1"), QStringLiteral("sim"));
        link.pacing = 0;
        link.OpenPort();
        tap.opens = 0;
        tap.closes = 0;
    }

    SimDevice& device() { return sim.device(); }
    const DeviceView& view() const { return detector.view(); }
    void poke(int address, int value)
    {
        device().poke(static_cast<std::uint16_t>(address), static_cast<std::uint8_t>(value));
    }
    int peek(int address) const { return sim.device().peek(static_cast<std::uint16_t>(address)); }
    // The settings block 0x8C.. as the device holds it.
    std::vector<int> settings() const
    {
        std::vector<int> s;
        for (int a = 0x8C; a <= 0x95; ++a)
            s.push_back(peek(a));
        return s;
    }
    std::vector<Command> writes() const
    {
        std::vector<Command> w;
        for (const auto& c : tap.commands)
            if (c.isWrite())
                w.push_back(c);
        return w;
    }
    std::vector<int> readAddresses() const
    {
        std::vector<int> r;
        for (const auto& c : tap.commands)
            if (c.isRead())
                r.push_back(c.address());
        return r;
    }
    bool readsAddress(int address) const
    {
        for (int a : readAddresses())
            if (a == address)
                return true;
        return false;
    }
    void identify()
    {
        detector.IdentifyDevice();
        tap.commands.clear();
    }

    RecordedMessages messages;
    SimPort sim;
    TapPort tap;
    Link link;
    Detector detector;
};

} // namespace devtest
