#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace orvant {

// The service log: one JSON line for every operation that wrote to a
// detector, from the window or the command line, so a site can show who
// changed what on its safety equipment and when. Lines are only ever added:
// several programs may append at once, and nothing in ORVANT rewrites or
// shortens the file.
struct ServiceEntry {
    enum class Outcome { Done, Failed, Interrupted };
    struct Device {
        QString model;
        QString version;
        QString partNumber;
        QString codeChecksum;
        QString dataChecksum;
    };
    struct Change {
        QString field;
        QJsonValue before; // null when it was not known
        QJsonValue after;
    };

    QDateTime time;
    QString program;
    QString version;
    QString user;
    QString host;
    QString port;
    Device device; // as read before the change
    QString operation; // lower_snake_case: "set", "auto_span", "firmware_program" ...
    QList<Change> changes;
    Outcome outcome = Outcome::Done;
    QString reason;
    QJsonObject details; // what the operation adds: a file and its SHA-256, a range, steps

    // The line's object, with exactly the log's keys.
    QJsonObject toJson() const;
    // An entry read back; nullopt for a line that is no entry of this log.
    static std::optional<ServiceEntry> fromJson(const QJsonObject& object);
};

QString outcomeName(ServiceEntry::Outcome outcome);

// An entry's changes as one line, "alarm 200 -> 250, warning 100 -> 120", with
// `arrow` between before and after ("->" on a terminal, an arrow in the window);
// a value not known reads "?".
QString changesText(const ServiceEntry& entry, const QString& arrow);
// A logged or compared value as a line shows it: a number as a number, a text
// as it is, yes/no, and `missing` for null.
QString changeValueText(const QJsonValue& value, const QString& missing = QStringLiteral("?"));

class ServiceLog {
public:
    // $XDG_DATA_HOME/orvant/service-log.jsonl, or the per-user setting
    // ServiceLog/Path where one is stored.
    static QString defaultPath();

    // An empty path turns the log off (--no-service-log).
    explicit ServiceLog(QString path = defaultPath()) : path_(std::move(path)) {}
    const QString& path() const { return path_; }
    bool enabled() const { return !path_.isEmpty(); }

    // Adds the entry as one line (its folder made when missing). Empty when it
    // was written or the log is off; else "<file>: <reason>". The caller warns
    // once per run and goes on: a log that cannot be written never stops work.
    QString append(const ServiceEntry& entry) const;

    struct Reading {
        QList<ServiceEntry> entries;
        int badLines = 0; // lines that are no entry (a cut line, another program's text)
        QString error;    // "<file>: <reason>" when the file could not be read
    };
    // Every entry of the log in file order; a log not made yet has none.
    Reading read() const;

private:
    QString path_;
};

// One operation's entry, gathered while the operation runs and added to the
// log when it ends: the program, its version, the user and the host are this
// process's own, the time is the end's.
class ServiceRecord {
public:
    ServiceRecord(ServiceLog log, QString port, ServiceEntry::Device device, QString operation);

    void change(const QString& field, const QJsonValue& before, const QJsonValue& after);
    QJsonObject& details() { return entry_.details; }
    const ServiceEntry& entry() const { return entry_; }

    // Adds the entry. Empty when it was written, or when an earlier entry of
    // this run already failed to be written (a log that cannot be written is
    // reported once per run); else "<file>: <reason>" to show as a warning.
    [[nodiscard]] QString finish(ServiceEntry::Outcome outcome, const QString& reason = {});

private:
    ServiceLog log_;
    ServiceEntry entry_;
};

// The login name and the host name recorded in each entry.
QString loginName();
QString hostName();

} // namespace orvant
