// The device side on its own: commands straight into the window, no link.

#include "sim/SimProgramWindow.h"

#include <gtest/gtest.h>

#include <vector>

using namespace orvant;
using Reply = SimProgramWindow::Reply;

namespace {

struct WindowFixture : ::testing::Test {
    // Every byte starts as 0x5A so that any location the window did not write can be recognised;
    // memory is declared before window, which is built on it.
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(65536, 0x5A);
    SimProgramWindow window{memory};

    // Packs a sub-command as the protocol does: code in the high nibble of the second byte, the
    // top four bits of the 12-bit offset in its low nibble and the low eight in the third. For
    // example, sub(6, 0xF42) sends 14, 0x6F, 0x42.
    std::optional<Reply> sub(int code, int offset = 0)
    {
        return window.handle(14, static_cast<std::uint8_t>(code * 16 + (offset >> 8)),
                             static_cast<std::uint8_t>(offset & 0xFF));
    }
    std::optional<Reply> word(int b1, int b2)
    {
        return window.handle(13, static_cast<std::uint8_t>(b1), static_cast<std::uint8_t>(b2));
    }
};

TEST_F(WindowFixture, AnswersOnlyTheHandshakesOutsideProgrammingMode)
{
    // Outside programming mode, select, read and word commands get no reply, while leave (sub 7)
    // is still answered.
    EXPECT_FALSE(sub(1, 0x40));
    EXPECT_FALSE(sub(6, 0x40));
    EXPECT_FALSE(word(1, 2));
    EXPECT_EQ(sub(7), (Reply{0xF1, 0x0E}));

    EXPECT_EQ(sub(0), (Reply{0x0E, 0xF1}));
    EXPECT_TRUE(window.programming());
    EXPECT_EQ(sub(0), (Reply{0x0E, 0xF1})); // again: the same answer
    EXPECT_EQ(sub(6, 0x40), (Reply{0x5A, 0x5A}));
    EXPECT_EQ(sub(7), (Reply{0xF1, 0x0E}));
    EXPECT_FALSE(window.programming());
    EXPECT_FALSE(sub(6, 0x40));
}

TEST_F(WindowFixture, NumbersTheWordsOfThePageAndStoresThem)
{
    sub(0);
    // Selecting index 0xF40 answers with the address it maps to, 0xFB40, high byte first.
    EXPECT_EQ(sub(1, 0xF40), (Reply{0xFB, 0x40}));
    for (int i = 0; i < 64; i += 2) {
        // The first byte is set equal to the word's byte position, so both reply[0] (the position)
        // and reply[1] ((b1 + b2) & 0xFF) can be predicted.
        const auto r = word(i, 0x40 + i / 2);
        ASSERT_TRUE(r);
        EXPECT_EQ((*r)[0], i);
        EXPECT_EQ((*r)[1], (i + 0x40 + i / 2) & 0xFF);
    }
    EXPECT_FALSE(word(1, 1)) << "a 33rd word has no place";
    // Sub 4 answers {0xC0, 0x3F}; sub 5 also answers and closes the page.
    EXPECT_EQ(sub(4), (Reply{0xC0, 0x3F}));
    EXPECT_TRUE(sub(5));
    EXPECT_FALSE(window.selectedPage());

    for (int i = 0; i < 64; i += 2) {
        EXPECT_EQ(memory[0xFB40 + i], i);
        EXPECT_EQ(memory[0xFB40 + i + 1], 0x40 + i / 2);
    }
    // The bytes just below and just above the 64-byte page keep the fill.
    EXPECT_EQ(memory[0xFB3F], 0x5A);
    EXPECT_EQ(memory[0xFB80], 0x5A);
    // Read back through the protocol.
    EXPECT_EQ(sub(6, 0xF42), (Reply{2, 0x41}));
}

TEST_F(WindowFixture, WordsNeedAnOpenPage)
{
    sub(0);
    // Words and sub 4 get no reply until sub 1 has selected a page.
    EXPECT_FALSE(word(1, 2)) << "no page selected";
    EXPECT_FALSE(sub(4)) << "no page to complete";
    sub(1, 0);
    word(1, 2);
    sub(4);
    EXPECT_FALSE(word(3, 4)) << "words end with the first completion step";
    sub(5);
    EXPECT_FALSE(word(3, 4)) << "the second step closes the page";
    // A new selection starts numbering from 0 again.
    EXPECT_EQ(sub(1, 0x80), (Reply{0xEC, 0x80}));
    // The position restarts at 0, and the sum is 7 + 8 = 15.
    EXPECT_EQ(word(7, 8), (Reply{0, 15}));
}

TEST_F(WindowFixture, ReadsTheLastWordAndIgnoresUnusedSubCommands)
{
    memory[0xFBFF] = 0x12;
    memory[0xFC00] = 0x34;
    sub(0);
    // A read at the top index 0xFFF returns the byte at 0xFBFF and the one after it, 0xFC00.
    EXPECT_EQ(sub(6, 0xFFF), (Reply{0x12, 0x34}));
    for (int unused : {2, 3, 8, 15})
        EXPECT_FALSE(sub(unused)) << unused;
    EXPECT_FALSE(window.handle(0, 0xFF, 0xFE)) << "other command codes are not the window's";
}

TEST_F(WindowFixture, ReplyHookChangesOrDropsReplies)
{
    // The hook receives the reply the window computed and may replace it or reset it to none.
    window.setReplyHook([](const SimProgramWindow::Command& c, std::optional<Reply>& reply) {
        if (c.c1 == 14 && (c.c2 >> 4) == 4)
            reply = Reply{0xC0, 0x3E};
        if (c.c1 == 14 && (c.c2 >> 4) == 6)
            reply.reset();
    });
    sub(0);
    sub(1, 0);
    EXPECT_EQ(sub(4), (Reply{0xC0, 0x3E}));
    EXPECT_FALSE(sub(6, 0));
    // All four commands are recorded even though the read's reply was dropped; the fourth is sub 6
    // at index 0, so its second byte is 0x60.
    ASSERT_EQ(window.history().size(), 4u);
    EXPECT_EQ(window.history()[3].c2, 0x60);
}

} // namespace
