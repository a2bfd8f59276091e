// Device profiles as files and as plans: the document written and read back,
// every kind of bad file refused naming its field, the comparison with a
// device, and what a restore would write.

#include "profile/Profile.h"
#include "profile/ProfileRestore.h"

#include "device/Detector.h"
#include "device/Models.h"
#include "link/Link.h"
#include "link/Messages.h"
#include "sim/SimPort.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace orvant;

// Qt's values as failures show them.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
// gtest prints a failed QJsonValue through this. The value is wrapped in an array because a
// QJsonDocument holds only an object or an array.
void PrintTo(const QJsonValue& v, std::ostream* os)
{
    *os << QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}
// Objects print as compact JSON on one line.
void PrintTo(const QJsonObject& o, std::ostream* os)
{
    *os << QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

namespace {

// A Gorvane as identify reads it in the emulator, with a logger and a driver.
Profile gorvane()
{
    // Fixed values keep the written document predictable, down to the offset in saved.
    Profile p;
    // A 3600 s offset is written as +01:00.
    p.saved = QDateTime(QDate(2026, 12, 13), QTime(21, 30, 5), QTimeZone(3600));
    p.port = QStringLiteral("/dev/ttyUSB0");
    Identification& id = p.device;
    id.model = model::kGorvane;
    id.version = Identification::Version{2, 1, 4};
    id.codeChecksum = 0xA1B4;
    id.dataChecksum = 0xF8;
    id.gas = QStringLiteral("Carbon monox.");
    id.units = QStringLiteral("PPM");
    id.resolution = 0.1;
    id.range = 500;
    id.commsResolution = 128;
    // The leading space belongs to the part number and must survive the round trip.
    id.partNumber = QStringLiteral(" GV-SE-GCO-100D-16A-O1-H1-R1-S1-E2-X0-I?-P?");
    id.tma = 0x7D;
    id.tmodPercent = -0.1;
    const std::pair<Setting, int> values[] = {{Setting::Zero, 100}, {Setting::Span, 128}, {Setting::Alarm, 250},
                                              {Setting::Warning, 40}, {Setting::CMask, 0x95}, {Setting::E1Mask, 0x5A},
                                              {Setting::E2Mask, 0x13}};
    for (const auto& [s, v] : values)
        p.setting(s) = v;
    // The logger block starts from the factory block. The stores give the derived fields known
    // values: a circular buffer, 60 s sampling and a reading trigger above 300.
    ParamBlock block = FactoryBlock();
    block.store(1, lpb::FLG, lpb::kCircular);
    block.store(2, lpb::SMR, 60);
    block.store(2, lpb::RU, 0x8000 | 300);
    block.store(3, lpb::TGMI, 0x000240); // reading joins the capture by AND, signal by OR
    p.logger = block;
    DriverImage image{};
    // Bytes from 2 onwards get a pattern, and WriteChecksum then fills in the image's checksum.
    for (std::size_t i = 2; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    WriteChecksum(image);
    p.driver = image;
    return p;
}

// An Axilon: no logger answered, no driver block, no VTSA settings.
Profile axilon()
{
    // Logger and driver stay unset, so the written document has neither section.
    Profile p;
    p.device.model = model::kAxilon;
    p.device.version = Identification::Version{1, 7, 1};
    p.device.codeChecksum = 0x12AB;
    p.device.dataChecksum = 0x0F;
    p.device.gas = QStringLiteral("Methane");
    p.device.units = QStringLiteral("%LEL");
    p.device.resolution = 1;
    p.device.range = 100;
    p.device.partNumber = QStringLiteral(" AX-GM-250D-40A-C0-O1-R2-S?-E1-X0-I?-P?");
    const std::pair<Setting, int> values[] = {{Setting::Zero, 20}, {Setting::Span, 100}, {Setting::Alarm, 50},
                                              {Setting::Warning, 40}, {Setting::CMask, 0x00}, {Setting::E1Mask, 0x01},
                                              {Setting::E2Mask, 0x80}};
    for (const auto& [s, v] : values)
        p.setting(s) = v;
    return p;
}

// Parses what profileDocument wrote, so the tests compare JSON rather than text.
QJsonObject documentOf(const Profile& p)
{
    return QJsonDocument::fromJson(profileDocument(p)).object();
}

QByteArray bytesOf(const QJsonObject& o)
{
    return QJsonDocument(o).toJson();
}

// The identification a profile keeps, field by field.
void expectSameDevice(const Identification& a, const Identification& b)
{
    // Compares every identification field the file keeps; settings and sections are compared in
    // expectSameProfile.
    EXPECT_EQ(a.model, b.model);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.codeChecksum, b.codeChecksum);
    EXPECT_EQ(a.dataChecksum, b.dataChecksum);
    EXPECT_EQ(a.gas, b.gas);
    EXPECT_EQ(a.units, b.units);
    EXPECT_EQ(a.resolution, b.resolution);
    EXPECT_EQ(a.range, b.range);
    EXPECT_EQ(a.partNumber, b.partNumber);
    EXPECT_EQ(a.tma, b.tma);
    EXPECT_EQ(a.tmodPercent, b.tmodPercent);
    EXPECT_EQ(a.sonicBdl, b.sonicBdl);
    EXPECT_EQ(a.sonicBsl, b.sonicBsl);
}

void expectSameProfile(const Profile& a, const Profile& b)
{
    // Covers the whole profile, including the port and the save time.
    expectSameDevice(a.device, b.device);
    EXPECT_EQ(a.settings, b.settings);
    EXPECT_EQ(a.logger, b.logger);
    EXPECT_EQ(a.driver, b.driver);
    EXPECT_EQ(a.port, b.port);
    EXPECT_EQ(a.saved, b.saved);
}

// A JSON value under a dotted path ("logger.reading_trigger.level") replaced.
QJsonObject with(QJsonObject o, const QString& path, const QJsonValue& value)
{
    // Splits off the first path component; rest is empty for the last one.
    const QString head = path.section(QLatin1Char('.'), 0, 0);
    const QString rest = path.section(QLatin1Char('.'), 1);
    if (rest.isEmpty()) {
        // An undefined value removes the key, which is how the tests drop a field.
        if (value.isUndefined())
            o.remove(head);
        else
            o[head] = value;
    } else {
        // A missing or non-object member becomes an empty object, so a path can create its own
        // parents. The edited copy is stored back because QJsonObject values are copies.
        o[head] = with(o.value(head).toObject(), rest, value);
    }
    return o;
}

} // namespace

TEST(ProfileFile, GorvaneRoundTripKeepsEverySectionInItsForm)
{
    // gorvane() fills every section, so this covers each of the file's forms.
    const Profile p = gorvane();
    const QByteArray document = profileDocument(p);
    // What a person (or jq) sees first: what the file is.
    EXPECT_TRUE(document.startsWith("{\n    \"format\": \"orvant-profile\",\n    \"version\": 1,\n")) << document.constData();
    EXPECT_TRUE(document.endsWith("}\n"));

    const QJsonObject json = QJsonDocument::fromJson(document).object();
    // The parsed text equals profileJson, so the file holds nothing beyond it.
    EXPECT_EQ(json, profileJson(p));
    EXPECT_EQ(json["saved"], "2026-12-13T21:30:05+01:00");
    EXPECT_EQ(json["port"], "/dev/ttyUSB0");
    const QJsonObject device = json["device"].toObject();
    EXPECT_EQ(device["model"], "Gorvane");
    EXPECT_EQ(device["model_code"], 8);
    EXPECT_EQ(device["version"], "2.1.4");
    // Checksums, masks and tma are written as upper-case hex text of fixed width, while counts
    // stay numbers.
    EXPECT_EQ(device["code_checksum"], "A1B4");
    EXPECT_EQ(device["data_checksum"], "F8");
    EXPECT_EQ(device["range"], 500);
    EXPECT_EQ(device["part_number"], " GV-SE-GCO-100D-16A-O1-H1-R1-S1-E2-X0-I?-P?");
    EXPECT_EQ(device["tma"], "7D");
    EXPECT_EQ(device["tmod"], -0.1);
    const QJsonObject settings = json["settings"].toObject();
    // Settings keys come out in alphabetical order, which is QJsonObject's own key order.
    EXPECT_EQ(settings.keys(), (QStringList{"alarm", "c_mask", "e1_mask", "e2_mask", "span", "warning", "zero"}));
    EXPECT_EQ(settings["alarm"], 250);
    EXPECT_EQ(settings["c_mask"], "95");
    EXPECT_EQ(settings["e2_mask"], "13");
    const QJsonObject logger = json["logger"].toObject();
    // The 64-byte block is written as 128 hex digits, alongside named fields derived from it.
    EXPECT_EQ(logger["bytes"].toString().size(), 128);
    EXPECT_TRUE(logger["bytes"].toString().startsWith("01208020802080812C"));
    EXPECT_EQ(logger["buffer_type"], "circular");
    EXPECT_EQ(logger["sampling_seconds"], 60);
    EXPECT_EQ(logger["reading_trigger"], (QJsonObject{{"direction", "above"}, {"level", 300}}));
    EXPECT_EQ(logger["date_trigger"], "2006-01-01");
    EXPECT_EQ(logger["capture_logic"].toObject()["reading"], "and");
    EXPECT_EQ(logger["capture_logic"].toObject()["signal"], "or");
    const QJsonObject driver = json["driver"].toObject();
    // The 256-byte driver image is 512 hex digits, with its checksum given separately.
    EXPECT_EQ(driver["image"].toString().size(), 512);
    EXPECT_EQ(driver["checksum"], QString::asprintf("%04X", StoredChecksum(*p.driver)));

    // parseProfile reports failure through ok() and a message in error.
    const ProfileLoad back = parseProfile(document);
    ASSERT_TRUE(back.ok()) << back.error.toStdString();
    expectSameProfile(*back.profile, p);
    // Writing the parsed profile again gives the same bytes.
    EXPECT_EQ(profileDocument(*back.profile), document);
}

TEST(ProfileFile, ModelsWithoutLoggerOrDriverLeaveThoseSectionsOut)
{
    // The QDX offers VTSA settings but keeps no logger or driver.
    Profile qdx = axilon();
    qdx.device.model = model::kQuorinQDX;
    qdx.setting(Setting::VtsaMin) = 30;
    qdx.setting(Setting::VtsaMax) = 220;
    Profile early = gorvane();
    early.device.model = model::kEarlyGorvane;
    // The early Gorvane has neither tma nor tmod, and no logger or driver.
    early.device.tma.reset();
    early.device.tmodPercent.reset();
    early.logger.reset();
    early.driver.reset();
    early.setting(Setting::Zero) = 20; // the early Gorvane keeps the older models' limits
    early.setting(Setting::Alarm) = 150;
    Profile echilon = axilon();
    echilon.device.model = model::kEchilon;
    echilon.device.sonicBdl = 37;
    echilon.device.sonicBsl = 300;
    // A VTSA value kept for a model without that setting is not written.
    Profile axilonWithVtsa = axilon();
    axilonWithVtsa.setting(Setting::VtsaMin) = 30;

    // None of the four writes a logger or driver section, and only the QDX writes vtsa_min.
    for (const Profile* p : {&qdx, &early, &echilon, &axilonWithVtsa}) {
        const QJsonObject json = documentOf(*p);
        SCOPED_TRACE(json["device"].toObject()["model_code"].toDouble());
        EXPECT_FALSE(json.contains("logger"));
        EXPECT_FALSE(json.contains("driver"));
        EXPECT_EQ(json["settings"].toObject().contains("vtsa_min"), p == &qdx);
        const ProfileLoad back = parseProfile(profileDocument(*p));
        ASSERT_TRUE(back.ok()) << back.error.toStdString();
        expectSameDevice(back.profile->device, p->device);
        EXPECT_FALSE(back.profile->logger);
        EXPECT_FALSE(back.profile->driver);
        // The Axilon's VTSA value is dropped on writing, so its settings do not read back whole.
        if (p != &axilonWithVtsa) {
            EXPECT_EQ(back.profile->settings, p->settings);
        }
    }
    EXPECT_EQ(documentOf(qdx)["settings"].toObject()["vtsa_max"], 220);
    // The early Gorvane's model code is the fraction 0.8.
    EXPECT_EQ(documentOf(early)["device"].toObject()["model_code"], 0.8);
    EXPECT_EQ(documentOf(echilon)["device"].toObject()["bsl"], 300);
    // Reading the Axilon document back leaves VtsaMin unset.
    EXPECT_FALSE(parseProfile(profileDocument(axilonWithVtsa)).profile->setting(Setting::VtsaMin));
}

// What each emulated detector reports makes a file that reads back as it was:
// its values lie within its own model's limits, and its texts and numbers keep
// their form through the file.
TEST(ProfileFile, EveryEmulatedDetectorsSettingsReadBack)
{
    const SimModel models[] = {SimModel::Axilon,       SimModel::Bexilon,   SimModel::Dexilon,
                               SimModel::Cyrilon,      SimModel::Gorvane,   SimModel::GorvaneEarly,
                               SimModel::QuorinQdx,    SimModel::Echilon,   SimModel::Unknown};
    for (const SimModel m : models) {
        SCOPED_TRACE(static_cast<int>(m));
        RecordedMessages messages;
        SimPort port(m);
        Link link(messages);
        link.setPort(&port);
        link.setPortName(QStringLiteral("COM1"), QStringLiteral("sim"));
        link.pacing = 0;
        link.OpenPort();
        Detector detector(link);
        // identify reads each model's settings from the emulated detector.
        ASSERT_TRUE(detector.identify().ok());
        Profile p;
        p.device = detector.identification();
        // Pairs each setting with the Identification member that holds it. Only settings the model
        // offers are copied, so the document never holds one the parser would refuse.
        const std::pair<Setting, std::optional<int> Identification::*> held[] = {
            {Setting::Zero, &Identification::zero},       {Setting::Span, &Identification::span},
            {Setting::Alarm, &Identification::alarm},     {Setting::Warning, &Identification::warning},
            {Setting::CMask, &Identification::cMask},     {Setting::E1Mask, &Identification::e1Mask},
            {Setting::E2Mask, &Identification::e2Mask},   {Setting::VtsaMin, &Identification::vtsaMin},
            {Setting::VtsaMax, &Identification::vtsaMax}};
        for (const auto& [s, member] : held)
            if (settingOffered(s, *p.device.model))
                p.setting(s) = p.device.*member;
        const ProfileLoad back = parseProfile(profileDocument(p));
        ASSERT_TRUE(back.ok()) << back.error.toStdString();
        expectSameDevice(back.profile->device, p.device);
        EXPECT_EQ(back.profile->settings, p.settings);
        // compareProfiles finds nothing between the file read back and the profile it came from.
        EXPECT_TRUE(compareProfiles(*back.profile, p).isEmpty());
    }
}

TEST(ProfileFile, BadFilesAreRefusedNamingTheField)
{
    const QJsonObject good = documentOf(gorvane());
    const QJsonObject goodAxilon = documentOf(axilon());
    QString image = good["driver"].toObject()["image"].toString();
    QString corrupt = image;
    // Flips one hex digit between 0 and 1 so the image no longer matches the checksum it carries.
    corrupt[100] = corrupt[100] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    const QString sum = good["driver"].toObject()["checksum"].toString();
    // A checksum text that differs from the real one in every case.
    const QString otherSum = sum == "0000" ? "0001" : "0000";
    QString bytes = good["logger"].toObject()["bytes"].toString();

    struct Case {
        const char* what;
        QByteArray document;
        QString error; // the message, or how it starts
    };
    // Each case is the good document with one path replaced or removed.
    const auto edit = [&good](const QString& path, const QJsonValue& value) { return bytesOf(with(good, path, value)); };
    const QByteArray full = bytesOf(good);
    // Every error first names the field's dotted path, then says what is wrong with its value.
    // Limits are the model's own, so 1 lies inside the Gorvane's 1-255 alarm range but below the
    // Axilon's 2-200. Named logger fields must agree with the block's bytes, and the message
    // quotes the value the bytes give.
    const Case cases[] = {
        {"another format", edit("format", "orvant-config"), "format: \"orvant-config\" is not \"orvant-profile\""},
        {"no format", edit("format", QJsonValue::Undefined), "format: missing"},
        {"newer version", edit("version", 2), "made by a newer ORVANT: profile version 2; this ORVANT reads version 1"},
        {"version as text", edit("version", "1"), "version: \"1\" is not a profile version"},
        {"no version", edit("version", QJsonValue::Undefined), "version: missing"},
        {"bad time", edit("saved", "yesterday"), "saved: \"yesterday\" is not an ISO 8601 time"},
        {"no device", edit("device", QJsonValue::Undefined), "device: missing"},
        {"no model code", edit("device.model_code", QJsonValue::Undefined), "device.model_code: missing"},
        {"model name and code disagree", edit("device.model", "Axilon"),
         "device.model: \"Axilon\" does not match model_code 8 (Gorvane)"},
        {"bad checksum text", edit("device.code_checksum", "A1G4"), "device.code_checksum: \"A1G4\" is not 4 hex digits"},
        {"bad version text", edit("device.version", "2.1"), "device.version: \"2.1\" is not a firmware version"},
        {"range as text", edit("device.range", "500"), "device.range: \"500\" is not a number"},
        {"alarm above the limits", edit("settings.alarm", 900), "settings.alarm: 900 is outside 1-255 for the Gorvane"},
        {"alarm below an Axilon's", bytesOf(with(goodAxilon, "settings.alarm", 1)),
         "settings.alarm: 1 is outside 2-200 for the Axilon"},
        {"zero above an Axilon's", bytesOf(with(goodAxilon, "settings.zero", 51)),
         "settings.zero: 51 is outside 0-50 for the Axilon"},
        {"fractional warning", edit("settings.warning", 40.5), "settings.warning: 40.5 is not a whole number"},
        {"mask of one digit", edit("settings.c_mask", "5"), "settings.c_mask: \"5\" is not 2 hex digits"},
        {"mask of three digits", edit("settings.e1_mask", "195"), "settings.e1_mask: \"195\" is not 2 hex digits"},
        {"mask as a number", edit("settings.e2_mask", 19), "settings.e2_mask: 19 is not 2 hex digits"},
        {"mask not hex", edit("settings.c_mask", "G5"), "settings.c_mask: \"G5\" is not 2 hex digits"},
        {"setting the model lacks", edit("settings.vtsa_min", 30), "settings.vtsa_min: the Gorvane has no such setting"},
        {"settings not an object", edit("settings", QJsonArray{1}), "settings: [1] is not an object"},
        {"short driver image", edit("driver.image", image.left(510)), "driver.image: not 512 hex digits (the image's 256 bytes)"},
        {"driver image not hex", edit("driver.image", "ZZ" + image.mid(2)), "driver.image: not 512 hex digits (the image's 256 bytes)"},
        {"corrupt driver image", edit("driver.image", corrupt), "driver.image: the checksum it carries, " + sum},
        {"checksum field disagrees", edit("driver.checksum", otherSum),
         "driver.checksum: \"" + otherSum + "\" does not match the image's checksum " + sum},
        {"no checksum field", edit("driver.checksum", QJsonValue::Undefined), "driver.checksum: missing"},
        {"short logger block", edit("logger.bytes", bytes.left(126)), "logger.bytes: not 128 hex digits (the block's 64 bytes)"},
        {"no logger block", edit("logger.bytes", QJsonValue::Undefined), "logger.bytes: missing"},
        {"logger field disagrees", edit("logger.sampling_seconds", 61),
         "logger.sampling_seconds: 61 does not match the block's bytes (60)"},
        {"nested logger field disagrees", edit("logger.reading_trigger.level", 200),
         "logger.reading_trigger.level: 200 does not match the block's bytes (300)"},
        {"logic entry disagrees", edit("logger.capture_logic.reading", "or"),
         "logger.capture_logic.reading: \"or\" does not match the block's bytes (\"and\")"},
        {"enum word disagrees", edit("logger.buffer_type", "tail"),
         "logger.buffer_type: \"tail\" does not match the block's bytes (\"circular\")"},
        {"truncated JSON", full.left(full.size() / 2), "not a JSON document: "},
        {"not an object", "[1, 2]", "not an ORVANT profile: the document is not a JSON object"},
    };
    // Only the start of each message is checked, since some messages go on in the JSON parser's
    // own words.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProfileLoad load = parseProfile(c.document);
        EXPECT_FALSE(load.ok());
        EXPECT_TRUE(load.error.startsWith(c.error)) << load.error.toStdString();
    }
    // The parser's own words and where it stopped.
    const ProfileLoad cut = parseProfile(full.left(full.size() / 2));
    // The JSON parser's error carries the offset where the text was cut.
    EXPECT_TRUE(cut.error.contains(QStringLiteral(" at offset %1").arg(full.size() / 2))) << cut.error.toStdString();
    // The edits themselves are what is refused: the unedited documents are good.
    EXPECT_TRUE(parseProfile(full).ok());
    EXPECT_TRUE(parseProfile(bytesOf(goodAxilon)).ok());
}

TEST(ProfileFile, UnknownKeysAndLeftOutNamedFieldsAreAccepted)
{
    const Profile p = gorvane();
    QJsonObject json = documentOf(p);
    // Unknown keys at any depth are ignored.
    json = with(json, "comment", "bench 3, before the sensor swap");
    json = with(json, "device.colour", "yellow");
    json = with(json, "settings.relay_delay", 5);
    json = with(json, "logger.note", QJsonObject{{"a", 1}});
    json = with(json, "logger.reading_trigger.unit", "counts");
    json = with(json, "driver.source", "GV-CO.drv");
    // Named logger fields may be left out, since the block's bytes carry them.
    json = with(json, "logger.raw_signal", QJsonValue::Undefined);
    json = with(json, "logger.channel_b", QJsonValue::Undefined);
    json = with(json, "settings.zero", QJsonValue::Undefined); // a setting left out is not restored
    // Lower-case hex is hex.
    json = with(json, "settings.c_mask", "9a");
    // Hex accepts lower-case digits, including in the driver checksum.
    json = with(json, "driver.checksum", json["driver"].toObject()["checksum"].toString().toLower());

    const ProfileLoad load = parseProfile(bytesOf(json));
    ASSERT_TRUE(load.ok()) << load.error.toStdString();
    // The logger block and driver image load unchanged despite the extra and missing keys.
    EXPECT_EQ(load.profile->logger, p.logger);
    EXPECT_EQ(load.profile->driver, p.driver);
    EXPECT_FALSE(load.profile->setting(Setting::Zero));
    EXPECT_EQ(load.profile->setting(Setting::CMask), 0x9A);
    EXPECT_EQ(load.profile->setting(Setting::Alarm), 250);
}

TEST(ProfileFile, LoadNamesTheFileAndRefusesWhatIsNoProfile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes a file into the temporary directory and returns its full path for loadProfile.
    const auto write = [&dir](const QString& name, const QByteArray& content) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    };
    // A good file on disk loads just as its document parses.
    const QString good = write("good.json", profileDocument(gorvane()));
    const ProfileLoad load = loadProfile(good);
    ASSERT_TRUE(load.ok()) << load.error.toStdString();
    EXPECT_EQ(load.profile->setting(Setting::Alarm), 250);

    const QString bad = write("bad.json", bytesOf(with(documentOf(gorvane()), "settings.alarm", 900)));
    // 2 MB of spaces is refused for its size.
    const QString huge = write("huge.json", QByteArray(2 * 1024 * 1024, ' '));
    struct Case {
        QString path;
        QString error;
    };
    // Each error is the path followed by the reason; a directory and a device node both fail as
    // not regular files.
    const Case cases[] = {
        {bad, bad + ": settings.alarm: 900 is outside 1-255 for the Gorvane"},
        {dir.filePath("absent.json"), dir.filePath("absent.json") + ": no such file"},
        {huge, huge + ": larger than 256 KB"},
        {dir.path(), dir.path() + ": not a regular file"},
        {"/dev/zero", "/dev/zero: not a regular file"},
    };
    for (const Case& c : cases) {
        const ProfileLoad l = loadProfile(c.path);
        EXPECT_FALSE(l.ok()) << c.path.toStdString();
        EXPECT_EQ(l.error, c.error);
    }
}

TEST(ProfileSections, ParseNamesAndLists)
{
    // parse returns an empty optional for any list it refuses.
    const auto parsed = [](const char* list) { return ProfileSections::parse(QString::fromLatin1(list)); };
    ASSERT_TRUE(parsed("settings,logger"));
    EXPECT_TRUE(parsed("settings,logger")->settings);
    EXPECT_TRUE(parsed("settings,logger")->logger);
    EXPECT_FALSE(parsed("settings,logger")->driver);
    ASSERT_TRUE(parsed("driver"));
    EXPECT_TRUE(parsed("driver")->has(ProfileSection::Driver));
    EXPECT_FALSE(parsed("driver")->has(ProfileSection::Settings));
    // Empty items, unknown names and names in another case are refused.
    for (const char* bad : {"", "settings,", "logger,clock", "Settings", ",driver"})
        EXPECT_FALSE(parsed(bad)) << bad;
    EXPECT_EQ(sectionName(ProfileSection::Logger), "logger");
}

TEST(ProfileCompare, NamesEachFieldThatDiffersInTheFilesForm)
{
    const Profile file = gorvane();
    // A profile compared with itself gives no difference.
    EXPECT_TRUE(compareProfiles(file, file).isEmpty());

    Profile device = file;
    device.device.version = Identification::Version{2, 2, 0};
    device.device.tma = 0x80; // measured per device: never compared
    device.setting(Setting::Alarm) = 200;
    device.setting(Setting::CMask) = 0x15;
    // Sampling at 10 s against 60 s differs in a named logger field, so the raw bytes are not
    // listed.
    device.logger->store(2, lpb::SMR, 10);
    // Changing byte 40 and rewriting the checksum changes the image in both places.
    device.driver->at(40) ^= 0xFF;
    WriteChecksum(*device.driver);

    // Differences come out in section order (device, settings, logger, driver), each value kept in
    // the file's form.
    const QList<ProfileDifference> all = compareProfiles(file, device);
    QStringList lines;
    for (const ProfileDifference& d : all)
        lines << differenceLine(d);
    const QString image = profileJson(file)["driver"].toObject()["image"].toString();
    const QString deviceImage = profileJson(device)["driver"].toObject()["image"].toString();
    EXPECT_EQ(lines, (QStringList{
                         "device.version: 2.1.4 (file) 2.2.0 (device)",
                         "alarm: 250 (file) 200 (device)",
                         "c_mask: 95 (file) 15 (device)",
                         "logger.sampling_seconds: 60 (file) 10 (device)",
                         // 32 hex digits from where the images part (here their checksums), not all 512.
                         "driver.image: " + image.left(32) + "... (file) " + deviceImage.left(32) + "... (device)",
                         QStringLiteral("driver.checksum: %1 (file) %2 (device)")
                             .arg(QString::asprintf("%04X", StoredChecksum(*file.driver)),
                                  QString::asprintf("%04X", StoredChecksum(*device.driver))),
                     }));
    // The firmware version cannot be written, so it is shown but not restorable; the alarm can be
    // written.
    EXPECT_FALSE(all[0].restorable);
    EXPECT_TRUE(all[1].restorable);
    // Masks compare as hex text, and the sampling period as a number.
    EXPECT_EQ(all[2].file, "95");
    EXPECT_EQ(all[3].file, 60);
    EXPECT_EQ(all[4].file, image); // the value itself is whole
    // differenceJson gives the section, the field and both values as an object.
    EXPECT_EQ(differenceJson(all[1]),
              (QJsonObject{{"section", "settings"}, {"field", "alarm"}, {"file", 250}, {"device", 200}}));

    // Sections left out are not compared; the identification always is.
    const QList<ProfileDifference> settingsOnly = compareProfiles(file, device, {true, false, false});
    ASSERT_EQ(settingsOnly.size(), 3);
    EXPECT_EQ(settingsOnly[0].section, "device");
    EXPECT_EQ(settingsOnly[2].field, "c_mask");
}

TEST(ProfileCompare, BytesOnlyWhenNoNamedFieldDiffersAndNoneForAMissingSide)
{
    const Profile file = gorvane();
    Profile device = file;
    device.logger->set(40, 0x5A); // a byte the logger keeps for itself
    QList<ProfileDifference> d = compareProfiles(file, device);
    ASSERT_EQ(d.size(), 1);
    EXPECT_EQ(d[0].section, "logger");
    EXPECT_EQ(d[0].field, "bytes");
    EXPECT_FALSE(d[0].restorable) << "shown, never written";
    // The line shows the stretch where the blocks part: byte 40 is hex digit 80.
    const QString fileBytes = d[0].file.toString();
    const QString deviceBytes = d[0].device.toString();
    EXPECT_EQ(deviceBytes.mid(80, 2), "5A");
    // The line shows 32 hex digits starting 16 before the first one that differs. Byte 40 is digit
    // 80, so the slice starts at 64.
    EXPECT_EQ(differenceLine(d[0]), "logger.bytes: ..." + fileBytes.mid(64, 32) + "... (file) ..." + deviceBytes.mid(64, 32)
                                        + "... (device)");

    // A spare bit of the configuration no named field stands for is restored;
    // the erase marker is the memory's state and is not.
    Profile spare = file;
    // Bit 8 of FLG belongs to no named field, so it shows as bytes and is restorable.
    spare.logger->set(lpb::FLG, (*file.logger)[lpb::FLG] ^ 8);
    d = compareProfiles(file, spare);
    ASSERT_EQ(d.size(), 1);
    EXPECT_EQ(d[0].field, "bytes");
    EXPECT_TRUE(d[0].restorable);
    // When only the erase marker differs, the difference is shown but is not restorable.
    spare.logger->set(lpb::FLG, (*file.logger)[lpb::FLG] ^ lpb::kEraseMarker);
    d = compareProfiles(file, spare);
    ASSERT_EQ(d.size(), 1);
    EXPECT_FALSE(d[0].restorable);

    // A nested field comes under its dotted name; the bytes are then not listed.
    device.logger->store(2, lpb::RU, 0x8000 | 301);
    d = compareProfiles(file, device);
    ASSERT_EQ(d.size(), 1);
    EXPECT_EQ(differenceLine(d[0]), "logger.reading_trigger.level: 300 (file) 301 (device)");

    device.logger.reset();
    device.driver.reset();
    // Sections and a setting missing on the device show as none beside the file's value, three
    // lines in all.
    device.setting(Setting::E2Mask).reset();
    d = compareProfiles(file, device);
    QStringList lines;
    for (const ProfileDifference& x : d)
        lines << differenceLine(x);
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], "e2_mask: 13 (file) none (device)");
    // For a missing side, the line shows the first 32 hex digits of the file's value.
    EXPECT_TRUE(lines[1].startsWith("logger.bytes: " + profileJson(file)["logger"].toObject()["bytes"].toString().left(32)
                                    + "... (file) none (device)"))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("driver.image: ")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith("... (file) none (device)")) << lines[2].toStdString();
    // A missing side is null in the JSON form.
    EXPECT_TRUE(differenceJson(d[0])["device"].isNull());
    // A section only the device has cannot be restored from this file.
    EXPECT_FALSE(compareProfiles(device, file)[1].restorable);
}

TEST(ProfileRestorePlan, AnotherDetectorIsRefusedNamingWhatDiffers)
{
    const Profile file = gorvane();
    struct Case {
        const char* what;
        std::function<void(Profile&)> change;
        QString names;
    };
    // Each change makes the device another detector, or one without a section the profile needs.
    // The refusal names the difference as its file and device values.
    const Case cases[] = {
        {"another model", [](Profile& d) { d = axilon(); }, "model: Gorvane (file) Axilon (device)"},
        {"the early Gorvane", [](Profile& d) { d.device.model = model::kEarlyGorvane; },
         "model code: 8 (file) 0.8 (device)"},
        {"another gas", [](Profile& d) { d.device.gas = QStringLiteral("Hydrogen sulf."); },
         "gas: Carbon monox. (file) Hydrogen sulf. (device)"},
        {"another range", [](Profile& d) { d.device.range = 100; }, "range: 500 (file) 100 (device)"},
        {"gas not read", [](Profile& d) { d.device.gas.reset(); }, "gas: Carbon monox. (file) none (device)"},
        {"no logger on the device", [](Profile& d) { d.logger.reset(); },
         "the profile has a logger section but the device has no data logger"},
        {"no driver on the device", [](Profile& d) { d.driver.reset(); },
         "the profile has a driver section but the device has no sensor driver"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Profile device = file;
        device.setting(Setting::Alarm) = 100; // something to write, were it allowed
        c.change(device);
        const RestorePlan plan = planRestore(file, device, {});
        // A refused plan holds no settings, logger or driver writes, and no changes.
        EXPECT_TRUE(plan.refused());
        EXPECT_TRUE(plan.refusal.contains(c.names)) << plan.refusal.toStdString();
        EXPECT_TRUE(plan.empty());
        EXPECT_TRUE(plan.changes.isEmpty());
    }
    // A section only one side has is no reason to refuse when it is not asked for.
    Profile noDriver = file;
    noDriver.driver.reset();
    // Only settings and logger are asked for, so the missing driver is no reason to refuse.
    EXPECT_FALSE(planRestore(file, noDriver, {{true, true, false}}).refused());
    // With no sections given all of them are asked for, so a file without a driver section is
    // refused.
    EXPECT_TRUE(planRestore(noDriver, file, {}).refusal.contains("the profile has no driver section"));
}

TEST(ProfileRestorePlan, WritesOnlyWhatDiffersAndCalibrationOnRequest)
{
    const Profile file = gorvane();
    Profile device = file;
    // Identical profiles plan nothing and are not refused.
    EXPECT_TRUE(planRestore(file, device, {}).empty());
    EXPECT_TRUE(planRestore(file, device, {}).changes.isEmpty());
    EXPECT_FALSE(planRestore(file, device, {}).refused());

    device.device.version = Identification::Version{2, 2, 0};
    device.setting(Setting::E1Mask) = 0x00;
    device.setting(Setting::Zero) = 90;
    device.setting(Setting::Alarm) = 100;
    device.setting(Setting::Span) = 140;

    const RestorePlan plain = planRestore(file, device, {});
    ASSERT_FALSE(plain.refused());
    // A firmware difference only warns.
    EXPECT_EQ(plain.warnings, QStringList{"The profile was saved from firmware 2.1.4; the device runs 2.2.0"});
    // Table order; zero and span are this sensor's own calibration and stay.
    EXPECT_EQ(plain.settings, (QList<std::pair<Setting, int>>{{Setting::Alarm, 250}, {Setting::E1Mask, 0x5A}}));
    QStringList changed;
    for (const ProfileDifference& d : plain.changes)
        changed << d.field;
    // Only the fields the plan writes appear in changes.
    EXPECT_EQ(changed, (QStringList{"alarm", "e1_mask"}));
    // What a comparison after this restore may still find: left alone by choice.
    QStringList leftAlone;
    // restoreCovers tells whether a restore with these options would write the difference. The
    // version is never written, and zero and span are not written without the calibration flag.
    for (const ProfileDifference& d : compareProfiles(file, device))
        if (!restoreCovers(d, {}))
            leftAlone << d.field;
    EXPECT_EQ(leftAlone, (QStringList{"version", "zero", "span"}));
    EXPECT_TRUE(plain.logger.isEmpty());
    EXPECT_FALSE(plain.driver);

    // The second member of the options asks for calibration, which adds zero and span ahead of the
    // others in table order.
    const RestorePlan calibrated = planRestore(file, device, {{}, true});
    EXPECT_EQ(calibrated.settings, (QList<std::pair<Setting, int>>{
                                       {Setting::Zero, 100}, {Setting::Span, 128}, {Setting::Alarm, 250}, {Setting::E1Mask, 0x5A}}));
    EXPECT_EQ(calibrated.changes.size(), 4);

    // --only logger leaves the settings alone; the driver goes in when asked and different.
    device.driver->at(10) ^= 1;
    WriteChecksum(*device.driver);
    // Logger only, with calibration asked for. The logger blocks match, so nothing is planned, and
    // calibration does nothing when settings are not chosen.
    const RestorePlan loggerOnly = planRestore(file, device, {{false, true, false}, true});
    EXPECT_TRUE(loggerOnly.empty());
    EXPECT_TRUE(loggerOnly.changes.isEmpty());
    for (const ProfileDifference& d : compareProfiles(file, device))
        EXPECT_EQ(restoreCovers(d, {{false, true, false}, true}), d.section == "logger") << d.field.toStdString();
    // The driver image differs, so the plan carries the file's whole image. The two changes are
    // the image and its checksum.
    const RestorePlan driverOnly = planRestore(file, device, {{false, false, true}});
    EXPECT_TRUE(driverOnly.settings.isEmpty());
    ASSERT_TRUE(driverOnly.driver);
    EXPECT_EQ(*driverOnly.driver, *file.driver);
    ASSERT_EQ(driverOnly.changes.size(), 2);
    EXPECT_EQ(driverOnly.changes[0].field, "image");
}

TEST(ProfileRestorePlan, LoggerBlockGoesInAsThePairsThatDiffer)
{
    const Profile file = gorvane();
    Profile device = file;
    device.logger->store(2, lpb::SMR, 10); // pair 18
    device.logger->set(37, 0x11);          // the logger's own byte, in pair 36
    device.logger->set(50, 0x22);          // and one further on
    RestorePlan plan = planRestore(file, device, {});
    // A pair write is an address and then two bytes, so the 60 at pair 18 goes as 0, 60.
    EXPECT_EQ(plan.logger, (QList<LoggerPairWrite>{{18, 0, 60}})) << "the logger's own bytes stay its own";
    EXPECT_FALSE(plan.loggerResetAfter);
    // The changes list the named field, not the bytes.
    ASSERT_EQ(plan.changes.size(), 1);
    EXPECT_EQ(plan.changes[0].field, "sampling_seconds");

    // Byte 36 configures channel C's output: its pair takes the logger's own byte 37 back.
    device.logger->set(36, (*file.logger)[36] ^ 1);
    // Pairs come out in address order.
    plan = planRestore(file, device, {});
    EXPECT_EQ(plan.logger, (QList<LoggerPairWrite>{{18, 0, 60}, {36, (*file.logger)[36], 0x11}}));

    // The erase marker is the memory's state: it stays as the logger has it.
    device.logger->set(lpb::FLG, (*file.logger)[lpb::FLG] | lpb::kEraseMarker);
    plan = planRestore(file, device, {});
    // Setting the erase marker adds no write.
    EXPECT_EQ(plan.logger.size(), 2);
    EXPECT_EQ(plan.logger.front().address, 18);

    // Another buffer type takes a restart: its pair goes last.
    device.logger->set(lpb::FLG, lpb::kTail);
    // Tail instead of circular makes loggerResetAfter true.
    plan = planRestore(file, device, {});
    EXPECT_TRUE(plan.loggerResetAfter);
    ASSERT_EQ(plan.logger.size(), 3);
    // The FLG pair carries the file's buffer type together with the file's byte 1.
    EXPECT_EQ(plan.logger.back(), (LoggerPairWrite{0, lpb::kCircular, (*file.logger)[1]}));
    EXPECT_EQ(plan.logger.front().address, 18);

    // Other flag bits in the same byte need no restart.
    device.logger->set(lpb::FLG, lpb::kCircular | 64);
    // Another flag bit in FLG needs no reset, so the FLG pair keeps its place first in address
    // order.
    plan = planRestore(file, device, {});
    EXPECT_FALSE(plan.loggerResetAfter);
    EXPECT_EQ(plan.logger.front().address, 0);
}
