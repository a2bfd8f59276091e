// Records, cells and data-file lines; the parameter block's tables and fields.

#include "LoggerKit.h"

#include <gtest/gtest.h>

using namespace loggertest;

TEST(Record, CellsAndColumnTexts)
{
    const LoggerCell c = DecodeCell(0x08, 0x02, 0xA4, 0x7B);
    EXPECT_EQ(c.state, 1);
    EXPECT_EQ(c.reading, 1);
    EXPECT_EQ(c.tempField, 41);
    EXPECT_EQ(c.signal, 123);

    // Byte 1 holds the cell count and the cells are copied in from byte 8 on, four bytes each, so
    // two cells give two lines.
    RecordBytes bytes{};
    bytes[1] = 2;
    const std::uint8_t cells[] = {0x08, 0x02, 0xA4, 0x7B, 0x00, 0x00, 0x78, 0x00};
    std::copy(std::begin(cells), std::end(cells), bytes.begin() + 8);
    DataColumns columns;
    columns.delimiter = ";";
    columns.on = {false, false, true, true, true, true};
    // RecordLines moves sample on by one for each line it writes, so two cells take it from 1 to
    // 3.
    long sample = 1;
    EXPECT_EQ(RecordLines(DecodeRecord(bytes), 0, sample, columns),
              (QStringList{"00001;00123;001;Error", "00000;00000;-10;Normal"}));
    EXPECT_EQ(sample, 3);
    // Only the first and last columns are on, so each line holds two fields.
    columns.on = {true, false, false, false, false, true};
    sample = 1;
    EXPECT_EQ(RecordLines(DecodeRecord(bytes), 0, sample, columns).first(), "00001;Error");

    struct Text {
        QString shown;
        const char* expected;
    };
    // Reading 1022 and temperature field 127 show as question marks. Other temperature fields show
    // as the field minus 40 in three characters (30 → -10, 39 → -01, 126 → 086). States 5 and 6
    // both read Unknown, while 7 reads as question marks.
    const Text texts[] = {
        {ReadingText(1022), "?????"}, {ReadingText(1021), "01021"}, {ReadingText(0), "00000"},
        {TemperatureText(30), "-10"}, {TemperatureText(0), "-40"},  {TemperatureText(40), "000"},
        {TemperatureText(127), "???"}, {TemperatureText(126), "086"}, {TemperatureText(39), "-01"},
        {StateText(0), "Normal"},     {StateText(4), "Warm-up"},    {StateText(5), "Unknown"},
        {StateText(6), "Unknown"},    {StateText(7), "?????"},      {StateText(2), "Warning"},
    };
    for (const Text& t : texts)
        EXPECT_EQ(t.shown, t.expected);
}

TEST(Record, BadCellCountsWriteOneLine)
{
    // Each of these counts gives one bracketed line naming the count and the record, which is
    // numbered from 1 (index 5 is record 6), and leaves sample untouched.
    for (int count : {0, 15, 20, 255}) {
        RecordBytes bytes{};
        bytes[1] = static_cast<std::uint8_t>(count);
        long sample = 7;
        const QStringList lines = RecordLines(DecodeRecord(bytes), 5, sample, DataColumns{});
        EXPECT_EQ(lines, QStringList{QStringLiteral("[Bad cell count (%1) in record 6]").arg(count)});
        EXPECT_EQ(sample, 7);
    }
}

TEST(Record, SampleTimes)
{
    // The expected texts are in the US English short format, so the default locale is fixed first.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const PackedDT start = PackDT(QDateTime(QDate(2024, 12, 31), QTime(23, 58, 0)));
    EXPECT_EQ(SampleTimeText(start, 1, 60), "12/31/24 11:58:00 PM");
    // Sample 1 is the start itself. Sample 3 at 60 s is two intervals on, 23:58 + 120 s, which
    // crosses into the next year.
    EXPECT_EQ(SampleTimeText(start, 3, 60), "1/1/25 12:00:00 AM");
    // Stamped before the clock was set: no date, the time of day still moves on.
    const PackedDT unset = packedFromWords(0, 23 * 2048 + 59 * 32);
    EXPECT_EQ(SampleTimeText(unset, 1, 30), "?\?/?\?/00 11:59:00 PM");
    // At 30 s, sample 3 comes 60 s after 23:59, so the time of day wraps to midnight while the
    // date stays unknown.
    EXPECT_EQ(SampleTimeText(unset, 3, 30), "?\?/?\?/00 12:00:00 AM");
}

TEST(ParamBlock, RatesFieldsAndDefaults)
{
    // RateIndex maps a period in seconds to an index into kRates. 36000 gives 13, and 45, whose
    // index the expectation shows as 0, gives the first entry.
    EXPECT_STREQ(kRates[static_cast<std::size_t>(RateIndex(43200))].text, "12 hrs.");
    EXPECT_EQ(RateIndex(36000), 13);
    EXPECT_EQ(RateIndex(45), 0);

    ParamBlock b;
    // -32688 as 16 bits is 0x8050, stored high byte first at 7 and 8.
    b.store(2, 7, -32688);
    EXPECT_EQ(b[7], 0x80);
    EXPECT_EQ(b[8], 0x50);
    b.store(3, 25, 0x000200);
    EXPECT_EQ(b.LPBLogic(25), 0x200);
    // A two-byte store at 63, the block's last byte, keeps only the high byte, and reads past the
    // end give 0.
    b.store(2, 63, 0x1234);
    EXPECT_EQ(b[63], 0x12);
    EXPECT_EQ(b[64], 0) << "nothing beyond the block";
    EXPECT_EQ(b.LPBWord(63), 0x1200);
    b.set(16, 0x0B);
    EXPECT_TRUE(b.LPBTestMask(16, 0x03));
    // 0x0B has both bits of 0x03 set; clearing 0x08 and then setting 0x80 leaves 0x83.
    b.LPBClearMask(16, 0x08);
    b.LPBSetMask(16, 0x80);
    EXPECT_EQ(b[16], 0x83);
    b.set(0, 3);
    EXPECT_EQ(BufferTypeText(b[0]), " Linear");
    EXPECT_EQ(BufferTypeText(2), " Tail");
}
