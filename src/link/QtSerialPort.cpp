#include "link/QtSerialPort.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#include <unistd.h>
#endif

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace orvant {

namespace {
constexpr int kWriteTimeoutMs = 200;

// Why a port would not open, with what the technician can do about it.
QString describeOpenError(const QSerialPort& port, const QString& devicePath)
{
    QString reason = port.errorString();
    switch (port.error()) {
    case QSerialPort::PermissionError: {
        // On Linux the serial devices belong to a group (dialout, uucp, ...) whose
        // members may open them; the port may also be held by another program.
        const QString group = QFileInfo(devicePath).group();
        reason += QStringLiteral(". The port may be in use by another program");
        if (!group.isEmpty() && group != QLatin1String("root"))
            reason += QStringLiteral(", or your user is not in the port's group %1: add it with "
                                     "\"sudo usermod -aG %1 $USER\" and log in again")
                          .arg(group);
        else
            reason += QStringLiteral(", or your user may not open it (on Linux serial ports usually belong to "
                                     "the group dialout: \"sudo usermod -aG dialout $USER\", then log in again)");
        break;
    }
    case QSerialPort::DeviceNotFoundError:
        reason += QStringLiteral(" (no such device: is the adapter plugged in, and is the port name right?)");
        break;
    default:
        break;
    }
    return reason;
}

// A USB serial adapter passes what it receives to the host when its packet is
// full or its latency timer runs out (16 ms by default on the common chips).
// The device answers every line byte with an echo and an acknowledgement the
// client must see before it sends the next byte, so each round trip would wait
// out that timer: a read could take twice as long as the line needs. Asking the
// driver for low latency makes it set the timer to its shortest (1 ms on FTDI
// adapters). A driver that knows no such setting (a pseudo-terminal, some
// adapters) refuses, and the port works as it is.
bool requestLowLatency([[maybe_unused]] QSerialPort& port)
{
#ifdef Q_OS_LINUX
    const int fd = port.handle();
    serial_struct serial{};
    if (fd < 0 || ::ioctl(fd, TIOCGSERIAL, &serial) != 0)
        return false;
    if ((serial.flags & ASYNC_LOW_LATENCY) != 0)
        return true;
    serial.flags |= ASYNC_LOW_LATENCY;
    return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
#else
    return false;
#endif
}
} // namespace

bool QtSerialPort::open(const QString& devicePath, int baud)
{
    if (port_.isOpen())
        port_.close();
    openError_.clear();
    lowLatency_ = false;
    port_.setPortName(devicePath);
    if (!port_.setBaudRate(baud) || !port_.setDataBits(QSerialPort::Data8) || !port_.setParity(QSerialPort::NoParity)
        || !port_.setStopBits(QSerialPort::OneStop) || !port_.setFlowControl(QSerialPort::NoFlowControl)
        || !port_.open(QIODevice::ReadWrite)) {
        openError_ = describeOpenError(port_, devicePath);
        if (port_.isOpen())
            port_.close();
        return false;
    }
    lowLatency_ = requestLowLatency(port_);
    port_.clear(QSerialPort::AllDirections);
    return true;
}

void QtSerialPort::close()
{
    if (port_.isOpen())
        port_.close();
}

bool QtSerialPort::isOpen() const
{
    return port_.isOpen();
}

bool QtSerialPort::writeByte(std::uint8_t b)
{
#ifdef Q_OS_UNIX
    // Straight to the driver. Through QSerialPort's write buffer every byte
    // would switch its write notifier on and off again, each switch waking the
    // event dispatcher: three or four system calls more for every byte, and a
    // transaction is four bytes each waited for on its own.
    const int fd = port_.handle();
    QDeadlineTimer deadline(kWriteTimeoutMs);
    for (;;) {
        const ssize_t n = ::write(fd, &b, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n >= 0 || errno != EAGAIN || deadline.hasExpired())
            return false;
        // The driver's buffer is full (a line far slower than ours): wait for room.
        pollfd room{fd, POLLOUT, 0};
        ::poll(&room, 1, static_cast<int>(deadline.remainingTime()));
    }
#else
    const char c = static_cast<char>(b);
    if (port_.write(&c, 1) != 1)
        return false;
    // Hand the byte to the driver now; the echo is read right after it.
    port_.flush();
    if (port_.bytesToWrite() > 0)
        port_.waitForBytesWritten(kWriteTimeoutMs);
    return port_.bytesToWrite() == 0;
#endif
}

std::optional<std::uint8_t> QtSerialPort::takeByte()
{
    char c = 0;
    if (port_.bytesAvailable() > 0 && port_.read(&c, 1) == 1)
        return static_cast<std::uint8_t>(c);
    return std::nullopt;
}

std::optional<std::uint8_t> QtSerialPort::waitByte(int ms, WaitStyle style)
{
    if (!port_.isOpen())
        return std::nullopt;
    if (auto b = takeByte())
        return b;
    port_.clearError();
    QDeadlineTimer deadline(ms);
    if (style == WaitStyle::Blocking) {
        // waitForReadyRead sleeps in poll(); loop only for spurious wake-ups.
        while (!deadline.hasExpired()) {
            port_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
            if (auto b = takeByte())
                return b;
            if (port_.error() != QSerialPort::NoError && port_.error() != QSerialPort::TimeoutError)
                return std::nullopt;
        }
        return std::nullopt;
    }
    // Keep the window alive: handle its events until a byte comes (the port's
    // read notifier wakes the dispatcher) or the time is up (the timer does).
    // Events are handled here rather than in a local event loop, whose quit
    // would cost one more wake-up of the dispatcher for every byte.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (auto b = takeByte())
            return b;
        if (!port_.isOpen())
            return std::nullopt;
        if (!timer.isActive() && !deadline.hasExpired())
            timer.start(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    return std::nullopt;
}

void QtSerialPort::discardInput()
{
    if (!port_.isOpen())
        return;
    port_.clear(QSerialPort::Input);
    port_.readAll();
}

} // namespace orvant
