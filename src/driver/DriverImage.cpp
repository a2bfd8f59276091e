/*
 * Describes and validates the parameter block and graph tables of a driver image. ParTable holds
 * one row per parameter byte. The first three characters of a row's format text give a caption
 * count and the fourth gives a kind letter. GetParFormat and GetRowKind read that text, and
 * CheckRowValue applies the kind's limits to an image byte or to a number parsed from an edit box
 * by BoxValue. CheckDriver runs every row, both graph tables and the checksum, and CheckFindings
 * turns the failures into messages. GraphLines reads plotted values only from a table that
 * CheckTable passes.
 */
#include "driver/DriverImage.h"

#include "device/CodeTables.h"
#include "link/Link.h"
#include "link/NumberText.h"

#include <algorithm>

namespace orvant {

using namespace driver;

std::uint16_t CalcChecksum(const DriverImage& image)
{
    unsigned sum = 0;
    for (int i = kChecksumFirst; i <= kChecksumLast; ++i)
        sum += image[static_cast<std::size_t>(i)];
    // Returns the value that brings the byte sum to a multiple of 65536: a sum of 0x1234 gives
    // 0xEDCC. The outer % turns a sum that is already a multiple into 0 instead of 65536.
    return static_cast<std::uint16_t>((65536 - sum % 65536) % 65536);
}

std::uint16_t StoredChecksum(const DriverImage& image)
{
    // Byte 0 is the high byte and byte 1 the low byte, the same order WriteChecksum stores them
    // in.
    return static_cast<std::uint16_t>(image[0] * 256 + image[1]);
}

std::uint16_t WriteChecksum(DriverImage& image)
{
    const std::uint16_t sum = CalcChecksum(image);
    image[0] = static_cast<std::uint8_t>(sum >> 8);
    image[1] = static_cast<std::uint8_t>(sum & 0xFF);
    return sum;
}

const std::array<ParRow, kRows>& ParTable()
{
    // Built once, on the first call, by an immediately called lambda; later calls return the same
    // table.
    static const std::array<ParRow, kRows> table = [] {
        // Rows made here have format "001X": one caption, the unit text, which GetParFormat hands
        // back as the unit.
        auto plain = [](const char* name, const char* unit, const char* label, const char* tip) {
            return ParRow{QStringLiteral("001X"), QString::fromLatin1(name), {QString::fromLatin1(unit)},
                          QString::fromLatin1(label), QString::fromLatin1(tip)};
        };
        std::array<ParRow, kRows> t{};
        t[0] = plain("Library number", "0-255", "LibNum", "");
        // "004X" and "016X" declare 4 and 16 codes, and the caption lists give the text shown for
        // each code.
        t[1] = {QStringLiteral("004X"), QStringLiteral("Class code"), ClassCaptions(), QStringLiteral("Class"),
                QStringLiteral("M,C,T,E,S")};
        t[2] = {QStringLiteral("016X"), QStringLiteral("Gas code"), GasCaptions(), QStringLiteral("Gas"),
                QStringLiteral("As per P/N")};
        // "R" rows are range codes, decoded through RangeCodeValue and FormatRangeCode;
        // "(Special)" is only their unit caption.
        t[3] = {QStringLiteral("001R"), QStringLiteral("Range code"), {QStringLiteral("(Special)")},
                QStringLiteral("Range"), QStringLiteral("(2^Range) x 100")};
        t[4] = {QStringLiteral("001R"), QStringLiteral("Resolution code"), {QStringLiteral("(Special)")},
                QStringLiteral("Resol."), QStringLiteral("2^Resol")};
        t[5] = {QStringLiteral("004X"), QStringLiteral("Reading type"), ReadingTypeCaptions(), QStringLiteral("RdTyp"),
                QStringLiteral("P,L,V")};
        t[6] = plain("Min. signal", "0-255 AD", "MinSig", "0-255 FAD");
        t[7] = plain("Min. temp.", "DegC + 50", "MnTemp", "DegC + 50");
        t[8] = plain("Max. temp.", "DegC + 50", "MxTemp", "DegC + 50");
        t[9] = plain("Max. offset", "0-255 AD", "MaxOfs", "0-255 FAD");
        t[10] = plain("Min. span", "0-255", "MinFAC", "0-255");
        t[11] = plain("Max span", "0-255", "MaxFAC", "0-255");
        t[12] = plain("Warm-up time", "0-255 x 107mS", "WrmUp", "0-255 x 107mS");
        t[13] = plain("Default offset", "0-255 AD", "DefOfs", "0-255 FAD");
        t[14] = plain("Default span", "0-255", "DefFAC", "0-255");
        t[15] = plain("Default alarm", "0-255 RU/4", "DefAlm", "0-255 RU/4");
        t[16] = plain("Default warning", "0-255 RU/4", "DefWrn", "0-255 RU/4");
        t[17] = plain("Ignore threshold", "0-255 RU", "Ignore", "0-255 RU");
        t[18] = plain("Negative hyst.", "0-255 RU", "NegHys", "0-255 RU");
        t[19] = plain("Positive hyst.", "0-255 RU", "PosHys", "0-255 RU");
        t[20] = plain("Sat. detect level", "0-255 AD/4", "SatLvl", "0-255 FAD/4");
        t[21] = plain("Post sat. alarm", "0-255 RU/4", "SatAlm", "0-255 RU/4");
        t[22] = plain("Post sat. FAC", "0-255", "SatFAC", "0-255");
        t[23] = plain("DAC zero offset", "0-255 RU", "DacOfs", "0-255 FAD");
        // The "O" letter makes these rows RowKind::OptionRegister, whose help text points at the
        // option bit tables.
        t[24] = {QStringLiteral("001O"), QStringLiteral("Option Reg1"), {QStringLiteral("hex")}, QStringLiteral("OpReg1"),
                 QString()};
        t[25] = {QStringLiteral("001O"), QStringLiteral("Option Reg2"), {QStringLiteral("hex")}, QStringLiteral("OpReg2"),
                 QString()};
        // Rows from 26 on are reserved and labelled ResR1, ResR2 and so on, from r - 25.
        for (int r = 26; r < kRows; ++r)
            t[static_cast<std::size_t>(r)] = {QStringLiteral("001X"), QStringLiteral("(Reserved)"), {QStringLiteral("-")},
                                              QStringLiteral("ResR%1").arg(r - 25), QString()};
        return t;
    }();
    return table;
}

const QStringList& StepTable()
{
    // ParHelp reads entries 1 to 16 as the steps for low nybble 0 to 15 and never reads entry 0.
    static const QStringList steps = {"16", "1", "1.25", "2", "2.5", "3", "3.5", "4", "4.5",
                                      "5",  "5.5", "6", "6.5", "7", "7.5", "8", "9"};
    return steps;
}

ParFormat GetParFormat(int row)
{
    const ParRow& r = ParTable()[static_cast<std::size_t>(row)];
    ParFormat f;
    f.name = r.name;
    // "016X" gives count 16 and type 'X'. Only a count of 1 takes a unit, the first caption, or an
    // empty text when there is none.
    f.count = r.format.left(3).toInt();
    f.type = r.format.at(3);
    if (f.count == 1)
        f.unit = r.values.value(0);
    return f;
}

std::optional<long> BoxValue(const QString& text, bool hex)
{
    // An empty or blank box has no digits and reads as 0, not as missing; any other character, a
    // sign included, gives nullopt.
    const QString t = text.trimmed();
    long value = 0;
    for (const QChar c : t) {
        const int d = hex ? num::hexDigit(c) : (c.isDigit() ? c.digitValue() : -1);
        if (d < 0)
            return std::nullopt;
        // Far past a byte already: stop growing, the value is bad either way.
        value = std::min(value * (hex ? 16 : 10) + d, 1L << 20);
    }
    return value;
}

QString RowBoxText(int row, int byte)
{
    // Hex rows show two hex digits and the others decimal, the same base CheckRowText reads back
    // through BoxValue.
    return HexRow(row) ? HexConv(byte, 2) : QString::number(byte);
}

// A row with more than one caption is a code row whatever its letter; otherwise the letter picks
// range, option register or plain number.
RowKind GetRowKind(int row)
{
    const ParFormat f = GetParFormat(row);
    if (f.count > 1)
        return RowKind::Code;
    if (f.type == QLatin1Char('R'))
        return RowKind::Range;
    if (f.type == QLatin1Char('O'))
        return RowKind::OptionRegister;
    return RowKind::Number;
}

RowResult CheckRowValue(int row, std::optional<long> value)
{
    RowResult r;
    r.row = row;
    r.kind = GetRowKind(row);
    r.value = value;
    if (r.kind == RowKind::Code) {
        r.codes = GetParFormat(row).count;
        // Codes run from 0 to the caption count inclusive, so a "004X" row accepts 0 to 4.
        if (!value || *value < 0 || *value > r.codes)
            r.state = RowState::BadCode;
        return r;
    }
    // Every other kind must fit in a byte; a value that passes keeps the state the result was
    // constructed with.
    if (!value || *value < 0 || *value > 255) {
        r.state = RowState::BadValue;
        return r;
    }
    // Only range rows carry a decoded range.
    if (r.kind == RowKind::Range)
        r.range = RangeCodeValue(static_cast<int>(*value));
    return r;
}

RowResult CheckRowText(int row, const QString& boxText)
{
    return CheckRowValue(row, BoxValue(boxText, HexRow(row)));
}

QString RowCheckText(const RowResult& result)
{
    const ParRow& row = ParTable()[static_cast<std::size_t>(result.row)];
    if (!result.good())
        return QStringLiteral("Bad ") + row.name;
    switch (result.kind) {
    case RowKind::Code: {
        const QString& text = row.values[static_cast<int>(*result.value)];
        // The meaning follows the last "=" among the first four characters.
        const qsizetype eq = text.left(4).lastIndexOf(QLatin1Char('='));
        // With no "=" in the first four characters, lastIndexOf gives -1 and the whole caption is
        // returned; a caption beginning "12=" returns what follows its "=".
        return text.mid(eq + 1);
    }
    case RowKind::Range:
        return FormatRangeCode(static_cast<int>(*result.value));
    case RowKind::Number:
    case RowKind::OptionRegister:
        break;
    }
    // Plain numbers and option registers have no decoded meaning, so a good value shows just the
    // parameter name in brackets.
    return QStringLiteral("(") + row.name + QStringLiteral(")");
}

RowCheck CheckRow(int row, const QString& boxText)
{
    // Every byte decodes to a range, so a range row within a byte is good.
    const RowResult result = CheckRowText(row, boxText);
    return {RowCheckText(result), result.good()};
}

int DriverCheck::badRows() const
{
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const RowResult& r) { return !r.good(); }));
}

int DriverCheck::badTables() const
{
    return static_cast<int>(std::count_if(tables.begin(), tables.end(), [](const TableCheck& t) { return !t.valid(); }));
}

DriverCheck CheckDriver(const DriverImage& image)
{
    DriverCheck c;
    for (int r = 0; r < kRows; ++r)
        c.rows[static_cast<std::size_t>(r)] = CheckRowValue(r, image[static_cast<std::size_t>(r + kRowOffset)]);
    for (int g = 0; g < 2; ++g)
        c.tables[static_cast<std::size_t>(g)] = CheckTable(g, image);
    // Both checksums are only recorded here; a mismatch is not among the findings CheckFindings
    // produces.
    c.storedChecksum = StoredChecksum(image);
    c.checksum = CalcChecksum(image);
    return c;
}

std::vector<CheckFinding> CheckFindings(const DriverCheck& check)
{
    std::vector<CheckFinding> found;
    // Row findings come first, in row order, with -1 in the table field; table findings follow
    // with -1 in the row field.
    for (const RowResult& r : check.rows)
        if (!r.good())
            found.push_back({r.row, -1, RowCheckText(r)});
    // The grid checks the linearisation table first.
    for (const int g : {1, 0}) {
        const TableCheck& t = check.tables[static_cast<std::size_t>(g)];
        if (!t.valid())
            found.push_back({-1, g, TableStatusText(t)});
    }
    return found;
}

std::vector<CheckFinding> CheckImage(const DriverImage& image)
{
    return CheckFindings(CheckDriver(image));
}

QString ParHelp(int row)
{
    const ParFormat f = GetParFormat(row);
    const QString crlf = QStringLiteral("\r\n");
    QString text;
    if (f.count > 1) {
        text = f.name + crlf;
        const QStringList& values = ParTable()[static_cast<std::size_t>(row)].values;
        // Lists the captions for codes 0 through the count and stops early if the list is shorter.
        for (int code = 0; code <= f.count && code < values.size(); ++code)
            text += values[code] + crlf;
    } else if (f.type == QLatin1Char('O')) {
        text = QStringLiteral("As per OpRegX bits") + crlf;
    } else if (f.type == QLatin1Char('R')) {
        text = QStringLiteral("Low nybble steps:") + crlf;
        for (int k = 0; k < 16; ++k)
            text += QString::number(k) + QLatin1Char('=') + StepTable()[k + 1] + crlf;
        text += QStringLiteral("and where high nybble is exponent n") + crlf;
        text += QStringLiteral("yielding: step x 10^(n-3)") + crlf;
    } else {
        text = f.name + QStringLiteral(" (") + f.unit + QStringLiteral(")") + crlf;
    }
    return text;
}

const std::array<OptionBit, 8>& OptionReg1Bits()
{
    static const std::array<OptionBit, 8> bits{{
        {QStringLiteral("Net Span"), QStringLiteral("Apply span only to net deflection")},
        {QStringLiteral("Invert Sig"), QStringLiteral("Sensor signal is voltage-inverted")},
        {QStringLiteral("Linearize"), QStringLiteral("Perform linearization")},
        {QStringLiteral("Net Comp"), QStringLiteral("Temp. comp. only net deflection")},
        {QStringLiteral("TempComp"), QStringLiteral("Perform temp. comp.")},
        {QStringLiteral("Temp Chk"), QStringLiteral("Perform temp. check")},
        {QStringLiteral("ChkRawSig"), QStringLiteral("Check error raw - not comp'd")},
        {QStringLiteral("Chk SigErr"), QStringLiteral("Sensor supports error check")},
    }};
    return bits;
}

const std::array<OptionBit, 8>& OptionReg2Bits()
{
    static const std::array<OptionBit, 8> bits{{
        {QStringLiteral("Autorange"), QStringLiteral("Perform auto gain (No pulsing)")},
        {QStringLiteral("Pulsing"), QStringLiteral("Sensor is pulsed (no auto gain)")},
        {QStringLiteral("MonCav"), QStringLiteral("Auto-adjust offset")},
        {QStringLiteral("Wrn->Alrm"), QStringLiteral("Warn level is low threshold")},
        {QStringLiteral("Bipolar"), QString()},
        {QStringLiteral("Low Res."), QString()},
        {QStringLiteral("TCompRU"), QString()},
        {QStringLiteral("InvertRU"), QString()},
    }};
    return bits;
}

namespace {

int at(const DriverImage& image, int offset)
{
    return image[static_cast<std::size_t>(offset)];
}

// Number of steps the linearisation graph shows for a step byte.
int linSteps(int step)
{
    // Step 20 gives 51 steps, and step 255 gives 3 + 1 = 4. CheckTable rejects steps below 20, so
    // this division never sees 0 on a checked table.
    return 1000 / step + 1;
}

} // namespace

TableCheck CheckTable(int graph, const DriverImage& image)
{
    TableCheck t;
    t.graph = graph;
    // Graph 0 is the temperature table; any other graph number is checked as the linearisation
    // table.
    if (graph == 0) {
        t.yCount = at(image, kYCount);
        t.xCount = at(image, kXCount);
        t.yStep = at(image, kYStep);
        // The X-step is the table's first byte. Each row starts with its own copy of that byte,
        // followed by the row's data points.
        t.xStep = at(image, kTempTable);
        if (t.yCount < 1 || t.yCount > 32) {
            t.state = TableState::BadYCount;
        } else if (t.yCount * t.xCount > kTempTableSize) {
            t.state = TableState::BadSize;
        } else {
            bool steps = t.xStep >= 5 && t.xStep <= 40;
            // Stops at the first row whose leading byte differs from the X-step, which must lie
            // between 5 and 40.
            for (int row = 0; steps && row < t.yCount; ++row)
                steps = at(image, kTempTable + row * t.xCount) == t.xStep;
            if (!steps)
                t.state = TableState::BadXStep;
        }
        return t;
    }
    t.step = at(image, kLinStep);
    // Steps below 20 are refused; a valid step's count comes from linSteps.
    if (t.step < 20)
        t.state = TableState::BadStep;
    else
        t.steps = linSteps(t.step);
    return t;
}

QString TableStatusText(const TableCheck& t)
{
    switch (t.state) {
    case TableState::BadYCount:
        return QStringLiteral("Bad Y-count");
    case TableState::BadSize:
        return QStringLiteral("Bad size value(s)");
    case TableState::BadXStep:
        return QStringLiteral("Bad X-step value(s)");
    case TableState::BadStep:
        return QStringLiteral("Bad step value");
    case TableState::Valid:
        break;
    }
    if (t.graph == 0)
        return QStringLiteral("Y: %1 (%2), X: %3 (%4)").arg(t.yCount).arg(t.yStep).arg(t.xCount).arg(t.xStep);
    return QStringLiteral("Steps: %1 (%2)").arg(t.steps).arg(t.step);
}

GraphStatus CheckGraphTable(int graph, const DriverImage& image)
{
    const TableCheck t = CheckTable(graph, image);
    return {TableStatusText(t), t.valid()};
}

std::vector<GraphLine> GraphLines(int graph, const DriverImage& image)
{
    std::vector<GraphLine> lines;
    // An invalid table yields no lines, so the code below never divides by an unchecked step or
    // indexes with unchecked counts.
    if (!CheckGraphTable(graph, image).valid)
        return lines;
    if (graph == 0) {
        // Black, brown, red, black, yellow, green, blue, purple, grey, white, then again.
        static constexpr std::array<Rgb, 10> colours{0x000000, 0x804000, 0xFF0000, 0x000000, 0xFFFF00,
                                                     0x00C000, 0x0000FF, 0xC000C0, 0x808080, 0xFFFFFF};
        const int y = at(image, kYCount);
        const int x = at(image, kXCount);
        // An X-count of 0 or 1 leaves rows without points: nothing to draw.
        const int points = std::max(x - 1, 0);
        for (int row = 0; row < y && points > 0; ++row) {
            GraphLine line;
            line.divisions = points;
            // The ten colours repeat, so row 10 is drawn like row 0.
            line.colour = colours[static_cast<std::size_t>(row) % colours.size()];
            // The +1 skips the row's leading X-step byte, which leaves x - 1 plotted values per
            // row.
            const int first = kTempTable + row * x + 1;
            for (int i = 0; i < points; ++i)
                line.values.push_back(image[static_cast<std::size_t>(first + i)]);
            lines.push_back(std::move(line));
        }
        return lines;
    }
    // n divisions need n + 1 points: step 20 gives 51 divisions and 52 bytes read from kLinValues.
    const int n = linSteps(at(image, kLinStep));
    GraphLine line;
    line.divisions = n;
    for (int i = 0; i <= n; ++i)
        line.values.push_back(image[static_cast<std::size_t>(kLinValues + i)]);
    lines.push_back(std::move(line));
    return lines;
}

} // namespace orvant
