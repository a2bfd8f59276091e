#include "driver/LinGen.h"

#include "link/NumberText.h"

#include <algorithm>
#include <cmath>

namespace orvant {

using namespace lingen;

namespace {

// A box's number: its leading decimal number, 0 for an empty or non-numeric text.
double number(const QString& text)
{
    return num::Val(text);
}

// Int(): the whole part, towards minus infinity.
int whole(double value)
{
    if (!std::isfinite(value))
        return value > 0 ? 1000000000 : (value < 0 ? -1000000000 : 0);
    return static_cast<int>(std::floor(std::clamp(value, -1e9, 1e9)));
}

// "000": at least three digits, zero-padded.
QString pad3(long value)
{
    const QString digits = QString::number(std::labs(value)).rightJustified(3, QLatin1Char('0'));
    return value < 0 ? QStringLiteral("-") + digits : digits;
}

// v above 255 becomes 255; then a fraction above one half rounds up, anything
// else (exactly one half included) down.
int roundValue(double v)
{
    if (v > 255)
        v = 255;
    const double whole = std::floor(v);
    return static_cast<int>(v - whole > 0.5 ? whole + 1 : whole);
}

// The concentrations: an empty box becomes 1000; they may not fall or pass 1000.
LinFault readConcentrations(std::array<QString, kPoints>& conc, std::array<double, kPoints>& c)
{
    for (std::size_t k = 0; k < kPoints; ++k) {
        if (conc[k].trimmed().isEmpty())
            conc[k] = QStringLiteral("1000");
        c[k] = number(conc[k]);
        if (k > 0 && c[k - 1] > c[k])
            return LinFault::StepSequence;
        if (c[k] > kConcMax)
            return LinFault::StepValue;
    }
    return LinFault::None;
}

// The gross inputs, A/D counts and so whole numbers: an empty box after the
// first takes the one before; they may not fall or pass 1023.
LinFault readInputs(std::array<QString, kPoints>& in, std::array<int, kPoints>& x)
{
    for (std::size_t k = 0; k < kPoints; ++k) {
        if (k > 0 && in[k].trimmed().isEmpty())
            in[k] = in[k - 1];
        x[k] = whole(number(in[k]));
        if (k > 0 && x[k - 1] > x[k])
            return LinFault::InputSequence;
        if (x[k] > kInputMax)
            return LinFault::InputMagnitude;
    }
    return LinFault::None;
}

void takeSegment(LinRow& row, const std::array<int, kPoints>& x, const std::array<double, kPoints>& c, int off,
                 int segment)
{
    const auto k = static_cast<std::size_t>(segment);
    row.x0 = x[k] - off;
    row.x1 = x[k + 1] - off;
    row.c0 = c[k];
    row.c1 = c[k + 1];
    row.segment = segment;
}

// Each output position takes the segment of calibration points that holds it;
// row 0 takes the first, and past the last calibration input the last segment
// carries on.
void assignSegments(std::vector<LinRow>& rows, const std::array<int, kPoints>& x, const std::array<double, kPoints>& c,
                    int off)
{
    const std::size_t n = rows.size();
    std::vector<bool> claimed(n, false);
    takeSegment(rows[0], x, c, off, 0);
    for (int i = 0; i + 1 < kPoints; ++i) {
        const auto k = static_cast<std::size_t>(i);
        for (std::size_t j = 1; j < n; ++j) {
            if (x[k] - off <= rows[j].X && rows[j].X < x[k + 1] - off) {
                takeSegment(rows[j], x, c, off, i);
                claimed[j] = true;
            }
        }
    }
    for (std::size_t j = 1; j < n; ++j) {
        if (claimed[j])
            continue;
        const LinRow& before = rows[j - 1];
        rows[j].x0 = before.x0;
        rows[j].x1 = before.x1;
        rows[j].c0 = before.c0;
        rows[j].c1 = before.c1;
        rows[j].segment = before.segment;
    }
}

// The interpolated concentration and the table value of every row; false when
// a row's segment has no width.
bool interpolate(std::vector<LinRow>& rows)
{
    std::vector<double> v(rows.size(), 0.0);
    for (std::size_t j = 0; j < rows.size(); ++j) {
        LinRow& row = rows[j];
        if (row.x1 == row.x0)
            return false;
        const double f = (row.X - row.x0) / (row.x1 - row.x0);
        row.c = row.c0 + (row.c1 - row.c0) * f;
        if (j > 0)
            v[j] = 128.0 * row.c / row.X;
    }
    v[0] = rows.size() > 1 ? v[1] : 0.0;
    for (std::size_t j = 0; j < rows.size(); ++j)
        rows[j].v = roundValue(v[j]);
    return true;
}

// The five lines: the compact first line Apply reads, the offset, then the
// assembler source of the device's table.
QStringList tableLines(const LinTable& t)
{
    QStringList values;
    QStringList positions;
    for (const LinRow& row : t.rows) {
        values << pad3(row.v);
        positions << pad3(row.X);
    }
    const QString v = values.join(QLatin1Char(','));
    return {QStringLiteral(";") + pad3(t.step) + QStringLiteral(",") + v,
            QStringLiteral("; Offset: ") + QString::number(t.offset),
            QStringLiteral("SDLIND: db ") + QString::number(t.step),
            QStringLiteral(";    ") + positions.join(QLatin1Char(',')),
            QStringLiteral("db ") + v};
}

LinTable failed(LinTable t, LinFault fault)
{
    t.fault = fault;
    t.error = LinFaultText(fault);
    t.rows.clear();
    return t;
}

} // namespace

QString LinFaultText(LinFault fault)
{
    switch (fault) {
    case LinFault::IllegalStep:
        return QStringLiteral("Illegal output step value");
    case LinFault::StepSequence:
        return QStringLiteral("Input step sequence error");
    case LinFault::StepValue:
        return QStringLiteral("Input step value error");
    case LinFault::InputSequence:
        return QStringLiteral("Input value sequence error");
    case LinFault::InputMagnitude:
        return QStringLiteral("Input value magnitude error");
    case LinFault::DivideByZero:
        return QStringLiteral("Divide by zero");
    case LinFault::None:
        break;
    }
    return QString();
}

LinTable GenerateTable(const LinInputs& inputs)
{
    LinTable t;
    t.boxes = inputs;
    t.step = whole(number(inputs.outStep));
    if (t.step < kStepMin || t.step > kStepMax)
        return failed(t, LinFault::IllegalStep);
    std::array<double, kPoints> c{};
    if (const LinFault f = readConcentrations(t.boxes.conc, c); f != LinFault::None)
        return failed(t, f);
    std::array<int, kPoints> x{};
    if (const LinFault f = readInputs(t.boxes.in, x); f != LinFault::None)
        return failed(t, f);

    // Positions 0, s, 2s, ... up to the first at or past 1023.
    const int n = kInputMax / t.step + 2;
    t.offset = x[0];
    t.rows.resize(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j)
        t.rows[static_cast<std::size_t>(j)].X = j * t.step;
    assignSegments(t.rows, x, c, t.offset);
    if (!interpolate(t.rows))
        return failed(t, LinFault::DivideByZero);

    t.lines = tableLines(t);
    const QString crlf = QStringLiteral("\r\n");
    t.text = t.lines.join(crlf) + crlf;
    return t;
}

std::optional<LinByteFault> FirstByteFault(const LinTable& table)
{
    using What = LinByteFault::What;
    if (table.step > 255)
        return LinByteFault{What::Step, table.step, 0, 0};
    if (table.offset < 0 || table.offset > 255)
        return LinByteFault{What::Offset, table.offset, 0, 0};
    // Row 0 repeats row 1's value: the first row with a position of its own names it.
    for (std::size_t j = table.rows.size() > 1 ? 1 : 0; j < table.rows.size(); ++j) {
        const LinRow& row = table.rows[j];
        if (row.v >= 0)
            continue;
        // Only a concentration below 0 makes a value below 0; within a
        // segment that rises it is the one at its start.
        const int point = row.c0 < 0 ? row.segment : row.segment + 1;
        return LinByteFault{What::Value, row.v, point, row.X};
    }
    return std::nullopt;
}

std::array<QString, kPoints> StepConcentrations(const QString& inStep)
{
    const double step = number(inStep);
    std::array<QString, kPoints> out;
    for (int i = 0; i < kPoints; ++i)
        out[static_cast<std::size_t>(i)] = QString::number(i * step, 'g', 12);
    return out;
}

LinFields ReadTableLine(const QString& text)
{
    if (text.isEmpty())
        return {QStringLiteral("No data"), {}};
    const LinFields formatError{QStringLiteral("Data format error"), {}};
    LinFields f;
    qsizetype pos = 1; // the character after the line's first
    while (static_cast<int>(f.values.size()) < kApplyFields) {
        // Three characters and the separator after them must be there.
        if (pos + 4 > text.size())
            return formatError;
        const QString field = text.mid(pos, 3);
        const QChar sep = text[pos + 3];
        if (sep != QLatin1Char(',') && sep != QLatin1Char('\r'))
            return formatError;
        int value = 0;
        for (const QChar ch : field) {
            if (!ch.isDigit())
                return formatError;
            value = value * 10 + ch.digitValue();
        }
        if (value > 255)
            return {QStringLiteral("Value %1 does not fit a byte (0-255)").arg(field), {}};
        f.values.push_back(value);
        if (sep == QLatin1Char('\r'))
            break;
        pos += 4;
    }
    return f;
}

QString ApplyTable(const QString& text, const QString& input0, DriverImage& image, bool* badOffset)
{
    if (badOffset)
        *badOffset = false;
    const LinFields fields = ReadTableLine(text);
    if (!fields.error.isEmpty())
        return fields.error;
    const int off = whole(number(input0));
    if (off < 0 || off > 255) {
        if (badOffset)
            *badOffset = true;
        return QStringLiteral("Offset %1 does not fit a byte (0-255)").arg(off);
    }
    for (std::size_t i = 0; i < fields.values.size(); ++i)
        image[driver::kLinStep + i] = static_cast<std::uint8_t>(fields.values[i]);
    image[driver::kDefaultOffset] = static_cast<std::uint8_t>(off);
    image[driver::kDefaultSpan] = 128;
    return QString();
}

std::vector<LinPlotPoint> PlotPoints(const LinTable& table)
{
    std::vector<LinPlotPoint> points;
    for (const LinRow& row : table.rows) {
        LinPlotPoint p;
        p.x = row.X;
        p.interpolated = static_cast<int>(std::min(std::lround(row.c), 1023L));
        p.fromTable = static_cast<int>(std::min(static_cast<long>(row.X) * row.v / 128, 1023L));
        points.push_back(p);
    }
    return points;
}

} // namespace orvant
