/*
 * Implements the log command: cmdLog checks its options, reads the service log that serviceLogOf
 * picks, keeps the entries that pass the --since, port and model filters, and adds each kept entry
 * both to the JSON array and, as one fixed-width row, to the table. Lines the reading could not
 * parse are counted and reported once on stderr after the listing, and the command still succeeds.
 */
#include "cli/CliLog.h"

#include "cli/Cli.h"
#include "link/ServiceLog.h"

#include <QFileInfo>
#include <QJsonArray>

namespace orvant::cli {

namespace {

// A day alone counts from its local midnight; a time without an offset is local.
QDateTime parseSince(const QString& text)
{
    // A plain date parses here and starts at local midnight; a full date-time fails this parse and
    // falls through to the ISO date-time parse below.
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid())
        return day.startOfDay();
    return QDateTime::fromString(text, Qt::ISODate);
}


// One table row: the columns are padded to fixed widths (leftJustified pads but does not cut
// longer values), then come the changes and, for any outcome but Done, the reason in parentheses.
// Trimming removes the trailing padding when nothing follows the last column.
QString tableLine(const ServiceEntry& e)
{
    const QString time = e.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString line = time + QStringLiteral("  ") + e.user.leftJustified(10) + QLatin1Char(' ')
        + e.port.leftJustified(14) + QLatin1Char(' ') + e.device.model.leftJustified(10) + QLatin1Char(' ')
        + e.operation.leftJustified(17) + QLatin1Char(' ') + outcomeName(e.outcome).leftJustified(11);
    const QString changes = changesText(e, QStringLiteral("->"));
    if (!changes.isEmpty())
        line += QLatin1Char(' ') + changes;
    if (e.outcome != ServiceEntry::Outcome::Done && !e.reason.isEmpty())
        line += QStringLiteral(" (") + e.reason + QLatin1Char(')');
    return line.trimmed();
}

// "ttyUSB0" finds the entries of /dev/ttyUSB0 too.
bool samePort(const QString& logged, const QString& asked)
{
    // Only the last path components are compared when the full texts differ: ttyUSB0 against
    // /dev/ttyUSB0 compares ttyUSB0 with ttyUSB0 and matches.
    return logged == asked || QFileInfo(logged).fileName() == QFileInfo(asked).fileName();
}

int cmdLog(Session& s, const Args& args)
{
    if (!args.positional.isEmpty())
        return usageError(QStringLiteral("log takes no words, only options"));
    QDateTime since;
    if (args.has(QStringLiteral("since"))) {
        since = parseSince(args.value(QStringLiteral("since")));
        if (!since.isValid())
            return usageError(QStringLiteral("--since: not a date (2026-12-01) or a time (2026-12-01T08:00:00+01:00): ")
                              + args.value(QStringLiteral("since")));
    }
    // This check comes after --since, so a bad date is reported as a usage error even with
    // --no-service-log.
    const ServiceLog log = serviceLogOf(s.options());
    if (!log.enabled())
        return usageError(QStringLiteral("log: there is no log to read with --no-service-log"));
    const ServiceLog::Reading reading = log.read();
    // A read error ends the command with kFailed and nothing listed.
    if (!reading.error.isEmpty()) {
        complain(reading.error);
        return kFailed;
    }
    const QString model = args.value(QStringLiteral("model"));
    QJsonArray array;
    for (const ServiceEntry& e : reading.entries) {
        if (since.isValid() && e.time < since)
            continue;
        // The port filter applies only when ports were given in the options.
        if (!s.options().ports.isEmpty() && !samePort(e.port, s.options().port()))
            continue;
        if (!model.isEmpty() && e.device.model.compare(model, Qt::CaseInsensitive) != 0)
            continue;
        // The JSON array and the table lines are built together from the same kept entries, oldest
        // first as the reading gives them.
        array.append(e.toJson());
        s.out().line(tableLine(e));
    }
    // Unparsed lines do not fail the command: the note goes to stderr and the exit status stays
    // kSuccess.
    if (reading.badLines > 0)
        complain(QStringLiteral("%1: %2 line(s) that are no log entry were left out").arg(log.path()).arg(reading.badLines));
    s.out().setArray(array);
    return kSuccess;
}

} // namespace

ServiceLog serviceLogOf(const Options& options)
{
    // --no-service-log wins over --service-log FILE when both are given.
    if (options.noServiceLog)
        return ServiceLog(QString());
    if (!options.serviceLog.isEmpty())
        return ServiceLog(options.serviceLog);
    return ServiceLog();
}

CommandSpec logCommand()
{
    return {QStringLiteral("log"),
            QStringLiteral("  log [--since DATE] [--model M]\n"
                           "                            the service log: every change ORVANT made to a\n"
                           "                            detector (--port P: that port's entries only)\n"),
            {{QStringLiteral("since"), QStringLiteral("DATE"), QStringLiteral("entries from this date or time on")},
             {QStringLiteral("model"), QStringLiteral("M"), QStringLiteral("entries of this model only")}},
            cmdLog};
}

} // namespace orvant::cli
