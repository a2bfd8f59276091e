// orvant-cli's device commands in-process against the emulator, where the
// device can be made to fail one particular read.

#include "CliKit.h"

#include "cli/Cli.h"
#include "logger/PackedTime.h"
#include "sim/SimLogger.h"
#include "sim/SimPort.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace orvant;

namespace {

struct CliResult {
    int code = -1;
    QByteArray out;
    QByteArray err;
    QJsonObject json;    // the object printed on success
    QJsonObject failure; // the keys of the failure object besides "error" and "exit"
    QByteArray lastErrLine() const { return err.trimmed().split('\n').last(); }
};

struct CliDevice : ::testing::Test {
    QTemporaryDir dir;

    // orvant-cli --json ARGS on the emulated `model`, after `prepare` has set the device up.
    CliResult cli(const QStringList& args, const QString& model, const std::function<void(SimDevice&)>& prepare)
    {
        cli::Options options;
        options.simulate = model;
        options.config = dir.filePath("orvant.cfg");
        options.json = true;
        options.yes = yes;
        cli::Session session(options);
        EXPECT_TRUE(session.openDevice());
        auto* sim = dynamic_cast<SimPort*>(session.link().port());
        if (!sim)
            return {};
        sim->device().setLiveFrozen(true);
        prepare(sim->device());
        device = &sim->device();

        CliResult r;
        clitest::Capture capture;
        cli::Options parsedOptions;
        cli::Args parsed;
        const cli::CommandSpec* command = nullptr;
        if (!cli::parseArguments(QStringList{"orvant-cli"} + args, parsedOptions, parsed, command))
            r.code = cli::kUsage;
        else
            r.code = command->run(session, parsed);
        if (r.code == cli::kSuccess)
            session.out().flush();
        capture.end(r.out, r.err);
        r.json = QJsonDocument::fromJson(r.out).object();
        r.failure = session.out().failure();
        device = nullptr;
        return r;
    }
    SimDevice* device = nullptr;
    bool yes = false; // --yes: questions answered before they are asked
};

// A read handler that answers every address but `bad` (and `bad` only once
// `armed` says so) the way the device does.
SimDevice::CommandHandler readsFailingAt(int bad, std::function<bool()> armed = [] { return true; })
{
    return [bad, armed](SimDevice& d, std::uint8_t c2, std::uint8_t c3, SimTime at) {
        const auto address = static_cast<std::uint16_t>(c2 * 256 + c3);
        const std::uint8_t v = d.readMemory(address, at);
        // A wrong complement: the link counts the read as failed.
        if (address == bad && armed())
            return std::vector<std::uint8_t>{v, v};
        return std::vector<std::uint8_t>{v, static_cast<std::uint8_t>(255 - v)};
    };
}

} // namespace

TEST_F(CliDevice, SetSaysWhenOnlyTheConfirmingReadFailed)
{
    const CliResult stored = cli({"set", "alarm", "150"}, "axilon", [](SimDevice&) {});
    EXPECT_EQ(stored.code, 0) << stored.err.constData();
    EXPECT_EQ(stored.json["written"].toBool(), true);
    EXPECT_EQ(stored.json["alarm"].toInt(), 150);
    EXPECT_EQ(stored.json["display"].toObject()["alarm"].toString(), "150");

    // The device takes the value, then the read of its data checksum fails.
    bool written = false;
    const CliResult r = cli({"set", "alarm", "120"}, "axilon", [&](SimDevice& d) {
        d.setCommandHandler(1, [&written](SimDevice& dev, std::uint8_t c2, std::uint8_t c3, SimTime) {
            dev.writeSetting(c2, c3);
            written = true;
            return std::vector<std::uint8_t>{c2, c3};
        });
        d.setCommandHandler(0, readsFailingAt(0x8F, [&written] { return written; }));
    });
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.lastErrLine(), "written; confirming read failed: Error during read");
    EXPECT_EQ(r.failure["written"].toBool(), true);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
}

// What set prints comes from the write's result: the value read back after it,
// in the setting's own form (a mask as the window's hex), and the outcome as a word.
TEST_F(CliDevice, SetPrintsTheValueReadBack)
{
    struct Case {
        QStringList args;
        const char* key;
        QJsonValue value;
        const char* shown;
    };
    const Case cases[] = {
        {{"set", "c-mask", "1a"}, "c_mask", "1A", "1A"},
        {{"set", "warning", "40"}, "warning", 40, "40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliResult r = cli(c.args, "axilon", [](SimDevice&) {});
        ASSERT_EQ(r.code, 0) << r.err.constData();
        EXPECT_EQ(r.json["outcome"].toString(), "written");
        EXPECT_EQ(r.json[QLatin1String(c.key)], c.value);
        EXPECT_EQ(r.json["read_back"], c.value);
        EXPECT_EQ(r.json["requested"], c.value);
        EXPECT_EQ(r.json["display"].toObject()[QLatin1String(c.key)].toString(), QLatin1String(c.shown));
        EXPECT_EQ(r.json["data_checksum"].toString().size(), 2);
    }
}

// Where the window carries on with "???" and "G?", the CLI fails and names
// what it could not read.
TEST_F(CliDevice, IdentificationThatCouldNotReadEverythingFails)
{
    const CliResult r = cli({"identify"}, "gorvane", [](SimDevice& d) { d.setCommandHandler(0, readsFailingAt(0xF704)); });
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.lastErrLine(), "Identification incomplete: could not read the gas, gas code");
    EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();

    const CliResult live = cli({"live"}, "axilon", [](SimDevice& d) {
        const int base = d.peek(0xFFFE) * 256 + d.peek(0xFFFF);
        d.setCommandHandler(0, readsFailingAt(base + 7, [n = 0]() mutable { return ++n > 1; }));
    });
    EXPECT_EQ(live.code, 1);
    EXPECT_EQ(live.lastErrLine(), "Identification incomplete: could not read the gas curve");

    // The model commands identify the same way before they change anything.
    for (const QStringList& args : {QStringList{"autospan", "100"}, QStringList{"tmod"}}) {
        const CliResult m = cli(args, "gorvane", [](SimDevice& d) { d.setCommandHandler(0, readsFailingAt(0xF704)); });
        EXPECT_EQ(m.code, 1) << args.join(' ').toStdString();
        EXPECT_EQ(m.lastErrLine(), "Identification incomplete: could not read the gas, gas code");
    }
}

// JSON numbers are the values identification read, never their display texts
// read back ("2,000" is the Echilon's range 2000); each model's own panel values
// stand beside them, as the window's Spec panel shows them.
TEST_F(CliDevice, IdentifyGivesTheValuesAndTheModelsOwn)
{
    struct Case {
        const char* model;
        const char* key;
        QJsonValue value;
        const char* shown;
    };
    const Case cases[] = {
        {"echilon", "range", 2000, "2,000"},
        {"echilon", "bdl", 37, "37"},
        {"echilon", "bsl", 300, "300"},
        {"gorvane", "range", 500, "500"},
        {"gorvane", "resolution", 0.1, "0.1"},
        {"gorvane", "tma", "7D", "7D"},
        {"gorvane", "tmod", -0.1, "-0.1%"},
        {"gorvane", "comms_resolution", 128, "128"},
        {"bexilon", "resolution", 8, "8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.key);
        const CliResult r = cli({"identify"}, QLatin1String(c.model), [](SimDevice&) {});
        ASSERT_EQ(r.code, 0) << r.err.constData();
        EXPECT_EQ(r.json[QLatin1String(c.key)], c.value) << r.out.constData();
        EXPECT_EQ(r.json["display"].toObject()[QLatin1String(c.key)].toString(), QLatin1String(c.shown));
    }
    // Only the model's own panel: no sonic delays on a Gorvane, no clock on an Echilon.
    const CliResult echilon = cli({"identify"}, "echilon", [](SimDevice&) {});
    EXPECT_FALSE(echilon.json.contains("tma"));
    const CliResult gorvane = cli({"identify"}, "gorvane", [](SimDevice&) {});
    EXPECT_FALSE(gorvane.json.contains("bdl"));
}

// A value the model's limits refuse is a bad value on the command line: exit 2.
TEST_F(CliDevice, SetOutsideTheLimitsIsBadUsage)
{
    const CliResult r = cli({"set", "zero", "51"}, "axilon", [](SimDevice&) {});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.lastErrLine(), "Refused: zero 51 is outside 0-50 (decimal) for the Axilon");
    EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
}

// Each logger action reaches the emulated logger and says what it did; a
// refused command is a failure with the logger's own text.
TEST_F(CliDevice, LoggerActionsReachTheLogger)
{
    yes = true;
    std::shared_ptr<SimLogger> logger;
    const auto withLogger = [&logger](const std::function<void(SimLogger&)>& set) {
        return [&logger, set](SimDevice& d) {
            SimLoggerOptions options;
            options.fill = 5 * 14; // five full records
            logger = installSimLogger(d, options);
            set(*logger);
        };
    };
    const auto nothing = [](SimLogger&) {};

    CliResult r = cli({"logger", "suspend"}, "gorvane", withLogger(nothing));
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_TRUE(logger->suspended());

    r = cli({"logger", "resume"}, "gorvane", withLogger([](SimLogger& l) { l.setSuspended(true); }));
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_FALSE(logger->suspended());

    r = cli({"logger", "suspend"}, "gorvane", withLogger([](SimLogger& l) {
                l.addFault({SimLoggerCommand::Suspend, SimLoggerFaultAction::Fail, 1, 0.0});
            }));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.lastErrLine(), "Pause attempt failed.") << "its reply never came";

    r = cli({"logger", "erase", "--fast"}, "gorvane", withLogger(nothing));
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.json["status"].toString(), "Logger memory erased.");
    EXPECT_EQ(logger->record(0)[1], 0) << "the first record holds no cells";
    EXPECT_EQ(logger->record(1)[1], 14) << "a fast erase leaves the others";

    r = cli({"logger", "erase"}, "gorvane", withLogger(nothing));
    EXPECT_EQ(r.code, 0) << r.err.constData();
    for (int record = 0; record < 5; ++record)
        EXPECT_EQ(logger->record(record)[1], 0) << record;

    r = cli({"logger", "restore"}, "gorvane", withLogger([](SimLogger& l) { l.setMemory(19, 0x01); }));
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.json["status"].toString(), "Default settings restored okay.");
    EXPECT_EQ(logger->memory(19), 0x3C) << "the factory rate";

    r = cli({"logger", "reset"}, "gorvane", withLogger(nothing));
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(logger->resets(), 1);

    r = cli({"logger", "sync-clock"}, "gorvane", withLogger([](SimLogger& l) { l.unsetClock(SimClock::now()); }));
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_NE(logger->dateWordAt(SimClock::now()), 0) << "the clock was set";
    EXPECT_FALSE(r.json["clock"].toString().isEmpty());

    r = cli({"logger", "params"}, "gorvane", withLogger([](SimLogger& l) { l.setMemory(19, 0x2A); }));
    EXPECT_EQ(r.code, 0) << r.err.constData();
    const QString block = r.json["block"].toString();
    ASSERT_EQ(block.size(), 128) << block.toStdString();
    EXPECT_EQ(block.mid(2 * 19, 2), "2A");
}

// Erase destroys every record: without --yes it is not done. Records are
// numbered from 1 in the texts and in JSON alike.
TEST_F(CliDevice, LoggerEraseAsksFirst)
{
    std::shared_ptr<SimLogger> logger;
    const auto withLogger = [&logger](const std::function<void(SimLogger&)>& set) {
        return [&logger, set](SimDevice& d) {
            SimLoggerOptions options;
            options.fill = 5 * 14;
            logger = installSimLogger(d, options);
            set(*logger);
        };
    };
    for (const QStringList& args : {QStringList{"logger", "erase"}, QStringList{"logger", "erase", "--fast"}}) {
        const CliResult r = cli(args, "gorvane", withLogger([](SimLogger&) {}));
        EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
        EXPECT_EQ(r.lastErrLine(), "Erase cancelled.");
        EXPECT_EQ(r.failure["status"].toString(), "Erase cancelled.");
        EXPECT_EQ(logger->record(0)[1], 14) << "nothing erased";
        EXPECT_FALSE(logger->suspended());
    }

    yes = true;
    // The flag pair, then records 1, 2, 3: the fifth write (record 4) fails.
    const CliResult r = cli({"logger", "erase"}, "gorvane", withLogger([](SimLogger& l) {
                                l.addFault({SimLoggerCommand::Write, SimLoggerFaultAction::Fail, 5, 0.0});
                            }));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.lastErrLine(), "Erase incomplete: 1 record not erased (4).");
    EXPECT_EQ(r.failure["skipped_records"].toArray(), QJsonArray{4});
    EXPECT_EQ(r.failure["left_suspended"].toBool(true), false);
    EXPECT_EQ(logger->record(4)[1], 0) << "the erase went on after it";
}

// left_suspended is the logger's state read back after the command.
TEST_F(CliDevice, LoggerLeftSuspendedIsTheStateReadBack)
{
    yes = true;
    std::shared_ptr<SimLogger> logger;
    const auto withLogger = [&logger](const std::function<void(SimLogger&)>& set) {
        return [&logger, set](SimDevice& d) {
            SimLoggerOptions options;
            options.fill = 30;
            logger = installSimLogger(d, options);
            set(*logger);
        };
    };
    const QString file = dir.filePath("data.txt");

    // Paused by the technician: downloaded, and said to be left suspended.
    CliResult r = cli({"logger", "download", file}, "gorvane", withLogger([](SimLogger& l) { l.setSuspended(true); }));
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.json["status"].toString(), "Download done.");
    EXPECT_EQ(r.json["left_suspended"].toBool(false), true);
    EXPECT_TRUE(r.err.contains("The logger is left suspended")) << r.err.constData();
    EXPECT_TRUE(logger->suspended());

    // The suspend was carried out but its reply lost: found and resumed.
    r = cli({"logger", "download", file}, "gorvane", withLogger([](SimLogger& l) {
                l.addFault({SimLoggerCommand::Suspend, SimLoggerFaultAction::Drop, 1, 0.0});
            }));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.lastErrLine(), "Pause attempt failed.");
    EXPECT_EQ(r.failure["left_suspended"].toBool(true), false);
    EXPECT_FALSE(logger->suspended());

    // A bad cell count in the current record: the rest is downloaded and the
    // record named.
    r = cli({"logger", "download", file}, "gorvane", withLogger([](SimLogger& l) { l.setMemory(64 + 64 * 2 + 1, 20); }));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.lastErrLine(), "Download incomplete: 1 record with a bad cell count (3).");
    EXPECT_EQ(r.failure["bad_records"].toArray(), QJsonArray{3});
    EXPECT_EQ(r.failure["status"].toString(), "Download incomplete: 1 record with a bad cell count (3).");
    EXPECT_EQ(r.failure["left_suspended"].toBool(true), false);
    EXPECT_FALSE(logger->suspended());
}

// logger status: every time is ISO 8601 with its offset and stands for the
// moment the window's text shows; counts are numbers; the window's texts stay
// under "display".
TEST_F(CliDevice, LoggerStatusGivesIsoTimesAndNumbers)
{
    const CliResult r = cli({"logger", "status"}, "gorvane", [](SimDevice& d) {
        SimLoggerOptions options;
        options.fill = 30; // records 1 and 2 full, 2 samples in record 3
        std::shared_ptr<SimLogger> logger = installSimLogger(d, options);
        logger->setTriggered(true);
    });
    ASSERT_EQ(r.code, 0) << r.err.constData();
    const QJsonObject display = r.json["display"].toObject();
    const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$"));
    for (const char* key : {"clock", "first_capture_time", "last_capture_time", "next_capture_time"}) {
        const QString value = r.json[QLatin1String(key)].toString();
        ASSERT_TRUE(iso.match(value).hasMatch()) << key << ": " << value.toStdString();
        const QDateTime at = QDateTime::fromString(value, Qt::ISODate).toLocalTime();
        EXPECT_EQ(UnpackDT(PackDT(at)), display[QLatin1String(key)].toString()) << key;
    }
    const struct {
        const char* key;
        double value;
        const char* shown;
    } numbers[] = {
        {"samples", 30, "30"},          {"current_record", 3, "3"},   {"memory_kb", 32, "32K"},
        {"max_records", 511, "511"},    {"samples_per_record", 14, "14"}, {"max_samples", 7154, "7154"},
        {"memory_available", 99.6, "99.6%"},
    };
    for (const auto& n : numbers) {
        EXPECT_TRUE(r.json[QLatin1String(n.key)].isDouble()) << n.key;
        EXPECT_DOUBLE_EQ(r.json[QLatin1String(n.key)].toDouble(), n.value) << n.key;
        EXPECT_EQ(display[QLatin1String(n.key)].toString(), QLatin1String(n.shown)) << n.key;
    }
    EXPECT_EQ(r.json["triggered"], QJsonValue(true));
    EXPECT_EQ(display["triggered"].toString(), "Y");
    EXPECT_EQ(r.json["buffer_type"].toString(), "linear");
    EXPECT_EQ(r.json["version"].toString(), "2.1.3");
}

// A download that skips a record it cannot read goes on with the others and
// says which, how many records it read and how many samples it wrote.
TEST_F(CliDevice, LoggerDownloadResultListsSkippedRecords)
{
    yes = true; // "Retry?" after the failed record: go on
    const QString file = dir.filePath("data.txt");
    const CliResult r = cli({"logger", "download", file}, "gorvane", [](SimDevice& d) {
        SimLoggerOptions options;
        options.fill = 30;
        std::shared_ptr<SimLogger> logger = installSimLogger(d, options);
        // Pages 1-2 are the parameter block, 3-4 the first record; every read
        // of the second record fails its checksum.
        for (int nth : {5, 6, 7, 8})
            logger->addFault({SimLoggerCommand::Page, SimLoggerFaultAction::BadSum, nth, 0.0});
    });
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.lastErrLine(), "Download incomplete: 1 record skipped (2).");
    EXPECT_EQ(r.failure["outcome"].toString(), "incomplete");
    EXPECT_EQ(r.failure["skipped_records"].toArray(), QJsonArray{2});
    EXPECT_EQ(r.failure["records_done"].toInteger(-1), 3);
    EXPECT_EQ(r.failure["samples_written"].toInteger(-1), 16);
    EXPECT_FALSE(r.failure.contains("bad_records"));
    QFile data(file);
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(data.readAll().count("\r\n"), 16) << "records 1 and 3";
}

// A memory size that could not be read while connecting is named, with the hint
// that another run may read it.
TEST_F(CliDevice, LoggerMemorySizeNotReadIsNamed)
{
    yes = true;
    std::shared_ptr<SimLogger> logger;
    // Connecting reads the information block's address at 65534 and 65535 (the
    // second is corrupted), then the size from the block.
    const auto prepare = [&logger](SimDevice& d) {
        logger = installSimLogger(d, SimLoggerOptions{});
        logger->addFault({SimLoggerCommand::Ram, SimLoggerFaultAction::Corrupt, 2, 0.0});
    };
    const QString reason = "Its memory size could not be read when connecting (no valid reply for the address of "
                           "its information block); trying again may help.";
    CliResult r = cli({"logger", "status"}, "gorvane", prepare);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(QString::fromUtf8(r.lastErrLine()), "Unable to access logger. " + reason);

    r = cli({"logger", "erase"}, "gorvane", prepare);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(QString::fromUtf8(r.lastErrLine()), "Invalid memory size value. " + reason);
    EXPECT_EQ(logger->record(0)[1], 14) << "nothing erased";
}

// Every emulated model: range and resolution are numbers, with the window's
// texts beside them; a live sample's time carries its offset.
TEST_F(CliDevice, IdentifyAndLiveJsonOfEveryModel)
{
    for (const char* model : {"axilon", "bexilon", "dexilon", "cyrilon", "gorvane", "gorvane-early", "quorin-qdx",
                              "echilon", "unknown"}) {
        SCOPED_TRACE(model);
        const CliResult r = cli({"identify"}, QLatin1String(model), [](SimDevice&) {});
        ASSERT_EQ(r.code, 0) << r.err.constData();
        EXPECT_TRUE(r.json["range"].isDouble()) << r.out.constData();
        EXPECT_TRUE(r.json["resolution"].isDouble()) << r.out.constData();
        EXPECT_TRUE(r.json["model_code"].isDouble());
        EXPECT_TRUE(r.json["settings"].toObject()["alarm"].isDouble());
        EXPECT_FALSE(r.json["display"].toObject()["range"].toString().isEmpty());

        const CliResult live = cli({"live"}, QLatin1String(model), [](SimDevice&) {});
        ASSERT_EQ(live.code, 0) << live.err.constData();
        const QString time = live.json["time"].toString();
        EXPECT_TRUE(time.endsWith('Z') || QRegularExpression("[+-]\\d\\d:\\d\\d$").match(time).hasMatch())
            << time.toStdString();
    }
}
