// Peek and Poke against the emulated Gorvane, and what identification makes of
// an installed driver.

#include "../program/ProgramKit.h"

#include "device/Detector.h"
#include "driver/DriverWizard.h"

#include <gtest/gtest.h>

using namespace orvant;
using namespace progtest;
using Reply = SimProgramWindow::Reply;

namespace {

// Drives the wizard's Peek (read) and Poke (install) against the emulated device on a Bench and
// checks what the emulator receives. Reply hooks on bench.window see each command and may replace,
// spoil or drop its reply. isSub and index pick out command 14's sub-command, held in the high
// nybble of c2, and its index; index − 44 × 64 is the image offset, so pages 44 to 47 carry 64
// bytes each. TransferFixture records every progress text, and its helpers fetch the device's
// 256-byte block at 0xF700 and the wizard's image for comparison.
bool isSub(const SimProgramWindow::Command& c, int sub)
{
    return c.c1 == 14 && (c.c2 >> 4) == sub;
}

int index(const SimProgramWindow::Command& c)
{
    // The low nybble of c2 gives the high part and c3 the low part. For example, 46 × 64 + 10 =
    // 2954 is image offset 138.
    return (c.c2 & 0x0F) * 256 + c.c3;
}

struct TransferFixture : ::testing::Test {
    Bench bench;
    RecordedMessages messages;
    DriverWizard w{bench.link, messages};
    std::vector<QString> steps;

    void SetUp() override
    {
        // Every progress call appends its text, so a test can compare the whole sequence of steps.
        w.progress = [this](const QString& text, int, int) { steps.push_back(text); };
    }
    const DriverView& v() const { return w.view(); }
    Bytes block() { return bench.deviceBytes(0xF700, 256); }
    Bytes image() const { return Bytes(w.image().begin(), w.image().end()); }
    // Types a methane MOS sensor into the grid.
    void typeMethane()
    {
        w.TxtPar_Change(1, "0");
        w.TxtPar_Change(2, "2");
        w.TxtPar_Change(0, "77");
    }
};

TEST_F(TransferFixture, PeekReadsTheDeviceBlockIntoTheGrid)
{
    const Bytes device = block();
    w.CmdMenu_Click(5);
    EXPECT_EQ(v().LblSts, "OK");
    // Peek replaces the whole image with the device block, and the good stored checksum raises no
    // message.
    EXPECT_EQ(image(), device);
    EXPECT_TRUE(messages.texts.isEmpty()) << "the emulator's block carries a good checksum";
    EXPECT_EQ(v().TxtPar[1].text, "2");
    EXPECT_EQ(v().LblPar[2].text, "Carbon monox.");
    EXPECT_EQ(v().LblGraph[0].back, colour::kGood);
    EXPECT_EQ(steps, (std::vector<QString>{"Loading 1", "Loading 2", "Loading 3", "Loading 4", "OK"}));
    EXPECT_TRUE(bench.window->programming()) << "the device stays in programming mode until the wizard closes";
}

TEST_F(TransferFixture, PokeInstallsWhatIdentificationThenShows)
{
    // Before the install, identification reports the emulator's own driver, which Peek shows as
    // class 2 and carbon monoxide.
    Detector before(bench.link);
    ASSERT_FALSE(before.IdentifyDevice());
    EXPECT_TRUE(before.view().LblPN.contains("SE-GCO-")) << before.view().LblPN.toStdString();

    // Menu 5 loads the device block, then the rows are retyped as methane MOS and a linearisation
    // table is applied with generator button 3 before Poke (menu 6).
    w.CmdMenu_Click(5);
    typeMethane();
    w.TxtSVIn_Change(0, "0");
    w.TxtSV_Change(";020,128,128\r\n");
    w.CmdSVGen_Click(3);
    steps.clear();
    w.CmdMenu_Click(6);
    EXPECT_EQ(v().LblSts, "OK");
    EXPECT_EQ(block(), image()) << "offsets 254 and 255 included";
    EXPECT_EQ(v().TxtPar[1].back, colour::kGrey) << "marked saved";
    EXPECT_EQ(v().LblChkSum.back, colour::kGrey);
    // One sub-command 1 is sent for each of pages 44 to 47.
    EXPECT_EQ(bench.countSub(1), 4);
    EXPECT_EQ(bench.countWords(), 128);
    EXPECT_EQ(steps, (std::vector<QString>{"Installing 1", "Installing 2", "Installing 3", "Installing 4", "OK"}));

    // GodBye ends programming mode so that a fresh Detector can identify the device, which now
    // reports the methane MOS driver just installed.
    EXPECT_EQ(w.god().GodBye(), "OK"); // the wizard closes
    Detector after(bench.link);
    ASSERT_FALSE(after.IdentifyDevice());
    EXPECT_EQ(after.view().LblGasCurve, "Methane");
    EXPECT_TRUE(after.view().LblPN.contains("SM-GME-")) << after.view().LblPN.toStdString();
}

TEST_F(TransferFixture, SilentDeviceGivesNoDeviceResponseAndTheGridIsRedrawn)
{
    typeMethane();
    const Bytes kept = image();
    // MarkSaved greys the grid, so a white row after the failed Peek proves the grid was redrawn.
    w.MarkSaved();
    bench.device().setSilent(true);
    w.CmdMenu_Click(5);
    EXPECT_EQ(v().LblSts, "No device response");
    EXPECT_EQ(image(), kept);
    EXPECT_EQ(v().TxtPar[2].text, "2");
    EXPECT_EQ(v().TxtPar[2].back, colour::kWhite) << "redrawn from the unchanged image";
    EXPECT_EQ(v().LblPar[2].text, "Methane");
    EXPECT_TRUE(messages.texts.isEmpty());

    // Poke against the silent device fails the same way and counts no page.
    w.CmdMenu_Click(6);
    EXPECT_EQ(v().LblSts, "No device response");
    EXPECT_EQ(w.pagesTransferred(), 0);
}

TEST_F(TransferFixture, PokeFailingOnPage46LeavesPages44And45AndSaysSo)
{
    const Bytes old = block();
    typeMethane();
    // Replacing the reply to sub-command 1 at index 46 × 64, the first of page 46, makes the
    // wizard report a handshake error there.
    bench.window->setReplyHook([](const SimProgramWindow::Command& c, std::optional<Reply>& r) {
        if (isSub(c, 1) && index(c) == 46 * 64)
            r = Reply{0xF7, 0x81};
    });
    const Bytes wanted = image();
    w.CmdMenu_Click(6);
    EXPECT_EQ(v().LblSts, "Handshake error on page 46: pages 44 to 45 installed, 46 to 47 not");
    EXPECT_EQ(w.pagesTransferred(), 2);
    const Bytes now = block();
    // The first 128 bytes, pages 44 and 45, hold the new image, and the rest still hold the old
    // block.
    EXPECT_TRUE(std::equal(now.begin(), now.begin() + 128, wanted.begin()));
    EXPECT_TRUE(std::equal(now.begin() + 128, now.end(), old.begin() + 128));
    EXPECT_EQ(v().TxtPar[1].back, colour::kWhite) << "not marked saved";

    // A failure on the first page installs nothing.
    bench.window->setReplyHook([](const SimProgramWindow::Command& c, std::optional<Reply>& r) {
        if (c.c1 == 13 && c.c2 == 0x4D)
            r.reset();
    });
    w.TxtPar_Change(0, "77");
    w.CmdMenu_Click(6);
    EXPECT_EQ(v().LblSts, "Handshake error on page 44: nothing installed");
}

TEST_F(TransferFixture, PeekFailingPartWayLeavesTheImageAsItWas)
{
    typeMethane();
    const Bytes kept = image();
    // The reply to the read of offset 138, in page 46, is dropped.
    bench.window->setReplyHook([](const SimProgramWindow::Command& c, std::optional<Reply>& r) {
        if (isSub(c, 6) && index(c) == 46 * 64 + 10)
            r.reset();
    });
    w.CmdMenu_Click(5);
    EXPECT_EQ(v().LblSts, "Handshake error on page 46: nothing loaded, the image is unchanged");
    EXPECT_EQ(image(), kept);
    EXPECT_TRUE(messages.texts.isEmpty()) << "no bad checksum: the image was not touched";
    // The checksum label still shows the checksum of the untouched image.
    EXPECT_EQ(v().LblChkSum.text, HexConv(CalcChecksum(w.image()), 4));
}

TEST_F(TransferFixture, PokeSendsTheImageAsItWasWhenStarted)
{
    typeMethane();
    const Bytes started = image();
    // An edit while the transfer runs (the window repaints and takes events
    // between pages) touches pages 44 and 46.
    w.progress = [this](const QString&, int done, int) {
        if (done == 1) {
            w.TxtSVIn_Change(0, "5");
            w.TxtSV_Change(";020,001\r\n");
            w.CmdSVGen_Click(3);
        }
    };
    w.CmdMenu_Click(6);
    EXPECT_EQ(v().LblSts, "OK");
    // The device got the starting image, while the wizard's own image now holds the edit.
    EXPECT_EQ(block(), started);
    EXPECT_NE(image(), started);
}

TEST_F(TransferFixture, AStopIsHonouredBetweenPages)
{
    typeMethane();
    // A stop requested at the progress call with one page done leaves two pages installed and none
    // half sent, as the sub-command 1 and 5 counts show.
    w.progress = [this](const QString& text, int done, int) {
        if (done == 1)
            bench.link.requestStop();
        steps.push_back(text);
    };
    w.CmdMenu_Click(6);
    EXPECT_EQ(v().LblSts, "Stopped before page 46: pages 44 to 45 installed, 46 to 47 not");
    EXPECT_EQ(bench.countSub(1), 2);
    EXPECT_EQ(bench.countSub(5), 2) << "every page begun was completed";

    // The next command starts afresh.
    w.progress = nullptr;
    w.CmdMenu_Click(5);
    EXPECT_EQ(v().LblSts, "OK");
}

// The words read carry no check: a byte spoilt on the line must not reach the
// image. Each case spoils the reply to one read of one word, once.
TEST_F(TransferFixture, PeekKeepsOnlyBytesItCanTrust)
{
    const Bytes device = block();
    struct Case {
        const char* what;
        int index;   // the word whose reply is spoilt (image index)
        int nth;     // at its nth read
        int reads;   // whole reads of the block taken
    };
    // A spoilt byte, inside or outside the checksum, costs one extra whole read of the block,
    // while with nothing spoilt one read suffices.
    const Case cases[] = {
        {"a parameter, covered by the checksum", 44 * 64 + 4, 1, 2},
        {"the checksum itself", 44 * 64 + 0, 1, 2},
        {"offset 254, outside the checksum", 47 * 64 + 62, 1, 2},
        {"the second read of offsets 254 and 255", 47 * 64 + 62, 2, 2},
        {"nothing", -1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int seen = 0;
        // seen is declared inside the loop, so each case counts reads of its word from zero. The
        // hook captures c and seen by reference, which is why it is cleared after the loop.
        bench.window->setReplyHook([&c, &seen](const SimProgramWindow::Command& cmd, std::optional<Reply>& r) {
            // Only replies that exist are spoilt, by flipping bit 2 of their first byte.
            if (isSub(cmd, 6) && index(cmd) == c.index && ++seen == c.nth && r)
                (*r)[0] ^= 0x04;
        });
        EXPECT_EQ(w.ReadDriver(), "OK");
        EXPECT_EQ(image(), device);
        EXPECT_EQ(w.readsTaken(), c.reads);
    }
    bench.window->setReplyHook(nullptr);
}

// A device whose block is stored with a bad checksum: two reads that agree are
// its own bytes. A line that spoils every read never gives the image anything.
TEST_F(TransferFixture, PeekOfABadChecksumNeedsTwoReadsThatAgree)
{
    // Flipping one bit at 0xF710, offset 16 of the block, makes the stored checksum wrong on the
    // device itself.
    bench.device().poke(0xF710, static_cast<std::uint8_t>(bench.device().peek(0xF710) ^ 0x01));
    const Bytes device = block();
    EXPECT_EQ(w.ReadDriver(), "OK");
    EXPECT_EQ(image(), device) << "the device's bytes as they are, its stored checksum too";
    // Two reads that match are taken as the device's true bytes even though their checksum fails.
    EXPECT_EQ(w.readsTaken(), 2);
    w.ShowDriverImage();
    EXPECT_EQ(messages.texts, QStringList{"Original checksum was bad"});

    typeMethane();
    const Bytes kept = image();
    int reads = 0;
    // Each read of offset 72 gets a different value XORed in (1, 2, 3), so no two of the three
    // reads agree.
    bench.window->setReplyHook([&reads](const SimProgramWindow::Command& cmd, std::optional<Reply>& r) {
        if (isSub(cmd, 6) && index(cmd) == 45 * 64 + 8 && r)
            (*r)[1] ^= static_cast<std::uint8_t>(++reads);
    });
    EXPECT_EQ(w.ReadDriver(), "Read error");
    EXPECT_EQ(w.transferText(),
              "Read error: the driver block read differently each of 3 times; nothing loaded, the image is unchanged");
    EXPECT_EQ(image(), kept);
}

} // namespace

namespace {

// Install refuses before it sends anything: the device keeps its block and
// hears not even the handshake.
TEST_F(TransferFixture, InstallRefusesAnImageTheRulesForbidAndSendsNothing)
{
    // The bad image starts from the device block, adds a class fault and a linearisation step
    // fault, then gets a correct checksum, which wrongSum spoils.
    const Bytes old = block();
    DriverImage bad{};
    std::copy(old.begin(), old.end(), bad.begin());
    bad[3] = 7;   // class 7 of 0..4
    bad[160] = 5; // a linearisation step below 20
    WriteChecksum(bad);
    DriverImage wrongSum = bad;
    wrongSum[1] ^= 0x40;

    struct Case {
        const DriverImage* image;
        InstallRules rules;
        InstallOutcome outcome;
        const char* reason;
    };
    const Case cases[] = {
        {&bad, {false, true}, InstallOutcome::CheckFailed, "Check: Bad Class code, Bad step value"},
        {&wrongSum, {true, true}, InstallOutcome::BadChecksum, "Original checksum was bad"},
        {&wrongSum, {true, false}, InstallOutcome::BadChecksum, "Original checksum was bad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const InstallResult r = w.install(*c.image, c.rules);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_TRUE(r.refused());
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.pagesInstalled, 0);
        // Even a refusal for a bad checksum carries the full check result of the image.
        EXPECT_EQ(r.check.rows[1].state, RowState::BadCode);
        EXPECT_EQ(r.check.tables[1].state, TableState::BadStep);
        // The emulator's history stays empty across every case, so each refusal happens before the
        // handshake.
        EXPECT_TRUE(bench.window->history().empty()) << "nothing was said to the device";
        EXPECT_EQ(block(), old);
    }

    // Without the rule the same image goes in, page by page.
    const InstallResult forced = w.install(bad);
    EXPECT_EQ(forced.outcome, InstallOutcome::Installed);
    EXPECT_EQ(forced.pagesInstalled, 4);
    EXPECT_FALSE(forced.failedPage.has_value());
    EXPECT_EQ(block(), Bytes(bad.begin(), bad.end()));
}

// The typed results name where a transfer ended; the window's text is its reason.
TEST_F(TransferFixture, ReadAndInstallResultsSayWhereTheyEnded)
{
    typeMethane();
    const DriverImage typed = w.image();
    // read() returns the block inside its result and counts one read when the stored checksum is
    // good.
    const ReadResult read = w.read();
    EXPECT_EQ(read.outcome, ReadOutcome::Read);
    EXPECT_EQ(read.reads, 1);
    EXPECT_TRUE(read.checksumGood());
    EXPECT_EQ(Bytes(read.image.begin(), read.image.end()), block());
    EXPECT_EQ(w.image(), typed) << "read() leaves the wizard's image to its caller";

    // Failing the last page, 47, leaves three pages installed.
    bench.window->setReplyHook([](const SimProgramWindow::Command& c, std::optional<Reply>& r) {
        if (isSub(c, 1) && index(c) == 47 * 64)
            r = Reply{0xF7, 0x81};
    });
    const InstallResult failed = w.install(typed);
    EXPECT_EQ(failed.outcome, InstallOutcome::HandshakeError);
    EXPECT_EQ(failed.failedPage, 47);
    EXPECT_EQ(failed.pagesInstalled, 3);
    EXPECT_EQ(failed.reason, "Handshake error on page 47: pages 44 to 46 installed, 47 not");
    bench.window->setReplyHook(nullptr);

    bench.device().setSilent(true);
    const ReadResult silent = w.read();
    EXPECT_EQ(silent.outcome, ReadOutcome::NoResponse);
    EXPECT_EQ(silent.reason, "No device response");
    EXPECT_EQ(w.install(typed).outcome, InstallOutcome::NoResponse);
}

} // namespace
