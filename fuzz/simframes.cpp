// The emulator's side of the line (orvant-sim, and the in-process emulator the
// tests and the window's demo use): bytes from a client arrive with any timing,
// including pauses that abandon a frame, silent spells, line pacing at any baud
// rate and clock jumps of hours. Whatever arrives, the device echoes each byte
// and acknowledges its position in the frame, and answers only a frame whose
// four bytes carry their marker bits and a matching check nibble, with the
// reply that frame's command calls for.

#include "FuzzKit.h"

#include "link/Link.h"
#include "sim/SimDevice.h"

#include <deque>
#include <span>
#include <vector>

using namespace orvant;

namespace {

// What one receive() put on the output line, in order, as the client takes it.
struct Group {
    std::uint8_t input = 0;
    std::size_t count = 0;  // bytes queued by this receive
    bool silent = false;
    bool resetFrame = false; // the silent switch was flipped: any partial frame is gone
    int gap = -1;            // 1: a pause long enough to abandon a frame, 0: not, -1 unknown (line pacing)
    std::vector<std::uint8_t> got;
};

// The client's view: checks each group once all its bytes have been taken.
class Checker {
public:
    explicit Checker(SimDevice::AckStyle style) : style_(style) {}

    void check(const Group& g)
    {
        if (g.resetFrame) {
            inFrame_ = 0;
            return;
        }
        if (g.silent) {
            FUZZ_CHECK(g.count == 0);
            return;
        }
        FUZZ_CHECK(g.count >= 2 && g.got.size() == g.count);
        FUZZ_CHECK(g.got[0] == g.input);
        const int position = ackPosition(g.got[1]);
        FUZZ_CHECK(position >= 1 && position <= 4);
        // The first byte of a frame is acknowledged 4, the next ones 3, 2, 1; a
        // pause past the frame gap starts over.
        const int continued = 4 - inFrame_;
        if (g.gap == 1 || inFrame_ == 0)
            FUZZ_CHECK(position == 4);
        else if (g.gap == 0)
            FUZZ_CHECK(position == continued);
        else
            FUZZ_CHECK(position == continued || position == 4);
        if (position == 4)
            inFrame_ = 0;
        frame_[static_cast<std::size_t>(inFrame_)] = g.input;
        ++inFrame_;
        const std::span<const std::uint8_t> reply(g.got.data() + 2, g.got.size() - 2);
        if (position != 1) {
            FUZZ_CHECK(reply.empty());
            return;
        }
        inFrame_ = 0;
        checkReply(reply);
    }

private:
    int ackPosition(std::uint8_t ack) const
    {
        if (style_ == SimDevice::AckStyle::Plain)
            return ack;
        return (ack & 3) == 1 ? ack >> 2 : -1;
    }

    // The frame as received: F4, F3, F2, F1, six payload bits each after the
    // marker bits (bit 0 set, bit 1 clear); F1's top nibble is the check.
    void checkReply(std::span<const std::uint8_t> reply)
    {
        bool marked = true;
        std::uint32_t word = 0;
        for (int i = 3; i >= 0; --i) {
            const std::uint8_t b = frame_[static_cast<std::size_t>(i)];
            marked = marked && (b & 3) == 1;
            word = word << 6 | static_cast<std::uint32_t>(b >> 2);
        }
        const int check = static_cast<int>(word >> 20 & 15);
        const int c1 = static_cast<int>(word >> 16 & 15);
        const int c2 = static_cast<int>(word >> 8 & 255);
        const int c3 = static_cast<int>(word & 255);
        if (!marked || ((c1 + c2 + c3) & 15) != check) {
            FUZZ_CHECK(reply.empty());
            return;
        }
        // The client's encoder makes exactly this frame of the command.
        RecordedMessages messages;
        Link link(messages);
        link.commandBuffer = {0, static_cast<std::uint8_t>(c1), static_cast<std::uint8_t>(c2), static_cast<std::uint8_t>(c3)};
        link.EncodeFrame();
        for (int i = 1; i <= 4; ++i)
            FUZZ_CHECK(link.frameBuffer[static_cast<std::size_t>(i)] == frame_[static_cast<std::size_t>(4 - i)]);

        const auto is = [&](std::initializer_list<int> bytes) {
            return reply.size() == bytes.size() && std::equal(reply.begin(), reply.end(), bytes.begin());
        };
        const bool pair = reply.size() == 2;
        const bool complemented = pair && reply[1] == 255 - reply[0];
        switch (c1) {
        case 0: FUZZ_CHECK(complemented); break;                           // read
        case 1: FUZZ_CHECK(is({c2, c3})); break;                           // write by settings offset
        case 2: FUZZ_CHECK(is({0x06, 0xF9})); break;                       // live-data handshake
        case 4: FUZZ_CHECK(is({c2, c3})); break;                           // logger pointer
        case 5: FUZZ_CHECK(is({6, 249})); break;                           // logger write
        case 7:                                                            // logger controls
            if (c2 == 0)
                FUZZ_CHECK(is({134, 121}));
            else if (c2 == 1)
                FUZZ_CHECK(pair);
            else if (c2 <= 4)
                FUZZ_CHECK(is({6, 249}));
            else
                FUZZ_CHECK(reply.empty());
            break;
        case 8: {                                                          // logger page: 32 bytes and their sum
            FUZZ_CHECK(reply.size() == 34);
            unsigned sum = 0;
            for (int i = 0; i < 32; ++i)
                sum += reply[static_cast<std::size_t>(i)];
            FUZZ_CHECK((sum & 0xFFFF) == unsigned(reply[32]) * 256 + reply[33]);
            break;
        }
        case 10:
        case 11:                                                           // logger date and time words
            FUZZ_CHECK(pair);
            if (c2 != 0 || c3 != 0)
                FUZZ_CHECK(is({c2, c3}));
            break;
        case 12: FUZZ_CHECK(complemented); break;                          // logger controller byte
        case 13: FUZZ_CHECK(reply.empty() || pair); break;                 // program word
        case 14:                                                           // programming mode
            if (c2 >> 4 == 0)
                FUZZ_CHECK(is({0x0E, 0xF1}));
            else if (c2 >> 4 == 7)
                FUZZ_CHECK(is({0xF1, 0x0E}));
            else
                FUZZ_CHECK(reply.empty() || pair);
            break;
        default: FUZZ_CHECK(reply.empty()); break;                         // 3, 6, 9, 15: no such command
        }
    }

    SimDevice::AckStyle style_;
    std::array<std::uint8_t, 4> frame_{};
    int inFrame_ = 0;
};

constexpr int kBauds[] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 115200};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzkit::Input in(data, size);
    const auto& models = simModels();
    const SimModel model = models[in.byte() % models.size()].model;
    const std::uint8_t setup = in.byte();
    const auto style = setup & 2 ? SimDevice::AckStyle::Framed : SimDevice::AckStyle::Plain;

    const SimTime start{std::chrono::hours(1000)};
    SimDevice device(model, start);
    device.setAckStyle(style);
    device.setLineTiming(setup & 1);
    device.setBaud(kBauds[setup >> 2 & 7]);

    SimTime now = start;
    std::deque<Group> groups;
    Checker checker(style);
    // When the device heard its last byte, if known (not with line pacing).
    SimTime lastArrival{};
    bool arrivalKnown = false;
    std::optional<SimTime> lastDue;

    const auto takeOne = [&](SimTime at) {
        const auto due = device.nextOutputDue();
        const auto b = device.takeOutput(at);
        FUZZ_CHECK(b.has_value() == (due && *due <= at));
        if (!b)
            return false;
        // Bytes leave the line in order.
        FUZZ_CHECK(!lastDue || *lastDue <= *due);
        lastDue = due;
        while (!groups.empty() && groups.front().got.size() == groups.front().count) {
            checker.check(groups.front());
            groups.pop_front();
        }
        FUZZ_CHECK(!groups.empty());
        groups.front().got.push_back(*b);
        return true;
    };

    const auto receiveOne = [&](std::uint8_t b, std::chrono::milliseconds pause) {
        now += pause;
        Group g;
        g.input = b;
        g.silent = device.silent();
        if (!device.lineTiming() && arrivalKnown)
            g.gap = now - lastArrival > SimDevice::kFrameGap ? 1 : 0;
        const std::size_t before = device.pendingOutput();
        device.receive(b, now);
        g.count = device.pendingOutput() - before;
        if (!g.silent) {
            lastArrival = now;
            arrivalKnown = !device.lineTiming();
        }
        groups.push_back(g);
    };

    while (!in.empty()) {
        const std::uint8_t op = in.byte();
        const int arg = op >> 2;
        switch (op & 3) {
        case 0:
        case 1:
            // A byte from the client after a pause of 0 to 504 ms.
            receiveOne(in.byte(), std::chrono::milliseconds(arg * 8));
            break;
        case 2:
            // The client reads what has arrived by a little later.
            now += std::chrono::milliseconds(arg);
            while (takeOne(now)) {
            }
            break;
        case 3:
            switch (arg & 7) {
            case 0: now += std::chrono::seconds(in.word()); break; // up to 18 hours idle
            case 1: {
                Group g;
                g.resetFrame = true;
                groups.push_back(g);
                device.setSilent(!device.silent());
                break;
            }
            case 2:
                device.setLineTiming(!device.lineTiming());
                arrivalKnown = false;
                break;
            case 3:
                device.setBaud(kBauds[arg >> 3 & 7]);
                arrivalKnown = false;
                break;
            case 4: {
                // A whole frame as a client makes it, 10 ms a byte: the command
                // and its data from the input, the check nibble right or not.
                const int c1 = in.byte() & 15;
                const int c2 = in.byte();
                const int c3 = in.byte();
                const int check = ((c1 + c2 + c3) & 15) ^ (arg >> 3 & 1);
                const std::uint8_t frame[4] = {
                    static_cast<std::uint8_t>((c3 & 63) * 4 + 1),
                    static_cast<std::uint8_t>((c2 & 15) * 16 + (c3 >> 6) * 4 + 1),
                    static_cast<std::uint8_t>((c1 & 3) * 64 + (c2 >> 4) * 4 + 1),
                    static_cast<std::uint8_t>(check * 16 + (c1 & 12) + 1),
                };
                for (const std::uint8_t b : frame)
                    receiveOne(b, std::chrono::milliseconds(10));
                break;
            }
            default: now += std::chrono::microseconds(arg * 97); break;
            }
            break;
        }
    }
    while (takeOne(SimTime::max())) {
    }
    FUZZ_CHECK(device.pendingOutput() == 0);
    for (const Group& g : groups)
        checker.check(g);
    return 0;
}
