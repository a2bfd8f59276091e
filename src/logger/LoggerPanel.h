#pragma once

#include "link/ViewTypes.h"

#include <QWidget>

#include <array>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace orvant {

class Logger;

// The main window's logger panel (its frame FrmLogger, 7092 x 975 twips): the
// logger's state, clock, firmware version and memory size, and the "Logger
// Control" menu that opens the logger window's frames. While a long logger
// operation runs, a progress bar and its text take the title's place.
class LoggerPanel : public QWidget {
    Q_OBJECT

public:
    // Fills `frame`; the logger's progress and change callbacks repaint the panel.
    LoggerPanel(Logger& logger, QWidget* frame);
    ~LoggerPanel() override;

    // TmrBlink of the main window: started when the logger is shown suspended,
    // it clears the state label half a second later.
    void setBlinkTimer(QTimer* timer);
    // Copies the logger's view into the controls; the clock label's colour follows
    // polling (`clockBack`) unless setting the clock has just failed.
    void render(Rgb clockBack);

    QLabel* LblLoggerSts = nullptr;
    QLabel* LblClock = nullptr;
    QLabel* LblLogVer = nullptr;
    QLabel* LblLogMem = nullptr;
    QLabel* LblLogControl = nullptr; // "Logger Control"
    std::array<QPushButton*, 6> CmdLogMenu{};
    QProgressBar* BarLogger = nullptr;

signals:
    // A logger menu button: the logger window shows frame `index`.
    void logMenuClicked(int index);

private:
    int px(int twips) const;
    void place(QWidget* w, int left, int top, int width, int height);
    void showProgress(const QString& text, long done, long total);

    Logger& logger_;
    QTimer* blink_ = nullptr;
    Rgb clockBack_ = colour::kLive;
};

} // namespace orvant
