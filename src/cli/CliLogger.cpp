/*
 * Implements the logger command. cmdLogger checks the words with badUsage, builds a Connected (a
 * detector and a logger on the session's link, with their own request list), holds the line for
 * the whole run, identifies the device and checks that a logger answers, then dispatches to one
 * action. The read actions (status, params, suspend, resume, sync-clock) fill the Output through
 * shown(), giving each field a JSON value and the window's text side by side. The access-frame
 * actions (download, erase, restore, reset) end in finish, which merges the AccessResult into the
 * output and picks the exit code. failWith keeps what was found together with the failure.
 */
#include "cli/CliLogger.h"

#include "cli/Cli.h"
#include "cli/CliFirmware.h"
#include "device/Detector.h"
#include "logger/Logger.h"
#include "logger/LoggerConfig.h"
#include "logger/LoggerParams.h"
#include "logger/ParamText.h"
#include "logger/EntryText.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <optional>

namespace orvant::cli {

namespace {

// These are the only action words badUsage accepts, listed in this order in its error text.
// cmdLogger falls through to pause for whatever reaches its end, so suspend and resume must stay
// the only actions without a branch of their own.
const QStringList kActions{"status", "params", "download", "erase", "restore", "reset", "sync-clock", "suspend", "resume"};

// The device, identified as the window's polling does, and its logger connected.
// The command calls the logger's operations itself; no polling tick serves
// requests here, so the logger gets a request list of its own.
struct Connected {
    // Members are built in declaration order, so requests exists before logger is given a
    // reference to it.
    explicit Connected(Session& s) : detector(s.link()), logger(s.link(), s.messages(), requests) {}
    PendingCommands requests;
    Detector detector;
    Logger logger;
};

// False (with the reason on stderr) when the device or its logger did not answer.
bool connect(Session& s, Connected& c)
{
    // The memory base and the access code come from the configuration and are set before the port
    // opens and identify runs.
    c.detector.setMemoryBase(s.config().memoryBase());
    c.detector.setAccessCode(s.config().text("DP"));
    if (!s.openDevice())
        return false; // the port has said why
    // Only a Failed outcome stops here; any other identify outcome goes on to probe the logger.
    if (const IdentifyResult identified = c.detector.identify();
        identified.outcome == IdentifyResult::Outcome::Failed) {
        complain(identified.reason);
        return false;
    }
    // The logger is probed only after identification succeeded; LoggerPresent is checked right
    // after InitLogger.
    c.logger.InitLogger();
    if (!c.logger.LoggerPresent()) {
        complain(QStringLiteral("No data logger answers on ") + s.link().portName());
        return false;
    }
    // The output options (columns and delimiter for download, the no-prompts setting for restore)
    // come from the configuration.
    c.logger.setOutputOptions(loggerOutputOptions(s.config()));
    return true;
}

// A moment as ISO 8601 with its offset from UTC; null when there is none.
QJsonValue isoTime(const std::optional<QDateTime>& t)
{
    if (!t)
        return QJsonValue::Null;
    // Converting to the moment's own offset keeps the wall time but makes the offset explicit, so
    // the ISO text ends in +HH:MM instead of being a bare local time.
    return t->toOffsetFromUtc(t->offsetFromUtc()).toString(Qt::ISODate);
}

template <typename T>
QJsonValue orNull(const std::optional<T>& v)
{
    // An empty optional becomes JSON null, and a present value is wrapped as it is.
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// The logger's status: its panel and the logger window's status frame. Keys
// and values as scripts have had them ("state" keeps the window's word, as the
// detector's "state" does); times are ISO 8601 with the offset; the window's
// texts under "display".
void statusJson(Output& out, const LoggerReport& r)
{
    // These are the window's twelve status labels, filled as the logger window fills them; text(k)
    // supplies the display half of several fields by label index.
    std::array<Label, 12> frame{};
    fillStatusFrame(frame, r);
    const auto text = [&frame](int k) { return frame[static_cast<std::size_t>(k)].text; };
    const std::optional<BufferStatus>& b = r.buffer;
    // Capture times are reported only once at least one sample exists; with zero samples the first
    // and last capture times are null.
    const bool samples = b && b->samples > 0;
    const std::optional<TriggerStatus>& t = r.trigger.value;

    const auto& state = r.state.value;
    out.shown(QStringLiteral("state"), QStringLiteral("Logger"),
              state ? QJsonValue(stateText(state)) : QJsonValue(QJsonValue::Null), stateText(state));
    out.shown(QStringLiteral("clock"), QStringLiteral("Clock"),
              isoTime(r.clock.value ? loggerTime(*r.clock.value) : std::nullopt), clockText(r.clock.value));
    out.shown(QStringLiteral("version"), QStringLiteral("Ver"),
              r.version.value ? QJsonValue(versionText(r.version.value)) : QJsonValue(QJsonValue::Null),
              versionText(r.version.value));
    out.shown(QStringLiteral("memory_kb"), QStringLiteral("Memory"), orNull(r.memoryKB.value), memoryText(r.memoryKB.value));
    out.shown(QStringLiteral("buffer_type"), QStringLiteral("Buffer type"),
              b ? QJsonValue(bufferTypeWord(b->bufferType)) : QJsonValue(QJsonValue::Null), text(11).trimmed());
    out.shown(QStringLiteral("triggered"), QStringLiteral("Triggered"),
              t ? QJsonValue(t->triggered) : QJsonValue(QJsonValue::Null), text(3));
    // Records are numbered from 1, as the window shows them.
    out.shown(QStringLiteral("current_record"), QStringLiteral("Current record"),
              b && !b->full ? QJsonValue(b->currentRecord + 1) : QJsonValue(QJsonValue::Null), text(5));
    out.shown(QStringLiteral("samples"), QStringLiteral("Samples captured"),
              b ? QJsonValue(qint64(b->samples)) : QJsonValue(QJsonValue::Null), text(6));
    out.shown(QStringLiteral("first_capture_time"), QStringLiteral("First capture time"),
              isoTime(samples ? loggerTime(b->firstStart) : std::nullopt), text(10));
    out.shown(QStringLiteral("last_capture_time"), QStringLiteral("Last capture time"),
              isoTime(samples && b->lastCapture ? std::optional<QDateTime>(localTime(*b->lastCapture)) : std::nullopt),
              text(7));
    // A next capture time is given only when the logger is triggered, its trigger status is not
    // full, and a next time is set.
    out.shown(QStringLiteral("next_capture_time"), QStringLiteral("Next capture time"),
              isoTime(t && t->triggered && !t->full && t->nextCapture ? loggerTime(*t->nextCapture) : std::nullopt),
              text(8));
    // As the window shows it: one decimal.
    out.shown(QStringLiteral("memory_available"), QStringLiteral("Memory available"),
              b ? QJsonValue(std::round(b->memoryAvailable * 10.0) / 10.0) : QJsonValue(QJsonValue::Null), text(9));
    out.shown(QStringLiteral("max_records"), QStringLiteral("Max records"), orNull(r.maxRecords()), text(0));
    // Samples per record is a fixed LoggerReport value, shown only once a last record has been
    // read.
    out.shown(QStringLiteral("samples_per_record"), QStringLiteral("Samples / record"),
              r.lastRecord ? QJsonValue(LoggerReport::samplesPerRecord()) : QJsonValue(QJsonValue::Null), text(1));
    out.shown(QStringLiteral("max_samples"), QStringLiteral("Max. samples"),
              r.maxSamples() ? QJsonValue(qint64(*r.maxSamples())) : QJsonValue(QJsonValue::Null), text(2));
}

int status(Session& s, Logger& l)
{
    // Both refreshes run before the report is read. A missing buffer or a failed buffer read turns
    // the whole status into a failure rather than a partial listing.
    l.RefreshLoggerStatus();
    l.RefreshStatus();
    const LoggerReport& r = l.report();
    if (!r.buffer || r.bufferFailed) {
        complain(l.unableToAccessText());
        return kFailed;
    }
    statusJson(s.out(), r);
    return kSuccess;
}

QString stateTriggerWord(LoggerParams::StateTrigger t)
{
    // Indexed by the enum's value, so the word order must follow StateTrigger's order and the
    // value must stay within 0 to 4.
    static const std::array<const char*, 5> words{"normal", "error", "warning", "alarm", "warm_up"};
    return QLatin1String(words[static_cast<std::size_t>(t)]);
}

QString channelModeWord(LoggerParams::ChannelMode m)
{
    // Indexed by the enum's value; the order must follow ChannelMode, 0 to 2.
    static const std::array<const char*, 3> words{"output", "ttl_input", "analog_input"};
    return QLatin1String(words[static_cast<std::size_t>(m)]);
}

QJsonObject levelJson(const LoggerParams::Level& level)
{
    // A level above 50, for example, gives {"direction": "above", "level": 50}.
    return {{"direction", level.above ? "above" : "below"}, {"level", level.value}};
}

// The options and the capture settings of the parameter block.
void optionsJson(Output& out, const LoggerParams& p, const ParamBlock& b)
{
    // The text side is formatted from the raw block bytes by the window's helpers, and the JSON
    // side from the decoded LoggerParams p; both describe the same block.
    const QString buffer = BufferTypeText(b[lpb::FLG]).trimmed();
    out.shown(QStringLiteral("buffer_type"), QStringLiteral("Buffer type"), bufferTypeWord(p.bufferType), buffer);
    out.shown(QStringLiteral("trigger_mode"), QStringLiteral("Trigger mode"),
              p.oneRecordPerTrigger ? QStringLiteral("one_record") : QStringLiteral("latched"),
              p.oneRecordPerTrigger ? QStringLiteral("Trigger, capture 1 record, untrigger")
                                    : QStringLiteral("Stay triggered (latch until power cycle)"));
    // One loop serves both rates, looking each one up in the window's rate table.
    for (const auto& [key, label, seconds] : {std::tuple{"sampling_rate", "Sampling rate", p.samplingSeconds},
                                              std::tuple{"capture_rate", "Capture rate", p.captureSeconds}}) {
        const int index = RateIndex(seconds);
        // When RateIndex gives 0 for a value other than 2 s, the stored seconds are appended: 7
        // stored shows kRates[0]'s text followed by " (stored 7 s)".
        out.shown(QLatin1String(key), QLatin1String(label), seconds,
                  QLatin1String(kRates[static_cast<std::size_t>(index)].text)
                      + (index == 0 && seconds != 2 ? QStringLiteral(" (stored %1 s)").arg(seconds) : QString()));
    }
    // Zero-padded to two digits: 5 shows as "05 %".
    out.shown(QStringLiteral("tail_size"), QStringLiteral("Tail size"), p.tailPercent,
              QStringLiteral("%1 %").arg(p.tailPercent, 2, 10, QLatin1Char('0')));
    // The hold time counts steps of 100 ms and is zero-padded to three digits: 12 shows as "012 x
    // 100mS".
    out.shown(QStringLiteral("trigger_hold"), QStringLiteral("Trigger hold time"), p.holdTime,
              QStringLiteral("%1 x 100mS").arg(p.holdTime, 3, 10, QLatin1Char('0')));
    out.shown(QStringLiteral("raw_signal"), QStringLiteral("Raw signal"), p.rawSignal,
              p.rawSignal ? QStringLiteral("Y") : QStringLiteral("N"));
}

// The internal and external triggers of the parameter block.
void triggersJson(Output& out, const LoggerParams& p, const ParamBlock& b)
{
    // The typed level feeds the JSON. The text comes from the block through the window's trigger
    // helpers as "> " or "< " followed by the level text.
    auto level = [&out](const char* key, const QString& label, const LoggerParams::Level& typed, const LevelTrigger& shown) {
        out.shown(QLatin1String(key), label, levelJson(typed),
                  (shown.above ? QStringLiteral("> ") : QStringLiteral("< ")) + shown.level);
    };
    level("reading_trigger", QStringLiteral("Reading trigger"), p.reading, WordTrigger(b, lpb::RU));
    level("signal_trigger", QStringLiteral("Signal trigger"), p.signal, WordTrigger(b, lpb::SIG));
    level("temperature_trigger", QStringLiteral("Temperature trigger"), p.temperature, TemperatureTrigger(b));
    out.shown(QStringLiteral("state_trigger"), QStringLiteral("State trigger"), stateTriggerWord(p.stateTrigger),
              QLatin1String(kStateTriggerTexts[static_cast<std::size_t>(StateTriggerIndex(b))]));
    out.shown(QStringLiteral("memory_trigger"), QStringLiteral("Memory trigger"), p.memoryTriggerPercent,
              QLatin1String(kMemoryTriggerTexts[static_cast<std::size_t>(MemoryTriggerIndex(b))]));
    out.shown(QStringLiteral("date_trigger"), QStringLiteral("Date trigger"),
              p.date ? QJsonValue(p.date->toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null), DateTriggerText(b));
    out.shown(QStringLiteral("time_trigger"), QStringLiteral("Time trigger"),
              p.time ? QJsonValue(p.time->toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null), TimeTriggerText(b));

    // These are the offsets of channels A, B and C in the block. ch indexes both this array and
    // p.channels, so the two orders must match.
    constexpr std::array<int, 3> offsets{lpb::CIOA, lpb::CIOB, lpb::CIOC};
    for (std::size_t ch = 0; ch < offsets.size(); ++ch) {
        const QString letter = QChar(QLatin1Char(char('A' + ch)));
        const Channel c = ChannelAt(b, offsets[ch]);
        QString text = QLatin1String(kChannelModeTexts[static_cast<std::size_t>(c.mode)]);
        // Mode 1 adds the High/Low state, and mode 2 adds the comparison and the level in volts;
        // other modes show the mode text alone.
        if (c.mode == 1)
            text += c.high ? QStringLiteral(", High") : QStringLiteral(", Low");
        else if (c.mode == 2)
            text += (c.high ? QStringLiteral(", > ") : QStringLiteral(", < ")) + c.level + QStringLiteral(" V");
        const LoggerParams::Channel& typed = p.channels[ch];
        out.shown(QStringLiteral("channel_") + letter.toLower(), QStringLiteral("Channel ") + letter,
                  QJsonObject{{"mode", channelModeWord(typed.mode)}, {"high", typed.high}, {"level", typed.volts()}}, text);
    }
}

// The trigger logic rows: for each source its entry (0 ignore, 1 AND, 2 OR, 3 NOT).
void logicJson(Output& out, const LoggerParams& p)
{
    // The keys follow the column order of p.logic and of kTriggerSources; all three must keep the
    // same order.
    static const std::array<const char*, 9> keys{"date_time", "state",     "memory",    "reading",  "signal",
                                                 "temperature", "channel_a", "channel_b", "channel_c"};
    static const std::array<std::pair<const char*, const char*>, 4> rows{{{"capture_logic", "Capture logic"},
                                                                          {"channel_a_logic", "Channel A logic"},
                                                                          {"channel_b_logic", "Channel B logic"},
                                                                          {"channel_c_logic", "Channel C logic"}}};
    // rows index the first dimension of p.logic: row 0 is the capture logic, and rows 1 to 3 are
    // channels A to C.
    for (std::size_t row = 0; row < rows.size(); ++row) {
        QJsonObject logic;
        QStringList words;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const int entry = p.logic[row][i];
            logic[QLatin1String(keys[i])] = entry;
            // The text form is each source's name followed by its entry, with all nine joined by
            // spaces.
            words << QLatin1String(kTriggerSources[i]) + QString::number(entry);
        }
        out.shown(QLatin1String(rows[row].first), QLatin1String(rows[row].second), logic, words.join(QLatin1Char(' ')));
    }
}

// The parameter block: its fields as values, the window's texts, the bytes in
// hex and the debug window's register dump.
void paramsJson(Output& out, const ParamBlock& b)
{
    const LoggerParams p = paramsOf(b);
    optionsJson(out, p, b);
    triggersJson(out, p, b);
    logicJson(out, p);
    QString hex;
    // Each byte is written as two hex digits, so the text is twice as long as the block.
    for (std::uint8_t byte : b.bytes())
        hex += HexConv(byte, 2);
    out.object()[QStringLiteral("block")] = hex;
    out.line(QStringLiteral("LOGIC: 0 = Ignore, 1 = AND, 2 = OR, 3 = NOT"));
    // The dump is split on CRLF, and empty pieces are dropped.
    for (const QString& line : LPBDumpText(b).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out.line(line);
}

// A failed operation: what it found goes with the JSON failure object (one
// document), or is printed as lines; its text is the last line on stderr.
void failWith(Session& s, const QString& text, const QString& note = QString())
{
    // In JSON mode the fields gathered so far move into the failure object and the normal object
    // is emptied, so one document carries both. In text mode the pending lines are flushed before
    // the error lines.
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

QString outcomeWord(AccessOutcome outcome)
{
    // Failed breaks out to the shared return below, so any value the switch does not match also
    // maps to "failed".
    switch (outcome) {
    case AccessOutcome::Done: return QStringLiteral("done");
    case AccessOutcome::Incomplete: return QStringLiteral("incomplete");
    case AccessOutcome::Stopped: return QStringLiteral("stopped");
    case AccessOutcome::Cancelled: return QStringLiteral("cancelled");
    case AccessOutcome::Failed: break;
    }
    return QStringLiteral("failed");
}

// What a long operation did. Records are numbered from 1, as in the texts.
QJsonObject accessJson(const AccessResult& r)
{
    // AccessResult counts records from 0: record 0 is listed as 1.
    auto numbered = [](const QList<int>& records) {
        QJsonArray list;
        for (int record : records)
            list.append(record + 1);
        return list;
    };
    QJsonObject json;
    json[QStringLiteral("status")] = r.reason;
    json[QStringLiteral("outcome")] = outcomeWord(r.outcome);
    json[QStringLiteral("records_done")] = qint64(r.recordsDone);
    json[QStringLiteral("samples_written")] = qint64(r.samplesWritten);
    // The skipped and bad record lists are added only when they are not empty.
    if (!r.skipped.isEmpty())
        json[QStringLiteral("skipped_records")] = numbered(r.skipped);
    if (!r.badRecords.isEmpty())
        json[QStringLiteral("bad_records")] = numbered(r.badRecords);
    // The state read back after the command, whoever suspended the logger.
    json[QStringLiteral("left_suspended")] = r.stateKnown ? QJsonValue(r.leftSuspended) : QJsonValue(QJsonValue::Null);
    return json;
}

// Ends an access-frame operation: its status text is the last line (stdout when
// it did what was asked, else stderr).
int finish(Session& s, const AccessResult& r)
{
    // The access fields join whatever the action already put in the object, such as download's
    // file.
    const QJsonObject json = accessJson(r);
    for (auto it = json.begin(); it != json.end(); ++it)
        s.out().object()[it.key()] = it.value();
    QString note;
    // The state note goes to stderr after the status line on success, and before the failure text
    // on failure.
    if (!r.stateKnown)
        note = QStringLiteral("The logger's state could not be read back; it may be left suspended.");
    else if (r.leftSuspended)
        note = QStringLiteral("The logger is left suspended; \"orvant-cli logger resume\" starts it again.");
    if (r.ok()) {
        s.out().line(r.reason);
        if (!note.isEmpty())
            complain(note);
        return kSuccess;
    }
    failWith(s, r.reason, note);
    // kInterrupted is returned only when the operation stopped on an interrupt and the link itself
    // recorded one; any other failure is kFailed.
    return r.interrupted() && Link::interrupted() ? kInterrupted : kFailed;
}

int pause(Session& s, Logger& l, bool suspend)
{
    // These calls return true on failure. The state is refreshed either way, before the check.
    const bool failed = suspend ? l.io().LoggerSuspend() : l.io().LoggerResume();
    l.RefreshLoggerStatus();
    if (failed) {
        complain(suspend ? QStringLiteral("Pause attempt failed.") : QStringLiteral("Resume attempt failed."));
        return kFailed;
    }
    const auto& state = l.report().state.value;
    s.out().shown(QStringLiteral("state"), QStringLiteral("Logger"),
                  state ? QJsonValue(stateText(state)) : QJsonValue(QJsonValue::Null), stateText(state));
    return kSuccess;
}

int syncClock(Session& s, Logger& l)
{
    // ServiceLoggerClock returns true on failure. On success the clock is read back, so the output
    // shows what the logger now holds.
    if (l.ServiceLoggerClock()) {
        complain(s.failure(QStringLiteral("Error during write")));
        return kFailed;
    }
    l.RefreshLoggerStatus();
    const auto& clock = l.report().clock.value;
    s.out().shown(QStringLiteral("clock"), QStringLiteral("Clock"), isoTime(clock ? loggerTime(*clock) : std::nullopt),
                  clockText(clock));
    return kSuccess;
}

int erase(Session& s, Logger& l, bool fast)
{
    // The window's button erases at once; a command line asks first, as for
    // restore: every record is lost.
    if (s.messages().show(QStringLiteral("This action will erase every record in the logger's memory. "
                                         "Do you wish to continue?"),
                          Messages::Buttons::OkCancel)
        != Messages::Answer::Ok) {
        // On any answer but Ok the status text is set, and the command fails without calling
        // Logger::erase.
        s.out().object()[QStringLiteral("status")] = QStringLiteral("Erase cancelled.");
        failWith(s, QStringLiteral("Erase cancelled."));
        return kFailed;
    }
    return finish(s, l.erase(fast));
}

// The usage error of a logger command line, or nothing when it is good.
std::optional<QString> badUsage(const Args& args)
{
    if (args.positional.isEmpty())
        return QStringLiteral("logger: an action is needed (") + kActions.join(QStringLiteral(", ")) + QStringLiteral(")");
    const QString action = args.positional[0];
    if (!kActions.contains(action))
        return QStringLiteral("logger: unknown action ") + action;
    // wanted counts the action word too: "download FILE" needs 2 words, and every other action
    // needs 1.
    const qsizetype wanted = action == QLatin1String("download") ? 2 : 1;
    if (args.positional.size() != wanted)
        return wanted == 2 ? QStringLiteral("logger download: one file name is needed")
                           : QStringLiteral("logger %1 takes no arguments").arg(action);
    // Each option is refused on the actions it does not belong to, and this happens before any
    // device is touched.
    if (args.has(QStringLiteral("append")) && action != QLatin1String("download"))
        return QStringLiteral("--append goes with logger download");
    if (args.has(QStringLiteral("fast")) && action != QLatin1String("erase"))
        return QStringLiteral("--fast goes with logger erase");
    return std::nullopt;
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
    if (const auto bad = badUsage(args))
        return usageError(*bad);
    const QString action = args.positional[0];
    // Built, and the line held, only after the usage checks have passed.
    Connected c(s);
    // The whole command is one hold of the line.
    const auto held = s.link().tryBegin();
    if (!connect(s, c))
        return kFailed;
    Logger& l = c.logger;
    TerminalProgress bar;
    // A report with a total draws the bar; a total of 0 or less closes it.
    l.progress = [&bar](const Logger::Progress& p) {
        if (p.total > 0)
            bar.update(p.text, p.done, p.total);
        else
            bar.finish();
    };

    if (action == QLatin1String("status"))
        return status(s, l);
    if (action == QLatin1String("params")) {
        paramsJson(s.out(), l.LPB());
        return kSuccess;
    }
    if (action == QLatin1String("download")) {
        LoggerOutputOptions options = l.outputOptions();
        // The file and the append flag change only this copy of the configured output options.
        options.file = args.positional[1];
        options.append = args.has(QStringLiteral("append"));
        s.out().field(QStringLiteral("file"), QStringLiteral("File"), options.file);
        const AccessResult& r = l.download(options);
        // The bar is finished after each long operation, whether or not a last progress report
        // already closed it.
        bar.finish();
        return finish(s, r);
    }
    if (action == QLatin1String("erase")) {
        const int code = erase(s, l, args.has(QStringLiteral("fast")));
        bar.finish();
        return code;
    }
    if (action == QLatin1String("restore")) {
        // "No prompts" in orvant.cfg, or --yes, answers the question.
        const AccessResult& r = l.restore(l.outputOptions().noPrompts || s.options().yes);
        bar.finish();
        return finish(s, r);
    }
    if (action == QLatin1String("reset"))
        return finish(s, l.reset());
    if (action == QLatin1String("sync-clock"))
        return syncClock(s, l);
    // Only suspend and resume reach this line, because badUsage refused every other word.
    return pause(s, l, action == QLatin1String("suspend"));
}

} // namespace orvant::cli
