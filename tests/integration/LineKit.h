#pragma once

// The line itself, from a test's side: a firmware file to program, and a probe
// that speaks the line frame by hand to ask the emulator whether it is still in
// programming mode.

#include "HexImage.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A firmware file of `bytes` bytes from EC00, whole 16-byte records.
[[maybe_unused]] QString writeImage(const QTemporaryDir& dir, int bytes, int seed = 3)
{
    const QString path = orvant::testkit::writeHexImage(dir.filePath(QStringLiteral("fw%1.hex").arg(seed)), 0xEC00,
                                                        bytes, [seed](int a) { return a * seed + (a >> 8); });
    EXPECT_FALSE(path.isEmpty());
    return path;
}

// Speaks the line frame by hand to ask the emulator one programming question
// from outside: whether it is still in programming mode. Selecting a page is
// answered only there.
class LineProbe {
public:
    explicit LineProbe(const QString& path)
    {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd_, TCSANOW, &tio);
        ::tcflush(fd_, TCIOFLUSH);
    }
    ~LineProbe() { ::close(fd_); }
    bool open() const { return fd_ >= 0; }

    // Sends one command; its two reply bytes, or nothing when none came.
    std::optional<std::array<int, 2>> command(int c1, int c2, int c3)
    {
        const std::array<int, 4> frame{((c1 + c2 + c3) & 15) * 16 + (c1 & 12) + 1, (c1 & 3) * 64 + (c2 >> 4) * 4 + 1,
                                       (c2 & 15) * 16 + (c3 >> 6) * 4 + 1, (c3 & 63) * 4 + 1};
        for (int i = 3; i >= 0; --i) {
            const auto b = static_cast<unsigned char>(frame[static_cast<std::size_t>(i)]);
            if (::write(fd_, &b, 1) != 1 || byte(500) != b || !byte(500))
                return std::nullopt; // no echo or no acknowledgement
        }
        const auto r1 = byte(500);
        const auto r2 = r1 ? byte(500) : std::nullopt;
        if (!r2)
            return std::nullopt;
        return std::array<int, 2>{*r1, *r2};
    }
    bool inProgrammingMode() { return command(14, 0x10, 0x00).has_value(); }

private:
    std::optional<int> byte(int ms)
    {
        pollfd p{fd_, POLLIN, 0};
        unsigned char b = 0;
        if (::poll(&p, 1, ms) != 1 || ::read(fd_, &b, 1) != 1)
            return std::nullopt;
        return b;
    }
    int fd_ = -1;
};

} // namespace
