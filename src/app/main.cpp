#include "app/MainWindow.h"
#include "app/QtMessages.h"
#include "sim/SimModels.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

namespace {

// --help and --version print and end before any window exists, so they work on
// a machine without a display (a packaging check, a terminal over ssh).
bool onlyAsksForText(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--help" || a == "-h" || a == "--help-all" || a == "--version" || a == "-v")
            return true;
    }
    return false;
}

struct Described {
    QCommandLineOption simulate{QStringLiteral("simulate"),
                                QStringLiteral("Run on the built-in emulator of MODEL instead of a serial port "
                                               "(axilon, bexilon, dexilon, cyrilon, gorvane, gorvane-early, "
                                               "quorin-qdx, echilon, unknown)."),
                                QStringLiteral("MODEL")};
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("Talk to the detector on PATH (a serial device such as /dev/ttyUSB0, or "
                                           "COM1 to COM8) in this run; the configured COMn stands for PATH."),
                            QStringLiteral("PATH")};
    QCommandLineOption config{QStringLiteral("config"),
                              QStringLiteral("Read the settings from FILE and write them back to it on exit, "
                                             "instead of orvant.cfg in the current folder."),
                              QStringLiteral("FILE")};
};

void describe(QCommandLineParser& parser, const Described& options)
{
    parser.setApplicationDescription(QStringLiteral("Device Access Utility for fixed gas detectors"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({options.simulate, options.port, options.config});
}

// Bad usage: one line naming the word at fault, exit status 2.
int usageError(const QString& text)
{
    std::fprintf(stderr, "orvant: %s (see orvant --help)\n", qPrintable(text));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Local times go through mktime(), which with TZ unset looks at
    // /etc/localtime again each time; naming that same zone reads it once (a
    // chart of a whole logger's download is some 14,000 local times).
    if (qEnvironmentVariableIsEmpty("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
    const Described described;
    if (onlyAsksForText(argc, argv)) {
        QCoreApplication text(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("orvant"));
        QCoreApplication::setApplicationVersion(QStringLiteral(ORVANT_VERSION));
        QCommandLineParser parser;
        describe(parser, described);
        // --help names the program as "orvant", not by the path it was started
        // with (the manual page is made from this text).
        if (parser.parse(QCoreApplication::arguments()) && parser.isSet(QStringLiteral("help"))) {
            QString help = parser.helpText();
            help.replace(QCoreApplication::arguments().constFirst(), QStringLiteral("orvant"));
            std::fputs(qPrintable(help), stdout);
            return 0;
        }
        parser.process(text); // --version, --help-all: prints and exits
        return 0;
    }

    // The application takes its own options (-platform, -style, ...) off the
    // command line first; what is left is checked before any window is made.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORVANT"));
    QApplication::setOrganizationName(QStringLiteral("Kelvast"));
    QApplication::setApplicationVersion(QStringLiteral(ORVANT_VERSION));

    QCommandLineParser parser;
    describe(parser, described);
    if (!parser.parse(QApplication::arguments()))
        return usageError(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    orvant::StartOptions options;
    options.simulate = parser.value(described.simulate);
    if (!options.simulate.isEmpty() && !orvant::simModelFromName(options.simulate)) {
        return usageError(QStringLiteral("--simulate: unknown model '%1'; choose one of: %2")
                              .arg(options.simulate, orvant::simModelNames().join(QLatin1Char(' '))));
    }
    if (parser.isSet(described.port)) {
        options.port = parser.value(described.port);
        if (options.port.isEmpty())
            return usageError(QStringLiteral("--port: the device path is empty"));
        if (!options.simulate.isEmpty())
            return usageError(QStringLiteral("--port and --simulate exclude each other"));
    }
    if (parser.isSet(described.config)) {
        // A file that is not there yet is made on exit, as orvant.cfg is; a
        // folder or a device cannot be one.
        options.configPath = parser.value(described.config);
        const QFileInfo file(options.configPath);
        if (options.configPath.isEmpty())
            return usageError(QStringLiteral("--config: the file name is empty"));
        if (file.exists() && !file.isFile())
            return usageError(QStringLiteral("--config: not a regular file: ") + options.configPath);
    }

    orvant::QtMessages messages;
    orvant::MainWindow window(messages, options);
    messages.setParent(&window);
    window.show();
    return QApplication::exec();
}
