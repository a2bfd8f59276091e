#include "cli/Cli.h"
#include "cli/CliDriver.h"
#include "cli/CliFirmware.h"
#include "cli/CliCapture.h"
#include "cli/CliPlot.h"

#include "cli/CliDevice.h"
#include "cli/CliModel.h"
#include "cli/CliLog.h"
#include "cli/CliSettings.h"
#include "cli/CliLogger.h"
#include "cli/CliMulti.h"
#include "cli/CliProfile.h"
#include "link/PortNames.h"
#include "link/TextFile.h"
#include "link/QtSerialPort.h"
#include "sim/SimPort.h"

#include <QJsonArray>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSerialPortInfo>
#include <QTextStream>

#include <cstdio>

namespace orvant::cli {

namespace {

QTextStream& err()
{
    return errStream();
}

QTextStream& out()
{
    return outStream();
}

int cmdPorts(Session& s, const Args& args)
{
    if (!args.positional.isEmpty())
        return usageError(QStringLiteral("ports takes no arguments"));
    QJsonArray list;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        QJsonObject port;
        port["path"] = info.systemLocation();
        port["description"] = info.description();
        list.append(port);
        s.out().line(info.systemLocation() + (info.description().isEmpty() ? QString() : "  " + info.description()));
    }
    QJsonObject names;
    for (const QString& name : comPortNames()) {
        names[name] = devicePathFor(name);
        s.out().line(name + " -> " + devicePathFor(name));
    }
    s.out().object()["ports"] = list;
    s.out().object()["com_names"] = names;
    return kSuccess;
}

// Every command of the program, in the order --help lists them.
const QList<CommandSpec>& commands()
{
    static const QList<CommandSpec> table = [] {
        QList<CommandSpec> t;
        t << CommandSpec{QStringLiteral("ports"),
                         QStringLiteral("  ports                     serial ports on this machine and what COM1..COM8\n"
                                        "                            stand for\n"),
                         {},
                         cmdPorts};
        t << deviceCommands();
        t << settingsCommands();
        t << modelCommands();
        t << firmwareCommand();
        t << driverCommands();
        t << captureCommand();
        t << plotCommand();
        t << loggerCommand();
        t << profileCommands();
        t << logCommand();
        return t;
    }();
    return table;
}

const CommandSpec* findCommand(const QString& name)
{
    for (const CommandSpec& c : commands())
        if (c.name == name)
            return &c;
    return nullptr;
}

// The options of the program itself, valid with every command.
const QList<OptionSpec>& globalOptions()
{
    static const QList<OptionSpec> options{
        {QStringLiteral("port"), QStringLiteral("PATH"), QStringLiteral("the detector's serial device (COMn as in the\n"
                                                                  "                           window also works); several: the command runs\n"
                                                                  "                           on each port at once")},
        {QStringLiteral("simulate"), QStringLiteral("MODEL"), QStringLiteral("talk to the built-in emulator instead of a port")},
        {QStringLiteral("config"), QStringLiteral("FILE"), QStringLiteral("settings file (default orvant.cfg in the\n"
                                                                    "                           current folder)")},
        {QStringLiteral("json"), QString(), QStringLiteral("print one JSON document, on failure too\n"
                                                             "                           (streams: one object a line)")},
        {QStringLiteral("yes"), QString(), QStringLiteral("answer yes to questions the window would ask")},
        {QStringLiteral("service-log"), QStringLiteral("FILE"), QStringLiteral("the service log of this run (default\n"
                                                                         "                           ~/.local/share/orvant/service-log.jsonl)")},
        {QStringLiteral("no-service-log"), QString(), QStringLiteral("record no service log entry in this run")},
        {QStringLiteral("help"), QString(), QStringLiteral("this text")},
        {QStringLiteral("version"), QString(), QStringLiteral("the program's version")},
    };
    return options;
}

// The spec of option `name` among the global options and those of every
// command; options may come before the command, so which command takes it is
// checked once the command is known.
const OptionSpec* findOption(const QString& name, bool& global)
{
    for (const OptionSpec& o : globalOptions())
        if (o.name == name)
            return global = true, &o;
    global = false;
    for (const CommandSpec& c : commands())
        for (const OptionSpec& o : c.options)
            if (o.name == name)
                return &o;
    return nullptr;
}

// "-" as the file a command writes: standard output.
bool writesToStandardOutput(const CommandSpec& command, const Args& args)
{
    return command.writesFile && command.writesFile(args) && args.positional.contains(QStringLiteral("-"));
}

} // namespace

void Output::field(const QString& key, const QString& label, const QJsonValue& value)
{
    object_[key] = value;
    lines_ << label + ": " + value.toVariant().toString();
}

void Output::shown(const QString& key, const QString& label, const QJsonValue& value, const QString& text)
{
    object_[key] = value;
    display_[key] = text;
    lines_ << label + ": " + text;
}

void Output::line(const QString& text)
{
    lines_ << text;
}

QJsonObject Output::withDisplay() const
{
    QJsonObject object = object_;
    if (!display_.isEmpty()) {
        QJsonObject display = object.value(QStringLiteral("display")).toObject();
        for (auto it = display_.begin(); it != display_.end(); ++it)
            display[it.key()] = it.value();
        object[QStringLiteral("display")] = display;
    }
    return object;
}

void Output::flush()
{
    if (json_ && !stream_)
        return; // the one document is printed by finish()
    // A stream (live) has printed its objects one by one and leaves none behind.
    if (json_ && !object_.isEmpty())
        out() << QJsonDocument(withDisplay()).toJson(QJsonDocument::Compact) << "\n";
    else if (!json_)
        for (const QString& l : lines_)
            out() << l << "\n";
    out().flush();
    object_ = {};
    display_ = {};
    lines_.clear();
}

void Output::finish(int exit, const QString& error)
{
    const bool result = exit == kSuccess || (answer_ && exit != kInterrupted);
    if (!json_) {
        if (result)
            flush();
        return;
    }
    if (result && array_) {
        out() << QJsonDocument(*array_).toJson(QJsonDocument::Compact) << "\n";
    } else if (result) {
        if (!object_.isEmpty() || !stream_)
            out() << QJsonDocument(withDisplay()).toJson(QJsonDocument::Compact) << "\n";
    } else {
        // What the command found stands beside the reason it failed; the keys
        // the failure named itself come last and win.
        QJsonObject failure = withDisplay();
        for (auto it = failure_.begin(); it != failure_.end(); ++it)
            failure[it.key()] = it.value();
        failure[QStringLiteral("error")] = error;
        failure[QStringLiteral("exit")] = exit;
        out() << QJsonDocument(failure).toJson(QJsonDocument::Compact) << "\n";
    }
    out().flush();
    answer_ = false;
    object_ = {};
    array_.reset();
    display_ = {};
    failure_ = {};
    lines_.clear();
}

Messages::Answer TerminalMessages::show(const QString& text, Buttons buttons)
{
    last = text;
    complain(text);
    switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::OkCancel: return agree_ ? Answer::Ok : Answer::Cancel;
    case Buttons::YesNo: return agree_ ? Answer::Yes : Answer::No;
    }
    return Answer::Ok;
}

Session::Session(const Options& options)
    : options_(options), out_(options.json), messages_(options.yes), link_(messages_)
{
    link_.statusText = [this](const QString& text) { lastState_ = text; };
    link_.setServiceLog(serviceLogOf(options_));
    // A log that cannot be written is no failure of the command: it is said
    // on stderr, not made the command's error.
    link_.serviceLogWarning = [](const QString& text) {
        errStream() << text << "\n";
        errStream().flush();
    };
    // The CLI reads the technician's settings but never writes them; no file
    // simply means the defaults.
    config_.SetDefaults();
    config_.Read(options_.config, messages_, false);
}

Session::~Session()
{
    link_.ClosePort();
}

bool Session::openDevice()
{
    if (port_ && link_.portOpen())
        return true; // already open (a command that opens before it identifies)
    link_.pacing = setting("SP");
    if (!options_.simulate.isEmpty()) {
        port_ = SimPort::create(options_.simulate);
        if (!port_)
            return false; // names were checked with the options
        link_.setPortName("simulated " + options_.simulate, options_.simulate);
    } else {
        port_ = std::make_unique<QtSerialPort>();
        const QString name = options_.port().isEmpty() ? QStringLiteral("COM%1").arg(setting("CP")) : options_.port();
        link_.setPortName(name, devicePathFor(name));
    }
    link_.setPort(port_.get());
    // A port that will not open has already said so ("Error accessing ...").
    return link_.OpenPort() == kOk;
}

QString Session::failure(const QString& fallback) const
{
    return lastState_.isEmpty() ? fallback : lastState_;
}

QString usage()
{
    QString text = QStringLiteral(
        "usage: orvant-cli [--port PATH ... | --simulate MODEL] [--config FILE] [--json]\n"
        "                  [--yes] COMMAND [ARGS]\n"
        "Options may stand before or after the command; --opt=value and --opt value both\n"
        "work. With several --port options the command runs on every port at once and\n"
        "reports per port; {port} in a file name becomes the port's name (ttyUSB0), so\n"
        "each detector gets its own file. A file name - is standard output; the command's\n"
        "own lines (and --json) then go to stderr.\n"
        "\n"
        "commands:\n");
    for (const CommandSpec& c : commands())
        text += c.usage;
    text += QStringLiteral("\noptions:\n");
    for (const OptionSpec& o : globalOptions()) {
        const QString left = QStringLiteral("--") + o.name + (o.valueName.isEmpty() ? QString() : QStringLiteral(" ") + o.valueName);
        text += QStringLiteral("  ") + left.leftJustified(24) + QStringLiteral(" ") + o.help + QStringLiteral("\n");
    }
    text += QStringLiteral(
        "\n"
        "MODEL: axilon bexilon dexilon cyrilon gorvane gorvane-early quorin-qdx echilon\n"
        "       unknown\n"
        "Exit status: 0 done, 1 the device or a file failed, 2 bad usage,\n"
        "130 interrupted.\n");
    return text;
}

namespace {

// Where parsing stands after one argument: go on, done (help or version asked
// for), or a usage error has been printed.
enum class Parse { Next, Done, Failed };

using CommandOptions = QList<QPair<const OptionSpec*, QString>>;

Parse failUsage(const QString& text)
{
    usageError(text);
    return Parse::Failed;
}

// An argument that is no "--name" option: a word, "--" (only words follow),
// "-h" (help), or an unknown short option. "-5" is a word (a negative number
// the command will refuse).
Parse takeWord(const QString& a, bool& onlyWords, Options& options, QStringList& words)
{
    if (!onlyWords && a == QLatin1String("--")) {
        onlyWords = true;
    } else if (!onlyWords && a == QLatin1String("-h")) {
        options.command = QStringList{QStringLiteral("--help")};
        return Parse::Done;
    } else if (!onlyWords && a.startsWith(QLatin1Char('-')) && a.size() > 1 && !a.at(1).isDigit()) {
        return failUsage(QStringLiteral("unknown option ") + a);
    } else {
        words << a;
    }
    return Parse::Next;
}

// One of the program's own options with its value.
Parse setGlobal(const QString& name, const QString& value, Options& options)
{
    if (name == QLatin1String("port")) {
        if (value.isEmpty())
            return failUsage(QStringLiteral("--port: the device path is empty"));
        if (options.ports.contains(value))
            return failUsage(QStringLiteral("--port %1 given twice").arg(value));
        if (options.ports.size() == kMaxPorts)
            return failUsage(QStringLiteral("--port %1: at most %2 ports at once").arg(value).arg(kMaxPorts));
        options.ports << value;
    } else if (name == QLatin1String("simulate")) {
        options.simulate = value;
    } else if (name == QLatin1String("config")) {
        options.config = value;
        options.configGiven = true;
    } else if (name == QLatin1String("json")) {
        options.json = true;
    } else if (name == QLatin1String("yes")) {
        options.yes = true;
    } else if (name == QLatin1String("service-log")) {
        options.serviceLog = value;
    } else if (name == QLatin1String("no-service-log")) {
        options.noServiceLog = true;
    } else {
        options.command = QStringList{QStringLiteral("--") + name}; // --help, --version
        return Parse::Done;
    }
    return Parse::Next;
}

// "--name", "--name=value" or "--name value" at arguments[i]; i moves past a
// value taken from the next argument. A command's option waits in `later`
// until the command is known.
Parse takeOption(const QStringList& arguments, int& i, Options& options, CommandOptions& later)
{
    const QString& a = arguments[i];
    const auto eq = a.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? a.mid(2) : a.mid(2, eq - 2);
    bool global = false;
    const OptionSpec* spec = findOption(name, global);
    if (!spec)
        return failUsage(QStringLiteral("unknown option --") + name);
    QString value;
    if (!spec->valueName.isEmpty()) {
        if (eq >= 0)
            value = a.mid(eq + 1);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            return failUsage(QStringLiteral("--%1 needs a value (%2)").arg(name, spec->valueName));
    } else if (eq >= 0) {
        return failUsage(QStringLiteral("--%1 takes no value").arg(name));
    }
    if (!global) {
        later.append({spec, value});
        return Parse::Next;
    }
    return setGlobal(name, value, options);
}

// The command named by the first word, with its words and the options it takes.
bool bindCommand(const QStringList& words, const CommandOptions& later, Options& options, Args& args,
                 const CommandSpec*& command)
{
    if (words.isEmpty()) {
        usageError(QStringLiteral("a command is needed"));
        return false;
    }
    command = findCommand(words.first());
    if (!command) {
        usageError(QStringLiteral("unknown command ") + words.first());
        return false;
    }
    options.command = words;
    args.positional = words.mid(1);
    for (const auto& [spec, value] : later) {
        if (!command->options.contains(*spec)) {
            usageError(QStringLiteral("%1 does not take --%2").arg(command->name, spec->name));
            return false;
        }
        args.options[spec->name] << value;
    }
    return true;
}

// The program's options that only hold together: one device source, a model
// the emulator knows, a settings file that is there and may be read.
bool checkProgramOptions(const Options& options)
{
    if (!options.ports.isEmpty() && !options.simulate.isEmpty()) {
        usageError(QStringLiteral("--port and --simulate exclude each other"));
        return false;
    }
    if (!options.simulate.isEmpty() && !simModelFromName(options.simulate)) {
        usageError(QStringLiteral("--simulate: unknown model ") + options.simulate);
        return false;
    }
    if (!options.configGiven)
        return true;
    // A named settings file must be there: quietly taking the defaults would
    // blame the wrong thing later (an upload refused for its access code).
    const QFileInfo file(options.config);
    if (options.config.isEmpty() || !file.exists()) {
        usageError(QStringLiteral("--config: no such file: ") + options.config);
        return false;
    }
    // Read it once here: a file that may not be read (its permissions)
    // would otherwise quietly mean the defaults.
    QByteArray content;
    if (QString why; !readWholeFile(options.config, filelimit::kConfig, content, &why)) {
        usageError(QStringLiteral("--config: %1: %2").arg(why, options.config));
        return false;
    }
    return true;
}

} // namespace

bool parseArguments(const QStringList& arguments, Options& options, Args& args, const CommandSpec*& command)
{
    QStringList words;
    CommandOptions later;
    bool onlyWords = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const bool looksLikeOption = a.startsWith(QLatin1String("--")) && a.size() > 2;
        const Parse step = onlyWords || !looksLikeOption ? takeWord(a, onlyWords, options, words)
                                                         : takeOption(arguments, i, options, later);
        if (step != Parse::Next)
            return step == Parse::Done;
    }
    return bindCommand(words, later, options, args, command) && checkProgramOptions(options);
}

int run(const QStringList& arguments)
{
    Options options;
    Args args;
    const CommandSpec* command = nullptr;
    if (!parseArguments(arguments, options, args, command)) {
        if (arguments.contains(QLatin1String("--json")))
            out() << QJsonDocument(QJsonObject{{"error", lastComplaint()}, {"exit", kUsage}}).toJson(QJsonDocument::Compact) << "\n";
        out().flush();
        return kUsage;
    }
    // --json holds for these too: a script that asks for JSON gets JSON.
    const bool json = options.json || arguments.contains(QLatin1String("--json"));
    if (options.command.first() == QLatin1String("--help")) {
        if (json)
            out() << QJsonDocument(QJsonObject{{"usage", usage()}}).toJson(QJsonDocument::Compact) << "\n";
        else
            out() << usage();
        out().flush();
        return kSuccess;
    }
    if (options.command.first() == QLatin1String("--version")) {
        if (json)
            out() << QJsonDocument(QJsonObject{{"version", QStringLiteral(ORVANT_VERSION)}}).toJson(QJsonDocument::Compact) << "\n";
        else
            out() << "orvant-cli " << ORVANT_VERSION << "\n";
        out().flush();
        return kSuccess;
    }

    // With the data on stdout, the command's own lines and JSON go to stderr.
    const bool outputOnStderr = writesToStandardOutput(*command, args);
    setOutputOnStderr(outputOnStderr);
    if (outputOnStderr && options.ports.size() > 1) {
        usageError(QStringLiteral("%1: \"-\" (standard output) takes one port's data; on several ports name a file "
                                  "with {port}").arg(command->name));
        if (options.json)
            out() << QJsonDocument(QJsonObject{{"error", lastComplaint()}, {"exit", kUsage}}).toJson(QJsonDocument::Compact) << "\n";
        out().flush();
        return kUsage;
    }
    if (options.ports.size() > 1)
        return runOnEachPort(options, args, *command);

    Session session(options);
    session.out().setStream(command->streams);
    int code = command->run(session, args);
    if (code != kUsage && Link::interrupted()) {
        // Ctrl-C: the command ended at a transaction boundary. A long operation
        // has left a note of what it did and did not do (Link::noteStopped);
        // a command that returns kInterrupted without one has said it itself.
        const QString note = session.link().takeStoppedNote();
        if (!note.isEmpty()) {
            complain(QStringLiteral("Interrupted: ") + note);
        } else if (code == kSuccess) {
            // The command had done all it was asked before it looked: its
            // result is shown, not hidden behind "Interrupted".
            // (With --json it stands in the failure object.)
            if (!options.json)
                session.out().flush();
            complain(QStringLiteral("Interrupted after the command had finished: it was done."));
        } else if (code != kInterrupted) {
            complain(QStringLiteral("Interrupted."));
        }
        code = kInterrupted;
    }
    session.out().finish(code, lastComplaint());
    err().flush();
    return code;
}

} // namespace orvant::cli
