// orvant-cli firmware (and driver read), run in-process against the emulator.

#include "CliKit.h"
#include "ProgramKit.h"

#include "cli/Cli.h"
#include "cli/CliFirmware.h"
#include "driver/DriverFile.h"
#include "program/GodProtocol.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>


using namespace orvant;
using namespace progtest;
using clitest::Capture;

namespace {

// Runs the orvant-cli firmware commands and the driver read command in-process against emulated
// detectors, and checks exit codes, JSON results, stderr lines, written files and the program
// window's command history. Every test goes through CliFixture::runCli. It opens a simulated
// session, copies the fixture's carried 64 KiB memory into the emulated device, installs a program
// window with an optional reply hook, runs the parsed command, then copies the device memory back.
// So later invocations in one test see what earlier ones wrote. Reply hooks set through `prepare`
// spoil, drop or replace chosen replies to reach the failure paths, and CliRun holds one
// invocation's exit code, JSON and captured output.
struct CliRun {
    int code = -1;
    QJsonObject json;
    QByteArray out;
    QByteArray err;
};

struct CliFixture : ::testing::Test {
    // Holds orvant.cfg and every file the tests write or expect not to exist; QTemporaryDir
    // removes it with the fixture.
    QTemporaryDir dir;
    // One detector across invocations: its memory is carried from one emulated
    // device to the next.
    Bytes memory;
    // Replaced on each invocation, so history() and programming() always describe the most recent
    // command only.
    std::shared_ptr<SimProgramWindow> window;
    // Applied to each new window before the command runs, so a hook stays in force for every later
    // invocation in the test until it is replaced or set to nullptr.
    std::function<void(SimProgramWindow&)> prepare;

    // Overwrites the whole file; each session reads it again through options.config.
    void cfg(const QByteArray& text) { writeText(dir, "orvant.cfg", text); }

    // One orvant-cli firmware invocation with --json and the configuration in
    // the temporary folder, on the emulated `model` with its program window.
    CliRun firmware(const QStringList& args, const QString& model = "gorvane")
    {
        // Every firmware test goes through here, so "firmware" is always the first argument after
        // the program name.
        return runCli(QStringList{"firmware"} + args, model);
    }
    CliRun runCli(const QStringList& args, const QString& model = "gorvane")
    {
        // These options only open the emulated device; the command's own arguments are parsed
        // separately below, as the real program would parse them.
        cli::Options options;
        options.simulate = model;
        options.config = dir.filePath("orvant.cfg");
        options.json = true;
        cli::Session session(options);
        // A failed open is recorded but not fatal; the port cast below then decides whether there
        // is anything to run against.
        EXPECT_TRUE(session.openDevice());
        auto* sim = dynamic_cast<SimPort*>(session.link().port());
        // Without an emulated port the default CliRun comes back (code -1), which fails every test
        // that checks the code.
        if (!sim)
            return {};
        SimDevice& device = sim->device();
        // Empty memory means this is the first run, or the test cleared it: the device's own 65536
        // bytes (the whole 16-bit address space) become the carried state. Tests that assign
        // buildSimImage instead start from that image.
        if (memory.empty())
            for (int a = 0; a < 65536; ++a)
                memory.push_back(device.peek(static_cast<std::uint16_t>(a)));
        // Always written, so a test's edits to `memory` (such as flipping the bit at F000) reach
        // the device before the command runs.
        for (int a = 0; a < 65536; ++a)
            device.poke(static_cast<std::uint16_t>(a), memory[static_cast<std::size_t>(a)]);
        // Installed after the memory is restored, so the window works on the carried bytes.
        window = installSimProgramWindow(device);
        if (prepare)
            prepare(*window);

        CliRun r;
        Capture capture;
        cli::Options parsedOptions;
        cli::Args parsed;
        const cli::CommandSpec* command = nullptr;
        // A name is put first as argv[0]; a parse failure gives kUsage, which the usage tests
        // expect as exit 2, and no command runs.
        if (!cli::parseArguments(QStringList{"orvant-cli"} + args, parsedOptions, parsed, command))
            r.code = cli::kUsage;
        else
            r.code = command->run(session, parsed);
        // Output is flushed only on success; on failure stdout must stay empty, as checked just
        // below.
        if (r.code == cli::kSuccess)
            session.out().flush();
        capture.end(r.out, r.err);
        // On failure the details travel in the one failure object.
        r.json = r.code == cli::kSuccess ? QJsonDocument::fromJson(r.out.split('\n').first()).object()
                                         : session.out().failure();
        if (r.code != cli::kSuccess) {
            EXPECT_TRUE(r.out.isEmpty()) << "nothing but the failure object on stdout: " << r.out.constData();
        }
        // Copied back even on failure, so a program that stops part way leaves its partly written
        // memory for the next invocation.
        for (int a = 0; a < 65536; ++a)
            memory[static_cast<std::size_t>(a)] = device.peek(static_cast<std::uint16_t>(a));
        return r;
    }
    // The last line the program wrote on stderr.
    static QByteArray lastErrLine(const CliRun& r) { return r.err.trimmed().split('\n').last(); }
    // The caller must keep address + count within the 65536 carried bytes, and memory must already
    // be filled by a run or by buildSimImage.
    Bytes memoryAt(int address, int count) const
    {
        // Returns a copy, so later edits to memory do not change it.
        return Bytes(memory.begin() + address, memory.begin() + address + count);
    }
};

// A firmware image for the emulated Gorvane: new code below its identification
// block, which (with the driver block) it keeps as it is.
Bytes firmwareFor(const Bytes& memory)
{
    // The image covers EC00 to F9FF, 0xE00 bytes. Its first 0xF600 - 0xEC00 = 0xA00 bytes are
    // replaced by generated code, so F600 to F9FF is left as read from the device.
    Bytes image(memory.begin() + 0xEC00, memory.begin() + 0xFA00);
    const Bytes code = codeBytes(0xF600 - 0xEC00, 21);
    std::copy(code.begin(), code.end(), image.begin());
    return image;
}

TEST_F(CliFixture, LoadShowsResultIndicatorsAndSummary)
{
    // 0x20 bytes at EC00 fill only EC00-EC1F of the default EC00-F9FF range, which the test
    // expects flagged as partial.
    const QString path = writeHex(dir, "half.hex", 0xEC00, codeBytes(0x20));
    const CliRun r = firmware({"load", path});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.json["status"].toString(), "File load done. Loaded EC00 - EC1F");
    EXPECT_EQ(r.json["partial"].toString(), "Y");
    EXPECT_EQ(r.json["duplicate"].toString(), "");
    EXPECT_EQ(r.json["outside"].toString(), "");
    EXPECT_TRUE(r.json["buffer"].toString().startsWith("LD: 32 (EC00-EC1F) NB: "));
    EXPECT_EQ(r.json["from"].toString(), "EC00");
    EXPECT_EQ(r.json["to"].toString(), "F9FF");
    // Capture does not hand the program a terminal, so any stderr output here would be an unwanted
    // progress bar.
    EXPECT_TRUE(r.err.isEmpty()) << "no progress bar when stderr is not a terminal";
    // An empty history shows that load never sent a command to the device.
    EXPECT_TRUE(window->history().empty()) << "load does not touch the device";
}

// A refused line is named with what is wrong with it, after the panel's words.
TEST_F(CliFixture, LoadRefusesADamagedFileNamingTheLine)
{
    // One well-formed data record, repeated to put the damaged line at a known line number.
    const QByteArray good = ":03EC000012345675\n";
    struct Case {
        QByteArray text;
        const char* said;
    };
    // Line numbers count from 1 and include the good lines before the bad one. Columns count from
    // 1 at the colon: in ":03EC00001G..." the G is the 11th character. The first case also shows
    // that a CRLF line end is accepted up to the checksum test.
    const Case cases[] = {
        {":03EC000012345676\r\n", "line 1: record checksum wrong"},
        {good + good + "03EC000012345675\n", "line 3: not a record"},
        {good + "\n", "line 2: not a record"},
        {good + good + good + ":03EC0000123456\n", "line 4: record cut short"},
        {good + ":03EC00001G345675\n", "line 2: not a hex digit at column 11"},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same file, and the path appears in the expected message.
        const QString path = writeText(dir, "bad.hex", c.text);
        const CliRun r = firmware({"program", path});
        EXPECT_EQ(r.code, 1) << c.said;
        EXPECT_EQ(lastErrLine(r).toStdString(), ("Illegal HEX file format: " + path + ": " + c.said).toStdString());
        // The window belongs to this case's own invocation, so the check holds case by case.
        EXPECT_TRUE(window->history().empty()) << "refused before the device is touched";
    }
}

// The bytes of a fixture made by a tool no one here wrote (see fixtures/README.md).
Bytes srecCatBytes()
{
    Bytes b;
    // 160 bytes, 0xA0, which fill EC00 to EC9F.
    for (int i = 0; i < 160; ++i)
        b.push_back(static_cast<std::uint8_t>((i * 37 + 11) % 256));
    return b;
}

// srec_cat's default of 32 data bytes a record, its extended linear address
// record and LF line ends: the file loads, programs, verifies and uploads back
// byte for byte.
TEST_F(CliFixture, AToolchainFileOf32ByteRecordsProgramsAndReadsBack)
{
    // The value of DP is the setting that lets upload run; without it upload fails asking for the
    // access code.
    cfg("DP=tamarind\r\n");
    memory = buildSimImage(SimModel::Gorvane);
    // The fixture folder comes from a build-time macro, so the file is read as shipped and not
    // made by writeHex.
    const QString fixture = QStringLiteral(ORVANT_PROGRAM_FIXTURES "/srec_cat-32.hex");
    CliRun r = firmware({"program", fixture});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.json["load"].toString(), "File load done. Loaded EC00 - EC9F");
    EXPECT_EQ(r.json["status"].toString(), "Verify done. Errors: 0");
    // Programmed memory is compared with the generated pattern, not with the file, so the loader's
    // reading of the 32-byte records is checked as well.
    EXPECT_EQ(memoryAt(0xEC00, 160), srecCatBytes());

    const QString out = dir.filePath("back.hex");
    r = firmware({"upload", out, "--from", "EC00", "--to", "EC9F"});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    // Read back independently of the program's own loader.
    QFile back(out);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    Bytes read;
    // Intel HEX by hand: the text after the colon is decoded; bytes 0 to 3 are count, address and
    // type, and the last byte is the checksum. Only type-0 records with at least one data byte
    // (more than 5 bytes) are kept, and their data is joined in file order with addresses ignored,
    // so the result depends on the records being written in ascending order.
    for (const QByteArray& line : back.readAll().split('\n')) {
        const QByteArray record = QByteArray::fromHex(line.trimmed().mid(1));
        if (record.size() > 5 && record[3] == 0)
            read.insert(read.end(), record.begin() + 4, record.end() - 1);
    }
    EXPECT_EQ(read, srecCatBytes());
}

TEST_F(CliFixture, RangeComesFromTheOptionsElseFromTheConfiguration)
{
    // MS and ME set the range when no option is given; the 0x100-byte file reaches past both ends,
    // so only EC20 to EC7F is loaded.
    cfg("MS=EC20\r\nME=EC7F\r\n");
    const QString path = writeHex(dir, "fw.hex", 0xEC00, codeBytes(0x100));
    CliRun r = firmware({"load", path});
    EXPECT_EQ(r.json["status"].toString(), "File load done. Loaded EC20 - EC7F");
    // The options win over the configuration, and lowercase hex is accepted.
    r = firmware({"load", path, "--from", "ec40", "--to", "EC5F"});
    EXPECT_EQ(r.json["status"].toString(), "File load done. Loaded EC40 - EC5F");
}

TEST_F(CliFixture, ProgramVerifyUploadRoundTrip)
{
    cfg("DP=tamarind\r\n");
    // A full emulated image, so firmwareFor can keep the device's own bytes from F600 upwards.
    memory = buildSimImage(SimModel::Gorvane);
    const Bytes image = firmwareFor(memory);
    const QString path = writeHex(dir, "fw.hex", 0xEC00, image);

    CliRun r = firmware({"program", path});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.json["program"].toString(), "Program done");
    EXPECT_EQ(r.json["status"].toString(), "Verify done. Errors: 0") << "programming is verified";
    EXPECT_EQ(r.json["errors"].toInt(-1), 0);
    EXPECT_EQ(r.json["model"].toString(), "Gorvane");
    EXPECT_EQ(memoryAt(0xEC00, static_cast<int>(image.size())), image);
    // Checked on the window after the command ends, so the mode must have been left within the
    // command.
    EXPECT_FALSE(window->programming()) << "programming mode is left at the end";

    r = firmware({"verify", path});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.json["status"].toString(), "Verify done. Errors: 0");

    const QString out = dir.filePath("back.hex");
    // Without --from and --to the upload covers the whole default range.
    r = firmware({"upload", out});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_TRUE(r.json["status"].toString().startsWith("Upload done. Non-blank EC00 - "));
    EXPECT_EQ(r.json["file"].toString(), out);
    // What was written reads back as the same image.
    r = firmware({"load", out});
    // A file uploaded from the whole range loads back as EC00 to F9FF.
    EXPECT_EQ(r.json["status"].toString(), "File load done. Loaded EC00 - F9FF");
    r = firmware({"verify", out});
    EXPECT_EQ(r.json["status"].toString(), "Verify done. Errors: 0");

    // One bit flipped in the carried memory becomes one device byte that differs from the file, so
    // verify counts 1 error and exits 1.
    memory[0xF000] ^= 0x01;
    r = firmware({"verify", path});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.json["errors"].toInt(), 1);
    EXPECT_EQ(lastErrLine(r), "Verify done. Errors: 1");
}

// A device that does not hold what was written fails program (exit 1) unless
// --no-verify was asked for, which leaves the comparison out.
TEST_F(CliFixture, ProgramFailsWhenTheDeviceDiffersFromTheFile)
{
    memory = buildSimImage(SimModel::Gorvane);
    const Bytes image = firmwareFor(memory);
    const QString path = writeHex(dir, "fw.hex", 0xEC00, image);
    // Flash that does not keep two bytes at F000: they read back inverted.
    prepare = [](SimProgramWindow& w) {
        w.setReplyHook([](const SimProgramWindow::Command& c, std::optional<SimProgramWindow::Reply>& reply) {
            if (c.c1 == 14 && (c.c2 >> 4) == 6 && ((c.c2 & 0x0F) << 8 | c.c3) == 0xF000 - 0xEC00 && reply)
                reply = SimProgramWindow::Reply{static_cast<std::uint8_t>(~(*reply)[0]), static_cast<std::uint8_t>(~(*reply)[1])};
        });
    };
    CliRun r = firmware({"program", path});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.json["program"].toString(), "Program done");
    EXPECT_EQ(r.json["errors"].toInt(), 2);
    EXPECT_EQ(lastErrLine(r), "Verify done. Errors: 2");
    EXPECT_FALSE(window->programming());

    // The hook is still installed; exit 0 here comes only from leaving the comparison out.
    r = firmware({"program", path, "--no-verify"});
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.json["status"].toString(), "Program done");
    EXPECT_FALSE(r.json.contains("errors"));
}

TEST_F(CliFixture, RefusesModelsWithoutTheProgPanelUnlessForced)
{
    const QString path = writeHex(dir, "fw.hex", 0xEC00, codeBytes(0x40));
    // memory.clear() makes runCli take each model's own memory instead of the previous model's.
    for (const char* model : {"axilon", "gorvane-early"}) {
        memory.clear();
        const CliRun r = firmware({"program", path}, model);
        EXPECT_EQ(r.code, 1) << model;
        EXPECT_TRUE(lastErrLine(r).contains("not offered")) << lastErrLine(r).constData();
        EXPECT_TRUE(window->history().empty()) << model;
    }
    memory.clear();
    // --force gets past the refusal on the same model, and the 0x40 code bytes land at EC00.
    const CliRun forced = firmware({"program", path, "--force"}, "axilon");
    EXPECT_EQ(forced.code, 0) << forced.err.constData();
    EXPECT_EQ(memoryAt(0xEC00, 0x40), codeBytes(0x40));
}

TEST_F(CliFixture, UploadNeedsTheAccessCodeAndLeavesNoFileBehind)
{
    const QString out = dir.filePath("back.hex");
    // No configuration has been written yet, so the access code is missing and the command stops
    // before any command reaches the device.
    CliRun r = firmware({"upload", out});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(lastErrLine(r).contains("access code"));
    EXPECT_TRUE(window->history().empty());
    EXPECT_FALSE(QFile::exists(out));

    // The device stops answering half-way: no file either.
    cfg("DP=tamarind\r\n");
    int reads = 0;
    prepare = [&reads](SimProgramWindow& w) {
        w.setReplyHook([&reads](const SimProgramWindow::Command& c, std::optional<SimProgramWindow::Reply>& reply) {
            // The first 100 matching replies pass and the rest are dropped. Each reply carries two
            // bytes, so 200 bytes (0xC8) arrive, EC00 to ECC7, which is the range the error
            // message names.
            if (c.c1 == 14 && (c.c2 >> 4) == 6 && ++reads > 100)
                reply.reset();
        });
    };
    r = firmware({"upload", out});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(lastErrLine(r), "Comms. error: EC00 to ECC7 uploaded, the rest not");
    EXPECT_FALSE(QFile::exists(out));
}

// Upload words carry no check: --read-twice reads the window again and names
// the addresses where the two reads differ, and then writes nothing.
TEST_F(CliFixture, UploadReadTwiceNamesTheAddressesThatDiffer)
{
    cfg("DP=tamarind\r\n");
    const QString out = dir.filePath("back.hex");
    int spoil = 0;
    prepare = [&spoil](SimProgramWindow& w) {
        w.setReplyHook([&spoil](const SimProgramWindow::Command& c, std::optional<SimProgramWindow::Reply>& reply) {
            // The word at EC12 comes back with a bit flipped in its second byte, once.
            if (c.c1 == 14 && (c.c2 >> 4) == 6 && ((c.c2 & 0x0F) << 8 | c.c3) == 0x12 && reply && spoil-- > 0)
                (*reply)[1] ^= 0x10;
        });
    };
    spoil = 1;
    CliRun r = firmware({"upload", out, "--read-twice", "--from", "EC00", "--to", "EC3F"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(lastErrLine(r), "The two reads differ at EC13 (1 byte); nothing written");
    EXPECT_EQ(r.json["differences"].toArray().first().toString(), "EC13");
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_FALSE(window->programming());

    spoil = 0;
    r = firmware({"upload", out, "--read-twice", "--from", "EC00", "--to", "EC3F"});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_TRUE(QFile::exists(out));
    // 64 bytes at two a word make 32 reads per pass.
    EXPECT_EQ(window->history().size(), 1 + 32 + 1 + 32 + 1) << "enter, a read, enter, the second read, leave";
}

// A second read that never gets into programming mode confirms nothing: the
// upload fails and writes nothing.
TEST_F(CliFixture, UploadReadTwiceWithoutASecondHandshakeWritesNothing)
{
    cfg("DP=tamarind\r\n");
    const QString out = dir.filePath("back.hex");
    int handshakes = 0;
    prepare = [&handshakes](SimProgramWindow& w) {
        w.setReplyHook([&handshakes](const SimProgramWindow::Command& c, std::optional<SimProgramWindow::Reply>& reply) {
            // Only the second matching command gets the substitute reply. The silent-device test
            // below shows this same reply gives "No device response", so the first pass succeeds
            // and the second read fails.
            if (c.c1 == 14 && (c.c2 >> 4) == 0 && ++handshakes == 2)
                reply = SimProgramWindow::Reply{0x0E, 0xF0};
        });
    };
    const CliRun r = firmware({"upload", out, "--read-twice", "--from", "EC00", "--to", "EC3F"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(lastErrLine(r), "No device response during the second read; nothing written");
    EXPECT_EQ(r.json["results"].toObject()["second_read"].toObject()["outcome"].toString(), "no_response");
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_FALSE(window->programming());
}

// A program that fails part way says how far it got, in the words of a stop.
TEST_F(CliFixture, ProgramFailingPartWaySaysWhichPagesWereWritten)
{
    const QString path = writeHex(dir, "fw.hex", 0xEC00, codeBytes(0x100));
    int words = 0;
    prepare = [&words](SimProgramWindow& w) {
        w.setReplyHook([&words](const SimProgramWindow::Command& c, std::optional<SimProgramWindow::Reply>& reply) {
            // The 37th matching command fails. With 32 per page, that is the fifth of the second
            // page: the first page, EC00 to EC3F (64 bytes), is complete and the page at EC40 is
            // only begun.
            if (c.c1 == 13 && ++words == 32 + 5)
                reply.reset();
        });
    };
    const CliRun r = firmware({"program", path, "--force"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(lastErrLine(r), "Comms. error: EC00 to EC3F programmed, the page at EC40 may be partly written, the rest not");
    EXPECT_FALSE(window->programming());
}

// Nothing to program or compare is no success; neither is an upload that has
// nowhere to go, and both are found before the device is touched.
TEST_F(CliFixture, NothingToDoOrNowhereToWriteFailsBeforeTheDevice)
{
    // The data starts at FA00, just past the range end F9FF, so nothing falls in range.
    const QString above = writeHex(dir, "above.hex", 0xFA00, codeBytes(0x40)); // past F9FF
    for (const char* action : {"program", "verify"}) {
        const CliRun r = firmware({action, above});
        EXPECT_EQ(r.code, 1) << action;
        EXPECT_EQ(lastErrLine(r), "No data in range.") << action;
        EXPECT_TRUE(window->history().empty()) << action;
    }

    cfg("DP=tamarind\r\n");
    // A folder as the output name is a usage error (exit 2), and no file is made from it.
    CliRun r = firmware({"upload", dir.path()});
    EXPECT_EQ(r.code, 2) << "a folder is no file name";
    EXPECT_TRUE(r.err.contains("is a folder")) << r.err.constData();
    EXPECT_FALSE(QFile::exists(dir.filePath(".hex")));

    // The parent folder does not exist; the test expects this to fail with exit 1 and an empty
    // history.
    const QString nowhere = dir.filePath("missing/back.hex");
    r = firmware({"upload", nowhere});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(lastErrLine(r).startsWith("Cannot write " + nowhere.toUtf8() + ": no such folder")) << r.err.constData();
    EXPECT_TRUE(window->history().empty()) << "refused before the upload, not after it";
}

TEST_F(CliFixture, SilentDeviceFailsIdentificationOrHandshake)
{
    const QString path = writeHex(dir, "fw.hex", 0xEC00, codeBytes(0x40));
    prepare = [](SimProgramWindow& w) {
        w.setReplyHook([](const SimProgramWindow::Command& c, std::optional<SimProgramWindow::Reply>& reply) {
            // Every matching command gets the substitute reply, so the command fails before any
            // data is compared.
            if (c.c1 == 14 && (c.c2 >> 4) == 0)
                reply = SimProgramWindow::Reply{0x0E, 0xF0};
        });
    };
    // --force gets past the model check, so the failure comes from the device's replies alone.
    const CliRun r = firmware({"verify", path, "--force"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(lastErrLine(r), "No device response");
}

// A detector left in programming mode does not measure: one lost confirmation
// is asked for again, a device that never confirms fails the command.
TEST_F(CliFixture, LeavingProgrammingModeIsConfirmedOrTheCommandFails)
{
    memory = buildSimImage(SimModel::Gorvane);
    // The file holds exactly the device's bytes, so verify itself passes and only leaving
    // programming mode can fail.
    const QString path = writeHex(dir, "fw.hex", 0xEC00, memoryAt(0xEC00, 0x40));
    int spoilt = 0;
    int leaves = 0;
    prepare = [&](SimProgramWindow& w) {
        w.setReplyHook([&](const SimProgramWindow::Command& c, std::optional<SimProgramWindow::Reply>& reply) {
            // Every matching command is counted; the first `spoilt` of them get the all-zero
            // reply.
            if (c.c1 == 14 && (c.c2 >> 4) == 7) {
                ++leaves;
                if (spoilt-- > 0)
                    reply = SimProgramWindow::Reply{0x00, 0x00};
            }
        });
    };
    // One spoilt reply and one more attempt: 2 in all, and the command still exits 0.
    spoilt = 1;
    CliRun r = firmware({"verify", path});
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(leaves, 2);

    // Three spoilt replies: after 3 attempts the command fails, and the verify result, which was
    // good, is kept in parentheses.
    spoilt = 3;
    leaves = 0;
    r = firmware({"verify", path});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(leaves, 3);
    EXPECT_EQ(lastErrLine(r), GodProtocol::stillProgrammingText() + " (Verify done. Errors: 0)");
}

// With --json each step's typed result stands under "results": the outcome as
// a word, addresses as numbers, beside the window's texts.
TEST_F(CliFixture, JsonResultsCarryOutcomesAndAddressesAsNumbers)
{
    cfg("DP=tamarind\r\n");
    memory = buildSimImage(SimModel::Gorvane);
    const QString path = writeHex(dir, "fw.hex", 0xEC00, memoryAt(0xEC00, 0x40));
    // The flip comes after the file was written from memory, so the device now differs from the
    // file at EC13 alone.
    memory[0xEC13] ^= 0x04;
    CliRun r = firmware({"verify", path});
    EXPECT_EQ(r.code, 1);
    QJsonObject results = r.json["results"].toObject();
    QJsonObject verify = results["verify"].toObject();
    EXPECT_EQ(verify["outcome"].toString(), "done");
    EXPECT_EQ(verify["errors"].toInt(), 1);
    EXPECT_EQ(verify["differences"].toArray(), QJsonArray{0xEC13});
    EXPECT_EQ(verify["from"].toInteger(), 0xEC00);
    // The load covers EC00 to EC3F, but verify still reads up to F9FF.
    EXPECT_EQ(verify["to"].toInteger(), 0xF9FF) << "verify reads the whole range";
    QJsonObject load = results["load"].toObject();
    EXPECT_EQ(load["outcome"].toString(), "done");
    EXPECT_EQ(load["from"].toInteger(), 0xEC00);
    EXPECT_EQ(load["to"].toInteger(), 0xEC3F);
    EXPECT_FALSE(load["duplicate"].toBool());
    EXPECT_FALSE(load["partial"].toBool());

    // A program that fails on its second page.
    int words = 0;
    // Same failure as above: the 37th matching command fails, so EC00 to EC3F is done and EC40 is
    // partly written.
    prepare = [&words](SimProgramWindow& w) {
        w.setReplyHook([&words](const SimProgramWindow::Command& c, std::optional<SimProgramWindow::Reply>& reply) {
            if (c.c1 == 13 && ++words == 32 + 5)
                reply.reset();
        });
    };
    const QString longer = writeHex(dir, "long.hex", 0xEC00, codeBytes(0x100));
    r = firmware({"program", longer, "--force"});
    EXPECT_EQ(r.code, 1);
    const QJsonObject program = r.json["results"].toObject()["program"].toObject();
    EXPECT_EQ(program["outcome"].toString(), "comms_error");
    EXPECT_EQ(program["reason"].toString(), "Comms. error");
    EXPECT_EQ(program["from"].toInteger(), 0xEC00);
    EXPECT_EQ(program["to"].toInteger(), 0xEC3F);
    EXPECT_EQ(program["partly_written"].toInteger(), 0xEC40);
    EXPECT_FALSE(r.json["results"].toObject().contains("verify")) << "no verify after a failed program";

    // An upload of a blank range, and a file refused by its line.
    prepare = nullptr;
    // 0xFF throughout, which the upload reports as BLANK, with non_blank_from null.
    for (int a = 0xEC40; a < 0xEC80; ++a)
        memory[static_cast<std::size_t>(a)] = 0xFF;
    r = firmware({"upload", dir.filePath("blank.hex"), "--from", "EC40", "--to", "EC7F"});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    const QJsonObject upload = r.json["results"].toObject()["upload"].toObject();
    EXPECT_EQ(upload["outcome"].toString(), "done");
    EXPECT_EQ(upload["from"].toInteger(), 0xEC40);
    EXPECT_EQ(upload["to"].toInteger(), 0xEC7F);
    EXPECT_TRUE(upload["non_blank_from"].isNull());
    EXPECT_EQ(r.json["status"].toString(), "Upload done. Range is BLANK.");

    // The file's checksum is wrong, so load fails with no range to report.
    r = firmware({"load", writeText(dir, "bad.hex", ":03EC000012345676\n")});
    EXPECT_EQ(r.code, 1);
    load = r.json["results"].toObject()["load"].toObject();
    EXPECT_EQ(load["outcome"].toString(), "illegal_format");
    EXPECT_EQ(load["reason"].toString(), "Illegal HEX file format");
    EXPECT_TRUE(load["from"].isNull());
}

// A file that cannot be read is named with the reason.
TEST_F(CliFixture, AnUnreadableFileIsNamedWithTheReason)
{
    const CliRun missing = firmware({"program", dir.filePath("absent.hex")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(lastErrLine(missing), "Cannot open file: " + dir.filePath("absent.hex").toUtf8() + ": no such file");
    // A folder named like a hex file, to reach the not-a-regular-file case.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.hex"));
    const CliRun folder = firmware({"load", dir.filePath("folder.hex")});
    EXPECT_EQ(lastErrLine(folder), "Cannot open file: " + dir.filePath("folder.hex").toUtf8() + ": not a regular file");
}

TEST_F(CliFixture, BadUsageIsExitTwo)
{
    // Unknown command, missing or extra file, a value missing for --from, a three-digit address,
    // an address past F9FF or with a non-hex digit, options that do not belong to the command,
    // --from after --to, --from past ME, and empty or blank file names. The test expects each to
    // give exit 2 with something on stderr.
    const QList<QStringList> cases{{},
                                   {"flash", "fw.hex"},
                                   {"load"},
                                   {"load", "a.hex", "b.hex"},
                                   {"load", "a.hex", "--from"},
                                   {"load", "a.hex", "--from", "EC0"},
                                   {"load", "a.hex", "--to", "FC00"},
                                   {"load", "a.hex", "--to", "F9G0"},
                                   {"verify", "a.hex", "--quick"},
                                   {"verify", "a.hex", "--no-verify"},
                                   {"program", "a.hex", "--read-twice"},
                                   {"load", "a.hex", "--from", "EC40", "--to", "EC00"},
                                   {"program", "a.hex", "--from", "FA00"}, // past ME (F9FF)
                                   {"upload", ""},
                                   {"program", " "}};
    for (const QStringList& args : cases) {
        const CliRun r = firmware(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
}

// driver read: a byte spoilt on the line never reaches the file. The block is
// read again until its bytes can be trusted; a line that spoils every read
// fails the command and writes nothing.
TEST_F(CliFixture, DriverReadWritesOnlyTheDevicesOwnBytes)
{
    cfg("DP=tamarind\r\n");
    memory = buildSimImage(SimModel::Gorvane);
    // The 256 bytes at F700 as the device holds them, before any spoiling.
    const Bytes device = memoryAt(0xF700, 256);
    auto fileBytes = [this](const QString& path) {
        DriverImage image{};
        // The file is read back through the driver loader, which must accept it.
        EXPECT_EQ(LoadDriverFile(path, image), "OK");
        return Bytes(image.begin(), image.end());
    };
    int spoilt = 0;
    int times = 0;
    prepare = [&](SimProgramWindow& w) {
        w.setReplyHook([&](const SimProgramWindow::Command& c, std::optional<SimProgramWindow::Reply>& reply) {
            // The word at F704 (the gas code and the range code).
            if (c.c1 == 14 && (c.c2 >> 4) == 6 && ((c.c2 & 0x0F) << 8 | c.c3) == 0xF704 - 0xEC00 && reply
                && spoilt++ < times)
                (*reply)[0] ^= static_cast<std::uint8_t>(spoilt);
        });
    };
    // Only the first read of the block is spoilt; the test expects 2 reads and a good checksum.
    times = 1;
    CliRun r = runCli({"driver", "read", dir.filePath("once.pch")});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.json["reads"].toInt(), 2);
    EXPECT_TRUE(r.json["checksum_good"].toBool());
    EXPECT_EQ(fileBytes(dir.filePath("once.pch")), device);

    spoilt = 0;
    // Three spoilt reads, each different, and the command gives up with no file written.
    times = 3;
    r = runCli({"driver", "read", dir.filePath("never.pch")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(lastErrLine(r),
              "Read error: the driver block read differently each of 3 times; nothing loaded, the image is unchanged");
    EXPECT_FALSE(QFile::exists(dir.filePath("never.pch")));
    EXPECT_FALSE(window->programming());

    // A driver stored with a bad checksum: two reads agree, and the note stands.
    memory[0xF710] ^= 0x01;
    times = 0;
    r = runCli({"driver", "read", dir.filePath("stored.pch")});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(lastErrLine(r), "Original checksum was bad (read 2 times, the same twice: the file holds the "
                              "device's bytes as they are)");
    EXPECT_EQ(fileBytes(dir.filePath("stored.pch")), memoryAt(0xF700, 256));
}

TEST(ProgressLine, FillsTheBarInProportion)
{
    // Width 8: 32 of 64 fills 4 cells and shows 50%. The percent is right-aligned in three
    // characters.
    EXPECT_EQ(cli::progressLine("Loading EC00", 0, 64, 8), "[        ]   0% Loading EC00");
    EXPECT_EQ(cli::progressLine("Programming F000", 32, 64, 8), "[####    ]  50% Programming F000");
    EXPECT_EQ(cli::progressLine("x", 64, 64, 8), "[########] 100% x");
    // A count past the total is clamped to a full bar and 100%.
    EXPECT_EQ(cli::progressLine("x", 99, 64, 8), "[########] 100% x");
    // A total of 0 means no count is known, so only the text is shown.
    EXPECT_EQ(cli::progressLine("Auto span: searching", 5, 0, 4), "Auto span: searching") << "no count: the text alone";
}

} // namespace
