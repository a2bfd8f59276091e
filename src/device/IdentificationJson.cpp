/*
 * Converts an Identification to a JSON object and back. The writer takes the device name, version,
 * checksums and tma as the texts IdentificationCaptions builds with no failed read, and takes the
 * other values straight from the struct, with null for each unread one. The reader checks the keys
 * in a fixed order through one Reader that shares the caller's error string. The first bad value
 * sets that string, and every later take then returns nothing, so the result is either an
 * Identification or nullopt with one message.
 */
#include "device/IdentificationJson.h"

#include "device/Models.h"
#include "link/Link.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace orvant {

namespace {

template <typename T>
QJsonValue orNull(const std::optional<T>& v)
{
    // Null rather than a missing key, so each key the writer emits appears even when its value was
    // not read; the reader treats null and absence alike.
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

} // namespace

QJsonObject identificationJson(const Identification& id)
{
    const IdentificationTexts t = IdentificationCaptions(id, IdentifyStop::None);
    QJsonObject o;
    o[QStringLiteral("model")] = orNull(t.device);
    o[QStringLiteral("model_code")] = orNull(id.modelCode());
    o[QStringLiteral("version")] = orNull(t.version);
    // Checksums are identifiers the window shows in hex: they stay hex texts.
    o[QStringLiteral("code_checksum")] = orNull(t.codeChecksum);
    o[QStringLiteral("data_checksum")] = orNull(t.dataChecksum);
    o[QStringLiteral("gas")] = orNull(id.gas);
    o[QStringLiteral("resolution")] = orNull(id.resolution);
    o[QStringLiteral("range")] = orNull(id.range);
    o[QStringLiteral("units")] = orNull(id.units);
    o[QStringLiteral("comms_resolution")] = orNull(id.commsResolution);
    o[QStringLiteral("part_number")] = orNull(id.partNumber);
    // The values of the model's own panel: the Gorvane's clock adjustment (the
    // byte in hex, as the window shows it), the Echilon's sonic delays.
    if (id.model == model::kGorvane) {
        // tma goes out as its two-digit hex text and tmod as the raw per-cent double; the reader's
        // hex and number checks expect exactly these forms.
        o[QStringLiteral("tma")] = orNull(t.tma);
        o[QStringLiteral("tmod")] = orNull(id.tmodPercent);
    } else if (id.model == model::kEchilon) {
        o[QStringLiteral("bdl")] = orNull(id.sonicBdl);
        o[QStringLiteral("bsl")] = orNull(id.sonicBsl);
    }
    return o;
}

namespace {

// A value as a message quotes it: "A1G4" in quotes, numbers and the rest as JSON.
QString quoted(const QJsonValue& v)
{
    // Wrapping the value in a one-element array lets QJsonDocument serialise any value, a bare
    // string or number included; mid then drops the brackets. Example: "A1G4" compacts to
    // ["A1G4"], which leaves "A1G4" with its quotes.
    const QByteArray json = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// Reads the keys of one object; the first bad value stops it and says why.
class Reader {
public:
    Reader(const QJsonObject& json, QString& error) : json_(json), error_(error) {}
    // The error string is the caller's, cleared by identificationFromJson before any key is read,
    // so any earlier fail marks the whole read as failed.
    bool failed() const { return !error_.isEmpty(); }

    // The value under `key`, or nothing when it is absent or null (or an earlier key failed).
    std::optional<QJsonValue> take(const char* key)
    {
        const QJsonValue v = json_.value(QLatin1String(key));
        // Checking failed() here makes every key after the first bad one read as absent.
        if (failed() || v.isUndefined() || v.isNull())
            return std::nullopt;
        return v;
    }
    void fail(const char* key, const QJsonValue& v, const QString& why)
    {
        // Only the first failure is kept.
        if (!failed())
            error_ = QLatin1String(key) + QStringLiteral(": ") + quoted(v) + QLatin1Char(' ') + why;
    }

    void text(const char* key, std::optional<QString>& out)
    {
        if (const auto v = take(key)) {
            if (v->isString())
                out = v->toString();
            else
                fail(key, *v, QStringLiteral("is not a text"));
        }
    }
    void number(const char* key, std::optional<double>& out)
    {
        if (const auto v = take(key)) {
            if (v->isDouble())
                out = v->toDouble();
            else
                fail(key, *v, QStringLiteral("is not a number"));
        }
    }
    void whole(const char* key, std::optional<int>& out, int max)
    {
        if (const auto v = take(key)) {
            const double d = v->toDouble(-1);
            if (v->isDouble() && d >= 0 && d <= max && d == std::floor(d))
                out = static_cast<int>(d);
            else
                fail(key, *v, QStringLiteral("is not a whole number from 0 to %1").arg(max));
        }
    }
    void hex(const char* key, std::optional<int>& out, int digits)
    {
        if (const auto v = take(key)) {
            static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]+$"));
            const QString s = v->toString();
            // toString gives an empty text for a non-string, which fails the size test. The length
            // must equal digits exactly: "F8" passes for 2 digits, "8" and "0F8" do not.
            if (v->isString() && s.size() == digits && hexDigits.match(s).hasMatch())
                out = s.toInt(nullptr, 16);
            else
                fail(key, *v, QStringLiteral("is not %1 hex digits").arg(digits));
        }
    }

private:
    const QJsonObject& json_;
    QString& error_;
};

std::optional<int> modelOf(Reader& r)
{
    const auto v = r.take("model_code");
    if (!v)
        return std::nullopt;
    const double d = v->toDouble(-1);
    // 0.8 maps back to model::kEarlyGorvane and is tested first because the whole-number rule
    // below would reject it. Any other whole number from 0 to 255 is taken as the code itself,
    // with no check that it names a known model.
    if (v->isDouble() && d == 0.8)
        return model::kEarlyGorvane;
    if (v->isDouble() && d >= 0 && d <= 255 && d == std::floor(d))
        return static_cast<int>(d);
    r.fail("model_code", *v, QStringLiteral("is not a model code"));
    return std::nullopt;
}

std::optional<Identification::Version> versionOf(Reader& r)
{
    const auto v = r.take("version");
    if (!v)
        return std::nullopt;
    // The pattern allows up to three digits for major and two for minor and patch; the bounds
    // below narrow them, so "1.16.0" matches here but is still rejected.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,3})\\.(\\d{1,2})\\.(\\d{1,2})$"));
    const QRegularExpressionMatch m = form.match(v->toString());
    if (v->isString() && m.hasMatch()) {
        const Identification::Version version{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
        // The major number is a byte; minor and patch are the nibbles of the next.
        if (version.major <= 255 && version.minor <= 15 && version.patch <= 15)
            return version;
    }
    r.fail("version", *v, QStringLiteral("is not a firmware version such as \"1.7.1\""));
    return std::nullopt;
}

} // namespace

std::optional<Identification> identificationFromJson(const QJsonObject& json, QString& error)
{
    error.clear();
    Reader r(json, error);
    Identification id;
    id.model = modelOf(r);
    if (const auto name = r.take("model")) {
        // The name must equal ModelCaption of the parsed code exactly, as identificationJson wrote
        // it. A bad model_code has already failed, so take returns nothing here; only a missing
        // model_code reaches the first message.
        const QString expected = id.model ? ModelCaption(*id.model) : QString();
        if (!id.model)
            r.fail("model", *name, QStringLiteral("is given without a model_code"));
        else if (name->toString() != expected)
            r.fail("model", *name, QStringLiteral("does not match model_code %1 (%2)")
                                       .arg(QString::number(ModelCodeNumber(*id.model)), expected));
    }
    id.version = versionOf(r);
    // Keys are read in the writer's order, so the error always names the earliest bad key in this
    // sequence.
    r.hex("code_checksum", id.codeChecksum, 4);
    r.hex("data_checksum", id.dataChecksum, 2);
    r.text("gas", id.gas);
    r.number("resolution", id.resolution);
    r.number("range", id.range);
    r.text("units", id.units);
    r.whole("comms_resolution", id.commsResolution, 65535);
    r.text("part_number", id.partNumber);
    // tma, tmod, bdl and bsl are accepted for any model; nothing here ties them to the Gorvane or
    // the Echilon.
    r.hex("tma", id.tma, 2);
    r.number("tmod", id.tmodPercent);
    r.whole("bdl", id.sonicBdl, 65535);
    r.whole("bsl", id.sonicBsl, 65535);
    if (r.failed())
        return std::nullopt;
    return id;
}

} // namespace orvant
