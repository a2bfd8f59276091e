// Memory images of the emulated models: model names, the identification block
// behind its pointer, settings, the sensor driver block and the live registers.

#include "FrameKit.h"

#include <gtest/gtest.h>

#include <set>

using namespace simtest;
using orvant::SimModel;

namespace {

const SimTime t0{};

// code is the identification byte expected at base + 2; −1 marks the Unknown model, whose code
// only has to differ from every known one.
struct Named { const char* name; SimModel model; int code; };
const Named kModels[] = {
    {"axilon", SimModel::Axilon, 5},         {"bexilon", SimModel::Bexilon, 6},
    {"dexilon", SimModel::Dexilon, 11},      {"cyrilon", SimModel::Cyrilon, 129},
    {"gorvane", SimModel::Gorvane, 8},       {"gorvane-early", SimModel::GorvaneEarly, 8},
    {"quorin-qdx", SimModel::QuorinQdx, 132}, {"echilon", SimModel::Echilon, 9},
    {"unknown", SimModel::Unknown, -1},
};

// Models with a sensor driver block at 0xF700, checked instead of a gas curve.
bool hasDriverBlock(SimModel m) { return m == SimModel::Gorvane || m == SimModel::Echilon; }
// Models whose reading and compensated signal are 16-bit and read with readLoc16.
bool wide(SimModel m)
{
    return m == SimModel::Cyrilon || m == SimModel::Gorvane || m == SimModel::GorvaneEarly
        || m == SimModel::Echilon;
}

// Names must match exactly: case, inner or trailing spaces and partial names are refused, and
// simModelNames has as many entries as kModels, nine.
TEST(SimModels, NamesResolveAndNothingElseDoes)
{
    for (const Named& n : kModels) {
        SCOPED_TRACE(n.name);
        const auto m = orvant::simModelFromName(QString::fromLatin1(n.name));
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(*m, n.model);
    }
    EXPECT_EQ(orvant::simModelNames().size(), static_cast<qsizetype>(std::size(kModels)));
    for (const char* bad : {"", "Gorvane", "gorvane early", "quorin", "axilon "})
        EXPECT_FALSE(orvant::simModelFromName(QString::fromLatin1(bad)).has_value()) << bad;
}

// The 16-bit word at 0xFFFE gives the base of the identification block: base + 2 is the model
// code, base + 3 and base + 4 the firmware version, base + 7 the gas curve.
TEST(SimModels, IdentificationBlockIsReachedThroughThePointer)
{
    std::set<int> bases;
    std::set<int> unknownCodes;
    for (const Named& n : kModels) {
        SCOPED_TRACE(n.name);
        SimDevice d(n.model, t0);
        const int base = readLoc16(d, 0xFFFE, t0);
        ASSERT_GE(base, 0);
        bases.insert(base);
        const auto code = readLoc(d, base + 2, t0);
        const auto v1 = readLoc(d, base + 3, t0);
        const auto v23 = readLoc(d, base + 4, t0);
        const auto curve = readLoc(d, base + 7, t0);
        ASSERT_TRUE(code && v1 && v23 && curve);
        ASSERT_TRUE(readLoc(d, base + 5, t0) && readLoc(d, base + 6, t0));
        if (n.code >= 0)
            EXPECT_EQ(*code, n.code);
        else
            unknownCodes.insert(*code);
        // Firmware 1.0.0 is what marks a Gorvane as an early one.
        const bool early = *code == 8 && *v1 == 1 && *v23 == 0;
        // Code 8 with version bytes 1 and 0 must occur on GorvaneEarly and nowhere else, so a
        // regular Gorvane needs other firmware bytes.
        EXPECT_EQ(early, n.model == SimModel::GorvaneEarly);
        if (!hasDriverBlock(n.model)) {
            EXPECT_TRUE(*curve >= 1 && *curve <= 4) << "a gas curve the built-in table defines";
        }
    }
    // The Unknown model must report a code that none of the known models use.
    for (int c : unknownCodes)
        for (int known : {5, 6, 11, 129, 8, 132, 9})
            EXPECT_NE(c, known);
    EXPECT_TRUE(bases.count(0xF600));
    EXPECT_GT(bases.size(), 1u) << "one model should keep its block elsewhere";
}

// Every model's factory bytes 0x8C to 0x95 must sum to 0 mod 256 through the checksum at 0x8F;
// zero sits at 0x8D, span at 0x8E, warning at 0x91 and alarm at 0x92.
TEST(SimModels, FactorySettingsAreWithinWhatTheProgramAccepts)
{
    for (const Named& n : kModels) {
        SCOPED_TRACE(n.name);
        SimDevice d(n.model, t0);
        int sum = 0;
        for (int a = 0x8C; a <= 0x95; ++a)
            sum += readLoc(d, a, t0).value_or(0);
        EXPECT_EQ(sum % 256, 0) << "data checksum at 0x8F";
        const int zero = *readLoc(d, 0x8D, t0), span = *readLoc(d, 0x8E, t0);
        const int warning = *readLoc(d, 0x91, t0), alarm = *readLoc(d, 0x92, t0);
        // The entry limits the program uses: wide for the Cyrilon, Gorvane and
        // Echilon, narrow for the rest (the early Gorvane included).
        const bool wideLimits = n.model == SimModel::Cyrilon || n.model == SimModel::Gorvane
            || n.model == SimModel::Echilon;
        if (wideLimits) {
            EXPECT_GE(alarm, 1);
            EXPECT_GE(warning, 1);
        } else {
            EXPECT_LE(zero, 50);
            EXPECT_GE(alarm, 2);
            EXPECT_LE(alarm, n.model == SimModel::QuorinQdx ? 250 : 200);
            EXPECT_GE(warning, 20);
            EXPECT_LE(warning, 80);
        }
        EXPECT_GT(span, 0);
        // Comms resolution sits at 0xCC on the Gorvane and at 0xC1 on every other model, the early
        // Gorvane too.
        const int commsAt = n.model == SimModel::Gorvane ? 0xCC : 0xC1;
        EXPECT_GT(*readLoc(d, commsAt, t0), 0) << "comms resolution";
        if (n.model == SimModel::QuorinQdx) {
            EXPECT_LT(*readLoc(d, 0x94, t0), *readLoc(d, 0x95, t0)) << "VTSA minimum below maximum";
        }
    }
}

// Checks the driver block of the two models that have one; class, gas and reading type must fall
// in their code ranges.
TEST(SimModels, SensorDriverBlockDecodesToKnownCodes)
{
    for (SimModel m : {SimModel::Gorvane, SimModel::Echilon}) {
        SimDevice d(m, t0);
        const int sensorClass = *readLoc(d, 0xF703, t0);
        const int gas = *readLoc(d, 0xF704, t0);
        const int readingType = *readLoc(d, 0xF707, t0);
        EXPECT_LE(sensorClass, 4);
        EXPECT_GE(gas, 1);
        EXPECT_LE(gas, 16);
        EXPECT_GE(readingType, 1);
        EXPECT_LE(readingType, 4);
        // Resolution finer than the range: exponent (high nibble) first, then step.
        const int range = *readLoc(d, 0xF705, t0), resolution = *readLoc(d, 0xF706, t0);
        EXPECT_LT(resolution, range);
        // Bytes 0xF702 to 0xF7FD plus the stored 16-bit word (high byte at 0xF700) must total 0
        // mod 65536, so the word is the negated byte sum.
        unsigned sum = 0;
        for (int a = 0xF702; a <= 0xF7FD; ++a)
            sum += d.peek(static_cast<std::uint16_t>(a));
        sum += d.peek(0xF700) * 256u + d.peek(0xF701);
        EXPECT_EQ(sum % 65536, 0u) << "stored driver checksum";
    }
}

// --- live registers ---------------------------------------------------------

enum class Raw { Byte, InvertedByte, Word, RangeAndLow };
// Where each model keeps its reading, state and raw signal, and how its raw bytes decode.
struct LiveMap { SimModel model; int reading; int state; int raw; Raw rawKind; };
const LiveMap kLive[] = {
    {SimModel::Axilon, 0x9D, 0xC5, 0xB6, Raw::Byte},
    {SimModel::Bexilon, 0x9D, 0xC5, 0xB6, Raw::InvertedByte},
    {SimModel::Dexilon, 0x9D, 0xC5, 0xB6, Raw::InvertedByte},
    {SimModel::Cyrilon, 0xC7, 0xC5, 0xCA, Raw::RangeAndLow},
    {SimModel::Gorvane, 0x9D, 0xA0, 0xA1, Raw::Word},
    {SimModel::GorvaneEarly, 0x9D, 0xC5, 0xAE, Raw::Word},
    {SimModel::QuorinQdx, 0x9D, 0xC5, 0xB6, Raw::Byte},
    {SimModel::Echilon, 0x9D, 0xC5, 0xA1, Raw::Word},
    {SimModel::Unknown, 0x9D, 0xC5, 0xB6, Raw::Byte},
};

// A failed narrow read gives −1, which the callers' range checks reject.
int readReading(SimDevice& d, const LiveMap& m, SimTime t)
{
    return wide(m.model) ? readLoc16(d, m.reading, t) : readLoc(d, m.reading, t).value_or(-1);
}

// Decodes raw to the scale of the compensated signal at 0x9B; InvertedByte stores 255 minus the
// value.
int readRaw(SimDevice& d, const LiveMap& m, SimTime t)
{
    switch (m.rawKind) {
    case Raw::Byte: return *readLoc(d, m.raw, t);
    case Raw::InvertedByte: return 255 - *readLoc(d, m.raw, t);
    case Raw::Word: return readLoc16(d, m.raw, t);
    case Raw::RangeAndLow: {
        // Range byte A and low byte B: k = Int(max(0, 245 - A) / 13), at most 7.
        const int a = *readLoc(d, m.raw, t), b = *readLoc(d, m.raw + 1, t);
        // For example A = 220 gives (245 − 220) / 13 = 1, so 130 + B; A at 245 or above gives k =
        // 0, and A = 100 would give 11, capped at 7 for 910 + B.
        const int k = std::min(7, std::max(0, 245 - a) / 13);
        return 130 * k + b;
    }
    }
    // Reached only for a value outside the enum; it keeps every path returning.
    return -1;
}

// Polls once a second for two minutes; temperature is 0x9F minus 50 and must stay between 10 and
// 35 C, and the largest step between polls is 16 on wide models and 4 on narrow ones.
TEST(SimLive, ReadingAndTemperatureMoveSlowly)
{
    for (const LiveMap& m : kLive) {
        SCOPED_TRACE(static_cast<int>(m.model));
        SimDevice d(m.model, t0);
        std::set<int> readings, temps;
        int previous = readReading(d, m, t0);
        int biggestStep = 0;
        for (int s = 1; s <= 120; ++s) {
            const SimTime t = t0 + std::chrono::seconds(s);
            const int r = readReading(d, m, t);
            const int temp = *readLoc(d, 0x9F, t) - 50;
            ASSERT_GE(r, 0);
            EXPECT_LE(r, 65000);
            EXPECT_GE(temp, 10);
            EXPECT_LE(temp, 35);
            readings.insert(r);
            temps.insert(temp);
            biggestStep = std::max(biggestStep, std::abs(r - previous));
            previous = r;
        }
        EXPECT_GE(readings.size(), 5u) << "polling once a second sees the reading move";
        EXPECT_GE(temps.size(), 3u);
        EXPECT_LE(biggestStep, wide(m.model) ? 16 : 4) << "and move smoothly";
    }
}

// At four times across three minutes the decoded raw signal must stay within 40 (wide) or 6
// (narrow) of the compensated value at 0x9B.
TEST(SimLive, RawTracksCompensatedSignal)
{
    for (const LiveMap& m : kLive) {
        SCOPED_TRACE(static_cast<int>(m.model));
        SimDevice d(m.model, t0);
        for (int s : {0, 37, 95, 180}) {
            const SimTime t = t0 + std::chrono::seconds(s);
            const int comp = wide(m.model) ? readLoc16(d, 0x9B, t) : *readLoc(d, 0x9B, t);
            const int raw = readRaw(d, m, t);
            // They differ by the temperature drift the compensation removes.
            EXPECT_LE(std::abs(raw - comp), wide(m.model) ? 40 : 6) << "at " << s << " s";
            EXPECT_GT(comp, 0);
        }
    }
}

// Both spans are written at the same moment, 42 s in, so no live drift separates them; doubling
// the span byte doubles the reading within 1 for rounding.
TEST(SimLive, ReadingFollowsTheSpanFactor)
{
    // Auto-span relies on this: a larger span byte gives a larger reading.
    for (const LiveMap& m : kLive) {
        SCOPED_TRACE(static_cast<int>(m.model));
        SimDevice d(m.model, t0);
        const SimTime t = t0 + 42s;
        transact(d, 1, 2, 50, t);
        const int half = readReading(d, m, t);
        transact(d, 1, 2, 100, t);
        const int full = readReading(d, m, t);
        EXPECT_GT(half, 0);
        EXPECT_NEAR(full, 2 * half, 1);
    }
}

// State codes: 0 normal, 3 alarm, 2 warning. Offset 6 writes the alarm level at 0x92, offset 5 the
// warning level at 0x91.
TEST(SimLive, StateFollowsAlarmAndWarningLevels)
{
    for (const LiveMap& m : kLive) {
        SCOPED_TRACE(static_cast<int>(m.model));
        SimDevice d(m.model, t0);
        const SimTime t = t0 + 20s;
        EXPECT_EQ(readLoc(d, m.state, t), 0) << "normal with factory levels";
        transact(d, 1, 6, 1, t); // alarm level below the reading
        EXPECT_EQ(readLoc(d, m.state, t), 3);
        transact(d, 1, 6, 255, t); // alarm far above, warning at 1 % of it
        transact(d, 1, 5, 1, t);
        EXPECT_EQ(readLoc(d, m.state, t), 2);
    }
}

// 0x9D is the high byte and 0x9E the low byte of the wide reading, so the frozen pokes read as
// 0xFE00; once unfrozen the live value replaces it.
TEST(SimLive, FrozenRegistersKeepWhatWasPoked)
{
    SimDevice d(SimModel::Gorvane, t0);
    d.setLiveFrozen(true);
    d.poke(0x9D, 0xFE);
    d.poke(0x9E, 0x00);
    EXPECT_EQ(readLoc16(d, 0x9D, t0 + 60s), 0xFE00);
    d.setLiveFrozen(false);
    EXPECT_LT(readLoc16(d, 0x9D, t0 + 60s), 1000);
}

// Samples every 13 s over ten minutes: the QuorinQdx VTSA at 0x9E must stay between its minimum at
// 0x94 and maximum at 0x95, and the Echilon humidity at 0xA0 between 20 and 80.
TEST(SimLive, ModelPanelValuesStayInRange)
{
    SimDevice qdx(SimModel::QuorinQdx, t0);
    const int lo = *readLoc(qdx, 0x94, t0), hi = *readLoc(qdx, 0x95, t0);
    SimDevice echilon(SimModel::Echilon, t0);
    for (int s = 0; s < 600; s += 13) {
        const SimTime t = t0 + std::chrono::seconds(s);
        const int vtsa = *readLoc(qdx, 0x9E, t);
        EXPECT_GE(vtsa, lo);
        EXPECT_LE(vtsa, hi);
        const int rh = *readLoc(echilon, 0xA0, t);
        EXPECT_GE(rh, 20);
        EXPECT_LE(rh, 80);
    }
}

} // namespace
