#pragma once

#include "logger/PackedTime.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace orvant {

// The logger's record memory holds 64-byte records after the parameter block:
// record r starts at 64 + 64 r. A record is
//   byte 0      not used here
//   byte 1      number of filled cells, 1-14 (0: empty)
//   bytes 2-5   start date and time, packed
//   bytes 6-7   seconds between the record's samples
//   bytes 8-63  14 cells of 4 bytes, one sample each
constexpr int kRecordSize = 64;
constexpr int kCellsPerRecord = 14;
constexpr int kRecordBase = 64;
inline int recordAddress(int record) { return kRecordBase + kRecordSize * record; }

// One sample. c0 bits 5-3 state; c0 bits 2-0 and c1 bits 7-1 reading (10 bits);
// c1 bit 0 and c2 bits 7-2 temperature + 40 (7 bits); c2 bits 1-0 and c3 signal.
struct LoggerCell {
    int state = 0;     // 0 normal, 1 error, 2 warning, 3 alarm, 4 warm-up, 7 no value
    int reading = 0;   // 1022: no value
    int tempField = 0; // temperature + 40; 127: no value
    int signal = 0;    // 1022: no value
};

using RecordBytes = std::array<std::uint8_t, kRecordSize>;

struct LoggerRecord {
    int cells = 0;
    PackedDT start{};
    int interval = 0;
    std::array<LoggerCell, kCellsPerRecord> cell{};
};

LoggerCell DecodeCell(std::uint8_t c0, std::uint8_t c1, std::uint8_t c2, std::uint8_t c3);
LoggerRecord DecodeRecord(const RecordBytes& bytes);

// Column texts of the data file.
QString ReadingText(int value);     // "00123", "?????" for 1022
QString TemperatureText(int field); // "001", "-10", "???" for 127
QString StateText(int state);       // "Normal" ... "Warm-up", "?????" for 7, "Unknown"

// The columns of the data file, in file order: 0 "Sample #", 1 "Time/Date",
// 2 "Reading", 3 "Signal", 4 "TempC", 5 "State"; a column is written when its box
// is ticked, with the delimiter between columns.
struct DataColumns {
    std::array<bool, 6> on{true, true, true, true, true, true};
    QString delimiter = QStringLiteral(",");
};

// The time of sample j (1-based) of a record: start + (j - 1) x interval, as the
// general date-and-time text. A start stamped before the logger's clock was set
// keeps its "??" fields (and only the time of day moves on).
QString SampleTimeText(const PackedDT& start, int j, int interval);

// The file lines of one record: one per cell, or the bad-cell-count line when
// the count is 0 or above 14. `sampleNumber` is the running number of the next
// sample and is advanced past the record's cells.
QStringList RecordLines(const LoggerRecord& record, int recordNumber, long& sampleNumber, const DataColumns& columns);

// "[Bad cell count (20) in record 6]" for record index 5.
QString BadCellCountLine(int count, int recordNumber);

} // namespace orvant
