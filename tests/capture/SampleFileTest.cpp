// Reading logger downloads and capture files back into chart points.

#include "SampleFiles.h"

#include "capture/Capture.h"
#include "capture/SampleFile.h"
#include "logger/PackedTime.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvant;
using namespace capturetest;

namespace {

// United States English locale: the hand-written files below use its month/day/year dates with
// 12-hour times, and some cases write and read capture files with it.
const QLocale kUs(QLocale::English, QLocale::UnitedStates);

// Turns a field the writer stores as a "no value" code into an empty optional, so expectations
// compare directly with parsed SampleValues: logged(1022, 1022) is empty, logged(1021, 1022) is
// 1021.
std::optional<int> logged(int value, int noValue)
{
    return value == noValue ? std::nullopt : std::optional<int>(value);
}

// A record of five cells: ordinary values, every "no value", a negative
// temperature, zeros and the largest values.
LoggerRecord sampleRecord()
{
    LoggerRecord r;
    // Five cells, matching the five entries set below; the column test expects exactly five points
    // from this record.
    r.cells = 5;
    r.start = PackDT(QDateTime(QDate(2026, 3, 5), QTime(13, 8, 22)));
    // Seconds between cells: the column test expects cell j at the start time plus 60 * j seconds.
    r.interval = 60;
    r.cell[0] = {0, 123, 65, 456};
    r.cell[1] = {7, 1022, 127, 1022};
    r.cell[2] = {3, 5, 30, 0};
    r.cell[3] = {1, 0, 0, 1};
    r.cell[4] = {4, 1021, 126, 1023};
    return r;
}

} // namespace

TEST(SampleFile, ReadsAFullLoggerDownload)
{
    const QStringList lines = fullLoggerLines();
    // Joined with CRLF and encoded in the local 8-bit encoding, then decoded back, so the parser
    // sees the text as it would read it from a file.
    const auto series = ParseSampleText(QString::fromLocal8Bit(fileText(lines)));
    ASSERT_TRUE(series);
    EXPECT_EQ(series->kind, SampleFileKind::Download);
    // 1023 records of 14 samples each give 14322 points; a lost or extra line anywhere changes
    // this count.
    ASSERT_EQ(series->points.size(), 14322u) << "1023 records of 14 samples";
    EXPECT_EQ(series->skippedLines, 0);
    EXPECT_TRUE(series->timed);
    // Channels are ordered reading, raw signal, compensated, temperature; a download has no
    // compensated column, so the third flag stays false.
    EXPECT_EQ(series->channels, (std::array<bool, 4>{true, true, false, true}));
    EXPECT_EQ(series->points.front().time, kLoggerStart);
    ASSERT_EQ(series->x.size(), series->points.size());
    EXPECT_EQ(series->x.front(), 0);
    EXPECT_DOUBLE_EQ(series->x.back(), static_cast<double>(kLoggerStart.secsTo(series->points.back().time)))
        << "X is seconds after the first sample";
    for (std::size_t i = 0; i < series->points.size(); ++i) {
        // Expected values are recomputed from SimLogger::sampleFor for the same index rather than
        // read from the written lines, so a writer and parser that agree on a wrong value would
        // still fail.
        const SimLogger::Sample s = SimLogger::sampleFor(static_cast<long>(i));
        const SampleValues want{logged(s.reading, 1022), logged(s.signal, 1022), std::nullopt,
                                s.tempField == 127 ? std::nullopt : std::optional<int>(s.tempField - 40)};
        ASSERT_EQ(series->points[i].values, want) << "sample " << i;
        if (i > 0) {
            // Times must rise strictly across all records, so no record boundary may repeat or
            // move back a timestamp.
            ASSERT_GT(series->points[i].time, series->points[i - 1].time) << "sample " << i;
        }
    }
}

TEST(SampleFile, ReadsEveryColumnChoiceAndDelimiterOfADownload)
{
    const LoggerRecord record = sampleRecord();
    struct Case {
        std::array<bool, 6> on; // sample #, time/date, reading, signal, temperature, state
        const char* delimiter;
    };
    // Each case pairs a column set with a delimiter, including a blank, a tab and the padded " ;
    // ", and sets lacking the sample number, the time or both.
    const Case cases[] = {
        {{true, true, true, true, true, true}, ","},  {{true, false, true, false, false, true}, ";"},
        {{false, true, false, true, true, false}, " "}, {{false, false, true, false, false, false}, ","},
        {{false, false, false, false, true, true}, "\t"}, {{true, true, true, true, true, true}, " ; "},
    };
    for (const Case& c : cases) {
        DataColumns columns;
        columns.on = c.on;
        columns.delimiter = QString::fromLatin1(c.delimiter);
        long sample = 1;
        QStringList lines = RecordLines(record, 0, sample, columns);
        // A bad-cell-count note is inserted after the first two lines; the parser must skip it and
        // count it once in skippedLines rather than fail or lose a sample.
        lines.insert(2, BadCellCountLine(20, 5));
        const QString text = lines.join(QStringLiteral("\r\n"));
        SCOPED_TRACE(text.toStdString());
        SampleColumns set;
        // The parser is given the same column set the writer used, which is how it knows what each
        // field holds.
        set.download = c.on;
        const auto series = ParseSampleText(text, set);
        ASSERT_TRUE(series);
        EXPECT_EQ(series->kind, SampleFileKind::Download);
        EXPECT_EQ(series->skippedLines, 1) << "the bad-cell-count note";
        EXPECT_EQ(series->channels, (std::array<bool, 4>{c.on[2], c.on[3], false, c.on[4]}));
        // A series is timed only when the time/date column was written.
        EXPECT_EQ(series->timed, c.on[1]);
        ASSERT_EQ(series->points.size(), 5u);
        for (int j = 0; j < 5; ++j) {
            const LoggerCell& cell = record.cell[static_cast<std::size_t>(j)];
            const ChartPoint& p = series->points[static_cast<std::size_t>(j)];
            // A column that was switched off must read back empty even though the record holds a
            // value for it.
            EXPECT_EQ(p.values[kChReading], c.on[2] ? logged(cell.reading, 1022) : std::nullopt) << j;
            EXPECT_EQ(p.values[kChRaw], c.on[3] ? logged(cell.signal, 1022) : std::nullopt) << j;
            const auto temp = cell.tempField == 127 ? std::nullopt : std::optional<int>(cell.tempField - 40);
            EXPECT_EQ(p.values[kChTemp], c.on[4] ? temp : std::nullopt) << j;
            if (c.on[1]) {
                EXPECT_EQ(p.time, QDateTime(QDate(2026, 3, 5), QTime(13, 8, 22)).addSecs(60 * j)) << j;
            }
        }
    }
}

TEST(SampleFile, ReadsEveryColumnChoiceAndDelimiterOfACaptureFile)
{
    const QDateTime start(QDate(2026, 12, 13), QTime(9, 59, 58));
    // Four rows covering a missing reading, negative values, a raw value of six digits, missing
    // compensated and temperature values, and all zeros.
    const std::vector<SampleValues> values{{125, 1100, 498, 23}, {std::nullopt, 950, 12, -5},
                                           {-3, 100000, std::nullopt, std::nullopt}, {0, 0, 0, 0}};
    struct Case {
        std::array<bool, kCaptureColumns> columns; // by ChkCap index: temp, raw, reading, comp, time, sample #
        const char* delimiter;
        QLocale locale;
    };
    // Locales differ so that number and date formats change with the delimiter; the German case
    // uses a tab.
    const Case cases[] = {
        {{true, true, true, true, true, true}, ",", kUs},
        {{true, true, true, true, true, true}, "", QLocale::c()}, // an empty delimiter: one blank
        {{true, false, false, false, false, false}, ";", kUs},
        {{false, true, true, false, true, false}, "\t", QLocale(QLocale::German)},
        {{false, false, true, true, true, true}, " | ", QLocale(QLocale::English, QLocale::UnitedKingdom)},
    };
    for (const Case& c : cases) {
        CaptureOptions options;
        options.columns = c.columns;
        options.delimiter = QString::fromLatin1(c.delimiter);
        QStringList lines;
        // Samples are numbered from 1 and stamped five seconds apart.
        for (std::size_t i = 0; i < values.size(); ++i)
            lines << CaptureLine(static_cast<long long>(i + 1), values[i], start.addSecs(5 * static_cast<int>(i)),
                                 options, c.locale);
        // Unlike the download test, the text ends with a trailing CRLF; it must not add an empty
        // point.
        const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        SCOPED_TRACE(text.toStdString());
        SampleColumns set;
        set.capture = c.columns;
        // The parser gets the writer's locale, or localized dates and numbers would not read back.
        const auto series = ParseSampleText(text, set, c.locale);
        ASSERT_TRUE(series);
        EXPECT_EQ(series->kind, SampleFileKind::Capture);
        // Maps capture column indexes onto channel order: with only temp and time on, held is
        // {false, false, false, true}.
        const std::array<bool, 4> held{c.columns[kColReading], c.columns[kColRaw], c.columns[kColComp],
                                       c.columns[kColTemp]};
        EXPECT_EQ(series->channels, held);
        EXPECT_EQ(series->timed, c.columns[kColTime]);
        ASSERT_EQ(series->points.size(), values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            for (std::size_t ch = 0; ch < 4; ++ch)
                EXPECT_EQ(series->points[i].values[ch], held[ch] ? values[i][ch] : std::nullopt) << i << "/" << ch;
            if (c.columns[kColTime]) {
                EXPECT_EQ(series->points[i].time, start.addSecs(5 * static_cast<int>(i))) << i;
            }
        }
    }
}

TEST(SampleFile, ReadsFilesAsWrittenOnAnotherDay)
{
    // Written by hand, as the two writers lay them out on a US machine.
    const auto download = ParseSampleText(QStringLiteral("00001,3/5/26 1:08:22 PM,00123,00456,025,Normal\r\n"
                                                         "[Bad cell count (20) in record 2]\r\n"
                                                         "00002,3/5/26 1:09:22 PM,?????,?????,???,?????\r\n"
                                                         "00003,3/5/26 1:10:22 PM,00005,00000,-10,Alarm\r\n"),
                                          {}, kUs);
    ASSERT_TRUE(download);
    EXPECT_EQ(download->kind, SampleFileKind::Download);
    ASSERT_EQ(download->points.size(), 3u);
    // The text already holds the temperature in degrees ("025" is 25); no offset is applied when
    // reading.
    EXPECT_EQ(download->points[0].values, (SampleValues{123, 456, std::nullopt, 25}));
    // A line of question marks keeps its point but gives every channel empty, as default
    // SampleValues.
    EXPECT_EQ(download->points[1].values, (SampleValues{}));
    EXPECT_EQ(download->points[2].values, (SampleValues{5, 0, std::nullopt, -10}));
    // "1:10:22 PM" read in the US locale becomes 13:10:22.
    EXPECT_EQ(download->points[2].time, QDateTime(QDate(2026, 3, 5), QTime(13, 10, 22)));

    // No column settings are passed, yet the six-field lines with a four-digit year are read as a
    // capture file.
    const auto capture = ParseSampleText(QStringLiteral("00007,125,1100,498,23,12/13/2026 9:59:58 AM\r\n"
                                                        "00008,,950,012,-05,12/13/2026 10:00:03 AM\r\n"),
                                         {}, kUs);
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->kind, SampleFileKind::Capture);
    ASSERT_EQ(capture->points.size(), 2u);
    EXPECT_EQ(capture->points[0].values, (SampleValues{125, 1100, 498, 23}));
    // An empty field is an empty reading; leading zeros are dropped, so "012" is 12 and "-05" is
    // -5.
    EXPECT_EQ(capture->points[1].values, (SampleValues{std::nullopt, 950, 12, -5}));

    // A logger whose clock was never set stamps "??" fields: the samples have no time.
    const auto unset = ParseSampleText(QStringLiteral("00001,?\?/?\?/00 12:00:00 AM,00123\r\n"
                                                      "00002,?\?/?\?/00 12:01:00 AM,00124\r\n"),
                                       {}, kUs);
    ASSERT_TRUE(unset);
    // Points are still kept when their time cannot be read; only the series loses its timing.
    EXPECT_FALSE(unset->timed);
    EXPECT_EQ(unset->points.size(), 2u);
    EXPECT_FALSE(unset->points[0].time.isValid());
}

TEST(SampleFile, AFileThatFitsTwoLayoutsIsReadAsTheSettingsWriteIt)
{
    // One five-digit column after the sample number: the reading or the signal.
    const QString text = QStringLiteral("00001;00456\r\n00002;?????\r\n00003;01023\r\n");
    SampleColumns signal;
    // Download column indexes: 3 is the signal, 2 is the reading; both sets keep the sample
    // number.
    signal.download = {true, false, false, true, false, false};
    SampleColumns reading;
    reading.download = {true, false, true, false, false, false};
    const auto asSignal = ParseSampleText(text, signal);
    const auto asReading = ParseSampleText(text, reading);
    ASSERT_TRUE(asSignal && asReading);
    EXPECT_EQ(asSignal->channels, (std::array<bool, 4>{false, true, false, false}));
    // The same "01023" field becomes the raw signal of the third point under one setting and would
    // be its reading under the other.
    EXPECT_EQ(asSignal->points[2].values[kChRaw], 1023);
    EXPECT_EQ(asReading->channels, (std::array<bool, 4>{true, false, false, false}));
    EXPECT_EQ(asReading->points[0].values[kChReading], 456);

    // A capture of the raw and compensated signals only.
    SampleColumns rawComp;
    // Capture indexes 1 and 3 are the raw and compensated signals.
    rawComp.capture = {false, true, false, true, false, false};
    const auto capture = ParseSampleText(QStringLiteral("1100,498\r\n950,012\r\n"), rawComp);
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->kind, SampleFileKind::Capture);
    // "950,012" fills raw with 950 and compensated with 12, leaving the other channels empty.
    EXPECT_EQ(capture->points[1].values, (SampleValues{std::nullopt, 950, 12, std::nullopt}));
}

TEST(SampleFile, AFileWithoutSamplesIsRefusedNamingIt)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray content; // empty name: no file at all
        const char* why;
    };
    const Case cases[] = {
        {"missing.txt", {}, "no such file"},
        {"empty.txt", "", "no samples"},
        {"notes.txt", "Dear customer,\r\nthe detector was serviced.\r\n", "no samples"},
        {"numbers.txt", "1,2,3\r\n4,5,6\r\n", "no samples"},
        {"badcells.txt", "[Bad cell count (20) in record 6]\r\n", "no samples"},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        // Every case but the missing file creates its file, so an empty content still gives an
        // existing, empty file.
        if (QByteArrayView(c.name) != "missing.txt") {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        QString reason;
        EXPECT_FALSE(ReadSampleFile(path, &reason)) << c.name;
        // The reason starts with the path and ": ", then says why.
        EXPECT_TRUE(reason.startsWith(path + ": ")) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QLatin1String(c.why))) << reason.toStdString();
    }
}
