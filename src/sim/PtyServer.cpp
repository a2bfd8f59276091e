#include "sim/PtyServer.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace orvant {

namespace {

QString errnoText(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

PtyServer::PtyServer(SimDevice& device) : device_(device) {}

PtyServer::~PtyServer()
{
    if (!linkPath_.isEmpty()) {
        // Remove the link only if it still leads to our terminal.
        if (QFileInfo(linkPath_).symLinkTarget() == QFileInfo(slavePath_).absoluteFilePath())
            ::unlink(QFile::encodeName(linkPath_).constData());
    }
    closeFd(master_);
    closeFd(slave_);
    closeFd(stopPipe_[0]);
    closeFd(stopPipe_[1]);
}

bool PtyServer::start(const QString& linkPath, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail(errnoText("pipe"));

    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        return fail(errnoText("posix_openpt"));
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        return fail(errnoText("grantpt/unlockpt"));
    char name[256];
    if (::ptsname_r(master_, name, sizeof name) != 0)
        return fail(errnoText("ptsname"));
    slavePath_ = QString::fromLocal8Bit(name);

    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0)
        return fail(errnoText("open slave"));
    termios tio{};
    if (::tcgetattr(slave_, &tio) != 0)
        return fail(errnoText("tcgetattr"));
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B2400);
    ::cfsetospeed(&tio, B2400);
    if (::tcsetattr(slave_, TCSANOW, &tio) != 0)
        return fail(errnoText("tcsetattr"));
    const int flags = ::fcntl(master_, F_GETFL);
    if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail(errnoText("fcntl"));

    if (!linkPath.isEmpty()) {
        const QByteArray link = QFile::encodeName(linkPath);
        // An old link (from a run that was killed) is replaced; anything else is left alone.
        const QFileInfo existing(linkPath);
        if (existing.isSymLink())
            ::unlink(link.constData());
        if (::symlink(name, link.constData()) != 0)
            return fail(errnoText("symlink"));
        linkPath_ = linkPath;
    }
    return true;
}

void PtyServer::stop()
{
    const char c = 'x';
    [[maybe_unused]] const ssize_t n = ::write(stopPipe_[1], &c, 1);
}

void PtyServer::flushDue()
{
    while (auto b = device_.takeOutput(SimClock::now())) {
        const std::uint8_t v = *b;
        // Nobody reading and the terminal's buffer full: the byte is lost, as
        // it would be on a serial line with nothing attached.
        [[maybe_unused]] const ssize_t n = ::write(master_, &v, 1);
    }
}

int PtyServer::run()
{
    if (master_ < 0)
        return 1;
    for (;;) {
        // Sleep until the next output byte is due, to the microsecond: with
        // line timing on, a wake-up rounded to whole milliseconds would add up
        // to a millisecond to every byte and distort the line's pace.
        timespec timeout{};
        timespec* wait = nullptr;
        if (const auto due = device_.nextOutputDue()) {
            const auto left = std::clamp<std::chrono::nanoseconds>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(*due - SimClock::now()), std::chrono::nanoseconds(0),
                std::chrono::seconds(60));
            timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
            wait = &timeout;
        }
        pollfd fds[2] = {{master_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        const int n = ::ppoll(fds, 2, wait, nullptr);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (fds[1].revents & POLLIN)
            return 0;
        if (fds[0].revents & POLLIN) {
            std::uint8_t buf[256];
            const ssize_t got = ::read(master_, buf, sizeof buf);
            if (got < 0 && errno != EAGAIN && errno != EINTR)
                return 1;
            const SimTime now = SimClock::now();
            for (ssize_t i = 0; i < got; ++i)
                device_.receive(buf[i], now);
        } else if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            // Cannot happen while we hold the slave open; do not spin if it does.
            return 1;
        }
        flushDue();
    }
}

} // namespace orvant
