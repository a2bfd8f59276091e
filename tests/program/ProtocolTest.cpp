// The programming protocol over the link against the emulated program window.

#include "ProgramKit.h"

#include "program/GodProtocol.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <array>

using namespace orvant;
using namespace progtest;
using Reply = SimProgramWindow::Reply;

namespace {

// A programming sub-command travels as command code 14 with its number in the high nibble of the
// second byte; the low nibble and the third byte hold a 12-bit index.
bool isSub(const SimProgramWindow::Command& c, int sub)
{
    return c.c1 == 14 && (c.c2 >> 4) == sub;
}

// bench is declared before god, so its link already exists when god is constructed from it; each
// test gets a fresh bench and protocol.
struct ProtocolFixture : ::testing::Test {
    Bench bench;
    GodProtocol god{bench.link};
};

TEST_F(ProtocolFixture, HandshakesEnterAndLeaveProgrammingMode)
{
    EXPECT_EQ(god.GetGodAck(), "OK");
    EXPECT_TRUE(bench.window->programming());
    EXPECT_EQ(god.GodBye(), "OK");
    EXPECT_FALSE(bench.window->programming());
}

TEST_F(ProtocolFixture, WrongOrMissingHandshakeIsAnError)
{
    // The window's own answers are {0x0E, 0xF1} for entering (sub 0) and {0xF1, 0x0E} for leaving
    // (sub 7); here entry comes back one byte off and leaving comes back with its two bytes
    // swapped, and both must count as errors.
    bench.window->setReplyHook([](const SimProgramWindow::Command& c, std::optional<Reply>& r) {
        if (isSub(c, 0))
            r = Reply{0x0E, 0xF0};
        if (isSub(c, 7))
            r = Reply{0x0E, 0xF1};
    });
    EXPECT_EQ(god.GetGodAck(), "Error");
    EXPECT_EQ(god.GodBye(), "Error");

    bench.window->setReplyHook(nullptr);
    // With the hook removed, a device that gives no answer at all must also produce "Error".
    bench.device().setSilent(true);
    EXPECT_EQ(god.GetGodAck(), "Error");
}

TEST_F(ProtocolFixture, SubCommandsCarryTheIndexInByteTwoAndThree)
{
    // The page at index 0xF40: select 0x1F 0x40, read 0x6F 0x40.
    std::array<std::uint8_t, 64> page{};
    // Bytes 0x80..0xBF make each word's position visible both in the recorded commands and in
    // memory.
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<std::uint8_t>(0x80 + i);
    ASSERT_EQ(god.GetGodAck(), "OK");
    bench.window->clearHistory();
    // PokePage takes a page number, index / 64, here 61; index 0xF40 lands at device address
    // 0xFB40.
    ASSERT_EQ(god.PokePage(0xF40 / 64, page, 0), "OK");
    const auto& h = bench.window->history();
    // One select, 32 two-byte words and the two completion steps; h[33] and h[34] carry subs 4 and
    // 5 with index 0, giving 0x40 and 0x50.
    ASSERT_EQ(h.size(), 1u + 32u + 2u);
    EXPECT_EQ(h[0].c1, 14);
    EXPECT_EQ(h[0].c2, 0x1F);
    EXPECT_EQ(h[0].c3, 0x40);
    EXPECT_EQ(h[1].c1, 13);
    EXPECT_EQ(h[1].c2, 0x80);
    EXPECT_EQ(h[1].c3, 0x81);
    EXPECT_EQ(h[33].c2, 0x40);
    EXPECT_EQ(h[34].c2, 0x50);
    EXPECT_EQ(bench.deviceBytes(0xFB40, 64), Bytes(page.begin(), page.end()));

    bench.window->clearHistory();
    std::array<std::uint8_t, 70> back{};
    // Reading needs no select: each of the 32 words is its own sub 6 with index 0xF40, 0xF42 …
    // 0xF7E. The data lands from offset 3 of the buffer, so back[2] and back[67] stay zero.
    ASSERT_EQ(god.PeekPage(0xF40 / 64, back, 3), "OK");
    EXPECT_EQ(h[0].c2, 0x6F);
    EXPECT_EQ(h[0].c3, 0x40);
    EXPECT_EQ(h[31].c3, 0x7E);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), back.begin() + 3));
    EXPECT_EQ(back[2], 0);
    EXPECT_EQ(back[67], 0);
}

TEST_F(ProtocolFixture, LastPageReadsTheTopOfTheWindow)
{
    ASSERT_EQ(god.GetGodAck(), "OK");
    std::array<std::uint8_t, 64> data{};
    // Page 63 is index 0xFC0 at address 0xFBC0; its last word read uses index 0xFFE, sent as 0x6F,
    // 0xFE.
    ASSERT_EQ(god.PeekPage(63, data, 0), "OK");
    EXPECT_EQ(Bytes(data.begin(), data.end()), bench.deviceBytes(0xFBC0, 64));
    EXPECT_EQ(bench.window->history().back().c2, 0x6F);
    EXPECT_EQ(bench.window->history().back().c3, 0xFE);
}

TEST_F(ProtocolFixture, WrongCompletionReplyFailsThePageWithoutTheSecondStep)
{
    // The first completion step normally answers {0xC0, 0x3F}; a last byte of 0x3E must end the
    // page before sub 5 is ever sent.
    bench.window->setReplyHook([](const SimProgramWindow::Command& c, std::optional<Reply>& r) {
        if (isSub(c, 4))
            r = Reply{0xC0, 0x3E};
    });
    std::array<std::uint8_t, 64> page{};
    ASSERT_EQ(god.GetGodAck(), "OK");
    EXPECT_EQ(god.PokePage(3, page, 0), "Handshake error");
    EXPECT_EQ(bench.countSub(4), 1);
    EXPECT_EQ(bench.countSub(5), 0);
}

TEST_F(ProtocolFixture, WrongWordSumStopsAtThatWord)
{
    int words = 0;
    bench.window->setReplyHook([&words](const SimProgramWindow::Command& c, std::optional<Reply>& r) {
        // Each word reply is {position, sum of the two bytes}; flipping the low bit of the fourth
        // reply's sum must stop the page at that word, with no completion step.
        if (c.c1 == 13 && ++words == 4)
            (*r)[1] ^= 1;
    });
    std::array<std::uint8_t, 64> page{};
    ASSERT_EQ(god.GetGodAck(), "OK");
    EXPECT_EQ(god.PokePage(0, page, 0), "Handshake error");
    EXPECT_EQ(bench.countWords(), 4);
    EXPECT_EQ(bench.countSub(4), 0);
}

TEST_F(ProtocolFixture, FailedPeekKeepsTheWordsReadSoFar)
{
    int reads = 0;
    bench.window->setReplyHook([&reads](const SimProgramWindow::Command& c, std::optional<Reply>& r) {
        // Dropping the reply to the fifth word read leaves four words (eight bytes) copied from
        // 0xEC80, the start of page 2; the rest of the buffer keeps its 0xEE fill.
        if (isSub(c, 6) && ++reads == 5)
            r.reset();
    });
    ASSERT_EQ(god.GetGodAck(), "OK");
    std::array<std::uint8_t, 64> data;
    data.fill(0xEE);
    EXPECT_EQ(god.PeekPage(2, data, 0), "Handshake error");
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 8), bench.deviceBytes(0xEC80, 8));
    EXPECT_EQ(data[8], 0xEE);
}

// --- pausing the polling -------------------------------------------------------------

struct RunButton {
    QString caption = "Pause";
    bool enabled = true;
    int clicks = 0;
    // The three callables read the caption, click the button and set whether it is enabled, in
    // that order; a click flips the caption between "Pause" and "Resume".
    GodProtocol::RunControl control()
    {
        return {[this] { return caption; },
                [this] {
                    ++clicks;
                    caption = caption == "Pause" ? "Resume" : "Pause";
                },
                [this](bool on) { enabled = on; }};
    }
};

TEST_F(ProtocolFixture, PausingAroundTheProgrammingPanel)
{
    struct Case {
        const char* before;
        const char* during;
        const char* after;
    };
    // Running polling stops and starts again; paused polling ends up running.
    for (const Case& c : {Case{"Pause", "Resume", "Pause"}, Case{"Resume", "Resume", "Pause"}}) {
        RunButton run;
        run.caption = c.before;
        god.runControl = run.control();
        bench.window->clearHistory();

        // A "Pause" caption is clicked to "Resume", while a "Resume" caption is left as it is;
        // either way the button is disabled and no sub 7 goes out.
        god.PauseForGod();
        EXPECT_EQ(run.caption, c.during) << c.before;
        EXPECT_FALSE(run.enabled);
        EXPECT_EQ(bench.countSub(7), 0);

        // ResumeAfterGod re-enables the button, ends with the caption "Pause" in both cases and
        // sends exactly one sub 7 to leave programming mode.
        god.ResumeAfterGod();
        EXPECT_EQ(run.caption, c.after) << c.before;
        EXPECT_TRUE(run.enabled);
        EXPECT_EQ(bench.countSub(7), 1) << "leaving the panel leaves programming mode";
    }
}

TEST_F(ProtocolFixture, ResumeWaitsForTheCommandOnTheLine)
{
    RunButton run;
    god.runControl = run.control();
    god.PauseForGod();
    {
        // While the line is held, ResumeAfterGod must neither click the button nor send sub 7; its
        // work waits until the hold ends.
        auto held = bench.link.tryBegin();
        ASSERT_TRUE(held);
        god.ResumeAfterGod();
        EXPECT_EQ(run.caption, "Resume");
        EXPECT_EQ(bench.countSub(7), 0);
    }
    // Queued work starts from the event loop when there is one.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    // These checks hold with or without an application object, so the deferred resume must have
    // run by this point either way.
    EXPECT_EQ(run.caption, "Pause");
    EXPECT_EQ(bench.countSub(7), 1);
}

} // namespace
