/*
 * Turns the orvant-sim command line into a SimOptions and builds the usage text. parseSimArguments
 * first rewrites each "--name=value" into two words with splitGlued, then walks the words. --help
 * and --version return at once, and --timing is a bare switch. Every other option is looked up in
 * kValueOptions, whose reader takes the following word, checks it and stores it or returns a
 * complaint. After the walk, checkTogether tests the rules that span several options; the first
 * complaint ends parsing through the error pointer. serialSpeed maps a baud number to its termios
 * constant for the serial-port check.
 */
#include "sim/SimOptions.h"

#include <QSet>

#include <algorithm>
#include <iterator>

#include <termios.h>

namespace orvant {

// The model names, wrapped to fit an 80-column terminal under the option texts.
static QString wrappedModelNames()
{
    QString text;
    // Starts at 17, the width of "  --model NAME   " in the usage line that the names follow.
    qsizetype column = 17;
    for (const QString& name : simModelNames()) {
        const QString word = text.isEmpty() ? name : QStringLiteral(", ") + name;
        // The +1 keeps room for the comma that ends the line when the next name wraps. A name that
        // would pass column 80 starts a new line indented to column 17, and the count restarts at
        // 17 plus that name's length.
        if (column + word.size() + 1 > 80) {
            text += QStringLiteral(",\n") + QString(17, QLatin1Char(' ')) + name;
            column = 17 + name.size();
        } else {
            text += word;
            column += word.size();
        }
    }
    return text;
}

QString simUsage()
{
    // The single %1 is filled with the wrapped model names, so the list always matches the model
    // table.
    return QStringLiteral(
               "usage: orvant-sim --model NAME [--link PATH | --serial DEVICE] [--baud N]\n"
               "                  [--timing] [--latency MS] [--over-range N] [--fault SPEC...]\n"
               "                  [--reference-gas K [--settle MS]] [--comms-resolution N]\n"
               "                  [--comms-jitter N] [--logger SIZE] [--logger-fill N|full]\n"
               "                  [--logger-buffer TYPE] [--logger-clock unset]\n"
               "                  [--logger-fault SPEC...] [--write-count FILE]\n"
               "\n"
               "Emulates a detector on a pseudo-terminal and prints the terminal's device path.\n"
               "Options may come in any order; --name=value works too.\n"
               "\n"
               "  --model NAME   %1\n"
               "  --link PATH    also make PATH a symbolic link to the device (removed on\n"
               "                 exit); an existing PATH is replaced only when it is such a\n"
               "                 link itself\n"
               "  --serial DEVICE  serve on the serial port DEVICE instead of a pseudo-terminal\n"
               "                 (a null-modem cable to another machine), at --baud, 8N1\n"
               "  --baud N       line speed for --timing and --serial (default 2400)\n"
               "  --timing       pace every byte at the line speed (10 bits a byte)\n"
               "  --latency MS   act as a USB serial adapter with a latency timer of MS\n"
               "                 milliseconds (0 to 255, default 0): every byte the device\n"
               "                 sends reaches the client MS later than it came off the line\n"
               "                 (the worst case of the adapter's timer); bytes from the\n"
               "                 client are not held\n"
               "  --over-range N every Nth read of the 16-bit reading gives the out-of-range\n"
               "                 marker\n"
               "  --fault SPEC   inject a fault; may be repeated, or several SPECs separated\n"
               "                 by commas:\n"
               "                   silent                  answer nothing at all\n"
               "                   drop:KIND:WHEN          never send the byte\n"
               "                   corrupt:KIND:WHEN       send it with a bit flipped\n"
               "                   delay:KIND:WHEN[:MS]    send it MS later (default 600)\n"
               "                   wrong-ack:WHEN          acknowledge the wrong position\n"
               "                 KIND: echo, ack, reply, write (a reply to a command that\n"
               "                 stored something) or any; WHEN: N (the Nth such byte,\n"
               "                 once) or pX (each such byte with probability X, 0 < X <= 1)\n"
               "  --reference-gas K   reference gas on the sensor: the reading holds still at\n"
               "                      K x span (K from 0.01 to 100; an 8-bit reading stops at\n"
               "                      255)\n"
               "  --settle MS         a new span shows in the reading MS later (0 to 60000,\n"
               "                      default 0)\n"
               "  --comms-resolution N  the comms resolution the device measures (1 to 255)\n"
               "  --comms-jitter N    the comms resolution wanders by up to N either way\n"
               "                      (0 to 50)\n"
               "  --logger SIZE  the data logger's memory: none, 1, 2, 32 (default) or 64 KB\n"
               "  --logger-fill N|full\n"
               "                 samples logged before the start (default 240, four hours);\n"
               "                 full: a whole memory\n"
               "  --logger-buffer linear|circular|tail\n"
               "                 the logger's buffer type (default linear)\n"
               "  --logger-clock unset\n"
               "                 the logger's clock was never set (its date reads 0)\n"
               "  --logger-fault SPEC\n"
               "                 a fault in the logger's replies, COMMAND:ACTION:WHEN;\n"
               "                 COMMAND: pointer, write, identify, next, cells (a record's\n"
               "                 cell-count word), reset, suspend, resume, page, date, time,\n"
               "                 ram or any; ACTION: drop, corrupt, bad-sum, truncate, fail\n"
               "                 or flip (bit value 4 of a word's low byte); WHEN as above\n"
               "  --write-count FILE\n"
               "                 keep in FILE the number of writes the device has taken (a\n"
               "                 setting, a logger parameter pair, a word of a program page),\n"
               "                 written again after each\n"
               "  --help         this text\n"
               "  --version      the program's version\n")
        .arg(wrappedModelNames());
}

// Only the ten listed rates map to a speed constant: 2400 gives B2400, while 250000 gives nullopt
// even though readBaud accepts it. checkTogether applies this limit only with --serial.
std::optional<unsigned> serialSpeed(int baud)
{
    struct Rate {
        int baud;
        speed_t speed;
    };
    static constexpr Rate kRates[] = {
        {300, B300},   {600, B600},     {1200, B1200},   {2400, B2400},   {4800, B4800},
        {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
    };
    for (const Rate& r : kRates)
        if (r.baud == baud)
            return r.speed;
    return std::nullopt;
}

namespace {

// An option's reader takes the word after the option (nothing when the command
// line ended) into the options and gives the complaint when the word is bad.
using Complaint = std::optional<QString>;
using Value = std::optional<QString>;

Complaint readModel(SimOptions& o, const Value& v)
{
    // A missing word means --model was the last argument; a name that simModelFromName does not
    // know, the empty one included, is refused.
    if (!v)
        return QStringLiteral("--model needs a model name");
    const auto m = simModelFromName(*v);
    if (!m)
        return QStringLiteral("--model: unknown model '%1'").arg(*v);
    o.model = *m;
    return std::nullopt;
}

Complaint readLink(SimOptions& o, const Value& v)
{
    // An empty word, as from "--link=", counts the same as a missing one.
    if (!v || v->isEmpty())
        return QStringLiteral("--link needs a path");
    o.linkPath = *v;
    return std::nullopt;
}

Complaint readWriteCount(SimOptions& o, const Value& v)
{
    if (!v || v->isEmpty())
        return QStringLiteral("--write-count needs a file name");
    o.writeCountPath = *v;
    return std::nullopt;
}

Complaint readSerial(SimOptions& o, const Value& v)
{
    if (!v || v->isEmpty())
        return QStringLiteral("--serial needs a device path");
    o.serialPath = *v;
    return std::nullopt;
}

Complaint readBaud(SimOptions& o, const Value& v)
{
    bool ok = false;
    const int baud = v ? v->toInt(&ok) : 0;
    // When the word is missing, ok stays false, so the short-circuit stops before v-> is reached.
    // A leading '+' is refused explicitly, so "+9600" fails.
    if (!ok || baud < 50 || baud > 4'000'000 || v->startsWith(QLatin1Char('+')))
        return QStringLiteral("--baud needs a rate from 50 to 4000000, not '%1'").arg(v.value_or(QString()));
    o.baud = baud;
    return std::nullopt;
}

Complaint readLatency(SimOptions& o, const Value& v)
{
    // An adapter's latency timer is set from 1 to 255 ms (FTDI's default 16).
    bool ok = false;
    const int ms = v ? v->toInt(&ok) : 0;
    // 0 is accepted and, as the usage text says, means bytes are not held at all; the same '+'
    // rule as --baud applies.
    if (!ok || ms < 0 || ms > 255 || v->startsWith(QLatin1Char('+')))
        return QStringLiteral("--latency needs milliseconds from 0 to 255, not '%1'").arg(v.value_or(QString()));
    o.latencyMs = ms;
    return std::nullopt;
}

Complaint readOverRange(SimOptions& o, const Value& v)
{
    bool ok = false;
    const int n = v ? v->toInt(&ok) : 0;
    // No upper bound: 1 makes every read of the 16-bit reading out of range.
    if (!ok || n < 1)
        return QStringLiteral("--over-range needs a count of 1 or more");
    o.overRangeEvery = n;
    return std::nullopt;
}

Complaint readFaults(SimOptions& o, const Value& v)
{
    if (!v)
        return QStringLiteral("--fault needs a SPEC");
    // One word may carry several comma-separated specs; the first bad one ends the whole parse
    // with its spec and reason.
    for (const QString& spec : v->split(QLatin1Char(','))) {
        // "silent" is a flag on its own and is never passed to parseSimFault.
        if (spec == QLatin1String("silent")) {
            o.silent = true;
            continue;
        }
        QString why;
        const auto f = parseSimFault(spec, &why);
        if (!f)
            return QStringLiteral("--fault '%1': %2").arg(spec, why);
        o.faults.push_back(*f);
    }
    return std::nullopt;
}

Complaint readReferenceGas(SimOptions& o, const Value& v)
{
    bool ok = false;
    const double k = v ? v->toDouble(&ok) : 0.0;
    // Written as a negated range so that a NaN value, which fails both comparisons, is refused
    // too.
    if (!ok || !(k >= 0.01 && k <= 100.0))
        return QStringLiteral("--reference-gas needs a factor from 0.01 to 100");
    o.referenceGas = k;
    return std::nullopt;
}

// A whole number from min to max into `into` (an int or an optional one).
template <typename Into>
Complaint readBounded(const char* name, int min, int max, const Value& v, Into& into)
{
    bool ok = false;
    const int n = v ? v->toInt(&ok) : 0;
    if (!ok || n < min || n > max)
        return QStringLiteral("%1 needs a whole number from %2 to %3").arg(QLatin1String(name)).arg(min).arg(max);
    // Into is an int or an optional int; the same assignment stores the value in either, and an
    // optional one thereby becomes set.
    into = n;
    return std::nullopt;
}

Complaint readSettle(SimOptions& o, const Value& v)
{
    return readBounded("--settle", 0, 60000, v, o.settleMs);
}

Complaint readCommsJitter(SimOptions& o, const Value& v)
{
    return readBounded("--comms-jitter", 0, 50, v, o.commsJitter);
}

Complaint readCommsResolution(SimOptions& o, const Value& v)
{
    return readBounded("--comms-resolution", 1, 255, v, o.commsResolution);
}

Complaint readLoggerSize(SimOptions& o, const Value& v)
{
    static const QStringList kSizes{"none", "1", "2", "32", "64"};
    // Matched as exact text, so "032" or "64KB" is refused; "none" stores 0, which
    // installSimLogger reads as no logger.
    if (!v || !kSizes.contains(*v))
        return QStringLiteral("--logger needs none, 1, 2, 32 or 64");
    o.logger.sizeKB = *v == QLatin1String("none") ? 0 : v->toInt();
    return std::nullopt;
}

Complaint readLoggerFill(SimOptions& o, const Value& v)
{
    bool ok = false;
    const long n = v ? v->toLong(&ok) : 0;
    // "full" is tested first and stored as -2, the full-memory value of SimLoggerOptions::fill;
    // numbers go from 0 to 100000.
    if (v && *v == QLatin1String("full"))
        o.logger.fill = -2;
    else if (ok && n >= 0 && n <= 100000)
        o.logger.fill = n;
    else
        return QStringLiteral("--logger-fill needs a number of samples (0 to 100000) or full");
    return std::nullopt;
}

Complaint readLoggerBuffer(SimOptions& o, const Value& v)
{
    static const QStringList kBuffers{"linear", "circular", "tail"};
    if (!v || !kBuffers.contains(*v))
        return QStringLiteral("--logger-buffer needs linear, circular or tail");
    // The list index is the buffer-type code (0 linear, 1 circular, 2 tail), so the order of
    // kBuffers must stay in step with SimLoggerOptions::bufferType.
    o.logger.bufferType = static_cast<int>(kBuffers.indexOf(*v));
    return std::nullopt;
}

Complaint readLoggerClock(SimOptions& o, const Value& v)
{
    // The only value taken is "unset": clockSet starts true and can only be cleared here.
    if (!v || *v != QLatin1String("unset"))
        return QStringLiteral("--logger-clock takes unset");
    o.logger.clockSet = false;
    return std::nullopt;
}

Complaint readLoggerFaults(SimOptions& o, const Value& v)
{
    if (!v)
        return QStringLiteral("--logger-fault needs a SPEC");
    // Like --fault but with no "silent": every item goes to parseSimLoggerFault, and the first bad
    // one ends the parse.
    for (const QString& spec : v->split(QLatin1Char(','))) {
        QString why;
        const auto f = parseSimLoggerFault(spec, &why);
        if (!f)
            return QStringLiteral("--logger-fault %1: %2").arg(spec, why);
        o.logger.faults.push_back(*f);
    }
    return std::nullopt;
}

// The options that take a value, each with its reader.
struct ValueOption {
    const char* name;
    Complaint (*read)(SimOptions&, const Value&);
};
// An option is accepted only if it is listed here, and each listed one always consumes the next
// word. Repeating an option overwrites its value, except --fault and --logger-fault, which append.
constexpr ValueOption kValueOptions[] = {
    {"--model", readModel},
    {"--link", readLink},
    {"--serial", readSerial},
    {"--baud", readBaud},
    {"--latency", readLatency},
    {"--over-range", readOverRange},
    {"--fault", readFaults},
    {"--reference-gas", readReferenceGas},
    {"--settle", readSettle},
    {"--comms-resolution", readCommsResolution},
    {"--comms-jitter", readCommsJitter},
    {"--logger", readLoggerSize},
    {"--logger-fill", readLoggerFill},
    {"--logger-buffer", readLoggerBuffer},
    {"--logger-clock", readLoggerClock},
    {"--logger-fault", readLoggerFaults},
    {"--write-count", readWriteCount},
};

// "--name=value" is read as "--name value"; `glued` gets the positions of the
// values that came that way, so a switch given one is refused rather than misread.
QStringList splitGlued(const QStringList& given, QSet<qsizetype>& glued)
{
    QStringList args;
    for (const QString& a : given) {
        // Only the first '=' splits, so "--fault=delay:any:1:600" keeps the rest whole. A word
        // must start with "--" and have its '=' past position 2, so "--=x" and "-h=x" stay single
        // words.
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        if (a.startsWith(QLatin1String("--")) && eq > 2) {
            args << a.left(eq);
            // Records the index the value is about to take: for "--timing=yes" at the start,
            // "--timing" goes to index 0 and 1 is recorded for "yes".
            glued.insert(args.size());
            args << a.mid(eq + 1);
        } else {
            args << a;
        }
    }
    return args;
}

// What the options say together: the model is needed, and some exclude or need others.
Complaint checkTogether(const SimOptions& o, bool haveModel)
{
    // The checks run in order and the first one that fails is reported.
    if (!haveModel)
        return QStringLiteral("--model is required");
    if (!o.serialPath.isEmpty() && !o.linkPath.isEmpty())
        return QStringLiteral("--link and --serial exclude each other (the serial device has its own name)");
    // A serial port needs a rate from serialSpeed's table, while a pseudo-terminal takes any rate
    // that readBaud allows.
    if (!o.serialPath.isEmpty() && !serialSpeed(o.baud))
        return QStringLiteral("--baud: a serial port runs at 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, "
                              "57600 or 115200, not %1")
            .arg(o.baud);
    // A settle time with no reference gas is refused; 0, the default, passes.
    if (o.settleMs > 0 && !o.referenceGas)
        return QStringLiteral("--settle only means something with --reference-gas");
    return std::nullopt;
}

} // namespace

std::optional<SimOptions> parseSimArguments(const QStringList& given, QString* error)
{
    // Stores the reason only when the caller gave somewhere to put it, and always returns an empty
    // result.
    auto fail = [&](const QString& why) -> std::optional<SimOptions> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QSet<qsizetype> glued;
    const QStringList args = splitGlued(given, glued);
    SimOptions o;
    bool haveModel = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // The word after this one came from "=" on this one; switches take no value, so
        // "--timing=yes" is refused instead of "yes" being read as the next argument.
        if (glued.contains(i + 1)
            && (a == QLatin1String("--help") || a == QLatin1String("--version") || a == QLatin1String("--timing")))
            return fail(QStringLiteral("%1 takes no value ('%2')").arg(a, args[i + 1]));
        // Returns at once: later arguments are not read and checkTogether is skipped, so --help
        // works with no --model, though an error earlier in the line is still reported first.
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            o.help = true;
            return o;
        }
        if (a == QLatin1String("--version")) {
            o.version = true;
            return o;
        }
        if (a == QLatin1String("--timing")) {
            o.timing = true;
            continue;
        }
        const auto option = std::find_if(std::begin(kValueOptions), std::end(kValueOptions),
                                         [&](const ValueOption& v) { return a == QLatin1String(v.name); });
        if (option == std::end(kValueOptions))
            return fail(QStringLiteral("unexpected argument '%1'").arg(a));
        // The next word is taken whatever it looks like, so "--model --timing" passes "--timing"
        // as a model name and fails with an unknown model. An option at the end gets nullopt, and
        // its reader returns the complaint.
        const Value value = i + 1 < args.size() ? Value(args[++i]) : std::nullopt;
        if (const Complaint why = option->read(o, value))
            return fail(*why);
        // Set only after readModel succeeded, since a failed reader has already returned.
        haveModel = haveModel || option->read == readModel;
    }
    // The cross-option rules run only once every word has been read, so options may come in any
    // order.
    if (const Complaint why = checkTogether(o, haveModel))
        return fail(*why);
    return o;
}

} // namespace orvant
