#include "cli/Cli.h"
#include "cli/CliFirmware.h"

#include "cli/CliDevice.h"
#include "link/PortNames.h"
#include "link/QtSerialPort.h"
#include "sim/SimPort.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSerialPortInfo>
#include <QTextStream>

#include <cstdio>
#include <map>

namespace orvant::cli {

namespace {

QTextStream& err()
{
    return errStream();
}

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

int cmdPorts(Session& s, const QStringList& args)
{
    if (!args.isEmpty())
        return kUsage;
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

const std::map<QString, Command>& commands()
{
    static const std::map<QString, Command> table{
        {"ports", cmdPorts},
        {"identify", cmdIdentify},
        {"live", cmdLive},
        {"set", cmdSet},
        {"peek", cmdPeek},
        {"firmware", cmdFirmware},
    };
    return table;
}

} // namespace

QTextStream& errStream()
{
    static QTextStream stream(stderr);
    return stream;
}

void complain(const QString& text)
{
    errStream() << text << "\n";
    errStream().flush();
}

void Output::field(const QString& key, const QString& label, const QJsonValue& value)
{
    object_[key] = value;
    lines_ << label + ": " + value.toVariant().toString();
}

void Output::line(const QString& text)
{
    lines_ << text;
}

void Output::flush()
{
    if (json_)
        out() << QJsonDocument(object_).toJson(QJsonDocument::Compact) << "\n";
    else
        for (const QString& l : lines_)
            out() << l << "\n";
    out().flush();
    object_ = {};
    lines_.clear();
}

Messages::Answer TerminalMessages::show(const QString& text, Buttons buttons)
{
    last = text;
    err() << text << "\n";
    err().flush();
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
    link_.pacing = setting("SP");
    if (!options_.simulate.isEmpty()) {
        port_ = SimPort::create(options_.simulate);
        if (!port_)
            return false; // names were checked with the options
        link_.setPortName("simulated " + options_.simulate, options_.simulate);
    } else {
        port_ = std::make_unique<QtSerialPort>();
        const QString name = options_.port.isEmpty() ? QStringLiteral("COM%1").arg(setting("CP")) : options_.port;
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
    return QStringLiteral(
        "usage: orvant-cli [--port PATH | --simulate MODEL] [--config FILE] [--json] [--yes] COMMAND [ARGS]\n"
        "\n"
        "commands:\n"
        "  ports            list serial ports and what COM1..COM8 stand for\n")
        + deviceUsage() + firmwareUsage()
        + QStringLiteral(
        "\n"
        "MODEL: axilon bexilon dexilon cyrilon gorvane gorvane-early quorin-qdx echilon unknown\n");
}

int run(const QStringList& arguments)
{
    Options options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        auto value = [&](QString& target) {
            if (i + 1 >= arguments.size())
                return false;
            target = arguments[++i];
            return true;
        };
        if (!options.command.isEmpty()) {
            options.command << a;
        } else if (a == "--port") {
            if (!value(options.port))
                return err() << usage(), kUsage;
        } else if (a == "--simulate") {
            if (!value(options.simulate))
                return err() << usage(), kUsage;
        } else if (a == "--config") {
            if (!value(options.config))
                return err() << usage(), kUsage;
        } else if (a == "--json") {
            options.json = true;
        } else if (a == "--yes") {
            options.yes = true;
        } else if (a == "--help" || a == "-h") {
            out() << usage();
            return kSuccess;
        } else if (a.startsWith("--")) {
            err() << "Unknown option " << a << "\n" << usage();
            return kUsage;
        } else {
            options.command << a;
        }
    }
    if (options.command.isEmpty() || (!options.port.isEmpty() && !options.simulate.isEmpty())) {
        err() << usage();
        return kUsage;
    }
    if (!options.simulate.isEmpty() && !simModelFromName(options.simulate)) {
        err() << "Unknown model " << options.simulate << "\n" << usage();
        return kUsage;
    }
    const auto found = commands().find(options.command.first());
    if (found == commands().end()) {
        err() << "Unknown command " << options.command.first() << "\n" << usage();
        return kUsage;
    }
    Session session(options);
    const int code = found->second(session, options.command.mid(1));
    if (code == kUsage) {
        err() << usage();
        return code;
    }
    if (code == kSuccess)
        session.out().flush();
    err().flush();
    return code;
}

} // namespace orvant::cli
