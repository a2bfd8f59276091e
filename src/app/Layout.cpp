/*
 * Works out, in twips and without widgets, where each frame stands and how tall the window is.
 * startUp places the frames, then endSplash restores the saved panel and mode. openPanel,
 * toggleMode, toggleLogger and setPanelHeight keep windowHeight and the open panel's top in step
 * with what is shown. modeWord keeps the open panel in bits 0-3 and Advanced mode in bit 4, so it
 * can be stored and read back.
 */
#include "app/Layout.h"

namespace orvant {

Layout::Layout()
{
    for (int i = 0; i < kPanels; ++i)
        frmMenu[i] = Rect{120, 0, 7092, kPanelHeights[i]};
}

void Layout::startUp()
{
    windowHeight = 3750;
    windowWidth = frmDisplay.left + frmDisplay.width + 200;
    fraSplash.top = 0;
    fraSplash.left = 0;
    splashVisible = true;
    frmLogger.left = 120;
    // The logger sits right under the read-out: 120 + 1215 = 1335.
    frmLogger.top = frmBasic.bottom();
    for (auto& panel : frmMenu)
        panel.left = frmDisplay.left;
}

void Layout::endSplash(int modeWordAtStart)
{
    splashVisible = false;
    // A mode word of 19 opens panel 3, and its bit 16 then switches to Advanced mode.
    int panel = modeWordAtStart & 15;
    // Only a hand-edited file names a panel beyond the six; open the first.
    if (panel >= kPanels)
        panel = 0;
    openPanel(panel);
    if (modeWordAtStart & kAdvancedBit)
        toggleMode();
    else
        windowHeight = frmBasic.bottom() + 300;
}

int Layout::visiblePanel() const
{
    for (int i = 0; i < kPanels; ++i)
        if (menuVisible[i])
            return i;
    return -1;
}

void Layout::openPanel(int i)
{
    if (i < 0 || i >= kPanels)
        return;
    // The Advanced bit stays and the panel number is replaced: with 18 (Advanced, panel 2),
    // openPanel(3) gives 19.
    modeWord = (modeWord & kAdvancedBit) + i;
    if (menuVisible[i])
        return;
    for (int j = 0; j < kPanels; ++j) {
        if (!menuVisible[j])
            continue;
        menuVisible[j] = false;
        if (j == kProgPanel && resumeAfterGod)
            resumeAfterGod();
    }
    // Panel 0 under the display: 2160 + 732 + 300 + 2655 = 5847.
    windowHeight = frmDisplay.bottom() + 300 + frmMenu[i].height;
    frmMenu[i].top = frmDisplay.bottom();
    menuVisible[i] = true;
    if (i == kProgPanel && pauseForGod)
        pauseForGod();
}

void Layout::setPanelHeight(int i, int height)
{
    if (i < 0 || i >= kPanels)
        return;
    // The window grows or shrinks only when the resized panel is open in Advanced mode.
    if (menuVisible[i] && advanced())
        windowHeight += height - frmMenu[i].height;
    frmMenu[i].height = height;
}

void Layout::toggleMode()
{
    frmDisplay.top = loggerVisible ? frmLogger.bottom() : frmBasic.bottom();
    if (!advanced()) {
        advancedCaption = QStringLiteral("Basic");
        for (int i = 0; i < kPanels; ++i) {
            if (!menuVisible[i])
                continue;
            frmMenu[i].top = frmDisplay.bottom();
            windowHeight = frmDisplay.bottom() + 300 + frmMenu[i].height;
        }
        modeWord = (modeWord & 15) + kAdvancedBit;
    } else {
        advancedCaption = QStringLiteral("Advanced");
        // In Basic mode the height is 1335 + 300 = 1635, plus 975 when the logger is shown.
        windowHeight = frmBasic.bottom() + 300 + (loggerVisible ? frmLogger.height : 0);
        modeWord &= 15;
    }
}

void Layout::toggleLogger()
{
    // The button caption is the only record of whether the logger is shown.
    if (loggerCaption == QLatin1String("Log View")) {
        loggerVisible = true;
        loggerCaption = QStringLiteral("Log Hide");
        frmDisplay.top = frmLogger.bottom();
        windowHeight += frmLogger.height;
    } else {
        loggerVisible = false;
        loggerCaption = QStringLiteral("Log View");
        frmDisplay.top = frmBasic.bottom();
        windowHeight -= frmLogger.height;
    }
    if (const int i = visiblePanel(); i >= 0)
        frmMenu[i].top = frmDisplay.bottom();
}

} // namespace orvant
