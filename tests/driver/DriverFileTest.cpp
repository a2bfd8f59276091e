// Driver files: Export, Import and their failures, through the wizard's buttons.

#include "driver/DriverFile.h"
#include "driver/DriverWizard.h"
#include "program/IntelHex.h"
#include "link/Link.h"
#include "link/Messages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvant;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

struct FileFixture : ::testing::Test {
    QTemporaryDir dir;
    RecordedMessages messages;
    Link link{messages};
    DriverWizard w{link, messages};

    const DriverView& v() const { return w.view(); }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Types a few values into the grid, so the image is neither blank nor zero.
    void typeSome()
    {
        w.TxtPar_Change(0, "12");
        w.TxtPar_Change(1, "2");
        w.TxtPar_Change(2, "4");
        w.TxtPar_Change(3, "88");
        w.TxtPar_Change(24, "15");
        w.TxtPar_Change(29, "255");
    }
    void importFile(const QString& name)
    {
        w.TxtFile_Change(name);
        w.CmdMenu_Click(1);
    }
    void exportFile(const QString& name)
    {
        w.TxtFile_Change(name);
        w.CmdMenu_Click(2);
    }
};

TEST_F(FileFixture, ExportOfTheResetImage)
{
    exportFile(path("reset"));
    const QByteArray text = readAll(path("reset.pch"));
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 18) << "17 lines, each ended by CR LF";
    EXPECT_TRUE(text.endsWith("\r\n"));
    // Sixteen zero records from F700; the checksum byte of each record is
    // 256 - (16 + F7 + low address byte) taken to one byte.
    const char* sums[16] = {"F9", "E9", "D9", "C9", "B9", "A9", "99", "89",
                            "79", "69", "59", "49", "39", "29", "19", "09"};
    for (int k = 0; k < 16; ++k) {
        const QByteArray expected = ":10F7" + QByteArray::number(k, 16).toUpper() + "000" + QByteArray(32, '0')
            + sums[k] + "\r";
        EXPECT_EQ(lines[k], expected) << k;
    }
    EXPECT_EQ(lines[16], ":00000001FF\r");
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(FileFixture, ExportThenImportGivesTheSameBytes)
{
    typeSome();
    const DriverImage written = w.image();
    exportFile(path("driver"));
    EXPECT_EQ(v().TxtPar[0].back, colour::kGrey) << "saved";
    EXPECT_EQ(v().LblChkSum.back, colour::kGrey);

    w.ResetDriver();
    importFile(path("driver"));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
    EXPECT_EQ(w.image(), written);
    EXPECT_EQ(v().TxtPar[3].text, "88");
    EXPECT_EQ(v().TxtPar[24].text, "15");
    EXPECT_EQ(v().LblPar[1].text, "Electrochem. (SE)");
    EXPECT_EQ(v().TxtPar[3].back, colour::kWhite);
}

// The loader fills bytes no record names with 0xFF (Import refuses such a file,
// see below; the CLI's check reports it). A whole file whose stored checksum
// does not match is taken, re-checksummed and reported.
TEST_F(FileFixture, ImportFillsUnnamedBytesWithFFAndReportsABadChecksum)
{
    writeAll(path("tail.pch"), ":02F7FE00AABBA4\r\n:00000001FF\r\n");
    DriverImage cut{};
    ASSERT_EQ(LoadDriverFile(path("tail.pch"), cut), "OK");
    DriverImage whole;
    whole.fill(0xFF);
    whole[254] = 0xAA;
    whole[255] = 0xBB;
    EXPECT_EQ(cut, whole);

    writeAll(path("tail.pch"), DriverFileLines(whole).join("\r\n").toLatin1() + "\r\n");
    importFile(path("tail.pch"));
    EXPECT_EQ(messages.texts, QStringList{"Original checksum was bad"});
    EXPECT_EQ(w.image()[254], 0xAA);
    EXPECT_EQ(w.image()[255], 0xBB);
    for (int i = 2; i < 254; ++i)
        ASSERT_EQ(w.image()[static_cast<std::size_t>(i)], 0xFF) << i;
    EXPECT_EQ(v().LblChkSum.text, "04FC") << "re-checksummed";
    EXPECT_EQ(StoredChecksum(w.image()), 0x04FC);
    EXPECT_EQ(v().TxtPar[1].text, "255");
    EXPECT_EQ(v().LblPar[1].text, "Bad Class code");
}

TEST_F(FileFixture, RecordsMustLieInsideTheBlock)
{
    struct Case {
        QByteArray line;
        const char* result;
    };
    auto record = [](int address, int count) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count), 0x11);
        return HexRecord(address, bytes).toLatin1();
    };
    const Case cases[] = {
        {record(0xF7F8, 8), "OK"},
        {record(0xF7F8, 16), "Illegal memory range in specified driver file"},
        {record(0xF6FF, 1), "Illegal memory range in specified driver file"},
        {record(0xF700, 16), "OK"},
        // Records as long as toolchains write them, under the same rule.
        {record(0xF7E0, 32), "OK"},
        {record(0xF7F0, 32), "Illegal memory range in specified driver file"},
        {":00000001FF", "OK"},
        {"", "Illegal HEX file format"},
        {":10F70000", "Illegal HEX file format"},
    };
    for (const Case& c : cases) {
        writeAll(path("range.pch"), c.line + "\r\n");
        DriverImage image{};
        EXPECT_EQ(LoadDriverFile(path("range.pch"), image), c.result) << c.line.constData();
    }
    DriverImage image{};
    EXPECT_EQ(LoadDriverFile(path("missing.pch"), image), "Unable to open specified driver file");
}

TEST_F(FileFixture, ARefusedFileNamesTheLineAndWhy)
{
    const QByteArray good = HexRecord(0xF700, std::vector<std::uint8_t>(16, 0x22)).toLatin1() + "\r\n";
    const std::pair<QByteArray, const char*> cases[] = {
        {good + ":10F71000\r\n", "line 2: record cut short"},
        {good + good + HexRecord(0xF7F8, std::vector<std::uint8_t>(16, 0)).toLatin1() + "\r\n",
         "line 3: 16 bytes from F7F8 do not lie within F700 to F7FF"},
        {good + ":10F71000" + QByteArray(32, '0') + "00\r\n", "line 2: record checksum wrong"},
    };
    for (const auto& [text, said] : cases) {
        writeAll(path("bad.pch"), text);
        DriverImage image{};
        QString problem;
        EXPECT_NE(LoadDriverFile(path("bad.pch"), image, &problem), "OK");
        EXPECT_EQ(problem, path("bad.pch") + ": " + said);
    }
}

// A file cut at a record boundary reads without fault: only which bytes its
// records named, and its missing end record, tell it from a whole one.
TEST_F(FileFixture, CoverageTellsACutFileFromAWholeOne)
{
    typeSome();
    const QStringList lines = DriverFileLines(w.image());
    struct Case {
        QStringList lines;
        bool complete;
        bool end;
        std::vector<std::pair<int, int>> missing;
    };
    const Case cases[] = {
        {lines, true, true, {}},
        {lines.mid(0, 8), false, false, {{0xF780, 0xF7FF}}},
        {lines.mid(0, 16), true, false, {}},
        {QStringList{lines[0], lines[2], lines[15], lines[16]}, false, true, {{0xF710, 0xF71F}, {0xF730, 0xF7EF}}},
        {QStringList{lines[16]}, false, true, {{0xF700, 0xF7FF}}},
    };
    for (const Case& c : cases) {
        writeAll(path("cut.pch"), c.lines.join("\r\n").toLatin1() + "\r\n");
        DriverImage image{};
        DriverFileCoverage coverage;
        ASSERT_EQ(LoadDriverFile(path("cut.pch"), image, nullptr, &coverage), "OK");
        EXPECT_EQ(coverage.complete(), c.complete) << c.lines.size();
        EXPECT_EQ(coverage.endRecord, c.end) << c.lines.size();
        EXPECT_EQ(MissingAddresses(coverage), c.missing) << c.lines.size();
    }
}

TEST_F(FileFixture, AFailedImportLeavesImageAndGridAsTheyWere)
{
    typeSome();
    const DriverImage before = w.image();
    const DriverView shown = w.view();
    // A good record, then an empty line: the first record must not stay behind.
    writeAll(path("broken.pch"), ":02F7FE00AABBA4\r\n\r\n:00000001FF\r\n");
    importFile(path("broken.pch"));
    // The message's words, then the file, the line and why.
    EXPECT_EQ(messages.texts, QStringList{"Illegal HEX file format\n" + path("broken.pch") + ": line 2: not a record"});
    EXPECT_EQ(w.image(), before);
    for (std::size_t r = 0; r < shown.TxtPar.size(); ++r) {
        EXPECT_EQ(v().TxtPar[r].text, shown.TxtPar[r].text) << r;
        EXPECT_EQ(v().TxtPar[r].back, shown.TxtPar[r].back) << r;
    }

    messages.texts.clear();
    importFile(path("nothing-here"));
    // The message's words, then which file and why on a line of their own.
    EXPECT_EQ(messages.texts,
              QStringList{"Unable to open specified driver file\n" + path("nothing-here.pch") + ": no such file"});
    EXPECT_EQ(w.image(), before);
}

// A cut file reads without fault, but its missing bytes would be 0xFF in the grid
// and, after a Poke, in the detector: Import refuses it, naming the file and what
// it leaves out, and the image and grid stay as they were.
TEST_F(FileFixture, ImportRefusesACutFileAndKeepsImageAndGrid)
{
    typeSome();
    const QStringList lines = DriverFileLines(w.image());
    struct Case {
        QStringList lines;
        QString said;
    };
    const Case cases[] = {
        {lines.mid(0, 8), " is incomplete: no data for F780 to F7FF (the file has no end record)"},
        {QStringList{lines[0], lines[2], lines[15], lines[16]},
         " is incomplete: no data for F710 to F71F, F730 to F7EF"},
        {QStringList{lines[16]}, " is incomplete: no data for F700 to F7FF"},
    };
    w.ResetDriver();
    w.TxtPar_Change(5, "7");
    const DriverImage before = w.image();
    const DriverView shown = w.view();
    for (const Case& c : cases) {
        messages.texts.clear();
        writeAll(path("cut.pch"), c.lines.join("\r\n").toLatin1() + "\r\n");
        importFile(path("cut")); // the name as typed, without its extension
        EXPECT_EQ(messages.texts, QStringList{path("cut.pch") + c.said});
        EXPECT_EQ(w.image(), before) << c.lines.size();
        for (std::size_t r = 0; r < shown.TxtPar.size(); ++r) {
            EXPECT_EQ(v().TxtPar[r].text, shown.TxtPar[r].text) << r;
            EXPECT_EQ(v().TxtPar[r].back, shown.TxtPar[r].back) << r;
        }
        EXPECT_EQ(v().LblChkSum.text, shown.LblChkSum.text);
    }

    // The same file whole, and a whole file without its end record, still load.
    for (const QStringList& whole : {lines, lines.mid(0, 16)}) {
        messages.texts.clear();
        w.ResetDriver();
        writeAll(path("whole.pch"), whole.join("\r\n").toLatin1() + "\r\n");
        importFile(path("whole.pch"));
        EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
        EXPECT_EQ(v().TxtPar[3].text, "88") << whole.size();
        EXPECT_EQ(v().TxtPar[29].text, "255") << whole.size();
    }
}

TEST_F(FileFixture, ANameWithoutADotGetsPch)
{
    typeSome();
    exportFile(path("sensor"));
    EXPECT_TRUE(QFile::exists(path("sensor.pch")));
    EXPECT_FALSE(QFile::exists(path("sensor")));
    w.ResetDriver();
    importFile(path("sensor"));
    EXPECT_EQ(v().TxtPar[3].text, "88");
}

TEST_F(FileFixture, OverwriteOnlyWhenTheTechnicianSaysYes)
{
    writeAll(path("old.pch"), "old contents");
    RecordedMessages no(false);
    Link otherLink{no};
    DriverWizard declining{otherLink, no};
    declining.TxtPar_Change(0, "9");
    declining.TxtFile_Change(path("old.pch"));
    declining.CmdMenu_Click(2);
    EXPECT_EQ(no.texts, QStringList{"File exists. Overwrite?"});
    EXPECT_EQ(readAll(path("old.pch")), "old contents");
    EXPECT_EQ(declining.view().TxtPar[0].back, colour::kWhite) << "not marked saved";

    typeSome();
    exportFile(path("old.pch"));
    EXPECT_EQ(messages.texts, QStringList{"File exists. Overwrite?"});
    EXPECT_EQ(readAll(path("old.pch")), QStringList(DriverFileLines(w.image())).join("\r\n").toLatin1() + "\r\n");
}

TEST_F(FileFixture, AFailedExportLosesNothingAndIsNotMarkedSaved)
{
    typeSome();
    const DriverImage before = w.image();
    // A folder that does not exist, and a "folder" that is a file.
    writeAll(path("plain"), "x");
    for (const QString& target : {path("no-such-folder/driver.pch"), path("plain/driver.pch")}) {
        messages.texts.clear();
        exportFile(target);
        ASSERT_EQ(messages.texts.size(), 1) << target.toStdString();
        EXPECT_TRUE(messages.texts[0].startsWith("Unable to write specified driver file\n" + target + ": "))
            << messages.texts[0].toStdString();
        EXPECT_EQ(w.image(), before);
        EXPECT_EQ(v().TxtPar[0].back, colour::kWhite);
        EXPECT_EQ(v().LblChkSum.back, colour::kGood);
    }
    messages.texts.clear();
    exportFile("  ");
    EXPECT_EQ(messages.texts, QStringList{"Unable to write specified driver file\nNo file name given"});
    EXPECT_FALSE(QFile::exists(".pch"));
    EXPECT_EQ(readAll(path("plain")), "x");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"plain"}) << "no temporary file left behind";
}

} // namespace
