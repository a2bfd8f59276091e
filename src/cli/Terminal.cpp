#include "cli/Terminal.h"

#include <cstdio>

namespace orvant::cli {

namespace {

thread_local QString lastComplaintText;

// A command writing its file to standard output ("-") leaves stdout to the data.
bool outputOnStderr = false;

} // namespace

QTextStream& errStream()
{
    static QTextStream stream(stderr);
    return stream;
}

QTextStream& outStream()
{
    static QTextStream stream(stdout);
    return outputOnStderr ? errStream() : stream;
}

void setOutputOnStderr(bool onStderr)
{
    outputOnStderr = onStderr;
}

void complain(const QString& text)
{
    lastComplaintText = text;
    errStream() << text << "\n";
    errStream().flush();
}

QString lastComplaint()
{
    return lastComplaintText;
}

} // namespace orvant::cli
