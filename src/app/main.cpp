#include "app/MainWindow.h"
#include "app/QtMessages.h"
#include "sim/SimModels.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORVANT"));
    QApplication::setOrganizationName(QStringLiteral("Kelvast"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Device Access Utility for fixed gas detectors"));
    parser.addHelpOption();
    const QCommandLineOption simulate(QStringLiteral("simulate"),
                                      QStringLiteral("Run on the built-in emulator of MODEL instead of a serial port "
                                                     "(axilon, bexilon, dexilon, cyrilon, gorvane, gorvane-early, "
                                                     "quorin-qdx, echilon, unknown)."),
                                      QStringLiteral("MODEL"));
    parser.addOption(simulate);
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
