// Prog, Upload and Verify against the emulated detector.

#include "ProgramKit.h"

#include "link/Link.h"
#include "program/Programmer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace orvant;
using namespace progtest;
using Reply = SimProgramWindow::Reply;

namespace {

// Each test gets a fresh temporary folder, an emulated device on an open link, and a Programmer
// bound to that link; shown collects the progress texts in the order the programmer reports them.
struct ProgrammerFixture : ::testing::Test {
    QTemporaryDir dir;
    Bench bench;
    Programmer p{bench.link};
    QStringList shown;

    void SetUp() override
    {
        // Every test starts with the full range EC00 to F9FF, set through the same handler the
        // panel's range boxes call, so RangeFrom and RangeTo are derived as typing would derive
        // them.
        range("EC00", "F9FF");
        p.progress = [this](const Programmer::Progress& step) { shown << step.text; };
    }
    // Index 0 is the From box and index 1 the To box; each text becomes an image index counted
    // from EC00, so "EC40" gives 0x40 and "F7FF" gives 0xBFF.
    void range(const char* from, const char* to)
    {
        p.TxtRange_Change(0, from);
        p.TxtRange_Change(1, to);
    }
    // Runs the command behind a panel button by index (0 File Load, 1 Upload, 2 Prog, 3 Verify)
    // and returns the status text the panel would show for it.
    QString click(int index)
    {
        p.CmdProg_Click(index);
        return p.view().LblProgSts;
    }
    QString loadBytes(int address, const Bytes& bytes)
    {
        // The file name comes from the address in hex, so 0xEC00 gives "fec00.hex", the name the
        // service log test later looks for; the path goes into the view's file box and command 0
        // loads it.
        p.view().TxtProgFile = writeHex(dir, QStringLiteral("f%1.hex").arg(address, 0, 16), address, bytes);
        return click(0);
    }
    // Page selections (sub-command 1) by image index, in order.
    std::vector<int> selectedIndexes() const
    {
        // The image index of a page selection is split over two bytes: the low nibble of c2 is its
        // high byte and c3 its low byte, so c2 = 0x10 with c3 = 0x40 gives index 0x40, the page at
        // EC40.
        std::vector<int> out;
        for (const auto& c : bench.window->history())
            if (c.c1 == 14 && (c.c2 >> 4) == 1)
                out.push_back((c.c2 & 0x0F) * 256 + c.c3);
        return out;
    }
};

TEST_F(ProgrammerFixture, RoundTripProgramVerifyUpload)
{
    // 0xFA00 - 0xEC00 = 0xE00 bytes fill EC00 to F9FF exactly; the 0x200 bytes above are kept so
    // the test can show Prog leaves them alone.
    const Bytes code = codeBytes(0xFA00 - 0xEC00, 11);
    const Bytes above = bench.deviceBytes(0xFA00, 0x200);
    ASSERT_EQ(loadBytes(0xEC00, code), "File load done. Loaded EC00 - F9FF");

    EXPECT_EQ(click(2), "Program done");
    EXPECT_EQ(bench.deviceBytes(0xEC00, static_cast<int>(code.size())), code);
    EXPECT_EQ(bench.deviceBytes(0xFA00, 0x200), above) << "pages past the range stay as they were";
    EXPECT_EQ(click(3), "Verify done. Errors: 0");

    // Upload into a fresh image gives back the same bytes.
    Programmer reader(bench.link);
    reader.TxtRange_Change(0, "EC00");
    reader.TxtRange_Change(1, "F9FF");
    EXPECT_TRUE(reader.UploadDevice().startsWith("Upload done. Non-blank EC00 - "));
    for (int i = 0; i < static_cast<int>(code.size()); ++i) {
        ASSERT_TRUE(reader.ImageBuffer[i].written) << i;
        ASSERT_EQ(reader.ImageBuffer[i].data, code[static_cast<std::size_t>(i)]) << i;
    }
    // Index 0xE00 is address FA00, one past the range, so Upload must not have marked it.
    EXPECT_FALSE(reader.ImageBuffer[0xE00].written);

    // 0xF123 - 0xEC00 = 0x523; flipping bit 0x40 of that one byte makes exactly one location
    // differ.
    bench.device().poke(0xF123, static_cast<std::uint8_t>(code[0x523] ^ 0x40));
    EXPECT_EQ(click(3), "Verify done. Errors: 1");
}

// Prog with nothing to write in the range is refused before the device is
// spoken to: no page selected, nothing written, and no "Program done".
TEST_F(ProgrammerFixture, ProgWithNothingLoadedInTheRangeIsRefused)
{
    const Bytes before = bench.deviceBytes(0xEC00, 0x1000);
    struct Case {
        const char* what;
        bool loadAbove; // data loaded, but only in pages past the range
    };
    // Both ways of having nothing to write are run: an empty image, and an image whose data lies
    // only past the range.
    for (const Case& c : {Case{"empty image", false}, Case{"data outside the range", true}}) {
        bench.window->clearHistory();
        p.ImageBuffer.clear();
        if (c.loadAbove) {
            // The range is widened to FBFF while the bytes at FA00 are loaded, then narrowed back
            // so the loaded bytes lie outside it.
            range("EC00", "FBFF");
            loadBytes(0xFA00, codeBytes(0x40, 7));
            range("EC00", "F9FF");
        }
        EXPECT_EQ(click(2), "Nothing loaded in range: nothing programmed") << c.what;
        EXPECT_TRUE(selectedIndexes().empty()) << c.what;
        // An empty history shows the refusal comes before any command, the programming-mode
        // handshake included.
        EXPECT_TRUE(bench.window->history().empty()) << c.what << ": not even the programming-mode handshake";
        EXPECT_EQ(bench.deviceBytes(0xEC00, 0x1000), before) << c.what;
    }
}

TEST_F(ProgrammerFixture, PageStartingBeforeFromIsNotProgrammed)
{
    const Bytes before = bench.deviceBytes(0xEC00, 0x40);
    const Bytes code = codeBytes(0x80, 3);
    range("EC00", "F9FF");
    loadBytes(0xEC00, code);
    // EC10 falls inside the first 64-byte page (EC00 to EC3F), so that page is skipped whole
    // rather than written from its middle.
    range("EC10", "F9FF");
    EXPECT_EQ(click(2), "Program done");
    // Programming starts at the page at EC40, index 0x40, and the skipped page keeps the bytes it
    // had.
    EXPECT_EQ(selectedIndexes().front(), 0x40);
    EXPECT_EQ(bench.deviceBytes(0xEC00, 0x40), before);
    EXPECT_EQ(bench.deviceBytes(0xEC40, 0x40), Bytes(code.begin() + 0x40, code.end()));
}

TEST_F(ProgrammerFixture, GapBeforeTheLastWordOfAPageFailsAtTheWordAfterIt)
{
    Bytes code = codeBytes(0x40, 5);
    // With clearing off, the bytes stored by hand below are the whole image Prog works from.
    p.view().ChkBufClr = false;
    p.ImageBuffer.clear();
    // Words at 0, 2, 4 and 8; word 6 missing.
    for (int i : {0, 1, 2, 3, 4, 5, 8, 9})
        p.ImageBuffer.store(i, code[static_cast<std::size_t>(i)]);
    // Three words go through; the word at 8, the first after the gap, is the one that fails, so
    // four word writes are sent in all.
    EXPECT_EQ(click(2), "Comms. error");
    EXPECT_EQ(bench.countWords(), 4);
    // The failure stops the page before its completion step, sub-command 4, is sent.
    EXPECT_EQ(bench.countSub(4), 0);
}

TEST_F(ProgrammerFixture, CompletionStepRefusedStopsProg)
{
    // Every completion step gets an answer other than the emulator's own, which Prog must treat as
    // refused.
    bench.window->setReplyHook([](const SimProgramWindow::Command& c, std::optional<Reply>& r) {
        if (c.c1 == 14 && (c.c2 >> 4) == 4)
            r = Reply{0xC0, 0x3E};
    });
    loadBytes(0xEC40, codeBytes(0x80));
    EXPECT_EQ(click(2), "Comms. error");
    // After the refused completion no sub-command 5 is ever sent.
    EXPECT_EQ(bench.countSub(5), 0);
    EXPECT_EQ(selectedIndexes(), (std::vector<int>{0x00, 0x40})) << "stops at the first written page";
}

TEST_F(ProgrammerFixture, NoHandshakeMeansNoDeviceResponse)
{
    loadBytes(0xEC00, codeBytes(0x40));
    // The handshake, sub-command 0, gets an answer other than the emulator's own, which both Prog
    // and Verify must read as no response.
    bench.window->setReplyHook([](const SimProgramWindow::Command& c, std::optional<Reply>& r) {
        if (c.c1 == 14 && (c.c2 >> 4) == 0)
            r = Reply{0xF1, 0x0E};
    });
    EXPECT_EQ(click(2), "No device response");
    EXPECT_EQ(click(3), "No device response");
    // Two commands in all shows each command gives up right after its handshake.
    EXPECT_EQ(bench.window->history().size(), 2u) << "nothing but the two handshakes";
    // Upload clears the image before it contacts the device.
    EXPECT_EQ(click(1), "No device response");
    EXPECT_EQ(p.view().LblBufSts, "Nothing loaded. Blank.");
}

TEST_F(ProgrammerFixture, UploadOfABlankRangeStillMarksItWritten)
{
    // Every byte of the 64-byte range is made blank (0xFF) before the upload.
    for (int a = 0xEC40; a < 0xEC80; ++a)
        bench.device().poke(static_cast<std::uint16_t>(a), 0xFF);
    range("EC40", "EC7F");
    EXPECT_EQ(click(1), "Upload done. Range is BLANK.");
    EXPECT_EQ(p.view().LblBufSts, "LD: 64 (EC40-EC7F) Blank.");
    // Progress is reported once per 0x20 bytes read, so a 64-byte range gives two steps.
    EXPECT_EQ(shown, QStringList({"Loading EC40", "Loading EC60"}));
}

TEST_F(ProgrammerFixture, UploadOverALoadedImageWithoutClearingRaisesDuplicate)
{
    loadBytes(0xEC00, codeBytes(0x40));
    // With clearing off, the uploaded words land on locations the load already wrote, which raises
    // the duplicate indicator.
    p.view().ChkBufClr = false;
    range("EC00", "EC3F");
    EXPECT_TRUE(click(1).startsWith("Upload done. Non-blank "));
    EXPECT_EQ(p.view().LblProgDup, "Y");

    // With clearing on, the image is emptied before the upload, so the same upload leaves no
    // duplicate.
    p.view().ChkBufClr = true;
    click(1);
    EXPECT_TRUE(p.view().LblProgDup.isEmpty());
}

TEST_F(ProgrammerFixture, DeviceGoingSilentMidUploadKeepsTheWordsRead)
{
    // The device goes silent once "Loading EC40" is reported, after the block from EC00 to EC3F
    // has been read.
    p.progress = [this](const Programmer::Progress& step) {
        if (step.text == "Loading EC40")
            bench.device().setSilent(true);
    };
    EXPECT_EQ(click(1), "Comms. error");
    const Bytes read = bench.deviceBytes(0xEC00, 0x40);
    for (int i = 0; i < 0x40; ++i)
        ASSERT_EQ(p.ImageBuffer[i].data, read[static_cast<std::size_t>(i)]) << i;
    // Index 0x40 is EC40, the first location after the device went silent; it stays unwritten.
    EXPECT_FALSE(p.ImageBuffer[0x40].written);
    EXPECT_TRUE(p.view().LblBufSts.startsWith("LD: 64 (EC00-EC3F) NB: ")) << p.view().LblBufSts.toStdString();
}

TEST_F(ProgrammerFixture, VerifyComparesOnlyTheLoadedLocations)
{
    Bytes file = bench.deviceBytes(0xEC00, 0x20);
    // Flipping byte 7 makes one loaded location differ from the device.
    file[7] ^= 0xFF;
    loadBytes(0xEC00, file);
    // EC30 lies past the 0x20 bytes loaded, so this change must not be counted.
    bench.device().poke(0xEC30, static_cast<std::uint8_t>(bench.device().peek(0xEC30) + 1));
    EXPECT_EQ(click(3), "Verify done. Errors: 1");
    // Progress per 0x20 bytes keeps a running total: none in the block at EC00, and the one at
    // EC07 shows in the block reported as EC20.
    EXPECT_TRUE(shown.contains("Verifying EC00 - Errors: 0"));
    EXPECT_TRUE(shown.contains("Verifying EC20 - Errors: 1"));
}

TEST_F(ProgrammerFixture, VerifyCountsBothBytesOfAWord)
{
    Bytes file = bench.deviceBytes(0xEC00, 0x40);
    file[0x10] ^= 1;
    file[0x11] ^= 1;
    file[0x3F] ^= 1;
    loadBytes(0xEC00, file);
    // Errors are counted by byte: 0x10 and 0x11 share one word yet count twice, and 0x3F adds a
    // third, giving 3.
    EXPECT_EQ(click(3), "Verify done. Errors: 3");
}

// Asked to stop (Quit, Ctrl-C), a command ends at the next transaction boundary,
// takes the device out of programming mode and says how far it got.
TEST_F(ProgrammerFixture, StopEndsAtATransactionBoundaryAndLeavesProgrammingMode)
{
    // The image covers the whole range, so the stop is what ends each command, not the end of the
    // data.
    const Bytes code = codeBytes(0xFA00 - 0xEC00, 5);
    const Bytes before = bench.deviceBytes(0xEC00, static_cast<int>(code.size()));
    loadBytes(0xEC00, code);

    struct Case {
        int command;     // CmdProg index
        int sub;         // the transaction counted
        int count;       // the stop is asked for as the count-th of them is answered
        const char* result;
    };
    // Nine pages of 0x40 bytes are 0x240 bytes, ending at EE3F; forty words of two bytes are 0x50
    // bytes, ending at EC4F.
    const Case cases[] = {
        // Nine pages written whole: EC00 to EE3F; the tenth page is never selected.
        {2, 5, 9, "Stopped: EC00 to EE3F programmed, the rest not"},
        // Forty words read: EC00 to EC4F.
        {1, 6, 40, "Stopped: EC00 to EC4F uploaded, the rest not"},
        {3, 6, 40, "Stopped: EC00 to EC4F verified (errors: 0), the rest not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // The stop flag and the history are reset for each case so its counts start from zero.
        bench.link.clearStop();
        bench.window->clearHistory();
        int seen = 0;
        bench.window->setReplyHook([&](const SimProgramWindow::Command& cmd, std::optional<Reply>&) {
            // The stop is asked for from inside the reply hook, in the middle of the count-th
            // transaction of the kind counted.
            if (cmd.c1 == 14 && (cmd.c2 >> 4) == c.sub && ++seen == c.count)
                bench.link.requestStop();
        });
        // With clearing off, Upload does not empty the image, so the loaded code is still there
        // for the Verify case that follows it.
        p.view().ChkBufClr = false;
        EXPECT_EQ(click(c.command), c.result);
        EXPECT_TRUE(p.stopped());
        // The stopped note is the status text without its "Stopped: " prefix, whose nine
        // characters mid(9) drops.
        EXPECT_EQ(bench.link.takeStoppedNote(), QString(c.result).mid(9));
        EXPECT_FALSE(bench.window->programming()) << "the device has left programming mode";
        // The history is cleared per case, so this counts the sub-command 7 sent by that one
        // command.
        EXPECT_EQ(bench.countSub(7), 1);
        EXPECT_EQ(seen, c.count) << "nothing more of the kind after the stop";
    }
    // Prog wrote its nine pages and nothing past them.
    EXPECT_EQ(bench.deviceBytes(0xEC00, 0x240), Bytes(code.begin(), code.begin() + 0x240));
    // The tenth page, EE40 to EE7F, still holds the bytes it had before any Prog.
    EXPECT_EQ(bench.deviceBytes(0xEE40, 0x40), Bytes(before.begin() + 0x240, before.begin() + 0x280));

    // A stop asked for before the command starts sends nothing at all.
    bench.window->setReplyHook(nullptr);
    bench.window->clearHistory();
    // The stop is set before the command starts, so no handshake is sent.
    bench.link.requestStop();
    EXPECT_EQ(click(2), "Stopped: nothing programmed");
    EXPECT_TRUE(bench.window->history().empty());
    bench.link.clearStop();
    // Once clearStop is called, Verify runs to its end again.
    EXPECT_TRUE(click(3).startsWith("Verify done.")) << "a cleared stop stops nothing";
    EXPECT_FALSE(p.stopped());
}

// A stop asked for during Prog's last page comes after it: Prog is done, and
// the Verify that follows on the command line stops before its first word. The
// device is still in programming mode from Prog, and that stop takes it out too.
TEST_F(ProgrammerFixture, AStopBetweenProgAndVerifyLeavesProgrammingMode)
{
    // Two pages, EC00 and EC40; the stop is asked for as the second and last page is selected.
    range("EC00", "EC7F");
    loadBytes(0xEC00, codeBytes(0x80, 3));
    bench.window->setReplyHook([this](const SimProgramWindow::Command& cmd, std::optional<Reply>&) {
        if (cmd.c1 == 14 && (cmd.c2 >> 4) == 1 && (cmd.c2 & 0x0F) * 256 + cmd.c3 == 0x40)
            bench.link.requestStop();
    });
    EXPECT_EQ(p.ProgramDevice(), "Program done");
    // Prog finishes that page and ends as done, leaving the device in programming mode.
    EXPECT_TRUE(bench.window->programming());
    EXPECT_EQ(p.VerifyDevice(), "Stopped: nothing verified");
    EXPECT_FALSE(bench.window->programming());
    // Verify sees the stop before its first read: it reads no word but still sends one sub-command
    // 7.
    EXPECT_EQ(bench.countSub(7), 1);
    EXPECT_EQ(bench.countSub(6), 0);
    bench.window->setReplyHook(nullptr);
}

} // namespace

namespace {

// The typed operations take their image and range as arguments and say how
// they ended; a differing location is listed by its device address.
TEST_F(ProgrammerFixture, VerifyResultListsTheAddressesThatDiffer)
{
    // The image starts as a copy of the device's first 64 bytes, then two bytes are changed so
    // exactly two locations differ.
    ProgramImage image;
    image.clear();
    const Bytes device = bench.deviceBytes(0xEC00, 0x40);
    for (int i = 0; i < 0x40; ++i)
        image.store(i, device[static_cast<std::size_t>(i)]);
    image.store(0x13, static_cast<std::uint8_t>(device[0x13] ^ 0x01));
    image.store(0x2E, static_cast<std::uint8_t>(device[0x2E] ^ 0x80));

    // The range is given in image indexes, but the differences and the span done come back as
    // device addresses (0xEC00 plus the index).
    const VerifyResult r = p.verify(image, ImageRange{0, 0x3F});
    EXPECT_EQ(r.outcome, ProgOutcome::Done);
    EXPECT_EQ(r.errors, 2);
    EXPECT_EQ(r.differences, (std::vector<long>{0xEC13, 0xEC2E}));
    EXPECT_EQ(r.done, (AddressSpan{0xEC00, 0xEC3F}));
    EXPECT_TRUE(r.reason.isEmpty());
    EXPECT_EQ(progtext::status(r), "Verify done. Errors: 2");

    // A range that starts past the difference does not see it.
    const VerifyResult later = p.verify(image, ImageRange{0x20, 0x3F});
    EXPECT_EQ(later.differences, (std::vector<long>{0xEC2E}));
    EXPECT_EQ(later.done, (AddressSpan{0xEC20, 0xEC3F}));
}

// Upload reads into its result, not into the panel's image; keep() stores it
// there and raises Duplicate over locations already written.
TEST_F(ProgrammerFixture, UploadResultHoldsTheWordsReadAndWhereTheyAreNotBlank)
{
    // The range is blank apart from EC51 and EC66, which become the bounds of the non-blank span.
    for (int a = 0xEC40; a < 0xEC80; ++a)
        bench.device().poke(static_cast<std::uint16_t>(a), a == 0xEC51 || a == 0xEC66 ? 0x12 : 0xFF);
    p.ImageBuffer.clear();
    // The emptied panel image shows that upload() reads into its own result, not into ImageBuffer.
    const UploadResult r = p.upload(ImageRange{0x40, 0x7F});
    ASSERT_EQ(r.outcome, ProgOutcome::Done);
    EXPECT_EQ(r.done, (AddressSpan{0xEC40, 0xEC7F}));
    EXPECT_EQ(r.nonBlank, (AddressSpan{0xEC51, 0xEC66}));
    // Indexes 0x3F and 0x80 lie just outside the range 0x40 to 0x7F, so neither is marked read.
    EXPECT_FALSE(r.read[0x3F].written);
    EXPECT_TRUE(r.read[0x40].written);
    EXPECT_EQ(r.read[0x51].data, 0x12);
    EXPECT_FALSE(r.read[0x80].written);
    EXPECT_EQ(p.ImageBuffer.BufferStatus(), "Nothing loaded. Blank.") << "the panel's image is untouched";

    // The first keep() writes onto an empty image, so nothing is a duplicate; the second writes
    // the same locations again and raises it.
    p.keep(r.read);
    EXPECT_FALSE(p.indicators().duplicate);
    EXPECT_EQ(p.ImageBuffer.BufferStatus(), "LD: 64 (EC40-EC7F) NB: 2 (EC51-EC66)");
    p.keep(r.read);
    EXPECT_TRUE(p.indicators().duplicate);
}

// Every way a device command ends, as an outcome with the panel's words and
// the addresses it got through.
TEST_F(ProgrammerFixture, OutcomesOfTheDeviceCommands)
{
    ProgramImage loaded;
    loaded.clear();
    // Two full 64-byte pages (0x80 bytes) at EC00, so a fault in the second page has a first page
    // already done.
    for (int i = 0; i < 0x80; ++i)
        loaded.store(i, static_cast<std::uint8_t>(i));
    ProgramImage empty;
    empty.clear();
    const ImageRange range{0, 0x7F};
    enum class Fault { None, NoHandshake, SilentAfterTwoReads, StopFirst, SecondPageWords };
    struct Case {
        const char* what;
        int command; // 1 Upload, 2 Prog, 3 Verify
        Fault fault;
        ProgOutcome outcome;
        const char* reason;
        std::optional<AddressSpan> done;
    };
    const Case cases[] = {
        {"prog", 2, Fault::None, ProgOutcome::Done, "", AddressSpan{0xEC00, 0xEC7F}},
        {"prog, nothing loaded", 2, Fault::None, ProgOutcome::NothingLoaded,
         "Nothing loaded in range: nothing programmed", std::nullopt},
        {"prog, no handshake", 2, Fault::NoHandshake, ProgOutcome::NoResponse, "No device response", std::nullopt},
        {"prog, second page fails", 2, Fault::SecondPageWords, ProgOutcome::CommsError, "Comms. error",
         AddressSpan{0xEC00, 0xEC3F}},
        {"prog, stopped", 2, Fault::StopFirst, ProgOutcome::Stopped, "Stopped: nothing programmed", std::nullopt},
        {"upload, no handshake", 1, Fault::NoHandshake, ProgOutcome::NoResponse, "No device response", std::nullopt},
        {"upload, silent", 1, Fault::SilentAfterTwoReads, ProgOutcome::CommsError, "Comms. error",
         AddressSpan{0xEC00, 0xEC03}},
        {"verify, silent", 3, Fault::SilentAfterTwoReads, ProgOutcome::CommsError, "Comms. error",
         AddressSpan{0xEC00, 0xEC03}},
        {"verify, stopped", 3, Fault::StopFirst, ProgOutcome::Stopped, "Stopped: nothing verified", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int reads = 0;
        int words = 0;
        bench.link.clearStop();
        if (c.fault == Fault::StopFirst)
            bench.link.requestStop();
        bench.window->setReplyHook([&](const SimProgramWindow::Command& cmd, std::optional<Reply>& reply) {
            if (c.fault == Fault::NoHandshake && cmd.c1 == 14 && (cmd.c2 >> 4) == 0)
                reply = Reply{0xF1, 0x0E};
            // The first two reads are answered and the rest get no reply; two words are four
            // bytes, so the span done is EC00 to EC03.
            if (c.fault == Fault::SilentAfterTwoReads && cmd.c1 == 14 && (cmd.c2 >> 4) == 6 && ++reads > 2)
                reply.reset();
            // A page is 32 words, so words from the 33rd on get no reply: the first page is done
            // and the page at EC40 is left part written.
            if (c.fault == Fault::SecondPageWords && cmd.c1 == 13 && ++words > 32)
                reply.reset();
        });
        DeviceRun r;
        if (c.command == 2) {
            // Only the nothing-loaded case programs the empty image; every other Prog case
            // programs the loaded one.
            const ProgramResult written = p.program(c.outcome == ProgOutcome::NothingLoaded ? empty : loaded, range);
            EXPECT_EQ(written.partlyWritten,
                      c.fault == Fault::SecondPageWords ? std::optional<long>(0xEC40) : std::nullopt);
            r = written;
        } else if (c.command == 1) {
            r = p.upload(range);
        } else {
            r = p.verify(loaded, range);
        }
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.done, c.done);
        EXPECT_EQ(r.ok(), c.outcome == ProgOutcome::Done);
        // A run has an account only when it ended part way, through a comms error or a stop.
        EXPECT_EQ(r.account.isEmpty(), c.outcome != ProgOutcome::CommsError && c.outcome != ProgOutcome::Stopped);
        // The stop flag and its note are cleared so the next case starts unstopped.
        bench.link.clearStop();
        bench.link.takeStoppedNote();
    }
    bench.window->setReplyHook(nullptr);
}

} // namespace

// Every Prog that reached the device's memory leaves one service log entry:
// the file and its SHA-256, the range, how far it got; reads leave none.
TEST_F(ProgrammerFixture, ServiceLogRecordsEachProgrammingAndHowFarItGot)
{
    const QString logPath = dir.filePath(QStringLiteral("service-log.jsonl"));
    // Attaching a log to the link makes it record the programming runs that follow.
    bench.link.setServiceLog(ServiceLog(logPath));
    const Bytes code = codeBytes(0xFA00 - 0xEC00, 7);
    loadBytes(0xEC00, code);
    EXPECT_EQ(click(2), "Program done");
    // Verify only reads the device, so it adds no entry.
    EXPECT_TRUE(click(3).startsWith("Verify done.")); // a read: no entry

    int seen = 0;
    bench.window->setReplyHook([&](const SimProgramWindow::Command& cmd, std::optional<Reply>&) {
        // The ninth completed page asks for the stop, as in the stop test, so Prog ends after
        // EE3F.
        if (cmd.c1 == 14 && (cmd.c2 >> 4) == 5 && ++seen == 9)
            bench.link.requestStop();
    });
    EXPECT_EQ(click(2), "Stopped: EC00 to EE3F programmed, the rest not");
    bench.window->setReplyHook(nullptr);
    bench.link.clearStop();

    const ServiceLog::Reading r = ServiceLog(logPath).read();
    // Two entries: the Prog that finished and the one that was stopped; the Verify in between
    // added none.
    ASSERT_EQ(r.entries.size(), 2);
    const ServiceEntry& done = r.entries[0];
    EXPECT_EQ(done.operation, QStringLiteral("firmware_program"));
    EXPECT_EQ(done.outcome, ServiceEntry::Outcome::Done);
    const QJsonObject file = done.details[QStringLiteral("files")].toArray().first().toObject();
    EXPECT_TRUE(file[QStringLiteral("file")].toString().endsWith(QStringLiteral("fec00.hex")));
    QFile hex(file[QStringLiteral("file")].toString());
    ASSERT_TRUE(hex.open(QIODevice::ReadOnly));
    // The hash in the entry must match a SHA-256 computed here over the file's present bytes.
    EXPECT_EQ(file[QStringLiteral("sha256")].toString(),
              QString::fromLatin1(QCryptographicHash::hash(hex.readAll(), QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(done.details[QStringLiteral("range")].toObject()[QStringLiteral("from")].toString(), QStringLiteral("EC00"));

    const ServiceEntry& stopped = r.entries[1];
    EXPECT_EQ(stopped.outcome, ServiceEntry::Outcome::Interrupted);
    // The stopped entry records EE3F, the end of the ninth page, as how far it got.
    EXPECT_EQ(stopped.details[QStringLiteral("done")].toObject()[QStringLiteral("to")].toString(), QStringLiteral("EE3F"));
    EXPECT_TRUE(stopped.reason.contains(QStringLiteral("EC00 to EE3F programmed"))) << stopped.reason.toStdString();
}
