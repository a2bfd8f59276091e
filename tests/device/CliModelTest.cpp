// orvant-cli autospan, set-delay and tmod, run in-process against the emulator.

#include "cli/Cli.h"
#include "sim/SimPort.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace orvant;

namespace {

// Outcome of one in-process invocation. A default-constructed CliRun, with code -1, is what runCli
// returns when the session's port is not the emulator, so every check on the exit code then fails.
struct CliRun {
    int code = -1;
    QJsonObject json;  // what --json prints on success
    QString complaint; // the last line on stderr
};

using DeviceStep = std::function<void(SimDevice&)>;

// One invocation with --json on an emulated `model` that `prepare` sets up and
// `after` looks at once the command is done.
CliRun runCli(const QString& model, const QStringList& args, const DeviceStep& prepare = {},
              const DeviceStep& after = {})
{
    // The directory holds no file, so the named config does not exist and the command runs on its
    // defaults; the directory is removed when runCli returns.
    QTemporaryDir dir;
    cli::Options options;
    options.simulate = model;
    options.config = dir.filePath("orvant.cfg"); // none: the defaults
    options.json = true;
    cli::Session session(options);
    // A failed open is reported but not fatal here; the check on the port below ends the run if no
    // emulator is attached.
    EXPECT_TRUE(session.openDevice());
    // dynamic_cast yields null when the link's port is not a SimPort; runCli then returns a
    // default CliRun whose code of -1 matches no expected exit code.
    auto* sim = dynamic_cast<SimPort*>(session.link().port());
    if (!sim)
        return {};
    if (prepare)
        prepare(sim->device());

    CliRun r;
    // The command line is parsed into options of its own; the session above, already opened on the
    // emulated model with the default config and --json, is what the command runs on.
    cli::Options parsedOptions;
    cli::Args parsed;
    const cli::CommandSpec* command = nullptr;
    // "orvant-cli" stands in the program-name position. On a parse failure the result carries
    // kUsage and the complaint only: no JSON, and `after` is never called.
    if (!cli::parseArguments(QStringList{"orvant-cli"} + args, parsedOptions, parsed, command))
        return {cli::kUsage, {}, cli::lastComplaint()};
    session.out().setStream(command->streams); // as the program does
    r.code = command->run(session, parsed);
    // The printed document is rebuilt in layers: the command's object, then the window texts
    // merged into its display object, then the failure fields laid on top, each layer overwriting
    // keys of the same name.
    r.json = session.out().object();
    // The window's texts, as the printed document carries them.
    QJsonObject display = r.json.value("display").toObject();
    for (auto it = session.out().display().begin(); it != session.out().display().end(); ++it)
        display[it.key()] = it.value();
    // An empty display object is not added, so commands without window texts have no display key.
    if (!display.isEmpty())
        r.json["display"] = display;
    for (auto it = session.out().failure().begin(); it != session.out().failure().end(); ++it)
        r.json[it.key()] = it.value();
    // Taken after the command, so it holds the complaint the command itself left.
    r.complaint = cli::lastComplaint();
    // Runs after the command, so it sees the registers as the command left them, including any
    // write-back after an abort.
    if (after)
        after(sim->device());
    return r;
}

// Prepare step that puts a reference gas on the emulated sensor. The tests' numbers fit a reading
// of span × perSpan + offset: with 1.0 and −50, span 130 reads 80; with 0.5, span 255 reads 127.5,
// shown as 128.
DeviceStep referenceGas(double perSpan, double offset = 0)
{
    return [=](SimDevice& d) { d.setReferenceGas(SimDevice::ReferenceGas{perSpan, offset, {}}); };
}

TEST(CliAutoSpan, ReachesTheTargetAndSaysSo)
{
    // The Axilon's span starts at 100, reading 50 here, so reaching 80 needs span 130.
    const CliRun r = runCli("axilon", {"autospan", "80"}, referenceGas(1.0, -50));
    ASSERT_EQ(r.code, cli::kSuccess) << r.complaint.toStdString();
    EXPECT_EQ(r.json["result"].toString(), "Span set okay.");
    EXPECT_EQ(r.json["span"].toDouble(), 130);
    EXPECT_EQ(r.json["reading"].toDouble(), 80);
    EXPECT_EQ(r.json["target"].toDouble(), 80);
    EXPECT_EQ(r.json["display"].toObject()["result"].toString(), " Span set okay.");
    EXPECT_EQ(r.json["display"].toObject()["reading"].toString(), "80 RU");
    EXPECT_EQ(r.json["data_checksum"].toString().size(), 2);
}

TEST(CliAutoSpan, RefusalsAndFailuresExitWithTheWindowsText)
{
    struct Case {
        const char* what;
        const char* model;
        QStringList args;
        DeviceStep prepare;
        int code;
        const char* complaint;
    };
    // Out of reach: at 0.5 RU per span step even span 255 reads only 128, 32 RU short of 160,
    // while 10 % of 160 allows 16. Target 19 is refused because it lies below the Axilon's 20.
    const Case cases[] = {
        {"target below the Axilon's limits", "axilon", {"autospan", "19"}, {}, cli::kUsage,
         "Illegal target value. The Axilon takes 20 to 160 RU."},
        {"out of reach", "axilon", {"autospan", "160"}, referenceGas(0.5), cli::kFailed,
         "Span at maximum: the reading is not within 16 RU of the target (span 255, reading 128 RU, target 160 RU, "
         "tolerance 10 %)"},
        {"write not echoed", "axilon", {"autospan", "80"},
         [](SimDevice& d) {
             // Half an RU per span step: from span 100 the search has to write a new span, which
             // is where the replaced handler takes effect.
             d.setReferenceGas(SimDevice::ReferenceGas{0.5, 0, {}});
             // Every command 1 is answered with its own second byte and 0; the complaint shows the
             // CLI treats this as a failed write, both for the new span and for writing 100 back,
             // so the device keeps 100.
             d.setCommandHandler(1, [](SimDevice&, std::uint8_t c2, std::uint8_t, SimTime) {
                 return std::vector<std::uint8_t>{c2, 0};
             });
         },
         cli::kFailed,
         "Aborted. Write error. (Error during write) Writing the span as found, 100, back failed too: the detector holds "
         "span 100."},
        {"not a number", "axilon", {"autospan", "8O"}, {}, cli::kUsage,
         "orvant-cli: autospan TARGET: \"8O\" is not a whole number from 0 to 65535 (see orvant-cli --help)"},
        {"no target", "axilon", {"autospan"}, {}, cli::kUsage,
         "orvant-cli: autospan takes the target reading: autospan TARGET (see orvant-cli --help)"},
    };
    // runCli builds a fresh session and emulator per call, so one case's device state never
    // reaches the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun r = runCli(QLatin1String(c.model), c.args, c.prepare);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.complaint.toStdString(), c.complaint);
    }
}

// The CLI passes a search on where the reading ended, whatever the window's
// text says: within the tolerance of the target (at least 1 RU), or not.
TEST(CliAutoSpan, PassesOnTheReadingWithinTheTolerance)
{
    struct Case {
        const char* what;
        const char* model;
        QStringList args;
        DeviceStep prepare;
        int code;
        const char* result;
        double reading;
        double span;
        double band;
    };
    // A Gorvane with span 128 and 4 RU per span step: its readings move in steps of 4, so a target
    // of 1018 can only be approached to within 2 RU.
    const auto gorvane = [](SimDevice& d) {
        d.poke(0x8E, 128);
        d.setReferenceGas(SimDevice::ReferenceGas{4.0, 0, {}});
    };
    // The band is the allowed deviation in RU: 10 % of 1018 is 101.8; with tolerance 0 it is 1 RU;
    // 10 % of 160 is 16 and 25 % is 40; 10 % of 20 is 2, while the last case reads 0 at span 255,
    // 20 RU off.
    const Case cases[] = {
        // 254 reads 1016 and 255 reads 1020: 2 RU off 1018.
        {"closest span, within 10 %", "gorvane", {"autospan", "1018"}, gorvane, cli::kSuccess,
         "Closest span set okay.", 1020, 255, 101.8},
        {"closest span, outside 0 %", "gorvane", {"autospan", "1018", "--tolerance", "0"}, gorvane, cli::kFailed,
         "Closest span set okay.", 1020, 255, 1},
        {"span at maximum, short of the target", "axilon", {"autospan", "160"}, referenceGas(0.5), cli::kFailed,
         "Span at maximum", 128, 255, 16},
        {"span at maximum, within a wide band", "axilon", {"autospan", "160", "--tolerance=25"}, referenceGas(0.5),
         cli::kSuccess, "Span at maximum", 128, 255, 40},
        {"no gas on the sensor", "axilon", {"autospan", "20"}, referenceGas(0.0), cli::kFailed, "Span at maximum", 0,
         255, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun r = runCli(QLatin1String(c.model), c.args, c.prepare);
        EXPECT_EQ(r.code, c.code) << r.complaint.toStdString();
        EXPECT_EQ(r.json["result"].toString(), QLatin1String(c.result));
        // pass has to agree with the exit code in every case, even where a passing and a failing
        // run share the same result text.
        EXPECT_EQ(r.json["pass"].toBool(), c.code == cli::kSuccess);
        EXPECT_EQ(r.json["reading"].toDouble(), c.reading);
        EXPECT_EQ(r.json["span"].toDouble(), c.span);
        EXPECT_DOUBLE_EQ(r.json["allowed_deviation"].toDouble(), c.band);
        EXPECT_TRUE(r.json["target"].isDouble());
        EXPECT_TRUE(r.json["tolerance"].isDouble());
    }
}

TEST(CliAutoSpan, AnAbortedSearchWritesTheSpanFoundBackAndSaysSo)
{
    int span = -1;
    const CliRun r = runCli(
        "axilon", {"autospan", "80"},
        [&](SimDevice& d) {
            d.setReferenceGas(SimDevice::ReferenceGas{0.5, 0, {}});
            // Once the span has moved off 100, the reading's register answers
            // with a wrong complement: a line fault.
            d.setCommandHandler(0, [](SimDevice& dev, std::uint8_t c2, std::uint8_t c3, SimTime at) {
                // The read address comes from the frame's second and third bytes, high byte first.
                const auto address = static_cast<std::uint16_t>(c2 * 256 + c3);
                const std::uint8_t v = dev.readMemory(address, at);
                // Faulty only for the reading register and only while span register 0x8E differs
                // from 100, so the first reading succeeds and writing 100 back ends the fault.
                const bool bad = dev.peek(0x8E) != 100 && address == 0x9D;
                // A good reply is the value and its complement 255 − v; repeating v is the line
                // fault.
                return std::vector<std::uint8_t>{v, static_cast<std::uint8_t>(bad ? v : 255 - v)};
            });
        },
        [&](SimDevice& d) { span = d.peek(0x8E); });
    EXPECT_EQ(r.code, cli::kFailed);
    EXPECT_EQ(span, 100);
    EXPECT_EQ(r.complaint.toStdString(),
              "Aborted. Comm. error. (Error during read) The span as found, 100, is written back.");
    EXPECT_EQ(r.json["restored"], QJsonValue(true));
    EXPECT_EQ(r.json["span"].toDouble(), 100);
    EXPECT_EQ(r.json["span_as_found"].toDouble(), 100);
    EXPECT_EQ(r.json["pass"], QJsonValue(false));
}

TEST(CliModelParameters, TModOnTheGorvane)
{
    // Comms resolution is poked at 0xCC, where the Gorvane keeps it, and tma reads FF. With the
    // formula given in IdentifyTest, 1 − (1024/114) × 150 / (1024 + 255) ≈ −0.054, shown as −5.4%.
    const CliRun r = runCli("gorvane", {"tmod"}, [](SimDevice& d) { d.poke(0xCC, 150); });
    ASSERT_EQ(r.code, cli::kSuccess) << r.complaint.toStdString();
    EXPECT_EQ(r.json["comms_resolution"].toDouble(), 150);
    EXPECT_EQ(r.json["tma"].toString(), "FF");
    EXPECT_DOUBLE_EQ(r.json["tmod"].toDouble(), -5.4);
    EXPECT_EQ(r.json["display"].toObject()["tmod"].toString(), "-5.4%");
}

TEST(CliModelParameters, SetDelayOnTheEchilon)
{
    int zero = -1;
    // Reads the zero register 0x8D after the command, to show set-delay wrote 255 there.
    const CliRun r = runCli("echilon", {"set-delay"}, {}, [&](SimDevice& d) { zero = d.peek(0x8D); });
    ASSERT_EQ(r.code, cli::kSuccess) << r.complaint.toStdString();
    EXPECT_EQ(zero, 255);
    EXPECT_EQ(r.json["zero"].toInt(), 255);
    // The delays the device measured on taking the 255 (at 22 C: 37 and 300).
    EXPECT_EQ(r.json["bdl"].toInt(), 37);
    EXPECT_EQ(r.json["bsl"].toInt(), 300);
    EXPECT_EQ(r.json["display"].toObject()["bsl"].toString(), "300");
    EXPECT_TRUE(r.json["part_number"].toString().startsWith(" GV-"));
}

TEST(CliModelParameters, EachCommandOnlyForItsModel)
{
    // Each command is run on the model it is not for: tmod on an Echilon, set-delay on a Gorvane.
    const std::pair<const char*, const char*> cases[] = {
        {"tmod", "tmod is for the Gorvane; the device identifies as Echilon"},
        {"set-delay", "set-delay is for the Echilon; the device identifies as Gorvane"},
    };
    for (const auto& [command, complaint] : cases) {
        SCOPED_TRACE(command);
        const bool tmod = QLatin1String(command) == QLatin1String("tmod");
        std::vector<std::uint8_t> before;
        std::vector<std::uint8_t> after;
        // Returns a step that appends registers 0x8C to 0x9A, fifteen bytes, to the vector it
        // holds by reference; before and after outlive the runCli call, so the reference stays
        // valid.
        auto settings = [](std::vector<std::uint8_t>& into) {
            return [&into](SimDevice& d) {
                for (int a = 0x8C; a <= 0x9A; ++a)
                    into.push_back(d.peek(static_cast<std::uint16_t>(a)));
            };
        };
        const CliRun r = runCli(tmod ? "echilon" : "gorvane", {QLatin1String(command)}, settings(before), settings(after));
        EXPECT_EQ(r.code, cli::kFailed);
        EXPECT_EQ(r.complaint, QLatin1String(complaint));
        EXPECT_FALSE(before.empty());
        // Equal snapshots show the refused command wrote none of these registers.
        EXPECT_EQ(after, before) << "nothing written";
    }
}

// The result's JSON: the outcome as a word, each step as numbers, and the span
// and reading as found.
TEST(CliAutoSpan, JsonGivesTheOutcomeAndEveryStep)
{
    struct Case {
        const char* what;
        QStringList args;
        DeviceStep prepare;
        const char* outcome;
        QJsonArray steps;
    };
    // From span 100 reading 70 (offset −30) the spans written are 132, 116, 108, 116, 112, 110,
    // ending at 110 − 30 = 80. Already on target, 100 × 0.5 = 50, no step is taken. Out of reach,
    // the span climbs by 32 to 228, then by 16, 8, 4, 2 and 1 to 255.
    const Case cases[] = {
        {"reaches the target", {"autospan", "80"}, referenceGas(1.0, -30), "set_okay",
         QJsonArray{QJsonObject{{"span", 132}, {"reading", 102}}, QJsonObject{{"span", 116}, {"reading", 86}},
                    QJsonObject{{"span", 108}, {"reading", 78}}, QJsonObject{{"span", 116}, {"reading", 86}},
                    QJsonObject{{"span", 112}, {"reading", 82}}, QJsonObject{{"span", 110}, {"reading", 80}}}},
        {"already on target", {"autospan", "50"}, referenceGas(0.5), "set_okay", QJsonArray{}},
        {"out of reach", {"autospan", "160"}, referenceGas(0.5), "at_maximum",
         QJsonArray{QJsonObject{{"span", 132}, {"reading", 66}}, QJsonObject{{"span", 164}, {"reading", 82}},
                    QJsonObject{{"span", 196}, {"reading", 98}}, QJsonObject{{"span", 228}, {"reading", 114}},
                    QJsonObject{{"span", 244}, {"reading", 122}}, QJsonObject{{"span", 252}, {"reading", 126}},
                    QJsonObject{{"span", 254}, {"reading", 127}}, QJsonObject{{"span", 255}, {"reading", 128}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun r = runCli("axilon", c.args, c.prepare);
        EXPECT_EQ(r.json["outcome"].toString(), QLatin1String(c.outcome));
        EXPECT_EQ(r.json["steps"].toArray(), c.steps);
        // Span as found is 100 in every case, the span register's starting value on the emulated
        // Axilon.
        EXPECT_EQ(r.json["span_as_found"].toDouble(), 100);
        EXPECT_TRUE(r.json["reading_as_found"].isDouble());
    }
}

} // namespace
