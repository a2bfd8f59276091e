/*
 * Decodes 64-byte logger records into cells and turns them into the data file's text lines.
 * DecodeRecord splits the bytes and calls DecodeCell for each of the 14 cells. RecordLines formats
 * each filled cell through the column text helpers and keeps a running sample number across
 * records.
 */
#include "logger/LoggerRecord.h"

namespace orvant {

namespace {

QString digits(long value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

LoggerCell DecodeCell(std::uint8_t c0, std::uint8_t c1, std::uint8_t c2, std::uint8_t c3)
{
    LoggerCell c;
    // With c0 26, c1 101 and c2 82, the state is 3, the reading is 2 x 128 + 50 = 306, the
    // temperature field is 64 + 20 = 84 (44 degrees), and the signal is 512 + c3.
    c.state = (c0 >> 3) & 7;
    c.reading = (c0 & 7) * 128 + c1 / 2;
    c.tempField = (c1 & 1) * 64 + c2 / 4;
    c.signal = (c2 & 3) * 256 + c3;
    return c;
}

LoggerRecord DecodeRecord(const RecordBytes& b)
{
    LoggerRecord r;
    r.cells = b[1];
    r.start = {b[2], b[3], b[4], b[5]};
    r.interval = b[6] * 256 + b[7];
    for (int j = 0; j < kCellsPerRecord; ++j) {
        const auto o = static_cast<std::size_t>(8 + 4 * j);
        r.cell[static_cast<std::size_t>(j)] = DecodeCell(b[o], b[o + 1], b[o + 2], b[o + 3]);
    }
    return r;
}

QString ReadingText(int value)
{
    return value == 1022 ? QStringLiteral("?????") : digits(value, 5);
}

QString TemperatureText(int field)
{
    if (field == 127)
        return QStringLiteral("???");
    const int t = field - 40;
    // Field 30 gives -10 as "-10" and field 41 gives 1 as "001", so both stay three characters
    // wide.
    return t < 0 ? QStringLiteral("-") + digits(-t, 2) : digits(t, 3);
}

QString StateText(int state)
{
    static const char* const kNames[] = {"Normal", "Error", "Warning", "Alarm", "Warm-up"};
    if (state >= 0 && state <= 4)
        return QString::fromLatin1(kNames[state]);
    return state == 7 ? QStringLiteral("?????") : QStringLiteral("Unknown");
}

QString SampleTimeText(const PackedDT& start, int j, int interval)
{
    const long offset = long(j - 1) * interval;
    if (const auto when = packedToDateTime(start))
        return generalDateTime(when->addSecs(offset));
    // No valid date: show what there is, the bad fields as "??".
    const auto seconds = packedSecondsOfDay(timeWord(start));
    if (!seconds)
        return UnpackDT(start);
    // The time of day wraps at midnight while the date word stays as stored. It is repacked as
    // hours x 2048 + minutes x 32 + seconds / 2, so 3725 s gives 2048 + 64 + 2 = 2114 and odd
    // seconds are dropped.
    const long s = (*seconds + offset) % 86400;
    const int time = int(s / 3600) * 2048 + int(s / 60 % 60) * 32 + int(s % 60) / 2;
    return UnpackDT(packedFromWords(dateWord(start), time));
}

QString BadCellCountLine(int count, int recordNumber)
{
    return QStringLiteral("[Bad cell count (%1) in record %2]").arg(count).arg(recordNumber + 1);
}

QStringList RecordLines(const LoggerRecord& record, int recordNumber, long& sampleNumber, const DataColumns& columns)
{
    if (record.cells < 1 || record.cells > kCellsPerRecord)
        return {BadCellCountLine(record.cells, recordNumber)};
    QStringList lines;
    for (int j = 1; j <= record.cells; ++j) {
        const LoggerCell& c = record.cell[static_cast<std::size_t>(j - 1)];
        QStringList cols;
        if (columns.on[0])
            cols << digits(sampleNumber, 5);
        if (columns.on[1])
            cols << SampleTimeText(record.start, j, record.interval);
        if (columns.on[2])
            cols << ReadingText(c.reading);
        if (columns.on[3])
            cols << ReadingText(c.signal);
        if (columns.on[4])
            cols << TemperatureText(c.tempField);
        if (columns.on[5])
            cols << StateText(c.state);
        lines << cols.join(columns.delimiter);
        // Advances for each cell even when the number column is off, so later records keep their
        // true numbers.
        ++sampleNumber;
    }
    return lines;
}

} // namespace orvant
