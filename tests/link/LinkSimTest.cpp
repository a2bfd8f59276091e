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

TEST_F(LinkOnSim, DroppedAcknowledgementFailsAndTheLinkRecovers)
{
    port.device().poke(0x8D, 0x42);
    port.device().addFault(SimFault::once(SimFaultAction::Drop, SimByteKind::Ack, 2));
    int address = 0x8D;
    std::uint8_t value = 0;
    EXPECT_EQ(link.ReadLoc(address, value), kFail);
    link.ReportReadError();
    EXPECT_EQ(states, QStringList{"Error during read"});
    EXPECT_TRUE(link.portOpen()) << "the port is closed and opened again";

    // The device threw away the half frame; the next transaction goes through.
    link.WaitABit(300);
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
