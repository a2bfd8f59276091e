#include "sim/PtyServer.h"

#include "sim/SimOptions.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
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

bool PtyServer::makeStopPipe(QString* error)
{
    if (::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) == 0)
        return true;
    if (error)
        *error = errnoText("pipe");
    return false;
}

bool PtyServer::start(const QString& linkPath, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!makeStopPipe(error))
        return false;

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

    return linkPath.isEmpty() || makeLink(linkPath, error);
}

bool PtyServer::makeLink(const QString& linkPath, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("--link %1: %2").arg(linkPath, why);
        return false;
    };
    const QByteArray link = QFile::encodeName(linkPath);
    const QByteArray target = QFile::encodeName(slavePath_);
    struct stat st {};
    if (::lstat(link.constData(), &st) != 0) {
        if (errno != ENOENT)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        if (::symlink(target.constData(), link.constData()) != 0)
            return fail(QStringLiteral("cannot make the link: ") + QString::fromLocal8Bit(std::strerror(errno)));
        linkPath_ = linkPath;
        return true;
    }
    // Only a link this program could have made is replaced: one to a
    // pseudo-terminal, left by a run that was killed. A file, a folder, a
    // device or a link to anything else is someone's and stays as it is.
    if (!S_ISLNK(st.st_mode))
        return fail(QStringLiteral("exists and is not a symbolic link; not replaced"));
    char old[PATH_MAX];
    const ssize_t n = ::readlink(link.constData(), old, sizeof old - 1);
    if (n < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    const QString oldTarget = QString::fromLocal8Bit(old, n);
    static const QRegularExpression pty(QStringLiteral("^/dev/pts/[0-9]+$"));
    if (!pty.match(oldTarget).hasMatch())
        return fail(QStringLiteral("is a symbolic link to %1, not to a pseudo-terminal; not replaced").arg(oldTarget));
    // A new link beside it renamed over the old one: the name never goes missing
    // and nothing that appeared there in the meantime is removed unseen.
    const QByteArray temporary = link + ".orvant-sim-" + QByteArray::number(::getpid());
    ::unlink(temporary.constData());
    if (::symlink(target.constData(), temporary.constData()) != 0)
        return fail(QStringLiteral("cannot make the link: ") + QString::fromLocal8Bit(std::strerror(errno)));
    if (::rename(temporary.constData(), link.constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(temporary.constData());
        return fail(QStringLiteral("cannot replace the old link: ") + why);
    }
    linkPath_ = linkPath;
    return true;
}

bool PtyServer::startSerial(const QString& devicePath, int baud, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("--serial %1: %2").arg(devicePath, why);
        return false;
    };
    if (!makeStopPipe(error))
        return false;
    const auto speed = serialSpeed(baud);
    if (!speed)
        return fail(QStringLiteral("no standard line speed %1").arg(baud));
    const int fd = ::open(QFile::encodeName(devicePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int why = errno;
        QString text = QString::fromLocal8Bit(std::strerror(why));
        if (why == EACCES)
            text += QStringLiteral(" (the user must be in the device's group, for example dialout)");
        return fail(text);
    }
    master_ = fd;
    slavePath_ = devicePath;
    if (!::isatty(fd))
        return fail(QStringLiteral("not a serial port"));
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // Raw 8N1, the receiver on, modem lines ignored, no flow control.
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    ::cfsetispeed(&tio, *speed);
    ::cfsetospeed(&tio, *speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    ::tcflush(fd, TCIOFLUSH);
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
            // A pseudo-terminal cannot hang up while we hold its slave open; a
            // serial port that fails (an adapter pulled out) ends the run. Either
            // way, do not spin on it.
            return 1;
        }
        flushDue();
    }
}

} // namespace orvant
