// The auto-span search against the emulator with reference gas on its sensor.

#include "Bench.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace devtest;
using namespace std::chrono_literals;

namespace {

// A bench whose sensor sees reference gas: reading = perSpan x span + offset.
struct GasBench : Bench {
    GasBench(SimModel model, int span, double perSpan, double offset = 0,
             std::chrono::milliseconds settle = 0ms)
        : Bench(model)
    {
        poke(0x8E, span);
        device().setLiveFrozen(false);
        device().setReferenceGas(SimDevice::ReferenceGas{perSpan, offset, settle});
        identify();
    }
    // What the technician does: type the target, click, and let a tick run.
    void autoSpan(const QString& target)
    {
        detector.view().TxtAutoSpan.text = target;
        detector.CmdAutoSpan_Click();
        detector.TmrUpdate_Timer();
    }
    std::vector<int> spanWrites() const
    {
        std::vector<int> spans;
        for (const Command& c : writes()) {
            EXPECT_EQ(c.c2, 2) << "only the span is written";
            spans.push_back(c.c3);
        }
        return spans;
    }
};

TEST(AutoSpan, SearchCases)
{
    struct Case {
        const char* what;
        SimModel model;
        int span;
        double perSpan;
        double offset;
        const char* target;
        std::vector<int> writes;
        const char* result;
    };
    const Case cases[] = {
        {"reading already on target", SimModel::Axilon, 100, 0.5, 0, "50", {}, " Span set okay."},
        {"halving onto the target", SimModel::Axilon, 100, 1.0, -50, "80",
         {132, 116, 132, 124, 132, 128, 132, 130}, " Span set okay."},
        {"target out of reach", SimModel::Axilon, 100, 0.5, 0, "160",
         {132, 164, 196, 228, 244, 252, 254, 255}, " Span at maximum"},
        // From 250 the steps of 32, 16 and 8 do not fit under 255; 4 does.
        {"starting near the top", SimModel::Axilon, 250, 0.5, 0, "160", {254, 255}, " Span at maximum"},
        {"reading too high at any span", SimModel::Axilon, 100, 0.5, 30, "20", {68, 36, 4, 0}, " Span at minimum"},
        // 254 reads 1016, 255 reads 1020: the last half step (254.5) writes 254 again.
        {"target between two spans at the top", SimModel::Gorvane, 128, 4.0, 0, "1018",
         {160, 192, 224, 240, 248, 252, 254, 255, 254, 255}, " Closest span set okay."},
        {"downwards onto the target", SimModel::Cyrilon, 120, 2.0, 0, "100", {88, 56, 24, 40, 48, 52, 48, 50},
         " Span set okay."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GasBench b(c.model, c.span, c.perSpan, c.offset);
        b.autoSpan(QLatin1String(c.target));
        EXPECT_EQ(b.spanWrites(), c.writes);
        EXPECT_EQ(b.view().LblAutoSpan, QLatin1String(c.result));
        // The label shows what the device holds: the last value written.
        const int held = c.writes.empty() ? c.span : c.writes.back();
        EXPECT_EQ(b.peek(0x8E), held);
        EXPECT_EQ(b.view().LblSet[1], QString::number(held));
        EXPECT_EQ(b.view().LBLCfgCRC, HexConv(b.peek(0x8F), 2)) << "checksum refreshed at the end";
        EXPECT_TRUE(b.view().autoSpanEnabled);
    }
}

TEST(AutoSpan, ReadsTheReadingWhateverTheCachingBoxesSay)
{
    // With the Reading box off the reading label is never filled by the polling;
    // the search must not take that empty label for a reading of 0.
    for (int caching : {0, 1 << 7}) {
        SCOPED_TRACE(caching);
        GasBench b(SimModel::Axilon, 100, 1.0, -50);
        b.detector.setDataCaching(caching);
        b.autoSpan("80");
        EXPECT_EQ(b.spanWrites(), (std::vector<int>{132, 116, 132, 124, 132, 128, 132, 130}));
        EXPECT_EQ(b.view().LblAutoSpan, " Span set okay.");
        EXPECT_EQ(b.view().LblReading.text, "80 RU");
    }
}

TEST(AutoSpan, TargetLimitsByModel)
{
    struct Case {
        SimModel model;
        const char* target;
        bool accepted;
    };
    const Case cases[] = {
        {SimModel::Axilon, "19", false},   {SimModel::Axilon, "20", true},    {SimModel::Axilon, "160", true},
        {SimModel::Axilon, "161", false},  {SimModel::Axilon, "", false},     {SimModel::QuorinQdx, "161", false},
        {SimModel::Gorvane, "19", true},   {SimModel::Gorvane, "1", true},    {SimModel::Gorvane, "0", false},
        {SimModel::Gorvane, "1023", true}, {SimModel::Gorvane, "1024", false}, {SimModel::Echilon, "1024", false},
        {SimModel::Cyrilon, "1023 RU", true},
    };
    for (const Case& c : cases) {
        Bench b(c.model);
        SCOPED_TRACE(std::string(b.sim.device().info().name) + " \"" + c.target + "\"");
        b.identify();
        b.detector.view().TxtAutoSpan.text = QLatin1String(c.target);
        b.detector.CmdAutoSpan_Click();
        EXPECT_TRUE(b.tap.commands.empty()) << "a click never talks to the device";
        EXPECT_EQ(b.detector.pending().isSet(Pending::AutoSpan), c.accepted);
        EXPECT_EQ(b.view().autoSpanEnabled, !c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(b.detector.takeRefusedEntries().empty());
        } else {
            EXPECT_EQ(b.view().LblAutoSpan, " Illegal target value.");
            EXPECT_EQ(b.detector.takeRefusedEntries(), std::vector<QString>{"TxtAutoSpan"});
        }
    }
}

TEST(AutoSpan, IllegalStartSpanWritesNothing)
{
    GasBench b(SimModel::Gorvane, 0, 4.0); // the Gorvane's span runs from 1
    b.autoSpan("500");
    EXPECT_EQ(b.view().LblAutoSpan, " Aborted. Illegal start span.");
    EXPECT_TRUE(b.writes().empty());
    EXPECT_EQ(b.view().LblSet[1], "0");
    EXPECT_TRUE(b.view().autoSpanEnabled);
}

TEST(AutoSpan, UnechoedWriteAbortsAndSaysWhichSpanTheDeviceHolds)
{
    GasBench b(SimModel::Axilon, 100, 0.5);
    b.device().setCommandHandler(1, [](SimDevice&, std::uint8_t c2, std::uint8_t, SimTime) {
        return std::vector<std::uint8_t>{c2, 0};
    });
    b.autoSpan("80");
    // The step's write fails, and so does writing the span as found back; the
    // span is then read to know what the device holds.
    EXPECT_EQ(b.spanWrites(), (std::vector<int>{132, 100}));
    EXPECT_EQ(b.view().LblSts, "Error during write");
    EXPECT_EQ(b.view().LblAutoSpan, " Aborted. Write error.");
    const auto& run = b.detector.autoSpanRun();
    EXPECT_EQ(run.outcome, AutoSpanOutcome::WriteError);
    EXPECT_TRUE(run.restoreFailed);
    EXPECT_FALSE(run.restored);
    EXPECT_EQ(run.spanHeld, 100);
    EXPECT_EQ(b.view().LblSet[1], "100");
    EXPECT_TRUE(b.view().autoSpanEnabled);
}

// A read handler that answers as the device does until `fails` says otherwise;
// then it answers `reply` for the reading's first register.
SimDevice::CommandHandler readingReply(std::function<bool()> fails, std::vector<std::uint8_t> reply)
{
    return [=](SimDevice& d, std::uint8_t c2, std::uint8_t c3, SimTime at) {
        const auto address = static_cast<std::uint16_t>(c2 * 256 + c3);
        const std::uint8_t v = d.readMemory(address, at);
        if (fails() && address == 0x9D)
            return reply;
        return std::vector<std::uint8_t>{v, static_cast<std::uint8_t>(255 - v)};
    };
}

TEST(AutoSpan, FailedOrDroppedReadingAbortsAndWritesTheSpanFoundBack)
{
    struct Case {
        const char* what;
        SimModel model;
        // The reply to a read of the reading's first register once a span was written.
        std::vector<std::uint8_t> reply;
        int linkResets;
        const char* result;
    };
    const Case cases[] = {
        {"time-out", SimModel::Axilon, {}, 1, " Aborted. Comm. error."},
        // 65024: the line itself is fine, the sensor is over its range.
        {"out-of-range marker", SimModel::Gorvane, {0xFE, 0x01}, 0, " Aborted. Sensor over range."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GasBench b(c.model, 100, 0.5);
        bool written = false;
        b.tap.onCommand = [&](const Command& cmd) { written = written || cmd.isWrite(); };
        b.device().setCommandHandler(0, readingReply([&] { return written; }, c.reply));
        b.autoSpan("80");
        // One step, then the span as found back: nothing in between.
        EXPECT_EQ(b.spanWrites(), (std::vector<int>{132, 100}));
        EXPECT_EQ(b.view().LblAutoSpan, QLatin1String(c.result));
        EXPECT_EQ(b.tap.opens, c.linkResets);
        EXPECT_EQ(b.peek(0x8E), 100);
        EXPECT_EQ(b.view().LblSet[1], "100");
        EXPECT_TRUE(b.detector.autoSpanRun().restored);
        EXPECT_EQ(b.detector.autoSpanRun().spanHeld, 100);
        EXPECT_EQ(b.view().LBLCfgCRC, HexConv(b.peek(0x8F), 2));
        EXPECT_TRUE(b.view().autoSpanEnabled);
    }
}

TEST(AutoSpan, OverRangeBeforeAnyWriteLeavesTheSpanAlone)
{
    GasBench b(SimModel::Gorvane, 100, 0.5);
    b.device().setCommandHandler(0, readingReply([] { return true; }, {0xFF, 0x00}));
    b.autoSpan("80");
    EXPECT_TRUE(b.writes().empty());
    EXPECT_EQ(b.view().LblAutoSpan, " Aborted. Sensor over range.");
    EXPECT_FALSE(b.detector.autoSpanRun().restored);
    EXPECT_EQ(b.detector.autoSpanRun().spanHeld, 100);
}

// A line fault during the search, at every byte the device sends after the
// first span write in turn: whichever transaction it cuts short, the aborted
// search writes the span it found back.
TEST(AutoSpan, ALineFaultAnywhereLeavesTheSpanAsFound)
{
    int aborted = 0;
    for (int nth = 1; nth <= 24; ++nth) {
        SCOPED_TRACE(nth);
        GasBench b(SimModel::Gorvane, 128, 4.0);
        b.tap.onCommand = [&](const Command& c) {
            if (c.isWrite() && b.writes().size() == 1)
                b.device().addFault(SimFault::once(SimFaultAction::Corrupt, SimByteKind::Any, nth));
        };
        b.autoSpan("640");
        const auto& r = b.detector.autoSpanRun();
        if (!r.aborted())
            continue; // the fault fell where the link could take it in its stride
        ++aborted;
        EXPECT_TRUE(r.restored);
        EXPECT_EQ(r.spanHeld, 128);
        EXPECT_EQ(b.peek(0x8E), 128) << "left as found";
        EXPECT_EQ(b.view().LblSet[1], "128");
    }
    EXPECT_GE(aborted, 12) << "the faults must cut searches short for the check to mean anything";
}

TEST(AutoSpan, HoldsTheLineAndShowsProgressUntilDone)
{
    GasBench b(SimModel::Axilon, 100, 1.0, -50);
    std::vector<QString> shown;
    b.detector.hooks.viewChanged = [&] {
        shown.push_back(b.view().LblAutoSpan);
        EXPECT_FALSE(b.view().autoSpanEnabled);
        // A polling tick that fires during a wait finds the line taken.
        const auto sent = b.tap.commands.size();
        b.detector.TmrUpdate_Timer();
        EXPECT_EQ(b.tap.commands.size(), sent);
    };
    b.autoSpan("80");
    EXPECT_EQ(b.view().LblAutoSpan, " Span set okay.");
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), " Searching...");
    EXPECT_NE(std::find(shown.begin(), shown.end(), " Span 132: reading 82"), shown.end());
}

TEST(AutoSpan, StopsBetweenSteps)
{
    GasBench b(SimModel::Axilon, 100, 0.5);
    b.link.requestStop(); // an earlier request does not stop a search begun later
    b.tap.onCommand = [&](const Command& c) {
        if (c.isWrite())
            b.link.requestStop();
    };
    b.autoSpan("120");
    EXPECT_EQ(b.spanWrites(), std::vector<int>{132});
    EXPECT_EQ(b.view().LblAutoSpan, " Stopped. Span left at 132.");
    EXPECT_TRUE(b.view().autoSpanEnabled);
}

TEST(AutoSpan, QuorinQdxWaitsForItsSlowReading)
{
    // The QDX's reading takes half a second to follow a new span; a 100 ms wait
    // would read the old value and walk past the target.
    GasBench b(SimModel::QuorinQdx, 100, 0.5, 0, 500ms);
    using Clock = std::chrono::steady_clock;
    std::vector<std::pair<Command, Clock::time_point>> sent;
    b.tap.onCommand = [&](const Command& c) { sent.emplace_back(c, Clock::now()); };
    b.autoSpan("66");
    EXPECT_EQ(b.spanWrites(), std::vector<int>{132});
    EXPECT_EQ(b.view().LblAutoSpan, " Span set okay.");
    const auto write = std::find_if(sent.begin(), sent.end(), [](const auto& s) { return s.first.isWrite(); });
    ASSERT_NE(write, sent.end());
    ASSERT_NE(write + 1, sent.end());
    EXPECT_EQ((write + 1)->first.address(), 0x9D);
    EXPECT_GE((write + 1)->second - write->second, 1000ms);
}

// The typed search reports every span it wrote with the reading that followed,
// the span and reading as found and as left, and tells its caller of each step
// as it is taken; a target the model does not take ends it before any traffic.
TEST(AutoSpan, ResultListsEveryStep)
{
    GasBench b(SimModel::Axilon, 100, 1.0, -50);
    std::vector<AutoSpanStep> heard;
    const AutoSpanResult r = b.detector.autoSpan(80, 5, [&](const AutoSpanStep& s) { heard.push_back(s); });
    const std::vector<AutoSpanStep> expected = {{132, 82}, {116, 66}, {132, 82}, {124, 74},
                                                {132, 82}, {128, 78}, {132, 82}, {130, 80}};
    EXPECT_EQ(r.steps, expected);
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(r.outcome, AutoSpanOutcome::SetOkay);
    EXPECT_EQ(r.spanFound, 100);
    EXPECT_EQ(r.readingFound, 50);
    EXPECT_EQ(r.spanHeld, 130);
    EXPECT_EQ(r.reading, 80);
    EXPECT_EQ(r.dataChecksum, b.peek(0x8F));
    EXPECT_DOUBLE_EQ(r.allowedDeviation, 4);
    EXPECT_TRUE(r.passed);
    EXPECT_EQ(b.view().LblAutoSpan, AutoSpanText(r));

    b.tap.commands.clear();
    const AutoSpanResult refused = b.detector.autoSpan(19);
    EXPECT_EQ(refused.outcome, AutoSpanOutcome::IllegalTarget);
    EXPECT_EQ(refused.targetLimits, (SettingLimits{20, 160}));
    EXPECT_TRUE(refused.steps.empty());
    EXPECT_FALSE(refused.passed);
    EXPECT_TRUE(b.tap.commands.empty());
}

// A step whose reading fails is listed without a reading, and the search that
// stops there does not pass, whatever its last good reading was.
TEST(AutoSpan, AFailedStepIsListedWithoutAReading)
{
    GasBench b(SimModel::Axilon, 100, 0.5);
    b.device().setCommandHandler(0, [](SimDevice& dev, std::uint8_t c2, std::uint8_t c3, SimTime at) {
        const auto address = static_cast<std::uint16_t>(c2 * 256 + c3);
        const std::uint8_t v = dev.readMemory(address, at);
        const bool bad = dev.peek(0x8E) != 100 && address == 0x9D;
        return std::vector<std::uint8_t>{v, static_cast<std::uint8_t>(bad ? v : 255 - v)};
    });
    const AutoSpanResult r = b.detector.autoSpan(60, 50);
    EXPECT_EQ(r.outcome, AutoSpanOutcome::CommError);
    EXPECT_EQ(r.steps, (std::vector<AutoSpanStep>{{132, std::nullopt}}));
    EXPECT_EQ(r.reading, 50) << "the last reading read";
    EXPECT_TRUE(r.restored);
    EXPECT_EQ(r.linkError, "Error during read");
    EXPECT_FALSE(r.passed) << "50 is within 50 % of 60, but the search was aborted";
}

} // namespace
