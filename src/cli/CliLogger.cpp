#include "cli/CliLogger.h"

#include "cli/Cli.h"
#include "cli/CliFirmware.h"
#include "device/Detector.h"
#include "logger/Logger.h"
#include "logger/LoggerConfig.h"
#include "logger/ParamText.h"

#include <QJsonArray>
#include <QJsonObject>

namespace orvant::cli {

namespace {

const QStringList kActions{"status", "params", "download", "erase", "restore", "reset", "sync-clock", "suspend", "resume"};

// The device, identified as the window's polling does, and its logger connected.
struct Connected {
    explicit Connected(Session& s) : detector(s.link()), logger(s.link(), s.messages(), detector.pending()) {}
    Detector detector;
    Logger logger;
};

// False (with the reason on stderr) when the device or its logger did not answer.
bool connect(Session& s, Connected& c)
{
    c.detector.setMemoryBase(s.config().memoryBase());
    c.detector.setAccessCode(s.config().text("DP"));
    if (!s.openDevice())
        return false; // the port has said why
    if (const IdentifyResult identified = c.detector.identify();
        identified.outcome == IdentifyResult::Outcome::Failed) {
        complain(identified.reason);
        return false;
    }
    c.logger.InitLogger();
    if (!c.logger.LoggerPresent()) {
        complain(QStringLiteral("No data logger answers on ") + s.link().portName());
        return false;
    }
    applyLoggerConfig(s.config(), c.logger.view());
    return true;
}

// An optional value: null when the window shows "n/a", "??" or nothing.
QJsonValue shown(const QString& text)
{
    if (text.isEmpty() || text == QLatin1String("n/a") || text.contains(QLatin1String("??")))
        return QJsonValue::Null;
    return text;
}

QJsonValue number(const QString& text)
{
    bool ok = false;
    const double v = QString(text).remove(QLatin1Char('%')).toDouble(&ok);
    return ok ? QJsonValue(v) : QJsonValue::Null;
}

int status(Session& s, Logger& l)
{
    l.RefreshLoggerStatus();
    l.RefreshStatus();
    const LoggerView& v = l.view();
    if (v.LblStatus[6].text.isEmpty()) {
        complain(l.unableToAccessText());
        return kFailed;
    }
    Output& out = s.out();
    QJsonObject display;
    auto both = [&](const char* key, const QString& label, const QJsonValue& value, const QString& text) {
        out.object()[QLatin1String(key)] = value;
        display[QLatin1String(key)] = text;
        out.line(label + QStringLiteral(": ") + text);
    };
    const auto& st = v.LblStatus;
    both("state", QStringLiteral("Logger"), v.LblLoggerSts.text, v.LblLoggerSts.text);
    both("clock", QStringLiteral("Clock"), shown(v.LblClock), v.LblClock);
    both("version", QStringLiteral("Ver"), shown(v.LblLogVer), v.LblLogVer);
    both("memory_kb", QStringLiteral("Memory"), number(QString(v.LblLogMem).remove(QLatin1Char('K'))), v.LblLogMem);
    both("buffer_type", QStringLiteral("Buffer type"), st[11].text.trimmed().toLower(), st[11].text.trimmed());
    both("triggered", QStringLiteral("Triggered"), st[3].text == QLatin1String("Y"), st[3].text);
    both("current_record", QStringLiteral("Current record"), number(st[5].text), st[5].text);
    both("samples", QStringLiteral("Samples captured"), number(st[6].text), st[6].text);
    both("first_capture_time", QStringLiteral("First capture time"), shown(st[10].text), st[10].text);
    both("last_capture_time", QStringLiteral("Last capture time"), shown(st[7].text), st[7].text);
    both("next_capture_time", QStringLiteral("Next capture time"), shown(st[8].text), st[8].text);
    both("memory_available", QStringLiteral("Memory available"), number(st[9].text), st[9].text);
    both("max_records", QStringLiteral("Max records"), number(st[0].text), st[0].text);
    both("samples_per_record", QStringLiteral("Samples / record"), number(st[1].text), st[1].text);
    both("max_samples", QStringLiteral("Max. samples"), number(st[2].text), st[2].text);
    out.object()[QStringLiteral("display")] = display;
    return kSuccess;
}

int params(Session& s, Logger& l)
{
    const ParamBlock& b = l.LPB();
    Output& out = s.out();
    QJsonObject display;
    auto both = [&](const char* key, const QString& label, const QJsonValue& value, const QString& text) {
        out.object()[QLatin1String(key)] = value;
        display[QLatin1String(key)] = text;
        out.line(label + QStringLiteral(": ") + text);
    };
    const QString buffer = BufferTypeText(b[lpb::FLG]).trimmed();
    both("buffer_type", QStringLiteral("Buffer type"), buffer.toLower(), buffer);
    const bool oneRecord = b.LPBTestMask(lpb::FLG, 4);
    both("trigger_mode", QStringLiteral("Trigger mode"),
         oneRecord ? QStringLiteral("one_record") : QStringLiteral("latched"),
         oneRecord ? QStringLiteral("Trigger, capture 1 record, untrigger")
                   : QStringLiteral("Stay triggered (latch until power cycle)"));
    for (const auto& [key, label, offset] : {std::tuple{"sampling_rate", "Sampling rate", lpb::SMR},
                                             std::tuple{"capture_rate", "Capture rate", lpb::CPR}}) {
        const int seconds = b.LPBWord(offset);
        both(key, QLatin1String(label), seconds,
             QLatin1String(kRates[static_cast<std::size_t>(RateIndex(seconds))].text)
                 + (RateIndex(seconds) == 0 && seconds != 2 ? QStringLiteral(" (stored %1 s)").arg(seconds) : QString()));
    }
    both("tail_size", QStringLiteral("Tail size"), b[lpb::TSZ], QStringLiteral("%1 %").arg(b[lpb::TSZ], 2, 10, QLatin1Char('0')));
    both("trigger_hold", QStringLiteral("Trigger hold time"), b[lpb::THT],
         QStringLiteral("%1 x 100mS").arg(b[lpb::THT], 3, 10, QLatin1Char('0')));
    both("raw_signal", QStringLiteral("Raw signal"), b.LPBTestMask(lpb::FLG, 64), b.LPBTestMask(lpb::FLG, 64) ? "Y" : "N");

    auto level = [&](const char* key, const QString& label, const LevelTrigger& t) {
        const QString text = (t.above ? QStringLiteral("> ") : QStringLiteral("< ")) + t.level;
        both(key, label, QJsonObject{{"direction", t.above ? ">" : "<"}, {"level", t.level.toInt()}}, text);
    };
    level("reading_trigger", QStringLiteral("Reading trigger"), WordTrigger(b, lpb::RU));
    level("signal_trigger", QStringLiteral("Signal trigger"), WordTrigger(b, lpb::SIG));
    level("temperature_trigger", QStringLiteral("Temperature trigger"), TemperatureTrigger(b));
    const QString state = QLatin1String(kStateTriggerTexts[static_cast<std::size_t>(StateTriggerIndex(b))]);
    both("state_trigger", QStringLiteral("State trigger"), state, state);
    const QString memory = QLatin1String(kMemoryTriggerTexts[static_cast<std::size_t>(MemoryTriggerIndex(b))]);
    both("memory_trigger", QStringLiteral("Memory trigger"), memory, memory);
    both("date_trigger", QStringLiteral("Date trigger"), shown(DateTriggerText(b)), DateTriggerText(b));
    both("time_trigger", QStringLiteral("Time trigger"), shown(TimeTriggerText(b)), TimeTriggerText(b));

    for (const auto& [key, name, offset] : {std::tuple{"channel_a", "A", lpb::CIOA}, std::tuple{"channel_b", "B", lpb::CIOB},
                                            std::tuple{"channel_c", "C", lpb::CIOC}}) {
        const Channel c = ChannelAt(b, offset);
        const QString mode = QLatin1String(kChannelModeTexts[static_cast<std::size_t>(c.mode)]);
        QString text = mode;
        if (c.mode == 1)
            text += c.high ? QStringLiteral(", High") : QStringLiteral(", Low");
        else if (c.mode == 2)
            text += (c.high ? QStringLiteral(", > ") : QStringLiteral(", < ")) + c.level + QStringLiteral(" V");
        both(key, QStringLiteral("Channel ") + QLatin1String(name), QJsonObject{{"mode", mode}, {"high", c.high}, {"level", c.level.toDouble()}},
             text);
    }
    for (const auto& [key, label, offset] :
         {std::tuple{"capture_logic", "Capture logic", lpb::TGMI}, std::tuple{"channel_a_logic", "Channel A logic", lpb::TGMA},
          std::tuple{"channel_b_logic", "Channel B logic", lpb::TGMB}, std::tuple{"channel_c_logic", "Channel C logic", lpb::TGMC}}) {
        const auto entries = LogicEntries(b, offset);
        QJsonObject logic;
        QStringList words;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            logic[QLatin1String(kTriggerSources[i])] = entries[i];
            words << QLatin1String(kTriggerSources[i]) + QString::number(entries[i]);
        }
        both(key, QLatin1String(label), logic, words.join(QLatin1Char(' ')));
    }
    QString hex;
    for (std::uint8_t byte : b.bytes())
        hex += HexConv(byte, 2);
    out.object()[QStringLiteral("block")] = hex;
    out.object()[QStringLiteral("display")] = display;
    out.line(QStringLiteral("LOGIC: 0 = Ignore, 1 = AND, 2 = OR, 3 = NOT"));
    for (const QString& line : LPBDumpText(b).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out.line(line);
    return kSuccess;
}

// A failed operation: what it found goes with the JSON failure object (one
// document), or is printed as lines; its text is the last line on stderr.
void failWith(Session& s, const QString& text, const QString& note = QString())
{
    if (s.out().json()) {
        const QJsonObject found = s.out().object();
        for (auto it = found.begin(); it != found.end(); ++it)
            s.out().failure()[it.key()] = it.value();
        s.out().object() = {};
    } else {
        s.out().flush();
    }
    if (!note.isEmpty())
        complain(note);
    // A message box has already put its text on stderr: once is enough.
    if (text != s.messages().last)
        complain(text);
}

// Ends an access-frame operation: its status text is the last line (stdout when
// it did what was asked, else stderr).
int finishAccess(Session& s, const Logger& l)
{
    const Logger::AccessResult& r = l.lastAccess();
    QJsonObject& json = s.out().object();
    json[QStringLiteral("status")] = r.text;
    // Records are numbered from 1, as in the texts.
    auto numbered = [](const QList<int>& records) {
        QJsonArray list;
        for (int record : records)
            list.append(record + 1);
        return list;
    };
    if (!r.skipped.isEmpty())
        json[QStringLiteral("skipped_records")] = numbered(r.skipped);
    if (!r.badRecords.isEmpty())
        json[QStringLiteral("bad_records")] = numbered(r.badRecords);
    // The state read back after the command, whoever suspended the logger.
    json[QStringLiteral("left_suspended")] = r.stateKnown ? QJsonValue(r.leftSuspended) : QJsonValue(QJsonValue::Null);
    QString note;
    if (!r.stateKnown)
        note = QStringLiteral("The logger's state could not be read back; it may be left suspended.");
    else if (r.leftSuspended)
        note = QStringLiteral("The logger is left suspended; \"orvant-cli logger resume\" starts it again.");
    if (r.ok) {
        s.out().line(r.text);
        if (!note.isEmpty())
            complain(note);
        return kSuccess;
    }
    failWith(s, r.text, note);
    return r.interrupted && Link::interrupted() ? kInterrupted : kFailed;
}

int pause(Session& s, Logger& l, bool suspend)
{
    const bool failed = suspend ? l.io().LoggerSuspend() : l.io().LoggerResume();
    l.RefreshLoggerStatus();
    if (failed) {
        complain(suspend ? QStringLiteral("Pause attempt failed.") : QStringLiteral("Resume attempt failed."));
        return kFailed;
    }
    s.out().field(QStringLiteral("state"), QStringLiteral("Logger"), l.view().LblLoggerSts.text);
    return kSuccess;
}

} // namespace

CommandSpec loggerCommand()
{
    return {QStringLiteral("logger"),
            QStringLiteral(
                "  logger status             the data logger: state, clock, version, memory,\n"
                "                            buffer status\n"
                "  logger params             its parameter block: buffer type, rates, triggers,\n"
                "                            trigger logic\n"
                "  logger download FILE      the logged samples into FILE (columns and delimiter\n"
                "      [--append]            from orvant.cfg); --append adds to FILE instead of\n"
                "                            replacing it\n"
                "  logger erase [--fast]     erase the record memory (--fast: only the first\n"
                "                            record; asks first: --yes)\n"
                "  logger restore            write the factory parameter block\n"
                "                            (asks first: --yes)\n"
                "  logger reset              restart the logger\n"
                "  logger sync-clock         set the logger's clock to this computer's\n"
                "  logger suspend            stop logging\n"
                "  logger resume             start logging again\n"),
            {{QStringLiteral("append"), QString(), QStringLiteral("logger download: add to the file")},
             {QStringLiteral("fast"), QString(), QStringLiteral("logger erase: only the first record")}},
            cmdLogger,
            false,
            [](const Args& args) { return args.positional.value(0) == QLatin1String("download"); }};
}

int cmdLogger(Session& s, const Args& args)
{
    if (args.positional.isEmpty())
        return usageError(QStringLiteral("logger: an action is needed (") + kActions.join(QStringLiteral(", ")) + QStringLiteral(")"));
    const QString action = args.positional[0];
    if (!kActions.contains(action))
        return usageError(QStringLiteral("logger: unknown action ") + action);
    const qsizetype wanted = action == QLatin1String("download") ? 2 : 1;
    if (args.positional.size() != wanted)
        return usageError(wanted == 2 ? QStringLiteral("logger download: one file name is needed")
                                      : QStringLiteral("logger %1 takes no arguments").arg(action));
    if (args.has(QStringLiteral("append")) && action != QLatin1String("download"))
        return usageError(QStringLiteral("--append goes with logger download"));
    if (args.has(QStringLiteral("fast")) && action != QLatin1String("erase"))
        return usageError(QStringLiteral("--fast goes with logger erase"));

    Connected c(s);
    // The whole command is one hold of the line.
    const auto held = s.link().tryBegin();
    if (!connect(s, c))
        return kFailed;
    Logger& l = c.logger;
    LoggerView& v = l.view();
    TerminalProgress bar;
    l.progress = [&bar](const Logger::Progress& p) {
        if (p.total > 0)
            bar.update(p.text, p.done, p.total);
        else
            bar.finish();
    };

    if (action == QLatin1String("status"))
        return status(s, l);
    if (action == QLatin1String("params"))
        return params(s, l);
    if (action == QLatin1String("download")) {
        v.TxtLoggerFile = args.positional[1];
        v.OptFileMode = args.has(QStringLiteral("append")) ? 1 : 0;
        s.out().field(QStringLiteral("file"), QStringLiteral("File"), v.TxtLoggerFile);
        l.DownloadLogData();
        bar.finish();
        return finishAccess(s, l);
    }
    if (action == QLatin1String("erase")) {
        // The window's button erases at once; a command line asks first, as
        // for restore: every record is lost.
        if (s.messages().show(QStringLiteral("This action will erase every record in the logger's memory. "
                                             "Do you wish to continue?"),
                              Messages::Buttons::OkCancel)
            != Messages::Answer::Ok) {
            s.out().object()[QStringLiteral("status")] = QStringLiteral("Erase cancelled.");
            failWith(s, QStringLiteral("Erase cancelled."));
            return kFailed;
        }
        v.ChkFastErase = args.has(QStringLiteral("fast"));
        l.EraseLogData();
        bar.finish();
        return finishAccess(s, l);
    }
    if (action == QLatin1String("restore")) {
        // "No prompts" in orvant.cfg, or --yes, answers the question.
        v.ChkPrompt = v.ChkPrompt || s.options().yes;
        l.RestoreLogger();
        bar.finish();
        return finishAccess(s, l);
    }
    if (action == QLatin1String("reset")) {
        l.UserResetLogger();
        return finishAccess(s, l);
    }
    if (action == QLatin1String("sync-clock")) {
        if (l.ServiceLoggerClock()) {
            complain(s.failure(QStringLiteral("Error during write")));
            return kFailed;
        }
        l.RefreshLoggerStatus();
        s.out().field(QStringLiteral("clock"), QStringLiteral("Clock"), v.LblClock);
        return kSuccess;
    }
    return pause(s, l, action == QLatin1String("suspend"));
}

} // namespace orvant::cli
