#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;

namespace orvant {

class Messages;

// How the window is started: from the command line, or by a test.
struct StartOptions {
    QString simulate;                                // model name: run on the in-process emulator
    QString port;                                    // --port: a device path (or COMn) for this run
    QString configPath = QStringLiteral("orvant.cfg"); // opened by bare name in the current directory
    // --user-config: a missing file is made at once with the defaults (after
    // the "No config file found" message), folder and all.
    bool makeMissingConfig = false;
};

// What the command line asks for.
struct StartCommand {
    enum class Kind {
        Run,           // open the window with `options`
        WriteDefaults, // --write-default-config FILE: write the defaults to `file`, end
        Usage,         // bad usage: `error` names the word at fault
    };
    Kind kind = Kind::Run;
    StartOptions options;
    QString file;
    QString error;
};

// The options of the desktop program, as --help lists them.
void describeOptions(QCommandLineParser& parser);

// Reads the command line (the program's name first). --config FILE names the
// settings file; --user-config the per-user one; with neither it is orvant.cfg
// in the current folder. --config wins over --user-config.
StartCommand parseStart(const QStringList& arguments);

// --write-default-config FILE: the defaults through the one settings writer.
// 0 when written, 1 when not (the reason went to `messages`).
int writeDefaultConfig(const QString& path, Messages& messages);

// The desktop entry the program is started from; the running window names it
// (its application id), so the desktop groups the window with its launcher.
inline constexpr char kDesktopFileName[] = "com.kelvast.orvant";

// Names the application: its name (the window class the desktop entry's
// StartupWMClass matches), organisation, version and desktop entry.
void nameApplication();

} // namespace orvant
