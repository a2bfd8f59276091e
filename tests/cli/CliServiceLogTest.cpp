// orvant-cli's changes to a detector leave their entries in the service log.

#include "link/ServiceLog.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using orvant::ServiceEntry;
using orvant::ServiceLog;

namespace {

struct Ran {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Each test gets its own temporary folder holding logPath, so entries() sees only what this test's
// runs wrote.
struct CliServiceLog : ::testing::Test {
    QTemporaryDir dir;
    QString logPath = dir.filePath(QStringLiteral("service-log.jsonl"));

    // The log path is a separate argument so a test can point it at a place where nothing can be
    // written.
    Ran cli(const QString& model, const QStringList& args, const QString& log)
    {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(ORVANT_CLI),
                QStringList{QStringLiteral("--simulate"), model, QStringLiteral("--service-log"), log} + args);
        Ran r;
        // On a timeout the run keeps code -1, which fails every check expecting 0.
        if (!p.waitForFinished(60000))
            return r;
        r.code = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
    // Reads the entries back through ServiceLog, the same class the tests in the log listing suite
    // write with.
    QList<ServiceEntry> entries() const { return ServiceLog(logPath).read().entries; }
};

TEST_F(CliServiceLog, EachChangeLeavesOneEntryWithItsBeforeAndAfter)
{
    // The four runs share one log in order, so entries 0 to 2 follow the three changing commands,
    // and a count of 3 shows identify left none.
    ASSERT_EQ(cli("axilon", {"set", "alarm", "30"}, logPath).code, 0);
    // autospan targets 100 with --tolerance 100; the checks below expect the span it found to be
    // 100.
    ASSERT_EQ(cli("axilon", {"autospan", "100", "--tolerance", "100"}, logPath).code, 0);
    ASSERT_EQ(cli("gorvane", {"--yes", "logger", "erase", "--fast"}, logPath).code, 0);
    ASSERT_EQ(cli("axilon", {"identify"}, logPath).code, 0); // reads only: no entry

    const QList<ServiceEntry> e = entries();
    ASSERT_EQ(e.size(), 3);
    EXPECT_EQ(e[0].operation, QStringLiteral("set"));
    EXPECT_EQ(e[0].program, QStringLiteral("orvant-cli"));
    EXPECT_EQ(e[0].device.model, QStringLiteral("Axilon"));
    ASSERT_EQ(e[0].changes.size(), 1);
    EXPECT_EQ(e[0].changes[0].field, QStringLiteral("alarm"));
    // 120 is the alarm value the emulated Axilon starts with, before this run sets 30.
    EXPECT_EQ(e[0].changes[0].before.toInt(), 120); // the emulated Axilon's alarm
    EXPECT_EQ(e[0].changes[0].after.toInt(), 30);
    EXPECT_EQ(e[0].outcome, ServiceEntry::Outcome::Done);

    EXPECT_EQ(e[1].operation, QStringLiteral("auto_span"));
    EXPECT_EQ(e[1].changes[0].field, QStringLiteral("span"));
    EXPECT_EQ(e[1].changes[0].before.toInt(), 100);
    // details carries the calibration record: as_found, as_left and a non-empty steps array.
    // as_left's span must equal the change's after value.
    const QJsonObject calibration = e[1].details;
    EXPECT_EQ(calibration[QStringLiteral("as_found")].toObject()[QStringLiteral("span")].toInt(), 100);
    EXPECT_EQ(calibration[QStringLiteral("as_left")].toObject()[QStringLiteral("span")], e[1].changes[0].after);
    EXPECT_FALSE(calibration[QStringLiteral("steps")].toArray().isEmpty());

    EXPECT_EQ(e[2].operation, QStringLiteral("logger_erase"));
    EXPECT_EQ(e[2].device.model, QStringLiteral("Gorvane"));
    EXPECT_EQ(e[2].outcome, ServiceEntry::Outcome::Done);
}

TEST_F(CliServiceLog, ALogThatCannotBeWrittenWarnsOnceAndTheChangeStillSucceeds)
{
    const QString plain = dir.filePath(QStringLiteral("plain"));
    // plain is a file, so plain/log.jsonl has no folder to be made in and every write of the log
    // fails.
    QFile(plain).open(QIODevice::WriteOnly); // a file where the log's folder should be
    const Ran r = cli("axilon", {"--json", "set", "alarm", "30"}, plain + QStringLiteral("/log.jsonl"));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The failure is warned about exactly once, and the change's own JSON result still reaches
    // stdout with exit code 0.
    EXPECT_EQ(r.err.count("The service log could not be written"), 1) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("\"alarm\":30")) << r.out.toStdString();

    // --no-service-log writes nothing even though logPath is writable.
    EXPECT_EQ(cli("axilon", {"--no-service-log", "set", "alarm", "30"}, logPath).code, 0);
    EXPECT_FALSE(QFile::exists(logPath));
}

TEST_F(CliServiceLog, AutoSpanWritesItsCertificateAsPdfAndHtml)
{
    const QString html = dir.filePath(QStringLiteral("cert.html"));
    const QString pdf = dir.filePath(QStringLiteral("cert.pdf"));
    // The certificate's format follows the extension: .html gives a page here, .pdf a file
    // starting with the %PDF- header.
    ASSERT_EQ(cli("axilon", {"autospan", "100", "--tolerance", "100", "--certificate", html}, logPath).code, 0);
    ASSERT_EQ(cli("axilon", {"autospan", "100", "--tolerance", "100", "--certificate", pdf}, logPath).code, 0);
    QFile h(html);
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(h.readAll());
    // entries().first() is the first autospan run, the one that wrote the HTML page.
    const ServiceEntry run = entries().first();
    const QJsonObject asLeft = run.details[QStringLiteral("as_left")].toObject();
    // The page shows the run the log recorded: as found, as left, the result.
    EXPECT_TRUE(page.contains(QStringLiteral("span %1").arg(asLeft[QStringLiteral("span")].toInt())));
    // span 100 is the as-found value, the span the emulated Axilon held before the run.
    EXPECT_TRUE(page.contains(QStringLiteral("span 100")));
    EXPECT_TRUE(page.contains(QStringLiteral("PASS")));
    QFile p(pdf);
    ASSERT_TRUE(p.open(QIODevice::ReadOnly));
    EXPECT_TRUE(p.readAll().startsWith("%PDF-"));
}

} // namespace
