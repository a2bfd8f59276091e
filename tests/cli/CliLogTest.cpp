// orvant-cli log as a program: the service log's entries read back, filtered.

#include "link/ServiceLog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using orvant::ServiceEntry;
using orvant::ServiceLog;

namespace {

struct CliRun {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Each test gets its own temporary folder, and logPath lies inside it, so the program only ever
// sees an empty log or one the test made.
struct CliLog : ::testing::Test {
    QTemporaryDir dir;
    QString logPath = dir.filePath(QStringLiteral("service-log.jsonl"));

    CliRun cli(const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        // --service-log always comes first with the fixture's path, so no run touches a log
        // outside the temporary folder.
        p.start(QStringLiteral(ORVANT_CLI), QStringList{QStringLiteral("--service-log"), logPath} + args);
        CliRun r;
        // On a timeout the run keeps code -1 and empty output, which fails every check that
        // expects 0 or 2.
        if (!p.waitForFinished(30000))
            return r;
        r.code = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    // Appends one entry through ServiceLog itself, at 08:00 UTC+1 on the given day, with one
    // change of alarm from 200 to alarmAfter. The distinct alarmAfter values let alarmsListed tell
    // the entries apart.
    void add(const QString& day, const QString& port, const QString& model, int alarmAfter)
    {
        ServiceEntry e;
        e.time = QDateTime::fromString(day + QStringLiteral("T08:00:00+01:00"), Qt::ISODate);
        e.program = QStringLiteral("orvant-cli");
        e.user = QStringLiteral("tech");
        e.port = port;
        e.device.model = model;
        e.operation = QStringLiteral("set");
        e.changes.append({QStringLiteral("alarm"), 200, alarmAfter});
        ASSERT_EQ(ServiceLog(logPath).append(e), QString());
    }

    // The `details.after` of each entry listed by `log --json ARGS`.
    std::vector<int> alarmsListed(const QStringList& args)
    {
        const CliRun r = cli(QStringList{QStringLiteral("--json"), QStringLiteral("log")} + args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        std::vector<int> alarms;
        // Takes the first change's after value of each listed entry, so the vector keeps the order
        // the program lists them in.
        for (const QJsonValue& v : QJsonDocument::fromJson(r.out).array())
            alarms.push_back(v.toObject()["changes"].toArray()[0].toObject()["after"].toInt());
        return alarms;
    }
};

// Compares each listed object with the matching raw line of the log file, so the listing may add,
// drop or reorder nothing.
TEST_F(CliLog, JsonGivesTheEntriesAsTheyStandInTheLog)
{
    add(QStringLiteral("2026-12-01"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("Axilon"), 210);
    add(QStringLiteral("2026-12-11"), QStringLiteral("/dev/ttyUSB1"), QStringLiteral("Gorvane"), 220);
    const CliRun r = cli({QStringLiteral("--json"), QStringLiteral("log")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonArray listed = QJsonDocument::fromJson(r.out).array();
    QFile f(logPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // trimmed drops the final newline, so split yields no empty last element to upset the size
    // check.
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    ASSERT_EQ(listed.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(listed[i].toObject(), QJsonDocument::fromJson(lines[i]).object());
}

TEST_F(CliLog, FiltersBySinceByPortAndByModel)
{
    add(QStringLiteral("2026-12-01"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("Axilon"), 210);
    add(QStringLiteral("2026-12-11"), QStringLiteral("/dev/ttyUSB1"), QStringLiteral("Gorvane"), 220);
    add(QStringLiteral("2026-12-12"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("Gorvane"), 230);
    EXPECT_EQ(alarmsListed({}), (std::vector<int>{210, 220, 230}));
    // A bare date keeps the entries from that day on: the one from 11 December at 08:00 is listed,
    // the one from 1 December is not.
    EXPECT_EQ(alarmsListed({"--since", "2026-12-11"}), (std::vector<int>{220, 230}));
    // A full timestamp at midnight UTC+1 on 12 December leaves only the 08:00 entry of that day,
    // alarm 230.
    EXPECT_EQ(alarmsListed({"--since", "2026-12-12T00:00:00+01:00"}), (std::vector<int>{230}));
    // ttyUSB0 matches /dev/ttyUSB0, and the lowercase model gorvane matches Gorvane, as the
    // expected lists show.
    EXPECT_EQ(alarmsListed({"--port", "ttyUSB0"}), (std::vector<int>{210, 230}));
    EXPECT_EQ(alarmsListed({"--model", "gorvane"}), (std::vector<int>{220, 230}));

    const CliRun table = cli({QStringLiteral("log"), QStringLiteral("--model"), QStringLiteral("Axilon")});
    EXPECT_EQ(table.code, 0);
    // Without --json the table shows each change as the field, its before value, an arrow and its
    // after value.
    EXPECT_TRUE(table.out.contains("alarm 200 -> 210")) << table.out.toStdString();
    EXPECT_FALSE(table.out.contains("Gorvane"));
}

TEST_F(CliLog, ABadDateIsUsageAndNoLogYetIsEmpty)
{
    // An unreadable --since date is bad usage, exit code 2.
    EXPECT_EQ(cli({QStringLiteral("log"), QStringLiteral("--since"), QStringLiteral("yesterday")}).code, 2);
    // With no log file yet, the JSON listing is an empty array and the run still exits 0.
    EXPECT_EQ(alarmsListed({}), std::vector<int>{});
    EXPECT_FALSE(QFile::exists(logPath)); // reading never makes the log
}

} // namespace
