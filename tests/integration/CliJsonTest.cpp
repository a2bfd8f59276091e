// What orvant-cli --json prints when a command fails: one JSON document on
// stdout (a stream's failure object as its last line), with the reason and
// the exit status, and whatever the command had found before it failed.

#include "Programs.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return f.fileName();
}

// Stdout as one JSON document: the whole of it must parse, with nothing before
// or after the one value.
QJsonDocument oneDocument(const QString& out, QString& why)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(out.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        why = error.errorString() + QStringLiteral(" at ") + QString::number(error.offset);
    return doc;
}

TEST(CliJson, EveryFailingCommandPrintsOneDocument)
{
    QTemporaryDir dir;
    const QString missing = QStringLiteral("/dev/orvant-no-such-port");
    const QString badDriver = writeFile(dir, "tail.pch", ":02F7FE00AABBA4\r\n");
    const QString cfg = writeFile(dir, "locked.cfg", "DP=\r\n");
    const QString out = dir.filePath("out");
    struct Case {
        QStringList args;
        int exit;
    };
    const Case cases[] = {
        {{"ports", "extra"}, 2},
        {{"frobnicate"}, 2},
        {{"--port", missing, "identify"}, 1},
        {{"--port", missing, "peek", "8C"}, 1},
        {{"--simulate", "axilon", "peek", "XYZ"}, 2},
        {{"--simulate", "axilon", "set", "zero", "51"}, 2},
        {{"--simulate", "axilon", "set", "zero", "x"}, 2},
        {{"--port", missing, "set", "zero", "5"}, 1},
        {{"--simulate", "axilon", "autospan", "19"}, 2},
        {{"--simulate", "axilon", "autospan", "20", "--tolerance", "101"}, 2},
        {{"--simulate", "axilon", "autospan", "160"}, 1}, // out of reach
        {{"--simulate", "gorvane", "set-delay"}, 1},
        {{"--simulate", "echilon", "tmod"}, 1},
        {{"--port", missing, "firmware", "verify", dir.filePath("none.hex")}, 1},
        {{"--simulate", "gorvane", "--config", cfg, "firmware", "upload", out + ".hex"}, 1},
        {{"--simulate", "gorvane", "--config", cfg, "driver", "read", out + ".pch"}, 1},
        {{"driver", "check", badDriver}, 1}, // prints its table, then fails
        {{"lintable", "--step", "19", "0:0", "100:100"}, 2},
        {{"--port", missing, "logger", "status"}, 1},
        {{"--port", missing, "logger", "download", out + ".csv"}, 1},
        {{"firmware", "load", dir.filePath("none.hex")}, 1},
        {{"--port", missing, "firmware", "program", dir.filePath("none.hex")}, 1},
        {{"--port", missing, "driver", "install", badDriver}, 1},
    };
    QList<Case> all(std::begin(cases), std::end(cases));
    for (const char* action : {"params", "erase", "restore", "reset", "sync-clock", "suspend", "resume"})
        all.append({{"--port", missing, "--yes", "logger", QLatin1String(action)}, 1});
    for (const Case& c : all) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = cli(QStringList{"--json"} + c.args);
        EXPECT_EQ(r.code, c.exit) << r.err.toStdString();
        QString why;
        const QJsonDocument doc = oneDocument(r.out, why);
        ASSERT_TRUE(doc.isObject()) << why.toStdString() << "\n" << r.out.toStdString();
        EXPECT_EQ(doc.object()["exit"].toInt(-1), r.code);
        EXPECT_FALSE(doc.object()["error"].toString().isEmpty());
    }

    // The streams: a JSON object a line, the failure object the last.
    for (const QStringList& args : {QStringList{"--port", missing, "live", "--samples", "2"},
                                    QStringList{"--port", missing, "capture", out + ".cap", "--samples", "2"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Result r = cli(QStringList{"--json"} + args);
        EXPECT_EQ(r.code, 1);
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        const QJsonObject last = QJsonDocument::fromJson(lines.last().toUtf8()).object();
        EXPECT_EQ(last["exit"].toInt(), 1) << r.out.toStdString();
        EXPECT_FALSE(last["error"].toString().isEmpty());
    }
}

TEST(CliJson, TheFailureObjectCarriesWhatWasFound)
{
    // The emulated sensor cannot read 160 at any span: the search ends with
    // the span at its maximum and the reading short of the target.
    const Result span = cli({"--json", "--simulate", "axilon", "autospan", "160"});
    EXPECT_EQ(span.code, 1);
    const QJsonObject o = QJsonDocument::fromJson(span.out.toUtf8()).object();
    EXPECT_EQ(o["exit"].toInt(), 1);
    EXPECT_EQ(o["pass"], QJsonValue(false)) << span.out.toStdString();
    EXPECT_EQ(o["target"].toDouble(), 160);
    EXPECT_EQ(o["span"].toDouble(), 255);
    EXPECT_TRUE(o["reading"].isDouble());
    EXPECT_TRUE(o["span"].isDouble());
    EXPECT_EQ(o["tolerance"].toDouble(), 10);

    // A driver table that checks bad: its rows stand in the failure object.
    QTemporaryDir dir;
    const Result check = cli({"--json", "driver", "check", writeFile(dir, "tail.pch", ":02F7FE00AABBA4\r\n")});
    const QJsonObject c = QJsonDocument::fromJson(check.out.toUtf8()).object();
    EXPECT_EQ(c["exit"].toInt(), 1);
    EXPECT_EQ(c["rows"].toArray().size(), 30) << check.out.toStdString();
}

TEST(CliJson, SeveralPortsPrintOneDocument)
{
    const Result r = cli({"--json", "--port", "/dev/orvant-none-1", "--port", "/dev/orvant-none-2", "identify"});
    EXPECT_EQ(r.code, 1);
    QString why;
    const QJsonDocument doc = oneDocument(r.out, why);
    ASSERT_TRUE(doc.isArray()) << why.toStdString() << "\n" << r.out.toStdString();
    ASSERT_EQ(doc.array().size(), 2);
    for (const QJsonValue& port : doc.array()) {
        EXPECT_EQ(port.toObject()["exit"].toInt(), 1);
        EXPECT_FALSE(port.toObject()["error"].toString().isEmpty());
    }
}

TEST(CliJson, HelpAndVersionAreJsonToo)
{
    for (const char* option : {"--version", "--help"}) {
        const Result r = cli({"--json", QLatin1String(option)});
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(QJsonDocument::fromJson(r.out.toUtf8()).isObject()) << r.out.toStdString();
    }
}

} // namespace
