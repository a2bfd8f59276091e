#include "link/QtSerialPort.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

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
} // namespace

bool QtSerialPort::open(const QString& devicePath, int baud)
{
    if (port_.isOpen())
        port_.close();
    openError_.clear();
    port_.setPortName(devicePath);
    if (!port_.setBaudRate(baud) || !port_.setDataBits(QSerialPort::Data8) || !port_.setParity(QSerialPort::NoParity)
        || !port_.setStopBits(QSerialPort::OneStop) || !port_.setFlowControl(QSerialPort::NoFlowControl)
        || !port_.open(QIODevice::ReadWrite)) {
        openError_ = describeOpenError(port_, devicePath);
        if (port_.isOpen())
            port_.close();
        return false;
    }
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
    const char c = static_cast<char>(b);
    if (port_.write(&c, 1) != 1)
        return false;
    // Hand the byte to the driver now; the echo is read right after it.
    port_.flush();
    if (port_.bytesToWrite() > 0)
        port_.waitForBytesWritten(kWriteTimeoutMs);
    return port_.bytesToWrite() == 0;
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
    // Keep the window alive: a local event loop ends on new data or on the time-out.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&port_, &QSerialPort::readyRead, &loop, &QEventLoop::quit);
    while (!deadline.hasExpired()) {
        timer.start(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        loop.exec();
        if (auto b = takeByte())
            return b;
        if (!port_.isOpen())
            return std::nullopt;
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
