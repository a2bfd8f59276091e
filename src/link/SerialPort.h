#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

namespace orvant {

// How a wait for a line byte passes the time. The desktop program keeps its
// window alive while it waits (a local event loop); the CLI and the tests simply
// block. Neither ever spins the processor.
enum class WaitStyle { Blocking, PumpEvents };

// The byte pipe to a detector: a real serial port, the in-process emulator or a
// scripted fake. Everything above it (frames, echoes, acknowledgements) is the
// link's business.
class SerialPort {
public:
    virtual ~SerialPort() = default;
    virtual bool open(const QString& devicePath, int baud) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool writeByte(std::uint8_t b) = 0;
    // Waits up to `ms` milliseconds for one received byte and takes exactly that byte.
    virtual std::optional<std::uint8_t> waitByte(int ms, WaitStyle style) = 0;
    // Throws away everything received and not yet taken.
    virtual void discardInput() = 0;
    // Why the last open failed, in words the technician can act on ("Permission
    // denied ..."); empty when there is nothing to add.
    virtual QString openError() const { return {}; }

    // The line's clock, and letting time pass on it. A cable runs on the steady
    // clock; a test line may keep virtual time, where a half-second time-out
    // costs nothing, so that thousands of failing exchanges can be tried.
    virtual std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::now(); }
    virtual void sleep(std::chrono::milliseconds ms, WaitStyle style) { idle(ms, style); }

    // Waits `ms` on the wall clock without spinning: a local event loop when the
    // style pumps events (and there is an application), else a plain sleep.
    static void idle(std::chrono::milliseconds ms, WaitStyle style)
    {
        if (ms.count() <= 0)
            return;
        if (style == WaitStyle::PumpEvents && QCoreApplication::instance()) {
            QEventLoop loop;
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            std::this_thread::sleep_for(ms);
        }
    }
};

} // namespace orvant
