#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <span>

namespace orvant {

// Data bytes a record may carry: its two-digit byte count sets the limit.
constexpr int kHexRecordMax = 255;
// Data bytes per record in the files written here (firmware uploads, driver files).
constexpr int kHexRecordWrite = 16;

// Data bytes of one record: elements 1..count hold the bytes (element 0 unused).
using HexData = std::array<std::uint8_t, kHexRecordMax + 1>;

// Texts the readers return.
QString HexOk();            // "OK"
QString HexIllegalFormat(); // "Illegal HEX file format"

// Reads one Intel HEX record line (without its line end).
//
// Returns "OK" or "Illegal HEX file format". The line must start with ":",
// hold every hex digit of its fields up to and including the checksum, and end
// its bytes with the right checksum (the count, both address bytes, the type,
// the data and the checksum add up to 0 modulo 256). A record carries up to 255
// data bytes, as many as its count can say: toolchains write 16 or 32 a line.
// The record type is not interpreted: every record is data, and a record with
// count 0 carries nothing. Digits may be of either case; whatever follows the
// checksum is not looked at.
//
// On success `address` is 0..65535 with its high and low bytes in
// `addrHigh`/`addrLow`, `count` is the byte count and data[1..count] the bytes.
// On a refusal `why` (when given) says what is wrong with the line: "not a
// record", "record checksum wrong", "record cut short", "not a hex digit at
// column 12".
QString ParseHexLine(const QString& line, int& address, int& addrHigh, int& addrLow, int& count, HexData& data,
                     QString* why = nullptr);

// Where a file was refused and why: "line 12: record checksum wrong".
QString HexLineProblem(int lineNumber, const QString& why);

// A name without any "." (directory part included) gets "." + extension.
QString FixFileName(const QString& name, const QString& extension);

// The hexadecimal digits of `text` from its start, up to `maxDigits` of them and up
// to the first character that is not a hex digit; none reads as 0.
unsigned LeadingHex(QStringView text, int maxDigits);

// One data record line: ":", count, address, type 00, the bytes and the checksum,
// upper-case hex. At most 255 bytes; the address is taken modulo 65536.
QString HexRecord(int address, std::span<const std::uint8_t> bytes);
// The end-of-file record ":00000001FF".
QString HexEndRecord();

// Collects data records and writes them as an Intel HEX file: the records in the
// order added, then the end-of-file record, every line ended by CR LF.
class IntelHexWriter {
public:
    // Bytes for consecutive addresses from `address`, cut into records of at most
    // 16 bytes that never cross a 16-byte boundary of the address.
    void addData(int address, std::span<const std::uint8_t> bytes);
    bool empty() const { return records_.isEmpty(); }

    // Every line of the file, the end-of-file record last.
    QStringList lines() const;
    QByteArray text() const;

    // Writes the file beside its final name and renames it into place, so a
    // failure leaves any earlier file untouched. On failure returns false and
    // puts the reason into `error`.
    bool save(const QString& path, QString* error = nullptr) const;

private:
    QStringList records_;
};

} // namespace orvant
