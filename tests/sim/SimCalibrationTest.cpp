// The emulated detector under calibration: reference gas on the sensor with a
// settling lag, the comms resolution and its noise, the Echilon's sonic delays.

#include "FrameKit.h"

#include "sim/SimOptions.h"

#include <gtest/gtest.h>

#include <set>

using namespace simtest;
using orvant::SimModel;

namespace {

// Every device is built at this zero time, so offsets such as t0 + 1s count from construction.
const SimTime t0{};

// Offset 2 of command 1 is 0x8E (0x8C + 2), the span byte. A write's ten-byte exchange ends with
// its reply, offset then value, so out[8] must be 2 and out[9] the span.
bool writeSpan(SimDevice& d, int span, SimTime t)
{
    const Bytes out = transact(d, 1, 2, span, t);
    return out.size() == 10 && out[8] == 2 && out[9] == span;
}

TEST(SimCalibration, ReferenceGasReadingFollowsTheSpan)
{
    // The held reading is perSpan × span + offset: 1.0 × 132 − 50 = 82, 0.5 × 255 = 127.5 shows as
    // 128, and 2.0 × 200 = 400 is cut to 255 on a narrow model while the wide Gorvane keeps 4.0 ×
    // 255 = 1020.
    struct Case {
        SimModel model;
        double perSpan;
        double offset;
        int span;
        int readingAddress;
        bool wide;
        int reading;
    };
    const Case cases[] = {
        {SimModel::Axilon, 0.5, 0, 100, 0x9D, false, 50},
        {SimModel::Axilon, 1.0, -50, 132, 0x9D, false, 82},
        {SimModel::Axilon, 2.0, 0, 200, 0x9D, false, 255},  // an 8-bit reading stops at 255
        {SimModel::QuorinQdx, 0.5, 0, 255, 0x9D, false, 128},
        {SimModel::Gorvane, 4.0, 0, 255, 0x9D, true, 1020},
        {SimModel::Echilon, 2.5, 0, 200, 0x9D, true, 500},
        {SimModel::Cyrilon, 3.0, 0, 150, 0xC7, true, 450},
    };
    for (const Case& c : cases) {
        SimDevice d(c.model, t0);
        SCOPED_TRACE(std::string(d.info().name) + " span " + std::to_string(c.span));
        // A zero settle time lets the new span show at the read one second after the write.
        d.setReferenceGas(SimDevice::ReferenceGas{c.perSpan, c.offset, 0ms});
        ASSERT_TRUE(writeSpan(d, c.span, t0 + 1s));
        // Wide models keep the reading as a 16-bit value, narrow ones as one byte.
        const int reading = c.wide ? readLoc16(d, c.readingAddress, t0 + 2s) : *readLoc(d, c.readingAddress, t0 + 2s);
        EXPECT_EQ(reading, c.reading);
        // The gas is held: the reading stays put while the room drifts on.
        const int later = c.wide ? readLoc16(d, c.readingAddress, t0 + 95s) : *readLoc(d, c.readingAddress, t0 + 95s);
        EXPECT_EQ(later, c.reading);
    }
}

// Each written span takes effect 500 ms after its own write, and a later write does not cancel one
// still pending: 132 from 600 ms shows as 66 from 1100 ms, and 200 from 800 ms as 100 from 1300
// ms.
TEST(SimCalibration, NewSpanShowsOnlyOnceSettled)
{
    SimDevice d(SimModel::QuorinQdx, t0);
    d.setReferenceGas(SimDevice::ReferenceGas{0.5, 0, 500ms});
    ASSERT_TRUE(writeSpan(d, 100, t0));
    ASSERT_TRUE(writeSpan(d, 132, t0 + 600ms)); // 100 has settled, 132 not yet
    EXPECT_EQ(readLoc(d, 0x8E, t0 + 700ms), 132) << "the span byte itself changes at once";
    EXPECT_EQ(readLoc(d, 0x9D, t0 + 700ms), 50);
    ASSERT_TRUE(writeSpan(d, 200, t0 + 800ms));
    EXPECT_EQ(readLoc(d, 0x9D, t0 + 1099ms), 50);
    EXPECT_EQ(readLoc(d, 0x9D, t0 + 1100ms), 66);
    EXPECT_EQ(readLoc(d, 0x9D, t0 + 1300ms), 100);
}

// 200 reads 10 ms apart with jitter 2 must hit each value of 128 ± 2 and nothing else.
TEST(SimCalibration, CommsResolutionJitterStaysWithinItsBounds)
{
    SimDevice d(SimModel::Gorvane, t0);
    EXPECT_EQ(d.commsResolutionAddress(), 0xCC);
    EXPECT_EQ(readLoc(d, 0xCC, t0), 128) << "steady without jitter";
    d.setCommsJitter(2);
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        const auto cr = readLoc(d, 0xCC, t0 + i * 10ms);
        ASSERT_TRUE(cr.has_value());
        seen.insert(*cr);
    }
    EXPECT_EQ(seen, (std::set<int>{126, 127, 128, 129, 130}));
    EXPECT_EQ(d.peek(0xCC), 128) << "the noise is in the measurement, not the memory";
    EXPECT_EQ(readLoc(d, 0x9A, t0 + 3s), 0x7D) << "the adjustment byte is not noisy";
    // Other models keep theirs at 0xC1.
    EXPECT_EQ(SimDevice(SimModel::GorvaneEarly, t0).commsResolutionAddress(), 0xC1);
}

// Frozen live registers keep the delays at their start values; 0x9F holds temperature plus 50.
TEST(SimCalibration, EchilonMeasuresItsSonicDelaysWhenZeroIs255)
{
    SimDevice d(SimModel::Echilon, t0);
    d.setLiveFrozen(true);
    EXPECT_EQ(readLoc(d, 0x94, t0), 37);
    EXPECT_EQ(readLoc16(d, 0x95, t0), 300);
    d.poke(0x9F, 50 + 5); // 5 C: sound is slower than at 22 C
    // Command 1 with offset 1 writes the zero byte at 0x8D; the value 255 makes the Echilon
    // measure its delays, while 254 below changes nothing.
    const Bytes out = transact(d, 1, 1, 255, t0);
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(readLoc(d, 0x8D, t0), 255);
    EXPECT_EQ(readLoc16(d, 0x95, t0), 309);
    EXPECT_EQ(readLoc(d, 0x94, t0), 38);
    int sum = 0;
    for (int a = 0x8C; a <= 0x95; ++a)
        sum += *readLoc(d, a, t0);
    EXPECT_EQ(sum % 256, 0) << "the data checksum covers the new delay bytes";

    // Any other zero value is just a zero value; other models do not measure.
    transact(d, 1, 1, 254, t0);
    EXPECT_EQ(readLoc16(d, 0x95, t0), 309);
    SimDevice gorvane(SimModel::Gorvane, t0);
    // The Gorvane does no such measurement, so its 0x94 keeps its value.
    const int before = gorvane.peek(0x94);
    transact(gorvane, 1, 1, 255, t0);
    EXPECT_EQ(gorvane.peek(0x94), before);
}

// Parsed options are applied to a device built for the parsed model; resolution 130 with jitter 1
// leaves memory at 130 and reads within 129 to 131.
TEST(SimCalibration, CommandLineOptions)
{
    QString error;
    const auto o = orvant::parseSimArguments({"--model", "gorvane", "--reference-gas", "4", "--settle", "500",
                                              "--comms-resolution", "130", "--comms-jitter", "1"},
                                             &error);
    ASSERT_TRUE(o.has_value()) << qPrintable(error);
    SimDevice d(o->model, t0);
    orvant::applySimCalibration(d, *o);
    ASSERT_TRUE(d.referenceGas().has_value());
    EXPECT_DOUBLE_EQ(d.referenceGas()->perSpan, 4.0);
    EXPECT_EQ(d.referenceGas()->settle, 500ms);
    EXPECT_EQ(d.peek(0xCC), 130);
    const auto cr = readLoc(d, 0xCC, t0);
    EXPECT_TRUE(cr >= 129 && cr <= 131);

    const QStringList bad[] = {
        {"--model", "axilon", "--reference-gas", "0"},
        {"--model", "axilon", "--reference-gas", "x"},
        {"--model", "axilon", "--reference-gas", "0.5", "--settle", "-1"},
        {"--model", "axilon", "--settle", "500"}, // nothing to settle without reference gas
        {"--model", "axilon", "--comms-resolution", "0"},
        {"--model", "axilon", "--comms-jitter", "51"},
        {"--model", "axilon", "--comms-jitter"},
    };
    // Each list must be refused and come with a non-empty reason.
    for (const QStringList& args : bad) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QString why;
        EXPECT_FALSE(orvant::parseSimArguments(args, &why).has_value());
        EXPECT_FALSE(why.isEmpty());
    }
}

} // namespace
