#pragma once

#include <QString>

namespace orvant::cli {

// The progress bar of the long commands, drawn over itself on stderr, and only
// when stderr is a terminal (a log file or a pipe gets nothing extra). On
// several ports the parent process draws one line per port, and the progress
// goes to it instead. A status without a count (total 0) shows as its text alone.
class TerminalProgress {
public:
    TerminalProgress();
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;
    void update(const QString& text, long done, long total);
    // A status text without a count.
    void show(const QString& text) { update(text, 0, 0); }
    // Clears the bar's line.
    void finish();
    // Leaves the last progress line standing (how far an interrupted command
    // got) and ends it, so what follows starts on a line of its own.
    void keep();

private:
    bool enabled_;
    QString last_;
};

// The progress bar's line on a terminal: bar, percentage and status text; the
// text alone when there is no count.
QString progressLine(const QString& text, long done, long total, int barWidth = 24);

} // namespace orvant::cli
