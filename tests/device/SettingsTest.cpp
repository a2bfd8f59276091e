#include "Bench.h"

#include <gtest/gtest.h>

using namespace devtest;

namespace {

using Outcome = Detector::Outcome;

Outcome set(Bench& b, int k, const QString& text)
{
    b.detector.view().TxtSet[static_cast<std::size_t>(k)].text = text;
    return b.detector.DoSetCommand(k);
}

} // namespace

TEST(Settings, MaskEntryIsHexadecimal)
{
    Bench b(SimModel::Axilon);
    b.identify();
    const QString partBefore = b.view().LblPN;

    EXPECT_EQ(set(b, 4, "1A"), Outcome::Done);
    EXPECT_EQ(b.writes(), (std::vector<Command>{{1, 0, 26}}));
    EXPECT_EQ(b.peek(0x8C), 26);
    EXPECT_EQ(b.view().LblSet[4], "1A");
    // The boxes follow the new mask, the checksum is read back, the part number rebuilt.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(b.view().ChkCFG[static_cast<std::size_t>(i)].value, (0x1A >> i) & 1) << i;
    EXPECT_EQ(b.view().LBLCfgCRC, HexConv(b.peek(0x8F), 2));
    EXPECT_TRUE(b.readsAddress(0x8F));
    EXPECT_NE(b.view().LblPN, partBefore);
    EXPECT_TRUE(b.view().LblPN.contains("-O4-R1-S?-E1-")) << b.view().LblPN.toStdString();
    EXPECT_FALSE(b.detector.guardFlag());
    EXPECT_TRUE(b.detector.takeRefusedEntries().empty());

    // "100" is 256: refused before anything goes on the line.
    b.tap.commands.clear();
    EXPECT_EQ(set(b, 4, "100"), Outcome::Refused);
    EXPECT_TRUE(b.tap.commands.empty());
    EXPECT_EQ(b.view().LblSet[4], "1A");
    EXPECT_EQ(b.detector.takeRefusedEntries(), std::vector<QString>{"TxtSet_4"});
    EXPECT_TRUE(b.detector.takeRefusedEntries().empty());
}

TEST(Settings, LimitsComeFromTheIdentifiedModel)
{
    struct Case {
        SimModel sim;
        int k;
        const char* text;
        bool accepted;
        int offset;
    };
    const Case cases[] = {
        {SimModel::Axilon, 2, "0", false, 6},    // alarm 2..200
        {SimModel::Axilon, 2, "2", true, 6},
        {SimModel::Axilon, 2, "200", true, 6},
        {SimModel::Axilon, 2, "201", false, 6},
        {SimModel::Axilon, 3, "19", false, 5},   // warning 20..80
        {SimModel::Axilon, 3, "80 %", true, 5},  // what follows the number is ignored
        {SimModel::Axilon, 0, "51", false, 1},   // zero 0..50
        {SimModel::Axilon, 0, "", false, 1},     // an empty entry is always refused
        {SimModel::Axilon, 1, "255", true, 2},   // span 0..255
        {SimModel::QuorinQdx, 2, "250", true, 6},
        {SimModel::QuorinQdx, 2, "251", false, 6},
        {SimModel::QuorinQdx, 7, "255", true, 8}, // VTSA minimum 0..255
        {SimModel::QuorinQdx, 8, "256", false, 9},
        {SimModel::Gorvane, 1, "0", false, 2},   // span 1..255
        {SimModel::Gorvane, 0, "0", true, 1},    // zero 0..255
        {SimModel::Gorvane, 2, "255", true, 6},
        {SimModel::Axilon, 6, "FF", true, 4},
        // Text that is no number at all is refused, never read as 0; text that
        // starts with one keeps its leading number.
        {SimModel::Axilon, 5, "-1", false, 7},
        {SimModel::Axilon, 4, "xyz", false, 0},
        {SimModel::Axilon, 1, "1e999", false, 2},
        {SimModel::Axilon, 1, "abc", false, 2},
        {SimModel::Axilon, 1, "12abc", true, 2},
    };
    for (const auto& c : cases) {
        Bench b(c.sim);
        SCOPED_TRACE(std::string(b.sim.device().info().name) + " entry " + std::to_string(c.k) + " \"" + c.text + "\"");
        b.identify();
        const auto before = b.settings();
        const Outcome got = set(b, c.k, QLatin1String(c.text));
        if (c.accepted) {
            EXPECT_EQ(got, Outcome::Done);
            ASSERT_EQ(b.writes().size(), 1u);
            EXPECT_EQ(b.writes()[0].c2, c.offset);
        } else {
            EXPECT_EQ(got, Outcome::Refused);
            EXPECT_TRUE(b.tap.commands.empty());
            EXPECT_EQ(b.settings(), before);
            EXPECT_EQ(b.detector.takeRefusedEntries(), std::vector<QString>{QStringLiteral("TxtSet_%1").arg(c.k)});
        }
    }
}

TEST(Settings, BeforeIdentificationOnlyZeroIsAccepted)
{
    Bench b(SimModel::Axilon);
    const int offsets[] = {1, 2, 6, 5};
    for (int k = 0; k <= 3; ++k) {
        SCOPED_TRACE(k);
        b.tap.commands.clear();
        EXPECT_EQ(set(b, k, "1"), Outcome::Refused);
        EXPECT_TRUE(b.tap.commands.empty());
        EXPECT_EQ(set(b, k, "0"), Outcome::Done);
        EXPECT_EQ(b.writes(), (std::vector<Command>{{1, offsets[k], 0}}));
        EXPECT_EQ(b.view().LblSet[static_cast<std::size_t>(k)], "0");
    }
}

TEST(Settings, Peek)
{
    Bench b(SimModel::Axilon);
    b.poke(0xFFFE, 0xF6);
    b.poke(0x1234, 0x0A);
    auto peek = [&](const QString& text) {
        b.tap.commands.clear();
        b.detector.view().TxtRead.text = text;
        return b.detector.DoReadCommand();
    };
    EXPECT_EQ(peek("FFFE"), Outcome::Done);
    EXPECT_EQ(b.readAddresses(), std::vector<int>{0xFFFE});
    EXPECT_EQ(b.view().LblRead, "F6");
    EXPECT_EQ(peek("1234"), Outcome::Done);
    EXPECT_EQ(b.view().LblRead, "0A");

    EXPECT_EQ(peek("10000"), Outcome::Refused);
    EXPECT_EQ(peek(""), Outcome::Refused);
    EXPECT_EQ(peek("xyz"), Outcome::Refused) << "not address 0";
    EXPECT_TRUE(b.tap.commands.empty());
    EXPECT_EQ(b.detector.takeRefusedEntries(), (std::vector<QString>{"TxtRead", "TxtRead", "TxtRead"}));
    EXPECT_EQ(b.view().LblRead, "0A");

    b.device().setCommandHandler(0, [](SimDevice&, std::uint8_t, std::uint8_t, SimTime) {
        return std::vector<std::uint8_t>{0x5A, 0xA4};
    });
    EXPECT_EQ(peek("0"), Outcome::ReadFailed);
    EXPECT_EQ(b.view().LblRead, "ERR");
    EXPECT_EQ(b.view().LblSts, "Error during read");
}

TEST(Settings, UnechoedWriteShowsErrAndResetsTheLink)
{
    Bench b(SimModel::Axilon);
    b.identify();
    const QString checksum = b.view().LBLCfgCRC;
    const QString part = b.view().LblPN;
    // The device answers the write with something other than offset and value,
    // and leaves its memory alone.
    b.device().setCommandHandler(1, [](SimDevice&, std::uint8_t c2, std::uint8_t c3, SimTime) {
        return std::vector<std::uint8_t>{c2, static_cast<std::uint8_t>(c3 ^ 0x01)};
    });
    const auto before = b.settings();
    EXPECT_EQ(set(b, 2, "150"), Outcome::WriteFailed);
    EXPECT_EQ(b.view().LblSet[2], "ERR");
    EXPECT_EQ(b.view().LblSts, "Error during write");
    EXPECT_EQ(b.tap.opens, 1);
    EXPECT_TRUE(b.link.portOpen());
    // One write and nothing after it: no checksum read, no part number rebuild.
    EXPECT_EQ(b.tap.commands, (std::vector<Command>{{1, 6, 150}}));
    EXPECT_EQ(b.view().LBLCfgCRC, checksum);
    EXPECT_EQ(b.view().LblPN, part);
    EXPECT_EQ(b.settings(), before);
}

TEST(Settings, StoringE2MaskReloadsItsBoxes)
{
    Bench b(SimModel::Axilon);
    b.identify();
    EXPECT_EQ(set(b, 6, "60"), Outcome::Done); // OD detect and OD sensitive
    EXPECT_EQ(b.view().LblSet[6], "60");
    EXPECT_EQ(b.view().ChkEN2[5].value, 1);
    EXPECT_EQ(b.view().ChkEN2[6].value, 1);
    EXPECT_EQ(b.view().ChkEN2[0].value, 0);
    EXPECT_TRUE(b.view().LblPN.contains("-X1-")) << b.view().LblPN.toStdString();
    // Clicks are requests again once the boxes are loaded.
    b.detector.ChkEN2_Click(6, false);
    EXPECT_TRUE(b.detector.pending().isSet(5));
}

TEST(Settings, MaskBoxClickWritesOneBit)
{
    Bench b(SimModel::Axilon);
    b.poke(0x8C, 0xC4);
    b.identify();
    EXPECT_TRUE(b.view().LblPN.contains("-E1-"));
    b.detector.ChkCFG_Click(0, true); // "Alarm on error"
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(b.writes(), (std::vector<Command>{{1, 0, 0xC5}}));
    EXPECT_EQ(b.peek(0x8C), 0xC5);
    EXPECT_EQ(b.view().LblSet[4], "C5");
    EXPECT_EQ(b.view().LBLCfgCRC, HexConv(b.peek(0x8F), 2));
    EXPECT_TRUE(b.view().LblPN.contains("-E2-"));

    b.tap.commands.clear();
    b.detector.ChkCFG_Click(7, false);
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(b.writes(), (std::vector<Command>{{1, 0, 0x45}}));
}

// Every box clicked before the tick reaches the device, and afterwards the boxes
// show what the device holds.
TEST(Settings, SeveralMaskClicksInOneTick)
{
    Bench b(SimModel::Axilon);
    b.poke(0x8C, 0xC4);
    b.poke(0x93, 0x58);
    b.identify();
    b.detector.ChkCFG_Click(0, true);
    b.detector.ChkCFG_Click(2, false);
    b.detector.ChkCFG_Click(5, true);
    b.detector.ChkEN1_Click(3, false);
    EXPECT_EQ(b.detector.CountPendingRequests(), 2);
    // A click that lands while the tick waits on the line keeps its box until
    // it too is served.
    bool clickedMeanwhile = false;
    b.tap.onCommand = [&](const Command& c) {
        if (c.isWrite() && !clickedMeanwhile) {
            clickedMeanwhile = true;
            b.detector.ChkCFG_Click(7, false);
        }
    };
    b.detector.TmrUpdate_Timer();
    ASSERT_TRUE(clickedMeanwhile);
    EXPECT_EQ(b.peek(0x8C), 0x61);
    EXPECT_EQ(b.peek(0x93), 0x50);
    EXPECT_EQ(b.view().LblSet[4], "61");
    EXPECT_EQ(b.view().LblSet[5], "50");
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(b.view().ChkCFG[static_cast<std::size_t>(i)].value, (0x61 >> i) & 1) << i;
        EXPECT_EQ(b.view().ChkEN1[static_cast<std::size_t>(i)].value, (0x50 >> i) & 1) << i;
    }
    EXPECT_EQ(b.detector.CountPendingRequests(), 0);

    // A write the device does not confirm puts the box back to the device's bit.
    b.device().setCommandHandler(1, [](SimDevice&, std::uint8_t c2, std::uint8_t c3, SimTime) {
        return std::vector<std::uint8_t>{c2, static_cast<std::uint8_t>(c3 ^ 0x01)};
    });
    b.detector.ChkCFG_Click(4, true);
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(b.peek(0x8C), 0x61);
    EXPECT_EQ(b.view().ChkCFG[4].value, 0);
}

TEST(Settings, ResetODClearsOnlyBit7)
{
    Bench b(SimModel::Axilon);
    b.poke(0x90, 0xFF);
    b.identify();
    auto before = b.settings();
    b.detector.CmdODReset_Click();
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(b.writes(), (std::vector<Command>{{1, 4, 0x7F}}));
    EXPECT_EQ(b.peek(0x90), 0x7F);
    EXPECT_EQ(b.view().LblSet[6], "7F");
    auto after = b.settings();
    // Everything but the E2 mask and the checksum the device keeps over them.
    before[4] = 0x7F;
    before[3] = after[3];
    EXPECT_EQ(after, before);
}

TEST(Settings, DispatcherOrderAndRepeatedRequests)
{
    Bench b(SimModel::Axilon);
    b.identify();
    std::vector<std::string> order;
    auto& workers = b.detector.hooks.pendingWorkers;
    for (int i = 12; i <= 19; ++i)
        workers[static_cast<std::size_t>(i)] = [&order, i](int arg) {
            order.push_back(std::to_string(i) + ":" + std::to_string(arg));
        };
    b.tap.onCommand = [&](const Command& c) {
        if (c.isWrite())
            order.push_back("write " + std::to_string(c.c2));
        else if (c.isRead() && c.address() == 0x1234)
            order.push_back("peek");
    };

    b.detector.pending().raise(19, 7);
    b.detector.pending().raise(17, 0x1234);
    b.detector.CmdODReset_Click();
    b.detector.view().TxtRead.text = "1234";
    b.detector.CmdRead_Click();
    b.detector.view().TxtSet[2].text = "150";
    b.detector.view().TxtSet[3].text = "50";
    b.detector.CmdSet_Click(2);
    b.detector.CmdSet_Click(3); // raised again before it is served: the last one counts
    b.detector.pending().raise(12);
    EXPECT_EQ(b.detector.CountPendingRequests(), 6);

    b.detector.ServicePendingCommands();
    const std::vector<std::string> expected = {"write 5", "peek", "write 4", "12:0", "17:4660", "19:7"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(b.detector.CountPendingRequests(), 0);
    EXPECT_EQ(b.view().LblSet[3], "50");
}

TEST(Settings, StatusShowsBusyWhileRequestsWait)
{
    Bench b(SimModel::Axilon);
    b.identify();
    b.detector.view().TxtRead.text = "0";
    b.detector.CmdRead_Click();
    QString seen;
    b.detector.hooks.serviceLoggerRequests = [&] { seen = b.view().LblSts; };
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(seen, "busy");
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(seen, "Running");
}
