/*
 * Builds the logger panel's status labels, progress bar and six menu buttons, each placed in twips
 * and converted to pixels through px. The constructor hooks the logger's progress and change
 * callbacks, so logger activity reaches showProgress or render. render copies the logger's current
 * view into the controls. The blink timer is handed over later through setBlinkTimer: render
 * starts it when the view asks for blinking and it is idle, and each tick lets the logger update
 * before the panel repaints.
 */
#include "logger/LoggerPanel.h"

#include "logger/Logger.h"
#include "widgets/Twips.h"
#include "widgets/ValueLabel.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace orvant {

LoggerPanel::LoggerPanel(Logger& logger, QWidget* frame) : QWidget(frame), logger_(logger)
{
    setObjectName(QStringLiteral("LoggerPanel"));
    place(this, 0, 0, 7092, 975);

    LblLoggerSts = ValueLabel(this, QStringLiteral("LblLoggerSts"), QStringLiteral("Logger status"));
    place(LblLoggerSts, 60, 90, 1200, 330);
    LblClock = ValueLabel(this, QStringLiteral("LblClock"), QStringLiteral("Logger clock"));
    place(LblClock, 1320, 90, 2340, 330);
    auto* ver = new QLabel(QStringLiteral("Ver:"), this);
    ver->setObjectName(QStringLiteral("LblLogVerTitle"));
    place(ver, 3750, 120, 400, 270);
    LblLogVer = ValueLabel(this, QStringLiteral("LblLogVer"), QStringLiteral("Logger firmware version"));
    place(LblLogVer, 4150, 90, 840, 330);
    auto* mem = new QLabel(QStringLiteral("Memory:"), this);
    mem->setObjectName(QStringLiteral("LblLogMemTitle"));
    place(mem, 5070, 120, 840, 270);
    LblLogMem = ValueLabel(this, QStringLiteral("LblLogMem"), QStringLiteral("Logger memory size"));
    place(LblLogMem, 5910, 90, 1080, 330);

    LblLogControl = new QLabel(QStringLiteral("Logger Control"), this);
    LblLogControl->setObjectName(QStringLiteral("LblLogControl"));
    place(LblLogControl, 60, 540, 1420, 300);
    BarLogger = new QProgressBar(this);
    BarLogger->setObjectName(QStringLiteral("BarLogger"));
    BarLogger->setFormat(QStringLiteral("%v / %m"));
    // The bar sits over the title's spot and stays hidden until showProgress sees an operation
    // running.
    BarLogger->hide();
    place(BarLogger, 60, 510, 1380, 330);

    const std::array<const char*, 6> captions{"Access", "Ext. Trigs", "Int. Trigs", "Trig Select", "Options", "Status"};
    for (int i = 0; i < 6; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(captions[static_cast<std::size_t>(i)]), this);
        b->setObjectName(QStringLiteral("CmdLogMenu_%1").arg(i));
        // Six buttons in the panel's width: no padding, a smaller font.
        b->setStyleSheet(QStringLiteral("padding: 0px;"));
        QFont small = b->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        b->setFont(small);
        // Buttons step 920 twips from 1500, so the sixth starts at 6100 and ends at 6990, inside
        // the panel's 7092.
        place(b, 1500 + 920 * i, 510, 890, 330);
        // i is captured by value, so each button emits its own index, 0 to 5.
        connect(b, &QPushButton::clicked, this, [this, i] { emit logMenuClicked(i); });
        CmdLogMenu[static_cast<std::size_t>(i)] = b;
    }

    // The panel may go before the logger or after it (the main window's members
    // die before its child widgets): the callbacks look for a live panel first.
    QPointer<LoggerPanel> self(this);
    logger_.progress = [self](const Logger::Progress& p) {
        if (self)
            self->showProgress(p.text, p.done, p.total);
    };
    logger_.windowHooks.changed = [self] {
        if (self)
            self->render(self->clockBack_);
    };
    // Fills the controls once, so they show the logger's state before any callback fires.
    render(clockBack_);
}

LoggerPanel::~LoggerPanel() = default;

int LoggerPanel::px(int twips) const
{
    return PixelsOfTwips(this, twips);
}

void LoggerPanel::place(QWidget* w, int left, int top, int width, int height)
{
    PlaceInTwips(w, [this](int twips) { return px(twips); }, left, top, width, height);
}

void LoggerPanel::setBlinkTimer(QTimer* timer)
{
    blink_ = timer;
    connect(timer, &QTimer::timeout, this, [this] {
        logger_.TmrBlink_Timer();
        render(clockBack_);
    });
}

void LoggerPanel::render(Rgb clockBack)
{
    // Kept so that the callbacks and the timer, which have no colour of their own, repaint with
    // the last colour given.
    clockBack_ = clockBack;
    const LoggerView& v = logger_.view();
    LblLoggerSts->setText(v.LblLoggerSts.text);
    SetBack(LblLoggerSts, v.LblLoggerSts.back);
    LblClock->setText(v.LblClock);
    // An error colour in the view wins over the caller's polling colour.
    SetBack(LblClock, v.LblClockBack == colour::kError ? colour::kError : clockBack);
    LblLogVer->setText(v.LblLogVer);
    LblLogMem->setText(v.LblLogMem);
    for (std::size_t i = 0; i < CmdLogMenu.size(); ++i)
        CmdLogMenu[i]->setEnabled(v.CmdLogMenuEnabled[i]);
    // Starts the timer only when it is idle, so a running timer is not restarted and its interval
    // is not reset; render itself never stops it.
    if (blink_ && v.TmrBlink && !blink_->isActive())
        blink_->start();
}

void LoggerPanel::showProgress(const QString& text, long done, long total)
{
    // With done 40 and total 100, the bar shows "40 / 100"; done 100 or total 0 hides the bar and
    // brings the title back.
    const bool running = total > 0 && done < total;
    BarLogger->setVisible(running);
    LblLogControl->setVisible(!running);
    // With no total the range stays as it was; done is clamped so that a count past total fills
    // the bar instead of falling outside its range.
    if (total > 0) {
        BarLogger->setRange(0, static_cast<int>(total));
        BarLogger->setValue(static_cast<int>(std::min(done, total)));
    }
    BarLogger->setToolTip(text);
    render(clockBack_);
    // The window repaints and takes clicks (Stop) while the operation runs.
    QCoreApplication::processEvents();
}

} // namespace orvant
