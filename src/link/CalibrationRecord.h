#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace orvant {

// One calibration of a detector: what it was set to and read before
// ("as found"), after ("as left"), against which target and tolerance, and
// whether the result lies within it. Sites keep this as proof that their
// safety equipment reads true; it goes into the service log and onto a
// certificate.
struct CalibrationRecord {
    struct Point {
        std::optional<int> span;
        std::optional<double> reading; // in the device's units
    };
    // What identifies the detector on the certificate.
    QString model;
    QString version;
    QString partNumber;
    QString codeChecksum;
    QString dataChecksum;
    QString gas;
    std::optional<double> range;
    QString units;
    QString port;

    QDateTime time;
    QString method;        // "Auto-span" or "Settings" (zero or span set by hand)
    double target = 0;     // the test gas's concentration, in the device's units
    double tolerance = 10; // percent of the target
    Point asFound;
    Point asLeft;
    QList<Point> steps;    // each span tried and the reading it gave
    bool passed = false;   // the as-left reading lies within the tolerance
    QString result;        // the operation's own words ("Set okay.", " Aborted. Sensor over range.")

    // The record as the service log's entry details hold it.
    QJsonObject toJson() const;
};

// A certificate of the record as a complete HTML page: the detector, the
// date, the test gas, as found, as left, tolerance and result, the steps,
// and lines for the technician's name and signature.
QString certificateHtml(const CalibrationRecord& record);

} // namespace orvant
