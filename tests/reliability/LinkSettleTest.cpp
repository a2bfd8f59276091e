// After a failed exchange, bytes the device still sends late (a delayed echo or
// reply) must not be taken as part of the next exchange: one fault costs one
// transaction, however late the stray byte comes.

#include "VirtualLine.h"

#include "link/Link.h"
#include "link/Messages.h"

#include <gtest/gtest.h>

using namespace orvant;
using reliability::VirtualLine;

namespace {

struct Line {
    Line() : device(SimModel::Gorvane, start), port(device, start), link(messages)
    {
        link.pacing = 0;
        link.setPort(&port);
        link.setPortName(QStringLiteral("COM1"), QStringLiteral("virtual"));
        link.OpenPort();
    }
    bool readFFFE(std::uint8_t& value)
    {
        int address = 0xFFFE;
        return link.ReadLoc(address, value) == kOk;
    }
    SimTime start = SimTime{} + std::chrono::hours(1);
    SimDevice device;
    VirtualLine port;
    RecordedMessages messages;
    Link link;
};

} // namespace

TEST(LinkSettle, ALateByteIsNotTakenAsTheNextEcho)
{
    struct Case {
        SimByteKind kind;
        int nth;
        int delayMs;
    };
    // Past the reply time-out, by a little and by nearly as much again: reply
    // bytes, the echo and the acknowledgement of the frame's last byte.
    for (const Case c : {Case{SimByteKind::Reply, 2, 600}, Case{SimByteKind::Reply, 1, 950},
                         Case{SimByteKind::Ack, 4, 700}, Case{SimByteKind::Echo, 4, 650}}) {
        SCOPED_TRACE(c.delayMs);
        Line l;
        l.device.addFault(SimFault::once(SimFaultAction::Delay, c.kind, c.nth).withDelay(std::chrono::milliseconds(c.delayMs)));
        std::uint8_t value = 0;
        EXPECT_FALSE(l.readFFFE(value));
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(l.readFFFE(value)) << "read " << i << " after the fault";
            EXPECT_EQ(value, l.device.peek(0xFFFE));
        }
    }
}

TEST(LinkSettle, ACleanLineCostsNoWait)
{
    Line l;
    std::uint8_t value = 0;
    ASSERT_TRUE(l.readFFFE(value));
    const auto before = l.port.now();
    ASSERT_TRUE(l.readFFFE(value));
    // 14 line bytes of 10 bits at 2400 baud: 58.3 ms, and no settling pause.
    EXPECT_LT(l.port.now() - before, std::chrono::milliseconds(60));
}
