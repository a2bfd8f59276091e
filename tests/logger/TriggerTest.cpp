// The entries of the logger window's trigger and option frames, the form that
// shows the parameter block and turns each edit into pair writes, and the debug
// window's register reads.

#include "LoggerKit.h"

#include "logger/LoggerForm.h"
#include "logger/EntryText.h"

#include <gtest/gtest.h>

using namespace loggertest;

TEST(TriggerEntries, FixedFormsOnly)
{
    using Parse = std::optional<int> (*)(const QString&);
    struct Case {
        Parse parse;
        const char* text;
        int expected; // -1: refused
    };
    // Each entry accepts only its fixed form. Word levels are exactly four digits up to 1023.
    // Temperatures are two digits with an optional leading minus, from -40 to 80, stored as the
    // value plus 40 (80 → 120, -05 → 35), with -00 refused. Volts are d.dd up to 5.00 and map onto
    // 0-255 (5.00 → 255, 2.51 → 128, 0.01 → 1).
    const Case cases[] = {
        {WordLevelEntry, "0080", 80},      {WordLevelEntry, "1023", 1023},   {WordLevelEntry, "1024", -1},
        {WordLevelEntry, "123", -1},       {WordLevelEntry, "1e03", -1},     {WordLevelEntry, "&h10", -1},
        {WordLevelEntry, " 123", -1},      {WordLevelEntry, "-001", -1},

        {TemperatureEntry, "80", 120},     {TemperatureEntry, "81", -1},     {TemperatureEntry, "87", -1},
        {TemperatureEntry, "00", 40},      {TemperatureEntry, "-05", 35},    {TemperatureEntry, "-40", 0},
        {TemperatureEntry, "-41", -1},     {TemperatureEntry, "-5", -1},     {TemperatureEntry, "-00", -1},
        {TemperatureEntry, "5", -1},       {TemperatureEntry, "+5", -1},     {TemperatureEntry, "05 ", -1},

        {VoltsEntry, "5.00", 255},         {VoltsEntry, "5.01", -1},         {VoltsEntry, "2.5", -1},
        {VoltsEntry, "2.51", 128},         {VoltsEntry, "0.00", 0},          {VoltsEntry, "0.01", 1},
        {VoltsEntry, "1e00", -1},          {VoltsEntry, "&h10", -1},         {VoltsEntry, "2,51", -1},

        {DateEntry, "12/31/99", 0xC79F},   {DateEntry, "00/15/06", 6 * 512 + 15}, {DateEntry, "13/01/06", -1},
        {DateEntry, "01/32/06", -1},       {DateEntry, "1/1/06", -1},        {DateEntry, "12-31-99", -1},
        {TimeEntry, "23:59", 0xBF60},      {TimeEntry, "00:00", 0},          {TimeEntry, "24:00", -1},
        {TimeEntry, "12:60", -1},          {TimeEntry, "2:30", -1},

        {LogicEntry, "3", 3},              {LogicEntry, "4", -1},            {LogicEntry, "", -1},
        {LogicEntry, "2x", -1},            {TailSizeEntry, "05", 5},         {TailSizeEntry, "5", -1},
        {TailSizeEntry, "00", -1},         {HoldTimeEntry, "010", 10},       {HoldTimeEntry, "10", -1},
        {HoldTimeEntry, "256", -1},        {HoldTimeEntry, "255", 255},

        {ControllerAddressEntry, "82", 130}, {ControllerAddressEntry, "", -1}, {ControllerAddressEntry, "  ", -1},
        {ControllerAddressEntry, "&h82", -1}, {ControllerAddressEntry, "fFfF", 65535},
        {ControllerAddressEntry, "10082", 130},
    };
    // Dates pack as year × 512 + month × 32 + day, so 12/31/99 is 99 × 512 + 12 × 32 + 31 =
    // 0xC79F. Times pack as hour × 2048 + minute × 32, so 23:59 is 0xBF60. Month 00 is taken, but
    // month 13 and day 32 are not. The controller address is hex with no prefix, and 10082 giving
    // 130 shows that only its low 16 bits are kept.
    for (const Case& c : cases) {
        const auto v = c.parse(QString::fromLatin1(c.text));
        // value_or(-1) turns a refusal into -1, so one comparison covers both outcomes.
        EXPECT_EQ(v.value_or(-1), c.expected) << c.text;
    }
}

namespace {

// The form over a logger whose working copy is set by hand (nothing on the line).
struct Offline {
    // With an empty script nothing answers on the line, so the form works only on the working copy
    // the test sets.
    Scripted s{{}};
    LoggerForm form{s.logger};
    ParamBlock& block() { return s.logger.LPB(); }
};

} // namespace

TEST(TriggerForm, ShowsTheBlock)
{
    Offline o;
    ParamBlock& b = o.block();
    // The test starts from the factory block and changes only the fields the checks below need.
    b = FactoryBlock();
    b.store(1, lpb::CIOA, 0xC0);  // channel A: output
    b.store(1, lpb::CIOB, 0x60);  // channel B: TTL input, high
    b.store(1, lpb::FLG, 3);      // shown as linear
    b.store(2, lpb::SMR, 45);     // not in the list
    b.store(2, lpb::CPR, 10);
    // Month 13, day 1 is not a valid date, so the date box shows question marks.
    b.store(2, lpb::DAT, 13 * 32 + 1);
    o.form.ShowAll();
    const LoggerFormView& v = o.form.view();

    EXPECT_EQ(v.OptTrigR, 1);
    // Only the box of the chosen direction is enabled and white; the other is disabled and grey.
    EXPECT_EQ(v.TxtTrigR[1], (EntryBox{"0080", true, colour::kWhite}));
    EXPECT_EQ(v.TxtTrigR[0], (EntryBox{"", false, colour::kGrey}));
    EXPECT_EQ(v.OptTrigT, 1);
    EXPECT_EQ(v.TxtTrigT[1].text, "80");
    EXPECT_EQ(v.OptTrigL, 3);
    EXPECT_EQ(v.OptTrigM, 1);
    EXPECT_EQ(v.TxtTrigD[0].text, "?\?/?\?/?\?");
    EXPECT_EQ(v.TxtTrigD[1].text, "12:00");

    EXPECT_EQ(v.OptBufType, 0);
    EXPECT_FALSE(v.TxtTailSize.enabled);
    // A period that is not in the list selects index 0, and the block keeps its 45.
    EXPECT_EQ(v.CmbLoggerSRate, 0);
    EXPECT_EQ(b.LPBWord(lpb::SMR), 45) << "showing does not change the block";
    EXPECT_EQ(v.CmbLoggerCRate, 1);
    EXPECT_EQ(v.rateBack, colour::kWhite);
    EXPECT_EQ(v.TxtTrigHold.text, "010");

    const auto& a = v.channel[0];
    EXPECT_EQ(a.OptCh, 0);
    // A channel set as output offers no trigger options and enables neither level box.
    EXPECT_EQ(a.OptTrigEnabled, (std::array<bool, 4>{false, false, false, false}));
    EXPECT_FALSE(a.TxtTrig[0].enabled || a.TxtTrig[1].enabled);
    const auto& bCh = v.channel[1];
    EXPECT_EQ(bCh.OptCh, 1);
    EXPECT_EQ(bCh.OptTrig, 1);
    // A TTL input enables only its first two trigger options.
    EXPECT_EQ(bCh.OptTrigEnabled, (std::array<bool, 4>{true, true, false, false}));
    const auto& c = v.channel[2];
    EXPECT_EQ(c.OptCh, 2);
    EXPECT_EQ(c.OptTrig, 3);
    EXPECT_EQ(c.TxtTrig[1], (EntryBox{"2.51", true, colour::kWhite}));

    // In each channel's output row, the box for that channel's own input (source 5 + row) is
    // disabled and grey. Every other box is enabled and white. Only row 0, source 4 holds a
    // non-zero entry in this block.
    for (int row = 0; row < kLogicRows; ++row)
        for (int i = 0; i < kLogicSources; ++i) {
            const EntryBox& e = v.logic[static_cast<std::size_t>(row)][static_cast<std::size_t>(i)];
            const bool own = row > 0 && i == 5 + row; // a channel's own input in its output row
            EXPECT_EQ(e.enabled, !own) << row << "," << i;
            EXPECT_EQ(e.back, own ? colour::kGrey : colour::kWhite) << row << "," << i;
            EXPECT_EQ(e.text, row == 0 && i == 4 ? "2" : "0") << row << "," << i;
        }

    // Temperature byte 0x28 is 40 with the top bit clear, so it shows as 00 under option 0. Buffer
    // type 2 enables the tail size box.
    b.store(1, lpb::TMP, 0x28);
    b.store(1, lpb::FLG, 2);
    b.store(2, lpb::SMR, 60); // capturing every 10 s while sampling every minute
    o.form.ShowAll();
    // Capturing more often than sampling colours the rates as a warning.
    EXPECT_EQ(v.rateBack, colour::kWarning);
    EXPECT_EQ(v.OptTrigT, 0);
    EXPECT_EQ(v.TxtTrigT[0].text, "00");
    EXPECT_EQ(v.TxtTailSize, (EntryBox{"25", true, colour::kWhite}));
}

TEST(TriggerForm, EveryEditWritesItsFieldAsPairs)
{
    // Bench connects to an emulated logger, so each edit travels through the queue into the
    // logger's memory.
    Bench bench;
    ASSERT_TRUE(bench.connect());
    Logger& l = bench.logger;
    LoggerForm form(l);
    form.ShowAll();
    using Level = LoggerForm::Level;
    struct Case {
        const char* what;
        std::function<void()> edit;
        int offset, size;
        long value;
        std::vector<int> pairs; // where the pointer was set for each write
    };
    // The cases run in order on one block, so later values include earlier edits: FLG goes 2, then
    // 2 + 4, then 64 + 4 + 2. Each pointer is where one write starts, and the expected pointers
    // follow the first byte of the field that changes. For example, 0x0050 to 123 (0x007B) alters
    // only RU's low byte, so its one write starts at 7. A three-byte logic field takes two writes.
    const Case cases[] = {
        {"sampling 1 hr.", [&] { form.CmbLoggerRate_Click(false, 8); }, lpb::SMR, 2, 3600, {18}},
        {"capture 12 hrs.", [&] { form.CmbLoggerRate_Click(true, 14); }, lpb::CPR, 2, 43200, {20}},
        {"tail buffer", [&] { form.OptBufType_Click(2); }, lpb::FLG, 1, 2, {0}},
        {"tail 05", [&] { form.TxtTailSize_Change("05"); }, lpb::TSZ, 1, 5, {23}},
        {"hold 010", [&] { form.TxtTrigHold_Change("010"); }, lpb::THT, 1, 10, {16}},
        {"one record per trigger", [&] { form.OptTrigMode_Click(1); }, lpb::FLG, 1, 2 + 4, {0}},
        {"reading below", [&] { form.OptTrig_Click(Level::R, 0); }, lpb::RU, 2, 0x0050, {6}},
        {"reading 0123", [&] { form.TxtTrig_Change(Level::R, 0, "0123"); }, lpb::RU, 2, 123, {7}},
        {"signal 1023 above", [&] { form.TxtTrig_Change(Level::S, 1, "1023"); }, lpb::SIG, 2, 0x83FF, {9}},
        {"raw signal", [&] { form.ChkTrigS_Click(true); }, lpb::FLG, 1, 64 + 4 + 2, {0}},
        {"temperature -05 keeps above", [&] { form.TxtTrig_Change(Level::T, 1, "-05"); }, lpb::TMP, 1, 128 + 35, {14}},
        {"state warn", [&] { form.OptTrigL_Click(2); }, lpb::TRG, 1, 8 + 2, {15}},
        {"memory 100%", [&] { form.OptTrigM_Click(2); }, lpb::TRG, 1, 16 + 2, {15}},
        {"date 12/31/99", [&] { form.TxtTrigD_Change(0, "12/31/99"); }, lpb::DAT, 2, 0xC79F, {11}},
        {"time 23:59", [&] { form.TxtTrigD_Change(1, "23:59"); }, lpb::TIM, 2, 0xBF60, {13}},
        {"channel A output", [&] { form.OptCh_Click(0, 0); }, lpb::CIOA, 2, 0xE080, {0}},
        {"channel B TTL", [&] { form.OptCh_Click(1, 1); }, lpb::CIOB, 2, 0x6080, {2}},
        {"channel B low", [&] { form.OptTrigCh_Click(1, 0); }, lpb::CIOB, 2, 0x4080, {2}},
        {"channel C 5.00 V", [&] { form.TxtTrigCh_Change(2, 1, "5.00"); }, lpb::CIOC, 2, 0x20FF, {5}},
        {"channel C below", [&] { form.OptTrigCh_Click(2, 2); }, lpb::CIOC, 2, 0x00FF, {4}},
        {"capture on R AND", [&] { form.TxtAct_Change(0, 3, "1"); }, lpb::TGMI, 3, 0x000240, {24, 26}},
        {"channel A out on D NOT", [&] { form.TxtAct_Change(1, 0, "3"); }, lpb::TGMA, 3, 0x000003, {27, 29}},
    };
    for (const Case& c : cases) {
        // History is cleared so that received(4) returns only this edit's writes.
        bench.sim->clearHistory();
        c.edit();
        EXPECT_TRUE(l.LPBWritePending()) << c.what;
        // Edits only queue their writes; ServiceLPBWrites sends them.
        l.ServiceLPBWrites();
        EXPECT_EQ(bench.sim->param(c.offset, c.size), c.value) << c.what;
        std::vector<int> pointers;
        for (const auto& cmd : bench.received(4))
            pointers.push_back(cmd.c2 * 256 + cmd.c3);
        EXPECT_EQ(pointers, c.pairs) << c.what;
    }
    EXPECT_EQ(bench.sim->resets(), 1) << "only the buffer type resets the logger";
    // After all the edits, the mirror, the working copy and the emulator's memory agree byte for
    // byte.
    EXPECT_EQ(l.mirror(), l.LPB());
    for (int i = 0; i < lpb::kSize; ++i)
        EXPECT_EQ(bench.sim->memory(i), l.LPB()[i]) << i;
}

TEST(TriggerForm, RefusedEntriesStoreNothing)
{
    Offline o;
    o.block() = FactoryBlock();
    o.form.ShowAll();
    using Level = LoggerForm::Level;
    const LoggerFormView& v = o.form.view();
    struct Case {
        const char* what;
        std::function<void()> edit;
        std::function<const EntryBox&()> box;
    };
    // Each refused entry colours its box as a warning, leaves the block as it was and queues
    // nothing.
    const Case cases[] = {
        {"reading 1024", [&] { o.form.TxtTrig_Change(Level::R, 1, "1024"); }, [&]() -> const EntryBox& { return v.TxtTrigR[1]; }},
        {"reading 123", [&] { o.form.TxtTrig_Change(Level::R, 1, "123"); }, [&]() -> const EntryBox& { return v.TxtTrigR[1]; }},
        {"temperature -41", [&] { o.form.TxtTrig_Change(Level::T, 1, "-41"); }, [&]() -> const EntryBox& { return v.TxtTrigT[1]; }},
        {"temperature 81", [&] { o.form.TxtTrig_Change(Level::T, 1, "81"); }, [&]() -> const EntryBox& { return v.TxtTrigT[1]; }},
        {"date 13/01/06", [&] { o.form.TxtTrigD_Change(0, "13/01/06"); }, [&]() -> const EntryBox& { return v.TxtTrigD[0]; }},
        {"volts 2.5", [&] { o.form.TxtTrigCh_Change(2, 1, "2.5"); }, [&]() -> const EntryBox& { return v.channel[2].TxtTrig[1]; }},
        {"logic 4", [&] { o.form.TxtAct_Change(0, 0, "4"); }, [&]() -> const EntryBox& { return v.logic[0][0]; }},
        {"hold 10", [&] { o.form.TxtTrigHold_Change("10"); }, [&]() -> const EntryBox& { return v.TxtTrigHold; }},
    };
    // The block is copied once, so every case is checked against the same factory block.
    const ParamBlock before = o.block();
    for (const Case& c : cases) {
        c.edit();
        EXPECT_EQ(c.box().back, colour::kWarning) << c.what;
        EXPECT_EQ(o.block(), before) << c.what;
        EXPECT_FALSE(o.s.logger.LPBWritePending()) << c.what;
    }
    // A disabled box (the level of the direction not chosen) takes nothing.
    o.form.TxtTrig_Change(Level::R, 0, "0100");
    EXPECT_EQ(o.block(), before);
    EXPECT_FALSE(o.s.logger.LPBWritePending());
    // -40 is the coldest: level 0, the direction as it was.
    o.form.TxtTrig_Change(Level::T, 1, "-40");
    // 128 is 0x80: level field 0 with bit 7 kept, and the box turns white again.
    EXPECT_EQ(o.block()[lpb::TMP], 128);
    EXPECT_EQ(v.TxtTrigT[1].back, colour::kWhite);
}

TEST(TriggerForm, AFullQueueLeavesTheControlsShowingWhatTheLoggerWillHold)
{
    Offline o;
    Logger& l = o.s.logger;
    o.form.ShowAll();
    // WriteLPB returns false while the queue takes a write; kQueueSlots writes to byte 40 fill the
    // queue.
    for (int i = 0; i < Logger::kQueueSlots; ++i)
        ASSERT_FALSE(l.WriteLPB(40, i, i, false));
    // With no free slot left, the hold write is refused with an overflow message.
    o.form.TxtTrigHold_Change("200");
    EXPECT_EQ(o.s.messages.texts, QStringList{"Write buffer overflow"});
    EXPECT_EQ(l.LPB()[lpb::THT], 0) << "the refused write is not kept as if it were made";
    EXPECT_EQ(l.LPB()[40], Logger::kQueueSlots - 1) << "what is queued still counts";
    // The hold box is redrawn from the block, showing 0 in its three-digit form.
    EXPECT_EQ(o.form.view().TxtTrigHold.text, "000");
}

TEST(DebugRegisters, TickedOnlyEachAFailureOfItsOwn)
{
    // CURPKT 81 05, SYSFLG never answers properly (four attempts), LOGFLG C0,
    // NXTCAP with the clock at 3/5/24 and a time word of 10:01:00.
    const auto ram = [](int v) { return Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v)}; };
    // Each good answer is a byte followed by its complement, so two equal bytes fail that pairing.
    const Bytes bad{0x10, 0x10};
    const int date = 24 * 512 + 3 * 32 + 5;
    const int clockTime = 10 * 2048;
    const int next = 10 * 2048 + 1 * 32;
    // The script answers in read order. It gives two bytes for register 0, four failed attempts
    // for register 1 and one answer for register 2. Then come the clock's date and time words and
    // two bytes for register 9.
    Scripted s({ram(0x81), ram(0x05), bad, bad, bad, bad, ram(0xC0),
                {static_cast<std::uint8_t>(date >> 8), static_cast<std::uint8_t>(date & 0xFF)},
                {static_cast<std::uint8_t>(clockTime >> 8), static_cast<std::uint8_t>(clockTime & 0xFF)},
                ram(next >> 8), ram(next & 0xFF)});
    Logger& l = s.logger;
    // Only registers 0, 1, 2 and 9 are ticked. Register 3 is not, so its label keeps what it held.
    l.view().ChkCacheLog = {true, true, true, false, false, false, false, false, false, true, false};
    l.view().LblLogReg[3] = "kept";
    l.DebugUpdateRegs();
    const auto& r = l.view().LblLogReg;
    EXPECT_EQ(r[0], "261");
    // After four failed attempts register 1 reads ERR, and the registers after it are still read.
    EXPECT_EQ(r[1], "ERR");
    EXPECT_EQ(r[2], "C0");
    EXPECT_EQ(r[3], "kept");
    EXPECT_EQ(r[9], "3/5/24 10:01:00 AM");
    // 2 + 4 + 1 + 2 + 2 = 11 frames, one for each scripted answer.
    EXPECT_EQ(s.line.frames, 11u);

    Scripted none({});
    none.logger.DebugUpdateRegs();
    EXPECT_EQ(none.line.frames, 0u) << "nothing ticked, nothing sent";
}

TEST(DebugRegisters, DumpAndControllerReadRefuseBadEntriesAtOnce)
{
    Bench bench;
    ASSERT_TRUE(bench.connect());
    Logger& l = bench.logger;
    // Pending requests are cleared so the checks see only what these clicks set.
    bench.pending = {};
    // A click returns true when its entry is refused; 511 is refused as a record number and the
    // reason is shown.
    EXPECT_TRUE(l.CmdDebugDump_Click("511"));
    EXPECT_EQ(l.view().LblDumpRec, "Bad record number");
    EXPECT_TRUE(l.CmdDebugDump_Click(""));
    EXPECT_TRUE(l.CmdLogRamRead_Click(""));
    EXPECT_TRUE(l.CmdLogRamRead_Click("1e0x"));
    EXPECT_FALSE(bench.pending.isSet(Logger::kRecordDump));
    EXPECT_FALSE(bench.pending.isSet(Logger::kRamRead));

    // The controller address is read as hex, so 82 is stored as argument 130.
    EXPECT_FALSE(l.CmdLogRamRead_Click("82"));
    ASSERT_TRUE(bench.pending.isSet(Logger::kRamRead));
    EXPECT_EQ(bench.pending.arg[Logger::kRamRead], 130);
    EXPECT_FALSE(l.CmdDebugDump_Click("0"));
    EXPECT_TRUE(bench.pending.isSet(Logger::kRecordDump));
}
