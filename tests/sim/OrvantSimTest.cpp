// orvant-sim end to end: a real pseudo-terminal opened with plain POSIX calls.

#include "FrameKit.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace simtest;

namespace {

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
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return {};
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    Bytes got;
    const auto f = encode(0, address >> 8, address & 0xFF);
    for (int i = 3; i >= 0; --i) {
        EXPECT_EQ(::write(fd, &f[static_cast<std::size_t>(i)], 1), 1);
        for (int k = 0; k < 2; ++k)
            if (auto b = readByte(fd, 2000))
                got.push_back(*b);
    }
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
    sim.start(QStringLiteral(ORVANT_SIM_EXE), {"--model", "dexilon", "--link", link});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(sim.canReadLine() || sim.waitForReadyRead(5000));
    const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
    EXPECT_TRUE(path.startsWith(QStringLiteral("/dev/"))) << qPrintable(path);
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), path);

    SimDevice reference(orvant::SimModel::Dexilon);
    const std::uint8_t hi = reference.peek(0xFFFE);
    EXPECT_EQ(readSession(link, 0xFFFE), expectedExchange(0, 0xFF, 0xFE, {hi, static_cast<std::uint8_t>(255 - hi)}));
    // A client that closes and comes back finds the device still there.
    const std::uint8_t code = reference.peek(static_cast<std::uint16_t>(hi * 256 + reference.peek(0xFFFF) + 2));
    EXPECT_EQ(readSession(path, hi * 256 + reference.peek(0xFFFF) + 2),
              expectedExchange(0, hi, reference.peek(0xFFFF) + 2, {code, static_cast<std::uint8_t>(255 - code)}));

    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the link is removed on exit";
}

TEST(OrvantSim, BadArgumentsExitWithUsage)
{
    for (const QStringList& args : {QStringList{"--model", "nonesuch"}, QStringList{}}) {
        QProcess sim;
        sim.start(QStringLiteral(ORVANT_SIM_EXE), args);
        ASSERT_TRUE(sim.waitForFinished(5000));
        EXPECT_EQ(sim.exitCode(), 2);
        EXPECT_TRUE(sim.readAllStandardError().contains("usage: orvant-sim"));
        EXPECT_TRUE(sim.readAllStandardOutput().isEmpty());
    }
}

} // namespace
