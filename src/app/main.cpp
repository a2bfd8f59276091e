#include "app/MainWindow.h"
#include "app/QtMessages.h"
#include "app/Startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

namespace {

// --help, --version and --write-default-config print or write and end before
// any window exists, so they work on a machine without a display (a packaging
// check, a terminal over ssh, scripts/run.sh).
bool needsNoWindow(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--help" || a == "-h" || a == "--help-all" || a == "--version" || a == "-v"
            || a.startsWith("--write-default-config"))
            return true;
    }
    return false;
}

// Bad usage: one line naming the word at fault, exit status 2.
int usageError(const QString& text)
{
    std::fprintf(stderr, "orvant: %s (see orvant --help)\n", qPrintable(text));
    return 2;
}

// Without a window a message goes to the terminal.
class TerminalMessages : public orvant::Messages {
public:
    Answer show(const QString& text, Buttons) override
    {
        std::fprintf(stderr, "orvant: %s\n", qPrintable(text));
        return Answer::Ok;
    }
};

int runWithoutWindow(int argc, char** argv)
{
    QCoreApplication text(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvant"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVANT_VERSION));
    QCommandLineParser parser;
    orvant::describeOptions(parser);
    // --help names the program as "orvant", not by the path it was started
    // with (the manual page is made from this text).
    if (parser.parse(QCoreApplication::arguments()) && parser.isSet(QStringLiteral("help"))) {
        QString help = parser.helpText();
        help.replace(QCoreApplication::arguments().constFirst(), QStringLiteral("orvant"));
        std::fputs(qPrintable(help), stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version")) || parser.isSet(QStringLiteral("help-all"))) {
        parser.process(text); // prints and exits
        return 0;
    }
    const orvant::StartCommand command = orvant::parseStart(QCoreApplication::arguments());
    if (command.kind == orvant::StartCommand::Kind::Usage)
        return usageError(command.error);
    TerminalMessages messages;
    return orvant::writeDefaultConfig(command.file, messages);
}

} // namespace

int main(int argc, char** argv)
{
    // Local times go through mktime(), which with TZ unset looks at
    // /etc/localtime again each time; naming that same zone reads it once (a
    // chart of a whole logger's download is some 14,000 local times).
    if (qEnvironmentVariableIsEmpty("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
    if (needsNoWindow(argc, argv))
        return runWithoutWindow(argc, argv);

    // The application takes its own options (-platform, -style, ...) off the
    // command line first; what is left is checked before any window is made.
    QApplication app(argc, argv);
    orvant::nameApplication();
    const orvant::StartCommand command = orvant::parseStart(QApplication::arguments());
    if (command.kind == orvant::StartCommand::Kind::Usage)
        return usageError(command.error);

    orvant::QtMessages messages;
    orvant::MainWindow window(messages, command.options);
    messages.setParent(&window);
    window.show();
    return QApplication::exec();
}
