// The linearisation table generator: checks, interpolation and rounding, the text
// it writes, and Apply into the driver image.

#include "driver/DriverWizard.h"
#include "driver/LinGen.h"
#include "link/Link.h"
#include "link/Messages.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

using namespace orvant;

namespace {

// Points i = 0..count-1 at input i x inStep and concentration i x concStep.
LinInputs straight(int count, double inStep, double concStep, int outStep)
{
    // Only the first count boxes are set; the boxes from count on keep what a default LinInputs
    // holds, which the five-point case further down relies on being empty so the generator fills
    // them.
    LinInputs in;
    for (int i = 0; i < count; ++i) {
        // With straight(11, 100, 100, 100) the inputs and the concentrations both run "0", "100",
        // … "1000", so concentration equals input and the gain is 1; straight(11, 50, 100, 20)
        // gives inputs up to "500" and a gain of 2.
        in.in[static_cast<std::size_t>(i)] = QString::number(i * inStep);
        in.conc[static_cast<std::size_t>(i)] = QString::number(i * concStep);
    }
    in.outStep = QString::number(outStep);
    return in;
}

// Joined with "," this gives the expected value list, such as twelve "128" fields for the gain-1
// table; n of 0 gives an empty list.
QStringList repeat(const QString& text, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << text;
    return out;
}

// With a gain of 1 every value is 128, the step is 100 and the offset is the first input 0. The
// text has five lines: the step and values line, the offset, the step as a db, the X positions and
// the values as a db.
TEST(LinGen, StraightLineGivesTheFiveLines)
{
    const LinTable t = GenerateTable(straight(11, 100, 100, 100));
    ASSERT_TRUE(t.error.isEmpty()) << t.error.toStdString();
    const QString values = repeat("128", 12).join(",");
    EXPECT_EQ(t.text, ";100," + values + "\r\n"
                          "; Offset: 0\r\n"
                          "SDLIND: db 100\r\n"
                          ";    000,100,200,300,400,500,600,700,800,900,1000,1100\r\n"
                          "db " + values + "\r\n");
    const auto plot = PlotPoints(t);
    ASSERT_EQ(plot.size(), 12u);
    EXPECT_EQ(plot[5].x, 500);
    EXPECT_EQ(plot[5].interpolated, 500);
    EXPECT_EQ(plot[5].fromTable, 500);
    // Row 11 lies at x 1100, past the last input of 1000 and past 1023, so the interpolated curve
    // is cut at 1023 while rows still run to 1100.
    EXPECT_EQ(plot[11].interpolated, 1023) << "capped";
}

TEST(LinGen, RowCountFollowsTheOutputStep)
{
    // Rows run from x 0 in output steps up to and including the first x above 1023. For step 20
    // that is 0 … 1040, 53 rows. For 100 it is 0 … 1100, 12 rows. For 341 it is 0, 341, 682, 1023,
    // 1364, 5 rows. For 500 it is 0, 500, 1000, 1500, 4 rows.
    for (auto [step, rows] : {std::pair{20, 53}, {100, 12}, {341, 5}, {500, 4}}) {
        const LinTable t = GenerateTable(straight(11, 100, 100, step));
        ASSERT_TRUE(t.error.isEmpty()) << step;
        EXPECT_EQ(static_cast<int>(t.rows.size()), rows) << step;
        EXPECT_GE(t.rows.back().X, 1023) << step;
        // The first line is ";" then the step then one comma before each value, so its comma count
        // equals the row count: ";100," plus eleven more commas gives 12.
        EXPECT_EQ(t.text.section("\r\n", 0, 0).count(','), rows) << step;
    }
    // The step is written as three digits, so 20 becomes "020".
    EXPECT_TRUE(GenerateTable(straight(11, 100, 100, 20)).text.startsWith(";020,"));
}

TEST(LinGen, GainsAreCappedAndRoundedHalfDown)
{
    struct Case {
        LinInputs in;
        int v;
    };
    // Inputs 0 and 128 make the table value equal to the concentration itself, 128 × conc / 128.
    // So "100.5" lands exactly on the half and "100.51" just above it. The other nine boxes stay
    // empty for the generator to fill.
    auto twoPoints = [](const char* conc) {
        LinInputs in;
        in.in[0] = "0";
        in.in[1] = "128";
        in.conc[0] = "0";
        in.conc[1] = conc;
        in.outStep = "128";
        return in;
    };
    const Case cases[] = {
        {straight(11, 50, 100, 20), 255}, // gain 2 gives 256
        {straight(11, 50, 70, 20), 179},  // 179.2
        {twoPoints("100.5"), 100},        // exactly one half rounds down
        {twoPoints("100.51"), 101},
    };
    for (const Case& c : cases) {
        const LinTable t = GenerateTable(c.in);
        ASSERT_TRUE(t.error.isEmpty()) << t.error.toStdString();
        EXPECT_EQ(t.rows[1].v, c.v) << c.in.conc[1].toStdString();
        // Row 0 is not computed on its own; it repeats row 1, so both carry the case's value.
        EXPECT_EQ(t.rows[0].v, c.v) << "row 0 takes row 1's value";
    }
    // Every row of the gain-2 table, the extended ones past the last point included.
    for (const LinRow& row : GenerateTable(straight(11, 50, 100, 20)).rows)
        EXPECT_EQ(row.v, 255) << row.X;
}

TEST(LinGen, ChecksStopAtTheFirstFailureAndKeepTheFilledBoxes)
{
    struct Case {
        LinInputs in;
        const char* error;
    };
    auto with = [](LinInputs in, auto change) {
        change(in);
        return in;
    };
    const LinInputs good = straight(11, 100, 100, 100);
    // Each case changes one box of a good table. 19 and 501 sit just outside the steps 20 and 500
    // that the row-count test accepts. conc[4] at 250 falls below conc[3] at 300. conc[10] at 1001
    // passes 1000. in[3] at 150 falls below in[2] at 200. in[10] at 1024 passes 1023. in[1] at 0.9
    // sits less than one above in[0] at 0.
    const Case cases[] = {
        {straight(11, 100, 100, 19), "Illegal output step value"},
        {straight(11, 100, 100, 501), "Illegal output step value"},
        {with(good, [](LinInputs& i) { i.outStep = "abc"; }), "Illegal output step value"},
        {with(good, [](LinInputs& i) { i.conc[4] = "250"; }), "Input step sequence error"},
        {with(good, [](LinInputs& i) { i.conc[10] = "1001"; }), "Input step value error"},
        {with(good, [](LinInputs& i) { i.in[3] = "150"; }), "Input value sequence error"},
        {with(good, [](LinInputs& i) { i.in[10] = "1024"; }), "Input value magnitude error"},
        {with(good, [](LinInputs& i) { i.in[1] = "0.9"; }), "Divide by zero"},
    };
    for (const Case& c : cases) {
        const LinTable t = GenerateTable(c.in);
        EXPECT_EQ(t.error, c.error);
        // On any failed check the text stays empty, so nothing half-built can be applied.
        EXPECT_TRUE(t.text.isEmpty()) << c.error;
    }

    // Empty concentrations become 1000 and empty inputs copy the one before.
    LinInputs part = straight(5, 100, 100, 100);
    const LinTable t = GenerateTable(part);
    ASSERT_TRUE(t.error.isEmpty());
    for (int i = 5; i < 11; ++i) {
        EXPECT_EQ(t.boxes.conc[static_cast<std::size_t>(i)], "1000") << i;
        // in[5] … in[10] copy in[4], which is 400.
        EXPECT_EQ(t.boxes.in[static_cast<std::size_t>(i)], "400") << i;
    }
    // Box 7 is no longer empty, so boxes 5 and 6 copy 400 and box 7 at 300 then falls below box 6,
    // which is a sequence error.
    part.in[7] = "300";
    const LinTable failed = GenerateTable(part);
    EXPECT_EQ(failed.error, "Input value sequence error");
    EXPECT_EQ(failed.boxes.conc[9], "1000") << "filled before the failure";
    // in[6] was filled by copying before in[7] failed the check.
    EXPECT_EQ(failed.boxes.in[6], "400");
}

// What the generator builds but a byte of the driver cannot hold.
TEST(LinGen, ByteFaultsNameWhatDoesNotFitAndItsPoint)
{
    using What = LinByteFault::What;
    // Each pair is an (input, concentration) point. Boxes past the given points are left empty for
    // the generator to fill.
    auto points = [](std::vector<std::pair<const char*, const char*>> p, int step) {
        LinInputs in;
        for (std::size_t i = 0; i < p.size(); ++i) {
            in.in[i] = QString::fromLatin1(p[i].first);
            in.conc[i] = QString::fromLatin1(p[i].second);
        }
        in.outStep = QString::number(step);
        return in;
    };
    struct Case {
        LinInputs in;
        // An empty optional means the generated table must have no byte fault at all.
        std::optional<std::tuple<What, int, int, int>> fault; // what, value, point, x
    };
    const Case cases[] = {
        {straight(11, 100, 100, 100), std::nullopt},
        {straight(11, 100, 100, 255), std::nullopt},
        {straight(11, 100, 100, 300), std::tuple{What::Step, 300, 0, 0}},
        {points({{"-100", "0"}, {"0", "100"}, {"900", "1000"}}, 100), std::tuple{What::Offset, -100, 0, 0}},
        {points({{"300", "0"}, {"400", "100"}, {"900", "1000"}}, 100), std::tuple{What::Offset, 300, 0, 0}},
        // Point 0 at -100: half-way to point 1 the table value is 128 x -50 / 100.
        {points({{"0", "-100"}, {"200", "0"}, {"900", "1000"}}, 100), std::tuple{What::Value, -64, 0, 100}},
    };
    for (const Case& c : cases) {
        const LinTable t = GenerateTable(c.in);
        const auto f = FirstByteFault(t);
        // Only the absence of a fault is checked here; the error text is asserted just for the
        // cases that expect a fault.
        if (!c.fault) {
            EXPECT_FALSE(f.has_value()) << t.text.toStdString();
            continue;
        }
        ASSERT_TRUE(t.error.isEmpty()) << t.error.toStdString();
        ASSERT_TRUE(f.has_value()) << t.text.toStdString();
        EXPECT_EQ(std::tuple(f->what, f->value, f->point, f->x), *c.fault) << t.text.toStdString();
    }
}

TEST(LinGen, ReadingTheFirstLine)
{
    struct Case {
        const char* text;
        const char* error;
        std::vector<int> values;
    };
    // A valid line starts with ";", has three-digit fields separated by commas and ends in "\r\n".
    // Anything after the first "\r\n" is ignored. On any error the value list stays empty. The
    // two-digit "13", the ";" separator and the "a" each fail the format check, and 300 fails the
    // byte range.
    const Case cases[] = {
        {";020,128,130\r\n", "", {20, 128, 130}},
        {";020,128,130\r\nmore", "", {20, 128, 130}},
        {";020,128,130", "Data format error", {}},
        {";020,128,13\r\n", "Data format error", {}},
        {";020;128\r\n", "Data format error", {}},
        {";02a,128\r\n", "Data format error", {}},
        {"", "No data", {}},
        {";300,128\r\n", "Value 300 does not fit a byte (0-255)", {}},
    };
    for (const Case& c : cases) {
        const LinFields f = ReadTableLine(c.text);
        EXPECT_EQ(f.error, c.error) << c.text;
        EXPECT_EQ(f.values, c.values) << c.text;
    }
    // Only 65 fields fit the image; the rest of a longer line is not read.
    const QString longLine = ";" + repeat("100", 70).join(",") + "\r\n";
    EXPECT_EQ(ReadTableLine(longLine).values.size(), 65u);
}

// Members are built in declaration order, so messages exists before link and the wizard take
// references to it.
struct ApplyFixture : ::testing::Test {
    RecordedMessages messages;
    Link link{messages};
    DriverWizard w{link, messages};
    int byte(int offset) const { return w.image()[static_cast<std::size_t>(offset)]; }
};

TEST_F(ApplyFixture, ApplyStoresStepValuesOffsetAndSpanWithAValidChecksum)
{
    // Parameter 23 set to 51 shows up as byte 25 and as the "51" in the step label.
    w.TxtPar_Change(23, "51");
    w.TxtSVIn_Change(0, "37");
    // This three-field line should end up at offsets 160 … 162: the step 20, then 128 and 130.
    w.TxtSV_Change(";020,128,130\r\n");
    w.CmdSVGen_Click(3);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
    EXPECT_EQ(byte(160), 20);
    EXPECT_EQ(byte(161), 128);
    EXPECT_EQ(byte(162), 130);
    // Apply writes only as many bytes as the line has fields; byte 163 keeps the image's earlier
    // 0.
    EXPECT_EQ(byte(163), 0) << "later offsets unchanged";
    EXPECT_EQ(byte(15), 37);
    EXPECT_EQ(byte(16), 128);
    EXPECT_EQ(byte(25), 51);
    // Apply stores a new checksum, so the stored one matches the one computed over the edited
    // image.
    EXPECT_EQ(StoredChecksum(w.image()), CalcChecksum(w.image()));
    EXPECT_EQ(w.view().TxtPar[13].text, "37") << "the grid shows the new offset";
    EXPECT_EQ(w.view().LblGraph[1].text, "Steps: 51 (20)");
}

TEST_F(ApplyFixture, ApplyRefusesWithoutStoringAnything)
{
    struct Case {
        const char* text;
        const char* input0;
        const char* message;
        bool offsetRed;
    };
    // Every refusal leaves the image untouched and posts exactly one message. The offset box turns
    // red only for an offset outside 0 … 255, such as 300 or -5; otherwise the table text box
    // turns red. The colours are not checked for empty text.
    const Case cases[] = {
        {";020,128,130", "0", "Data format error", false},
        {"", "0", "No data", false},
        {";300,128\r\n", "0", "Value 300 does not fit a byte (0-255)", false},
        {";020,128\r\n", "300", "Offset 300 does not fit a byte (0-255)", true},
        {";020,128\r\n", "-5", "Offset -5 does not fit a byte (0-255)", true},
    };
    for (const Case& c : cases) {
        messages.texts.clear();
        const DriverImage before = w.image();
        w.TxtSVIn_Change(0, c.input0);
        w.TxtSV_Change(c.text);
        w.CmdSVGen_Click(3);
        EXPECT_EQ(messages.texts, QStringList{c.message});
        EXPECT_EQ(w.image(), before) << c.text;
        if (*c.text) {
            EXPECT_EQ(w.view().TxtSVIn[0].back, c.offsetRed ? colour::kError : colour::kWhite) << c.text;
            EXPECT_EQ(w.view().TxtSV.back, c.offsetRed ? colour::kWhite : colour::kError) << c.text;
        }
    }
    // Typing into the text box sets its background back to white.
    w.TxtSV_Change(";020\r\n");
    EXPECT_EQ(w.view().TxtSV.back, colour::kWhite) << "typing clears the refusal";
}

TEST_F(ApplyFixture, GenThenApplyThroughTheButtons)
{
    // The inputs run 20, 110, 200 … 920, each 90 above the one before.
    for (int i = 0; i < 11; ++i)
        w.TxtSVIn_Change(i, QString::number(20 + 90 * i));
    // Button 1 fills the concentrations from the input step, 0, 100 … 1000, so box 3 holds 300.
    w.TxtInStep_Change("100");
    w.CmdSVGen_Click(1);
    EXPECT_EQ(w.view().TxtSVConc[10].text, "1000");
    EXPECT_EQ(w.view().TxtSVConc[3].text, "300");

    // An output step above 255 passes Gen but does not fit the image's step byte.
    w.TxtOutStep_Change("341");
    // Gen only needs the step to lie between 20 and 500. Apply still refuses 341 and leaves byte
    // 160 at 0.
    w.CmdSVGen_Click(2);
    ASSERT_TRUE(messages.texts.isEmpty());
    w.CmdSVGen_Click(3);
    EXPECT_EQ(messages.texts, QStringList{"Value 341 does not fit a byte (0-255)"});
    EXPECT_EQ(byte(160), 0);

    messages.texts.clear();
    w.TxtOutStep_Change("20");
    w.CmdSVGen_Click(2);
    // The plot has one point per row, 53 for step 20, as in the row-count test.
    EXPECT_EQ(w.view().PicSV.size(), 53u);
    w.CmdSVGen_Click(3);
    EXPECT_TRUE(messages.texts.isEmpty()) << "no bad-checksum warning after a legitimate edit";
    EXPECT_EQ(byte(160), 20);
    // The offset byte takes the first input, 20.
    EXPECT_EQ(byte(15), 20);
    EXPECT_EQ(byte(161), w.lastTable().rows[0].v);
    EXPECT_EQ(byte(161 + 52), w.lastTable().rows[52].v);
    EXPECT_EQ(byte(161 + 53), 0) << "53 values, then the image as it was";

    // Button 0 clears the input and concentration boxes.
    w.CmdSVGen_Click(0);
    EXPECT_EQ(w.view().TxtSVIn[4].text, "");
    EXPECT_EQ(w.view().TxtSVConc[4].text, "");
}

} // namespace

namespace {

// What Gen found wrong is a fault to act on; its message is the generator's own.
TEST(LinGen, AFailedCheckIsNamedByItsFault)
{
    // For each fault the error text is LinFaultText of that fault. A failure leaves no lines and
    // no rows; success gives the five lines.
    const LinInputs good = straight(11, 100, 100, 100);
    struct Case {
        void (*change)(LinInputs&);
        LinFault fault;
    };
    const Case cases[] = {
        {[](LinInputs& i) { i.outStep = "19"; }, LinFault::IllegalStep},
        {[](LinInputs& i) { i.conc[4] = "250"; }, LinFault::StepSequence},
        {[](LinInputs& i) { i.conc[10] = "1001"; }, LinFault::StepValue},
        {[](LinInputs& i) { i.in[3] = "150"; }, LinFault::InputSequence},
        {[](LinInputs& i) { i.in[10] = "1024"; }, LinFault::InputMagnitude},
        {[](LinInputs& i) { i.in[1] = "0.9"; }, LinFault::DivideByZero},
        {[](LinInputs&) {}, LinFault::None},
    };
    for (const Case& c : cases) {
        LinInputs in = good;
        c.change(in);
        const LinTable t = GenerateTable(in);
        EXPECT_EQ(t.fault, c.fault) << t.error.toStdString();
        EXPECT_EQ(t.error, LinFaultText(c.fault));
        EXPECT_EQ(t.lines.size(), c.fault == LinFault::None ? 5 : 0);
        EXPECT_EQ(t.rows.empty(), c.fault != LinFault::None);
    }
}

} // namespace
