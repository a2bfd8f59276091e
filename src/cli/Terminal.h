#pragma once

// What every part of orvant-cli shares below the command table: the exit
// statuses, the program's options, and the terminal's two streams.

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace orvant::cli {

enum Exit { kSuccess = 0, kFailed = 1, kUsage = 2, kInterrupted = 130 };

struct Options {
    QStringList ports; // device paths from --port (several: the command runs on each)
    QString port() const { return ports.value(0); }
    QString simulate; // model name from --simulate
    QString config = QStringLiteral("orvant.cfg");
    bool json = false;
    bool yes = false;
    QStringList command; // command and its arguments
    bool configGiven = false; // --config named the file (else orvant.cfg, optional)
    QString serviceLog;        // --service-log FILE for this run
    bool noServiceLog = false; // --no-service-log
};

// The CLI's stderr, and one message line on it. The last line complained of
// (on this thread) is the "error" of the JSON failure object.
QTextStream& errStream();
// stdout, or stderr while the command's data goes to standard output ("-").
QTextStream& outStream();
void setOutputOnStderr(bool onStderr);
void complain(const QString& text);
QString lastComplaint();

} // namespace orvant::cli
