/*
 * Checks the functions that build a part-number string from a model code and its settings, pick
 * the sensor field by curve index, and give each model's tooltip texts for the first four entry
 * limits. Each test compares against literal strings, so a changed field order or letter shows up
 * here as a mismatch.
 */
#include "device/Models.h"

#include <gtest/gtest.h>

using namespace orvant;

TEST(PartNumber, FieldsFollowModelAndMasks)
{
    // One row per model variant: the inputs are the model code, the sensor field text, three mask
    // bytes and two levels, followed by the exact expected string, which starts with a space.
    struct Case {
        const char* what;
        PartNumberInputs in;
        const char* expected;
    };
    // Levels are zero-padded to three and two digits, so 7 and 5 give 007 and 05. In the Gorvane
    // and Echilon rows, 250 and 40 print as 100 and 16, and 3 and 1 print as 001 and 00.
    const Case cases[] = {
        {"Axilon as ordered",
         {model::kAxilon, "GM-", 0xC4, 0x58, 0x00, 250, 40},
         " AX-GM-250D-40A-C0-O1-R2-S?-E1-X0-I?-P?"},
        // Warning letter only counts with "Warning state" (C bit 6); trimpot span
        // C2; output from the TTL bits; relay NC and latching give R3; alarm on
        // error E2; OD detect without OD sensitive X2.
        {"Axilon, other options",
         {model::kAxilon, "GH-", 0x7D, 0x76, 0x20, 7, 5},
         " AX-GH-007C-05D-C2-O3-R3-S?-E2-X2-I?-P?"},
        {"Axilon, TTL without DAC",
         {model::kAxilon, "G?-", 0x40, 0x86, 0x60, 100, 50},
         " AX-G?-100A-50D-C0-O0-R2-S?-E1-X1-I?-P?"},
        {"Bexilon ends with K?",
         {model::kBexilon, "GC-", 0x44, 0x0A, 0x21, 150, 50},
         " BX-GC-150B-50B-O6-H0-E1-X2-I?-K?"},
        {"Cyrilon: output always 5, no level letters",
         {model::kCyrilon, "GH-", 0x81, 0xDE, 0x01, 200, 50},
         " CY-GH-200-50-C0-O5-R2-S1-E2-I?-P?"},
        // The driver block models count their levels in finer units.
        {"Gorvane",
         {model::kGorvane, "SE-GCO-", 0x95, 0x5A, 0x13, 250, 40},
         " GV-SE-GCO-100D-16A-O1-H1-R1-S1-E2-X0-I?-P?"},
        {"Echilon",
         {model::kEchilon, "SS-GRG-", 0x00, 0x00, 0x60, 3, 1},
         " GV-SS-GRG-001A-00A-O5-H0-R2-S0-E1-X1-I?-P?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PartNumber(c.in), QLatin1String(c.expected)) << c.what;

    // Models that have no part-number layout, and a code that no model uses, give the fixed
    // undefined text whatever the masks and levels are.
    for (int code : {model::kDexilon, model::kQuorinQDX, model::kEarlyGorvane, 77})
        EXPECT_EQ(PartNumber({code, "GM-", 0xFF, 0xFF, 0xFF, 1, 1}), "(Undefined device)") << code;
}

TEST(PartNumber, CurveLetter)
{
    // Indexes 1 to 4 each map to a letter, while 0 and 5 both fall back to the question-mark
    // field.
    EXPECT_EQ(CurveSensorField(0), "G?-");
    EXPECT_EQ(CurveSensorField(1), "GH-");
    EXPECT_EQ(CurveSensorField(2), "GM-");
    EXPECT_EQ(CurveSensorField(3), "GP-");
    EXPECT_EQ(CurveSensorField(4), "GC-");
    EXPECT_EQ(CurveSensorField(5), "G?-");
}

TEST(EntryLimits, TooltipsByModel)
{
    // Order of the tooltips: entries 0 to 3. The wider table allows 0 only on the first entry.
    const std::array<QString, 4> wide = {"0-255 (decimal)", "1-255 (decimal)", "1-255 (decimal)", "1-255 (decimal)"};
    const std::array<QString, 4> older = {"0-50 (decimal)", "0-255 (decimal)", "2-200 (decimal)", "20-80 (decimal)"};
    EXPECT_EQ(EntryLimitTooltips(model::kCyrilon), wide);
    EXPECT_EQ(EntryLimitTooltips(model::kGorvane), wide);
    EXPECT_EQ(EntryLimitTooltips(model::kEchilon), wide);
    EXPECT_EQ(EntryLimitTooltips(model::kAxilon), older);
    EXPECT_EQ(EntryLimitTooltips(model::kEarlyGorvane), older);
    // Quorin QDX shares the older table except for the third entry's upper bound.
    auto qdx = older;
    qdx[2] = "2-250 (decimal)";
    EXPECT_EQ(EntryLimitTooltips(model::kQuorinQDX), qdx);
}
