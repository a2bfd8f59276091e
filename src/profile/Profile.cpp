/*
 * Reads, writes and compares device profiles kept as JSON documents. profileJson and
 * profileDocument write a profile's identification, settings, logger parameter block and sensor
 * driver image, with the top-level keys in a fixed order. ProfileReader checks a parsed document
 * section by section, header first and device before settings because the model sets the limits of
 * each setting, and stops at the first bad value with its dotted field name. compareProfiles lists
 * the fields where a file and a device differ, and differenceLine and differenceJson present them.
 * loggerFields turns a parameter block into named values for writing, for checking a file's named
 * fields against its bytes, and for comparing.
 */
#include "profile/Profile.h"

#include "device/IdentificationJson.h"
#include "device/Models.h"
#include "link/Link.h"
#include "link/TextFile.h"
#include "logger/LoggerParams.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace orvant {

namespace {

const QString kFormatName = QStringLiteral("orvant-profile");

// A profile is a few KB; anything far larger is no profile, and is not read
// into memory to find that out.
constexpr qint64 kProfileLimit = 256 * 1024;

// The identification a profile keeps and compares, in the order it compares
// them. The values measured per device (TMA/TMod, BDL/BSL) are kept besides,
// for reference only.
constexpr std::array<const char*, 10> kDeviceKeys{"model", "model_code", "version", "code_checksum", "data_checksum",
                                                 "gas",   "range",      "resolution", "units",       "part_number"};
// Written only when the identification has them, and never compared.
constexpr std::array<const char*, 4> kReferenceKeys{"tma", "tmod", "bdl", "bsl"};

QString hexOf(const std::uint8_t* bytes, std::size_t size)
{
    // Two upper-case hex digits per byte, so 64 bytes give 128 characters.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size)).toHex().toUpper());
}

// `text` as exactly `size` bytes of hex digits (either case); nothing otherwise.
std::optional<QByteArray> bytesOfHex(const QString& text, int size)
{
    // Anchored, so a single non-hex character anywhere rejects the text.
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]*$"));
    // The length is checked first, so "ABC" for one byte is refused before the pattern runs.
    if (text.size() != 2 * size || !hexDigits.match(text).hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

// A value as a message or a difference line shows it: a text as it is, the
// rest as JSON ("250", "true", "null").
QString valueText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    // The value is wrapped in an array, because a document holds only an array or an object, and
    // then the brackets are cut off: [250] gives "250".
    const QByteArray json = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// A value as an error message quotes it: texts in double quotes.
QString quoted(const QJsonValue& v)
{
    return v.isString() ? QLatin1Char('"') + v.toString() + QLatin1Char('"') : valueText(v);
}

QString modelName(int modelCode)
{
    const QString caption = ModelCaption(modelCode);
    // A caption starting with '(' is treated as an unnamed model and shown by its number.
    if (caption.startsWith(QLatin1Char('(')))
        return QStringLiteral("model ") + QString::number(ModelCodeNumber(modelCode));
    return QStringLiteral("the ") + caption;
}

} // namespace

// ---------------------------------------------------------------------------
// Sections

bool ProfileSections::has(ProfileSection s) const
{
    switch (s) {
    case ProfileSection::Settings: return settings;
    case ProfileSection::Logger: return logger;
    case ProfileSection::Driver: return driver;
    }
    // Reached only for a value outside the enum.
    return false;
}

std::optional<ProfileSections> ProfileSections::parse(const QString& list)
{
    ProfileSections which{false, false, false};
    // An empty or blank list is refused, not read as "no sections".
    if (list.trimmed().isEmpty())
        return std::nullopt;
    // A name given twice simply sets its flag again; any unknown name refuses the whole list, so
    // "settings,,logger" fails on its empty part.
    for (const QString& part : list.split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        if (name == sectionName(ProfileSection::Settings))
            which.settings = true;
        else if (name == sectionName(ProfileSection::Logger))
            which.logger = true;
        else if (name == sectionName(ProfileSection::Driver))
            which.driver = true;
        else
            return std::nullopt;
    }
    return which;
}

QString sectionName(ProfileSection s)
{
    switch (s) {
    case ProfileSection::Settings: return QStringLiteral("settings");
    case ProfileSection::Logger: return QStringLiteral("logger");
    // Driver falls through to the return below, which also covers values outside the enum.
    case ProfileSection::Driver: break;
    }
    return QStringLiteral("driver");
}

// ---------------------------------------------------------------------------
// The logger's parameter block as named fields

namespace {

QJsonObject levelJson(const LoggerParams::Level& level, const char* valueKey)
{
    return {{QStringLiteral("direction"), level.above ? QStringLiteral("above") : QStringLiteral("below")},
            {QLatin1String(valueKey), level.value}};
}

QJsonObject channelJson(const LoggerParams::Channel& c)
{
    static const std::array<const char*, 3> modes{"output", "ttl_input", "analog_input"};
    // c.mode indexes the three mode names, so it must be 0, 1 or 2.
    return {{QStringLiteral("mode"), QLatin1String(modes[static_cast<std::size_t>(c.mode)])},
            {QStringLiteral("high"), c.high},
            {QStringLiteral("volts"), c.volts()}};
}

// A trigger logic row: for each source whether it is ignored or joins by AND, OR or NOT.
QJsonObject logicJson(const std::array<int, 9>& row)
{
    static const std::array<const char*, 9> sources{"date_time", "state",     "memory",    "reading",  "signal",
                                                    "temperature", "channel_a", "channel_b", "channel_c"};
    static const std::array<const char*, 4> entries{"ignore", "and", "or", "not"};
    QJsonObject o;
    for (std::size_t i = 0; i < sources.size(); ++i)
        o[QLatin1String(sources[i])] = QLatin1String(entries[static_cast<std::size_t>(row[i] & 3)]);
    return o;
}

// The block's fields as values, under the keys a profile writes them.
QJsonObject loggerFields(const ParamBlock& block)
{
    static const std::array<const char*, 5> states{"normal", "error", "warning", "alarm", "warm_up"};
    const LoggerParams p = paramsOf(block);
    QJsonObject o;
    o[QStringLiteral("buffer_type")] = bufferTypeWord(p.bufferType);
    o[QStringLiteral("one_record_per_trigger")] = p.oneRecordPerTrigger;
    o[QStringLiteral("raw_signal")] = p.rawSignal;
    o[QStringLiteral("sampling_seconds")] = p.samplingSeconds;
    o[QStringLiteral("capture_seconds")] = p.captureSeconds;
    o[QStringLiteral("tail_percent")] = p.tailPercent;
    o[QStringLiteral("trigger_hold_100ms")] = p.holdTime;
    o[QStringLiteral("reading_trigger")] = levelJson(p.reading, "level");
    o[QStringLiteral("signal_trigger")] = levelJson(p.signal, "level");
    o[QStringLiteral("temperature_trigger")] = levelJson(p.temperature, "celsius");
    // stateTrigger indexes five names, so it must be 0 to 4.
    o[QStringLiteral("state_trigger")] = QLatin1String(states[static_cast<std::size_t>(p.stateTrigger)]);
    o[QStringLiteral("memory_trigger_percent")] = p.memoryTriggerPercent;
    // A block with no valid trigger date writes null rather than leaving the key out; the time is
    // handled the same way.
    o[QStringLiteral("date_trigger")] = p.date ? QJsonValue(p.date->toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
    o[QStringLiteral("time_trigger")] = p.time ? QJsonValue(p.time->toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
    static const std::array<const char*, 3> channels{"channel_a", "channel_b", "channel_c"};
    for (std::size_t ch = 0; ch < channels.size(); ++ch)
        o[QLatin1String(channels[ch])] = channelJson(p.channels[ch]);
    static const std::array<const char*, 4> logic{"capture_logic", "channel_a_logic", "channel_b_logic",
                                                  "channel_c_logic"};
    for (std::size_t row = 0; row < logic.size(); ++row)
        o[QLatin1String(logic[row])] = logicJson(p.logic[row]);
    return o;
}

// The fields one level deep, a nested field under its dotted path
// ("reading_trigger.level"), in key order.
QList<std::pair<QString, QJsonValue>> flatFields(const QJsonObject& fields)
{
    // Only one level is flattened; loggerFields nests no deeper. Two calls on objects with the
    // same keys give lists in the same order, which compareLogger relies on.
    QList<std::pair<QString, QJsonValue>> flat;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (!it.value().isObject()) {
            flat.append({it.key(), it.value()});
            continue;
        }
        const QJsonObject inner = it.value().toObject();
        for (auto in = inner.begin(); in != inner.end(); ++in)
            flat.append({it.key() + QLatin1Char('.') + in.key(), in.value()});
    }
    return flat;
}

QString blockHex(const ParamBlock& block)
{
    return hexOf(block.bytes().data(), block.bytes().size());
}

QString imageHex(const DriverImage& image)
{
    return hexOf(image.data(), image.size());
}

QString checksumHex(std::uint16_t checksum)
{
    // Four hex digits, matching what the reader checks for driver.checksum.
    return HexConv(checksum, 4);
}

} // namespace

// ---------------------------------------------------------------------------
// Writing

QJsonObject profileJson(const Profile& profile)
{
    QJsonObject o;
    o[QStringLiteral("format")] = kFormatName;
    o[QStringLiteral("version")] = Profile::kFormatVersion;
    // The time is written with the UTC offset it carries, not converted to UTC.
    if (profile.saved.isValid())
        o[QStringLiteral("saved")] = profile.saved.toOffsetFromUtc(profile.saved.offsetFromUtc()).toString(Qt::ISODate);
    if (!profile.port.isEmpty())
        o[QStringLiteral("port")] = profile.port;

    const QJsonObject id = identificationJson(profile.device);
    QJsonObject device;
    for (const char* key : kDeviceKeys)
        device[QLatin1String(key)] = id.value(QLatin1String(key));
    // The reference values are copied only when the identification contains them.
    for (const char* key : kReferenceKeys)
        if (id.contains(QLatin1String(key)))
            device[QLatin1String(key)] = id.value(QLatin1String(key));
    o[QStringLiteral("device")] = device;

    QJsonObject settings;
    // Without a model, -1 is passed to settingOffered.
    const int modelCode = profile.device.model.value_or(-1);
    for (const Setting s : kAllSettings)
        if (profile.setting(s) && settingOffered(s, modelCode))
            settings[QLatin1String(settingInfo(s).key)] = settingJson(s, profile.setting(s));
    // With no settings written, the whole "settings" key is left out.
    if (!settings.isEmpty())
        o[QStringLiteral("settings")] = settings;

    if (profile.logger) {
        QJsonObject logger = loggerFields(*profile.logger);
        // The raw bytes are written beside the named fields; the reader takes the bytes and checks
        // the named fields against them.
        logger[QStringLiteral("bytes")] = blockHex(*profile.logger);
        o[QStringLiteral("logger")] = logger;
    }
    if (profile.driver)
        o[QStringLiteral("driver")] = QJsonObject{{QStringLiteral("image"), imageHex(*profile.driver)},
                                                  {QStringLiteral("checksum"), checksumHex(StoredChecksum(*profile.driver))}};
    return o;
}

QByteArray profileDocument(const Profile& profile)
{
    // The top level in the order a person reads it (what the file is, when and
    // where it was saved, the device, then its sections); QJsonObject alone
    // would sort the keys.
    static const std::array<const char*, 8> order{"format", "version", "saved",  "port",
                                                  "device", "settings", "logger", "driver"};
    const QJsonObject json = profileJson(profile);
    QByteArrayList members;
    for (const char* key : order) {
        if (!json.contains(QLatin1String(key)))
            continue;
        // {"key": value} indented, without its own braces: "    "key": ...".
        QByteArray one = QJsonDocument(QJsonObject{{QLatin1String(key), json.value(QLatin1String(key))}})
                             .toJson(QJsonDocument::Indented);
        // The indented document of {"key": value} is "{\n" + member + "\n}\n", so the first 2 and
        // last 3 characters are dropped and the member keeps its four-space indent.
        one = one.mid(2, one.size() - 5); // "{\n" ... "\n}\n"
        members << one;
    }
    // Members are joined with commas, so the output is the same JSON as profileJson, only in this
    // key order.
    return "{\n" + members.join(",\n") + "\n}\n";
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// Reads the sections of a profile document; the first bad value ends it with
// the reason, naming the field.
class ProfileReader {
public:
    explicit ProfileReader(const QJsonObject& json) : json_(json) {}
    const QString& error() const { return error_; }

    std::optional<Profile> read()
    {
        Profile p;
        // The order matters: device must run before settings, which reads the model it stored; the
        // first false stops the rest.
        if (header(p) && device(p) && settings(p) && logger(p) && driver(p))
            return p;
        return std::nullopt;
    }

private:
    bool fail(const QString& field, const QString& why)
    {
        // Only the first failure is kept, because read stops there.
        error_ = field + QStringLiteral(": ") + why;
        return false;
    }
    // A section's object; nothing when the section is absent, and false when
    // it is there but no object.
    bool section(const char* name, std::optional<QJsonObject>& out)
    {
        const QJsonValue v = json_.value(QLatin1String(name));
        // An absent section is allowed and leaves out empty; only a present non-object fails.
        if (v.isUndefined())
            return true;
        if (!v.isObject())
            return fail(QLatin1String(name), quoted(v) + QStringLiteral(" is not an object"));
        out = v.toObject();
        return true;
    }

    bool header(Profile& p);
    bool device(Profile& p);
    bool settings(Profile& p);
    bool setting(Profile& p, Setting s, const QJsonValue& v);
    bool logger(Profile& p);
    bool loggerAgrees(const QJsonObject& file, const QJsonObject& fromBytes);
    bool driver(Profile& p);

    // A reference, so the JSON object must outlive the reader; parseProfile keeps both in one
    // scope.
    const QJsonObject& json_;
    QString error_;
};

bool ProfileReader::header(Profile& p)
{
    const QJsonValue format = json_.value(QStringLiteral("format"));
    if (format.isUndefined())
        return fail(QStringLiteral("format"), QStringLiteral("missing: this is not an ORVANT profile"));
    // A non-string format turns into an empty text and fails here too.
    if (format.toString() != kFormatName)
        return fail(QStringLiteral("format"), quoted(format) + QStringLiteral(" is not \"") + kFormatName + QLatin1Char('"'));
    const QJsonValue version = json_.value(QStringLiteral("version"));
    // A missing or non-numeric version reads as -1 and fails the range check; 1.5 fails as not
    // whole.
    const double number = version.toDouble(-1);
    if (!version.isDouble() || number < 1 || number != std::floor(number))
        return fail(QStringLiteral("version"), version.isUndefined() ? QStringLiteral("missing")
                                                                     : quoted(version) + QStringLiteral(" is not a profile version"));
    // A whole version above what this code writes is refused with its own message instead of being
    // read as an older format.
    if (number > Profile::kFormatVersion) {
        error_ = QStringLiteral("made by a newer ORVANT: profile version %1; this ORVANT reads version %2")
                     .arg(valueText(version))
                     .arg(Profile::kFormatVersion);
        return false;
    }
    const QJsonValue saved = json_.value(QStringLiteral("saved"));
    if (!saved.isUndefined() && !saved.isNull()) {
        // Parsing happens before the type check; a non-string gives an invalid time, and either
        // way the same message results.
        p.saved = QDateTime::fromString(saved.toString(), Qt::ISODateWithMs);
        if (!saved.isString() || !p.saved.isValid())
            return fail(QStringLiteral("saved"), quoted(saved) + QStringLiteral(" is not an ISO 8601 time"));
    }
    const QJsonValue port = json_.value(QStringLiteral("port"));
    if (!port.isUndefined() && !port.isNull() && !port.isString())
        return fail(QStringLiteral("port"), quoted(port) + QStringLiteral(" is not a text"));
    // An absent or null port leaves an empty text, and profileJson then leaves the key out.
    p.port = port.toString();
    return true;
}

bool ProfileReader::device(Profile& p)
{
    std::optional<QJsonObject> device;
    if (!section("device", device))
        return false;
    if (!device)
        return fail(QStringLiteral("device"), QStringLiteral("missing"));
    // The model decides the limits of every setting: without it nothing can be checked.
    const QJsonValue code = device->value(QStringLiteral("model_code"));
    // Checked here so that a missing model code is reported as such before the other
    // identification fields are looked at.
    if (code.isUndefined() || code.isNull())
        return fail(QStringLiteral("device.model_code"), QStringLiteral("missing"));
    QString why;
    const std::optional<Identification> id = identificationFromJson(*device, why);
    if (!id)
        return fail(QStringLiteral("device.") + why.section(QStringLiteral(": "), 0, 0),
                    why.section(QStringLiteral(": "), 1));
    p.device = *id;
    return true;
}

bool ProfileReader::settings(Profile& p)
{
    std::optional<QJsonObject> settings;
    if (!section("settings", settings))
        return false;
    if (!settings)
        return true;
    // Only keys of known settings are looked up; other keys in the section are ignored.
    for (const Setting s : kAllSettings) {
        const QJsonValue v = settings->value(QLatin1String(settingInfo(s).key));
        if (!v.isUndefined() && !setting(p, s, v))
            return false;
    }
    return true;
}

bool ProfileReader::setting(Profile& p, Setting s, const QJsonValue& v)
{
    const SettingInfo& info = settingInfo(s);
    const QString field = QStringLiteral("settings.") + QLatin1String(info.key);
    // device() has run before and required model_code, and this relies on it having set the model.
    const int model = *p.device.model;
    // A setting this model does not offer is an error, not silently dropped.
    if (!settingOffered(s, model))
        return fail(field, modelName(model) + QStringLiteral(" has no such setting"));
    if (info.format == SettingFormat::Hex) {
        // A hex setting is exactly one byte, as two digits in either case: "0a" stores 10.
        const std::optional<QByteArray> byte = bytesOfHex(v.toString(), 1);
        if (!v.isString() || !byte)
            return fail(field, quoted(v) + QStringLiteral(" is not 2 hex digits"));
        p.setting(s) = static_cast<std::uint8_t>(byte->at(0));
        return true;
    }
    // A non-number reads as -1 but fails the isDouble check; 3.5 fails as not whole.
    const double number = v.toDouble(-1);
    if (!v.isDouble() || number != std::floor(number))
        return fail(field, quoted(v) + QStringLiteral(" is not a whole number"));
    const SettingLimits limits = settingLimits(s, model);
    // Clamped before the cast so that a huge value such as 1e20 cannot overflow; it becomes 1e12
    // and fails the limits.
    if (!limits.contains(static_cast<long long>(std::clamp(number, -1e12, 1e12))))
        return fail(field, QStringLiteral("%1 is outside %2-%3 for %4")
                               .arg(valueText(v))
                               .arg(limits.min)
                               .arg(limits.max)
                               .arg(modelName(model)));
    p.setting(s) = static_cast<int>(number);
    return true;
}

bool ProfileReader::logger(Profile& p)
{
    std::optional<QJsonObject> logger;
    if (!section("logger", logger))
        return false;
    if (!logger)
        return true;
    const QJsonValue hex = logger->value(QStringLiteral("bytes"));
    // The block must be exactly lpb::kSize bytes, given as twice that many hex digits.
    const std::optional<QByteArray> bytes = bytesOfHex(hex.toString(), lpb::kSize);
    if (!hex.isString() || !bytes)
        return fail(QStringLiteral("logger.bytes"),
                    hex.isUndefined() ? QStringLiteral("missing")
                                      : QStringLiteral("not %1 hex digits (the block's %2 bytes)").arg(2 * lpb::kSize).arg(lpb::kSize));
    ParamBlock block;
    for (int i = 0; i < lpb::kSize; ++i)
        block.set(i, static_cast<std::uint8_t>(bytes->at(i)));
    // The named fields are derived again from the bytes and compared with the ones the file gives.
    if (!loggerAgrees(*logger, loggerFields(block)))
        return false;
    p.logger = block;
    return true;
}

// Restore writes the block from its bytes, so a named field that says
// otherwise means the file was edited by hand in one place and not the other.
bool ProfileReader::loggerAgrees(const QJsonObject& file, const QJsonObject& fromBytes)
{
    // Each derived field is looked up by its first key, then by the inner key for a dotted path
    // such as reading_trigger.level.
    for (const auto& [path, value] : flatFields(fromBytes)) {
        const QString key = path.section(QLatin1Char('.'), 0, 0);
        const QString inner = path.section(QLatin1Char('.'), 1);
        QJsonValue given = file.value(key);
        if (given.isUndefined())
            continue; // a named field left out says nothing
        if (!inner.isEmpty()) {
            // A nested field given as a plain value, such as "reading_trigger": 5, cannot match
            // and fails.
            if (!given.isObject())
                return fail(QStringLiteral("logger.") + key, quoted(given) + QStringLiteral(" does not match the block's bytes"));
            given = given.toObject().value(inner);
            if (given.isUndefined())
                continue;
        }
        // Values are compared as JSON, so 250 and 250.0 are equal, while "250" and 250 are not.
        if (given != value)
            return fail(QStringLiteral("logger.") + path,
                        quoted(given) + QStringLiteral(" does not match the block's bytes (") + quoted(value) + QLatin1Char(')'));
    }
    return true;
}

bool ProfileReader::driver(Profile& p)
{
    std::optional<QJsonObject> driver;
    if (!section("driver", driver))
        return false;
    if (!driver)
        return true;
    const QJsonValue hex = driver->value(QStringLiteral("image"));
    // The image must be exactly driver::kSize bytes.
    const std::optional<QByteArray> bytes = bytesOfHex(hex.toString(), driver::kSize);
    if (!hex.isString() || !bytes)
        return fail(QStringLiteral("driver.image"),
                    hex.isUndefined() ? QStringLiteral("missing")
                                      : QStringLiteral("not %1 hex digits (the image's %2 bytes)").arg(2 * driver::kSize).arg(driver::kSize));
    DriverImage image{};
    for (int i = 0; i < driver::kSize; ++i)
        image[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bytes->at(i));
    const std::uint16_t stored = StoredChecksum(image);
    // First the image's own stored checksum is checked against one computed from its bytes, then
    // the separate checksum field is checked against the stored one.
    if (stored != CalcChecksum(image))
        return fail(QStringLiteral("driver.image"), QStringLiteral("the checksum it carries, %1, does not match its bytes (%2): the image is corrupt")
                                                        .arg(checksumHex(stored), checksumHex(CalcChecksum(image))));
    const QJsonValue checksum = driver->value(QStringLiteral("checksum"));
    if (checksum.isUndefined())
        return fail(QStringLiteral("driver.checksum"), QStringLiteral("missing"));
    const std::optional<QByteArray> sum = bytesOfHex(checksum.toString(), 2);
    if (!checksum.isString() || !sum)
        return fail(QStringLiteral("driver.checksum"), quoted(checksum) + QStringLiteral(" is not 4 hex digits"));
    // Compared in upper case, so "ab12" matches a stored AB12.
    if (checksum.toString().toUpper() != checksumHex(stored))
        return fail(QStringLiteral("driver.checksum"),
                    quoted(checksum) + QStringLiteral(" does not match the image's checksum ") + checksumHex(stored));
    p.driver = image;
    return true;
}

} // namespace

ProfileLoad parseProfile(const QByteArray& document)
{
    QJsonParseError parsed{};
    const QJsonDocument doc = QJsonDocument::fromJson(document, &parsed);
    // The reason names the parser's error and the byte offset where it was found.
    if (parsed.error != QJsonParseError::NoError)
        return {std::nullopt, QStringLiteral("not a JSON document: %1 at offset %2").arg(parsed.errorString()).arg(parsed.offset)};
    if (!doc.isObject())
        return {std::nullopt, QStringLiteral("not an ORVANT profile: the document is not a JSON object")};
    const QJsonObject json = doc.object();
    ProfileReader reader(json);
    std::optional<Profile> profile = reader.read();
    // On success the reader's error is empty; ProfileLoad::ok is used to tell the cases apart.
    return {std::move(profile), reader.error()};
}

ProfileLoad loadProfile(const QString& path)
{
    QByteArray content;
    QString reason;
    // Files larger than kProfileLimit are refused by readWholeFile before their content is parsed.
    if (!readWholeFile(path, kProfileLimit, content, &reason))
        return {std::nullopt, path + QStringLiteral(": ") + reason};
    ProfileLoad load = parseProfile(content);
    if (!load.ok())
        load.error = path + QStringLiteral(": ") + load.error;
    return load;
}

// ---------------------------------------------------------------------------
// Comparing

namespace {

void compareDevice(const Profile& file, const Profile& device, QList<ProfileDifference>& out)
{
    // Identification rows are never restorable, and compareProfiles runs this whatever sections
    // are chosen.
    const QJsonObject f = identificationJson(file.device);
    const QJsonObject d = identificationJson(device.device);
    for (const char* key : kDeviceKeys) {
        const QJsonValue a = f.value(QLatin1String(key));
        const QJsonValue b = d.value(QLatin1String(key));
        if (a != b)
            out.append({QStringLiteral("device"), QLatin1String(key), a, b, false});
    }
}

void compareSettings(const Profile& file, const Profile& device, QList<ProfileDifference>& out)
{
    for (const Setting s : kAllSettings) {
        const QJsonValue a = settingJson(s, file.setting(s));
        const QJsonValue b = settingJson(s, device.setting(s));
        // A difference counts as restorable only when the file holds that setting; a setting only
        // the device has is shown but not written.
        if (a != b)
            out.append({sectionName(ProfileSection::Settings), QLatin1String(settingInfo(s).key), a, b,
                        file.setting(s).has_value()});
    }
}

void compareLogger(const Profile& file, const Profile& device, QList<ProfileDifference>& out)
{
    const QString section = sectionName(ProfileSection::Logger);
    // When one side has no block, a single "bytes" row shows it; when neither does, nothing is
    // added.
    if (!file.logger || !device.logger) {
        if (file.logger || device.logger)
            out.append({section, QStringLiteral("bytes"), file.logger ? QJsonValue(blockHex(*file.logger)) : QJsonValue(),
                        device.logger ? QJsonValue(blockHex(*device.logger)) : QJsonValue(), file.logger.has_value()});
        return;
    }
    if (*file.logger == *device.logger)
        return;
    const auto a = flatFields(loggerFields(*file.logger));
    const auto b = flatFields(loggerFields(*device.logger));
    const qsizetype before = out.size();
    // a and b have the same keys in the same order, since both come from loggerFields, so they are
    // walked in step.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].second != b[i].second)
            out.append({section, a[i].first, a[i].second, b[i].second, true});
    // Bytes no named field stands for differ: spare configuration bits are
    // restored; the logger's own bytes (the erase marker, offsets 37 to 63)
    // are shown, never written.
    if (out.size() == before) {
        // Restorable only when applying the file's configuration to the device's block changes
        // that block.
        const bool configuration = WithConfiguration(*device.logger, *file.logger) != *device.logger;
        out.append({section, QStringLiteral("bytes"), blockHex(*file.logger), blockHex(*device.logger), configuration});
    }
}

void compareDriver(const Profile& file, const Profile& device, QList<ProfileDifference>& out)
{
    const QString section = sectionName(ProfileSection::Driver);
    // Covers both images being absent and both being equal.
    if (file.driver == device.driver)
        return;
    const auto image = [](const std::optional<DriverImage>& d) { return d ? QJsonValue(imageHex(*d)) : QJsonValue(); };
    const auto checksum = [](const std::optional<DriverImage>& d) {
        return d ? QJsonValue(checksumHex(StoredChecksum(*d))) : QJsonValue();
    };
    out.append({section, QStringLiteral("image"), image(file.driver), image(device.driver), file.driver.has_value()});
    // The checksum gets its own row only when both images exist and their stored checksums differ.
    if (file.driver && device.driver && checksum(file.driver) != checksum(device.driver))
        out.append({section, QStringLiteral("checksum"), checksum(file.driver), checksum(device.driver),
                    file.driver.has_value()});
}

// A long hex text (an image, a block) in a line: the part where the two
// values first differ, not all 512 digits.
QString shortened(const QString& text, const QJsonValue& other)
{
    constexpr qsizetype kShown = 32;
    // Texts of up to 64 characters are shown whole.
    if (text.size() <= 2 * kShown)
        return text;
    const QString o = other.toString();
    qsizetype first = 0;
    while (first < text.size() && first < o.size() && text[first] == o[first])
        ++first;
    // With equal lengths, the window starts at the 32-character boundary before the first
    // difference: for 512 digits first differing at 100, start is 96 and chars 96-127 are shown
    // between dots. With unequal lengths the window starts at 0.
    const qsizetype start = o.size() == text.size() ? std::min(first - first % kShown, text.size() - kShown) : 0;
    return (start > 0 ? QStringLiteral("...") : QString()) + text.mid(start, kShown)
           + (start + kShown < text.size() ? QStringLiteral("...") : QString());
}

QString lineValue(const QJsonValue& value, const QJsonValue& other)
{
    // An absent value shows as "none".
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("none");
    return value.isString() ? shortened(value.toString(), other) : valueText(value);
}

} // namespace

QList<ProfileDifference> compareProfiles(const Profile& file, const Profile& device, const ProfileSections& which)
{
    QList<ProfileDifference> out;
    // Rows come in order: device, settings, logger, driver.
    compareDevice(file, device, out);
    if (which.settings)
        compareSettings(file, device, out);
    if (which.logger)
        compareLogger(file, device, out);
    if (which.driver)
        compareDriver(file, device, out);
    return out;
}

QString differenceLine(const ProfileDifference& d)
{
    // Settings show their bare key; other sections get a prefix, such as "driver.image" or
    // "logger.reading_trigger.level".
    const QString field = d.section == sectionName(ProfileSection::Settings) ? d.field : d.section + QLatin1Char('.') + d.field;
    return QStringLiteral("%1: %2 (file) %3 (device)").arg(field, lineValue(d.file, d.device), lineValue(d.device, d.file));
}

QJsonObject differenceJson(const ProfileDifference& d)
{
    // JSON has no undefined value, so a side that lacks the field is written as null.
    const auto orNull = [](const QJsonValue& v) { return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v; };
    return {{QStringLiteral("section"), d.section},
            {QStringLiteral("field"), d.field},
            {QStringLiteral("file"), orNull(d.file)},
            {QStringLiteral("device"), orNull(d.device)}};
}

} // namespace orvant
