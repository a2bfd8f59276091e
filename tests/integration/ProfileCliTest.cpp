// Device profiles through the whole programs: orvant-cli backup, diff and
// restore against orvant-sim on a pseudo-terminal, which keeps its state from
// one command to the next and counts every write it takes.
#include "LineKit.h"
#include "Programs.h"

#include "device/Models.h"
#include "device/Settings.h"
#include "driver/DriverFile.h"
#include "driver/DriverImage.h"
#include "link/ServiceLog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

namespace {

// An unreadable or absent file gives an empty array, so writes() below reads a counter file that
// does not exist as 0 writes.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // ASSERT_TRUE in a void helper returns only from this helper on failure; the calling test goes
    // on and fails later on the missing or stale file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QJsonObject readJson(const QString& path)
{
    // A file that is missing or not a JSON object gives an empty object, so a bad backup shows up
    // as missing keys in later checks, not as a crash.
    return QJsonDocument::fromJson(readAll(path)).object();
}

void writeJson(const QString& path, const QJsonObject& o)
{
    writeAll(path, QJsonDocument(o).toJson());
}

// An emulated detector on a pseudo-terminal with its write count in a file.
struct Device {
    // The emulator process and the pseudo-terminal path that every command here is pointed at with
    // --port.
    Served served;
    // Path of the file the emulator keeps its running write count in; it is passed to the emulator
    // with --write-count.
    QString counter;

    bool start(const QTemporaryDir& dir, const QString& model, const QStringList& extra = {})
    {
        // Counts across every Device in the test run, so two devices of the same model in one
        // folder get distinct counter files, e.g. writes-gorvane-1 and writes-gorvane-2.
        static int started = 0;
        counter = dir.filePath(QStringLiteral("writes-%1-%2").arg(model).arg(++started));
        return served.start(model, QStringList{"--write-count", counter} + extra);
    }
    const QString& path() const { return served.path; }
    // Read fresh from the file on each call; trimmed so a trailing newline does not stop toLong,
    // and a non-number also reads as 0.
    long writes() const { return readAll(counter).trimmed().toLong(); }
};

// The model code a profile names, as the settings table takes it.
int modelCodeOf(const QJsonObject& profile)
{
    // A profile without device.model_code reads as 0.0 and gives code 0.
    const double code = profile["device"].toObject()["model_code"].toDouble();
    // A code strictly between 0 and 1 maps to kEarlyGorvane; any other is truncated, e.g. 12.0
    // gives 12 and 0.5 gives kEarlyGorvane.
    return code > 0 && code < 1 ? orvant::model::kEarlyGorvane : static_cast<int>(code);
}

std::optional<orvant::Setting> settingWithKey(const QString& key)
{
    // Linear search over every setting; the first whose key equals the profile's key wins, and
    // nullopt means the profile names a setting the table lacks.
    for (orvant::Setting s : orvant::kAllSettings)
        if (key == QLatin1String(orvant::settingInfo(s).key))
            return s;
    return std::nullopt;
}

// Another value the model takes for setting `s`, as `set` spells it.
QString otherValue(orvant::Setting s, const QJsonValue& value, int modelCode)
{
    const orvant::SettingInfo& info = orvant::settingInfo(s);
    // Hex settings are held in the profile as strings; flipping bit 0x02 always yields a different
    // value, e.g. "0B" (11) gives 9, printed as "09" in at least two upper-case digits.
    if (info.format == orvant::SettingFormat::Hex)
        return QStringLiteral("%1").arg(value.toString().toInt(nullptr, 16) ^ 0x02, 2, 16, QLatin1Char('0')).toUpper();
    // Decimal settings step down by one unless that would go below the model's minimum: with min
    // 0, value 50 gives "49" and value 0 gives "1".
    const orvant::SettingLimits limits = orvant::settingLimits(s, modelCode);
    const int v = value.toInt();
    return QString::number(v - 1 >= limits.min ? v - 1 : v + 1);
}

// The profile with another sampling interval in the logger's parameter block,
// given as its bytes alone (the named fields are made from them).
QJsonObject withOtherSampling(QJsonObject profile)
{
    // The logger block travels as one upper-case hex string; this needs the decoded block to hold
    // at least 20 bytes.
    QByteArray block = QByteArray::fromHex(profile["logger"].toObject()["bytes"].toString().toLatin1());
    // Bytes 18 and 19 hold the interval big-endian: 0x00 0x0A gives 10 seconds.
    const int seconds = static_cast<quint8>(block[18]) * 256 + static_cast<quint8>(block[19]);
    // Any interval other than 10 becomes 10, and 10 becomes 30, so the result always differs from
    // the backup.
    const int other = seconds == 10 ? 30 : 10;
    // 30 is written back as 0x00 0x1E.
    block[18] = static_cast<char>(other >> 8);
    block[19] = static_cast<char>(other & 0xFF);
    // The whole logger object is replaced by its bytes alone, which also checks that restore
    // accepts a logger section without the named fields.
    profile["logger"] = QJsonObject{{"bytes", QString::fromLatin1(block.toHex().toUpper())}};
    return profile;
}

orvant::DriverImage imageOf(const QJsonObject& profile)
{
    const QByteArray bytes = QByteArray::fromHex(profile["driver"].toObject()["image"].toString().toLatin1());
    // Value-initialised, so a hex string shorter than kSize leaves the tail zero; bytes past kSize
    // are ignored.
    orvant::DriverImage image{};
    for (int i = 0; i < orvant::driver::kSize && i < bytes.size(); ++i)
        image[static_cast<std::size_t>(i)] = static_cast<quint8>(bytes[i]);
    return image;
}

QStringList linesOf(const QString& text)
{
    // Lines split on '\n' only, so a CRLF line keeps its '\r'; empty lines are dropped.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool hasLineStarting(const QString& text, const QString& start)
{
    // Used for diff and restore output, where each field gets a line beginning with its name.
    for (const QString& line : linesOf(text))
        if (line.startsWith(start))
            return true;
    return false;
}

// Each test gets its own temporary folder holding the config, the service log and every profile it
// writes.
struct ProfileCli : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // Every run() passes this config, so each command sees the same DP line; only the backup test
    // swaps in another.
    void SetUp() override { writeAll(path("orvant.cfg"), "DP=tamarind\r\n"); }
    Result run(const Device& device, const QStringList& args)
    {
        // All commands of a test log to one log.jsonl, which entries() reads back to check what
        // was recorded.
        return cli(QStringList{"--port", device.path(), "--config", path("orvant.cfg"), "--service-log", path("log.jsonl")}
                   + args);
    }
    // Uses EXPECT rather than ASSERT so a failure still returns an object; tests compare it whole,
    // e.g. before and after a round trip.
    QJsonObject identify(const Device& device)
    {
        const Result r = run(device, {"--json", "identify"});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out.toUtf8()).object();
    }
    QList<orvant::ServiceEntry> entries(const QString& operation) const
    {
        QList<orvant::ServiceEntry> found;
        // The log is read whole on each call and filtered by operation; order is kept, so the
        // first restore's entry comes before a later one's.
        for (const orvant::ServiceEntry& e : orvant::ServiceLog(dir.filePath("log.jsonl")).read().entries)
            if (e.operation == operation)
                found << e;
        return found;
    }
    // Changes every setting the model has with `set`, the logger's sampling
    // interval through a restore of the logger alone, and on a Gorvane the
    // sensor driver with `driver install`; the fields changed, as diff names them.
    QStringList changeEverything(const Device& device, const QJsonObject& profile);
};

QStringList ProfileCli::changeEverything(const Device& device, const QJsonObject& profile)
{
    // Order of the work: every setting with set, then the logger, then the driver; each added name
    // is the one diff prints, not the CLI name.
    QStringList changed;
    const QJsonObject settings = profile["settings"].toObject();
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        const auto s = settingWithKey(it.key());
        EXPECT_TRUE(s.has_value()) << it.key().toStdString();
        // An unknown key has already failed the test above; it is skipped and not listed, so diff
        // is not asked about it.
        if (!s)
            continue;
        const QString value = otherValue(*s, it.value(), modelCodeOf(profile));
        // set takes the setting's CLI name, which can differ from the profile key, e.g. c-mask on
        // the command line and c_mask in the profile.
        const Result set = run(device, {"set", QLatin1String(orvant::settingInfo(*s).cliName), value});
        EXPECT_EQ(set.code, 0) << it.key().toStdString() << " " << value.toStdString() << ": " << set.err.toStdString();
        changed << it.key();
    }
    if (profile.contains("logger")) {
        // Restoring the logger alone with --only logger keeps the settings just changed from being
        // put back.
        writeJson(path("logger.json"), withOtherSampling(profile));
        const Result logger = run(device, {"--yes", "restore", path("logger.json"), "--only", "logger"});
        EXPECT_EQ(logger.code, 0) << logger.err.toStdString();
        changed << "logger.sampling_seconds";
    }
    if (profile.contains("driver")) {
        orvant::DriverImage image = imageOf(profile);
        image[orvant::driver::kDefaultSpan] ^= 0x04; // the default span: Check still passes
        // The checksum is recomputed after the one-byte change so the edited image is still
        // accepted by install.
        orvant::WriteChecksum(image);
        // The driver file is written as CRLF lines, with a final CRLF after the last.
        writeAll(path("other.pch"), orvant::DriverFileLines(image).join("\r\n").toLatin1() + "\r\n");
        const Result install = run(device, {"driver", "install", path("other.pch")});
        EXPECT_EQ(install.code, 0) << install.err.toStdString();
        changed << "driver.image";
    }
    return changed;
}

// Every emulated model: back up, change every settable field (the logger's
// block, and the Gorvane's driver too), diff names each change, restore puts
// each back with one write apiece, and the device identifies as before.
TEST_F(ProfileCli, RoundTripOnEveryModel)
{
    // driver marks the one model whose backup must carry a driver section.
    struct Case {
        const char* model;
        bool driver;
    };
    // Each case starts its own emulator, but they share one folder and one service log, so counter
    // files are told apart by model and the running count.
    const Case cases[] = {{"axilon", false},        {"bexilon", false},    {"dexilon", false},
                          {"cyrilon", false},       {"gorvane", true},     {"gorvane-early", false},
                          {"quorin-qdx", false},    {"echilon", false},    {"unknown", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Device device;
        ASSERT_TRUE(device.start(dir, c.model));
        const QJsonObject before = identify(device);
        const QString file = path(QStringLiteral("%1.json").arg(c.model));
        const Result backup = run(device, {"backup", file});
        ASSERT_EQ(backup.code, 0) << backup.err.toStdString();
        const QJsonObject profile = readJson(file);
        EXPECT_EQ(profile.contains("driver"), c.driver);
        // A fresh emulator's count starts at zero, so any write during backup would show here.
        EXPECT_EQ(device.writes(), 0) << "a backup only reads";

        // From here on the device differs from the file in every field the test can change.
        const QStringList changed = changeEverything(device, profile);
        const Result differs = run(device, {"diff", file});
        // diff exits 1 when there are differences, and each changed field must appear as "field:
        // ..." at the start of a line.
        EXPECT_EQ(differs.code, 1) << differs.err.toStdString();
        for (const QString& field : changed)
            EXPECT_TRUE(hasLineStarting(differs.out, field + ": ")) << field.toStdString() << "\n" << differs.out.toStdString();

        // Counts are cumulative; the restore's own writes are the difference from this snapshot.
        const long writesBefore = device.writes();
        // --with-calibration makes zero and span part of the restore, so every changed setting is
        // written back.
        const Result restore = run(device, {"--yes", "restore", file, "--with-calibration"});
        ASSERT_EQ(restore.code, 0) << restore.out.toStdString() << restore.err.toStdString();
        EXPECT_TRUE(restore.out.contains("Restored: the device matches")) << restore.out.toStdString();
        // A setting a write, the logger's one changed pair a write, the
        // driver's four pages of 32 words: nothing that was equal is written.
        const long settingsWrites = profile["settings"].toObject().size();
        // With ten settings on the Gorvane this would be 10 + 1 + 128 = 139; the unconditional 1
        // means every model here is expected to back up a logger section.
        EXPECT_EQ(device.writes() - writesBefore, settingsWrites + 1 + (c.driver ? 128 : 0));

        const Result same = run(device, {"diff", file});
        EXPECT_EQ(same.code, 0) << same.out.toStdString() << same.err.toStdString();
        // The whole identify answer, settings included, must equal the one taken before any
        // change.
        EXPECT_EQ(identify(device), before);
    }
}

// Another model, or the same model with another gas or range: refused before
// the first byte, naming what differs.
TEST_F(ProfileCli, AnotherDetectorIsRefusedBeforeAnyWrite)
{
    Device axilon;
    Device bexilon;
    ASSERT_TRUE(axilon.start(dir, "axilon"));
    ASSERT_TRUE(bexilon.start(dir, "bexilon"));
    // Each backup reads only, so both counters stay at zero.
    ASSERT_EQ(run(axilon, {"backup", path("axilon.json")}).code, 0);
    ASSERT_EQ(run(bexilon, {"backup", path("bexilon.json")}).code, 0);
    QJsonObject own = readJson(path("axilon.json"));
    QJsonObject settings = own["settings"].toObject();
    // Lowering the file's alarm gives the restore something to write, so a count of zero below can
    // come only from the refusal.
    settings["alarm"] = settings["alarm"].toInt() - 10; // something to write, were it allowed
    own["settings"] = settings;

    struct Case {
        const char* name;
        std::function<QJsonObject()> profile;
        const char* named;
    };
    // One profile per way of being another detector: a different model's own backup, and this
    // device's backup with the gas or the range changed.
    const Case cases[] = {
        {"model", [&] { return readJson(path("bexilon.json")); }, "model: Bexilon (file) Axilon (device)"},
        {"gas",
         [&] {
             QJsonObject p = own;
             QJsonObject d = p["device"].toObject();
             d["gas"] = "Hydrogen sulph.";
             p["device"] = d;
             return p;
         },
         "gas: Hydrogen sulph. (file)"},
        {"range",
         [&] {
             QJsonObject p = own;
             QJsonObject d = p["device"].toObject();
             // Doubling gives a range that cannot equal the device's unless it is 0.
             d["range"] = d["range"].toDouble() * 2;
             p["device"] = d;
             return p;
         },
         "range: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeJson(path("other.json"), c.profile());
        const Result refused = run(axilon, {"--yes", "restore", path("other.json"), "--with-calibration"});
        EXPECT_EQ(refused.code, 1);
        EXPECT_TRUE(refused.err.contains("Refused: The profile is for another detector: ")) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(c.named)) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains("nothing written"));
        EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
        // The count is cumulative over all three cases, so it stays zero only if no case wrote
        // anything.
        EXPECT_EQ(axilon.writes(), 0);
    }
    // Another firmware version is only a warning: the alarm goes in.
    QJsonObject device = own["device"].toObject();
    // The device's real version, kept to check that the warning names both versions.
    const QString version = device["version"].toString();
    device["version"] = "9.9.9";
    own["device"] = device;
    writeJson(path("own.json"), own);
    const Result warned = run(axilon, {"--yes", "restore", path("own.json")});
    EXPECT_EQ(warned.code, 0) << warned.err.toStdString();
    EXPECT_TRUE(warned.err.contains("Warning: The profile was saved from firmware 9.9.9; the device runs " + version))
        << warned.err.toStdString();
    // Exactly one write: the alarm lowered above; a version mismatch does not stop it.
    EXPECT_EQ(axilon.writes(), 1);
}

// Zero and span are each sensor's own: left alone (and said so) unless asked;
// a dry run says what it would write and writes nothing; no answer declines.
TEST_F(ProfileCli, CalibrationDryRunAndTheQuestion)
{
    Device device;
    ASSERT_TRUE(device.start(dir, "gorvane"));
    const QString file = path("g.json");
    // --only settings leaves the logger and driver sections out of the file, as the next two
    // checks confirm.
    ASSERT_EQ(run(device, {"backup", file, "--only", "settings"}).code, 0);
    EXPECT_FALSE(readJson(file).contains("logger"));
    EXPECT_FALSE(readJson(file).contains("driver"));
    const QJsonObject original = readJson(file)["settings"].toObject();
    // Three writes, each value 3 below the backup, so the file now differs from the device in
    // zero, span and alarm.
    for (const char* name : {"zero", "span", "alarm"})
        ASSERT_EQ(run(device, {"set", name, QString::number(original[name].toInt() - 3)}).code, 0);
    // The count after those three sets; every later check is relative to it.
    const long changed = device.writes();

    const Result dry = run(device, {"restore", file, "--dry-run", "--with-calibration"});
    EXPECT_EQ(dry.code, 0) << dry.err.toStdString();
    // A dry run lists each field it would write with the file's value; with --with-calibration
    // that includes zero and span.
    for (const char* name : {"zero", "span", "alarm"})
        EXPECT_TRUE(hasLineStarting(dry.out, QStringLiteral("would write %1: %2 (file)").arg(name).arg(original[name].toInt())))
            << dry.out.toStdString();
    EXPECT_EQ(device.writes(), changed);

    // A section named with --only that the file lacks is refused; left
    // unnamed, it is left alone.
    const Result lacking = run(device, {"--yes", "restore", file, "--only", "settings,logger"});
    // Refused with exit 1 and the count unchanged: the --only list is checked against the file
    // before any write.
    EXPECT_EQ(lacking.code, 1);
    EXPECT_TRUE(lacking.err.contains("the profile has no logger section but the device has one")) << lacking.err.toStdString();
    EXPECT_EQ(device.writes(), changed);

    // No --yes and no answer to the question: the restore declines and writes nothing.
    const Result declined = run(device, {"restore", file});
    EXPECT_EQ(declined.code, 1);
    // "1 field" because without --with-calibration only the alarm is restored; zero and span are
    // left out of the count.
    EXPECT_TRUE(declined.err.contains("Restore 1 field of " + file + " to the device on " + device.path() + "?"))
        << declined.err.toStdString();
    EXPECT_TRUE(declined.err.contains("Declined: nothing written"));
    EXPECT_EQ(device.writes(), changed);

    const Result plain = run(device, {"--yes", "restore", file});
    EXPECT_EQ(plain.code, 0) << plain.err.toStdString();
    EXPECT_TRUE(plain.out.contains("left alone (each sensor's own calibration; --with-calibration restores them): zero, span"))
        << plain.out.toStdString();
    // One write: the alarm alone.
    EXPECT_EQ(device.writes(), changed + 1);
    const QJsonObject after = identify(device)["settings"].toObject();
    EXPECT_EQ(after["alarm"], original["alarm"]);
    // Zero and span keep the values set above, 3 below the backup.
    EXPECT_EQ(after["zero"].toInt(), original["zero"].toInt() - 3);
    EXPECT_EQ(after["span"].toInt(), original["span"].toInt() - 3);
    // Run again, only the calibration still differs, so nothing is written and the output ends
    // saying so.
    const Result again = run(device, {"--yes", "restore", file});
    EXPECT_EQ(again.code, 0);
    EXPECT_TRUE(again.out.endsWith("Nothing to restore but the calibration left alone\n")) << again.out.toStdString();
    EXPECT_EQ(device.writes(), changed + 1);

    EXPECT_EQ(run(device, {"--yes", "restore", file, "--with-calibration"}).code, 0);
    // Two more writes, zero and span, after which diff finds the device equal to the file.
    EXPECT_EQ(device.writes(), changed + 3);
    EXPECT_EQ(run(device, {"diff", file}).code, 0);
}

// A file that is bad is refused naming the field, with exit 2, before the
// device is touched.
TEST_F(ProfileCli, BadFilesAreRefusedNamingTheField)
{
    Device device;
    ASSERT_TRUE(device.start(dir, "gorvane"));
    // The backup includes the driver, since the fixture's config unlocks it; the first case edits
    // that section.
    ASSERT_EQ(run(device, {"backup", path("g.json")}).code, 0);
    const QJsonObject good = readJson(path("g.json"));

    struct Case {
        const char* name;
        std::function<QJsonObject()> profile;
        const char* named;
    };
    // Each case breaks one field of an otherwise good backup and names the field the error must
    // cite.
    const Case cases[] = {
        {"corrupted driver hex",
         [&] {
             QJsonObject p = good;
             QJsonObject d = p["driver"].toObject();
             QString image = d["image"].toString();
             // Changes one hex digit of the image text: '0' becomes '1' and any other digit
             // becomes '0', so the digit always changes.
             image[100] = image[100] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
             d["image"] = image;
             p["driver"] = d;
             return p;
         },
         "driver.image"},
        {"alarm beyond the model's limits",
         [&] {
             QJsonObject p = good;
             QJsonObject s = p["settings"].toObject();
             // 9000 is taken to lie outside this model's limits for alarm.
             s["alarm"] = 9000;
             p["settings"] = s;
             return p;
         },
         "settings.alarm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeJson(path("bad.json"), c.profile());
        // Both restore and diff must check the file before using it, each refusing with exit 2.
        for (const char* command : {"restore", "diff"}) {
            const Result r = run(device, {"--yes", command, path("bad.json")});
            EXPECT_EQ(r.code, 2) << command;
            EXPECT_TRUE(r.err.contains(c.named)) << command << ": " << r.err.toStdString();
        }
        // With --json the failure is a JSON object on stdout carrying exit and error.
        const Result json = run(device, {"--json", "--yes", "restore", path("bad.json")});
        const QJsonObject failure = QJsonDocument::fromJson(json.out.toUtf8()).object();
        EXPECT_EQ(failure["exit"].toInt(), 2);
        EXPECT_TRUE(failure["error"].toString().contains(c.named)) << json.out.toStdString();
    }
    // Neither case, in any command, reached the device.
    EXPECT_EQ(device.writes(), 0);
}

// A line fault in the middle of the writes: exit 1 with what was written, what
// failed and what was not, in text, JSON and the service log; a second restore
// completes it.
TEST_F(ProfileCli, ALineFaultLeavesAClearReportAndASecondRestoreCompletes)
{
    // Three settings changed first (six reply bytes of writes); the restore's
    // second write then loses the first byte of its reply.
    Device device;
    // The fault is set when the emulator starts, so it counts every write the emulator takes, the
    // three sets below included.
    ASSERT_TRUE(device.start(dir, "gorvane", {"--fault", "drop:write:9"}));
    const QString file = path("g.json");
    ASSERT_EQ(run(device, {"backup", file, "--only", "settings"}).code, 0);
    // The three sets happen before the restore; the restore puts back alarm, warning and c_mask in
    // that order.
    ASSERT_EQ(run(device, {"set", "alarm", "100"}).code, 0);
    ASSERT_EQ(run(device, {"set", "warning", "30"}).code, 0);
    ASSERT_EQ(run(device, {"set", "c-mask", "11"}).code, 0);
    // Taken after the sets, so it shows the detector as it stood when the restore began.
    const QString checksumBefore = identify(device)["data_checksum"].toString();

    const Result broken = run(device, {"--yes", "--json", "restore", file});
    EXPECT_EQ(broken.code, 1);
    const QJsonObject o = QJsonDocument::fromJson(broken.out.toUtf8()).object();
    EXPECT_EQ(o["outcome"].toString(), "failed") << broken.out.toStdString();
    EXPECT_EQ(o["exit"].toInt(), 1);
    const QJsonArray steps = o["steps"].toArray();
    ASSERT_EQ(steps.size(), 3) << broken.out.toStdString();
    // Profile field names with underscores, in write order: the write before the fault went
    // through, the faulting one failed, and the one after was never tried.
    const char* expected[][2] = {{"alarm", "written"}, {"warning", "failed"}, {"c_mask", "not_written"}};
    for (qsizetype i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].toObject()["field"].toString(), expected[i][0]);
        EXPECT_EQ(steps[i].toObject()["outcome"].toString(), expected[i][1]);
    }
    // The failed write's reply was lost; whether the device took it, the read
    // back shows: the mask it never got still differs.
    EXPECT_TRUE(o["error"].toString().contains("written: alarm; failed: warning; not written: c_mask")) << o["error"].toString().toStdString();
    // remaining lists what still differs after the failed run; c_mask must be among them.
    bool maskRemains = false;
    for (const QJsonValue& d : o["remaining"].toArray())
        maskRemains = maskRemains || d.toObject()["field"].toString() == "c_mask";
    EXPECT_TRUE(maskRemains) << broken.out.toStdString();

    // One profile_restore entry for the failed run.
    const QList<orvant::ServiceEntry> first = entries("profile_restore");
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].outcome, orvant::ServiceEntry::Outcome::Failed);
    // Only the alarm, the one write that completed, is recorded as a change, and its after value
    // is the file's alarm.
    ASSERT_EQ(first[0].changes.size(), 1);
    EXPECT_EQ(first[0].changes[0].field, "alarm");
    EXPECT_EQ(first[0].changes[0].after.toInt(), readJson(file)["settings"].toObject()["alarm"].toInt());
    // The failed warning is listed with the c_mask write that was never tried.
    EXPECT_EQ(first[0].details["not_written"].toArray(), (QJsonArray{"warning", "c_mask"}));
    EXPECT_EQ(first[0].details["file"].toString(), file);
    EXPECT_EQ(first[0].device.dataChecksum, checksumBefore) << "the detector as it was before the restore";

    const Result text = run(device, {"diff", file});
    EXPECT_EQ(text.code, 1);
    // diff after the failure shows c_mask still differing, which a second restore must put right.
    EXPECT_TRUE(hasLineStarting(text.out, "c_mask: ")) << text.out.toStdString();

    const Result second = run(device, {"--yes", "restore", file});
    EXPECT_EQ(second.code, 0) << second.out.toStdString() << second.err.toStdString();
    // The old value shown, 11, is the one the c-mask set above gave the device.
    EXPECT_TRUE(hasLineStarting(second.out, "written c_mask: 11 -> "));
    EXPECT_EQ(run(device, {"diff", file}).code, 0);
    const QList<orvant::ServiceEntry> both = entries("profile_restore");
    ASSERT_EQ(both.size(), 2);
    // Three sets plus the alarm from the first restore and c_mask from the second make at least
    // five set entries.
    EXPECT_EQ(both[1].outcome, orvant::ServiceEntry::Outcome::Done);
    // Each write kept its own entry as well.
    EXPECT_GE(entries("set").size(), 5);
}

// diff's answer: the differences are the result (JSON too), not an error.
TEST_F(ProfileCli, DiffAnswersWithTheDifferences)
{
    Device device;
    ASSERT_TRUE(device.start(dir, "axilon"));
    ASSERT_EQ(run(device, {"backup", path("a.json")}).code, 0);
    // Right after a backup the device and file agree: exit 0 and an empty differences list.
    const Result equal = run(device, {"--json", "diff", path("a.json")});
    EXPECT_EQ(equal.code, 0);
    EXPECT_EQ(QJsonDocument::fromJson(equal.out.toUtf8()).object(),
              (QJsonObject{{"equal", true}, {"differences", QJsonArray()}}));

    const int alarm = readJson(path("a.json"))["settings"].toObject()["alarm"].toInt();
    // One write that makes alarm 5 below the file, e.g. 120 in the file and 115 on the device.
    ASSERT_EQ(run(device, {"set", "alarm", QString::number(alarm - 5)}).code, 0);
    const Result text = run(device, {"diff", path("a.json")});
    EXPECT_EQ(text.code, 1);
    // Text form: "alarm: 120 (file) 115 (device)" for the example above.
    EXPECT_TRUE(text.out.contains(QStringLiteral("alarm: %1 (file) %2 (device)\n").arg(alarm).arg(alarm - 5)))
        << text.out.toStdString();
    const Result json = run(device, {"--json", "diff", path("a.json")});
    EXPECT_EQ(json.code, 1);
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    // Exit 1 here reports differences; the JSON has no error key, unlike a failure.
    EXPECT_FALSE(o.contains("error")) << json.out.toStdString();
    EXPECT_EQ(o["equal"], false);
    EXPECT_TRUE(o["differences"].toArray().contains(
        QJsonObject{{"section", "settings"}, {"field", "alarm"}, {"file", alarm}, {"device", alarm - 5}}))
        << json.out.toStdString();
}

// backup writes no file when a section cannot be read, and replaces one only
// with --yes.
TEST_F(ProfileCli, BackupWritesAWholeProfileOrNone)
{
    // This config's DP line does not unlock the driver; --no-service-log keeps the runs that use
    // it out of log.jsonl.
    writeAll(path("locked.cfg"), "DP=\r\n");
    Device device;
    ASSERT_TRUE(device.start(dir, "gorvane"));
    const Result locked =
        cli({"--port", device.path(), "--config", path("locked.cfg"), "--no-service-log", "backup", path("g.json")});
    // The driver cannot be read, so the backup fails with exit 1 and the message names --only as
    // the way out.
    EXPECT_EQ(locked.code, 1);
    EXPECT_TRUE(locked.err.contains("The sensor driver cannot be read: the access code (DP) does not unlock it; --only "
                                    "settings,logger leaves it out"))
        << locked.err.toStdString();
    // No partial file is left behind.
    EXPECT_FALSE(QFile::exists(path("g.json")));
    EXPECT_EQ(cli({"--port", device.path(), "--config", path("locked.cfg"), "--no-service-log", "backup", path("g.json"),
                   "--only", "settings,logger"})
                  .code,
              0);
    EXPECT_TRUE(QFile::exists(path("g.json")));

    const QByteArray first = readAll(path("g.json"));
    // The file now exists, so a second backup without --yes is refused.
    const Result again = run(device, {"backup", path("g.json")});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains("exists; not overwritten (--yes overwrites it)")) << again.err.toStdString();
    // Compared byte for byte, so even a rewrite with equal content would fail here.
    EXPECT_EQ(readAll(path("g.json")), first);
    // With --yes the file is replaced, and through run() with the unlocking config it now carries
    // a driver section.
    EXPECT_EQ(run(device, {"--yes", "backup", path("g.json")}).code, 0);
    EXPECT_TRUE(readJson(path("g.json")).contains("driver"));

    // "-" sends the profile to stdout instead of a file.
    const Result out = run(device, {"backup", "-", "--only", "settings"});
    // The profile's format field reads "orvant-profile".
    EXPECT_EQ(out.code, 0) << out.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(out.out.toUtf8()).object()["format"].toString(), "orvant-profile");

    // A folder is no place for a profile, with --yes or without.
    const Result folder = run(device, {"backup", dir.path()});
    EXPECT_EQ(folder.code, 1);
    EXPECT_TRUE(folder.err.contains(dir.path() + ": Is a directory")) << folder.err.toStdString();

    // An unknown section name in --only is a usage error, exit 2, and no file is made.
    const Result badList = run(device, {"backup", path("x.json"), "--only", "settings,firmware"});
    EXPECT_EQ(badList.code, 2);
    EXPECT_FALSE(QFile::exists(path("x.json")));
}

// One profile to a row of detectors: each port restored and reported; zero
// and span never go to several at once.
TEST_F(ProfileCli, RestoreToSeveralPorts)
{
    Device a;
    Device b;
    ASSERT_TRUE(a.start(dir, "gorvane"));
    ASSERT_TRUE(b.start(dir, "gorvane"));
    const QString file = path("g.json");
    ASSERT_EQ(run(a, {"backup", file}).code, 0);
    // One write on a and two on b; a's counter is 1 and b's is 2 from here.
    ASSERT_EQ(run(a, {"set", "alarm", "200"}).code, 0);
    ASSERT_EQ(run(b, {"set", "warning", "20"}).code, 0);
    ASSERT_EQ(run(b, {"set", "zero", "90"}).code, 0);
    const QStringList ports{"--port", a.path(), "--port", b.path(), "--config", path("orvant.cfg"), "--no-service-log"};

    // A restore with --with-calibration on two ports is refused as usage, exit 2, before either
    // device is written, as the unchanged counts show.
    const Result calibration = cli(ports + QStringList{"--yes", "restore", file, "--with-calibration"});
    EXPECT_EQ(calibration.code, 2);
    EXPECT_TRUE(calibration.err.contains("--with-calibration takes one port")) << calibration.err.toStdString();
    EXPECT_EQ(a.writes(), 1);
    EXPECT_EQ(b.writes(), 2);

    // Two ports sharing one backup file name without {port} is refused the same way.
    const Result shared = cli(ports + QStringList{"backup", path("row.json")});
    EXPECT_EQ(shared.code, 2);

    // Each port gets its own result object in the JSON array.
    const Result restored = cli(ports + QStringList{"--yes", "--json", "restore", file});
    ASSERT_EQ(restored.code, 0) << restored.out.toStdString() << restored.err.toStdString();
    const QJsonArray results = QJsonDocument::fromJson(restored.out.toUtf8()).array();
    ASSERT_EQ(results.size(), 2) << restored.out.toStdString();
    for (const QJsonValue& v : results) {
        EXPECT_EQ(v.toObject()["exit"].toInt(), 0);
        EXPECT_EQ(v.toObject()["outcome"].toString(), "restored");
    }
    // Results come in the order the ports were given.
    EXPECT_EQ(results[0].toObject()["port"].toString(), a.path());
    // a: its changed alarm written back, 1 + 1 = 2.
    EXPECT_EQ(a.writes(), 2);
    EXPECT_EQ(b.writes(), 3); // the warning; the zero stays the sensor's own

    const Result backups = cli(ports + QStringList{"backup", path("row-{port}.json")});
    EXPECT_EQ(backups.code, 0) << backups.err.toStdString();
    for (const Device* d : {&a, &b}) {
        QString tag = d->path();
        // Drops the first five characters, "/dev/", and turns the remaining slashes into '-', so
        // "/dev/pts/3" gives "pts-3", as {port} is filled in.
        tag.remove(0, 5).replace('/', '-');
        // Each per-port backup holds the file's alarm, so the restore reached both devices.
        EXPECT_EQ(readJson(path("row-" + tag + ".json"))["settings"].toObject()["alarm"],
                  readJson(file)["settings"].toObject()["alarm"]);
    }
}

// Ctrl-C while the driver goes in: the page in hand is finished, the device
// leaves programming mode, and the message says what was and was not written.
TEST_F(ProfileCli, CtrlCInTheMiddleSaysWhatWasWritten)
{
    // The profile of an emulator like the one paced at the line's speed, with
    // another alarm and another driver.
    Device quick;
    // Without --timing, so the backup is quick; the restore is then run against an emulator that
    // keeps --timing.
    ASSERT_TRUE(quick.start(dir, "gorvane"));
    ASSERT_EQ(run(quick, {"backup", path("g.json"), "--only", "settings,driver"}).code, 0);
    QJsonObject profile = readJson(path("g.json"));
    QJsonObject settings = profile["settings"].toObject();
    // The alarm is lowered so the restore has one setting to write before the driver.
    settings["alarm"] = settings["alarm"].toInt() - 20;
    profile["settings"] = settings;
    orvant::DriverImage image = imageOf(profile);
    image[orvant::driver::kDefaultSpan] ^= 0x04;
    // The return value of WriteChecksum, shown as four upper-case hex digits, e.g. 0x3A7 gives
    // "03A7".
    const QString checksum = QStringLiteral("%1").arg(orvant::WriteChecksum(image), 4, 16, QLatin1Char('0')).toUpper();
    // Copies exactly kSize bytes from the start of the image.
    QByteArray bytes(reinterpret_cast<const char*>(image.data()), orvant::driver::kSize);
    // The driver section gets the edited image and its new checksum.
    profile["driver"] = QJsonObject{{"image", QString::fromLatin1(bytes.toHex().toUpper())}, {"checksum", checksum}};
    writeJson(path("other.json"), profile);

    // The emulator paced with --timing, so the driver install is slow enough for Ctrl-C to land in
    // the middle.
    Device paced;
    ASSERT_TRUE(paced.start(dir, "gorvane", {"--timing"}));
    // Started by hand rather than through cli(), so the test can send SIGINT while the command is
    // still running.
    QProcess restore;
    restore.start(QStringLiteral(ORVANT_CLI), {"--port", paced.path(), "--config", path("orvant.cfg"), "--service-log",
                                               path("log.jsonl"), "--yes", "restore", path("other.json")});
    // The wait loop below polls the write count every 20 ms for up to 60 seconds, using
    // waitForFinished only as a pause.
    ASSERT_TRUE(restore.waitForStarted(5000));
    // The alarm, then the first word of the driver's first page.
    for (int waited = 0; paced.writes() < 2 && waited < 60000; waited += 20)
        restore.waitForFinished(20);
    // At least two writes means the alarm is done and the driver's first page has begun.
    ASSERT_GE(paced.writes(), 2);
    ::kill(static_cast<pid_t>(restore.processId()), SIGINT);
    // After the signal the process must end within 20 seconds; 130 is the exit status checked
    // next.
    ASSERT_TRUE(restore.waitForFinished(20000));
    EXPECT_EQ(restore.exitCode(), 130);
    const QString out = QString::fromLocal8Bit(restore.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(restore.readAllStandardError());
    EXPECT_TRUE(hasLineStarting(out, "written alarm: ")) << out.toStdString();
    EXPECT_TRUE(hasLineStarting(out, "FAILED driver.image: ")) << out.toStdString();
    // The message names the page it stopped before, what was installed and what was not, then the
    // field summary; it must be the last thing on stderr.
    static const QRegularExpression said(QStringLiteral(
        "Interrupted: driver\\.image: Stopped before page 4[5-7]: pages? 44 (to 4[4-6] )?installed, 4[5-7] (to 47 )?not; "
        "written: alarm; failed: driver\\.image; not written: nothing\n$"));
    EXPECT_TRUE(said.match(err).hasMatch()) << err.toStdString();
    // The alarm's one write plus whole pages: one full page gives 1 + 32 = 33, and 33 % 32 = 1.
    EXPECT_EQ(paced.writes() % 32, 1) << "whole pages of 32 words, after the alarm";
    // Opened after the command ended; the device must no longer be in programming mode.
    LineProbe probe(paced.path());
    ASSERT_TRUE(probe.open());
    EXPECT_FALSE(probe.inProgrammingMode());
    // One profile_restore entry, marked as interrupted.
    const QList<orvant::ServiceEntry> logged = entries("profile_restore");
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0].outcome, orvant::ServiceEntry::Outcome::Interrupted);
}

} // namespace
