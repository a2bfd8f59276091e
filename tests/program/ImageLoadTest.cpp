/*
 * Tests ProgramImage's mapping between buffer indexes and the EC00..FBFF address window, its page
 * checks, its buffer summary and its Intel HEX output, then the Programmer's two range text boxes
 * and its hex file loading. The loading tests share a fixture that builds a Programmer on a Bench
 * link and resets the range to EC00..F9FF before each test. Each load is followed by
 * ShowBufferStatus, so the view's labels reflect the load. Hex files are written into a temporary
 * folder and loaded by path, and written() counts the buffer slots marked written.
 */
#include "ProgramKit.h"

#include "program/Programmer.h"
#include "program/ProgramImage.h"

#include <QDir>

#include <gtest/gtest.h>

#include <QDir>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace orvant;
using namespace progtest;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
// Background expected for a box whose text is refused; kWhite is the one for accepted text.
constexpr std::uint32_t kLightRed = 0xFFC0C0;

TEST(ProgramImage, MapsIndexesToTheWindowAndBack)
{
    // Index 0 is EC00 and 4095 is FBFF, so the window holds 4096 bytes; index 4096 maps past it to
    // FC00 with no clamping.
    EXPECT_EQ(IndexToAddress(0), 0xEC00);
    EXPECT_EQ(IndexToAddress(4095), 0xFBFF);
    EXPECT_EQ(IndexToAddress(4096), 0xFC00);
    EXPECT_EQ(AddressToIndex(0xF700), 0xB00);
    // AddressToIndex does no range check: 0x0000 gives a negative index and FFFF gives 0x13FF,
    // past the last index 4095.
    EXPECT_EQ(AddressToIndex(0x0000), -0xEC00);
    EXPECT_EQ(AddressToIndex(0xFFFF), 0x13FF);
}

TEST(ProgramImage, PagesAreEmptyFullOrPartial)
{
    ProgramImage image;
    // Indexes 64..127 fill page 1 exactly, which means 64-byte pages; index 4095 is the last byte
    // of page 63, so that page is only partly written.
    for (int i = 64; i < 128; ++i)
        image.store(i, 0x55);
    image.store(4095, 0x01);
    EXPECT_TRUE(image.PageEmpty(0));
    EXPECT_FALSE(image.PageFull(0));
    EXPECT_TRUE(image.PageFull(1));
    EXPECT_FALSE(image.PagePartial(1));
    EXPECT_TRUE(image.PagePartial(63));
    EXPECT_FALSE(image.PageEmpty(63));
}

TEST(ProgramImage, BufferSummaryCountsWrittenAndNonBlankLocations)
{
    ProgramImage image;
    // A fresh image and a cleared one give the same summary.
    EXPECT_EQ(image.BufferStatus(), "Nothing loaded. Blank.");
    image.clear();
    EXPECT_EQ(image.BufferStatus(), "Nothing loaded. Blank.");

    // EC00..F9FF written; 3000 of them non-blank, the highest at F7BF.
    for (int i = 0; i < 3584; ++i)
        image.store(i, 0xFF);
    int nonBlank = 0;
    // i % 255 never gives 0xFF, so each store here is non-blank. Skipping indexes 100..107 leaves
    // them at 0xFF, so 3000 stores cover indexes 0..3007; 3007 is 0xBBF, the highest non-blank at
    // EC00 + 0xBBF = F7BF.
    for (int i = 0; i <= 0xBBF && nonBlank < 3000; ++i) {
        if (i >= 100 && i < 108)
            continue;
        image.store(i, static_cast<std::uint8_t>(i % 255));
        ++nonBlank;
    }
    // LD counts written slots and the span from lowest to highest written; NB does the same for
    // non-blank slots.
    EXPECT_EQ(image.BufferStatus(), "LD: 3584 (EC00-F9FF) NB: 3000 (EC00-F7BF)");

    // Written blank bytes are loaded but not non-blank.
    ProgramImage blank;
    // 0xFF counts as blank; index 10 is EC0A.
    blank.store(10, 0xFF);
    EXPECT_EQ(blank.BufferStatus(), "LD: 1 (EC0A-EC0A) Blank.");
}

TEST(ProgramImage, WritesItsWrittenRunsAsRecords)
{
    ProgramImage image;
    // Two separate written runs give two data records. The third line is only counted here.
    image.clear();
    image.store(0, 0x01);
    image.store(1, 0x02);
    image.store(4095, 0x03);
    IntelHexWriter writer;
    image.addTo(writer);
    const QStringList lines = writer.lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], HexRecord(0xEC00, std::vector<std::uint8_t>{0x01, 0x02}));
    EXPECT_EQ(lines[1], HexRecord(0xFBFF, std::vector<std::uint8_t>{0x03}));
}

// --- range boxes ---------------------------------------------------------------

struct RangeCase {
    // 0 picks the From box, 1 the To box.
    int box;
    // Text typed into the box.
    const char* typed;
    // Text the box holds afterwards.
    const char* kept;
    // Expected background colour.
    std::uint32_t back;
    int end; // RangeFrom for box 0, RangeTo for box 1
};

// Names each case in test output; empty typed text is shown as "empty".
void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << "box" << c.box << "_" << (*c.typed ? c.typed : "empty");
}

class RangeBoxTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeBoxTest, SetsTheRangeEndOrFallsBackToTheWindowEdge)
{
    const RangeCase& c = GetParam();
    Bench bench;
    Programmer p(bench.link);
    // Start from a narrowed range, so a fall-back is seen.
    p.TxtRange_Change(0, "EC40");
    p.TxtRange_Change(1, "EDFF");
    p.TxtRange_Change(c.box, QString::fromLatin1(c.typed));
    const auto& box = p.view().TxtRange[static_cast<std::size_t>(c.box)];
    EXPECT_EQ(box.text, QString::fromLatin1(c.kept));
    EXPECT_EQ(box.back, c.back);
    EXPECT_EQ(c.box == 0 ? p.RangeFrom : p.RangeTo, c.end);
    // The other end is untouched.
    EXPECT_EQ(c.box == 0 ? p.RangeTo : p.RangeFrom, c.box == 0 ? 0x1FF : 0x40);
}

// Text shorter than four digits, an address outside the window, or empty text turns the box light
// red, and the end falls back to the window edge (0 for From, 4095 for To). Lowercase is accepted,
// and "F9FF1" is cut back to its first four characters.
INSTANTIATE_TEST_SUITE_P(Boxes, RangeBoxTest,
                         ::testing::Values(RangeCase{0, "EC0", "EC0", kLightRed, 0},
                                           RangeCase{0, "EC00", "EC00", kWhite, 0},
                                           RangeCase{0, "ec10", "ec10", kWhite, 0x10},
                                           RangeCase{0, "EBFF", "EBFF", kLightRed, 0},
                                           RangeCase{1, "F9FF", "F9FF", kWhite, 0xDFF},
                                           RangeCase{1, "F9FF1", "F9FF", kWhite, 0xDFF},
                                           RangeCase{1, "FBFF", "FBFF", kWhite, 4095},
                                           RangeCase{1, "FC00", "FC00", kLightRed, 4095},
                                           RangeCase{1, "", "", kLightRed, 4095}));

// --- loading files ---------------------------------------------------------------

struct LoadFixture : ::testing::Test {
    QTemporaryDir dir;
    // Declared before p because p is built from bench.link, and members are built in declaration
    // order.
    Bench bench;
    Programmer p{bench.link};

    void SetUp() override
    {
        // Resets both ends to EC00..F9FF so each test starts from this range.
        p.TxtRange_Change(0, "EC00");
        p.TxtRange_Change(1, "F9FF");
    }
    QString load(const QString& path)
    {
        // Returns the loader's status text; the summary and indicator labels are refreshed by the
        // next call.
        const QString result = p.LoadHexFile(path);
        p.ShowBufferStatus();
        return result;
    }
    int written() const
    {
        int n = 0;
        for (int i = 0; i < ProgramImage::kSize; ++i)
            n += p.ImageBuffer[i].written ? 1 : 0;
        return n;
    }
};

TEST_F(LoadFixture, FileCoveringTheDefaultRangeLoadsWhole)
{
    // 0x1000 bytes cover the whole window, but only the 3584 inside EC00..F9FF are stored.
    const Bytes code = codeBytes(0xFC00 - 0xEC00);
    const QString path = writeHex(dir, "full.hex", 0xEC00, code);
    EXPECT_EQ(load(path), "File load done. Loaded EC00 - F9FF");
    EXPECT_EQ(written(), 3584);
    for (int i = 0; i < 3584; ++i)
        ASSERT_EQ(p.ImageBuffer[i].data, code[static_cast<std::size_t>(i)]) << i;
    EXPECT_TRUE(p.view().LblProgDup.isEmpty());
    EXPECT_TRUE(p.view().LblProgOut.isEmpty());
    EXPECT_TRUE(p.view().LblProgPart.isEmpty());
    EXPECT_TRUE(p.view().LblBufSts.startsWith("LD: 3584 (EC00-F9FF) NB: "));
}

TEST_F(LoadFixture, DataBelowTheWindowLoadsNothingWithoutError)
{
    // The type 04 record sets the upper address to 0 and the data sits at 0x0100, below the
    // window: no error, and Outside stays empty.
    const QString path = writeText(dir, "low.hex",
                                   ":020000040000FA\r\n:10010000000102030405060708090A0B0C0D0E0F77\r\n:00000001FF\r\n");
    EXPECT_EQ(load(path), "File load done. No data in range.");
    EXPECT_EQ(written(), 0);
    EXPECT_TRUE(p.view().LblProgOut.isEmpty());
    EXPECT_EQ(p.view().LblBufSts, "Nothing loaded. Blank.");
}

TEST_F(LoadFixture, RecordRunningPastTheWindowStoresItsFirstPartAndSetsOutside)
{
    // 16 bytes from FBF8: the first 8 (A0..A7) reach FBFF and the rest run past the window, which
    // raises Outside.
    const QString path = writeText(dir, "edge.hex", ":10FBF800A0A1A2A3A4A5A6A7A8A9AAABACADAEAF85\r\n");
    p.TxtRange_Change(1, "FBFF");
    EXPECT_EQ(load(path), "File load done. Loaded FBF8 - FBFF");
    EXPECT_EQ(written(), 8);
    EXPECT_EQ(p.ImageBuffer[4095].data, 0xA7);
    EXPECT_EQ(p.view().LblProgOut, "Y");

    // With the default To (F9FF) nothing is stored, and Outside still shows.
    p.TxtRange_Change(1, "F9FF");
    // written() falls to 0, so this load started from a cleared buffer; Outside is set because the
    // record lies past F9FF.
    EXPECT_EQ(load(path), "File load done. No data in range.");
    EXPECT_EQ(written(), 0);
    EXPECT_EQ(p.view().LblProgOut, "Y");
}

TEST_F(LoadFixture, SecondLoadWithoutClearingRaisesDuplicate)
{
    const QString path = writeHex(dir, "part.hex", 0xEC00, codeBytes(64));
    // With clearing off, the second load writes the same addresses again, which raises Duplicate.
    p.view().ChkBufClr = false;
    load(path);
    EXPECT_TRUE(p.view().LblProgDup.isEmpty());
    load(path);
    EXPECT_EQ(p.view().LblProgDup, "Y");

    // Clearing on load starts over: the indicators go back to empty.
    p.view().ChkBufClr = true;
    load(path);
    EXPECT_TRUE(p.view().LblProgDup.isEmpty());
}

TEST_F(LoadFixture, PartPageRaisesPartial)
{
    // 0x20 bytes fill half of page 0, so that page is partial.
    load(writeHex(dir, "half.hex", 0xEC00, codeBytes(0x20)));
    EXPECT_EQ(p.view().LblProgPart, "Y");
    EXPECT_EQ(p.view().LblBufSts.left(20), "LD: 32 (EC00-EC1F) N");

    // Indexes 0x40..0x7F make one full page; Partial clears because clearing on load is on in this
    // fixture, so the earlier half page is gone.
    load(writeHex(dir, "page.hex", 0xEC40, codeBytes(0x40)));
    EXPECT_TRUE(p.view().LblProgPart.isEmpty());
}

TEST_F(LoadFixture, WrongChecksumStopsTheLoadKeepingEarlierLines)
{
    // Second line: one data byte changed, checksum left as it was.
    const QString path = writeText(dir, "bad.hex",
                                   ":02EC1000ABCD8A\r\n"
                                   ":08EC08000102030405060709E0\r\n"
                                   ":03EC000012345675\r\n");
    // The first line (2 bytes at EC10) is kept, the second is refused and the third is never read.
    EXPECT_EQ(load(path), "Illegal HEX file format");
    EXPECT_EQ(written(), 2);
    EXPECT_EQ(p.ImageBuffer[0x10].data, 0xAB);
    EXPECT_FALSE(p.ImageBuffer[0x08].written);
    EXPECT_FALSE(p.ImageBuffer[0x00].written);
    // The partial-page check is not run after a refusal.
    EXPECT_TRUE(p.view().LblProgPart.isEmpty());
}

TEST_F(LoadFixture, LineEndsAndRecordsThatCarryNothing)
{
    // LF, CR LF and a lone CR all end lines; the end-of-file record does not end
    // the reading; a file without a final line end is read to its end.
    const QString path = writeText(dir, "mixed.hex",
                                   ":02EC1000ABCD8A\n"
                                   ":00000001FF\r\n"
                                   ":03EC000012345675\r"
                                   ":08EC08000102030405060708E0");
    // 2 + 3 + 8 bytes are stored, and the message gives the lowest and highest stored addresses.
    EXPECT_EQ(load(path), "File load done. Loaded EC00 - EC11");
    EXPECT_EQ(written(), 2 + 3 + 8);

    // A blank line between records, or spaces before the colon, makes the file refused.
    for (const QByteArray& bad : {QByteArray(":03EC000012345675\r\n\r\n:02EC1000ABCD8A\r\n"),
                                  QByteArray("  :03EC000012345675\r\n")}) {
        EXPECT_EQ(load(writeText(dir, "blank.hex", bad)), "Illegal HEX file format") << bad.constData();
    }
}

TEST_F(LoadFixture, NameWithoutDotGetsHexButADottedFolderKeepsTheName)
{
    writeHex(dir, "firmware.hex", 0xEC00, codeBytes(16));
    // A name with no dot is opened with ".hex" added.
    EXPECT_EQ(load(dir.filePath("firmware")), "File load done. Loaded EC00 - EC0F");

    // Under a folder with a dot the name is opened as typed: "firmware" there, not
    // "firmware.hex".
    ASSERT_TRUE(QDir(dir.path()).mkdir("old.files"));
    writeHex(dir, "old.files/firmware.hex", 0xEC00, codeBytes(16));
    // The dot check covers the whole path, so a dotted folder stops ".hex" being added.
    EXPECT_EQ(load(dir.filePath("old.files/firmware")), "Cannot open file");
    writeHex(dir, "old.files/firmware", 0xEC20, codeBytes(16));
    EXPECT_EQ(load(dir.filePath("old.files/firmware")), "File load done. Loaded EC20 - EC2F");
}

TEST_F(LoadFixture, MissingFileChangesNothing)
{
    // With To at F9FF the first record stores nothing but raises Outside; the second stores 2
    // bytes at EC10.
    load(writeText(dir, "edge.hex", ":10FBF800A0A1A2A3A4A5A6A7A8A9AAABACADAEAF85\r\n:02EC1000ABCD8A\r\n"));
    ASSERT_EQ(p.view().LblProgOut, "Y");
    const QString summary = p.view().LblBufSts;
    EXPECT_EQ(load(dir.filePath("absent.hex")), "Cannot open file");
    // fileProblem gives the path and the reason.
    EXPECT_EQ(p.fileProblem(), dir.filePath("absent.hex") + ": no such file") << "which file and why, for the tooltip";
    EXPECT_EQ(p.view().LblProgOut, "Y");
    EXPECT_EQ(p.view().LblBufSts, summary);
    EXPECT_EQ(written(), 2);
}

#ifdef Q_OS_UNIX
// A name pointing at a device, a FIFO or a folder, or at a file far larger than
// any firmware image, is refused before it is read: no endless read, no block.
TEST_F(LoadFixture, OnlyARegularFileOfSensibleSizeIsLoaded)
{
    // A link to /dev/zero would otherwise be read without end.
    ASSERT_TRUE(QFile::link("/dev/zero", dir.filePath("zero.hex")));
    ASSERT_EQ(mkfifo(qPrintable(dir.filePath("fifo.hex")), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.hex"));
    QFile huge(dir.filePath("huge.hex"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte over 1 MB, the smallest size that is refused.
    ASSERT_TRUE(huge.resize(1024 * 1024 + 1));
    huge.close();
    struct Case {
        const char* name;
        const char* result;
    };
    for (const Case& c : {Case{"zero.hex", "Cannot open file: not a regular file"},
                          Case{"fifo.hex", "Cannot open file: not a regular file"},
                          Case{"folder.hex", "Cannot open file: not a regular file"},
                          Case{"huge.hex", "Cannot open file: larger than 1 MB"}}) {
        EXPECT_EQ(load(dir.filePath(QLatin1String(c.name))), QLatin1String(c.result)) << c.name;
        EXPECT_EQ(written(), 0);
    }
}
#endif

TEST_F(LoadFixture, DataOutsideTheRangeIsDropped)
{
    p.TxtRange_Change(0, "EC08");
    p.TxtRange_Change(1, "EC0B");
    // 32 bytes from EC00, of which only EC08..EC0B (4 bytes) fall inside the range.
    EXPECT_EQ(load(writeHex(dir, "r.hex", 0xEC00, codeBytes(32))), "File load done. Loaded EC08 - EC0B");
    EXPECT_EQ(written(), 4);
}

} // namespace
