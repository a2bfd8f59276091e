// The device side of the line: framing, echo and acknowledgement, the basic
// commands, the inter-byte gap, faults and line pacing.

#include "FrameKit.h"

#include <gtest/gtest.h>

using namespace simtest;
using orvant::SimByteKind;
using orvant::SimFault;
using orvant::SimFaultAction;
using orvant::SimModel;

namespace {

const SimTime t0{};

TEST(SimFrame, TestEncoderMatchesTheKnownFrame)
{
    // Command 0, 0x12, 0x34 is F1..F4 = 61 05 21 D1; every other test relies on this.
    const std::array<std::uint8_t, 4> expected{0x61, 0x05, 0x21, 0xD1};
    EXPECT_EQ(encode(0, 0x12, 0x34), expected);
}

// Live registers are frozen so the poked bytes stay put. A command 0 read carries the address as
// high byte (C2) and low byte (C3) and is answered with the stored byte and 255 minus it, e.g.
// 0x5A then 0xA5.
TEST(SimFrame, ReadIsEchoedAcknowledgedAndAnsweredWithComplement)
{
    SimDevice d(SimModel::Gorvane, t0);
    d.setLiveFrozen(true);
    d.poke(0x0000, 0x00);
    d.poke(0x1234, 0x5A);
    d.poke(0xABCD, 0xFF);
    // Addresses chosen so every payload bit of C2 and C3 is exercised.
    for (int address : {0xFFFE, 0xFFFF, 0x8C, 0x0000, 0x1234, 0xABCD}) {
        SCOPED_TRACE(address);
        const std::uint8_t v = d.peek(static_cast<std::uint16_t>(address));
        EXPECT_EQ(transact(d, 0, address >> 8, address & 0xFF, t0),
                  expectedExchange(0, address >> 8, address & 0xFF, {v, static_cast<std::uint8_t>(255 - v)}));
    }
}

// Line bytes go out F4 first. Each is answered by its echo and an acknowledgement counting down 4,
// 3, 2, 1, so the ack equals the frame index plus one; only the last byte also brings the two
// reply bytes.
TEST(SimFrame, EachLineByteIsEchoedAndAcknowledgedBeforeTheNext)
{
    SimDevice d(SimModel::Axilon, t0);
    const auto f = encode(0, 0xFF, 0xFE);
    const Bytes acks{4, 3, 2, 1};
    for (int i = 3; i >= 0; --i) {
        d.receive(f[static_cast<std::size_t>(i)], t0);
        const Bytes out = drain(d, t0);
        ASSERT_GE(out.size(), 2u);
        EXPECT_EQ(out[0], f[static_cast<std::size_t>(i)]);
        EXPECT_EQ(out[1], acks[static_cast<std::size_t>(3 - i)]);
        EXPECT_EQ(out.size(), i == 0 ? 4u : 2u); // the reply follows the last acknowledgement
    }
}

// In framed style each ack is its position times four plus one, 17 for the first line byte down to
// 5 for the last, still right after its echo; command 2 then replies 0x06 0xF9.
TEST(SimFrame, FramedAcknowledgementsCarryThePositionInLineByteForm)
{
    SimDevice d(SimModel::Axilon, t0);
    d.setAckStyle(SimDevice::AckStyle::Framed);
    const Bytes out = transact(d, 2, 1, 0, t0);
    const auto f = encode(2, 1, 0);
    EXPECT_EQ(out, (Bytes{f[3], 17, f[2], 13, f[1], 9, f[0], 5, 0x06, 0xF9}));
}

// Command 1 takes a settings offset and a value, stores the value at 0x8C + offset (offset 6 is
// 0x92) and replies with offset and value.
TEST(SimCommands, WriteByOffsetLandsInTheSettingsBlockAndIsEchoed)
{
    struct Case { SimModel model; int offset, value; };
    for (const Case c : {Case{SimModel::Axilon, 6, 150}, Case{SimModel::Axilon, 0, 0x1A},
                         Case{SimModel::Bexilon, 4, 0x80}, Case{SimModel::Gorvane, 14, 0x7E},
                         Case{SimModel::QuorinQdx, 9, 200}}) {
        SCOPED_TRACE(c.offset);
        SimDevice d(c.model, t0);
        EXPECT_EQ(transact(d, 1, c.offset, c.value, t0), expectedExchange(1, c.offset, c.value, {
            static_cast<std::uint8_t>(c.offset), static_cast<std::uint8_t>(c.value)}));
        EXPECT_EQ(d.peek(static_cast<std::uint16_t>(0x8C + c.offset)), c.value);
        EXPECT_EQ(readLoc(d, 0x8C + c.offset, t0), c.value);
    }
}

// Writing another settings byte rewrites the checksum at 0x8F so that 0x8C to 0x95 sum to 0 mod
// 256; writing offset 3, the checksum itself, stores the value without recomputing.
TEST(SimCommands, DataChecksumFollowsSettingsWrites)
{
    SimDevice d(SimModel::Cyrilon, t0);
    auto blockSum = [&] {
        unsigned s = 0;
        for (int a = 0x8C; a <= 0x95; ++a)
            s += d.peek(static_cast<std::uint16_t>(a));
        return s & 0xFF;
    };
    const std::uint8_t before = d.peek(0x8F);
    transact(d, 1, 6, d.peek(0x92) + 7, t0); // alarm level
    EXPECT_NE(d.peek(0x8F), before);
    EXPECT_EQ(blockSum(), 0u);
    transact(d, 1, 3, 0x42, t0); // the checksum byte itself keeps what was written
    EXPECT_EQ(d.peek(0x8F), 0x42);
}

TEST(SimCommands, LiveDataHandshakeAnswersAckAndItsComplement)
{
    SimDevice d(SimModel::Gorvane, t0);
    EXPECT_EQ(transact(d, 2, 1, 0, t0), expectedExchange(2, 1, 0, {0x06, 0xF9}));
}

// flip ORs the mask in when set is true and toggles it otherwise. Each bad frame still gets its
// four echoes and acknowledgements, but no reply bytes.
TEST(SimCommands, FramesThatFailTheirChecksGetEchoesButNoReply)
{
    auto frame = [](int c1, int c2, int c3) { return encode(c1, c2, c3); };
    auto flip = [](std::array<std::uint8_t, 4> f, int index, std::uint8_t mask, bool set) {
        auto& b = f[static_cast<std::size_t>(index)];
        b = set ? static_cast<std::uint8_t>(b | mask) : static_cast<std::uint8_t>(b ^ mask);
        return f;
    };
    struct Case { const char* what; std::array<std::uint8_t, 4> f; };
    const Case cases[] = {
        {"check nibble off by one", flip(frame(0, 0xFF, 0xFE), 0, 0x10, false)},
        {"check nibble of another command", flip(frame(1, 6, 150), 0, 0x80, false)},
        {"marker bit 0 missing", flip(frame(0, 0xFF, 0xFE), 2, 0x01, false)},
        {"marker bit 1 set", flip(frame(0, 0xFF, 0xFE), 1, 0x02, true)},
        {"unknown command 3", frame(3, 0, 0)},
        {"unknown command 15", frame(15, 0x12, 0x34)},
    };
    SimDevice d(SimModel::Axilon, t0);
    // One device runs every case, so each rejected frame must leave the receiver ready for the
    // next; 0xF6 is the Axilon's byte at 0xFFFE.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sendFrame(d, c.f, t0), echoesAndAcks(c.f));
        // The device is back in step: the next frame is answered.
        EXPECT_EQ(readLoc(d, 0xFFFE, t0), 0xF6);
    }
}

// A handler added for command 14 supplies the reply bytes in full. Setting command 0's handler to
// nullptr takes the read away, so a read then gets only echoes and acknowledgements, like an
// unknown command.
TEST(SimCommands, AddedCommandHandlersAnswerAndCanBeRemoved)
{
    SimDevice d(SimModel::Gorvane, t0);
    d.setCommandHandler(14, [](SimDevice&, std::uint8_t c2, std::uint8_t c3, SimTime) {
        return Bytes{static_cast<std::uint8_t>(c2 + 1), c3, 0x33};
    });
    EXPECT_EQ(transact(d, 14, 0x40, 0x07, t0), expectedExchange(14, 0x40, 0x07, {0x41, 0x07, 0x33}));
    d.setCommandHandler(0, nullptr);
    EXPECT_EQ(transact(d, 0, 0xFF, 0xFE, t0), echoesAndAcks(encode(0, 0xFF, 0xFE)));
}

// Two bytes of a write arrive and the client stops; the next frame starts 300 ms after the last
// stale byte. That read is answered, and the write of 99 at offset 6 (0x92) never lands.
TEST(SimFrame, PartialFrameIsAbandonedAfterAGap)
{
    SimDevice d(SimModel::Axilon, t0);
    const auto stale = encode(1, 6, 99);
    d.receive(stale[3], t0);
    d.receive(stale[2], t0 + 10ms);
    drain(d, t0 + 10ms);
    // The client gave up; 300 ms later its next transaction starts clean.
    const SimTime later = t0 + 310ms;
    EXPECT_EQ(readLoc(d, 0xFFFE, later), 0xF6);
    EXPECT_NE(d.peek(0x92), 99);

    // Bytes 200 ms apart still make one frame.
    const auto f = encode(0, 0xFF, 0xFE);
    // The gap rule must not split a frame whose bytes come 200 ms apart: the whole read still gets
    // its ten bytes.
    for (int i = 3; i >= 0; --i)
        d.receive(f[static_cast<std::size_t>(i)], later + (3 - i) * 200ms);
    const Bytes out = drain(d, later + 600ms);
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[8], 0xF6);
}

// --- faults -------------------------------------------------------------------

Bytes withDropped(Bytes b, std::size_t i) { b.erase(b.begin() + static_cast<long>(i)); return b; }
// Helpers build an expected line from the clean one: withDropped removes byte i, withXor flips
// mask bits of byte i, withValue replaces byte i.
Bytes withXor(Bytes b, std::size_t i, std::uint8_t m) { b[i] ^= m; return b; }
Bytes withValue(Bytes b, std::size_t i, std::uint8_t v) { b[i] = v; return b; }

// A probe device supplies the Axilon's byte at 0xFFFE for the clean read. Counts are per kind: the
// 2nd echo is line index 2, the 4th ack index 7, the 2nd reply index 9, and the 3rd byte of Any
// kind index 2. Corrupt flips bit 0x10. WrongAck lands on acknowledgements even with Any, changing
// the ack at index 3 from 3 to 4 and the first ack from 4 to 1.
TEST(SimFaults, OneShotFaultsHitTheNthMatchingByteOnce)
{
    SimDevice probe(SimModel::Axilon, t0);
    const std::uint8_t v = probe.peek(0xFFFE);
    const Bytes clean = expectedExchange(0, 0xFF, 0xFE, {v, static_cast<std::uint8_t>(255 - v)});
    // Order on the line: F4 4 F3 3 F2 2 F1 1 r1 r2.
    struct Case { const char* what; SimFault fault; Bytes expected; };
    const Case cases[] = {
        {"drop 2nd echo", SimFault::once(SimFaultAction::Drop, SimByteKind::Echo, 2), withDropped(clean, 2)},
        {"drop 1st ack", SimFault::once(SimFaultAction::Drop, SimByteKind::Ack, 1), withDropped(clean, 1)},
        {"drop 2nd reply", SimFault::once(SimFaultAction::Drop, SimByteKind::Reply, 2), withDropped(clean, 9)},
        {"drop 3rd byte", SimFault::once(SimFaultAction::Drop, SimByteKind::Any, 3), withDropped(clean, 2)},
        {"corrupt 1st echo", SimFault::once(SimFaultAction::Corrupt, SimByteKind::Echo, 1), withXor(clean, 0, 0x10)},
        {"corrupt 4th ack", SimFault::once(SimFaultAction::Corrupt, SimByteKind::Ack, 4), withXor(clean, 7, 0x10)},
        {"corrupt 1st reply", SimFault::once(SimFaultAction::Corrupt, SimByteKind::Reply, 1), withXor(clean, 8, 0x10)},
        {"corrupt 10th byte", SimFault::once(SimFaultAction::Corrupt, SimByteKind::Any, 10), withXor(clean, 9, 0x10)},
        {"wrong 2nd ack", SimFault::once(SimFaultAction::WrongAck, SimByteKind::Any, 2), withValue(clean, 3, 4)},
        {"wrong 1st ack", SimFault::once(SimFaultAction::WrongAck, SimByteKind::Ack, 1), withValue(clean, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh device per case, so each fault's count starts from nothing.
        SimDevice d(SimModel::Axilon, t0);
        d.addFault(c.fault);
        EXPECT_EQ(transact(d, 0, 0xFF, 0xFE, t0), c.expected);
        EXPECT_EQ(transact(d, 0, 0xFF, 0xFE, t0), clean) << "a one-shot fault must be spent";
    }
}

// Count 3 of Reply passes the two reply bytes of the first exchange and hits the first reply of
// the second, line index 8.
TEST(SimFaults, CountsRunAcrossTransactions)
{
    SimDevice d(SimModel::Axilon, t0);
    d.addFault(SimFault::once(SimFaultAction::Drop, SimByteKind::Reply, 3));
    EXPECT_EQ(transact(d, 2, 1, 0, t0).size(), 10u);
    EXPECT_EQ(transact(d, 2, 1, 0, t0), withDropped(expectedExchange(2, 1, 0, {0x06, 0xF9}), 8));
}

// Holding the first reply byte 700 ms also holds the second, which stays in order behind it: eight
// bytes come at once, none at 699 ms, both at 700 ms.
TEST(SimFaults, DelayedByteHoldsBackEverythingBehindIt)
{
    SimDevice d(SimModel::Axilon, t0);
    d.addFault(SimFault::once(SimFaultAction::Delay, SimByteKind::Reply, 1).withDelay(700ms));
    const Bytes full = expectedExchange(2, 1, 0, {0x06, 0xF9});
    const Bytes first = transact(d, 2, 1, 0, t0);
    EXPECT_EQ(first, Bytes(full.begin(), full.begin() + 8));
    EXPECT_TRUE(drain(d, t0 + 699ms).empty());
    EXPECT_EQ(drain(d, t0 + 700ms), (Bytes{0x06, 0xF9}));
}

// Probability 1.0 drops every acknowledgement, leaving 10 − 4 = 6 bytes. With seed 7 and
// probability 0.5 on echoes, 50 exchanges give 200 echoes at even line indices; about 100 should
// be corrupted, accepted within 60 to 140, and the reply must stay clean throughout.
TEST(SimFaults, RandomFaultsFollowTheirProbabilityUntilCleared)
{
    SimDevice d(SimModel::Axilon, t0);
    d.addFault(SimFault::random(SimFaultAction::Drop, SimByteKind::Ack, 1.0));
    EXPECT_EQ(transact(d, 2, 1, 0, t0).size(), 6u); // four acks gone, echoes and reply stay

    d.clearFaults();
    d.setRandomSeed(7);
    d.addFault(SimFault::random(SimFaultAction::Corrupt, SimByteKind::Echo, 0.5));
    int corrupted = 0;
    for (int i = 0; i < 50; ++i) {
        const Bytes out = transact(d, 2, 1, 0, t0);
        const Bytes want = expectedExchange(2, 1, 0, {0x06, 0xF9});
        ASSERT_EQ(out.size(), want.size());
        for (std::size_t k = 0; k < 8; k += 2)
            corrupted += out[k] != want[k];
        EXPECT_EQ(Bytes(out.begin() + 8, out.end()), (Bytes{0x06, 0xF9}));
    }
    EXPECT_GT(corrupted, 60); // 200 echoes at one half
    EXPECT_LT(corrupted, 140);

    d.clearFaults();
    EXPECT_EQ(transact(d, 2, 1, 0, t0), expectedExchange(2, 1, 0, {0x06, 0xF9}));
}

// The two bytes taken before silence must not spoil the frame sent after it ends; while silent the
// device gives nothing at all, not even echoes.
TEST(SimFaults, SilentDeviceAnswersNothingAndRecoversClean)
{
    SimDevice d(SimModel::Echilon, t0);
    const auto f = encode(0, 0xFF, 0xFE);
    d.receive(f[3], t0); // half a frame before the device falls silent
    d.receive(f[2], t0);
    drain(d, t0);
    d.setSilent(true);
    EXPECT_TRUE(transact(d, 0, 0xFF, 0xFE, t0).empty());
    d.setSilent(false);
    EXPECT_EQ(readLoc(d, 0xFFFE, t0), 0xF6);
}

// --- line timing ------------------------------------------------------------

TEST(SimTiming, ReadTransactionCostsFourteenByteTimes)
{
    // byteTime is ten bit times per byte at the baud rate: 10e9 / 2400 = 4 166 666 ns, 10e9 / 9600
    // = 1 041 666 ns.
    for (int baud : {2400, 9600}) {
        SCOPED_TRACE(baud);
        SimDevice d(SimModel::Axilon, t0);
        d.setLineTiming(true);
        d.setBaud(baud);
        const auto bt = d.byteTime();
        EXPECT_EQ(bt, std::chrono::nanoseconds(10'000'000'000LL / baud));

        // A client that sends each byte the moment the previous acknowledgement is in.
        const auto f = encode(0, 0xFF, 0xFE);
        SimTime now = t0;
        Bytes got;
        // take checks that nothing is handed out one nanosecond before the due time, then takes
        // the byte exactly at it and moves the clock there.
        auto take = [&] {
            const auto due = d.nextOutputDue();
            EXPECT_TRUE(due.has_value());
            if (!due)
                return;
            EXPECT_FALSE(d.takeOutput(*due - std::chrono::nanoseconds(1)).has_value());
            now = *due;
            got.push_back(*d.takeOutput(now));
        };
        // Each line byte costs three byte times: one on the input line, then its echo and its ack
        // on the output line; four of those plus two reply bytes make 14.
        for (int i = 3; i >= 0; --i) {
            d.receive(f[static_cast<std::size_t>(i)], now);
            take();
            take();
        }
        take();
        take();
        EXPECT_EQ(now - t0, 14 * bt);
        EXPECT_EQ(got, expectedExchange(0, 0xFF, 0xFE, {0xF6, 0x09}));
    }
}

TEST(SimTiming, BytesWrittenBackToBackQueueOnTheInputLine)
{
    SimDevice d(SimModel::Axilon, t0);
    d.setLineTiming(true);
    const auto bt = d.byteTime();
    const auto f = encode(2, 1, 0);
    for (int i = 3; i >= 0; --i)
        d.receive(f[static_cast<std::size_t>(i)], t0); // all written at once
    // The input line delivers one byte per byte time, but the output line is the
    // bottleneck: from the first arrival (1 byte time) it carries ten bytes back
    // to back: four echoes, four acknowledgements, two reply bytes.
    std::vector<SimTime> dues;
    // Output i is due at (i + 2) byte times; the first is the echo of the byte that arrived at 1
    // bt.
    while (auto due = d.nextOutputDue()) {
        dues.push_back(*due);
        d.takeOutput(*due);
    }
    ASSERT_EQ(dues.size(), 10u);
    for (std::size_t i = 0; i < dues.size(); ++i)
        EXPECT_EQ(dues[i] - t0, static_cast<long>(i + 2) * bt) << i;
}

// A USB adapter's latency timer: every byte the device sends reaches the
// client `latency` after it came off the line, while the line keeps its pace.
TEST(SimTiming, AdapterLatencyHoldsEverySentByteAndAddsToEachRoundTrip)
{
    using std::chrono::milliseconds;
    // Every round costs 3 bt + latency because the next byte waits for the held ack; the reply
    // goes on the line right behind the last ack and its latency overlaps that ack's, giving 14 bt
    // + 4 latency, and plain 14 bt at zero latency.
    for (const milliseconds latency : {milliseconds(0), milliseconds(1), milliseconds(16)}) {
        SCOPED_TRACE(latency.count());
        SimDevice d(SimModel::Axilon, t0);
        d.setLineTiming(true);
        d.setAdapterLatency(latency);
        const auto bt = d.byteTime();

        // A client that sends each byte the moment the previous acknowledgement is in:
        // it waits out the latency four times (after each line byte's acknowledgement)
        // and for the reply once more, which comes right behind the last acknowledgement.
        const auto f = encode(0, 0xFF, 0xFE);
        SimTime now = t0;
        SimTime sent = t0;
        Bytes got;
        auto take = [&] {
            const auto due = d.nextOutputDue();
            ASSERT_TRUE(due.has_value());
            EXPECT_FALSE(d.takeOutput(*due - std::chrono::nanoseconds(1)).has_value());
            now = *due;
            got.push_back(*d.takeOutput(now));
        };
        for (int i = 3; i >= 0; --i) {
            sent = now;
            d.receive(f[static_cast<std::size_t>(i)], now);
            take(); // the echo: on the line two byte times after the send, then held
            EXPECT_EQ(now - sent, 2 * bt + latency);
            take();
        }
        take();
        take();
        EXPECT_EQ(now - t0, 14 * bt + 4 * latency);
        EXPECT_EQ(got, expectedExchange(0, 0xFF, 0xFE, {0xF6, 0x09}));
    }
}

// Latency applies even with line timing off: the echo and ack of one byte are held 4 ms and
// released together.
TEST(SimTiming, AdapterLatencyWithoutLineTimingStillHoldsTheBytes)
{
    SimDevice d(SimModel::Axilon, t0);
    d.setAdapterLatency(std::chrono::milliseconds(4));
    const auto f = encode(2, 1, 0);
    d.receive(f[3], t0);
    EXPECT_FALSE(d.takeOutput(t0 + std::chrono::microseconds(3999)).has_value());
    EXPECT_EQ(drain(d, t0 + std::chrono::milliseconds(4)), (Bytes{f[3], 4}));
}

} // namespace
