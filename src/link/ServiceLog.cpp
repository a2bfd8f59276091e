/*
 * Turns each ServiceEntry into one compact JSON line and back, and adds those lines to the log
 * through OutputFile's Shared mode, so entries from programs appending at once do not mix. A
 * ServiceRecord starts an entry with this process's program name, version, login and host;
 * change() and details() fill it while the operation runs, and finish() stamps the end time and
 * outcome and appends it. Reading goes line by line and counts lines that are no valid entry
 * instead of stopping. Writing and parsing share one table of outcome names, so the two stay in
 * step.
 */
#include "link/ServiceLog.h"

#include "link/SaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QStringList>
#include <QSysInfo>

#include <atomic>

#include <pwd.h>
#include <unistd.h>

namespace orvant {

namespace {

// Both outcomeName() and fromJson() search this table, so an Outcome missing here is written
// without a name and a line carrying it is rejected on reading.
constexpr struct {
    ServiceEntry::Outcome outcome;
    const char* name;
} kOutcomes[] = {
    {ServiceEntry::Outcome::Done, "done"},
    {ServiceEntry::Outcome::Failed, "failed"},
    {ServiceEntry::Outcome::Interrupted, "interrupted"},
};

QJsonObject deviceJson(const ServiceEntry::Device& d)
{
    return QJsonObject{{"model", d.model},
                       {"version", d.version},
                       {"part_number", d.partNumber},
                       {"code_checksum", d.codeChecksum},
                       {"data_checksum", d.dataChecksum}};
}

// Absent or non-string keys come back as empty strings, so a line without a device object still
// parses.
ServiceEntry::Device deviceFrom(const QJsonObject& o)
{
    return {o.value(QLatin1String("model")).toString(), o.value(QLatin1String("version")).toString(),
            o.value(QLatin1String("part_number")).toString(), o.value(QLatin1String("code_checksum")).toString(),
            o.value(QLatin1String("data_checksum")).toString()};
}

// The time with its offset from UTC, so entries from machines in different
// zones (or either side of a clock change) still sort and read correctly.
QString isoTime(const QDateTime& t)
{
    // Converting to the time's own offset makes ISODate write the offset with it, as in
    // "2T14:05:00+02:00" style text ending "+02:00", instead of a time with no zone.
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate);
}

} // namespace

QString changeValueText(const QJsonValue& v, const QString& missing)
{
    // Null marks a before-value that was not known; undefined covers a key absent from a line read
    // back.
    if (v.isNull() || v.isUndefined())
        return missing;
    // Whole numbers print without a fraction: 250.0 reads "250", 0.5 reads "0.5".
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    return v.toString();
}

QString changesText(const ServiceEntry& entry, const QString& arrow)
{
    QStringList parts;
    for (const ServiceEntry::Change& c : entry.changes)
        parts << c.field + QLatin1Char(' ') + changeValueText(c.before) + QLatin1Char(' ') + arrow + QLatin1Char(' ')
                + changeValueText(c.after);
    return parts.join(QStringLiteral(", "));
}

QString outcomeName(ServiceEntry::Outcome outcome)
{
    for (const auto& o : kOutcomes)
        if (o.outcome == outcome)
            return QLatin1String(o.name);
    return {};
}

QJsonObject ServiceEntry::toJson() const
{
    QJsonArray changeList;
    for (const Change& c : changes)
        changeList.append(QJsonObject{{"field", c.field}, {"before", c.before}, {"after", c.after}});
    return QJsonObject{{"time", isoTime(time)},
                       {"program", program},
                       {"version", version},
                       {"user", user},
                       {"host", host},
                       {"port", port},
                       {"device", deviceJson(device)},
                       {"operation", operation},
                       {"changes", changeList},
                       {"outcome", outcomeName(outcome)},
                       {"reason", reason},
                       {"details", details}};
}

std::optional<ServiceEntry> ServiceEntry::fromJson(const QJsonObject& o)
{
    ServiceEntry e;
    // Only the time, the operation and a known outcome are required; every other field may be
    // absent and reads as empty.
    e.time = QDateTime::fromString(o.value(QLatin1String("time")).toString(), Qt::ISODate);
    e.operation = o.value(QLatin1String("operation")).toString();
    if (!e.time.isValid() || e.operation.isEmpty())
        return std::nullopt;
    const QString outcome = o.value(QLatin1String("outcome")).toString();
    bool known = false;
    // No break is needed: the names are distinct, so at most one matches.
    for (const auto& k : kOutcomes)
        if (outcome == QLatin1String(k.name)) {
            e.outcome = k.outcome;
            known = true;
        }
    if (!known)
        return std::nullopt;
    e.program = o.value(QLatin1String("program")).toString();
    e.version = o.value(QLatin1String("version")).toString();
    e.user = o.value(QLatin1String("user")).toString();
    e.host = o.value(QLatin1String("host")).toString();
    e.port = o.value(QLatin1String("port")).toString();
    e.device = deviceFrom(o.value(QLatin1String("device")).toObject());
    // An element that is not an object gives an empty field and undefined before and after, which
    // changeValueText shows as missing.
    for (const QJsonValue& v : o.value(QLatin1String("changes")).toArray()) {
        const QJsonObject c = v.toObject();
        e.changes.append({c.value(QLatin1String("field")).toString(), c.value(QLatin1String("before")),
                          c.value(QLatin1String("after"))});
    }
    e.reason = o.value(QLatin1String("reason")).toString();
    e.details = o.value(QLatin1String("details")).toObject();
    return e;
}

QString ServiceLog::defaultPath()
{
    const QString stored = QSettings(QStringLiteral("Kelvast"), QStringLiteral("ORVANT"))
                               .value(QStringLiteral("ServiceLog/Path"))
                               .toString();
    if (!stored.isEmpty())
        return stored;
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require, and the home
    // default used.
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/orvant/service-log.jsonl");
}

QString ServiceLog::append(const ServiceEntry& entry) const
{
    if (!enabled())
        return {};
    if (!OutputFile::isStandardOutput(path_)) {
        const QFileInfo info(path_);
        // mkpath makes every missing parent; "-" is skipped because standard output has no folder.
        if (!info.dir().exists() && !QDir().mkpath(info.absolutePath()))
            return path_ + QStringLiteral(": cannot make the folder ") + info.absolutePath();
    }
    OutputFile file;
    // Compact JSON holds no newline inside, so the added '\n' yields exactly one line per entry,
    // which read() splits on.
    const QByteArray line = QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact) + '\n';
    if (file.open(path_, OutputFile::Mode::Shared) && file.write(line) && file.commit())
        return {};
    return file.error();
}

ServiceLog::Reading ServiceLog::read() const
{
    Reading r;
    QFile file(path_);
    if (!file.exists())
        return r;
    if (!file.open(QIODevice::ReadOnly)) {
        r.error = path_ + QStringLiteral(": ") + file.errorString();
        return r;
    }
    while (!file.atEnd()) {
        // Trimming drops the newline and any carriage return; blank lines are skipped and not
        // counted as bad.
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        const auto entry = doc.isObject() ? ServiceEntry::fromJson(doc.object()) : std::nullopt;
        if (entry)
            r.entries.append(*entry);
        else
            ++r.badLines;
    }
    return r;
}

ServiceRecord::ServiceRecord(ServiceLog log, QString port, ServiceEntry::Device device, QString operation)
    : log_(std::move(log))
{
    entry_.program = QCoreApplication::applicationName();
    entry_.version = QStringLiteral(ORVANT_VERSION);
    entry_.user = loginName();
    entry_.host = hostName();
    entry_.port = std::move(port);
    entry_.device = std::move(device);
    entry_.operation = std::move(operation);
}

void ServiceRecord::change(const QString& field, const QJsonValue& before, const QJsonValue& after)
{
    entry_.changes.append({field, before, after});
}

QString ServiceRecord::finish(ServiceEntry::Outcome outcome, const QString& reason)
{
    // Shared by every record in the process: the first failing finish() returns its error, and
    // later failures return empty even for another reason. A success never resets it, and each
    // entry is still attempted.
    static std::atomic<bool> failedBefore{false};
    entry_.time = QDateTime::currentDateTime();
    entry_.outcome = outcome;
    entry_.reason = reason;
    const QString error = log_.append(entry_);
    if (error.isEmpty() || failedBefore.exchange(true))
        return {};
    return error;
}

QString loginName()
{
    // The effective user's account name comes first; $USER is used only when no account entry or
    // name is found.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString hostName()
{
    return QSysInfo::machineHostName();
}

} // namespace orvant
