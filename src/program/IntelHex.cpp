/*
 * Reads and writes Intel HEX text. ParseHexLine checks one record line's digits, length and
 * checksum before copying anything into the caller's outputs, reading fixed-width fields through
 * field and LeadingHex. HexRecord builds one type-00 line with its checksum. IntelHexWriter
 * collects such lines through addData, appends the end-of-file record in lines(), joins everything
 * with CR LF in text() and hands that text to SaveFile in save().
 */
#include "program/IntelHex.h"

#include "link/NumberText.h"
#include "link/SaveFile.h"

#include "link/Link.h"


namespace orvant {

namespace {

// The field of `length` characters at 1-based `position` of `line`.
unsigned field(const QString& line, int position, int length)
{
    // Positions past the line's end read as 0; ParseHexLine checks the line's length before it
    // relies on any field.
    const qsizetype start = position - 1;
    if (start >= line.size())
        return 0;
    return LeadingHex(QStringView(line).mid(start, length), length);
}

} // namespace

QString HexOk()
{
    return QStringLiteral("OK");
}

QString HexIllegalFormat()
{
    return QStringLiteral("Illegal HEX file format");
}

unsigned LeadingHex(QStringView text, int maxDigits)
{
    unsigned value = 0;
    // Stops at maxDigits or at the first character that is not a hex digit: "1A?" with maxDigits 4
    // reads as 0x1A, 26.
    for (qsizetype i = 0; i < text.size() && i < maxDigits; ++i) {
        const int d = num::hexDigit(text[i]);
        if (d < 0)
            break;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return value;
}

QString ParseHexLine(const QString& line, int& address, int& addrHigh, int& addrLow, int& count, HexData& data,
                     QString* why)
{
    // Every refusal returns the same format text; only why tells the reasons apart.
    auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return HexIllegalFormat();
    };
    if (!line.startsWith(QLatin1Char(':')))
        return refuse(QStringLiteral("not a record"));
    // Every digit up to the checksum must be there: a line cut short or with a
    // damaged digit would otherwise read the missing parts as 0, and its sum
    // could still come out right.
    for (qsizetype i = 1; i < 3 && i < line.size(); ++i)
        if (num::hexDigit(line[i]) < 0)
            return refuse(QStringLiteral("not a hex digit at column %1").arg(i + 1));
    // n is at most 0xFF, since only two digits are read.
    const unsigned n = field(line, 2, 2);
    const unsigned addr = field(line, 4, 4);
    // A colon, then 8 digits of count, address and type, then 2n data digits and 2 checksum
    // digits, so 11 + 2n characters: a 16-byte record is 43 long.
    const qsizetype end = static_cast<qsizetype>(11 + 2 * n);
    for (qsizetype i = 3; i < end && i < line.size(); ++i)
        if (num::hexDigit(line[i]) < 0)
            return refuse(QStringLiteral("not a hex digit at column %1").arg(i + 1));
    // Checked after the digit scan, so a short line that also holds a bad digit reports the digit.
    if (line.size() < end)
        return refuse(QStringLiteral("record cut short"));

    HexData bytes{};
    // The type byte at column 8 takes part in the sum though it is never returned.
    unsigned sum = n + addr / 256 + addr % 256 + field(line, 8, 2);
    for (unsigned i = 1; i <= n; ++i) {
        // Data byte i sits at column 10 + 2(i - 1): the first at 10, the sixteenth at 40.
        bytes[i] = static_cast<std::uint8_t>(field(line, static_cast<int>(10 + 2 * (i - 1)), 2));
        sum += bytes[i];
    }
    // A damaged line must never reach a detector's program memory.
    sum += field(line, static_cast<int>(10 + 2 * n), 2);
    if (sum % 256 != 0)
        return refuse(QStringLiteral("record checksum wrong"));

    // The outputs are assigned only here, after every check, so a refused line leaves the caller's
    // address, count and data as they were.
    address = static_cast<int>(addr);
    addrHigh = address / 256;
    addrLow = address % 256;
    count = static_cast<int>(n);
    for (unsigned i = 1; i <= n; ++i)
        data[i] = bytes[i];
    return HexOk();
}

QString HexLineProblem(int lineNumber, const QString& why)
{
    return QStringLiteral("line %1: %2").arg(lineNumber).arg(why);
}

QString FixFileName(const QString& name, const QString& extension)
{
    // Any dot counts, so a name such as "v1.2/image" is returned as it is.
    if (name.contains(QLatin1Char('.')))
        return name;
    return name + QLatin1Char('.') + extension;
}

QString HexRecord(int address, std::span<const std::uint8_t> bytes)
{
    // An address of 0x1EC00 is written as EC00.
    const int a = address & 0xFFFF;
    const int count = static_cast<int>(bytes.size());
    QString line = QStringLiteral(":") + HexConv(count, 2) + HexConv(a, 4) + QStringLiteral("00");
    int sum = count + a / 256 + a % 256;
    for (const std::uint8_t b : bytes) {
        line += HexConv(b, 2);
        sum += b;
    }
    // One byte 01 at address 0000 sums to 2, giving checksum FE and ":0100000001FE"; the outer
    // modulo turns a sum that is already a multiple of 256 into 00 rather than 100.
    return line + HexConv((256 - sum % 256) % 256, 2);
}

QString HexEndRecord()
{
    return QStringLiteral(":00000001FF");
}

void IntelHexWriter::addData(int address, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const int at = address + static_cast<int>(done);
        // room is what is left before the next 16-byte boundary: 20 bytes at EC0A give a 6-byte
        // record at EC0A, then 14 bytes at EC10.
        const std::size_t room = static_cast<std::size_t>(kHexRecordWrite - at % kHexRecordWrite);
        const std::size_t take = std::min(room, bytes.size() - done);
        records_ << HexRecord(at, bytes.subspan(done, take));
        done += take;
    }
}

QStringList IntelHexWriter::lines() const
{
    // A copy, so the end record is never stored in records_ and each call adds it exactly once.
    QStringList all = records_;
    all << HexEndRecord();
    return all;
}

QByteArray IntelHexWriter::text() const
{
    QByteArray out;
    for (const QString& line : lines())
        out += line.toLatin1() + "\r\n";
    return out;
}

bool IntelHexWriter::save(const QString& path, QString* error) const
{
    return SaveFile(path, text(), error);
}

} // namespace orvant
