#pragma once

#include "program/IntelHex.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

namespace orvant {

// One record of an Intel HEX file, as the file readers take it.
struct HexFileRecord {
    int line = 0;    // 1-based line number in the file
    int address = 0; // 0..65535
    int type = 0;    // 00 data, 01 end of file, ...; the readers take every record as data
    int count = 0;   // data bytes
    HexData data{};  // data[1..count]

    std::span<const std::uint8_t> bytes() const
    {
        return std::span<const std::uint8_t>(data).subspan(1, static_cast<std::size_t>(count));
    }
};

// The records of an Intel HEX file's text in file order: the one reader behind
// the firmware image and the sensor driver files. CR LF, LF and a lone CR all
// end a line. Every line must be a record (ParseHexLine); reading stops at the
// first one that is not, and problem() then names it: "line 12: record
// checksum wrong". Whatever the readers do with the records they have taken
// before that line is theirs to decide.
class HexRecords {
public:
    explicit HexRecords(const QByteArray& content);

    // The next record; false at the end of the text or at a refused line.
    bool next(HexFileRecord& record);
    // Whether reading stopped at a line that is not a record.
    bool refused() const { return !problem_.isEmpty(); }
    // "line 12: record checksum wrong" after a refused line, else empty.
    const QString& problem() const { return problem_; }
    // Characters read so far, line ends included, and the whole text's: how
    // far a long load has got.
    long consumed() const { return consumed_; }
    long size() const { return size_; }

private:
    QStringList lines_;
    qsizetype next_ = 0;
    long consumed_ = 0;
    long size_ = 0;
    QString problem_;
};

} // namespace orvant
