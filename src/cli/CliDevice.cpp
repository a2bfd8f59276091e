#include "cli/CliDevice.h"

#include "link/NumberText.h"

#include "cli/Cli.h"
#include "device/Detector.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextStream>

#include <cmath>

namespace orvant::cli {

namespace {

// The settings block entries as the command line names them; k is the index
// of TxtSet/CmdSet/LblSet in the window.
struct SettingName {
    const char* arg;
    const char* key;
    const char* label;
    int k;
    bool hex;
};
constexpr SettingName kSettings[] = {
    {"zero", "zero", "Zero", 0, false},
    {"span", "span", "Span", 1, false},
    {"alarm", "alarm", "Alarm", 2, false},
    {"warning", "warning", "Warning", 3, false},
    {"c-mask", "c_mask", "C mask", 4, true},
    {"e1-mask", "e1_mask", "E1 mask", 5, true},
    {"e2-mask", "e2_mask", "E2 mask", 6, true},
    {"vtsa-min", "vtsa_min", "VTSA min", 7, false},
    {"vtsa-max", "vtsa_max", "VTSA max", 8, false},
};
constexpr int kFirstQdxSetting = 7;

// The live values by data caching box.
struct LiveValue {
    const char* key;
    const char* label;
    int box;
    Label DeviceView::*shown;
    bool number; // a JSON number; else the text ("Normal", "Y")
};
constexpr LiveValue kLive[] = {
    {"temperature", "Temp", 0, &DeviceView::LblTemp, true},
    {"humidity", "RH", 1, &DeviceView::LblRH, true},
    {"raw_signal", "Raw", 2, &DeviceView::LblRawSig, true},
    {"comp_signal", "Comp", 3, &DeviceView::LblCmpSig, true},
    {"trimpot", "Pot", 4, &DeviceView::LblPotSpan, true},
    {"dac_feedback", "DAC", 5, &DeviceView::LblDACFB, true},
    {"overexposure", "ODF", 6, &DeviceView::LblODF, false},
    {"reading", "Reading", 7, &DeviceView::LblReading, true},
    {"concentration", "Conc", 7, &DeviceView::LblConc, true},
    {"state", "State", 8, &DeviceView::LblState, false},
    {"vtsa", "VTSA", 9, &DeviceView::LblVTSA, true},
    {"vis", "VIS", 10, &DeviceView::LblVIS, true},
};

bool isQdx(const Detector& d)
{
    return d.modelCode() == model::kQuorinQDX;
}

// The number a live value's text stands for ("250 RU", "25.0 PPM CO", "-3"),
// or null when the value was not read on this tick.
QJsonValue liveNumber(const QString& text)
{
    const auto n = num::LeadingNumber(text);
    if (!n)
        return QJsonValue::Null;
    return *n == std::floor(*n) && std::fabs(*n) < 1e15 ? QJsonValue(static_cast<qint64>(*n)) : QJsonValue(*n);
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
    if (d.IdentifyDevice()) {
        complain(d.view().LblSts.isEmpty() ? QStringLiteral("Error during read") : d.view().LblSts);
        return false;
    }
    // The window carries on with "???" and "G?" where a read failed; a script
    // must not take those for the device's own codes.
    if (const QString gap = identificationGap(d); !gap.isEmpty()) {
        complain(gap);
        return false;
    }
    return true;
}

namespace {

template <typename T>
QJsonValue number(const std::optional<T>& value)
{
    return value ? QJsonValue(static_cast<double>(*value)) : QJsonValue(QJsonValue::Null);
}

// A value shown as the window shows it, with its number taken from the value.
void shownValue(Output& out, const char* key, const char* label, const QString& shown, const QJsonValue& value)
{
    out.object()[QLatin1String(key)] = value;
    out.display()[QLatin1String(key)] = shown;
    out.line(QLatin1String(label) + QStringLiteral(": ") + shown);
}

// The values of the model's own panel: the Gorvane's clock adjustment, the
// Echilon's sonic delays.
void modelValues(Output& out, const Detector& d)
{
    const DeviceView& v = d.view();
    if (d.modelCode() == model::kGorvane) {
        // TMA is the adjustment byte the window shows in hex ("7D"), as tmod prints it.
        out.shown("tma", "TMA", v.LblTMA, Output::Kind::Text);
        shownValue(out, "tmod", "TMod", v.LblTMod, number(d.tmodPercent()));
    } else if (d.modelCode() == model::kEchilon) {
        shownValue(out, "bdl", "BDL", v.LblSonicBDL, number(d.sonicBdl()));
        shownValue(out, "bsl", "BSL", v.LblSonicBSL, number(d.sonicBsl()));
    }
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

    const DeviceView& v = d.view();
    Output& out = s.out();
    using K = Output::Kind;
    out.shown("model", "Model", v.LblDevice, K::Text);
    out.field("model_code", "Model code", d.modelCodeNumber());
    out.shown("version", "Version", v.LblVer, K::Text);
    // Checksums are identifiers the window shows in hex: they stay hex texts.
    out.shown("code_checksum", "Code checksum", v.LblFwCRC, K::Text);
    out.shown("data_checksum", "Data checksum", v.LBLCfgCRC, K::Text);
    out.shown("gas", "Gas", v.LblGasCurve, K::Text);
    // Numbers come from the values identification read, never from their
    // display texts ("2,000" is the range 2000).
    shownValue(out, "resolution", "Resolution", v.LblRes, number(d.resolution()));
    shownValue(out, "range", "Range", v.LblRange, number(d.range()));
    out.shown("units", "Units", v.LblUnits, K::Text);
    shownValue(out, "comms_resolution", "Comms resolution", v.LblSCIRes, number(d.commsResolution()));
    out.shown("part_number", "Part number", v.LblPN, K::Text);
    modelValues(out, d);
    QJsonObject settings;
    QJsonObject shownSettings;
    for (const SettingName& setting : kSettings) {
        if (setting.k >= kFirstQdxSetting && !isQdx(d))
            continue;
        const QString& shown = v.LblSet[static_cast<std::size_t>(setting.k)];
        // The masks are bit patterns typed and shown in hex: hex texts too.
        settings[QLatin1String(setting.key)] = setting.hex ? QJsonValue(shown) : number(d.settingValue(setting.k));
        shownSettings[QLatin1String(setting.key)] = shown;
        out.line(QLatin1String(setting.label) + QStringLiteral(": ") + shown);
    }
    out.object()[QStringLiteral("settings")] = settings;
    out.display()[QStringLiteral("settings")] = shownSettings;
    return kSuccess;
}

int cmdLive(Session& s, const Args& args)
{
    if (!args.positional.isEmpty())
        return usageError(QStringLiteral("live takes no arguments, only --samples N and --csv"));
    long samples = 1;
    if (args.has(QStringLiteral("samples"))) {
        const auto n = Args::decimal(QStringLiteral("live --samples"), args.value(QStringLiteral("samples")), 1, 1000000);
        if (!n)
            return kUsage;
        samples = *n;
    }
    const bool csv = args.has(QStringLiteral("csv"));
    if (csv && s.out().json())
        return usageError(QStringLiteral("live: --csv and --json exclude each other"));

    Detector d(s.link());
    if (!identify(s, d))
        return kFailed;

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
        // shows nothing.
        for (const LiveValue& live : kLive)
            (d.view().*live.shown).text.clear();
        {
            const auto held = s.link().tryBegin();
            if (d.ReadLiveValues()) {
                complain(d.view().LblSts);
                return kFailed;
            }
        }
        // The values of the checked boxes (identification leaves only those the
        // model offers); null where nothing was read.
        const QDateTime now = QDateTime::currentDateTime();
        QJsonObject sample{{QStringLiteral("time"), now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate)}};
        QJsonObject display;
        QStringList parts;
        for (const LiveValue& live : kLive) {
            if ((d.dataCaching() >> live.box & 1) == 0)
                continue;
            const QString& text = (d.view().*live.shown).text;
            const QLatin1String key(live.key);
            sample[key] = text.isEmpty() ? QJsonValue::Null : live.number ? liveNumber(text) : QJsonValue(text);
            display[key] = text.isEmpty() ? QJsonValue::Null : QJsonValue(text);
            parts << QLatin1String(live.label) + QStringLiteral(": ") + (text.isEmpty() ? QStringLiteral("--") : text);
        }
        if (sample.contains(QLatin1String("concentration"))) {
            sample[QStringLiteral("units")] = d.view().LblUnits;
            sample[QStringLiteral("gas")] = d.view().LblGasCurve;
        }
        sample[QStringLiteral("display")] = display;
        // Each sample as it comes: one JSON object a line, a CSV row or a text line.
        if (s.out().json()) {
            s.out().object() = sample;
        } else if (csv) {
            QStringList row;
            for (const QString& column : columns)
                row << csvField(sample.value(column));
            s.out().line(row.join(QLatin1Char(',')));
        } else {
            s.out().line(parts.join(QStringLiteral("  ")));
        }
        s.out().flush();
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
    const long address = *parsed;
    if (!s.openDevice())
        return kFailed;
    Detector d(s.link());
    d.view().TxtRead.text = HexConv(address, 4);
    Detector::Outcome outcome;
    {
        const auto held = s.link().tryBegin();
        outcome = d.DoReadCommand();
    }
    if (outcome != Detector::Outcome::Done) {
        complain(d.view().LblRead + QStringLiteral(": Error during read"));
        return kFailed;
    }
    // The address names a place (hex text); the byte found there is a number.
    s.out().object()[QStringLiteral("address")] = HexConv(static_cast<long>(address), 4);
    s.out().object()[QStringLiteral("value")] = static_cast<int>(num::HexVal(d.view().LblRead)) & 0xFF;
    s.out().display()[QStringLiteral("address")] = HexConv(static_cast<long>(address), 4);
    s.out().display()[QStringLiteral("value")] = d.view().LblRead;
    s.out().line(d.view().LblRead);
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
