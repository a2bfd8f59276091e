/*
 * Turns what identification read, and what an auto-span run found, into the device description and
 * the calibration record that the service log keeps. serviceDevice formats each identification
 * field as the window shows it, leaving empty text for any field not read. calibrationRecord
 * starts from serviceDevice and converts every reading to device units through the resolution.
 */
#include "device/ServiceRecords.h"

#include "device/Models.h"

namespace orvant {

namespace {

// Gives uppercase hex padded with zeros to the given digits, so 0x3A with 4 digits becomes "003A";
// empty text when the value was not read.
QString hex(const std::optional<int>& v, int digits)
{
    return v ? QStringLiteral("%1").arg(*v, digits, 16, QLatin1Char('0')).toUpper() : QString();
}

} // namespace

ServiceEntry::Device serviceDevice(const Identification& id)
{
    ServiceEntry::Device d;
    d.model = id.model ? ModelCaption(*id.model) : QString();
    d.version = id.version ? VersionText(*id.version) : QString();
    d.partNumber = id.partNumber.value_or(QString()).trimmed();
    d.codeChecksum = hex(id.codeChecksum, 4);
    d.dataChecksum = hex(id.dataChecksum, 2);
    return d;
}

CalibrationRecord calibrationRecord(const AutoSpanResult& run, const Identification& id, const QString& port)
{
    // Without a resolution the readings stay in reading units at factor 1, which is why the units
    // below are then named "RU".
    const double perUnit = id.resolution.value_or(1.0);
    auto concentration = [perUnit](const std::optional<long>& reading) -> std::optional<double> {
        if (!reading)
            return std::nullopt;
        return static_cast<double>(*reading) * perUnit;
    };
    const ServiceEntry::Device device = serviceDevice(id);
    CalibrationRecord r;
    r.model = device.model;
    r.version = device.version;
    r.partNumber = device.partNumber;
    r.codeChecksum = device.codeChecksum;
    r.dataChecksum = device.dataChecksum;
    r.gas = id.gas.value_or(QString()).trimmed();
    r.range = id.range;
    r.units = id.resolution ? id.units.value_or(QString()).trimmed() : QStringLiteral("RU");
    r.port = port;
    r.time = QDateTime::currentDateTime();
    r.method = QStringLiteral("Auto-span");
    // The target is in reading units like the readings, so it is scaled the same way: a target of
    // 250 at resolution 0.1 becomes 25.
    r.target = run.target * perUnit;
    r.tolerance = run.tolerancePercent;
    r.asFound = {run.spanFound, concentration(run.readingFound)};
    r.asLeft = {run.spanHeld, concentration(run.reading)};
    for (const AutoSpanStep& s : run.steps)
        r.steps.append({s.span, concentration(s.reading)});
    r.passed = run.passed;
    r.result = AutoSpanText(run).trimmed();
    return r;
}

} // namespace orvant
