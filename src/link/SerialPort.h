#pragma once

#include <QString>

#include <cstdint>
#include <optional>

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
};

} // namespace orvant
