// Whole programs: orvant-sim serves a detector on a pseudo-terminal and
// orvant-cli talks to it through the real serial port code.
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Served {
    QProcess sim;
    QString path;

    bool start(const QString& model, const QStringList& extra = {})
    {
        sim.start(QStringLiteral(ORVANT_SIM), QStringList{"--model", model} + extra);
        if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000))
            return false;
        path = QString::fromLocal8Bit(sim.readLine()).trimmed();
        return !path.isEmpty();
    }
    ~Served()
    {
        sim.terminate();
        if (!sim.waitForFinished(3000))
            sim.kill();
    }
};

struct Result {
    int code;
    QString out;
    QString err;
};

Result cli(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(ORVANT_CLI), args);
    EXPECT_TRUE(p.waitForFinished(20000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

} // namespace

TEST(Pty, PeekThroughARealSerialPort)
{
    Served served;
    ASSERT_TRUE(served.start("gorvane"));
    const Result r = cli({"--port", served.path, "peek", "FFFE"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "F6\n");

    const Result json = cli({"--port", served.path, "--json", "peek", "F602"});
    EXPECT_EQ(json.code, 0) << json.err.toStdString();
    EXPECT_EQ(json.out, "{\"address\":\"F602\",\"value\":\"08\"}\n");
}

TEST(Pty, LinkedPathAndDeadDevice)
{
    QTemporaryDir dir;
    const QString link = dir.filePath("detector");
    Served served;
    ASSERT_TRUE(served.start("axilon", {"--link", link, "--fault", "drop:ack:p1"}));
    const Result r = cli({"--port", link, "peek", "8C"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains("Error during read")) << r.err.toStdString();
}

TEST(Pty, UsageAndPortErrors)
{
    const Result bad = cli({"peek"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.err.contains("usage:"));
    EXPECT_EQ(cli({"--simulate", "nonsense", "peek", "FFFE"}).code, 2);
    EXPECT_EQ(cli({"--simulate", "axilon", "peek", "10000"}).code, 2);

    QTemporaryDir dir;
    const Result missing = cli({"--port", dir.filePath("none"), "peek", "FFFE"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains("Error accessing " + dir.filePath("none"))) << missing.err.toStdString();
}
