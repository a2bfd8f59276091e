#pragma once

#include "link/SerialPort.h"
#include "sim/SimDevice.h"

#include <memory>

namespace orvant {

// The in-process emulator behind --simulate: a serial port with a detector on
// the other end instead of a cable. The device path is ignored; the baud rate
// only matters when the device's line timing is switched on.
class SimPort : public SerialPort {
public:
    explicit SimPort(SimModel model);
    // nullptr for a name simModelFromName does not know.
    static std::unique_ptr<SimPort> create(const QString& modelName);

    bool open(const QString& devicePath, int baud) override;
    void close() override;
    bool isOpen() const override { return open_; }
    bool writeByte(std::uint8_t b) override;
    std::optional<std::uint8_t> waitByte(int ms, WaitStyle style) override;
    void discardInput() override;

    SimDevice& device() { return device_; }
    const SimDevice& device() const { return device_; }

    // An unplugged adapter: open fails, and an open port stops passing bytes.
    void setUnplugged(bool unplugged) { unplugged_ = unplugged; }

private:
    // Sleeps (or runs a local event loop) until `until`; never spins.
    static void idleUntil(SimTime until, WaitStyle style);

    SimDevice device_;
    bool open_ = false;
    bool unplugged_ = false;
};

} // namespace orvant
