// The logger record decoder and the data file lines made from a record (the
// logger window's and orvant-cli's download): any 64 bytes decode to cells
// whose fields lie in their ranges and pack back into the same bytes, and the
// record gives one line per filled cell, or the bad-cell-count line.

#include "FuzzKit.h"

#include "logger/LoggerRecord.h"
#include "logger/PackedTime.h"
#include "sim/SimLogger.h"

#include <QLocale>

using namespace orvant;

namespace {

const QString kDelimiters[] = {QStringLiteral(","), QStringLiteral(";"), QStringLiteral("|"), QStringLiteral("\t")};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzkit::Input in(data, size);
    const std::uint8_t columnsOn = in.byte();
    const std::uint8_t delimiter = in.byte();
    const int recordNumber = in.word();
    long sampleNumber = static_cast<long>(in.dword() & 0xFFFFFF);
    const QByteArray raw = in.take(kRecordSize);
    RecordBytes bytes{};
    std::copy(raw.begin(), raw.end(), bytes.begin());

    const LoggerRecord record = DecodeRecord(bytes);
    FUZZ_CHECK(record.cells == bytes[1]);
    FUZZ_CHECK(record.interval == bytes[6] * 256 + bytes[7]);
    FUZZ_CHECK(dateWord(record.start) == bytes[2] * 256 + bytes[3] && timeWord(record.start) == bytes[4] * 256 + bytes[5]);
    for (int j = 0; j < kCellsPerRecord; ++j) {
        const LoggerCell& c = record.cell[static_cast<std::size_t>(j)];
        FUZZ_CHECK(c.state >= 0 && c.state <= 7);
        FUZZ_CHECK(c.reading >= 0 && c.reading <= 1023);
        FUZZ_CHECK(c.tempField >= 0 && c.tempField <= 127);
        FUZZ_CHECK(c.signal >= 0 && c.signal <= 1023);
        // The emulated logger packs the cell back into the same bytes (the
        // top two bits of the first byte are not used).
        const auto packed = SimLogger::packCell({c.state, c.reading, c.tempField, c.signal});
        const auto o = static_cast<std::size_t>(8 + 4 * j);
        FUZZ_CHECK(packed[0] == (bytes[o] & 0x3F) && packed[1] == bytes[o + 1] && packed[2] == bytes[o + 2]
                   && packed[3] == bytes[o + 3]);

        const QString reading = ReadingText(c.reading);
        FUZZ_CHECK(reading.size() == 5 && (c.reading == 1022 ? reading == QStringLiteral("?????") : reading.toInt() == c.reading));
        const QString temperature = TemperatureText(c.tempField);
        if (c.tempField == 127)
            FUZZ_CHECK(temperature == QStringLiteral("???"));
        else
            FUZZ_CHECK(temperature.size() == 3 && temperature.toInt() == c.tempField - 40);
        FUZZ_CHECK(!StateText(c.state).isEmpty());
    }

    // A stamp that is a real date and time packs back to the same four bytes.
    UnpackedDT fields{};
    const QString stamp = UnpackDT(record.start, &fields);
    FUZZ_CHECK(stamp.endsWith(QStringLiteral(" AM")) || stamp.endsWith(QStringLiteral(" PM")));
    if (const auto when = packedToDateTime(record.start)) {
        FUZZ_CHECK(when->isValid());
        FUZZ_CHECK(PackDT(*when) == record.start);
        FUZZ_CHECK(fields[1] >= 1 && fields[1] <= 12 && fields[2] >= 1 && fields[2] <= 31);
    }

    DataColumns columns;
    int on = 0;
    for (std::size_t k = 0; k < columns.on.size(); ++k) {
        columns.on[k] = (columnsOn >> k & 1) != 0;
        on += columns.on[k] ? 1 : 0;
    }
    columns.delimiter = kDelimiters[delimiter % 4];
    const long first = sampleNumber;
    const QStringList lines = RecordLines(record, recordNumber, sampleNumber, columns);
    if (record.cells < 1 || record.cells > kCellsPerRecord) {
        FUZZ_CHECK(lines == QStringList{BadCellCountLine(record.cells, recordNumber)});
        FUZZ_CHECK(sampleNumber == first);
        return 0;
    }
    FUZZ_CHECK(lines.size() == record.cells);
    FUZZ_CHECK(sampleNumber == first + record.cells);
    for (qsizetype j = 0; j < lines.size(); ++j) {
        const QString time = SampleTimeText(record.start, static_cast<int>(j) + 1, record.interval);
        FUZZ_CHECK(!time.isEmpty());
        if (time.contains(columns.delimiter) || on == 0)
            continue;
        const QStringList cols = lines[j].split(columns.delimiter);
        FUZZ_CHECK(cols.size() == on);
        if (columns.on[0])
            FUZZ_CHECK(cols.front().toLong() == first + j);
        if (columns.on[1])
            FUZZ_CHECK(cols[columns.on[0] ? 1 : 0] == time);
    }
    return 0;
}
