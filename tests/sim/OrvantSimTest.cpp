// orvant-sim end to end: a real pseudo-terminal opened with plain POSIX calls.

#include "FrameKit.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

using namespace simtest;

namespace {

// Waits up to ms for one byte. A time-out, a poll error or a failed read all give nothing, so a
// silent device shortens the result instead of blocking the test.
std::optional<std::uint8_t> readByte(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) != 1)
        return std::nullopt;
    std::uint8_t b = 0;
    if (::read(fd, &b, 1) != 1)
        return std::nullopt;
    return b;
}

// One client session: open the terminal, do one read, close it again.
Bytes readSession(const QString& path, int address)
{
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return {};
    // Raw mode turns off echo, canonical buffering and character translation, so frame bytes pass
    // through unchanged.
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    Bytes got;
    const auto f = encode(0, address >> 8, address & 0xFF);
    // F4 goes first, as in sendFrame. After each byte, up to two bytes are read: the echo and the
    // acknowledgement that echoesAndAcks expects.
    for (int i = 3; i >= 0; --i) {
        EXPECT_EQ(::write(fd, &f[static_cast<std::size_t>(i)], 1), 1);
        for (int k = 0; k < 2; ++k)
            if (auto b = readByte(fd, 2000))
                got.push_back(*b);
    }
    // The two reply bytes: the value and 255 minus the value.
    for (int k = 0; k < 2; ++k)
        if (auto b = readByte(fd, 2000))
            got.push_back(*b);
    ::close(fd);
    return got;
}

TEST(OrvantSim, ServesFramesOnAPseudoTerminal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("com1"));
    QProcess sim;
    // ORVANT_SIM_EXE is a build-time macro holding the emulator's executable path.
    sim.start(QStringLiteral(ORVANT_SIM_EXE), {"--model", "dexilon", "--link", link});
    ASSERT_TRUE(sim.waitForStarted(5000));
    // The first line on standard output is the pseudo-terminal's path. canReadLine covers a line
    // already buffered before waitForReadyRead would be called.
    ASSERT_TRUE(sim.canReadLine() || sim.waitForReadyRead(5000));
    const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
    EXPECT_TRUE(path.startsWith(QStringLiteral("/dev/"))) << qPrintable(path);
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), path);

    // A second device of the same model, built in-process, predicts the memory the emulator will
    // return.
    SimDevice reference(orvant::SimModel::Dexilon);
    const std::uint8_t hi = reference.peek(0xFFFE);
    EXPECT_EQ(readSession(link, 0xFFFE), expectedExchange(0, 0xFF, 0xFE, {hi, static_cast<std::uint8_t>(255 - hi)}));
    // A client that closes and comes back finds the device still there.
    const std::uint8_t code = reference.peek(static_cast<std::uint16_t>(hi * 256 + reference.peek(0xFFFF) + 2));
    // The second session opens the terminal path directly, not the link. Its address is built from
    // the bytes at 0xFFFE and 0xFFFF plus 2, so the expected reply also comes from the reference
    // device.
    EXPECT_EQ(readSession(path, hi * 256 + reference.peek(0xFFFF) + 2),
              expectedExchange(0, hi, reference.peek(0xFFFF) + 2, {code, static_cast<std::uint8_t>(255 - code)}));

    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    // A normal shutdown after terminate must remove the link the emulator created.
    EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the link is removed on exit";
}

TEST(OrvantSim, BadArgumentsExitWithUsage)
{
    // Covers an unknown model, no arguments at all, and an unknown option. Each must exit with 2,
    // write exactly one stderr line that points to --help, and write nothing to standard output.
    for (const QStringList& args : {QStringList{"--model", "nonesuch"}, QStringList{}, QStringList{"--model=axilon", "--bogus"}}) {
        SCOPED_TRACE(qPrintable(args.join(' ')));
        QProcess sim;
        sim.start(QStringLiteral(ORVANT_SIM_EXE), args);
        ASSERT_TRUE(sim.waitForFinished(5000));
        EXPECT_EQ(sim.exitCode(), 2);
        const QByteArray err = sim.readAllStandardError();
        EXPECT_TRUE(err.startsWith("orvant-sim: ")) << err.constData();
        EXPECT_TRUE(err.endsWith("(see orvant-sim --help)\n")) << err.constData();
        EXPECT_EQ(err.count('\n'), 1) << err.constData();
        EXPECT_TRUE(sim.readAllStandardOutput().isEmpty());
    }
    QProcess version;
    version.start(QStringLiteral(ORVANT_SIM_EXE), {"--version"});
    ASSERT_TRUE(version.waitForFinished(5000));
    EXPECT_EQ(version.exitCode(), 0);
    // The version text is compiled in from ORVANT_VERSION.
    EXPECT_EQ(version.readAllStandardOutput(), QByteArray("orvant-sim " ORVANT_VERSION "\n"));
}

// --link replaces only a link to a pseudo-terminal (one a killed run left);
// whatever else stands at the path is kept, and the error names the path.
TEST(OrvantSim, LinkReplacesOnlyItsOwnKindOfLink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("notes.txt");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    const QString folder = dir.filePath("folder");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString toFile = dir.filePath("to-file");
    ASSERT_TRUE(QFile::link(file, toFile));

    // A regular file, a directory and a link to a regular file must each make the emulator exit
    // with 1 and stay as they were.
    for (const QString& path : {file, folder, toFile}) {
        SCOPED_TRACE(qPrintable(path));
        QProcess sim;
        sim.start(QStringLiteral(ORVANT_SIM_EXE), {"--model", "axilon", "--link", path});
        ASSERT_TRUE(sim.waitForFinished(5000));
        EXPECT_EQ(sim.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(sim.readAllStandardError());
        EXPECT_TRUE(err.contains("--link " + path + ": ")) << qPrintable(err);
        EXPECT_TRUE(err.contains("not replaced")) << qPrintable(err);
    }
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The link to the file still points at it, so it was neither replaced nor retargeted.
    EXPECT_EQ(QFileInfo(toFile).symLinkTarget(), QFileInfo(file).absoluteFilePath());

    // A stale link to a terminal that is gone is taken over, and removed at the end.
    const QString stale = dir.filePath("detector");
    ASSERT_TRUE(QFile::link("/dev/pts/987654", stale));
    QProcess sim;
    sim.start(QStringLiteral(ORVANT_SIM_EXE), {"--model", "axilon", "--link", stale});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(sim.canReadLine() || sim.waitForReadyRead(5000)) << sim.readAllStandardError().constData();
    const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
    EXPECT_EQ(QFileInfo(stale).symLinkTarget(), path);
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_FALSE(QFileInfo::exists(stale) || QFileInfo(stale).isSymLink());
    // Expects only notes.txt, folder and to-file; any leftover entry, including a special one,
    // raises the count.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(), 3)
        << "no temporary link left behind";
}

// --serial serves the emulator on a terminal device that someone else made:
// here one side of a pseudo-terminal pair this test holds, as a null-modem
// cable would be.
TEST(OrvantSim, ServesOnASerialDevice)
{
    // Creates a pseudo-terminal pair. The test keeps the master side, and the emulator is handed
    // the slave's name from ptsname.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString device = QString::fromLocal8Bit(::ptsname(master));
    // Raw mode on the master side, too, so bytes reach the test exactly as the emulator wrote
    // them.
    termios tio{};
    ::tcgetattr(master, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(master, TCSANOW, &tio);

    QProcess sim;
    sim.start(QStringLiteral(ORVANT_SIM_EXE), {"--model", "dexilon", "--serial", device});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(sim.canReadLine() || sim.waitForReadyRead(5000)) << sim.readAllStandardError().constData();
    // With --serial, the first output line is the given device path itself.
    EXPECT_EQ(QString::fromLocal8Bit(sim.readLine()).trimmed(), device);

    SimDevice reference(orvant::SimModel::Dexilon);
    const std::uint8_t hi = reference.peek(0xFFFE);
    const auto f = encode(0, 0xFF, 0xFE);
    Bytes got;
    // Repeats readSession's exchange, but over the master side this test holds.
    for (int i = 3; i >= 0; --i) {
        ASSERT_EQ(::write(master, &f[static_cast<std::size_t>(i)], 1), 1);
        for (int k = 0; k < 2; ++k)
            if (auto b = readByte(master, 2000))
                got.push_back(*b);
    }
    for (int k = 0; k < 2; ++k)
        if (auto b = readByte(master, 2000))
            got.push_back(*b);
    EXPECT_EQ(got, expectedExchange(0, 0xFF, 0xFE, {hi, static_cast<std::uint8_t>(255 - hi)}));

    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitCode(), 0);
    ::close(master);

    // A device that is not there is named with the system's reason.
    QProcess missing;
    // A port that cannot be opened exits with 1, unlike the 2 given for bad arguments.
    missing.start(QStringLiteral(ORVANT_SIM_EXE), {"--model", "dexilon", "--serial", "/dev/orvant-no-such-port"});
    ASSERT_TRUE(missing.waitForFinished(5000));
    EXPECT_EQ(missing.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(missing.readAllStandardError());
    // Expects the system's text for a missing file after the option and path.
    EXPECT_TRUE(err.contains("--serial /dev/orvant-no-such-port: No such file or directory")) << qPrintable(err);
}

} // namespace
