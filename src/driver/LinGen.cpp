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

} // namespace

LinTable GenerateTable(const LinInputs& inputs)
{
    LinTable t;
    t.boxes = inputs;
    auto& in = t.boxes.in;
    auto& conc = t.boxes.conc;

    t.step = whole(number(inputs.outStep));
    if (t.step < kStepMin || t.step > kStepMax) {
        t.error = QStringLiteral("Illegal output step value");
        return t;
    }

    std::array<double, kPoints> c{};
    for (int i = 0; i < kPoints; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (conc[k].trimmed().isEmpty())
            conc[k] = QStringLiteral("1000");
        c[k] = number(conc[k]);
        if (i > 0 && c[k - 1] > c[k]) {
            t.error = QStringLiteral("Input step sequence error");
            return t;
        }
        if (c[k] > kConcMax) {
            t.error = QStringLiteral("Input step value error");
            return t;
        }
    }

    // Inputs are A/D counts: whole numbers.
    std::array<int, kPoints> x{};
    for (int i = 0; i < kPoints; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (i > 0 && in[k].trimmed().isEmpty())
            in[k] = in[k - 1];
        x[k] = whole(number(in[k]));
        if (i > 0 && x[k - 1] > x[k]) {
            t.error = QStringLiteral("Input value sequence error");
            return t;
        }
        if (x[k] > kInputMax) {
            t.error = QStringLiteral("Input value magnitude error");
            return t;
        }
    }

    const int s = t.step;
    const int n = kInputMax / s + 2; // positions 0, s, 2s, ... up to the first at or past 1023
    t.offset = x[0];
    const int off = t.offset;
    t.rows.resize(static_cast<std::size_t>(n));
    std::vector<bool> claimed(static_cast<std::size_t>(n), false);
    for (int j = 0; j < n; ++j)
        t.rows[static_cast<std::size_t>(j)].X = j * s;

    LinRow& first = t.rows[0];
    first.x0 = 0;
    first.x1 = x[1] - off;
    first.c0 = c[0];
    first.c1 = c[1];
    for (int i = 0; i + 1 < kPoints; ++i) {
        const auto k = static_cast<std::size_t>(i);
        for (int j = 1; j < n; ++j) {
            LinRow& row = t.rows[static_cast<std::size_t>(j)];
            if (x[k] - off <= row.X && row.X < x[k + 1] - off) {
                row.x0 = x[k] - off;
                row.x1 = x[k + 1] - off;
                row.c0 = c[k];
                row.c1 = c[k + 1];
                row.segment = i;
                claimed[static_cast<std::size_t>(j)] = true;
            }
        }
    }
    // Past the last calibration input the last segment carries on.
    for (int j = 1; j < n; ++j) {
        auto& row = t.rows[static_cast<std::size_t>(j)];
        if (!claimed[static_cast<std::size_t>(j)]) {
            const auto& before = t.rows[static_cast<std::size_t>(j - 1)];
            row.x0 = before.x0;
            row.x1 = before.x1;
            row.c0 = before.c0;
            row.c1 = before.c1;
            row.segment = before.segment;
        }
    }

    std::vector<double> v(static_cast<std::size_t>(n), 0.0);
    for (int j = 0; j < n; ++j) {
        LinRow& row = t.rows[static_cast<std::size_t>(j)];
        if (row.x1 == row.x0) {
            t.error = QStringLiteral("Divide by zero");
            t.rows.clear();
            return t;
        }
        const double f = (row.X - row.x0) / (row.x1 - row.x0);
        row.c = row.c0 + (row.c1 - row.c0) * f;
        if (j > 0)
            v[static_cast<std::size_t>(j)] = 128.0 * row.c / row.X;
    }
    v[0] = n > 1 ? v[1] : 0.0;
    for (int j = 0; j < n; ++j)
        t.rows[static_cast<std::size_t>(j)].v = roundValue(v[static_cast<std::size_t>(j)]);

    QString values;
    QString positions;
    for (int j = 0; j < n; ++j) {
        const LinRow& row = t.rows[static_cast<std::size_t>(j)];
        const QString sep = j > 0 ? QStringLiteral(",") : QString();
        values += sep + pad3(row.v);
        positions += sep + pad3(row.X);
    }
    const QString crlf = QStringLiteral("\r\n");
    t.text = QStringLiteral(";") + pad3(s) + QStringLiteral(",") + values + crlf
        + QStringLiteral("; Offset: ") + QString::number(off) + crlf
        + QStringLiteral("SDLIND: db ") + QString::number(s) + crlf
        + QStringLiteral(";    ") + positions + crlf
        + QStringLiteral("db ") + values + crlf;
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
