// The "Spec" panel's device work: the Gorvane clock adjustment and the Echilon
// sonic delays.

#include "Bench.h"

#include <gtest/gtest.h>

using namespace devtest;

namespace {

// The emulator answers reads of the comms resolution (0xCC) from `values`, one
// after another (the last one repeats); an empty entry is no answer at all.
void commsResolutionSequence(Bench& b, std::vector<std::vector<std::uint8_t>> values)
{
    // The counter lives in a shared_ptr because the lambda is copied into the handler; the copy
    // keeps counting across calls.
    auto next = std::make_shared<std::size_t>(0);
    b.device().setCommandHandler(0, [values, next](SimDevice& d, std::uint8_t c2, std::uint8_t c3, SimTime at) {
        const auto address = static_cast<std::uint16_t>(c2 * 256 + c3);
        if (address == 0xCC) {
            // The index is clamped to the last entry, so a single entry such as {114} answers all
            // eleven reads.
            const auto& v = values[std::min(*next, values.size() - 1)];
            ++*next;
            // An empty entry gives an empty reply; any other entry gives its value followed by its
            // complement, the same pair built for ordinary reads below.
            return v.empty() ? v : std::vector<std::uint8_t>{v[0], static_cast<std::uint8_t>(255 - v[0])};
        }
        const std::uint8_t v = d.readMemory(address, at);
        return std::vector<std::uint8_t>{v, static_cast<std::uint8_t>(255 - v)};
    });
}

int count(const std::vector<int>& addresses, int address)
{
    return static_cast<int>(std::count(addresses.begin(), addresses.end(), address));
}

TEST(ClockAdjustment, TmaFromTheAverageCommsResolution)
{
    // Averages at or below 114 give 0 and averages at or above 142.5 give 255; 128 gives 125 and
    // 127.5 gives 121.
    const std::pair<double, int> cases[] = {{114, 0}, {128, 125}, {150, 255}, {127.5, 121}, {100, 0}, {142.5, 255}};
    for (const auto& [average, tma] : cases)
        EXPECT_EQ(Detector::TmaForAverage(average), tma) << average;
}

TEST(ClockAdjustment, TenReadingsAveragedWrittenAndShown)
{
    struct Case {
        std::vector<std::vector<std::uint8_t>> readings; // ten, then the one ShowSysClk reads
        int tma;
        const char* shownTma;
        const char* tmod;
    };
    const Case cases[] = {
        {{{114}}, 0, "00", "0%"},
        {{{128}}, 125, "7D", "-0.1%"}, // -0.00066 rounds down, not towards zero
        {{{150}}, 255, "FF", "-5.4%"},
        // Average 127.5 gives 121; read back against CR 128 that is 1 - 8.98 x 128 / 1145, about -0.42%.
        {{{127}, {128}, {127}, {128}, {127}, {128}, {127}, {128}, {127}, {128}, {128}}, 121, "79", "-0.5%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shownTma);
        Bench b(SimModel::Gorvane);
        b.identify();
        commsResolutionSequence(b, c.readings);
        b.detector.CmdSetTMod_Click();
        b.detector.TmrUpdate_Timer();
        // The adjustment is a single write {1, 14, tma}, and the device then holds tma at 0x9A.
        EXPECT_EQ(b.writes(), (std::vector<Command>{{1, 14, c.tma}}));
        EXPECT_EQ(b.peek(0x9A), c.tma);
        // Eleven reads of 0xCC: ten for the average plus the one ShowSysClk makes.
        EXPECT_EQ(count(b.readAddresses(), 0xCC), 11);
        // LblTMA shows the value as two hex digits, for example 121 as "79".
        EXPECT_EQ(b.view().LblTMA, QLatin1String(c.shownTma));
        EXPECT_EQ(b.view().LblTMod, QLatin1String(c.tmod));
    }
}

TEST(ClockAdjustment, ShowsEachSampleWhileMeasuring)
{
    Bench b(SimModel::Gorvane);
    b.identify();
    std::vector<QString> shown;
    b.detector.hooks.viewChanged = [&] { shown.push_back(b.view().LblTMod); };
    // DoSetTMod returns false on success; viewChanged fires once per sample, each time showing the
    // read in brackets.
    EXPECT_FALSE(b.detector.DoSetTMod());
    EXPECT_EQ(shown, std::vector<QString>(10, QStringLiteral("(128)")));
    EXPECT_DOUBLE_EQ(b.detector.tmodAverage(), 128.0);
}

TEST(ClockAdjustment, FailuresShowWhereTheyHappened)
{
    {
        SCOPED_TRACE("a comms resolution read fails: nothing is written");
        Bench b(SimModel::Gorvane);
        b.identify();
        // The fifth read has no answer, so measuring stops after five reads and nothing is
        // written.
        commsResolutionSequence(b, {{128}, {128}, {128}, {128}, {}});
        EXPECT_TRUE(b.detector.DoSetTMod());
        EXPECT_TRUE(b.writes().empty());
        EXPECT_EQ(count(b.readAddresses(), 0xCC), 5);
        EXPECT_EQ(b.view().LblTMA, "??");
        EXPECT_EQ(b.view().LblTMod, "??");
        EXPECT_EQ(b.view().LblSts, "Error during read");
    }
    {
        SCOPED_TRACE("the write is not echoed");
        Bench b(SimModel::Gorvane);
        b.identify();
        // Handler 1 answers writes; this reply of the address byte and 0 is not taken as an echo,
        // so the write fails and 0x9A is never read back.
        b.device().setCommandHandler(1, [](SimDevice&, std::uint8_t c2, std::uint8_t, SimTime) {
            return std::vector<std::uint8_t>{c2, 0};
        });
        EXPECT_TRUE(b.detector.DoSetTMod());
        EXPECT_EQ(b.writes().size(), 1u);
        EXPECT_EQ(b.view().LblTMA, "Err");
        EXPECT_EQ(b.view().LblTMod, "??");
        EXPECT_EQ(b.view().LblSts, "Error during write");
        EXPECT_FALSE(b.readsAddress(0x9A));
    }
}

TEST(SonicDelay, SetDelayStoresZero255ThroughTheZeroEntry)
{
    Bench b(SimModel::Echilon);
    b.identify();
    b.detector.CmdSonicDelay_Click();
    // The first dispatcher run asks for the zero entry's set command; the second
    // run of the same tick stores it.
    b.detector.TmrUpdate_Timer();
    // The Echilon takes the zero entry's set command as the single write {1, 1, 255}.
    EXPECT_EQ(b.writes(), (std::vector<Command>{{1, 1, 255}}));
    EXPECT_EQ(b.view().TxtSet[0].text, "255");
    EXPECT_EQ(b.view().LblSet[0], "255");
    // The configuration CRC label shows the byte at 0x8F as two hex digits.
    EXPECT_EQ(b.view().LBLCfgCRC, HexConv(b.peek(0x8F), 2));
    EXPECT_FALSE(b.detector.pending().isSet(Pending::Store));

    // Only the Echilon takes 255 as an order; elsewhere the request does nothing.
    Bench gorvane(SimModel::Gorvane);
    gorvane.identify();
    gorvane.detector.CmdSonicDelay_Click();
    gorvane.detector.TmrUpdate_Timer();
    // On the Gorvane the request makes no write.
    EXPECT_TRUE(gorvane.writes().empty());
}

TEST(SonicDelay, FailedBdlReadLeavesBslUnread)
{
    Bench b(SimModel::Echilon);
    b.identify();
    b.device().setCommandHandler(0, [](SimDevice& d, std::uint8_t c2, std::uint8_t c3, SimTime at) {
        const auto address = static_cast<std::uint16_t>(c2 * 256 + c3);
        const std::uint8_t v = d.readMemory(address, at);
        // At 0x94 the reply repeats the value instead of giving its complement, so the BDL read
        // fails and BSL is never read.
        return address == 0x94 ? std::vector<std::uint8_t>{v, v}
                               : std::vector<std::uint8_t>{v, static_cast<std::uint8_t>(255 - v)};
    });
    b.detector.ShowSonicDelay();
    EXPECT_EQ(b.view().LblSonicBDL, "??");
    EXPECT_EQ(b.view().LblSonicBSL, "300") << "left as identification showed it";
    EXPECT_EQ(b.readAddresses(), std::vector<int>{0x94});
}

} // namespace
