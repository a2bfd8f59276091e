/*
 * Draws one self-overwriting progress line on stderr, or hands each status to a parent process
 * when progressToParent() says so. enabled_ is fixed once at construction, so a stderr that is no
 * terminal and has no parent gets nothing. last_ holds the line now shown: update uses it to skip
 * repeats, and finish and keep use it to tell whether anything is on screen. The destructor calls
 * finish, so a bar still standing is wiped unless keep ran first.
 */
#include "cli/CliProgress.h"

#include "cli/Cli.h"
#include "cli/CliMulti.h"

#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace orvant::cli {

TerminalProgress::TerminalProgress() : enabled_(isatty(fileno(stderr)) != 0 || progressToParent()) {}

TerminalProgress::~TerminalProgress()
{
    finish();
}

void TerminalProgress::update(const QString& text, long done, long total)
{
    if (!enabled_)
        return;
    const QString line = progressLine(text, done, total);
    // A repeated line is dropped, so a parent is not sent the same status twice either.
    if (line == last_)
        return;
    last_ = line;
    if (progressToParent()) {
        sendProgress(text, done, total);
        return;
    }
    errStream() << "\r" << line.leftJustified(static_cast<int>(last_.size()));
    errStream().flush();
}

void TerminalProgress::keep()
{
    if (!enabled_ || last_.isEmpty())
        return;
    if (!progressToParent()) {
        errStream() << "\n";
        errStream().flush();
    }
    last_.clear();
}

void TerminalProgress::finish()
{
    if (!enabled_ || last_.isEmpty())
        return;
    if (!progressToParent()) {
        // Spaces as long as the shown line blank it out, and the second carriage return puts what
        // follows at column zero.
        errStream() << "\r" << QString(last_.size(), QLatin1Char(' ')) << "\r";
        errStream().flush();
    }
    last_.clear();
}

QString progressLine(const QString& text, long done, long total, int barWidth)
{
    // No count, or a negative one, gives the text alone and avoids dividing by zero.
    if (total <= 0)
        return text;
    // Clamping keeps an out-of-range count inside the bar: done 30 of total 12 draws a full bar at
    // 100%.
    const long clamped = std::clamp(done, 0L, total);
    // With done 5, total 12 and width 24: filled is 5*24/12 = 10 and percent is 500/12 = 41,
    // giving "[##########" plus 14 spaces, then "]  41% " and the text.
    const long filled = clamped * barWidth / total;
    const long percent = clamped * 100 / total;
    return QStringLiteral("[") + QString(filled, QLatin1Char('#')) + QString(barWidth - filled, QLatin1Char(' '))
        + QStringLiteral("] ") + QString::number(percent).rightJustified(3) + QStringLiteral("% ") + text;
}

} // namespace orvant::cli
