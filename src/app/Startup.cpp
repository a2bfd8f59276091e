/*
 * Reads the desktop program's command line into a StartCommand. describeOptions declares the
 * options once, for both parsing and --help. parseStart applies its checks in order, and the first
 * one that fails becomes a Usage command carrying the message. writeDefaultConfig serves
 * --write-default-config, and nameApplication sets the names Qt and the desktop use.
 */
#include "app/Startup.h"

#include "config/Config.h"
#include "link/Messages.h"
#include "sim/SimModels.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>

namespace orvant {

namespace {

const QString kSimulate = QStringLiteral("simulate");
const QString kPort = QStringLiteral("port");
const QString kConfig = QStringLiteral("config");
const QString kUserConfig = QStringLiteral("user-config");
const QString kWriteDefaults = QStringLiteral("write-default-config");

// Only kind and error matter on this path; the options keep their defaults because nothing reads
// them after an error.
StartCommand usage(const QString& text)
{
    StartCommand command;
    command.kind = StartCommand::Kind::Usage;
    command.error = text;
    return command;
}

// A settings file named on the command line: one not there yet is made, as
// orvant.cfg is; a folder or a device cannot be one.
QString badFileName(const QString& option, const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("--%1: the file name is empty").arg(option);
    const QFileInfo file(path);
    if (file.exists() && !file.isFile())
        return QStringLiteral("--%1: not a regular file: %2").arg(option, path);
    // An empty string means the name is acceptable, and callers test for that; a path that does
    // not exist yet passes, so the file can be made later.
    return {};
}

} // namespace

void describeOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral("Device Access Utility for fixed gas detectors"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {kSimulate,
         QStringLiteral("Run on the built-in emulator of MODEL instead of a serial port "
                        "(axilon, bexilon, dexilon, cyrilon, gorvane, gorvane-early, quorin-qdx, echilon, unknown)."),
         QStringLiteral("MODEL")},
        {kPort,
         QStringLiteral("Talk to the detector on PATH (a serial device such as /dev/ttyUSB0, or "
                        "COM1 to COM8) in this run; the configured COMn stands for PATH."),
         QStringLiteral("PATH")},
        {kConfig,
         QStringLiteral("Read the settings from FILE and write them back to it on exit, "
                        "instead of orvant.cfg in the current folder."),
         QStringLiteral("FILE")},
        {kUserConfig,
         QStringLiteral("Keep the settings in orvant/orvant.cfg of the per-user configuration folder "
                        "($XDG_CONFIG_HOME, else ~/.config), made with the defaults when missing. "
                        "--config wins over it.")},
        {kWriteDefaults, QStringLiteral("Write a settings file holding every default to FILE and exit."),
         QStringLiteral("FILE")},
    });
}

StartCommand parseStart(const QStringList& arguments)
{
    QCommandLineParser parser;
    describeOptions(parser);
    // Unknown options or an option lacking its value make parse fail, and Qt's error text is
    // passed on unchanged.
    if (!parser.parse(arguments))
        return usage(parser.errorText());
    // The program takes no plain arguments, so the first stray one is named: "orvant foo" gives
    // "unexpected argument 'foo'".
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    StartCommand command;
    // --write-default-config is decided before the other options, which are then not checked at
    // all; its file only has to pass badFileName.
    if (parser.isSet(kWriteDefaults)) {
        command.kind = StartCommand::Kind::WriteDefaults;
        command.file = parser.value(kWriteDefaults);
        const QString bad = badFileName(kWriteDefaults, command.file);
        return bad.isEmpty() ? command : usage(bad);
    }
    StartOptions& options = command.options;
    options.simulate = parser.value(kSimulate);
    // An empty --simulate means a serial run; a non-empty name must be one simModelFromName knows,
    // and the error lists every known name separated by blanks.
    if (!options.simulate.isEmpty() && !simModelFromName(options.simulate)) {
        return usage(QStringLiteral("--simulate: unknown model '%1'; choose one of: %2")
                         .arg(options.simulate, simModelNames().join(QLatin1Char(' '))));
    }
    // --port is checked only when given: an empty value and a combination with --simulate are both
    // usage errors.
    if (parser.isSet(kPort)) {
        options.port = parser.value(kPort);
        if (options.port.isEmpty())
            return usage(QStringLiteral("--port: the device path is empty"));
        if (!options.simulate.isEmpty())
            return usage(QStringLiteral("--port and --simulate exclude each other"));
    }
    // The else makes --config win: with both options set, --user-config is never looked at. With
    // neither, configPath keeps its default of orvant.cfg.
    if (parser.isSet(kConfig)) {
        options.configPath = parser.value(kConfig);
        if (const QString bad = badFileName(kConfig, options.configPath); !bad.isEmpty())
            return usage(bad);
    } else if (parser.isSet(kUserConfig)) {
        // The per-user file may not exist yet; makeMissingConfig asks the window to create it with
        // the defaults.
        options.configPath = Config::userConfigPath();
        options.makeMissingConfig = true;
        if (const QString bad = badFileName(kUserConfig, options.configPath); !bad.isEmpty())
            return usage(bad);
    }
    return command;
}

int writeDefaultConfig(const QString& path, Messages& messages)
{
    // The folder is the caller's: a mistyped one is reported, never made.
    return Config().Write(path, messages) ? 0 : 1;
}

void nameApplication()
{
    // The version string comes from the ORVANT_VERSION macro, as in the windowless path of main.
    QCoreApplication::setApplicationName(QStringLiteral("ORVANT"));
    QCoreApplication::setOrganizationName(QStringLiteral("Kelvast"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVANT_VERSION));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
}

} // namespace orvant
