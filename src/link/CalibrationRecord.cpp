/*
 * Turns a calibration record into two forms: a JSON object for the service log and a complete HTML
 * certificate page. Absent optional values become JSON null in the first and the words "not read"
 * in the second. Each name and value in a certificate table cell is HTML-escaped. The page is
 * built from a detector section, a calibration section, a steps section that is left out when no
 * steps were recorded, and blank lines for the technician.
 */
#include "link/CalibrationRecord.h"

#include <QJsonArray>

namespace orvant {

namespace {

// An absent value gives a null JSON value rather than no key, so a reader always finds the key.
QJsonValue optional(const std::optional<int>& v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}

QJsonValue optional(const std::optional<double>& v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}

QJsonObject pointJson(const CalibrationRecord::Point& p)
{
    // Both keys are written every time; a span or reading that was never read shows as null.
    return QJsonObject{{"span", optional(p.span)}, {"reading", optional(p.reading)}};
}

QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

// Units follow after one space only when given: 50 with "ppm" gives "50 ppm", with no units just
// "50".
QString number(const std::optional<double>& v, const QString& units = {})
{
    if (!v)
        return QStringLiteral("not read");
    return QString::number(*v) + (units.isEmpty() ? QString() : QStringLiteral(" ") + units);
}

QString number(const std::optional<int>& v)
{
    return v ? QString::number(*v) : QStringLiteral("not read");
}

QString row(const QString& name, const QString& value)
{
    // Both cells are escaped here, so callers pass raw text and a "<" in a model name shows as
    // written.
    return QStringLiteral("<tr><th align=\"left\">%1</th><td>%2</td></tr>\n").arg(esc(name), esc(value));
}

QString identificationTable(const CalibrationRecord& r)
{
    return QStringLiteral("<h2>Detector</h2>\n<table cellpadding=\"3\">\n") + row(QStringLiteral("Model"), r.model)
        + row(QStringLiteral("Part number"), r.partNumber) + row(QStringLiteral("Firmware version"), r.version)
        + row(QStringLiteral("Code / data checksum"), r.codeChecksum + QStringLiteral(" / ") + r.dataChecksum)
        + row(QStringLiteral("Gas"), r.gas) + row(QStringLiteral("Range"), number(r.range, r.units))
        + row(QStringLiteral("Port"), r.port) + QStringLiteral("</table>\n");
}

QString calibrationTable(const CalibrationRecord& r)
{
    const QString units = r.units;
    // The "t" in the time format appends the time zone, so a certificate read elsewhere still pins
    // the moment.
    return QStringLiteral("<h2>Calibration</h2>\n<table cellpadding=\"3\">\n")
        + row(QStringLiteral("Date and time"), r.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t")))
        + row(QStringLiteral("Method"), r.method)
        + row(QStringLiteral("Target gas and concentration"), r.gas + QStringLiteral(" ") + number(r.target, units))
        + row(QStringLiteral("As found"), QStringLiteral("reading %1, span %2").arg(number(r.asFound.reading, units), number(r.asFound.span)))
        + row(QStringLiteral("As left"), QStringLiteral("reading %1, span %2").arg(number(r.asLeft.reading, units), number(r.asLeft.span)))
        + row(QStringLiteral("Tolerance"), QString::number(r.tolerance) + QStringLiteral(" % of the target"))
        + row(QStringLiteral("Result"), (r.passed ? QStringLiteral("PASS") : QStringLiteral("FAIL")) + QStringLiteral(" (")
                  + r.result.trimmed() + QLatin1Char(')'))
        + QStringLiteral("</table>\n");
}

QString stepsTable(const CalibrationRecord& r)
{
    // With no steps the whole section, heading included, is left out rather than shown as an empty
    // table.
    if (r.steps.isEmpty())
        return {};
    QString html = QStringLiteral("<h2>Steps</h2>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n"
                                  "<tr><th>Step</th><th>Span</th><th>Reading</th></tr>\n");
    // Steps are numbered from 1. The first arg fills %1, and the two-argument arg then fills the
    // %2 and %3 that remain. Cells here bypass row(), so they are escaped one by one.
    for (qsizetype i = 0; i < r.steps.size(); ++i)
        html += QStringLiteral("<tr><td align=\"right\">%1</td><td align=\"right\">%2</td><td align=\"right\">%3</td></tr>\n")
                    .arg(i + 1)
                    .arg(esc(number(r.steps[i].span)), esc(number(r.steps[i].reading, r.units)));
    return html + QStringLiteral("</table>\n");
}

} // namespace

QJsonObject CalibrationRecord::toJson() const
{
    QJsonArray stepList;
    for (const Point& p : steps)
        stepList.append(pointJson(p));
    // Only the calibration itself goes in; the detector identification and the time are not part
    // of this object.
    return QJsonObject{{"method", method},        {"target", target},     {"units", units},
                       {"tolerance", tolerance},  {"as_found", pointJson(asFound)},
                       {"as_left", pointJson(asLeft)}, {"passed", passed}, {"result", result.trimmed()},
                       {"steps", stepList}};
}

QString certificateHtml(const CalibrationRecord& r)
{
    // The name and signature cells hold underscores only, left to be filled in by hand on the
    // printed page.
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                          "<title>Calibration certificate</title></head>\n<body>\n"
                          "<h1>Calibration certificate</h1>\n")
        + identificationTable(r) + calibrationTable(r) + stepsTable(r)
        + QStringLiteral("<h2>Technician</h2>\n<table cellpadding=\"8\">\n"
                         "<tr><th align=\"left\">Name</th><td>____________________________________</td></tr>\n"
                         "<tr><th align=\"left\">Signature</th><td>____________________________________</td></tr>\n"
                         "</table>\n</body></html>\n");
}

} // namespace orvant
