#pragma once

#include <QString>

#include <array>
#include <functional>

namespace orvant {

// Where the main window's frames stand and how tall the window is, in twips
// (1/1440 inch; 15 twips make a pixel at 96 dpi). Basic and Advanced mode and
// the logger panel work only by moving frames and changing the window height,
// so the whole arrangement lives here, apart from the widgets that show it.
class Layout {
public:
    struct Rect {
        int left, top, width, height;
        int bottom() const { return top + height; }
    };

    static constexpr int kPanels = 6;
    static constexpr std::array<int, kPanels> kPanelHeights{2655, 1212, 2292, 2295, 1692, 3975};
    static constexpr int kProgPanel = 4;
    static constexpr int kAdvancedBit = 16;
    // The window heights below are outer heights: they include the window's
    // frame (title bar and borders), for which every height formula adds 300
    // twips. The area inside, where the frames stand, is that much smaller, so
    // it ends exactly at the lower edge of the last frame shown: nothing is cut
    // in half and no empty band is left.
    static constexpr int kFrameAllowance = 300;

    Layout();

    // Sizes the window and places the logger panel and the menu panels.
    void startUp();
    // Splash over: the panel and mode of the last run come back from the mode word.
    void endSplash(int modeWordAtStart);
    void openPanel(int i);
    void toggleMode();
    void toggleLogger();

    bool advanced() const { return advancedCaption == QLatin1String("Basic"); }
    int visiblePanel() const; // -1 when none
    // The height of the window's inside (twips).
    int clientHeight() const { return windowHeight - kFrameAllowance; }
    // A panel whose contents change size (the "Spec" panel takes the height of the
    // model panel shown): an open panel in Advanced mode takes the window along.
    void setPanelHeight(int i, int height);

    Rect frmMain{0, -120, 11412, 9365};
    Rect fraSplash{0, 0, 7095, 3255};
    Rect frmBasic{120, 120, 3372, 1215};
    Rect frmControl{3840, 120, 3372, 1212};
    Rect frmLogger{120, 1320, 7092, 975};
    Rect frmDisplay{120, 2160, 7092, 732};
    std::array<Rect, kPanels> frmMenu{};
    std::array<bool, kPanels> menuVisible{};
    bool loggerVisible = false;
    bool splashVisible = true;
    int windowWidth = 0;
    int windowHeight = 0;
    int modeWord = 0; // SM: bits 0-3 the open panel, bit 4 Advanced mode
    QString advancedCaption = QStringLiteral("Advanced");
    QString loggerCaption = QStringLiteral("Log View");

    // Leaving and entering the programming panel holds and frees the device.
    std::function<void()> pauseForGod;
    std::function<void()> resumeAfterGod;
};

} // namespace orvant
