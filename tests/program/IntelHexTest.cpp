#include "program/HexRecords.h"
#include "program/IntelHex.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace orvant;

namespace {

const QString kOk = QStringLiteral("OK");
const QString kIllegal = QStringLiteral("Illegal HEX file format");

struct ParseCase {
    const char* line;
    bool ok;
    int address;
    std::vector<int> data;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << '"' << c.line << '"';
}

class ParseHexLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseHexLineTest, ReadsRecordOrRefusesIt)
{
    const ParseCase& c = GetParam();
    int address = -1;
    int high = -1;
    int low = -1;
    int count = -1;
    HexData data{};
    const QString result = ParseHexLine(QString::fromLatin1(c.line), address, high, low, count, data);
    ASSERT_EQ(result, c.ok ? kOk : kIllegal) << c.line;
    if (!c.ok)
        return;
    EXPECT_EQ(address, c.address);
    EXPECT_EQ(high, c.address / 256);
    EXPECT_EQ(low, c.address % 256);
    ASSERT_EQ(count, static_cast<int>(c.data.size()));
    for (std::size_t i = 0; i < c.data.size(); ++i)
        EXPECT_EQ(data[i + 1], c.data[i]) << "byte " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Records, ParseHexLineTest,
    ::testing::Values(
        ParseCase{":03EC000012345675", true, 0xEC00, {0x12, 0x34, 0x56}},
        // Either case; the record type is not interpreted (01 with data is data).
        ParseCase{":03ec000012345675", true, 0xEC00, {0x12, 0x34, 0x56}},
        ParseCase{":03EC000112345674", true, 0xEC00, {0x12, 0x34, 0x56}},
        // The end-of-file record and an extended address record carry no image data
        // of their own; the extended one is read as two data bytes at 0000.
        ParseCase{":00000001FF", true, 0, {}},
        ParseCase{":020000040000FA", true, 0, {0, 0}},
        ParseCase{":10010000000102030405060708090A0B0C0D0E0F77", true, 0x0100,
                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        ParseCase{":10FBF800A0A1A2A3A4A5A6A7A8A9AAABACADAEAF85", true, 0xFBF8,
                  {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF}},
        // Seventeen bytes and more, as toolchains write them (up to the 255 a
        // count can say; see RecordsUpTo255Bytes).
        ParseCase{":11010000000102030405060708090A0B0C0D0E0F1066", true, 0x0100,
                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        // Refused: a checksum that does not match (one data bit or the checksum
        // itself changed), a line cut short, no leading colon, leading blanks, an
        // empty line.
        ParseCase{":03EC000012345676", false, 0, {}},
        ParseCase{":03EC000012355675", false, 0, {}},
        ParseCase{":03EC00001234", false, 0, {}},
        // Cut short or damaged where the digits that are left still add up.
        ParseCase{":02EC000012", false, 0, {}},
        ParseCase{":01EC0000G313", false, 0, {}},
        ParseCase{":11010000000102030405060708090A0B0C0D0E0F1067", false, 0, {}},
        ParseCase{"03EC000012345675", false, 0, {}},
        ParseCase{"  :03EC000012345675", false, 0, {}},
        ParseCase{"", false, 0, {}}));

TEST(ParseHexLine, RecordsUpTo255Bytes)
{
    for (const int n : {32, 255}) {
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < n; ++i)
            bytes.push_back(static_cast<std::uint8_t>(i * 11 + n));
        const QString line = HexRecord(0xEC00, bytes);
        int address = 0, high = 0, low = 0, count = 0;
        HexData data{};
        ASSERT_EQ(ParseHexLine(line, address, high, low, count, data), kOk) << n;
        ASSERT_EQ(count, n);
        EXPECT_EQ(std::vector<std::uint8_t>(data.begin() + 1, data.begin() + 1 + n), bytes);
    }
}

// Why a line is refused, for the line number and reason the command line and
// the tooltips give.
TEST(ParseHexLine, SaysWhyALineIsRefused)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "not a record"},
        {"  :03EC000012345675", "not a record"},
        {"03EC000012345675", "not a record"},
        {":03EC000012345676", "record checksum wrong"},
        {":20EC00000B30557A9FC4E90E33587DA2C7EC11365B80A5CAEF14395E83A8CDF2173C61", "record cut short"},
        {":0", "record cut short"},
        {":01EC0000G313", "not a hex digit at column 10"},
        {":X3EC000012345675", "not a hex digit at column 2"},
    };
    for (const auto& [line, reason] : cases) {
        int address = 0, high = 0, low = 0, count = 0;
        HexData data{};
        QString why;
        EXPECT_EQ(ParseHexLine(QString::fromLatin1(line), address, high, low, count, data, &why), kIllegal) << line;
        EXPECT_EQ(why, reason) << line;
    }
    EXPECT_EQ(HexLineProblem(12, "record checksum wrong"), "line 12: record checksum wrong");
}

TEST(FixFileName, AddsTheExtensionOnlyToNamesWithoutAnyDot)
{
    EXPECT_EQ(FixFileName("firmware", "hex"), "firmware.hex");
    EXPECT_EQ(FixFileName("/home/tech/firmware", "hex"), "/home/tech/firmware.hex");
    EXPECT_EQ(FixFileName("firmware.bin", "hex"), "firmware.bin");
    EXPECT_EQ(FixFileName("sensor", "pch"), "sensor.pch");
    // A dot in the folder part counts too: the name is used as it is.
    EXPECT_EQ(FixFileName("C:\\old.files\\firmware", "hex"), "C:\\old.files\\firmware");
    EXPECT_EQ(FixFileName("/srv/old.files/firmware", "hex"), "/srv/old.files/firmware");
}

TEST(HexRecord, WritesCountAddressTypeDataAndChecksum)
{
    const std::vector<std::uint8_t> three{0x12, 0x34, 0x56};
    EXPECT_EQ(HexRecord(0xEC00, three), ":03EC000012345675");
    const std::vector<std::uint8_t> sixteen{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                                            0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
    EXPECT_EQ(HexRecord(0xFBF8, sixteen), ":10FBF800A0A1A2A3A4A5A6A7A8A9AAABACADAEAF85");
    // A sum that is already a multiple of 256 gives checksum 00, not 100.
    const std::vector<std::uint8_t> zero{0x13};
    EXPECT_EQ(HexRecord(0xEC00, zero), ":01EC00001300");
    EXPECT_EQ(HexEndRecord(), ":00000001FF");
}

TEST(IntelHexWriter, CutsRecordsAtSixteenByteBoundariesAndReadsBack)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 40; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i * 37 + 5));
    IntelHexWriter writer;
    writer.addData(0xF708, bytes);
    const QStringList lines = writer.lines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.last(), ":00000001FF");

    // F708 (8 bytes), F710 (16), F720 (16): every record parses back to the bytes.
    const std::vector<std::pair<int, int>> expected{{0xF708, 8}, {0xF710, 16}, {0xF720, 16}};
    std::size_t next = 0;
    for (int r = 0; r < 3; ++r) {
        int address = 0, high = 0, low = 0, count = 0;
        HexData data{};
        ASSERT_EQ(ParseHexLine(lines[r], address, high, low, count, data), kOk) << lines[r].toStdString();
        EXPECT_EQ(address, expected[static_cast<std::size_t>(r)].first);
        ASSERT_EQ(count, expected[static_cast<std::size_t>(r)].second);
        for (int i = 1; i <= count; ++i)
            EXPECT_EQ(data[static_cast<std::size_t>(i)], bytes[next++]);
    }
    EXPECT_EQ(next, bytes.size());
}

TEST(IntelHexWriter, SavesWithCrLfAndReportsAFolderItCannotWriteTo)
{
    QTemporaryDir dir;
    const std::vector<std::uint8_t> two{0xAB, 0xCD};
    IntelHexWriter writer;
    writer.addData(0xEC10, two);

    const QString path = dir.filePath("out.hex");
    QString error;
    ASSERT_TRUE(writer.save(path, &error)) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(":02EC1000ABCD8A\r\n:00000001FF\r\n"));

    error.clear();
    EXPECT_FALSE(writer.save(dir.filePath("no/such/folder/out.hex"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// The one record reader of the firmware and driver files: the records in file
// order with their line numbers, then either the end or the first refused line
// named by number and why.
TEST(HexRecords, ReadsRecordsInOrderAndNamesTheFirstRefusedLine)
{
    const QByteArray good = ":03EC000012345675";
    struct Case {
        QByteArray text;
        std::vector<int> lines; // line numbers of the records read
        const char* problem;    // empty: the whole text was read
    };
    const Case cases[] = {
        {good + "\r\n" + good + "\n:00000001FF\r", {1, 2, 3}, ""},
        {good + "\r\n:00000001FF\r\n", {1, 2}, ""}, // a last line end starts no empty line
        {"", {}, ""},
        {good + "\r\n\r\n" + good + "\r\n", {1}, "line 2: not a record"},
        {good + "\n" + good + "\n:03EC000012345676\n" + good, {1, 2}, "line 3: record checksum wrong"},
        {":03EC0000123456\n", {}, "line 1: record cut short"},
        {good + "\r" + ":01EC0000G313\r", {1}, "line 2: not a hex digit at column 10"},
        {good + "\n  " + good + "\n", {1}, "line 2: not a record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        HexRecords records(c.text);
        HexFileRecord r;
        std::vector<int> lines;
        while (records.next(r))
            lines.push_back(r.line);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(records.problem(), QString::fromLatin1(c.problem));
        EXPECT_EQ(records.refused(), *c.problem != 0);
        EXPECT_FALSE(records.next(r)) << "nothing more after the end or a refused line";
    }
}

TEST(HexRecords, GivesAddressTypeAndBytesOfEachRecord)
{
    HexRecords records(":03EC000012345675\r\n:020000040000FA\r\n:00000001FF\r\n");
    HexFileRecord r;
    ASSERT_TRUE(records.next(r));
    EXPECT_EQ(r.address, 0xEC00);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(r.bytes().begin(), r.bytes().end()), (std::vector<std::uint8_t>{0x12, 0x34, 0x56}));
    ASSERT_TRUE(records.next(r));
    EXPECT_EQ(r.type, 4);
    EXPECT_EQ(r.count, 2);
    ASSERT_TRUE(records.next(r));
    EXPECT_EQ(r.type, 1);
    EXPECT_EQ(r.count, 0);
    EXPECT_TRUE(r.bytes().empty());
    EXPECT_EQ(r.line, 3);
    EXPECT_FALSE(records.next(r));
    EXPECT_FALSE(records.refused());
}

} // namespace
