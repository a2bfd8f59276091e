#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orvant::cli {

class Session;
class Args;

// One option a command (or the program) takes: "--name VALUE" or "--name=VALUE"
// when valueName is set, a plain switch "--name" otherwise.
struct OptionSpec {
    QString name;      // without the dashes: "samples"
    QString valueName; // "N"; empty for a switch
    QString help;
    friend bool operator==(const OptionSpec& a, const OptionSpec& b) { return a.name == b.name; }
};

// One orvant-cli command: its name, the lines it adds to --help, the options it
// takes and what runs it. Options may stand anywhere on the command line, before
// or after the command.
struct CommandSpec {
    QString name;
    QString usage; // "  live [--samples N]   ...\n" lines, indented two blanks
    QList<OptionSpec> options;
    std::function<int(Session&, const Args&)> run;
    // The command prints each result line as it comes (live values, capture
    // lines); on several ports every line is passed on at once, marked with its port.
    bool streams = false;
    // True when these arguments make the command write a file named on the
    // command line; on several ports the name must then hold {port}, so that
    // each detector gets its own file.
    std::function<bool(const Args&)> writesFile = {};
};

// The parsed command line of one command: the words after the command's name and
// the options given (the last value of an option given twice, all of them through
// values()).
class Args {
public:
    QStringList positional;
    QMap<QString, QStringList> options;

    bool has(const QString& name) const { return options.contains(name); }
    QString value(const QString& name, const QString& fallback = {}) const;
    QStringList values(const QString& name) const { return options.value(name); }

    // --- strict number readers ---------------------------------------------------
    // Each refuses anything that is not wholly the number asked for (no leading
    // garbage, no trailing garbage, no sign where none is allowed) by printing a
    // usage error that names `what` and the text, and returns nothing; the
    // command then returns kUsage.

    // A whole decimal number in [min, max].
    static std::optional<long> decimal(const QString& what, const QString& text, long min, long max);
    // One to `maxDigits` hexadecimal digits, optionally after "0x".
    static std::optional<long> hex(const QString& what, const QString& text, int maxDigits = 4);
};

// Plain readers without a message, for callers that word their own.
std::optional<long> readDecimal(const QString& text, long min, long max);
std::optional<long> readHex(const QString& text, int maxDigits);

// Prints "orvant-cli: TEXT (see orvant-cli --help)" on stderr; returns kUsage.
int usageError(const QString& text);

} // namespace orvant::cli
