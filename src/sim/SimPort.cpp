/*
 * Adapts a SimDevice to the SerialPort interface, so the link layer talks to the emulator as it
 * would to a cable. Each written byte goes straight into the device, stamped with the simulated
 * clock's current time. waitByte polls the device's output queue and, between polls, idles until
 * the earlier of its own deadline and the device's next due byte. It idles either by sleeping or
 * by running a local Qt event loop. The open and unplugged flags gate every transfer, and close
 * drops whatever output was still queued.
 */
#include "sim/SimPort.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <thread>

namespace orvant {

SimPort::SimPort(SimModel model) : device_(model) {}

std::unique_ptr<SimPort> SimPort::create(const QString& modelName)
{
    const auto model = simModelFromName(modelName);
    if (!model)
        return nullptr;
    return std::make_unique<SimPort>(*model);
}

bool SimPort::open(const QString&, int baud)
{
    if (unplugged_)
        return false;
    // The rate goes to the device before the port counts as open, so a port reopened at another
    // baud also changes the device's line timing.
    device_.setBaud(baud);
    open_ = true;
    return true;
}

void SimPort::close()
{
    open_ = false;
    // Whatever was still on its way to us is lost with the port.
    device_.discardOutput(SimTime::max());
}

bool SimPort::writeByte(std::uint8_t b)
{
    if (!open_ || unplugged_)
        return false;
    device_.receive(b, SimClock::now());
    return true;
}

std::optional<std::uint8_t> SimPort::waitByte(int ms, WaitStyle style)
{
    // A negative timeout is clamped to zero, so a wait of -5 ms still takes one look at the output
    // queue before giving up.
    const SimTime deadline = SimClock::now() + std::chrono::milliseconds(std::max(ms, 0));
    for (;;) {
        // An event handled during a pumping wait may have closed the port.
        if (!open_ || unplugged_)
            return std::nullopt;
        const SimTime now = SimClock::now();
        if (auto b = device_.takeOutput(now))
            return b;
        if (now >= deadline)
            return std::nullopt;
        // Waking at the next byte's due time rather than on a fixed tick means a byte is taken as
        // soon as it is due, and nothing spins in between.
        SimTime wake = deadline;
        if (const auto due = device_.nextOutputDue())
            wake = std::min(wake, *due);
        idleUntil(wake, style);
    }
}

void SimPort::discardInput()
{
    device_.discardOutput(SimClock::now());
}

void SimPort::idleUntil(SimTime until, WaitStyle style)
{
    if (style == WaitStyle::PumpEvents && QCoreApplication::instance()) {
        // Round up so the loop never wakes before the byte is due.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - SimClock::now());
        if (left.count() <= 0)
            return;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        // The count is capped at 2^30 ms so that a far-off deadline fits the int; if the timer
        // fires early, waitByte's loop simply idles again.
        timer.start(static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
        loop.exec();
        return;
    }
    std::this_thread::sleep_until(until);
}

} // namespace orvant
