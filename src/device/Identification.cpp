#include "device/Identification.h"

#include "device/CodeTables.h"
#include "device/Models.h"
#include "link/Link.h"

namespace orvant {

namespace {

QString decimal(const std::optional<int>& v)
{
    return QString::number(*v);
}

// A value's text, "??" when its read was the one that failed, nothing when it
// was not read (identification stopped before it).
template <typename T, typename F>
std::optional<QString> caption(const std::optional<T>& value, bool failed, F format)
{
    if (value)
        return format(value);
    if (failed)
        return QStringLiteral("??");
    return std::nullopt;
}

// The sensor texts. The driver block models show "???" for a code that could
// not be read; the others take all four texts from their gas curve.
void sensorCaptions(const Identification& id, IdentifyStop stop, IdentificationTexts& t)
{
    if (!id.model)
        return;
    if (HasDriverBlock(*id.model)) {
        const QString unread = QStringLiteral("???");
        t.gas = id.gas.value_or(unread);
        t.units = id.units.value_or(unread);
        t.resolution = id.resolution ? FormatRangeCode(*id.resolutionCode) : unread;
        t.range = id.range ? FormatRangeCode(*id.rangeCode) : unread;
        return;
    }
    if (id.gasCurve) {
        const GasCurve curve = GasCurveTexts(*id.gasCurve, *id.model == model::kBexilon);
        t.gas = curve.gas;
        t.resolution = curve.resolution;
        t.range = curve.range;
        t.units = curve.units;
    } else if (stop == IdentifyStop::GasCurve) {
        t.gas = QStringLiteral("??");
    }
}

} // namespace

std::optional<double> Identification::modelCode() const
{
    if (!model)
        return std::nullopt;
    return ModelCodeNumber(*model);
}

QString VersionText(const Identification::Version& v)
{
    return QStringLiteral("%1.%2.%3").arg(v.major).arg(v.minor).arg(v.patch);
}

QString TmodText(double percent)
{
    return QString::number(percent) + QLatin1Char('%');
}

IdentificationTexts IdentificationCaptions(const Identification& id, IdentifyStop stop, SonicDelayFailures sonic)
{
    IdentificationTexts t;
    const auto hex = [](int digits) { return [digits](const std::optional<int>& v) { return HexConv(*v, digits); }; };
    t.device = caption(id.model, stop == IdentifyStop::Device, [](const std::optional<int>& m) { return ModelCaption(*m); });
    t.version = caption(id.version, stop == IdentifyStop::Version,
                        [](const std::optional<Identification::Version>& v) { return VersionText(*v); });
    t.codeChecksum = caption(id.codeChecksum, stop == IdentifyStop::CodeChecksum, hex(4));
    t.dataChecksum = caption(id.dataChecksum, stop == IdentifyStop::DataChecksum, hex(2));
    sensorCaptions(id, stop, t);
    t.commsResolution = caption(id.commsResolution, stop == IdentifyStop::CommsResolution, decimal);
    if (id.partNumber)
        t.partNumber = *id.partNumber;
    // The model panels show "??" in both of their labels when a read failed.
    const bool modelValuesFailed = stop == IdentifyStop::ModelValues;
    t.tma = caption(id.tma, modelValuesFailed, hex(2));
    t.tmod = caption(id.tmodPercent, modelValuesFailed && id.model == model::kGorvane,
                     [](const std::optional<double>& p) { return TmodText(*p); });
    t.sonicBdl = caption(id.sonicBdl, sonic.bdl, decimal);
    t.sonicBsl = caption(id.sonicBsl, sonic.bsl, decimal);
    return t;
}

} // namespace orvant
