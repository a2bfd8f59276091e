#pragma once

#include "link/ViewTypes.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvant {

// The Gorvane's sensor driver block: 256 bytes at 0xF700 to 0xF7FF of program
// memory (image pages 44 to 47 of the 4 KB program window).
//
//   0, 1      checksum, high byte first: two's complement of the 16-bit sum of 2..253
//   2..31     thirty one-byte parameters (row r at offset r + 2)
//   32        temperature table Y-count (rows), 1..32
//   33        X-count: bytes per row, the row's step byte included
//   34        Y-step (shown only)
//   35..159   the rows, X-count bytes each: the X-step, then X-count - 1 points
//   160       linearisation step, 20..255
//   161..     linearisation values, one per output position
//   254, 255  outside the checksum, but loaded, saved and installed like the rest
using DriverImage = std::array<std::uint8_t, 256>;

namespace driver {
constexpr int kSize = 256;
constexpr int kAddress = 0xF700;  // device address of offset 0
constexpr int kFirstPage = 44;    // program window page of offset 0
constexpr int kPages = 4;
constexpr int kPageSize = 64;
constexpr int kRows = 30;
constexpr int kRowOffset = 2;     // row r lives at offset r + 2
constexpr int kOptionReg1Row = 24;
constexpr int kOptionReg2Row = 25;
constexpr int kDefaultOffset = 15; // row 13
constexpr int kDefaultSpan = 16;   // row 14
constexpr int kYCount = 32;
constexpr int kXCount = 33;
constexpr int kYStep = 34;
constexpr int kTempTable = 35;
constexpr int kTempTableSize = 125;
constexpr int kLinStep = 160;
constexpr int kLinValues = 161;
constexpr int kChecksumFirst = 2;
constexpr int kChecksumLast = 253;
} // namespace driver

// The checksum the bytes 2..253 call for, and the one the image carries.
std::uint16_t CalcChecksum(const DriverImage& image);
std::uint16_t StoredChecksum(const DriverImage& image);
// Stores the computed checksum in offsets 0 and 1 and returns it.
std::uint16_t WriteChecksum(DriverImage& image);

// One row of the parameter table: format code (three-digit count and a type letter),
// name, value texts (the unit for a plain number, the code meanings for a coded
// row), the short label beside the entry box and the box's tooltip.
struct ParRow {
    QString format;
    QString name;
    QStringList values;
    QString shortLabel;
    QString toolTip;
};
const std::array<ParRow, driver::kRows>& ParTable();
// "16", then the sixteen steps of the range/resolution encoding.
const QStringList& StepTable();

struct ParFormat {
    QString name;
    QString unit;  // only for a count of 1
    int count = 1; // above 1: a code 0..count
    QChar type;    // 'X' number or code, 'R' range code, 'O' option register (hex)
};
ParFormat GetParFormat(int row);
inline bool HexRow(int row)
{
    return GetParFormat(row).type == QLatin1Char('O');
}

// The value of an entry box: decimal, or hexadecimal for an option register.
// Blanks around it are allowed and an empty box is 0; any other text is not a
// number (nullopt). Large values are capped rather than overflowing.
std::optional<long> BoxValue(const QString& text, bool hex);

// The text an entry box shows for an image byte: two hex digits for an option
// register, decimal for every other row.
QString RowBoxText(int row, int byte);

// What a row holds: a plain number, a code from the row's list, a range or
// resolution code, or an option register (a bit pattern, edited in hex).
enum class RowKind { Number, Code, Range, OptionRegister };
RowKind GetRowKind(int row);

// What Check makes of one row: good, a code outside the row's list (0 to its
// count), or a value that is no byte (above 255, below 0, or no number at all).
enum class RowState { Good, BadCode, BadValue };

struct RowResult {
    int row = 0;
    RowKind kind = RowKind::Number;
    std::optional<long> value; // the row's number; nothing when the box holds none
    RowState state = RowState::Good;
    int codes = 0;             // a coded row: the highest code of its list
    std::optional<double> range; // a good range row: the value the code stands for
    bool good() const { return state == RowState::Good; }
};
// Check of one row holding `value` (nothing: the box holds no number).
RowResult CheckRowValue(int row, std::optional<long> value);
// Check of one row as the grid holds it: the number in its entry box.
RowResult CheckRowText(int row, const QString& boxText);
// What the grid's label shows for a checked row: the code's meaning, the
// decoded range, "(name)", or "Bad name" for a row that is bad.
QString RowCheckText(const RowResult& result);

// What Check shows for a row, on light green when good and light red when bad.
struct RowCheck {
    QString text;
    bool good = false;
};
RowCheck CheckRow(int row, const QString& boxText);

// Whether a table of the block holds together, checked in this order (the first
// failure counts): temperature compensation Y-count 1..32, Y-count x X-count
// within 125 bytes, every row's X-step 5..40 and equal to the first; the
// linearisation step 20 or more.
enum class TableState { Valid, BadYCount, BadSize, BadXStep, BadStep };

struct TableCheck {
    int graph = 0; // 0 temperature compensation, 1 linearisation
    TableState state = TableState::Valid;
    int yCount = 0, yStep = 0, xCount = 0, xStep = 0; // temperature compensation
    int step = 0, steps = 0;                          // linearisation: step byte, steps drawn
    bool valid() const { return state == TableState::Valid; }
};
TableCheck CheckTable(int graph, const DriverImage& image);
// The table's status label: "Y: 5 (20), X: 9 (10)", "Steps: 51 (20)", "Bad Y-count", ...
QString TableStatusText(const TableCheck& check);

// The wizard's Check of a whole image, as the grid shows it after Import or
// Peek: every row, both tables (0 temperature compensation, 1 linearisation)
// and the checksum the image carries beside the one its bytes call for.
struct DriverCheck {
    std::array<RowResult, driver::kRows> rows{};
    std::array<TableCheck, 2> tables{};
    std::uint16_t storedChecksum = 0;
    std::uint16_t checksum = 0;
    bool checksumGood() const { return storedChecksum == checksum; }
    int badRows() const;
    int badTables() const;
    // Every row and both tables check out (the checksum is judged on its own).
    bool good() const { return badRows() == 0 && badTables() == 0; }
};
[[nodiscard]] DriverCheck CheckDriver(const DriverImage& image);

// What the wizard's Check finds wrong with an image, in the grid's order: each
// row it shows as bad ("Bad Class code"), then each table that does not hold
// together ("Bad step value", then "Bad Y-count"). Empty when all is good.
struct CheckFinding {
    int row = -1;   // the parameter row, or -1 for a table
    int graph = -1; // the table (0 temperature compensation, 1 linearisation), or -1 for a row
    QString text;
};
std::vector<CheckFinding> CheckFindings(const DriverCheck& check);
std::vector<CheckFinding> CheckImage(const DriverImage& image);

// The help for a row, one line each, CR LF ended.
QString ParHelp(int row);

// The check boxes of the option registers: captions and tooltips of bits 0..7.
struct OptionBit {
    QString caption;
    QString toolTip;
};
const std::array<OptionBit, 8>& OptionReg1Bits();
const std::array<OptionBit, 8>& OptionReg2Bits();

// The temperature compensation table (graph 0) and the linearisation table
// (graph 1): the status text and whether the table holds together.
struct GraphStatus {
    QString text;
    bool valid = false;
};
GraphStatus CheckGraphTable(int graph, const DriverImage& image);

// What a valid table draws: polylines of byte values. Point i of a line with
// `divisions` lies at x = i x width / divisions; value v at height - v x height / 256.
struct GraphLine {
    std::vector<std::uint8_t> values;
    int divisions = 1;
    Rgb colour = 0;
};
// Nothing for a table that does not check out.
std::vector<GraphLine> GraphLines(int graph, const DriverImage& image);

} // namespace orvant
