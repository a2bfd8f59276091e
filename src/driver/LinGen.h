#pragma once

#include "driver/DriverImage.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace orvant {

// The linearisation table generator. The device turns a net sensor signal (0..1023)
// into a concentration with a table of gains in units of 1/128, one per multiple
// of an output step. The generator builds that table from up to eleven calibration
// points (gross input, concentration) by piecewise-linear interpolation.
namespace lingen {
constexpr int kPoints = 11;
constexpr int kInputMax = 1023;
constexpr int kConcMax = 1000;
constexpr int kStepMin = 20;
constexpr int kStepMax = 500;
constexpr int kApplyFields = 65; // the step byte and 64 table values fit the image
} // namespace lingen

// The generator's boxes as the technician filled them in.
struct LinInputs {
    std::array<QString, lingen::kPoints> in;   // TxtSVIn(0..10): gross inputs
    std::array<QString, lingen::kPoints> conc; // TxtSVConc(0..10): concentrations
    QString outStep;                           // TxtOutStep
};

// One output position of the table.
struct LinRow {
    int X = 0;          // net input j x step
    double x0 = 0, x1 = 0, c0 = 0, c1 = 0; // the segment that holds X
    double c = 0;       // interpolated concentration at X
    int v = 0;          // table value: 128 x c / X, capped at 255 and rounded
    int segment = 0;    // the segment: calibration points `segment` and `segment` + 1
};

// The first check Gen fails, in the order it checks.
enum class LinFault {
    None,
    IllegalStep,    // output step outside 20 to 500
    StepSequence,   // concentrations decreasing
    StepValue,      // a concentration above 1000
    InputSequence,  // inputs decreasing
    InputMagnitude, // an input above 1023
    DivideByZero,   // a row's segment has no width
};
// The message Gen shows for a fault ("Illegal output step value"); empty for None.
QString LinFaultText(LinFault fault);

struct LinTable {
    LinFault fault = LinFault::None;
    QString error;      // the message of the fault; empty when the table was built
    LinInputs boxes;    // the boxes as Gen leaves them (empty ones filled in)
    int step = 0;
    int offset = 0;     // Int(input 0)
    std::vector<LinRow> rows;
    QStringList lines;  // the five lines of the text, without their line ends
    QString text;       // the five lines, each ended by CR LF
};

// Gen: checks the points and builds the table. Boxes filled in before a failed
// check keep their new texts (returned in `boxes` either way).
LinTable GenerateTable(const LinInputs& inputs);

// What of a built table a byte of the driver cannot hold (0 to 255): a step
// above 255, an offset (gross input 0) below 0 or above 255, or a table value
// below 0 (from a concentration below 0). Nothing when everything fits.
struct LinByteFault {
    enum class What { Step, Offset, Value };
    What what = What::Value;
    int value = 0;
    int point = 0; // the calibration point behind it (always 0 for the offset)
    int x = 0;     // the table position of a value
};
std::optional<LinByteFault> FirstByteFault(const LinTable& table);

// Step: concentration i = i x the InStep value.
std::array<QString, lingen::kPoints> StepConcentrations(const QString& inStep);

// The numbers of the first line of a table text (";020,128,...") read as fixed
// three-digit fields separated by "," and ended by CR. At most 65 are taken.
// `error` is "No data", "Data format error" or a value that does not fit a byte.
struct LinFields {
    QString error;
    std::vector<int> values;
};
LinFields ReadTableLine(const QString& text);

// Apply: the step and the values go to offsets 160 onwards, the offset (Int of
// input 0) to offset 15 and 128 to offset 16. Nothing is stored unless every field
// and the offset fit a byte; returns the message to show, empty on success.
// `badOffset` is set when it was the offset that did not fit.
QString ApplyTable(const QString& text, const QString& input0, DriverImage& image, bool* badOffset = nullptr);

// The plot: both curves in 1/1000 of the box, capped at 1023.
struct LinPlotPoint {
    int x = 0;
    int interpolated = 0; // Round(c)
    int fromTable = 0;    // X x v / 128
};
std::vector<LinPlotPoint> PlotPoints(const LinTable& table);

} // namespace orvant
