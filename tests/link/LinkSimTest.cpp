// The link against the emulator: the same failure paths a technician meets on
// a real line, produced by the emulator's fault injection.
#include "link/Link.h"
#include "sim/SimPort.h"

#include <gtest/gtest.h>

using namespace orvant;

namespace {

struct LinkOnSim : ::testing::Test {
    RecordedMessages messages;
    SimPort port{SimModel::Axilon};
    Link link{messages};
    QStringList states;

    void SetUp() override
    {
        link.setPort(&port);
        link.setPortName("COM1", "sim");
        link.statusText = [this](const QString& s) { states << s; };
        ASSERT_EQ(link.OpenPort(), kOk);
    }
};

} // namespace

// A transaction abandoned half-way leaves the device holding part of a frame;
// the next frame, sent at once, must not be taken as the rest of it.
TEST_F(LinkOnSim, OneFaultCostsOneTransaction)
{
    struct Case {
        const char* what;
        SimFault fault;
    };
    const Case cases[] = {
        {"dropped acknowledgement", SimFault::once(SimFaultAction::Drop, SimByteKind::Ack, 2)},
        {"wrong acknowledgement", SimFault::once(SimFaultAction::WrongAck, SimByteKind::Ack, 2)},
        {"corrupted echo", SimFault::once(SimFaultAction::Corrupt, SimByteKind::Echo, 2)},
        {"dropped reply byte", SimFault::once(SimFaultAction::Drop, SimByteKind::Reply, 1)},
    };
    port.device().poke(0x8D, 0x42);
    port.device().poke(0x8E, 0x64);
    for (const Case& c : cases) {
        port.device().addFault(c.fault);
        int address = 0x8D;
        std::uint8_t value = 0;
        EXPECT_EQ(link.ReadLoc(address, value), kFail) << c.what;
        // No pause by the caller: the link keeps the line quiet itself.
        address = 0x8E;
        ASSERT_EQ(link.ReadLoc(address, value), kOk) << c.what;
        EXPECT_EQ(value, 0x64) << c.what;
    }

    // A failure followed by the usual error report (close and reopen) recovers too.
    port.device().addFault(SimFault::once(SimFaultAction::WrongAck, SimByteKind::Ack, 3));
    int address = 0x8D;
    std::uint8_t value = 0;
    EXPECT_EQ(link.ReadLoc(address, value), kFail);
    link.ReportReadError();
    EXPECT_EQ(states, QStringList{"Error during read"});
    EXPECT_TRUE(link.portOpen()) << "the port is closed and opened again";
    ASSERT_EQ(link.ReadLoc(address, value), kOk);
    EXPECT_EQ(value, 0x42);
}

TEST_F(LinkOnSim, ReadsAndWritesThroughTheDevice)
{
    int address = -2;
    std::uint8_t value = 0;
    ASSERT_EQ(link.ReadLoc(address, value), kOk);
    EXPECT_EQ(address, 0xFFFE);
    EXPECT_EQ(value, port.device().peek(0xFFFE));

    ASSERT_EQ(link.WriteLoc(6, 150), kOk);
    EXPECT_EQ(port.device().peek(0x92), 150);

    Link::Reply reply{};
    ASSERT_EQ(link.AXCommand(2, 1, 0, reply), kOk);
    EXPECT_EQ(reply[1], 0x06);
    EXPECT_EQ(reply[2], 0xF9);
}

TEST_F(LinkOnSim, LateByteFromAFailedExchangeIsNotTakenAsAnEcho)
{
    // The reply's second byte arrives after the client gave up; the next
    // frame must not read it as the echo of its first byte.
    port.device().addFault(SimFault::once(SimFaultAction::Delay, SimByteKind::Reply, 2).withDelay(std::chrono::milliseconds(700)));
    int address = 0x8C;
    std::uint8_t value = 0;
    EXPECT_EQ(link.ReadLoc(address, value), kFail);
    link.WaitABit(300); // the late byte is now waiting in the input
    EXPECT_EQ(link.ReadLoc(address, value), kOk);
    EXPECT_EQ(value, port.device().peek(0x8C));
}

TEST_F(LinkOnSim, SilentDeviceFailsEveryTransaction)
{
    port.device().setSilent(true);
    int address = 0x8C;
    std::uint8_t value = 0;
    EXPECT_EQ(link.ReadLoc(address, value), kFail);
    EXPECT_EQ(link.WriteLoc(0, 1), kFail);
}
