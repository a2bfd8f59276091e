// One Intel HEX record line, as the firmware image and driver file readers
// take it: a line the reader accepts must be a true record (every digit there,
// the checksum right), and written back as a record it must read the same.

#include "FuzzKit.h"

#include "link/NumberText.h"
#include "program/IntelHex.h"

#include <QRegularExpression>

#include <span>

using namespace orvant;

namespace {

// The byte at 1-based byte position `k` of a record line (":" excluded).
int recordByte(const QString& line, int k)
{
    const int hi = num::hexDigit(line[2 * k - 1]);
    const int lo = num::hexDigit(line[2 * k]);
    FUZZ_CHECK(hi >= 0 && lo >= 0);
    return hi * 16 + lo;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString line = QString::fromLatin1(fuzzkit::bytesOf(data, size));

    // The leading hex reader never gives more than its digits can hold.
    for (int digits = 0; digits <= 7; ++digits)
        FUZZ_CHECK(LeadingHex(line, digits) < (1u << (4 * digits)));

    int address = 0;
    int addrHigh = 0;
    int addrLow = 0;
    int count = 0;
    HexData bytes{};
    QString why;
    const QString result = ParseHexLine(line, address, addrHigh, addrLow, count, bytes, &why);
    if (result != HexOk()) {
        FUZZ_CHECK(result == HexIllegalFormat());
        // The refusal says why, in one of its four ways.
        static const QRegularExpression reasons(QStringLiteral(
            "^(not a record|record cut short|record checksum wrong|not a hex digit at column [0-9]+)$"));
        FUZZ_CHECK(reasons.match(why).hasMatch());
        return 0;
    }

    FUZZ_CHECK(count >= 0 && count <= kHexRecordMax);
    FUZZ_CHECK(address >= 0 && address <= 0xFFFF);
    FUZZ_CHECK(addrHigh * 256 + addrLow == address && addrLow >= 0 && addrLow < 256);

    // What was accepted is a whole record: count, address, type, data and
    // checksum all there in hex digits, the bytes adding up to 0 modulo 256.
    FUZZ_CHECK(line.startsWith(QLatin1Char(':')));
    FUZZ_CHECK(line.size() >= 11 + 2 * count);
    FUZZ_CHECK(recordByte(line, 1) == count);
    FUZZ_CHECK(recordByte(line, 2) * 256 + recordByte(line, 3) == address);
    int sum = 0;
    for (int k = 1; k <= 5 + count; ++k)
        sum += recordByte(line, k);
    FUZZ_CHECK(sum % 256 == 0);
    for (int i = 1; i <= count; ++i)
        FUZZ_CHECK(bytes[static_cast<std::size_t>(i)] == recordByte(line, 4 + i));

    // Written back as a data record, it reads the same.
    const QString again = HexRecord(address, std::span<const std::uint8_t>(bytes.data() + 1, static_cast<std::size_t>(count)));
    FUZZ_CHECK(again.size() == 11 + 2 * count);
    int address2 = -1;
    int high2 = -1;
    int low2 = -1;
    int count2 = -1;
    HexData bytes2{};
    FUZZ_CHECK(ParseHexLine(again, address2, high2, low2, count2, bytes2) == HexOk());
    FUZZ_CHECK(address2 == address && high2 == addrHigh && low2 == addrLow && count2 == count);
    for (int i = 1; i <= count; ++i)
        FUZZ_CHECK(bytes2[static_cast<std::size_t>(i)] == bytes[static_cast<std::size_t>(i)]);
    // Only the record type (written as 00) may differ, and the case of the digits.
    FUZZ_CHECK(again.left(7) == line.left(7).toUpper());
    FUZZ_CHECK(again.mid(9, 2 * count) == line.mid(9, 2 * count).toUpper());
    return 0;
}
