/*
 * Drives the detector's settings path end to end against an emulated device on a bench. Typed
 * entries and mask checkboxes become pending requests or direct writes, and each write is checked
 * by its echo and then followed by a checksum read and a part-number rebuild. Refusals are
 * recorded per entry name. Bench provides the simulated device, a tap that logs each command on
 * the line, and the view whose labels the tests read. Most tests call identify() first, because
 * the accepted limits depend on the identified model; before that, only zero passes.
 */
#include "Bench.h"

#include <gtest/gtest.h>

using namespace devtest;

namespace {

using Outcome = Detector::Outcome;

// Fills entry k's text box and stores it at once through DoSetCommand, skipping the click and the
// pending queue, so the outcome comes back from the same call.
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

    // Entry 4 is the configuration mask at offset 0 and takes hex, so 1A goes out as 26 in a
    // single command of type 1.
    EXPECT_EQ(set(b, 4, "1A"), Outcome::Done);
    EXPECT_EQ(b.writes(), (std::vector<Command>{{1, 0, 26}}));
    EXPECT_EQ(b.peek(0x8C), 26);
    EXPECT_EQ(b.view().LblSet[4], "1A");
    // The boxes follow the new mask, the checksum is read back, the part number rebuilt.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(b.view().ChkCFG[static_cast<std::size_t>(i)].value, (0x1A >> i) & 1) << i;
    // 0x1A sets bits 1, 3 and 4 for the boxes above. The checksum label must then match the byte
    // at 0x8F, three past the mask at 0x8C, and the bench must have seen that address read.
    EXPECT_EQ(b.view().LBLCfgCRC, HexConv(b.peek(0x8F), 2));
    EXPECT_TRUE(b.readsAddress(0x8F));
    EXPECT_NE(b.view().LblPN, partBefore);
    EXPECT_TRUE(b.view().LblPN.contains("-O4-R1-S?-E1-")) << b.view().LblPN.toStdString();
    // A good write leaves the guard flag down and records no refusal.
    EXPECT_FALSE(b.detector.guardFlag());
    EXPECT_TRUE(b.detector.takeRefusedEntries().empty());

    // "100" is 256: refused before anything goes on the line.
    b.tap.commands.clear();
    EXPECT_EQ(set(b, 4, "100"), Outcome::Refused);
    EXPECT_TRUE(b.tap.commands.empty());
    EXPECT_EQ(b.view().LblSet[4], "1A");
    // takeRefusedEntries returns the entry names refused since the last call and empties the list,
    // as the second call shows.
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
    // Each row gives the entry, the text, whether it passes and, if it does, the offset the single
    // write must carry. Entries 4 to 6 take hex, so FF is 255.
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
        // Each row gets a fresh bench, so a write in one row cannot shift the limits or values
        // seen by the next.
        Bench b(c.sim);
        SCOPED_TRACE(std::string(b.sim.device().info().name) + " entry " + std::to_string(c.k) + " \"" + c.text + "\"");
        b.identify();
        // Snapshot of the device's settings, compared after a refusal to show that nothing
        // changed.
        const auto before = b.settings();
        const Outcome got = set(b, c.k, QLatin1String(c.text));
        if (c.accepted) {
            EXPECT_EQ(got, Outcome::Done);
            // ASSERT ends the row before writes()[0] is indexed if no write went out.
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
    // Line offsets of entries 0 to 3 in entry order: zero at 1, span at 2, alarm at 6, warning at
    // 5.
    const int offsets[] = {1, 2, 6, 5};
    for (int k = 0; k <= 3; ++k) {
        SCOPED_TRACE(k);
        b.tap.commands.clear();
        // With no model identified, 1 is refused on each of these entries, yet 0 goes through and
        // is shown.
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
    // Places values in emulated memory at the highest address four hex digits allow and at an
    // ordinary one.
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

    // 10000 needs five hex digits, which is past FFFF. Empty and non-hex text are refused as well
    // rather than read as address 0, and none of them reaches the line.
    EXPECT_EQ(peek("10000"), Outcome::Refused);
    EXPECT_EQ(peek(""), Outcome::Refused);
    EXPECT_EQ(peek("xyz"), Outcome::Refused) << "not address 0";
    EXPECT_TRUE(b.tap.commands.empty());
    // Each refusal is recorded under the read box's name, once per attempt.
    EXPECT_EQ(b.detector.takeRefusedEntries(), (std::vector<QString>{"TxtRead", "TxtRead", "TxtRead"}));
    EXPECT_EQ(b.view().LblRead, "0A");

    // The new read handler answers every address with two bytes that are not a value and its
    // complement (0x5A + 0xA4 is 0xFE), unlike the good reads built in the write-result test, so
    // the peek fails and the label shows ERR.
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
    // Labels kept from identification, to show that the failed write leaves them unchanged.
    const QString checksum = b.view().LBLCfgCRC;
    const QString part = b.view().LblPN;
    // The device answers the write with something other than offset and value,
    // and leaves its memory alone.
    b.device().setCommandHandler(1, [](SimDevice&, std::uint8_t c2, std::uint8_t c3, SimTime) {
        return std::vector<std::uint8_t>{c2, static_cast<std::uint8_t>(c3 ^ 0x01)};
    });
    const auto before = b.settings();
    // Alarm 150 goes out at offset 6. The echo's value byte differs in its low bit, so the write
    // counts as failed.
    EXPECT_EQ(set(b, 2, "150"), Outcome::WriteFailed);
    EXPECT_EQ(b.view().LblSet[2], "ERR");
    EXPECT_EQ(b.view().LblSts, "Error during write");
    // The link shows one open and the port is open again after the failure.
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
    // 60 hex sets bits 5 and 6 of the E2 mask, which the boxes at those indexes must now show; bit
    // 0 stays clear.
    EXPECT_EQ(set(b, 6, "60"), Outcome::Done); // OD detect and OD sensitive
    EXPECT_EQ(b.view().LblSet[6], "60");
    EXPECT_EQ(b.view().ChkEN2[5].value, 1);
    EXPECT_EQ(b.view().ChkEN2[6].value, 1);
    EXPECT_EQ(b.view().ChkEN2[0].value, 0);
    EXPECT_TRUE(b.view().LblPN.contains("-X1-")) << b.view().LblPN.toStdString();
    // Clicks are requests again once the boxes are loaded.
    b.detector.ChkEN2_Click(6, false);
    EXPECT_TRUE(b.detector.pending().isSet(Pending::E2MaskBit));
}

TEST(Settings, MaskBoxClickWritesOneBit)
{
    Bench b(SimModel::Axilon);
    // Starts from the known mask 0xC4, so the click's effect can be checked exactly.
    b.poke(0x8C, 0xC4);
    b.identify();
    EXPECT_TRUE(b.view().LblPN.contains("-E1-"));
    // A click only raises a request; nothing goes out until the timer tick serves it.
    b.detector.ChkCFG_Click(0, true); // "Alarm on error"
    b.detector.TmrUpdate_Timer();
    // Setting bit 0 of 0xC4 gives 0xC5, which is written whole at offset 0.
    EXPECT_EQ(b.writes(), (std::vector<Command>{{1, 0, 0xC5}}));
    EXPECT_EQ(b.peek(0x8C), 0xC5);
    EXPECT_EQ(b.view().LblSet[4], "C5");
    EXPECT_EQ(b.view().LBLCfgCRC, HexConv(b.peek(0x8F), 2));
    EXPECT_TRUE(b.view().LblPN.contains("-E2-"));

    b.tap.commands.clear();
    // Clearing bit 7 of 0xC5 gives 0x45.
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
    // Three clicks on the configuration mask and one on the E1 mask collapse into one request per
    // mask, which makes two pending.
    b.detector.ChkCFG_Click(0, true);
    b.detector.ChkCFG_Click(2, false);
    b.detector.ChkCFG_Click(5, true);
    b.detector.ChkEN1_Click(3, false);
    EXPECT_EQ(b.detector.CountPendingRequests(), 2);
    // A click that lands while the tick waits on the line keeps its box until
    // it too is served.
    bool clickedMeanwhile = false;
    // onCommand runs as each command passes the tap, so this click lands mid-tick, while the first
    // write is on the line.
    b.tap.onCommand = [&](const Command& c) {
        if (c.isWrite() && !clickedMeanwhile) {
            clickedMeanwhile = true;
            b.detector.ChkCFG_Click(7, false);
        }
    };
    b.detector.TmrUpdate_Timer();
    ASSERT_TRUE(clickedMeanwhile);
    // Starting from 0xC4, setting bit 0, clearing bit 2, setting bit 5 and clearing the mid-tick
    // bit 7 gives 0x61. Clearing bit 3 of 0x58 gives 0x50, stored at 0x93.
    EXPECT_EQ(b.peek(0x8C), 0x61);
    EXPECT_EQ(b.peek(0x93), 0x50);
    EXPECT_EQ(b.view().LblSet[4], "61");
    EXPECT_EQ(b.view().LblSet[5], "50");
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(b.view().ChkCFG[static_cast<std::size_t>(i)].value, (0x61 >> i) & 1) << i;
        EXPECT_EQ(b.view().ChkEN1[static_cast<std::size_t>(i)].value, (0x50 >> i) & 1) << i;
    }
    // The mid-tick click was served in the same tick, so nothing is left waiting.
    EXPECT_EQ(b.detector.CountPendingRequests(), 0);

    // A write the device does not confirm puts the box back to the device's bit.
    b.device().setCommandHandler(1, [](SimDevice&, std::uint8_t c2, std::uint8_t c3, SimTime) {
        return std::vector<std::uint8_t>{c2, static_cast<std::uint8_t>(c3 ^ 0x01)};
    });
    // With the faulty echo installed again, the device keeps 0x61 and box 4 returns to 0.
    b.detector.ChkCFG_Click(4, true);
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(b.peek(0x8C), 0x61);
    EXPECT_EQ(b.view().ChkCFG[4].value, 0);
}

TEST(Settings, ResetODClearsOnlyBit7)
{
    Bench b(SimModel::Axilon);
    // The E2 mask at 0x90 starts as all ones, so only bit 7 can change.
    b.poke(0x90, 0xFF);
    b.identify();
    auto before = b.settings();
    b.detector.CmdODReset_Click();
    b.detector.TmrUpdate_Timer();
    // The reset writes 0xFF with bit 7 cleared, which is 0x7F, at offset 4, and entry 6 shows it.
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
    // Replaces the worker of each request from AutoSpan onward in dispatcher order, so it logs its
    // enum value and argument instead of running.
    for (Pending request : kPendingOrder) {
        const int i = static_cast<int>(request);
        if (request >= Pending::AutoSpan)
            b.detector.hooks.worker(request) = [&order, i](int arg) {
                order.push_back(std::to_string(i) + ":" + std::to_string(arg));
            };
    }
    // Writes are logged by offset and the read of 0x1234 as a peek, so the log shows device
    // traffic and workers interleaved.
    b.tap.onCommand = [&](const Command& c) {
        if (c.isWrite())
            order.push_back("write " + std::to_string(c.c2));
        else if (c.isRead() && c.address() == 0x1234)
            order.push_back("peek");
    };

    // The requests are raised in a different order from the one they are served in, to show the
    // dispatcher follows kPendingOrder rather than arrival.
    b.detector.pending().raise(Pending::LoggerRecordDump, 7);
    b.detector.pending().raise(Pending::LoggerRamRead, 0x1234);
    b.detector.CmdODReset_Click();
    b.detector.view().TxtRead.text = "1234";
    b.detector.CmdRead_Click();
    b.detector.view().TxtSet[2].text = "150";
    b.detector.view().TxtSet[3].text = "50";
    b.detector.CmdSet_Click(2);
    // Both clicks share one pending set request, so only the warning write at offset 5 is served
    // and the alarm at offset 6 never goes out; that makes six requests in all.
    b.detector.CmdSet_Click(3); // raised again before it is served: the last one counts
    b.detector.pending().raise(Pending::AutoSpan);
    EXPECT_EQ(b.detector.CountPendingRequests(), 6);

    b.detector.ServicePendingCommands();
    // 4660 is 0x1234, the argument raised with LoggerRamRead. AutoSpan was raised without an
    // argument and gets 0.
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
    // The hook runs inside the tick, so it sees the status while that tick serves requests: busy
    // while the read waits, and Running on the next tick once nothing is left.
    b.detector.hooks.serviceLoggerRequests = [&] { seen = b.view().LblSts; };
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(seen, "busy");
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(seen, "Running");
}

// The settings table is the one source of the limits: on every model the window
// accepts the table's minimum and maximum, refuses one beyond either, says the
// table's range when it refuses, and its tooltips name that range.
TEST(Settings, TheTableGivesTheLimitsTheWindowRefusesWith)
{
    const SimModel models[] = {SimModel::Axilon,       SimModel::Bexilon,   SimModel::Dexilon,
                               SimModel::Cyrilon,      SimModel::Gorvane,   SimModel::GorvaneEarly,
                               SimModel::QuorinQdx,    SimModel::Echilon,   SimModel::Unknown};
    for (SimModel model : models) {
        Bench b(model);
        b.identify();
        // Only settings the identified model offers are checked, and the limits the detector
        // reports must equal the table's.
        for (const SettingInfo& info : settingTable()) {
            if (!settingOffered(info.setting, b.detector.modelCode()))
                continue;
            SCOPED_TRACE(std::string(b.sim.device().info().name) + " " + info.cliName);
            const SettingLimits limits = settingLimits(info.setting, b.detector.modelCode());
            EXPECT_EQ(b.detector.limitsOf(info.setting), limits);
            const auto k = static_cast<std::size_t>(info.entry);
            // Only entries 0 to 3 carry a limits tooltip.
            if (info.entry <= 3) {
                EXPECT_EQ(b.view().TxtSet[k].toolTip, limitsTooltip(limits));
            }
            // Hex settings are typed in hex, so 255 becomes ff, matching what the entry parses.
            auto text = [&](int v) { return info.format == SettingFormat::Hex ? QString::number(v, 16) : QString::number(v); };
            const std::pair<int, Outcome> edges[] = {
                {limits.min - 1, Outcome::Refused}, {limits.min, Outcome::Done},
                {limits.max, Outcome::Done},        {limits.max + 1, Outcome::Refused},
            };
            for (const auto& [value, expected] : edges) {
                if (value < 0)
                    continue; // a minus sign is no number the boxes take
                SCOPED_TRACE(value);
                EXPECT_EQ(set(b, info.entry, text(value)), expected);
                if (expected == Outcome::Done) {
                    EXPECT_EQ(b.detector.settingValue(info.setting), value);
                    continue;
                }
                // A refusal for range rather than bad text must report the table's bounds and
                // whether the entry is hex.
                const EntryRefusal why = b.detector.refusalOf(QStringLiteral("TxtSet_%1").arg(info.entry));
                EXPECT_FALSE(why.notANumber);
                EXPECT_EQ(why.min, limits.min);
                EXPECT_EQ(why.max, limits.max);
                EXPECT_EQ(why.hex, info.format == SettingFormat::Hex);
            }
        }
    }
}

// A stored setting's result says what the device took, what reading it back
// found and the checksum it keeps over its settings now.
TEST(Settings, WriteResultCarriesTheReadBackAndTheNewChecksum)
{
    struct Case {
        const char* what;
        Setting setting;
        int value;
        int storedAs;   // what the emulated device keeps of the value
        bool checksumReadFails;
        WriteOutcome outcome;
    };
    const Case cases[] = {
        {"alarm stored", Setting::Alarm, 150, 150, false, WriteOutcome::Written},
        {"E1 mask stored", Setting::E1Mask, 0x5A, 0x5A, false, WriteOutcome::Written},
        {"echoed but kept otherwise", Setting::Warning, 60, 59, false, WriteOutcome::ConfirmFailed},
        {"checksum not read", Setting::Alarm, 120, 120, true, WriteOutcome::ConfirmFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b(SimModel::Axilon);
        b.identify();
        const int offset = settingInfo(c.setting).offset;
        // The handler stores storedAs but echoes the offset and value that were sent, so the echo
        // check passes while the read-back can differ, as with warning 60 kept as 59.
        b.device().setCommandHandler(1, [&c](SimDevice& dev, std::uint8_t c2, std::uint8_t c3, SimTime) {
            dev.writeSetting(c2, static_cast<std::uint8_t>(c.storedAs));
            return std::vector<std::uint8_t>{c2, c3};
        });
        if (c.checksumReadFails)
            b.device().setCommandHandler(0, [](SimDevice& dev, std::uint8_t c2, std::uint8_t c3, SimTime at) {
                const auto address = static_cast<std::uint16_t>(c2 * 256 + c3);
                const std::uint8_t v = dev.readMemory(address, at);
                // Good reads return the value and its complement; only the checksum at 0x8F gets
                // the value twice, so only that read fails.
                return std::vector<std::uint8_t>{v, static_cast<std::uint8_t>(address == 0x8F ? v : 255 - v)};
            });
        const SettingWrite w = b.detector.writeSetting(c.setting, c.value);
        EXPECT_EQ(w.outcome, c.outcome);
        EXPECT_EQ(w.requested, c.value);
        // written follows the echo, so it equals the request even when the device kept something
        // else.
        EXPECT_EQ(w.written, c.value) << "the device echoed it";
        EXPECT_EQ(b.writes(), (std::vector<Command>{{1, offset, c.value}}));
        if (c.checksumReadFails) {
            EXPECT_FALSE(w.dataChecksum);
            EXPECT_FALSE(w.readBack);
            EXPECT_EQ(w.reason, "Error during read");
            continue;
        }
        EXPECT_EQ(w.readBack, c.storedAs);
        EXPECT_EQ(w.dataChecksum, b.peek(0x8F));
        // The stored value is read back from 0x8C plus the setting's offset.
        EXPECT_TRUE(b.readsAddress(0x8C + offset));
        EXPECT_EQ(w.partNumber, b.view().LblPN);
        EXPECT_EQ(b.detector.settingValue(c.setting), c.storedAs) << "the label shows what the device keeps";
        // A reason is given only when the outcome is not Written.
        EXPECT_EQ(w.reason.isEmpty(), c.outcome == WriteOutcome::Written) << w.reason.toStdString();
    }
}

// Limits refuse before anything goes on the line, and a setting the model does
// not have is never written.
TEST(Settings, WriteRefusesOutsideTheLimitsAndSettingsTheModelLacks)
{
    Bench b(SimModel::Axilon);
    b.identify();
    // Zero on this model spans 0 to 50, so 51 is refused with that range in the reason.
    const SettingWrite high = b.detector.writeSetting(Setting::Zero, 51);
    EXPECT_EQ(high.outcome, WriteOutcome::Refused);
    EXPECT_EQ(high.limits, (SettingLimits{0, 50}));
    EXPECT_EQ(high.reason, "Out of range: 0-50");
    // This model does not offer VtsaMin, and neither call puts anything on the line.
    const SettingWrite vtsa = b.detector.writeSetting(Setting::VtsaMin, 10);
    EXPECT_EQ(vtsa.outcome, WriteOutcome::NotOffered);
    EXPECT_TRUE(b.tap.commands.empty());
    EXPECT_FALSE(high.written || vtsa.written);
}
