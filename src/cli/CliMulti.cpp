#include "cli/CliMulti.h"

#include "cli/Args.h"
#include "cli/CliProgress.h"
#include "cli/Terminal.h"
#include "link/Link.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace orvant::cli {

namespace {

// A child's progress on its stderr: the mark, then "done<TAB>total<TAB>text".
// The mark (the ASCII unit separator) never starts a message line.
constexpr char kProgressMark = '\x1f';
constexpr const char* kProgressVariable = "ORVANT_CLI_PROGRESS";

// The process ids of the running ports, for the signal handler.
std::atomic<pid_t> g_children[kMaxPorts];

int terminalColumns()
{
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 10)
        return size.ws_col;
    return 80;
}

// The progress lines on the terminal, one a port, drawn again in place. A line
// of output or a message goes above them, and they are drawn again below it.
class Board {
public:
    explicit Board(bool enabled) : enabled_(enabled) {}
    bool enabled() const { return enabled_; }

    void setRows(const QStringList& rows)
    {
        if (rows == rows_)
            return;
        rows_ = rows;
        draw();
    }
    void above(QTextStream& stream, const QString& line)
    {
        if (enabled_ && drawn_ > 0) {
            errStream() << "\x1b[" << drawn_ << "A\r\x1b[J";
            errStream() << Qt::flush;
            drawn_ = 0;
        }
        stream << line << "\n";
        stream << Qt::flush;
        draw();
    }

private:
    void draw()
    {
        if (!enabled_)
            return;
        QTextStream& err = errStream();
        if (drawn_ > 0)
            err << "\x1b[" << drawn_ << "A";
        // A row that wrapped would throw the count of lines to go back up off.
        const int width = terminalColumns() - 1;
        for (const QString& row : rows_)
            err << "\r\x1b[K" << row.left(width) << "\n";
        err << Qt::flush;
        drawn_ = static_cast<int>(rows_.size());
    }

    bool enabled_;
    QStringList rows_;
    int drawn_ = 0;
};

struct Child {
    QString port;
    QProcess process;
    QByteArray outPending;
    QByteArray errPending;
    QStringList lines;        // stdout lines kept for the end (not a stream)
    QJsonObject object;       // with --json: the last object printed (not a stream)
    bool printed = false;     // a stream line was passed on
    QString header;           // --csv: the port's header line
    QString lastMessage;      // the last message line on stderr
    QString lastLine;         // the last stdout line
    QString progressText;
    long done = 0;
    long total = 0;
    bool progress = false;
    bool finished = false;
    int exit = kFailed;
};

QStringList takeLines(QByteArray& pending, const QByteArray& more, bool all)
{
    pending += more;
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n', start)) {
        lines << QString::fromLocal8Bit(pending.mid(start, end - start));
        start = end + 1;
    }
    pending.remove(0, start);
    if (all && !pending.isEmpty()) {
        lines << QString::fromLocal8Bit(pending);
        pending.clear();
    }
    return lines;
}

// The command line of one port's process: the same command, options and words,
// with {port} in any of them made the port's tag.
QStringList childArguments(const Options& options, const Args& args, const CommandSpec& command, const QString& port)
{
    auto tagged = [&](QString text) { return text.replace(QStringLiteral("{port}"), portTag(port)); };
    QStringList a{QStringLiteral("--port=") + port};
    if (options.configGiven)
        a << QStringLiteral("--config=") + options.config;
    if (options.json)
        a << QStringLiteral("--json");
    if (options.yes)
        a << QStringLiteral("--yes");
    if (!options.serviceLog.isEmpty())
        a << QStringLiteral("--service-log=") + options.serviceLog;
    if (options.noServiceLog)
        a << QStringLiteral("--no-service-log");
    a << command.name;
    for (auto it = args.options.begin(); it != args.options.end(); ++it) {
        const auto spec = std::find_if(command.options.begin(), command.options.end(),
                                       [&](const OptionSpec& o) { return o.name == it.key(); });
        const bool takesValue = spec != command.options.end() && !spec->valueName.isEmpty();
        for (const QString& value : it.value())
            a << QStringLiteral("--") + it.key() + (takesValue ? QStringLiteral("=") + tagged(value) : QString());
    }
    a << QStringLiteral("--");
    for (const QString& word : args.positional)
        a << tagged(word);
    return a;
}

QString csvPort(const QString& port)
{
    if (!port.contains(QLatin1Char(',')) && !port.contains(QLatin1Char('"')))
        return port;
    return QLatin1Char('"') + QString(port).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

bool mentionsPort(const Args& args)
{
    const QString tag = QStringLiteral("{port}");
    for (const QString& word : args.positional)
        if (word.contains(tag))
            return true;
    for (const QStringList& values : args.options)
        for (const QString& value : values)
            if (value.contains(tag))
                return true;
    return false;
}

} // namespace

QString portTag(const QString& port)
{
    QString tag = port;
    if (tag.startsWith(QLatin1String("/dev/")))
        tag.remove(0, 5);
    while (tag.startsWith(QLatin1Char('/')))
        tag.remove(0, 1);
    return tag.replace(QLatin1Char('/'), QLatin1Char('-'));
}

bool progressToParent()
{
    static const bool set = qEnvironmentVariableIsSet(kProgressVariable);
    return set;
}

void sendProgress(const QString& text, long done, long total)
{
    QTextStream& err = errStream();
    err << kProgressMark << done << '\t' << total << '\t' << text << '\n';
    err << Qt::flush;
}

void forwardInterrupt()
{
    for (auto& child : g_children) {
        const pid_t pid = child.load();
        if (pid > 0)
            ::kill(pid, SIGTERM);
    }
}

namespace {

// A command that writes a file needs {port} in the file name on several ports,
// or the detectors would all write one file.
int refuseOnSeveralPorts(const Options& options, const QString& text)
{
    const int code = usageError(text);
    if (options.json) {
        outStream() << QJsonDocument(QJsonObject{{"error", lastComplaint()}, {"exit", code}}).toJson(QJsonDocument::Compact)
                    << "\n";
        outStream() << Qt::flush;
    }
    return code;
}

// One run of a command on every port: a process a port, their output passed on
// as it comes (streams) or kept for the end, their progress on the board.
class PortRun {
public:
    PortRun(const Options& options, const Args& args, const CommandSpec& command)
        : options_(options), args_(args), command_(command), board_(::isatty(STDERR_FILENO) != 0),
          stdoutTerminal_(::isatty(STDOUT_FILENO) != 0), json_(options.json), csv_(args.has(QStringLiteral("csv")))
    {
        for (const QString& port : options.ports) {
            children_.push_back(std::make_unique<Child>());
            children_.back()->port = port;
            width_ = std::max(width_, port.size());
        }
    }

    // Starts every port's process and returns when the last has ended.
    void run()
    {
        board_.setRows(rows());
        for (std::size_t i = 0; i < children_.size(); ++i)
            start(i);
        // A Ctrl-C that came while the ports were starting.
        if (Link::interrupted())
            forwardInterrupt();
        if (running_ > 0)
            loop_.exec();
        board_.setRows(rows());
    }

    // The results, port by port in the order given, and the exit status.
    int report();

private:
    QString row(const Child& c) const;
    QStringList rows() const;
    void printData(const QString& line);
    void printMessage(const QString& line) { board_.above(errStream(), line); }
    void takeOut(Child& c, bool all);
    void passOn(Child& c, const QString& line);
    void takeErr(Child& c, bool all);
    QProcessEnvironment environment() const;
    void start(std::size_t i);
    void finished(std::size_t i, int exitCode, QProcess::ExitStatus status);

    const Options& options_;
    const Args& args_;
    const CommandSpec& command_;
    Board board_;
    const bool stdoutTerminal_;
    const bool json_;
    const bool csv_;
    QString lastHeader_;
    std::vector<std::unique_ptr<Child>> children_;
    qsizetype width_ = 0;
    QEventLoop loop_;
    int running_ = 0;
};

QString PortRun::row(const Child& c) const
{
    QString row = c.port.leftJustified(width_) + QStringLiteral("  ");
    if (!c.finished)
        return row + (c.progress ? progressLine(c.progressText, c.done, c.total) : QStringLiteral("started"));
    if (c.exit == kSuccess)
        return row + QStringLiteral("done") + (json_ || c.lastLine.isEmpty() ? QString() : QStringLiteral(": ") + c.lastLine);
    const QString head = c.exit == kInterrupted ? QStringLiteral("interrupted") : QStringLiteral("failed");
    if (c.lastMessage.isEmpty())
        return row + head + QStringLiteral(" (exit %1)").arg(c.exit);
    if (c.lastMessage.startsWith(head, Qt::CaseInsensitive))
        return row + c.lastMessage; // "Interrupted: EC00 to EE3F programmed, the rest not"
    return row + head + QStringLiteral(": ") + c.lastMessage;
}

QStringList PortRun::rows() const
{
    QStringList list;
    for (const auto& c : children_)
        list << row(*c);
    return list;
}

void PortRun::printData(const QString& line)
{
    if (board_.enabled() && stdoutTerminal_) {
        board_.above(outStream(), line);
    } else {
        outStream() << line << "\n";
        outStream() << Qt::flush;
    }
}

void PortRun::takeOut(Child& c, bool all)
{
    for (const QString& line : takeLines(c.outPending, c.process.readAllStandardOutput(), all)) {
        if (line.isEmpty())
            continue;
        c.lastLine = line;
        passOn(c, line);
    }
}

// One stdout line of a port: passed on at once in a stream, else kept for the end.
void PortRun::passOn(Child& c, const QString& line)
{
    if (json_) {
        QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o.isEmpty())
            o = QJsonObject{{"text", line}}; // not JSON: still passed on, whole
        if (command_.streams) {
            o[QStringLiteral("port")] = c.port;
            printData(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
            c.printed = true;
        } else {
            c.object = o;
        }
    } else if (command_.streams && csv_) {
        // One table for all ports with a port column in front. Models
        // differ in their columns: a row whose columns are not those of
        // the header above it gets its own header first.
        if (c.header.isEmpty()) {
            c.header = line;
        } else {
            if (c.header != lastHeader_)
                printData(QStringLiteral("port,") + c.header);
            lastHeader_ = c.header;
            printData(csvPort(c.port) + QLatin1Char(',') + line);
        }
        c.printed = true;
    } else if (command_.streams) {
        printData(c.port + QStringLiteral(": ") + line);
        c.printed = true;
    } else {
        c.lines << line;
    }
}

void PortRun::takeErr(Child& c, bool all)
{
    for (const QString& line : takeLines(c.errPending, c.process.readAllStandardError(), all)) {
        if (line.startsWith(QLatin1Char(kProgressMark))) {
            const QStringList parts = line.mid(1).split(QLatin1Char('\t'));
            if (parts.size() >= 3) {
                c.done = parts[0].toLong();
                c.total = parts[1].toLong();
                c.progressText = parts.mid(2).join(QLatin1Char('\t'));
                c.progress = true;
            }
            continue;
        }
        if (line.isEmpty())
            continue;
        c.lastMessage = line;
        printMessage(c.port + QStringLiteral(": ") + line);
    }
    board_.setRows(rows());
}

QProcessEnvironment PortRun::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (board_.enabled())
        environment.insert(QString::fromLatin1(kProgressVariable), QStringLiteral("1"));
    else
        environment.remove(QString::fromLatin1(kProgressVariable));
    return environment;
}

void PortRun::start(std::size_t i)
{
    Child& c = *children_[i];
    QProcess& p = c.process;
    p.setProcessEnvironment(environment());
    // Each port's process in its own process group: Ctrl-C on the terminal
    // reaches this process alone, which passes it on once to every port.
    // Should this process die without passing Ctrl-C on, the port's
    // process still gets TERM and stops cleanly rather than running on.
    p.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    QObject::connect(&p, &QProcess::readyReadStandardOutput, &loop_, [this, &c] { takeOut(c, false); });
    QObject::connect(&p, &QProcess::readyReadStandardError, &loop_, [this, &c] { takeErr(c, false); });
    QObject::connect(&p, &QProcess::finished, &loop_,
                     [this, i](int exitCode, QProcess::ExitStatus status) { finished(i, exitCode, status); });
    p.start(QCoreApplication::applicationFilePath(), childArguments(options_, args_, command_, c.port));
    if (!p.waitForStarted(10000)) {
        c.finished = true;
        c.exit = kFailed;
        c.lastMessage = QStringLiteral("cannot start orvant-cli: ") + p.errorString();
        printMessage(c.port + QStringLiteral(": ") + c.lastMessage);
        return;
    }
    g_children[i].store(static_cast<pid_t>(p.processId()));
    ++running_;
}

void PortRun::finished(std::size_t i, int exitCode, QProcess::ExitStatus status)
{
    Child& f = *children_[i];
    g_children[i].store(0);
    takeOut(f, true);
    takeErr(f, true);
    if (status == QProcess::NormalExit) {
        f.exit = exitCode;
    } else {
        f.exit = Link::interrupted() ? kInterrupted : kFailed;
        f.lastMessage = QStringLiteral("orvant-cli for %1 ended abnormally").arg(f.port);
        printMessage(f.port + QStringLiteral(": ") + f.lastMessage);
    }
    f.finished = true;
    board_.setRows(rows());
    if (--running_ == 0)
        loop_.quit();
}

int PortRun::report()
{
    int failed = 0;
    bool anyInterrupted = false;
    bool anyUsage = false;
    QJsonArray results;
    QStringList failedPorts;
    for (const auto& c : children_) {
        if (c->exit != kSuccess) {
            ++failed;
            failedPorts << c->port;
        }
        anyInterrupted = anyInterrupted || c->exit == kInterrupted;
        anyUsage = anyUsage || c->exit == kUsage;
        if (json_) {
            if (command_.streams && c->printed)
                continue;
            QJsonObject o = c->object;
            if (o.isEmpty() && c->exit != kSuccess)
                o[QStringLiteral("error")] = c->lastMessage;
            o[QStringLiteral("port")] = c->port;
            o[QStringLiteral("exit")] = c->exit;
            if (command_.streams)
                printData(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
            else
                results.append(o);
        } else {
            for (const QString& line : c->lines)
                printData(c->port + QStringLiteral(": ") + line);
        }
    }
    if (json_ && !command_.streams)
        printData(QString::fromUtf8(QJsonDocument(results).toJson(QJsonDocument::Compact)));
    if (failed > 0 && !board_.enabled())
        complain(QStringLiteral("orvant-cli: %1 of %2 ports failed: %3")
                     .arg(failed)
                     .arg(children_.size())
                     .arg(failedPorts.join(QStringLiteral(", "))));
    if (failed == 0)
        return kSuccess;
    if (anyInterrupted || Link::interrupted())
        return kInterrupted;
    return anyUsage ? kUsage : kFailed;
}

} // namespace

int runOnEachPort(const Options& options, const Args& args, const CommandSpec& command)
{
    if (command.writesFile && command.writesFile(args) && !mentionsPort(args))
        return refuseOnSeveralPorts(options, QStringLiteral("%1: on several ports each detector needs its own file; put "
                                                            "{port} in the file name (it becomes the port's name, such "
                                                            "as ttyUSB0)")
                                                 .arg(command.name));
    // Zero and span are each sensor's own calibration: one detector's never
    // goes to a row of others.
    if (args.has(QStringLiteral("with-calibration")))
        return refuseOnSeveralPorts(options, QStringLiteral("%1: --with-calibration takes one port: zero and span are "
                                                            "each sensor's own calibration")
                                                 .arg(command.name));
    PortRun portRun(options, args, command);
    portRun.run();
    return portRun.report();
}

} // namespace orvant::cli
