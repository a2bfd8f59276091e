#include "app/Layout.h"

#include <gtest/gtest.h>

using orvant::Layout;

namespace {

Layout started(int modeWord)
{
    Layout l;
    l.startUp();
    l.modeWord = modeWord;
    l.endSplash(modeWord);
    return l;
}

} // namespace

TEST(Layout, StartUpSizesTheWindowAroundTheDisplay)
{
    Layout l;
    l.startUp();
    EXPECT_EQ(l.windowWidth, 7412);
    EXPECT_EQ(l.windowHeight, 3750);
    EXPECT_EQ(l.frmLogger.top, 1335);
    for (const auto& p : l.frmMenu)
        EXPECT_EQ(p.left, 120);
}

TEST(Layout, ModeWordRestoresPanelAndMode)
{
    struct Case {
        int sm;
        int panel;
        bool advanced;
        int height;
    };
    const Case cases[] = {
        {0x14, 4, true, 1335 + 732 + 300 + 1692}, // SM=14: Advanced with "Prog"
        {0x00, 0, false, 120 + 1215 + 300},       // Basic: only the read-out shows
        {0x13, 3, true, 1335 + 732 + 300 + 2295},
        {0x06, 0, false, 1635}, // no such panel: the first one opens
        {0x1F, 0, true, 1335 + 732 + 300 + 2655},
    };
    for (const auto& c : cases) {
        int pauses = 0;
        Layout l;
        l.pauseForGod = [&] { ++pauses; };
        l.startUp();
        l.modeWord = c.sm;
        l.endSplash(c.sm);
        EXPECT_EQ(l.visiblePanel(), c.panel) << c.sm;
        EXPECT_EQ(l.advanced(), c.advanced) << c.sm;
        EXPECT_EQ(l.windowHeight, c.height) << c.sm;
        EXPECT_EQ(l.modeWord, (c.advanced ? 16 : 0) + c.panel) << c.sm;
        EXPECT_EQ(pauses, c.panel == 4 ? 1 : 0) << "the programming panel holds the device";
        EXPECT_FALSE(l.splashVisible);
    }
}

TEST(Layout, OpeningTheOpenPanelChangesOnlyTheModeWord)
{
    Layout l = started(0x12);
    l.toggleLogger();
    const Layout before = l;
    l.modeWord = 0x10 + 5; // as a stale word would leave it
    l.openPanel(2);
    EXPECT_EQ(l.modeWord, 0x12);
    EXPECT_EQ(l.windowHeight, before.windowHeight);
    EXPECT_EQ(l.frmMenu[2].top, before.frmMenu[2].top);
    EXPECT_EQ(l.menuVisible, before.menuVisible);
}

TEST(Layout, LeavingTheProgrammingPanelResumesTheDevice)
{
    int pauses = 0, resumes = 0;
    Layout l;
    l.pauseForGod = [&] { ++pauses; };
    l.resumeAfterGod = [&] { ++resumes; };
    l.startUp();
    l.endSplash(0x14);
    l.openPanel(1);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(resumes, 1);
    EXPECT_EQ(l.visiblePanel(), 1);
    EXPECT_EQ(l.frmMenu[1].top, l.frmDisplay.bottom());
}

TEST(Layout, LoggerPanelInBothModes)
{
    // Basic mode with the logger panel open: the window includes it.
    Layout l = started(0x11);
    l.toggleLogger();
    EXPECT_EQ(l.loggerCaption, "Log Hide");
    EXPECT_EQ(l.frmDisplay.top, l.frmLogger.bottom());
    EXPECT_EQ(l.frmMenu[1].top, l.frmDisplay.bottom());
    l.toggleMode();
    EXPECT_FALSE(l.advanced());
    EXPECT_EQ(l.windowHeight, 120 + 1215 + 300 + 975);
    EXPECT_TRUE(l.loggerVisible);

    // Hiding it in Basic mode shrinks the window by exactly its height.
    const int height = l.windowHeight;
    l.toggleLogger();
    EXPECT_EQ(l.windowHeight, height - 975);
    EXPECT_EQ(l.loggerCaption, "Log View");
    EXPECT_EQ(l.frmDisplay.top, l.frmBasic.bottom());

    // Back to Advanced: display under the read-out, open panel under the display.
    l.toggleMode();
    EXPECT_EQ(l.windowHeight, 1335 + 732 + 300 + 1212);
    EXPECT_EQ(l.modeWord, 0x11);
}
