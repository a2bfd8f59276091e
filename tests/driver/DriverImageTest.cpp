// The driver image, its parameter grid, checksum, checks and table graphs, driven
// through the wizard's logic as the window drives it.

#include "driver/DriverWizard.h"
#include "link/Link.h"
#include "link/Messages.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace orvant;

namespace {

// Exercises the driver image through DriverWizard's handlers and through the free check functions.
// Grid row r stores one byte at image offset r + 2, and bytes 0 and 1 hold a checksum over offsets
// 2 to 253. The temperature table is judged from offset 32 onward and the linearisation step from
// offset 160. GridFixture builds a wizard on a Link whose messages are recorded, and its helpers
// read back the view, a raw image byte and the checksum label. Each test types into the view as
// the window would, then checks the image and the colours, while the free-standing tests call the
// checks directly on hand-built images.
struct GridFixture : ::testing::Test {
    RecordedMessages messages;
    Link link{messages};
    DriverWizard w{link, messages};

    const DriverView& v() const { return w.view(); }
    // Row r's value sits at offset r + 2, so byte(2) is row 0 and byte(8) is row 6.
    int byte(int offset) const { return w.image()[static_cast<std::size_t>(offset)]; }
    QString checksum() const { return v().LblChkSum.text; }
};

TEST_F(GridFixture, ChecksumFollowsEveryStoredValue)
{
    // The all-zero image shows 0000, and the label stays grey until something is edited.
    EXPECT_EQ(checksum(), "0000") << "a fresh wizard is reset";
    EXPECT_EQ(v().LblChkSum.back, colour::kGrey);

    // The stored checksum is the 16-bit negative of the sum of offsets 2 to 253. One byte of 1
    // sums to 1, and 0x10000 − 1 gives FFFF, which is written high byte first into bytes 0 and 1.
    w.TxtPar_Change(0, "1");
    EXPECT_EQ(byte(2), 1);
    EXPECT_EQ(checksum(), "FFFF");
    EXPECT_EQ(v().LblChkSum.back, colour::kGood);
    EXPECT_EQ(byte(0), 0xFF);
    EXPECT_EQ(byte(1), 0xFF);
    EXPECT_EQ(v().TxtPar[0].back, colour::kWhite);

    // Menu button 0 is Reset: it zeroes the image, empties the boxes and greys them and the
    // checksum label again.
    w.CmdMenu_Click(0);
    EXPECT_EQ(checksum(), "0000");
    EXPECT_EQ(byte(2), 0);
    EXPECT_EQ(v().TxtPar[0].text, "");
    EXPECT_EQ(v().TxtPar[0].back, colour::kGrey);
    EXPECT_EQ(v().LblChkSum.back, colour::kGrey);
}

TEST(DriverChecksum, CoversOffsetsTwoTo253Only)
{
    DriverImage image;
    image.fill(0xFF);
    // The 252 counted bytes of 0xFF sum to 64260 = 0xFB04, and 0x10000 − 0xFB04 = 0x04FC.
    EXPECT_EQ(CalcChecksum(image), 0x04FC);
    image[254] = 0;
    image[255] = 0x12;
    image[0] = 0;
    image[1] = 0;
    EXPECT_EQ(CalcChecksum(image), 0x04FC) << "bytes 0, 1, 254 and 255 are not counted";
    // WriteChecksum stores the value high byte first and returns it, and StoredChecksum reads it
    // back from bytes 0 and 1.
    EXPECT_EQ(WriteChecksum(image), 0x04FC);
    EXPECT_EQ(StoredChecksum(image), 0x04FC);
    EXPECT_EQ(image[0], 0x04);
    EXPECT_EQ(image[1], 0xFC);
}

TEST_F(GridFixture, CheckShowsWhatEachRowMeans)
{
    struct Case {
        int row;
        const char* typed;
        const char* shown;
        bool good;
    };
    // Range rows decode as step × 10^(n − 3), with the step taken from the low nybble and n from
    // the high one: 0x63 is 2.5 × 10^3 and 0x13 is 2.5 × 10^−2. Code rows show "Bad <name> code"
    // past the end of their list. Other rows show their name in brackets, or "Bad <name>" for text
    // over 255, negative or not a number. Row 24 is typed in hex, so A5 fits and 1A5 does not.
    const Case cases[] = {
        {1, "0", "MOS (SM)", true},
        {1, "2", "Electrochem. (SE)", true},
        {1, "5", "Bad Class code", false},
        {2, "10", "Chlorine", true},
        {2, "16", "Refrigerant", true},
        {2, "17", "Bad Gas code", false},
        {5, "4", "Binary", true},
        {3, "99", "2,500", true},    // 0x63: 2.5 x 10^3
        {4, "19", "0.025", true},    // 0x13
        {12, "93", "(Warm-up time)", true},
        {12, "256", "Bad Warm-up time", false},
        {12, "-1", "Bad Warm-up time", false},
        {12, "12x", "Bad Warm-up time", false},
        {12, "", "(Warm-up time)", true}, // an empty box is 0
        {24, "A5", "(Option Reg1)", true},
        {24, "1A5", "Bad Option Reg1", false},
        {27, "7", "((Reserved))", true},
    };
    // Each case types one row, presses Check (menu button 3) and reads only that row's label and
    // colour.
    for (const Case& c : cases) {
        w.TxtPar_Change(c.row, c.typed);
        w.CmdMenu_Click(3);
        const Label& l = v().LblPar[static_cast<std::size_t>(c.row)];
        EXPECT_EQ(l.text, c.shown) << c.row << " " << c.typed;
        EXPECT_EQ(l.back, c.good ? colour::kGood : colour::kError) << c.row << " " << c.typed;
    }
}

TEST_F(GridFixture, AValueThatDoesNotFitAByteIsRefusedBeforeStoring)
{
    // 200 is stored first so that each refused text can be seen to leave offset 8 and the checksum
    // as they were.
    w.TxtPar_Change(6, "200");
    const QString before = checksum();
    // The texts are too big for a byte, too big for any int, negative, not a number, and two
    // numbers; each is refused before the image changes.
    for (const char* typed : {"256", "999999999999", "-3", "abc", "1 2"}) {
        w.TxtPar_Change(6, typed);
        EXPECT_EQ(byte(8), 200) << typed;
        EXPECT_EQ(checksum(), before) << typed;
        EXPECT_EQ(v().TxtPar[6].back, colour::kError) << typed;
        EXPECT_EQ(v().TxtPar[6].text, typed) << "the technician's text stays to be corrected";
    }
    // Check judges the box text as typed, not the stored 200, so the row shows as bad.
    w.CmdMenu_Click(3);
    EXPECT_EQ(v().LblPar[6].text, "Bad Min. signal");
    // Surrounding spaces are accepted: the value is stored and the box turns white again.
    w.TxtPar_Change(6, " 7 ");
    EXPECT_EQ(byte(8), 7);
    EXPECT_EQ(v().TxtPar[6].back, colour::kWhite);
}

TEST_F(GridFixture, OptionRegisterBoxesAndTextFollowEachOther)
{
    // Row 24 is typed in hex and lives at offset 0x1A. Its bits drive the first register's boxes,
    // box i being bit i, so A5 (1010 0101) ticks boxes 0, 2, 5 and 7.
    w.TxtPar_Change(24, "A5");
    EXPECT_EQ(byte(0x1A), 0xA5);
    const std::array<bool, 8> a5{true, false, true, false, false, true, false, true};
    EXPECT_EQ(v().ChkReg1, a5);
    EXPECT_EQ(v().ChkReg2, (std::array<bool, 8>{}));

    // Clearing box 7 removes 0x80 from 0xA5, leaving 0x25, which is written back to the box as two
    // hex digits.
    w.ChkReg_Click(1, 7, false);
    EXPECT_EQ(v().TxtPar[24].text, "25");
    EXPECT_EQ(byte(0x1A), 0x25);

    // Register 2 belongs to row 25 at offset 0x1B, where bits 0 and 3 make 0x09.
    w.ChkReg_Click(2, 0, true);
    w.ChkReg_Click(2, 3, true);
    EXPECT_EQ(v().TxtPar[25].text, "09");
    EXPECT_EQ(byte(0x1B), 0x09);

    w.TxtPar_Change(25, "zz");
    EXPECT_EQ(v().ChkReg2[0], true) << "a refused text leaves the boxes alone";
}

TEST_F(GridFixture, RowHelpTexts)
{
    // Each label click posts that row's help text to the recorded messages, one entry per click,
    // in click order.
    w.LblParLdIn_Click(7);
    w.LblParLdIn_Click(24);
    w.LblParLdIn_Click(5);
    w.LblParLdIn_Click(3);
    ASSERT_EQ(messages.texts.size(), 4);
    EXPECT_EQ(messages.texts[0], "Min. temp. (DegC + 50)\r\n");
    EXPECT_EQ(messages.texts[1], "As per OpRegX bits\r\n");
    EXPECT_EQ(messages.texts[2], "Reading type\r\n0=Undefined\r\n1=PPM\r\n2=%LEL\r\n3=%VOL\r\n4=Binary\r\n");
    // The range help ends in a line break, so splitting gives the heading, sixteen step lines, two
    // closing lines and an empty last piece: 20 in all.
    const QStringList range = messages.texts[3].split("\r\n");
    ASSERT_EQ(range.size(), 20);
    EXPECT_EQ(range[0], "Low nybble steps:");
    EXPECT_EQ(range[1], "0=1");
    EXPECT_EQ(range[2], "1=1.25");
    EXPECT_EQ(range[16], "15=9");
    EXPECT_EQ(range[17], "and where high nybble is exponent n");
    EXPECT_EQ(range[18], "yielding: step x 10^(n-3)");
}

// What Check finds wrong with a whole image, in the grid's order: rows, then
// the linearisation table, then the temperature table.
TEST(DriverCheck, FindsWhatTheGridShowsAsBad)
{
    DriverImage good{};
    good[3] = 2;   // class: electrochemical
    good[4] = 1;   // gas
    good[5] = 0x58; // range 500
    // Offsets 32 and 33 are the temperature table's Y and X counts. Its rows start at 35, X bytes
    // apart, each led by its X-step, and offset 160 is the linearisation step.
    good[32] = 5;
    good[33] = 9;
    for (int row = 0; row < 5; ++row)
        good[static_cast<std::size_t>(35 + row * 9)] = 10;
    good[160] = 20;
    EXPECT_TRUE(CheckImage(good).empty());

    DriverImage bad = good;
    bad[3] = 7;    // class 7 of 0..4
    bad[4] = 200;  // gas 200 of 0..16
    bad[32] = 0;   // no rows: size 0
    bad[160] = 5;  // step below 20
    const auto found = CheckImage(bad);
    std::vector<std::tuple<int, int, QString>> got;
    for (const CheckFinding& f : found)
        got.emplace_back(f.row, f.graph, f.text);
    // Findings list rows first, then graph 1 before graph 0. A row finding carries graph −1 and a
    // table finding carries row −1.
    EXPECT_EQ(got, (std::vector<std::tuple<int, int, QString>>{{1, -1, "Bad Class code"},
                                                               {2, -1, "Bad Gas code"},
                                                               {-1, 1, "Bad step value"},
                                                               {-1, 0, "Bad Y-count"}}));

    // The grid's own Check, typed the same rows, shows the same rows as bad.
    RecordedMessages quiet;
    Link idle(quiet);
    DriverWizard w(idle, quiet);
    // Rows for which HexRow is true are typed as two hex digits and the rest in decimal, so the
    // grid holds the same bytes as the bad image.
    for (int r = 0; r < driver::kRows; ++r)
        w.TxtPar_Change(r, HexRow(r) ? HexConv(bad[static_cast<std::size_t>(r + 2)], 2)
                                     : QString::number(bad[static_cast<std::size_t>(r + 2)]));
    w.CheckParameters();
    // Only rows 1 and 2 are expected red, because the table faults at offsets 32 and 160 are not
    // reported against any row.
    for (int r = 0; r < driver::kRows; ++r)
        EXPECT_EQ(w.view().LblPar[static_cast<std::size_t>(r)].back == colour::kError, r == 1 || r == 2) << r;
    EXPECT_EQ(w.view().LblPar[1].text, "Bad Class code");
}

TEST(DriverGraphs, TableChecksInOrder)
{
    // Builds a zeroed image with Y-count y, X-count x, Y-step 20 at offset 34, X-step xStep for
    // every row and linearisation step linStep. The loop stops short of offset 160 so that an
    // oversized table cannot overwrite the step under test.
    auto image = [](int y, int x, int xStep, int linStep) {
        DriverImage im{};
        im[32] = static_cast<std::uint8_t>(y);
        im[33] = static_cast<std::uint8_t>(x);
        im[34] = 20;
        for (int row = 0; row < y && 35 + row * x < 160; ++row)
            im[static_cast<std::size_t>(35 + row * x)] = static_cast<std::uint8_t>(xStep);
        im[160] = static_cast<std::uint8_t>(linStep);
        return im;
    };
    struct Case {
        DriverImage im;
        int graph;
        const char* text;
        bool valid;
    };
    // Row 3's step lives at 35 + 3 × 9 = 62, and changing only that byte shows that every row's
    // step must match.
    DriverImage rowStepDiffers = image(5, 9, 10, 20);
    rowStepDiffers[35 + 3 * 9] = 11;
    // Cases follow the check order. Y-count 33 is refused even though 33 rows of 3 would fit, and
    // 5 rows of 26 from offset 35 reach 165, past 160. X-steps of 4 and 41 are refused while 10
    // passes, and graph 1 refuses 19 but accepts 20 and 255.
    const Case cases[] = {
        {image(5, 9, 10, 20), 0, "Y: 5 (20), X: 9 (10)", true},
        {image(0, 9, 10, 20), 0, "Bad Y-count", false},
        {image(33, 3, 10, 20), 0, "Bad Y-count", false},
        {image(5, 26, 10, 20), 0, "Bad size value(s)", false},
        {image(5, 9, 4, 20), 0, "Bad X-step value(s)", false},
        {image(5, 9, 41, 20), 0, "Bad X-step value(s)", false},
        {rowStepDiffers, 0, "Bad X-step value(s)", false},
        {image(5, 9, 10, 20), 1, "Steps: 51 (20)", true},
        {image(5, 9, 10, 19), 1, "Bad step value", false},
        {image(5, 9, 10, 255), 1, "Steps: 4 (255)", true},
    };
    for (const Case& c : cases) {
        const GraphStatus s = CheckGraphTable(c.graph, c.im);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.valid, c.valid) << c.text;
        // A table yields lines only when its check passes.
        EXPECT_EQ(GraphLines(c.graph, c.im).empty(), !c.valid) << c.text;
    }

    // Five rows of eight points each, in the first five colours.
    const auto lines = GraphLines(0, image(5, 9, 10, 20));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].values.size(), 8u);
    EXPECT_EQ(lines[1].divisions, 8);
    EXPECT_EQ(lines[1].colour, 0x804000u);
    // The linearisation graph is one line of steps + 1 = 52 values across 51 divisions.
    const auto lin = GraphLines(1, image(5, 9, 10, 20));
    ASSERT_EQ(lin.size(), 1u);
    EXPECT_EQ(lin[0].divisions, 51);
    EXPECT_EQ(lin[0].values.size(), 52u);

    // X-counts of 0 and 1 leave no points to spread across the width.
    for (int x : {0, 1}) {
        EXPECT_TRUE(CheckGraphTable(0, image(3, x, 10, 20)).valid) << x;
        EXPECT_TRUE(GraphLines(0, image(3, x, 10, 20)).empty()) << x;
    }
}

TEST_F(GridFixture, CheckColoursTheGraphLabelsAndMarkSavedGreysEverything)
{
    // Typing only the class row leaves both tables zero, so Y-count 0 and step 0 make both graph
    // labels bad and no temperature lines are drawn.
    w.TxtPar_Change(1, "9");
    w.CmdMenu_Click(3);
    EXPECT_EQ(v().LblGraph[0].text, "Bad Y-count");
    EXPECT_EQ(v().LblGraph[0].back, colour::kError);
    EXPECT_EQ(v().LblGraph[1].text, "Bad step value");
    EXPECT_TRUE(v().PicGraph[0].empty());

    // MarkSaved greys the boxes, row labels, graph labels and checksum label, and ResetDriver
    // below also clears their texts.
    w.MarkSaved();
    EXPECT_EQ(v().TxtPar[1].back, colour::kGrey);
    EXPECT_EQ(v().LblPar[1].back, colour::kGrey);
    EXPECT_EQ(v().LblGraph[0].back, colour::kGrey);
    EXPECT_EQ(v().LblChkSum.back, colour::kGrey);

    w.ResetDriver();
    EXPECT_EQ(v().LblGraph[0].text, "");
    EXPECT_EQ(v().LblPar[1].text, "");
}

} // namespace

namespace {

// A block that checks out everywhere: electrochemical CO, range 500, a five-row
// temperature table and a linearisation step of 20.
DriverImage goodBlock()
{
    DriverImage im{};
    im[3] = 2;
    im[4] = 1;
    im[5] = 0x58;
    im[32] = 5;
    im[33] = 9;
    im[34] = 20;
    for (int row = 0; row < 5; ++row)
        im[static_cast<std::size_t>(35 + row * 9)] = 10;
    im[160] = 20;
    // The checksum is written last so that CheckDriver sees a good one.
    WriteChecksum(im);
    return im;
}

} // namespace

TEST(DriverCheck, EachRowCarriesItsStateKindAndNumbers)
{
    DriverImage im = goodBlock();
    im[6] = 0x13; // resolution 0.025
    im[7] = 9;    // reading type 9 of 0..4
    im[26] = 0xA5;
    // The checksum is rewritten after the edits so that the reading type at row 5 is the only
    // fault.
    WriteChecksum(im);
    const DriverCheck c = CheckDriver(im);
    // Every row carries the byte it came from, good or bad, and only row 5 is flagged.
    for (const RowResult& r : c.rows) {
        EXPECT_EQ(r.state, r.row == 5 ? RowState::BadCode : RowState::Good) << r.row;
        ASSERT_TRUE(r.value.has_value()) << r.row;
        EXPECT_EQ(*r.value, im[static_cast<std::size_t>(r.row + 2)]) << r.row;
    }
    EXPECT_EQ(c.badRows(), 1);
    EXPECT_EQ(c.badTables(), 0);
    EXPECT_FALSE(c.good());
    EXPECT_TRUE(c.checksumGood());
    EXPECT_EQ(RowCheckText(c.rows[5]), "Bad Reading type");

    struct Kind {
        int row;
        RowKind kind;
        int codes;
    };
    // codes is the highest code a row accepts (class 4, gas 16, reading type 4) and 0 for rows
    // that are not code lists.
    for (const Kind& k : {Kind{0, RowKind::Number, 0}, Kind{1, RowKind::Code, 4}, Kind{2, RowKind::Code, 16},
                          Kind{3, RowKind::Range, 0}, Kind{5, RowKind::Code, 4}, Kind{24, RowKind::OptionRegister, 0}}) {
        EXPECT_EQ(c.rows[static_cast<std::size_t>(k.row)].kind, k.kind) << k.row;
        EXPECT_EQ(c.rows[static_cast<std::size_t>(k.row)].codes, k.codes) << k.row;
    }
    ASSERT_TRUE(c.rows[3].range.has_value());
    // 0x58 decodes as 5 × 10^(5 − 3) = 500.
    EXPECT_DOUBLE_EQ(*c.rows[3].range, 500.0);
    ASSERT_TRUE(c.rows[4].range.has_value());
    EXPECT_DOUBLE_EQ(*c.rows[4].range, 0.025);
    EXPECT_FALSE(c.rows[5].range.has_value()) << "only a range row decodes";

    const TableCheck& temp = c.tables[0];
    EXPECT_EQ(temp.state, TableState::Valid);
    EXPECT_EQ((std::array<int, 4>{temp.yCount, temp.yStep, temp.xCount, temp.xStep}), (std::array<int, 4>{5, 20, 9, 10}));
    // A linearisation step of 20 gives 51 steps, as the graph test shows.
    EXPECT_EQ(c.tables[1].steps, 51);

    // Flipping one bit of the stored checksum's low byte is enough to make checksumGood false.
    im[1] ^= 1;
    EXPECT_FALSE(CheckDriver(im).checksumGood());
}

// A box the technician typed is checked as typed: the kind of fault tells a
// code outside the list from a value that is no byte.
TEST(DriverCheck, TypedBoxesGiveTheKindOfFault)
{
    struct Case {
        int row;
        const char* typed;
        RowState state;
        std::optional<long> value;
    };
    // Code rows report text that is no number as BadCode with no value, while number rows report
    // it as BadValue. A number that parses but exceeds a byte keeps its value, so hex 100 gives
    // 256.
    const Case cases[] = {
        {1, "4", RowState::Good, 4},          {1, "5", RowState::BadCode, 5},
        {1, "x", RowState::BadCode, {}},      {12, "256", RowState::BadValue, 256},
        {12, "12x", RowState::BadValue, {}},  {24, "FF", RowState::Good, 255},
        {24, "100", RowState::BadValue, 256}, {3, "255", RowState::Good, 255},
    };
    for (const Case& c : cases) {
        const RowResult r = CheckRowText(c.row, c.typed);
        EXPECT_EQ(r.state, c.state) << c.row << " " << c.typed;
        EXPECT_EQ(r.value, c.value) << c.row << " " << c.typed;
    }
}

TEST(DriverCheck, TableStatesInOrderOfTheirChecks)
{
    struct Case {
        int offset;
        int byte;
        int graph;
        TableState state;
    };
    // Each case spoils one byte of goodBlock. Offset 53 = 35 + 2 × 9 is row 2's X-step, so a
    // single row differing from the others fails. TableStatusText must match the grid's
    // CheckGraphTable text in every state.
    const Case cases[] = {
        {32, 0, 0, TableState::BadYCount}, {33, 26, 0, TableState::BadSize},
        {35, 4, 0, TableState::BadXStep},  {53, 11, 0, TableState::BadXStep}, // row 2's own step
        {160, 19, 1, TableState::BadStep}, {160, 255, 1, TableState::Valid},
    };
    for (const Case& c : cases) {
        DriverImage im = goodBlock();
        im[static_cast<std::size_t>(c.offset)] = static_cast<std::uint8_t>(c.byte);
        const TableCheck t = CheckTable(c.graph, im);
        EXPECT_EQ(t.state, c.state) << c.offset << " = " << c.byte;
        EXPECT_EQ(TableStatusText(t), CheckGraphTable(c.graph, im).text) << "one text for the grid and the result";
    }
}
