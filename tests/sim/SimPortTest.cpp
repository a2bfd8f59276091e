// The in-process emulator as the application sees it: a SerialPort.

#include "FrameKit.h"
#include "sim/SimPort.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

using namespace simtest;
using orvant::SimByteKind;
using orvant::SimFault;
using orvant::SimFaultAction;
using orvant::SimPort;
using orvant::WaitStyle;

namespace {

// A client transaction over the port: each line byte written, then its echo
// and acknowledgement awaited, then `replies` reply bytes.
std::optional<Bytes> exchange(SimPort& port, int c1, int c2, int c3, int replies,
                              WaitStyle style = WaitStyle::Blocking)
{
    // encode gives the four line bytes of the frame. They are sent from the last index down to the
    // first, and each must be answered by two bytes, its echo then its acknowledgement, before the
    // next is written. A full answer therefore holds eight bytes followed by the replies.
    const auto f = encode(c1, c2, c3);
    Bytes got;
    for (int i = 3; i >= 0; --i) {
        if (!port.writeByte(f[static_cast<std::size_t>(i)]))
            return std::nullopt;
        for (int k = 0; k < 2; ++k) {
            // Every byte gets its own 500 ms allowance. A refused write or any missing byte ends
            // the exchange with nullopt rather than a partial result.
            const auto b = port.waitByte(500, style);
            if (!b)
                return std::nullopt;
            got.push_back(*b);
        }
    }
    for (int k = 0; k < replies; ++k) {
        const auto b = port.waitByte(500, style);
        if (!b)
            return std::nullopt;
        got.push_back(*b);
    }
    return got;
}

// The pumping wait needs an application object for its event loop.
void ensureApp()
{
    // argc and argv are static because QCoreApplication keeps referring to them for its whole
    // life. The application is created once, only if none exists yet, and is never deleted.
    static int argc = 1;
    static char name[] = "orvant_sim_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

TEST(SimPort, CreatedByModelNameOpensOnAnyPath)
{
    // An unknown model name yields no port. A known one gives a port that starts closed and
    // refuses both writing and reading until opened.
    EXPECT_EQ(SimPort::create(QStringLiteral("nonesuch")), nullptr);
    auto port = SimPort::create(QStringLiteral("cyrilon"));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->device().model(), orvant::SimModel::Cyrilon);
    EXPECT_FALSE(port->isOpen());
    EXPECT_FALSE(port->writeByte(0x01)) << "a closed port passes nothing";
    EXPECT_FALSE(port->waitByte(0, WaitStyle::Blocking).has_value());
    // Any path is accepted, here a Windows-style name. The reply pair 0xF6, 0x09 sums to 0xFF,
    // each byte the complement of the other.
    ASSERT_TRUE(port->open(QStringLiteral("COM3"), 2400));
    EXPECT_TRUE(port->isOpen());
    EXPECT_EQ(exchange(*port, 0, 0xFF, 0xFE, 2), expectedExchange(0, 0xFF, 0xFE, {0xF6, 0x09}));
    port->close();
    EXPECT_FALSE(port->isOpen());
}

TEST(SimPort, UnpluggedAdapterCannotBeOpenedOrUsed)
{
    SimPort port(orvant::SimModel::Axilon);
    // While unplugged, opening fails, and unplugging a port that is already open makes writes and
    // waits fail too.
    port.setUnplugged(true);
    EXPECT_FALSE(port.open(QStringLiteral("/dev/ttyUSB0"), 2400));
    port.setUnplugged(false);
    ASSERT_TRUE(port.open(QStringLiteral("/dev/ttyUSB0"), 2400));
    port.setUnplugged(true);
    EXPECT_FALSE(port.writeByte(0x01));
    EXPECT_FALSE(port.waitByte(10, WaitStyle::Blocking).has_value());
}

TEST(SimPort, WaitTimesOutWhenNothingComes)
{
    ensureApp();
    SimPort port(orvant::SimModel::Gorvane);
    ASSERT_TRUE(port.open(QString(), 2400));
    // A silent device still accepts the written byte but sends nothing back, so both the blocking
    // and the pumping wait must give up after 20 ms.
    port.device().setSilent(true);
    for (auto style : {WaitStyle::Blocking, WaitStyle::PumpEvents}) {
        ASSERT_TRUE(port.writeByte(0xD1));
        EXPECT_FALSE(port.waitByte(20, style).has_value());
    }
}

TEST(SimPort, FaultsReachTheClient)
{
    SimPort port(orvant::SimModel::Axilon);
    ASSERT_TRUE(port.open(QString(), 2400));
    // Dropping the second acknowledgement makes exchange stop at its 500 ms wait. discardInput
    // then clears anything still queued, so the next exchange starts clean.
    port.device().addFault(SimFault::once(SimFaultAction::Drop, SimByteKind::Ack, 2));
    EXPECT_FALSE(exchange(port, 2, 1, 0, 2).has_value()) << "the second acknowledgement never comes";
    port.discardInput();
    port.device().addFault(SimFault::once(SimFaultAction::Corrupt, SimByteKind::Reply, 2));
    const auto got = exchange(port, 0, 0xFF, 0xFE, 2);
    ASSERT_TRUE(got.has_value());
    // Index 8 is the first reply byte after the four echo and acknowledgement pairs. Corrupting
    // reply 2 leaves it intact and changes index 9, so index 9 is no longer 255 minus the first.
    EXPECT_EQ((*got)[8], 0xF6);
    EXPECT_NE((*got)[9], 255 - 0xF6) << "the complement no longer matches";
}

TEST(SimPort, DiscardInputDropsOnlyWhatHasArrived)
{
    SimPort port(orvant::SimModel::Axilon);
    ASSERT_TRUE(port.open(QString(), 2400));
    ASSERT_TRUE(port.writeByte(0xD1)); // echo and acknowledgement are in at once
    port.discardInput();
    // A zero timeout only checks what has already arrived.
    EXPECT_FALSE(port.waitByte(0, WaitStyle::Blocking).has_value());

    // With line timing at 50 baud a byte takes 200 ms: right after writing, the
    // echo is still on the line and survives the discard.
    SimPort slow(orvant::SimModel::Axilon);
    slow.device().setLineTiming(true);
    ASSERT_TRUE(slow.open(QString(), 50));
    ASSERT_TRUE(slow.writeByte(0xD1));
    slow.discardInput();
    EXPECT_EQ(slow.waitByte(2000, WaitStyle::Blocking), 0xD1);
}

TEST(SimPort, LineTimedTransactionDeliversEveryByte)
{
    SimPort port(orvant::SimModel::Gorvane);
    port.device().setLineTiming(true);
    ASSERT_TRUE(port.open(QString(), 9600));
    // At 9600 baud each byte takes about a millisecond on the line, well within the 500 ms
    // allowance of each wait.
    EXPECT_EQ(exchange(port, 2, 1, 0, 2), expectedExchange(2, 1, 0, {0x06, 0xF9}));
}

TEST(SimPort, PumpingWaitKeepsEventsFlowing)
{
    ensureApp();
    SimPort port(orvant::SimModel::Echilon);
    ASSERT_TRUE(port.open(QString(), 2400));
    port.device().addFault(
        SimFault::once(SimFaultAction::Delay, SimByteKind::Echo, 1).withDelay(std::chrono::milliseconds(150)));
    bool timerRan = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { timerRan = true; });
    timer.start(10);
    const auto got = exchange(port, 0, 0xFF, 0xFE, 2, WaitStyle::PumpEvents);
    EXPECT_TRUE(timerRan) << "a timer due during the wait has run";
    EXPECT_EQ(got, expectedExchange(0, 0xFF, 0xFE, {0xF6, 0x09}));
}

} // namespace
