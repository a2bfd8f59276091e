#include "app/MainWindow.h"
#include "app/QtMessages.h"
#include "sim/SimModels.h"

#include <QApplication>
#include <QCommandLineParser>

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

void describe(QCommandLineParser& parser, QCommandLineOption& simulate)
{
    parser.setApplicationDescription(QStringLiteral("Device Access Utility for fixed gas detectors"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(simulate);
}

} // namespace

int main(int argc, char** argv)
{
    QCommandLineOption simulate(QStringLiteral("simulate"),
                                QStringLiteral("Run on the built-in emulator of MODEL instead of a serial port "
                                               "(axilon, bexilon, dexilon, cyrilon, gorvane, gorvane-early, "
                                               "quorin-qdx, echilon, unknown)."),
                                QStringLiteral("MODEL"));
    if (onlyAsksForText(argc, argv)) {
        QCoreApplication text(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("orvant"));
        QCoreApplication::setApplicationVersion(QStringLiteral(ORVANT_VERSION));
        QCommandLineParser parser;
        describe(parser, simulate);
        parser.process(text); // prints and exits
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORVANT"));
    QApplication::setOrganizationName(QStringLiteral("Kelvast"));
    QApplication::setApplicationVersion(QStringLiteral(ORVANT_VERSION));

    QCommandLineParser parser;
    describe(parser, simulate);
    parser.process(app);

    orvant::StartOptions options;
    options.simulate = parser.value(simulate);
    if (!options.simulate.isEmpty() && !orvant::simModelFromName(options.simulate)) {
        std::fprintf(stderr, "Unknown model %s; choose one of: %s\n", qPrintable(options.simulate),
                     qPrintable(orvant::simModelNames().join(QLatin1Char(' '))));
        return 2;
    }
    orvant::QtMessages messages;
    orvant::MainWindow window(messages, options);
    messages.setParent(&window);
    window.show();
    return QApplication::exec();
}
