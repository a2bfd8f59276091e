/*
 * Drives Link through a scripted FakePort, so that each test controls every byte the device sends
 * back and can inspect every byte written. The fixture wires the fake port and a status-text
 * recorder into the link, then opens it. A transaction goes: the command is encoded into a frame,
 * the four line bytes are sent one at a time, each is checked against its echo and
 * acknowledgement, and the reply bytes are then read and checked. Free tests cover opening a real
 * port, the pacing formula, the hex helpers and the line-holding transaction guard.
 */
#include "FakePort.h"
#include "link/Link.h"
#include "link/NumberText.h"
#include "link/QtSerialPort.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace orvant;
using orvant::test::FakePort;

namespace {

struct LinkFixture : ::testing::Test {
    RecordedMessages messages;
    FakePort port;
    Link link{messages};
    QStringList states;

    void SetUp() override
    {
        link.setPort(&port);
        link.setPortName("COM3", "/dev/fake3");
        link.pacing = 0;
        link.statusText = [this](const QString& s) { states << s; };
        ASSERT_EQ(link.OpenPort(), kOk);
    }
};

// Reads the four line bytes back into the command as the device would.
std::array<unsigned, 4> decodeFrame(const std::array<std::uint8_t, 5>& f)
{
    // The four line bytes each carry six payload bits in bits 7..2, packed F1 first into a 24-bit
    // word: check nibble, command, then two bytes. Example: 0x61,0x05,0x21,0xD1 give 24,1,8,52, so
    // the word is 0x601234 and the nibble is 6, which is (0+0x12+0x34)&15.
    unsigned word = 0;
    for (int i = 1; i <= 4; ++i)
        word = word * 64 + (f[i] >> 2);
    return {word >> 20, (word >> 16) & 15u, (word >> 8) & 255u, word & 255u};
}

} // namespace

TEST_F(LinkFixture, FramesCarryTheCommandWithCheckNibble)
{
    struct Case {
        int c1, c2, c3;
        std::array<std::uint8_t, 4> line; // F1..F4
    };
    const Case cases[] = {
        {0, 0x12, 0x34, {0x61, 0x05, 0x21, 0xD1}},
        {0, 0x00, 0x00, {0x01, 0x01, 0x01, 0x01}},
        {1, 0xFF, 0xFF, {0xF1, 0x7D, 0xFD, 0xFD}},
        {14, 0xA5, 0x5A, {0xDD, 0xA9, 0x55, 0x69}},
    };
    for (const auto& c : cases) {
        link.commandBuffer = {0, std::uint8_t(c.c1), std::uint8_t(c.c2), std::uint8_t(c.c3)};
        link.EncodeFrame();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(link.frameBuffer[i + 1], c.line[i]) << "command " << c.c1 << " byte F" << i + 1;
    }

    // Every command survives the trip: bit 0 set, bit 1 clear, payload intact.
    for (int c1 = 0; c1 < 16; ++c1)
        for (int c2 = 0; c2 < 256; c2 += 17)
            for (int c3 = 0; c3 < 256; c3 += 13) {
                link.commandBuffer = {0, std::uint8_t(c1), std::uint8_t(c2), std::uint8_t(c3)};
                link.EncodeFrame();
                for (int i = 1; i <= 4; ++i)
                    ASSERT_EQ(link.frameBuffer[i] & 3, 1);
                const auto d = decodeFrame(link.frameBuffer);
                // The check nibble is the low four bits of the three command bytes' sum; wrapping
                // past 15 is expected.
                ASSERT_EQ(d[0], unsigned(c1 + c2 + c3) & 15u);
                ASSERT_EQ(d[1], unsigned(c1));
                ASSERT_EQ(d[2], unsigned(c2));
                ASSERT_EQ(d[3], unsigned(c3));
            }
}

TEST_F(LinkFixture, FrameIsSentLastByteFirstWithEchoAndAck)
{
    port.actAsDevice({0x5A, 0xA5});
    Link::Reply reply{};
    ASSERT_EQ(link.AXCommand(0, 0x12, 0x34, reply), kOk);
    // F4 goes first, so the fake device acknowledges it with 4 and F1 with 1.
    EXPECT_EQ(port.written, (std::vector<std::uint8_t>{0xD1, 0x21, 0x05, 0x61}));
    EXPECT_EQ(reply[1], 0x5A);
    EXPECT_EQ(reply[2], 0xA5);
}

TEST_F(LinkFixture, AcknowledgementRule)
{
    // The second byte sent is F3: the device may answer 3 plainly or in bits 7..2.
    struct Case {
        std::uint8_t ack;
        bool good;
    };
    // The accepted values are 3 itself, or values whose bits 7..2 hold 3: 13 and 12 both shift
    // right by two to 3. 16 shifts to 4 and is refused, as are 2 and 4.
    for (const auto& c : {Case{3, true}, Case{13, true}, Case{12, true}, Case{2, false}, Case{4, false},
                          Case{16, false}}) {
        port.written.clear();
        port.actAsDevice({0x5A, 0xA5}, [&](int pos) { return pos == 3 ? c.ack : std::uint8_t(pos); });
        Link::Reply reply{};
        EXPECT_EQ(link.AXCommand(0, 0x12, 0x34, reply), c.good ? kOk : kFail) << "ack " << int(c.ack);
        if (!c.good) {
            // Only F4 and F3 go out: the link stops at the first bad acknowledgement instead of
            // finishing the frame.
            EXPECT_EQ(port.written.size(), 2u) << "nothing is sent after a bad acknowledgement";
        }
    }
}

TEST_F(LinkFixture, WrongOrMissingEchoFailsAtOnce)
{
    // Each echo comes back with bit 7 flipped, so the very first byte already mismatches.
    port.onWrite = [&](std::uint8_t b) { port.input.push_back(std::uint8_t(b ^ 0x80)); };
    Link::Reply reply{};
    EXPECT_EQ(link.AXCommand(0, 1, 2, reply), kFail);
    EXPECT_EQ(port.written.size(), 1u);

    port.written.clear();
    // With no onWrite nothing is queued, and the fake's waitByte times out at once.
    port.onWrite = nullptr; // silent device
    EXPECT_EQ(link.AXCommand(0, 1, 2, reply), kFail);
    EXPECT_EQ(port.written.size(), 1u);
}

TEST_F(LinkFixture, StaleInputIsDiscardedBeforeAFrame)
{
    // These leftovers look like the echo of F4 and its acknowledgement. The transaction only
    // succeeds because they are dropped before the frame goes out.
    port.input = {0xD1, 0x04, 0x99}; // leftovers of an exchange that failed
    port.actAsDevice({0x5A, 0xA5});
    Link::Reply reply{};
    EXPECT_EQ(link.AXCommand(0, 0x12, 0x34, reply), kOk);
    EXPECT_EQ(reply[1], 0x5A);
}

TEST_F(LinkFixture, ReceiveNTakesUpToThirtyThreeBytes)
{
    for (int i = 1; i <= 33; ++i)
        port.input.push_back(std::uint8_t(i));
    // replyBuffer is filled from index 1, so 33 bytes occupy indices 1..33. A request for 34 is
    // refused.
    EXPECT_EQ(link.ReceiveBytes(33), kOk);
    EXPECT_EQ(link.replyBuffer[1], 1);
    EXPECT_EQ(link.replyBuffer[33], 33);
    EXPECT_EQ(link.ReceiveBytes(34), kFail);
    port.input = {7};
    // A reply is two bytes; one queued byte is not enough.
    EXPECT_EQ(link.ReceiveReply(), kFail) << "one byte short";
}

TEST_F(LinkFixture, ReadLocNormalisesNegativeAddressAndChecksComplement)
{
    port.actAsDevice({0x5A, 0xA5});
    int address = -2560;
    std::uint8_t value = 0;
    ASSERT_EQ(link.ReadLoc(address, value), kOk);
    // A negative address is taken modulo 65536: -2560 + 65536 = 62976 = 0xF600. It goes out high
    // byte first in commandBuffer[2] and [3], with command 0.
    EXPECT_EQ(address, 62976);
    EXPECT_EQ(value, 0x5A);
    EXPECT_EQ(link.commandBuffer[1], 0);
    EXPECT_EQ(link.commandBuffer[2], 0xF6);
    EXPECT_EQ(link.commandBuffer[3], 0x00);

    // The second reply byte must be the complement of the value: ~0x5A is 0xA5, so 0xA4 fails.
    port.actAsDevice({0x5A, 0xA4});
    value = 0x11;
    EXPECT_EQ(link.ReadLoc(address, value), kFail);
    EXPECT_EQ(value, 0x11) << "a failed read leaves the value alone";
}

TEST_F(LinkFixture, WriteLocNeedsOffsetAndValueEchoed)
{
    struct Case {
        std::uint8_t r1, r2;
        Status expected;
    };
    // Command 1 succeeds only when the device answers with the same offset and value that were
    // sent.
    for (const auto& c : {Case{0x10, 0x80, kOk}, Case{0x10, 0x81, kFail}, Case{0x11, 0x80, kFail}}) {
        port.actAsDevice({c.r1, c.r2});
        EXPECT_EQ(link.WriteLoc(0x10, 0x80), c.expected) << int(c.r1) << "," << int(c.r2);
        EXPECT_EQ(link.commandBuffer[1], 1);
    }
}

TEST_F(LinkFixture, ErrorReportsShowStateAndResetThePort)
{
    const int opensBefore = port.opens;
    link.ReportReadError();
    link.ReportWriteError();
    EXPECT_EQ(states, (QStringList{"Error during read", "Error during write"}));
    // Each report closes and reopens the port. The fixture's earlier open is not counted in
    // closes, so two reports give exactly two.
    EXPECT_EQ(port.opens, opensBefore + 2);
    EXPECT_EQ(port.closes, 2);
    EXPECT_TRUE(link.portOpen());
}

TEST(LinkOpen, FailureNamesThePortAndLeavesItClosed)
{
    RecordedMessages messages;
    FakePort port;
    port.failOpen = true;
    Link link(messages);
    link.setPort(&port);
    link.setPortName("COM3", "/dev/ttyS2");
    EXPECT_EQ(link.OpenPort(), kFail);
    EXPECT_FALSE(link.portOpen());
    link.setPortName("", "");
    EXPECT_EQ(link.OpenPort(), kFail);
    // An empty name still yields the bare prefix; nothing is left out of the message.
    EXPECT_EQ(messages.texts, (QStringList{"Error accessing COM3\n/dev/ttyS2", "Error accessing "}));
    EXPECT_EQ(messages.errors, messages.texts) << "with the error icon";

    // The device and the port's reason follow the unchanged status text on their own line.
    port.openErrorText = "Permission denied";
    link.setPortName("COM3", "/dev/ttyS2");
    EXPECT_EQ(link.OpenPort(), kFail);
    EXPECT_EQ(messages.texts.last(), "Error accessing COM3\n/dev/ttyS2: Permission denied");
    // A device path given as the port's name is not said twice.
    link.setPortName("/dev/ttyS2", "/dev/ttyS2");
    EXPECT_EQ(link.OpenPort(), kFail);
    EXPECT_EQ(messages.texts.last(), "Error accessing /dev/ttyS2\nPermission denied");

    port.failOpen = false;
    // After the failed opens the fake is closed, so this first change counts no close. The fixed
    // baud rate is 2400.
    EXPECT_EQ(link.ChangePort("COM4", "/dev/ttyS3"), kOk);
    EXPECT_EQ(port.lastPath, "/dev/ttyS3");
    EXPECT_EQ(port.lastBaud, 2400);
    // Choosing the port that is already open closes and reopens it.
    EXPECT_EQ(link.ChangePort("COM4", "/dev/ttyS3"), kOk);
    EXPECT_EQ(port.closes, 1);
    EXPECT_TRUE(link.portOpen());
}

// A real port that will not open says why, and for a port the user may not
// open, how to get the right.
TEST(LinkOpen, RealPortGivesTheReason)
{
    QTemporaryDir dir;
    QtSerialPort port;
    EXPECT_FALSE(port.open(dir.filePath("ttyUSB9"), 2400));
    EXPECT_TRUE(port.openError().contains("no such device")) << port.openError().toStdString();

    // A device file only its owner may open, tried by another user.
    const QString device = dir.filePath("ttyS9");
    QFile file(device);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // As root the check would pass anyway: try as the unprivileged user nobody.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to try the port as another user";
    // The folder must be searchable by nobody; otherwise the open fails on the folder, not on the
    // file's own permissions.
    ASSERT_EQ(chmod(qPrintable(dir.path()), 0755), 0);
    ASSERT_EQ(seteuid(65534), 0);
    const bool opened = port.open(device, 2400);
    // Root is restored before any check, so a failed expectation cannot leave the process running
    // without privileges.
    ASSERT_EQ(seteuid(0), 0);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(port.openError().startsWith("Permission denied")) << port.openError().toStdString();
    EXPECT_TRUE(port.openError().contains("usermod -aG")) << port.openError().toStdString();
}

TEST(LinkPacing, GrowsWithSpAndIsZeroForZero)
{
    EXPECT_EQ(Link::pacingPause(0).count(), 0);
    EXPECT_GT(Link::pacingPause(1).count(), 0);
    // The pause is proportional to its argument: doubling it doubles the pause.
    EXPECT_EQ(Link::pacingPause(20), 2 * Link::pacingPause(10));
}

TEST(HexConv, PadsAndKeepsLongerTexts)
{
    EXPECT_EQ(HexConv(10, 4), "000A");
    // The width is a minimum: longer texts are kept whole. A negative number is shown as its
    // 16-bit two's complement, -2560 as F600.
    EXPECT_EQ(HexConv(0x1234, 2), "1234");
    EXPECT_EQ(HexConv(0xab, 2), "AB");
    EXPECT_EQ(HexConv(0, 0), "0");
    EXPECT_EQ(HexConv(-2560, 4), "F600");
}

TEST(LinkTransaction, OneHolderAtATimeAndQueuedWorkRunsAfterwards)
{
    int argc = 0;
    // whenFree posts its work through the Qt event loop, which needs an application object.
    QCoreApplication app(argc, nullptr);
    RecordedMessages messages;
    Link link(messages);
    std::vector<int> order;
    {
        // The holder returned by tryBegin keeps the line busy until it goes out of scope at the
        // closing brace.
        auto held = link.tryBegin();
        ASSERT_TRUE(held);
        EXPECT_FALSE(link.tryBegin()) << "a tick must skip while the line is held";
        link.whenFree([&] {
            order.push_back(2);
            EXPECT_TRUE(link.busy()) << "queued work holds the line while it runs";
        });
        order.push_back(1);
    }
    EXPECT_EQ(order, std::vector<int>{1}) << "queued work waits for the event loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FALSE(link.busy());
    link.whenFree([&] { order.push_back(3); });
    EXPECT_EQ(order.back(), 3) << "a free line runs the work at once";
}

TEST(HexVal, ReadsLeadingDigitsAsAWord)
{
    // Four hex digits read as a signed 16-bit word, so FFFE is -2, while 10000 keeps its full
    // value.
    EXPECT_EQ(num::HexVal("FFFE"), -2);
    EXPECT_EQ(num::HexVal("fffe"), -2);
    EXPECT_EQ(num::HexVal("10000"), 0x10000);
    EXPECT_EQ(num::HexVal("7FFF"), 0x7FFF);
    // Reading stops at the first character that is not a hex digit; spaces are skipped, so " F 6"
    // gives 0xF6.
    EXPECT_EQ(num::HexVal("1G"), 1);
    EXPECT_EQ(num::HexVal("xyz"), 0);
    EXPECT_EQ(num::HexVal(" F 6"), 0xF6);
}

TEST_F(LinkFixture, GetControlStoresLoggerRequests)
{
    link.GetControl(0, 5);
    link.GetControl(10, 7);
    // Valid indices run from 0 to 10.
    link.GetControl(11, 9); // outside the array: ignored, nothing overwritten
    EXPECT_EQ(link.LoggerRequest[0], 5);
    EXPECT_EQ(link.LoggerRequest[10], 7);
}
