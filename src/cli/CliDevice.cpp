#include "cli/CliDevice.h"

#include "link/NumberText.h"

#include "cli/Cli.h"
#include "device/Detector.h"
#include "device/IdentificationJson.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextStream>

#include <cmath>

namespace orvant::cli {

namespace {

// The live values by data caching box, in the order they are printed.
enum class LiveKey { Temperature, Humidity, RawSignal, CompSignal, Trimpot, DacFeedback, Overexposure, Reading,
                     Concentration, State, Vtsa, Vis };
struct LiveValue {
    const char* key;
    const char* label;
    int box;
    LiveKey which;
};
constexpr LiveValue kLive[] = {
    {"temperature", "Temp", 0, LiveKey::Temperature},
    {"humidity", "RH", 1, LiveKey::Humidity},
    {"raw_signal", "Raw", 2, LiveKey::RawSignal},
    {"comp_signal", "Comp", 3, LiveKey::CompSignal},
    {"trimpot", "Pot", 4, LiveKey::Trimpot},
    {"dac_feedback", "DAC", 5, LiveKey::DacFeedback},
    {"overexposure", "ODF", 6, LiveKey::Overexposure},
    {"reading", "Reading", 7, LiveKey::Reading},
    {"concentration", "Conc", 7, LiveKey::Concentration},
    {"state", "State", 8, LiveKey::State},
    {"vtsa", "VTSA", 9, LiveKey::Vtsa},
    {"vis", "VIS", 10, LiveKey::Vis},
};

QJsonValue optionalJson(const std::optional<int>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue optionalJson(const std::optional<double>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue optionalJson(const std::optional<QString>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// A live value as JSON, and the window's text for it.
std::pair<QJsonValue, std::optional<QString>> liveValue(LiveKey which, const LiveSample& s, const LiveTexts& t)
{
    switch (which) {
    case LiveKey::Temperature: return {optionalJson(s.temperature), t.temperature};
    case LiveKey::Humidity: return {optionalJson(s.humidity), t.humidity};
    case LiveKey::RawSignal: return {optionalJson(s.rawSignal), t.rawSignal};
    case LiveKey::CompSignal: return {optionalJson(s.compSignal), t.compSignal};
    case LiveKey::Trimpot: return {optionalJson(s.trimpot), t.trimpot};
    case LiveKey::DacFeedback: return {optionalJson(s.dacFeedback), t.dacFeedback};
    case LiveKey::Overexposure:
        // The flag as the window shows it, "Y" or "N".
        return {optionalJson(t.overexposure), t.overexposure};
    case LiveKey::Reading: return {optionalJson(s.reading), t.reading};
    case LiveKey::Concentration: return {optionalJson(s.concentration), t.concentration};
    case LiveKey::State: return {optionalJson(t.state), t.state};
    case LiveKey::Vtsa: return {optionalJson(s.vtsa), t.vtsa};
    case LiveKey::Vis: break;
    }
    return {optionalJson(s.vis), t.vis};
}

// One CSV field: a number as written, a text quoted when it holds a comma, a
// quote or a line break, nothing for null.
QString csvField(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return QString();
    QString text = value.isString() ? value.toString() : value.toVariant().toString();
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))
        || text.contains(QLatin1Char('\r')))
        text = QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return text;
}

} // namespace

bool identify(Session& s, Detector& d)
{
    d.setMemoryBase(s.config().memoryBase());
    d.setAccessCode(s.config().text("DP"));
    d.setDataCaching(s.setting("DC"));
    if (!s.openDevice())
        return false; // the port has said why
    const auto held = s.link().tryBegin();
    // The window carries on with "???" and "G?" where a sensor value could not
    // be read; a script must not take those for the device's own codes, so an
    // incomplete identification fails here.
    const IdentifyResult result = d.identify();
    if (!result.ok()) {
        complain(result.reason);
        return false;
    }
    return true;
}

void identificationJson(Output& out, const Identification& id)
{
    const IdentificationTexts t = IdentificationCaptions(id, IdentifyStop::None);
    const QJsonObject values = orvant::identificationJson(id);
    const QString none = QStringLiteral("??");
    const auto shown = [&](const char* key, const char* label, const std::optional<QString>& text) {
        out.shown(QLatin1String(key), QLatin1String(label), values.value(QLatin1String(key)), text.value_or(none));
    };
    shown("model", "Model", t.device);
    out.field(QStringLiteral("model_code"), QStringLiteral("Model code"), values.value(QStringLiteral("model_code")));
    shown("version", "Version", t.version);
    shown("code_checksum", "Code checksum", t.codeChecksum);
    shown("data_checksum", "Data checksum", t.dataChecksum);
    shown("gas", "Gas", t.gas);
    shown("resolution", "Resolution", t.resolution);
    shown("range", "Range", t.range);
    shown("units", "Units", t.units);
    shown("comms_resolution", "Comms resolution", t.commsResolution);
    shown("part_number", "Part number", t.partNumber);
    // The values of the model's own panel, where the model has one.
    if (values.contains(QLatin1String("tma"))) {
        shown("tma", "TMA", t.tma);
        shown("tmod", "TMod", t.tmod);
    } else if (values.contains(QLatin1String("bdl"))) {
        shown("bdl", "BDL", t.sonicBdl);
        shown("bsl", "BSL", t.sonicBsl);
    }
    struct Setting {
        const char* key;
        const char* label;
        std::optional<int> Identification::*value;
        bool hex;
        bool qdxOnly;
    };
    static constexpr Setting kShown[] = {
        {"zero", "Zero", &Identification::zero, false, false},
        {"span", "Span", &Identification::span, false, false},
        {"alarm", "Alarm", &Identification::alarm, false, false},
        {"warning", "Warning", &Identification::warning, false, false},
        {"c_mask", "C mask", &Identification::cMask, true, false},
        {"e1_mask", "E1 mask", &Identification::e1Mask, true, false},
        {"e2_mask", "E2 mask", &Identification::e2Mask, true, false},
        {"vtsa_min", "VTSA min", &Identification::vtsaMin, false, true},
        {"vtsa_max", "VTSA max", &Identification::vtsaMax, false, true},
    };
    QJsonObject settings;
    QJsonObject shownSettings;
    for (const Setting& setting : kShown) {
        if (setting.qdxOnly && id.model != model::kQuorinQDX)
            continue;
        const std::optional<int>& v = id.*setting.value;
        const QString text = !v ? none : setting.hex ? HexConv(*v, 2) : QString::number(*v);
        // The masks are bit patterns typed and shown in hex: hex texts too.
        settings[QLatin1String(setting.key)] =
            !v ? QJsonValue(QJsonValue::Null) : setting.hex ? QJsonValue(text) : QJsonValue(*v);
        shownSettings[QLatin1String(setting.key)] = text;
        out.line(QLatin1String(setting.label) + QStringLiteral(": ") + text);
    }
    out.object()[QStringLiteral("settings")] = settings;
    out.display()[QStringLiteral("settings")] = shownSettings;
}

QJsonObject liveSampleJson(const LiveSample& sample, const Identification& id)
{
    const LiveTexts texts = LiveCaptions(sample, id);
    const QDateTime& t = sample.time;
    QJsonObject o{{QStringLiteral("time"), t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate)}};
    QJsonObject display;
    for (const LiveValue& live : kLive) {
        if ((sample.boxes >> live.box & 1) == 0)
            continue;
        const auto [value, text] = liveValue(live.which, sample, texts);
        o[QLatin1String(live.key)] = value;
        display[QLatin1String(live.key)] = optionalJson(text);
    }
    if (o.contains(QLatin1String("concentration"))) {
        o[QStringLiteral("units")] = optionalJson(id.units);
        o[QStringLiteral("gas")] = optionalJson(id.gas);
    }
    o[QStringLiteral("display")] = display;
    return o;
}

namespace {

template <typename T>
QJsonValue number(const std::optional<T>& value)
{
    return value ? QJsonValue(static_cast<double>(*value)) : QJsonValue(QJsonValue::Null);
}

} // namespace

QString identificationGap(const Detector& d)
{
    if (d.unreadValues().isEmpty())
        return {};
    return QStringLiteral("Identification incomplete: could not read the ") + d.unreadValues().join(QStringLiteral(", "));
}

int cmdIdentify(Session& s, const Args& args)
{
    if (!args.positional.isEmpty())
        return usageError(QStringLiteral("identify takes no arguments"));
    Detector d(s.link());
    if (!identify(s, d))
        return kFailed;
    identificationJson(s.out(), d.identification());
    return kSuccess;
}

namespace {

// live --samples N --csv, checked before the port is touched.
bool liveOptions(const Args& args, long& samples, bool& csv, bool json)
{
    if (!args.positional.isEmpty()) {
        usageError(QStringLiteral("live takes no arguments, only --samples N and --csv"));
        return false;
    }
    if (args.has(QStringLiteral("samples"))) {
        const auto n = Args::decimal(QStringLiteral("live --samples"), args.value(QStringLiteral("samples")), 1, 1000000);
        if (!n)
            return false;
        samples = *n;
    }
    csv = args.has(QStringLiteral("csv"));
    if (csv && json) {
        usageError(QStringLiteral("live: --csv and --json exclude each other"));
        return false;
    }
    return true;
}

// One sample as it comes: a JSON object a line, a CSV row or a text line.
void printSample(Output& out, const QJsonObject& sample, const QStringList& columns, bool csv)
{
    if (out.json()) {
        out.object() = sample;
    } else if (csv) {
        QStringList row;
        for (const QString& column : columns)
            row << csvField(sample.value(column));
        out.line(row.join(QLatin1Char(',')));
    } else {
        const QJsonObject display = sample.value(QStringLiteral("display")).toObject();
        QStringList parts;
        for (const LiveValue& live : kLive) {
            const QJsonValue text = display.value(QLatin1String(live.key));
            if (!text.isUndefined())
                parts << QLatin1String(live.label) + QStringLiteral(": ") + (text.isNull() ? QStringLiteral("--") : text.toString());
        }
        out.line(parts.join(QStringLiteral("  ")));
    }
    out.flush();
}

} // namespace

int cmdLive(Session& s, const Args& args)
{
    long samples = 1;
    bool csv = false;
    if (!liveOptions(args, samples, csv, s.out().json()))
        return kUsage;

    Detector d(s.link());
    if (!identify(s, d))
        return kFailed;
    const Identification id = d.identification();

    // CSV: a header line naming the columns, then one row a sample, with the
    // JSON keys as names and an empty field for a value not read.
    QStringList columns{QStringLiteral("time")};
    for (const LiveValue& live : kLive)
        if ((d.dataCaching() >> live.box & 1) != 0)
            columns << QLatin1String(live.key);
    if (columns.contains(QLatin1String("concentration")))
        columns << QStringLiteral("units") << QStringLiteral("gas");
    if (csv) {
        s.out().line(columns.join(QLatin1Char(',')));
        s.out().flush();
    }

    long n = 0;
    for (; n < samples && !Link::interrupted(); ++n) {
        if (n > 0)
            s.link().WaitABit(1000);
        if (Link::interrupted())
            break;
        // A sample holds only what its own tick read: the window keeps showing
        // the last value when one is dropped (a reading above 65000), a sample
        // shows nothing. The values of the checked boxes (identification leaves
        // only those the model offers); null where nothing was read.
        {
            const auto held = s.link().tryBegin();
            if (d.ReadLiveValues()) {
                complain(s.failure(QStringLiteral("Error during read")));
                return kFailed;
            }
        }
        printSample(s.out(), liveSampleJson(d.liveSample(), id), columns, csv);
    }
    if (n < samples) {
        complain(QStringLiteral("Interrupted: %1 of %2 samples read.").arg(n).arg(samples));
        return kInterrupted;
    }
    return kSuccess;
}

int cmdPeek(Session& s, const Args& args)
{
    if (args.positional.size() != 1)
        return usageError(QStringLiteral("peek takes one address: peek ADDR"));
    // A bad address is bad usage, found before the port is touched: one to four
    // hex digits, as the window's peek box takes them (a leading 0x is allowed).
    const auto parsed = Args::hex(QStringLiteral("peek ADDR"), args.positional[0], 4);
    if (!parsed)
        return kUsage;
    const int address = static_cast<int>(*parsed);
    if (!s.openDevice())
        return kFailed;
    Detector d(s.link());
    Detector::PeekResult peeked;
    {
        const auto held = s.link().tryBegin();
        peeked = d.peek(address);
    }
    if (!peeked.ok()) {
        complain(peeked.reason);
        return kFailed;
    }
    // The address names a place (hex text); the byte found there is a number.
    const QString shown = HexConv(*peeked.value, 2);
    s.out().object()[QStringLiteral("address")] = HexConv(address, 4);
    s.out().object()[QStringLiteral("value")] = *peeked.value;
    s.out().display()[QStringLiteral("address")] = HexConv(address, 4);
    s.out().display()[QStringLiteral("value")] = shown;
    s.out().line(shown);
    return kSuccess;
}

QList<CommandSpec> deviceCommands()
{
    return {
        {QStringLiteral("identify"),
         QStringLiteral("  identify                  model, firmware, sensor, part number, settings\n"),
         {},
         cmdIdentify},
        {QStringLiteral("live"),
         QStringLiteral("  live [--samples N] [--csv] live values, N samples a second apart (default\n"
                        "                            1), each printed as it is read; --csv: a header\n"
                        "                            line and one CSV row a sample\n"),
         {{QStringLiteral("samples"), QStringLiteral("N"), QStringLiteral("how many samples")},
          {QStringLiteral("csv"), QString(), QStringLiteral("comma-separated values with a header line")}},
         cmdLive,
         true},
        {QStringLiteral("peek"),
         QStringLiteral("  peek ADDR                 read one device location; ADDR is one to four hex\n"
                        "                            digits (FFFE, 0x8C)\n"),
         {},
         cmdPeek},
    };
}

} // namespace orvant::cli
