#include "cli/Cli.h"
#include "cli/CliMulti.h"
#include "link/Link.h"

#include <QCoreApplication>

#include <csignal>

namespace {

// Ctrl-C (or a TERM from a script) asks every long operation to stop at its next
// transaction boundary, so the device is left in a known state and the command
// can say what was done; on several ports it is passed on to each port's
// process. A second Ctrl-C ends the program (and those processes) at once.
extern "C" void onInterrupt(int signal)
{
    const bool again = orvant::Link::interrupted();
    orvant::Link::interruptAll();
    orvant::cli::forwardInterrupt();
    if (again) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvant-cli"));
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return orvant::cli::run(QCoreApplication::arguments());
}
