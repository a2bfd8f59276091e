#include "app/MainWindow.h"
#include "app/QtMessages.h"

#include <QApplication>
#include <QCommandLineParser>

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
    orvant::QtMessages messages;
    orvant::MainWindow window(messages, options);
    messages.setParent(&window);
    window.show();
    return QApplication::exec();
}
