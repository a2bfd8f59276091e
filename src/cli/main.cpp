#include "cli/Cli.h"
#include "cli/CliMulti.h"
#include "cli/CliPlot.h"
#include "link/Link.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <csignal>
#include <memory>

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
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // plot draws text and lines, which takes a GUI application; it needs no
    // display. Every other command stays a plain QtCore program.
    std::unique_ptr<QCoreApplication> app;
    if (orvant::cli::wantsGui(arguments)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Every sample's local time goes through mktime(), which with TZ unset
        // looks at /etc/localtime again each time; naming that same zone reads
        // it once. (A whole logger is some 14,000 samples.)
        if (qEnvironmentVariableIsEmpty("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime")))
            qputenv("TZ", ":/etc/localtime");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("orvant-cli"));
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return orvant::cli::run(QCoreApplication::arguments());
}
