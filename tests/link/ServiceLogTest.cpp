// The service log: entries read back as written, lines only ever added, and
// several programs appending at once never mix their lines.

#include "link/ServiceLog.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using orvant::ServiceEntry;
using orvant::ServiceLog;

namespace {

// Checks the append-only JSON-lines service log. sampleEntry fills every field of one entry;
// append writes an entry as a single newline-ended line; read parses the file back into entries
// plus a count of lines it could not parse. The tests cover the round trip and the exact key set,
// a cut-off line already in the file, paths that cannot be written, an empty path that turns
// logging off, and eight writer processes sharing one file. ServiceRecord gathers changes and
// details and writes its entry only when finish is called.
ServiceEntry sampleEntry()
{
    ServiceEntry e;
    // A one-hour UTC offset, so the round trip can check that the offset survives and not just the
    // instant; it is written as +01:00.
    e.time = QDateTime(QDate(2026, 12, 13), QTime(9, 30, 5), Qt::OffsetFromUTC, 3600);
    e.program = QStringLiteral("orvant-cli");
    e.version = QStringLiteral("1.2.3");
    e.user = QStringLiteral("tech");
    e.host = QStringLiteral("van-2");
    e.port = QStringLiteral("/dev/ttyUSB0");
    e.device = {QStringLiteral("Axilon"), QStringLiteral("4.10"), QStringLiteral("AX-100-CO"), QStringLiteral("1A2B"),
                QStringLiteral("3C4D")};
    e.operation = QStringLiteral("set");
    e.changes.append({QStringLiteral("alarm"), 200, 250});
    // A null before value, which must read back as null rather than as zero.
    e.changes.append({QStringLiteral("warning"), QJsonValue::Null, 120});
    e.outcome = ServiceEntry::Outcome::Failed;
    e.reason = QStringLiteral("No reply");
    e.details = QJsonObject{{"file", "fw.hex"}};
    return e;
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    // An unreadable file gives an empty array, so a byte comparison against it fails instead of
    // crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ServiceLog, AnEntryReadsBackAsWrittenWithExactlyTheLogKeys)
{
    QTemporaryDir dir;
    // Neither folder exists yet: append has to create both before it can write.
    const ServiceLog log(dir.filePath(QStringLiteral("sub/folder/service-log.jsonl")));
    ASSERT_EQ(log.append(sampleEntry()), QString()); // the folders are made
    const QByteArray line = contentOf(log.path());
    ASSERT_TRUE(line.endsWith('\n'));
    // Exactly one line, ended by a newline, for one entry.
    EXPECT_EQ(line.count('\n'), 1);

    const QJsonObject o = QJsonDocument::fromJson(line).object();
    QStringList keys = o.keys();
    keys.sort();
    // The sorted key list must match exactly, so any extra or missing key fails the test.
    EXPECT_EQ(keys, (QStringList{"changes", "details", "device", "host", "operation", "outcome", "port", "program",
                                 "reason", "time", "user", "version"}));
    EXPECT_EQ(o["time"].toString(), QStringLiteral("2026-12-13T09:30:05+01:00"));
    EXPECT_EQ(o["outcome"].toString(), QStringLiteral("failed"));
    EXPECT_EQ(o["device"].toObject()["part_number"].toString(), QStringLiteral("AX-100-CO"));

    const ServiceLog::Reading r = log.read();
    ASSERT_EQ(r.entries.size(), 1);
    EXPECT_EQ(r.badLines, 0);
    const ServiceEntry& e = r.entries.first();
    // QDateTime equality compares instants only, so the offset is checked on its own on the next
    // line.
    EXPECT_EQ(e.time, sampleEntry().time);
    EXPECT_EQ(e.time.offsetFromUtc(), 3600);
    EXPECT_EQ(e.outcome, ServiceEntry::Outcome::Failed);
    ASSERT_EQ(e.changes.size(), 2);
    EXPECT_EQ(e.changes[0].before.toInt(), 200);
    EXPECT_EQ(e.changes[0].after.toInt(), 250);
    EXPECT_TRUE(e.changes[1].before.isNull());
    EXPECT_EQ(e.details["file"].toString(), QStringLiteral("fw.hex"));
    EXPECT_EQ(e.device.codeChecksum, QStringLiteral("1A2B"));
}

TEST(ServiceLog, LinesAreOnlyAddedAndACutLineDoesNotSwallowTheNext)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.jsonl"));
    const ServiceLog log(path);
    ASSERT_EQ(log.append(sampleEntry()), QString());
    // Another program's entry cut short by a full disk: no line end.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // A fragment with no line end. If the next append did not start on a new line, its entry
        // would join this fragment and both would be unreadable.
        f.write("{\"time\":\"2026-12-13T10:");
    }
    const QByteArray before = contentOf(path);
    ASSERT_EQ(log.append(sampleEntry()), QString());
    const QByteArray after = contentOf(path);
    // The second append only adds bytes after what was there.
    EXPECT_TRUE(after.startsWith(before)); // nothing earlier changed
    const ServiceLog::Reading r = log.read();
    EXPECT_EQ(r.entries.size(), 2);
    // The two whole entries parse, and the fragment alone counts as a bad line.
    EXPECT_EQ(r.badLines, 1);
}

TEST(ServiceLog, ALogThatCannotBeWrittenNamesTheFileAndOffWritesNothing)
{
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("plain"));
    // A plain file where a folder is needed, so the log's folder cannot be made.
    QFile(notAFolder).open(QIODevice::WriteOnly);
    const QString error = ServiceLog(notAFolder + QStringLiteral("/log.jsonl")).append(sampleEntry());
    EXPECT_TRUE(error.startsWith(notAFolder)) << error.toStdString();

    const QString folder = dir.filePath(QStringLiteral("folder"));
    QDir().mkpath(folder);
    // The log path is itself a folder, so the file cannot be opened; the error still starts with
    // the path.
    EXPECT_TRUE(ServiceLog(folder).append(sampleEntry()).startsWith(folder));

    // An empty path turns logging off: append is a no-op that reports no error.
    const ServiceLog off{QString()};
    EXPECT_FALSE(off.enabled());
    EXPECT_EQ(off.append(sampleEntry()), QString());
}

TEST(ServiceLog, EightProgramsAppendingAtOnceNeverMixTheirLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.jsonl"));
    constexpr int kPrograms = 8;
    // 8 programs × 150 entries gives 1200 lines expected in one file.
    constexpr int kEntries = 150;
    std::vector<std::unique_ptr<QProcess>> programs;
    for (int p = 0; p < kPrograms; ++p) {
        programs.push_back(std::make_unique<QProcess>());
        // Each writer gets the shared path, a distinct tag that it stores as the port, and the
        // entry count.
        programs.back()->start(QStringLiteral(SERVICE_LOG_WRITER),
                               {path, QStringLiteral("port%1").arg(p), QString::number(kEntries)});
    }
    for (auto& program : programs) {
        ASSERT_TRUE(program->waitForFinished(60000));
        EXPECT_EQ(program->exitCode(), 0) << program->readAllStandardError().toStdString();
    }
    const ServiceLog::Reading r = ServiceLog(path).read();
    EXPECT_EQ(r.badLines, 0);
    ASSERT_EQ(r.entries.size(), kPrograms * kEntries);
    // Each program's entries are all there, whole, in the order it wrote them.
    std::map<QString, int> next;
    for (const ServiceEntry& e : r.entries) {
        // next counts entries seen per port so far, so each program's sequence must run 0, 1, 2…
        // with no gap, repeat or reordering.
        EXPECT_EQ(e.details["sequence"].toInt(), next[e.port]++);
        // The full 3000-character padding proves no entry was cut by another writer's line.
        EXPECT_EQ(e.details["padding"].toString().size(), 3000);
    }
    EXPECT_EQ(next.size(), static_cast<std::size_t>(kPrograms));
}

} // namespace

namespace {

TEST(ServiceRecord, AnOperationsEntryIsAddedAtItsEndAndAnUnwritableLogWarnsOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.jsonl"));
    // Arguments: the log, the port, the device, the operation.
    orvant::ServiceRecord record(ServiceLog(path), QStringLiteral("/dev/ttyS0"), sampleEntry().device,
                                 QStringLiteral("set"));
    record.change(QStringLiteral("alarm"), 200, 250);
    record.details()[QStringLiteral("confirmed")] = true;
    // Changes and details stay in memory until finish.
    EXPECT_FALSE(QFile::exists(path)); // nothing before the end
    EXPECT_EQ(record.finish(ServiceEntry::Outcome::Done), QString());
    const ServiceLog::Reading r = ServiceLog(path).read();
    ASSERT_EQ(r.entries.size(), 1);
    const ServiceEntry& e = r.entries.first();
    EXPECT_EQ(e.port, QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(e.device.model, QStringLiteral("Axilon"));
    EXPECT_EQ(e.version, QStringLiteral(ORVANT_VERSION));
    EXPECT_FALSE(e.user.isEmpty());
    EXPECT_EQ(e.outcome, ServiceEntry::Outcome::Done);
    EXPECT_TRUE(e.details[QStringLiteral("confirmed")].toBool());
    // The record stamps the current time itself; a minute of slack allows for slow runs.
    EXPECT_LE(qAbs(e.time.secsTo(QDateTime::currentDateTime())), 60);

    // A path under a regular file, which can never be created.
    const ServiceLog unwritable(dir.filePath(QStringLiteral("log.jsonl/inside")));
    orvant::ServiceRecord first(unwritable, {}, {}, QStringLiteral("set"));
    orvant::ServiceRecord second(unwritable, {}, {}, QStringLiteral("set"));
    EXPECT_FALSE(first.finish(ServiceEntry::Outcome::Done).isEmpty());
    // A second record on the same unwritable log gets an empty string, so the failure is reported
    // only once.
    EXPECT_EQ(second.finish(ServiceEntry::Outcome::Done), QString());
}

} // namespace
