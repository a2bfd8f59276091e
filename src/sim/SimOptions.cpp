#include "sim/SimOptions.h"

#include <QSet>

#include <termios.h>

namespace orvant {

QString simUsage()
{
    return QStringLiteral(
               "usage: orvant-sim --model NAME [--link PATH | --serial DEVICE] [--baud N] [--timing] [--latency MS]\n"
               "                  [--over-range N] [--fault SPEC...]\n"
               "                  [--reference-gas K [--settle MS]] [--comms-resolution N] [--comms-jitter N]\n"
               "                  [--logger SIZE] [--logger-fill N|full] [--logger-buffer TYPE]\n"
               "                  [--logger-clock unset] [--logger-fault SPEC...]\n"
               "\n"
               "Emulates a detector on a pseudo-terminal and prints the terminal's device path.\n"
               "Options may come in any order; --name=value works too.\n"
               "\n"
               "  --model NAME   %1\n"
               "  --link PATH    also make PATH a symbolic link to the device (removed on exit); an\n"
               "                 existing PATH is replaced only when it is such a link itself\n"
               "  --serial DEVICE  serve on the serial port DEVICE instead of a pseudo-terminal (a\n"
               "                 null-modem cable to another machine), at --baud, 8N1\n"
               "  --baud N       line speed for --timing and --serial (default 2400)\n"
               "  --timing       pace every byte at the line speed (10 bits a byte)\n"
               "  --latency MS   act as a USB serial adapter with a latency timer of MS milliseconds\n"
               "                 (0 to 255, default 0): every byte the device sends reaches the\n"
               "                 client MS later than it came off the line (the worst case of the\n"
               "                 adapter's timer); bytes from the client are not held\n"
               "  --over-range N every Nth read of the 16-bit reading gives the out-of-range marker\n"
               "  --fault SPEC   inject a fault; may be repeated, or several SPECs separated by commas:\n"
               "                   silent                  answer nothing at all\n"
               "                   drop:KIND:WHEN          never send the byte\n"
               "                   corrupt:KIND:WHEN       send it with a bit flipped\n"
               "                   delay:KIND:WHEN[:MS]    send it MS later (default 600)\n"
               "                   wrong-ack:WHEN          acknowledge the wrong position\n"
               "                 KIND: echo, ack, reply or any; WHEN: N (the Nth such byte, once)\n"
               "                 or pX (each such byte with probability X, 0 < X <= 1)\n"
               "  --reference-gas K   reference gas on the sensor: the reading holds still at K x span\n"
               "                      (K from 0.01 to 100; an 8-bit reading stops at 255)\n"
               "  --settle MS         a new span shows in the reading MS later (0 to 60000, default 0)\n"
               "  --comms-resolution N  the comms resolution the device measures (1 to 255)\n"
               "  --comms-jitter N    the comms resolution wanders by up to N either way (0 to 50)\n"
               "  --logger SIZE  the data logger's memory: none, 1, 2, 32 (default) or 64 KB\n"
               "  --logger-fill N|full\n"
               "                 samples logged before the start (default 240, four hours); full: a\n"
               "                 whole memory\n"
               "  --logger-buffer linear|circular|tail\n"
               "                 the logger's buffer type (default linear)\n"
               "  --logger-clock unset\n"
               "                 the logger's clock was never set (its date reads 0)\n"
               "  --logger-fault SPEC\n"
               "                 a fault in the logger's replies, COMMAND:ACTION:WHEN; COMMAND: pointer,\n"
               "                 write, identify, next, cells (a record's cell-count word), reset,\n"
               "                 suspend, resume, page, date, time, ram or any; ACTION: drop, corrupt,\n"
               "                 bad-sum, truncate, fail or flip (bit value 4 of a word's low byte);\n"
               "                 WHEN as above\n"
               "  --help         this text\n"
               "  --version      the program's version\n")
        .arg(simModelNames().join(QStringLiteral(", ")));
}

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

std::optional<SimOptions> parseSimArguments(const QStringList& given, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<SimOptions> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // "--name=value" is read as "--name value"; `glued` remembers which values
    // came that way, so a switch given one is refused rather than misread.
    QStringList args;
    QSet<qsizetype> glued;
    for (const QString& a : given) {
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        if (a.startsWith(QLatin1String("--")) && eq > 2) {
            args << a.left(eq);
            glued.insert(args.size());
            args << a.mid(eq + 1);
        } else {
            args << a;
        }
    }
    SimOptions o;
    bool haveModel = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        if (glued.contains(i + 1)
            && (a == QLatin1String("--help") || a == QLatin1String("--version") || a == QLatin1String("--timing")))
            return fail(QStringLiteral("%1 takes no value ('%2')").arg(a, args[i + 1]));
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
        } else if (a == QLatin1String("--model")) {
            const auto v = value();
            if (!v)
                return fail(QStringLiteral("--model needs a model name"));
            const auto m = simModelFromName(*v);
            if (!m)
                return fail(QStringLiteral("--model: unknown model '%1'").arg(*v));
            o.model = *m;
            haveModel = true;
        } else if (a == QLatin1String("--link")) {
            const auto v = value();
            if (!v || v->isEmpty())
                return fail(QStringLiteral("--link needs a path"));
            o.linkPath = *v;
        } else if (a == QLatin1String("--serial")) {
            const auto v = value();
            if (!v || v->isEmpty())
                return fail(QStringLiteral("--serial needs a device path"));
            o.serialPath = *v;
        } else if (a == QLatin1String("--baud")) {
            const auto v = value();
            bool ok = false;
            const int baud = v ? v->toInt(&ok) : 0;
            if (!ok || baud < 50 || baud > 4'000'000 || v->startsWith(QLatin1Char('+')))
                return fail(QStringLiteral("--baud needs a rate from 50 to 4000000, not '%1'").arg(v.value_or(QString())));
            o.baud = baud;
        } else if (a == QLatin1String("--latency")) {
            // An adapter's latency timer is set from 1 to 255 ms (FTDI's default 16).
            const auto v = value();
            bool ok = false;
            const int ms = v ? v->toInt(&ok) : 0;
            if (!ok || ms < 0 || ms > 255 || v->startsWith(QLatin1Char('+')))
                return fail(QStringLiteral("--latency needs milliseconds from 0 to 255, not '%1'").arg(v.value_or(QString())));
            o.latencyMs = ms;
        } else if (a == QLatin1String("--over-range")) {
            const auto v = value();
            bool ok = false;
            const int n = v ? v->toInt(&ok) : 0;
            if (!ok || n < 1)
                return fail(QStringLiteral("--over-range needs a count of 1 or more"));
            o.overRangeEvery = n;
        } else if (a == QLatin1String("--fault")) {
            const auto v = value();
            if (!v)
                return fail(QStringLiteral("--fault needs a SPEC"));
            for (const QString& spec : v->split(QLatin1Char(','))) {
                if (spec == QLatin1String("silent")) {
                    o.silent = true;
                    continue;
                }
                QString why;
                const auto f = parseSimFault(spec, &why);
                if (!f)
                    return fail(QStringLiteral("--fault '%1': %2").arg(spec, why));
                o.faults.push_back(*f);
            }
        } else if (a == QLatin1String("--reference-gas")) {
            const auto v = value();
            bool ok = false;
            const double k = v ? v->toDouble(&ok) : 0.0;
            if (!ok || !(k >= 0.01 && k <= 100.0))
                return fail(QStringLiteral("--reference-gas needs a factor from 0.01 to 100"));
            o.referenceGas = k;
        } else if (a == QLatin1String("--settle") || a == QLatin1String("--comms-resolution")
                   || a == QLatin1String("--comms-jitter")) {
            struct Range {
                const char* name;
                int min;
                int max;
            };
            const Range range = a == QLatin1String("--settle") ? Range{"--settle", 0, 60000}
                : a == QLatin1String("--comms-jitter")          ? Range{"--comms-jitter", 0, 50}
                                                                : Range{"--comms-resolution", 1, 255};
            const auto v = value();
            bool ok = false;
            const int n = v ? v->toInt(&ok) : 0;
            if (!ok || n < range.min || n > range.max)
                return fail(QStringLiteral("%1 needs a whole number from %2 to %3")
                                .arg(QLatin1String(range.name))
                                .arg(range.min)
                                .arg(range.max));
            if (a == QLatin1String("--settle"))
                o.settleMs = n;
            else if (a == QLatin1String("--comms-jitter"))
                o.commsJitter = n;
            else
                o.commsResolution = n;
        } else if (a == QLatin1String("--logger")) {
            const auto v = value();
            static const QStringList kSizes{"none", "1", "2", "32", "64"};
            if (!v || !kSizes.contains(*v))
                return fail(QStringLiteral("--logger needs none, 1, 2, 32 or 64"));
            o.logger.sizeKB = *v == QLatin1String("none") ? 0 : v->toInt();
        } else if (a == QLatin1String("--logger-fill")) {
            const auto v = value();
            bool ok = false;
            const long n = v ? v->toLong(&ok) : 0;
            if (v && *v == QLatin1String("full"))
                o.logger.fill = -2;
            else if (ok && n >= 0 && n <= 100000)
                o.logger.fill = n;
            else
                return fail(QStringLiteral("--logger-fill needs a number of samples (0 to 100000) or full"));
        } else if (a == QLatin1String("--logger-buffer")) {
            const auto v = value();
            static const QStringList kBuffers{"linear", "circular", "tail"};
            if (!v || !kBuffers.contains(*v))
                return fail(QStringLiteral("--logger-buffer needs linear, circular or tail"));
            o.logger.bufferType = static_cast<int>(kBuffers.indexOf(*v));
        } else if (a == QLatin1String("--logger-clock")) {
            const auto v = value();
            if (!v || *v != QLatin1String("unset"))
                return fail(QStringLiteral("--logger-clock takes unset"));
            o.logger.clockSet = false;
        } else if (a == QLatin1String("--logger-fault")) {
            const auto v = value();
            if (!v)
                return fail(QStringLiteral("--logger-fault needs a SPEC"));
            for (const QString& spec : v->split(QLatin1Char(','))) {
                QString why;
                const auto f = parseSimLoggerFault(spec, &why);
                if (!f)
                    return fail(QStringLiteral("--logger-fault %1: %2").arg(spec, why));
                o.logger.faults.push_back(*f);
            }
        } else {
            return fail(QStringLiteral("unexpected argument '%1'").arg(a));
        }
    }
    if (!haveModel)
        return fail(QStringLiteral("--model is required"));
    if (!o.serialPath.isEmpty() && !o.linkPath.isEmpty())
        return fail(QStringLiteral("--link and --serial exclude each other (the serial device has its own name)"));
    if (!o.serialPath.isEmpty() && !serialSpeed(o.baud))
        return fail(QStringLiteral("--baud: a serial port runs at 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, "
                                   "57600 or 115200, not %1")
                        .arg(o.baud));
    if (o.settleMs > 0 && !o.referenceGas)
        return fail(QStringLiteral("--settle only means something with --reference-gas"));
    return o;
}

} // namespace orvant
