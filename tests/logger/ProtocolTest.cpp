// The logger's command set, the packed date and time, connection, the clock and
// the parameter-block write queue.

#include "LoggerKit.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace loggertest;

namespace {

// Builds a page reply: the data followed by its 16-bit sum, high byte first. 32 bytes of FF sum to
// 32×255 = 0x1FE0.
Bytes page(const Bytes& data, int sum)
{
    Bytes b = data;
    b.push_back(static_cast<std::uint8_t>(sum >> 8));
    b.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    return b;
}

} // namespace

TEST(PackedTime, PackAndUnpack)
{
    // The date word is year×512+month×32+day and the time word is hour×2048+minute×32+seconds/2,
    // each stored high byte first. 5×512+5×32+7 = 0x0AA7 and 13×2048+8×32+11 = 0x690B. Unpacking
    // gives 22 seconds, because the odd second is lost.
    const PackedDT d = PackDT(QDateTime(QDate(2005, 5, 7), QTime(13, 8, 23)));
    EXPECT_EQ(d, (PackedDT{0x0A, 0xA7, 0x69, 0x0B}));
    UnpackedDT f{};
    EXPECT_EQ(UnpackDT(d, &f), "5/7/05 01:08:22 PM");
    // The last field holds the 11 two-second units, not 23.
    EXPECT_EQ(f, (UnpackedDT{5, 5, 7, 0, 13, 8, 11}));

    struct Case {
        PackedDT d;
        const char* text;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, "?\?/?\?/00 12:00:00 AM"},
        {packedFromWords(24 * 512 + 12 * 32 + 31, 12 * 2048), "12/31/24 12:00:00 PM"},
        {packedFromWords(24 * 512 + 1 * 32 + 1, 11 * 2048 + 59 * 32 + 29), "1/1/24 11:59:58 AM"},
        {packedFromWords(24 * 512 + 13 * 32 + 0, 23 * 2048 + 5 * 32), "?\?/?\?/24 11:05:00 PM"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnpackDT(c.d), c.text);
    // An all-zero value gives no date and time at all.
    EXPECT_FALSE(packedToDateTime(PackedDT{0, 0, 0, 0}));
}

TEST(LoggerLink, RepliesAcceptedAndRefused)
{
    const Bytes ffs(32, 0xFF);
    struct Case {
        const char* what;
        std::vector<Bytes> replies;
        std::function<bool(LoggerLink&)> op; // true: failed
        bool fails;
    };
    std::uint8_t out[32]{};
    // The cases show the acceptance rules. A page needs 34 bytes with the right sum. A write needs
    // its pointer echoed, then a reply with 6 first or 249 second. Suspend needs 6 and 249
    // together, resume refuses 0,249, and identify needs 134,121.
    const Case cases[] = {
        {"page of FF with sum 1FE0", {page(ffs, 0x1FE0)}, [&](LoggerLink& l) { return l.ReadLoggerPage(0, out); }, false},
        {"page with sum 1FE1", {page(ffs, 0x1FE1)}, [&](LoggerLink& l) { return l.ReadLoggerPage(0, out); }, true},
        {"page with sum 8000", {page(ffs, 0x8000)}, [&](LoggerLink& l) { return l.ReadLoggerPage(0, out); }, true},
        {"page one byte short", {Bytes(33, 0xFF)}, [&](LoggerLink& l) { return l.ReadLoggerPage(0, out); }, true},
        {"write acknowledged 6,0", {{0x12, 0x34}, {6, 0}}, [](LoggerLink& l) { return l.WriteLogger(0x1234, 1, 2); }, false},
        {"write acknowledged 0,249", {{0x12, 0x34}, {0, 249}}, [](LoggerLink& l) { return l.WriteLogger(0x1234, 1, 2); }, false},
        {"write acknowledged 5,248", {{0x12, 0x34}, {5, 248}}, [](LoggerLink& l) { return l.WriteLogger(0x1234, 1, 2); }, true},
        {"pointer not echoed", {{0x12, 0x35}, {6, 249}}, [](LoggerLink& l) { return l.WriteLogger(0x1234, 1, 2); }, true},
        {"suspend 6,249", {{6, 249}}, [](LoggerLink& l) { return l.LoggerSuspend(); }, false},
        {"suspend 6,0", {{6, 0}}, [](LoggerLink& l) { return l.LoggerSuspend(); }, true},
        {"resume 0,249", {{0, 249}}, [](LoggerLink& l) { return l.LoggerResume(); }, true},
        {"identify 134,121", {{134, 121}}, [](LoggerLink& l) { return l.Identify(); }, false},
        {"identify 134,120", {{134, 120}}, [](LoggerLink& l) { return l.Identify(); }, true},
    };
    // Each case gets a fresh Scripted holding only that case's replies, in order.
    for (const Case& c : cases) {
        Scripted s(c.replies);
        EXPECT_EQ(c.op(s.logger.io()), c.fails) << c.what;
    }

    // The first two bytes of a page come with the reply; the rest follow.
    Bytes data;
    int sum = 0;
    // The bytes i×7+1 all differ, so a shifted or swapped byte would fail the comparison.
    for (int i = 0; i < 32; ++i) {
        data.push_back(static_cast<std::uint8_t>(i * 7 + 1));
        sum += i * 7 + 1;
    }
    Scripted s({page(data, sum)});
    ASSERT_FALSE(s.logger.io().ReadLoggerPage(0x0040, out));
    EXPECT_EQ(Bytes(out, out + 32), data);
}

TEST(LoggerLink, ControllerByteNeedsItsComplementAndGetsFourAttempts)
{
    // The byte is accepted only with its complement, 0x40 with 0xBF. The first three replies fail
    // that, and the fourth frame's reply is taken.
    Scripted s({{0x40, 0x00}, {0x40, 0x01}, {0x40, 0x02}, {0x40, 0xBF}});
    std::uint8_t v = 0;
    EXPECT_FALSE(s.logger.io().ReadLoggerRAM(130, v));
    EXPECT_EQ(v, 0x40);
    EXPECT_EQ(s.line.frames, 4u);

    // Five replies are scripted but only four frames go out, so the fifth, a valid pair, is never
    // read.
    Scripted never({{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 0xFE}});
    EXPECT_TRUE(never.logger.io().ReadLoggerRAM(130, v));
    EXPECT_EQ(never.line.frames, 4u) << "four attempts, no more";
}

TEST(Connect, IdentifyRefusedThreeTimesLeavesTheLoggerNotConnected)
{
    // After three refused identifies the fourth, accepted reply is never asked for; ConnectLogger
    // returns true for the failure.
    Scripted s({{134, 120}, {134, 120}, {134, 120}, {134, 121}});
    EXPECT_TRUE(s.logger.ConnectLogger());
    EXPECT_FALSE(s.logger.LoggerPresent());
    EXPECT_FALSE(s.logger.view().CmdLoggerEnabled);
    EXPECT_EQ(s.line.frames, 3u);
}

TEST(Connect, ReadsTheBlockVersionSizeAndState)
{
    struct Case {
        int sizeKB;
        const char* memory;
        int lastRecord;
    };
    // In each case the expected last record is the size in KB ×16 − 2, for example 32×16−2 = 510.
    for (const Case c : {Case{32, "32K", 510}, Case{64, "64K", 1022}, Case{1, "1K", 14}, Case{2, "2K", 30}}) {
        Bench b(Bench::quiet(c.sizeKB));
        // Byte 24 set in the emulated block must come back in the mirror. Suspending first shows
        // the state is read, since the button then offers Resume.
        b.sim->setParam(24, 1, 42);
        b.sim->setSuspended(true);
        ASSERT_TRUE(b.connect()) << c.memory;
        EXPECT_EQ(b.logger.view().LblLogVer, "2.1.3");
        EXPECT_EQ(b.logger.view().LblLogMem, c.memory);
        EXPECT_EQ(b.logger.LastRecord(), c.lastRecord);
        EXPECT_EQ(b.logger.view().CmdAccess[4], "Resume");
        EXPECT_EQ(b.logger.mirror()[24], 42);
        EXPECT_EQ(b.logger.LPB(), b.logger.mirror()) << "the working copy is filled from the mirror";
        EXPECT_TRUE(b.logger.view().CmdLoggerEnabled);
    }
}

TEST(Connect, RetriesAreBoundedWhenTheBlockCannotBeRead)
{
    Bench b;
    // Every page read returns a bad sum, so the block can never be read.
    b.sim->addFault({SimLoggerCommand::Page, SimLoggerFaultAction::BadSum, 0, 1.0});
    EXPECT_TRUE(b.logger.ConnectLogger());
    EXPECT_FALSE(b.logger.LoggerPresent());
    // Command 7 counts the identify frames. There must be more than the three identify attempts,
    // yet no more than the connect tries plus the block rereads.
    const auto identifies = b.received(7, 0).size();
    EXPECT_GT(identifies, 3u);
    EXPECT_LE(identifies, std::size_t(Logger::kConnectTries + Logger::kBlockRereads));
}

TEST(Connect, NoLoggerNoTraffic)
{
    // With no memory the connect fails, and a later refresh leaves the status text empty.
    Bench b(Bench::quiet(0));
    EXPECT_FALSE(b.connect());
    b.logger.RefreshLoggerStatus();
    EXPECT_EQ(b.logger.view().LblLoggerSts.text, "");
}

TEST(StatusRefresh, StateClockAndBlink)
{
    Bench b;
    ASSERT_TRUE(b.connect());
    b.logger.RefreshLoggerStatus();
    EXPECT_EQ(b.logger.view().LblLoggerSts.text, "Active");
    EXPECT_EQ(b.logger.view().LblLoggerSts.back, colour::kGood);
    EXPECT_EQ(b.logger.view().CmdAccess[4], "Pause");
    EXPECT_TRUE(b.logger.view().LblClock.startsWith("3/5/24 10:00:")) << b.logger.view().LblClock.toStdString();
    // A running logger has no blinking status. Suspended turns the blink timer on, and one blink
    // tick blanks the text.
    EXPECT_FALSE(b.logger.view().TmrBlink);

    b.sim->setSuspended(true);
    b.logger.RefreshLoggerStatus();
    EXPECT_EQ(b.logger.view().LblLoggerSts.text, "Suspended");
    EXPECT_EQ(b.logger.view().LblLoggerSts.back, colour::kError);
    EXPECT_EQ(b.logger.view().CmdAccess[4], "Resume");
    ASSERT_TRUE(b.logger.view().TmrBlink);
    b.logger.TmrBlink_Timer();
    EXPECT_EQ(b.logger.view().LblLoggerSts.text, "");

    b.sim->addFault({SimLoggerCommand::Time, SimLoggerFaultAction::Fail, 0, 1.0});
    b.logger.RefreshLoggerStatus();
    EXPECT_EQ(b.logger.view().LblClock, "??");
}

// The panel's values: what was read, and nothing where a read failed (the
// window then shows "??").
TEST(StatusRefresh, ValuesBehindThePanel)
{
    Bench b;
    ASSERT_TRUE(b.connect());
    b.logger.RefreshLoggerStatus();
    // r is a reference that is read again after each later refresh, so the report is updated in
    // place.
    const LoggerReport& r = b.logger.report();
    ASSERT_TRUE(r.version.value);
    EXPECT_EQ(std::tuple(r.version.value->major, r.version.value->minor, r.version.value->revision), std::tuple(2, 1, 3));
    EXPECT_EQ(r.memoryKB.value, 32);
    EXPECT_EQ(r.state.value, LoggerState::Active);
    ASSERT_TRUE(r.clock.value);
    const auto clock = loggerTime(*r.clock.value);
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->date(), QDate(2024, 3, 5));
    EXPECT_EQ(clock->time().hour(), 10);
    EXPECT_EQ(clock->timeSpec(), Qt::LocalTime) << "the logger keeps this computer's wall-clock time";

    // After a failed time read the state keeps its value, while the clock is marked asked yet has
    // no value.
    b.sim->addFault({SimLoggerCommand::Time, SimLoggerFaultAction::Fail, 0, 1.0});
    b.logger.RefreshLoggerStatus();
    EXPECT_EQ(r.state.value, LoggerState::Active);
    EXPECT_TRUE(r.clock.asked);
    EXPECT_FALSE(r.clock.value);
    b.sim->addFault({SimLoggerCommand::Ram, SimLoggerFaultAction::Fail, 0, 1.0});
    b.logger.RefreshLoggerStatus();
    EXPECT_TRUE(r.state.asked);
    EXPECT_FALSE(r.state.value);
    EXPECT_EQ(b.logger.view().LblLoggerSts.text, "??");
}

TEST(Clock, ReadJustAfterMidnightIsTakenAgain)
{
    // Date read at 23:59:58 of the 5th, time read after midnight: the pair is
    // read again and both words belong to the 6th.
    const int day5 = 24 * 512 + 3 * 32 + 5;
    const int day6 = day5 + 1;
    // Replies come as date, time, date, time. Time word 0 is midnight, so the pair is read again,
    // and the result is day6 with time word 1.
    Scripted s({{day5 >> 8, day5 & 0xFF}, {0, 0}, {day6 >> 8, day6 & 0xFF}, {0, 1}});
    PackedDT d{};
    ASSERT_FALSE(s.logger.io().ReadClock(d));
    EXPECT_EQ(dateWord(d), day6);
    EXPECT_EQ(timeWord(d), 1);

    // 0x60 as the high byte gives 0x6000 = 12×2048, noon.
    Scripted noon({{day5 >> 8, day5 & 0xFF}, {0x60, 0}});
    ASSERT_FALSE(noon.logger.io().ReadClock(d));
    EXPECT_EQ(noon.line.frames, 2u) << "away from midnight one reading is enough";
}

TEST(Clock, SetAtMidnightWaitsUntilTheTimeWordIsNotZero)
{
    Bench b;
    ASSERT_TRUE(b.connect());
    QDateTime t(QDate(2024, 3, 6), QTime(0, 0, 1, 500));
    // now() returns 00:00:01.5 and moves on a second with each call. 00:00:01 packs to time word 0
    // (1/2 = 0), so the set has to wait for a later second.
    b.logger.now = [&t] {
        const QDateTime shown = t;
        t = t.addSecs(1);
        return shown;
    };
    b.sim->clearHistory();
    EXPECT_FALSE(b.logger.ServiceLoggerClock());
    // Command 11, checked here as the time word, is sent once and not with 0.
    const auto times = b.received(11);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_NE(times[0].c2 * 256 + times[0].c3, 0) << "a time word of 0 would only read the clock";
    // The date word set is the 6th of March 2024.
    EXPECT_EQ(b.sim->dateWordAt(SimClock::now()), 24 * 512 + 3 * 32 + 6);

    // 13:08:23 on the 7th of May 2005.
    b.logger.now = [] { return QDateTime(QDate(2005, 5, 7), QTime(13, 8, 23)); };
    EXPECT_FALSE(b.logger.ServiceLoggerClock());
    EXPECT_EQ(b.sim->dateWordAt(SimClock::now()), 0x0AA7);
    // Only at least, since the emulated clock runs on after the set.
    EXPECT_GE(b.sim->timeWordAt(SimClock::now()), 0x690B);

    b.sim->addFault({SimLoggerCommand::Date, SimLoggerFaultAction::Fail, 1, 0});
    b.sim->clearHistory();
    // A Date fault makes the set fail before any time word, and the clock background then shows
    // kLive.
    EXPECT_TRUE(b.logger.ServiceLoggerClock());
    EXPECT_TRUE(b.received(11).empty()) << "no time word after a failed date word";
    EXPECT_EQ(b.logger.view().LblClockBack, colour::kLive);
}

TEST(WriteQueue, OverflowOrderPairsAndFailures)
{
    Bench b;
    ASSERT_TRUE(b.connect());
    Logger& l = b.logger;
    // Fills every queue slot with writes to the same pair, values 0, 1, and so on. One more is
    // refused with a single overflow message, and the write flag stays set.
    for (int i = 0; i < Logger::kQueueSlots; ++i)
        ASSERT_FALSE(l.WriteLPB(40, i, i, false));
    EXPECT_TRUE(l.WriteLPB(40, 99, 99, false));
    EXPECT_EQ(b.messages.texts, QStringList{"Write buffer overflow"});
    EXPECT_TRUE(b.pending.isSet(Logger::kLPBWrite));
    EXPECT_TRUE(l.LPBWritePending());
    l.ServiceLPBWrites();
    EXPECT_FALSE(l.LPBWritePending());
    // Only queued values go out, ending with 31; the refused 99 is never written.
    EXPECT_EQ(b.sim->memory(40), 31) << "the last write made is the one that stays";
    EXPECT_EQ(l.mirror()[40], 31);

    // Nothing outside the block: a pair at 63 would write record 0's first byte.
    EXPECT_TRUE(l.WriteLPB(63, 1, 2, false));
    EXPECT_TRUE(l.WriteLPB(-1, 1, 2, false));
    // 62 is the last pair inside the 64-byte block.
    EXPECT_FALSE(l.WriteLPB(62, 1, 2, false));

    // A failed slot is freed by the check and reused first: a newer write to a
    // pair can sit in a lower slot than an older one, and still goes out last.
    l.ServiceLPBWrites(); // the pair at 62
    b.sim->addFault({SimLoggerCommand::Write, SimLoggerFaultAction::Fail, 1, 0});
    ASSERT_FALSE(l.WriteLPB(44, 1, 1, false)); // slot 1: fails
    ASSERT_FALSE(l.WriteLPB(46, 2, 2, false)); // slot 2
    l.ServiceLPBWrites();
    ASSERT_FALSE(l.WriteLPB(48, 5, 5, false)); // slot 2 again
    // The check returns 1 for the failed slot, then 0 on the next call, leaving that slot free for
    // the next write.
    EXPECT_EQ(l.ChkWriteLPB(), 1);
    EXPECT_EQ(l.ChkWriteLPB(), 0);
    ASSERT_FALSE(l.WriteLPB(48, 9, 9, false)); // slot 1, newer
    l.ServiceLPBWrites();
    EXPECT_EQ(b.sim->memory(48), 9);
    EXPECT_EQ(l.mirror()[48], 9);
    EXPECT_EQ(b.sim->memory(46), 2);
    EXPECT_EQ(l.mirror()[44], 0) << "a write the logger did not acknowledge is not mirrored";
}

TEST(WriteQueue, ResetAfterAWriteAndItsFailure)
{
    Bench b;
    ASSERT_TRUE(b.connect());
    Logger& l = b.logger;
    // QueueLPBWrite takes no value, so the working copy's flag byte is set first.
    l.LPB().set(lpb::FLG, 1);
    // The true argument asks for a reset after the write, which the emulated logger counts once.
    ASSERT_FALSE(l.QueueLPBWrite(lpb::FLG, 1, true));
    l.ServiceLPBWrites();
    EXPECT_EQ(b.sim->resets(), 1);
    EXPECT_EQ(l.ChkWriteLPB(), 0);

    // A failed reset makes the check report one failure even though the write itself went out.
    b.sim->addFault({SimLoggerCommand::Reset, SimLoggerFaultAction::Fail, 1, 0});
    ASSERT_FALSE(l.QueueLPBWrite(lpb::FLG, 1, true));
    l.ServiceLPBWrites();
    EXPECT_EQ(l.ChkWriteLPB(), 1) << "a buffer type the logger did not restart with is a failed write";
}

TEST(WriteQueue, FieldsGoOutAsPairs)
{
    Bench b;
    ASSERT_TRUE(b.connect());
    Logger& l = b.logger;
    struct Case {
        int offset, size, pairAt;
    };
    // An odd offset goes out as the pair starting one byte lower (17 → 16, 25 → 24). Even offsets
    // go out as they are, with one pointer command (code 4) per field.
    for (const Case c : {Case{17, 1, 16}, Case{0, 1, 0}, Case{18, 2, 18}, Case{25, 1, 24}, Case{26, 2, 26}}) {
        b.sim->clearHistory();
        ASSERT_FALSE(l.QueueLPBWrite(c.offset, c.size, false));
        l.ServiceLPBWrites();
        const auto pointers = b.received(4);
        ASSERT_EQ(pointers.size(), 1u);
        EXPECT_EQ(pointers[0].c2 * 256 + pointers[0].c3, c.pairAt) << c.offset;
    }
}

TEST(Requests, OnePerTickLowestFirstAndNotWhileWritesWait)
{
    Bench b;
    ASSERT_TRUE(b.connect());
    Logger& l = b.logger;
    bool activeDuring = false;
    // The hook records whether the restore request is still active while the restore runs.
    l.progress = [&](const Logger::Progress&) { activeDuring = activeDuring || l.ChkControlRequest(Logger::kRestore); };
    l.view().ChkPrompt = true;
    // Restore is asked first and user reset second, yet the reset runs first; each call to
    // ServiceLoggerRequests runs one request.
    l.GetControl(Logger::kRestore, 1);
    l.GetControl(Logger::kUserReset, 1);
    ASSERT_FALSE(l.WriteLPB(40, 1, 1, false));
    // While a write is queued nothing runs, as the reset count stays 0.
    l.ServiceLoggerRequests();
    EXPECT_EQ(b.sim->resets(), 0) << "a queued write holds the requests back";
    l.ServiceLPBWrites();
    l.ServiceLoggerRequests();
    EXPECT_EQ(l.view().LblAccessSts.text, "Logger reset okay.");
    // The restore stays requested until its own turn, and is cleared once it has run.
    EXPECT_EQ(b.link.LoggerRequest[Logger::kRestore], 1);
    l.ServiceLoggerRequests();
    EXPECT_EQ(l.view().LblAccessSts.text, "Default settings restored okay.");
    EXPECT_TRUE(activeDuring);
    EXPECT_FALSE(l.ChkControlRequest(Logger::kRestore));
    EXPECT_EQ(b.link.LoggerRequest[Logger::kRestore], 0);
}

TEST(Debug, RecordDumpAndControllerRead)
{
    Bench b;
    ASSERT_TRUE(b.connect());
    Logger& l = b.logger;
    // Record 0 occupies addresses 64 to 127; it is filled with 0 to 63 so each byte shows its own
    // place.
    for (int i = 0; i < 64; ++i)
        b.sim->setMemory(64 + i, static_cast<std::uint8_t>(i));
    // Refused numbers return true and leave no dump pending.
    for (int refused : {-1, 511, 70000})
        EXPECT_TRUE(l.ReqDebugRecDump(refused)) << refused;
    EXPECT_FALSE(b.pending.isSet(Logger::kRecordDump));
    // recordNumber accepts digits with surrounding spaces. 510 passes, while 511, a negative
    // number or trailing letters give no value.
    EXPECT_FALSE(l.recordNumber("-3"));
    EXPECT_FALSE(l.recordNumber("12x"));
    EXPECT_FALSE(l.recordNumber("511"));
    EXPECT_EQ(l.recordNumber(" 510 "), 510);

    ASSERT_FALSE(l.ReqDebugRecDump(0));
    // The dump runs when its pending entry is serviced with the stored argument.
    l.ServicePending(Logger::kRecordDump, b.pending.arg[Logger::kRecordDump]);
    // Four lines of 16 bytes each, in groups of four, addressed in hex, each line ending in a
    // space and CR LF.
    EXPECT_EQ(l.view().LblDumpRec,
              "0040: 00010203 04050607 08090A0B 0C0D0E0F \r\n"
              "0050: 10111213 14151617 18191A1B 1C1D1E1F \r\n"
              "0060: 20212223 24252627 28292A2B 2C2D2E2F \r\n"
              "0070: 30313233 34353637 38393A3B 3C3D3E3F \r\n");

    b.sim->setSuspended(true);
    // The controller read is made while suspended. 0x82 is the 130 of the ReadLoggerRAM test and
    // gives the same 40.
    l.DebugLoggerMUCRD(0x82);
    l.ServicePending(Logger::kRamRead, b.pending.arg[Logger::kRamRead]);
    EXPECT_EQ(l.view().LblLogMCURD, "40");
}

// A parameter written from the logger window leaves a service log entry with
// the pair as it was and as written; a write the logger refused is "failed".
TEST(WriteQueue, EachParameterWriteLeavesAServiceLogEntry)
{
    Bench b;
    ASSERT_TRUE(b.connect());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.jsonl"));
    // The log goes to a file in a temporary directory and is read back from it.
    b.link.setServiceLog(ServiceLog(path));
    Logger& l = b.logger;
    const int before = l.mirror()[40];
    // One write that succeeds and one that fails with a Write fault must give exactly two entries.
    ASSERT_FALSE(l.WriteLPB(40, 0x12, 0x34, false));
    l.ServiceLPBWrites();
    b.sim->addFault({SimLoggerCommand::Write, SimLoggerFaultAction::Fail, 1, 0});
    ASSERT_FALSE(l.WriteLPB(44, 1, 1, false));
    l.ServiceLPBWrites();

    const QList<ServiceEntry> e = ServiceLog(path).read().entries;
    ASSERT_EQ(e.size(), 2);
    EXPECT_EQ(e[0].operation, QStringLiteral("logger_params"));
    EXPECT_EQ(e[0].outcome, ServiceEntry::Outcome::Done);
    ASSERT_EQ(e[0].changes.size(), 1);
    EXPECT_EQ(e[0].changes[0].field, QStringLiteral("lpb_40"));
    // before starts with the byte mirrored at offset 40, as two upper-case hex digits and a space;
    // after holds both bytes written.
    EXPECT_TRUE(e[0].changes[0].before.toString().startsWith(QStringLiteral("%1 ").arg(before, 2, 16, QLatin1Char('0')).toUpper()));
    EXPECT_EQ(e[0].changes[0].after.toString(), QStringLiteral("12 34"));
    EXPECT_EQ(e[1].outcome, ServiceEntry::Outcome::Failed);
}
