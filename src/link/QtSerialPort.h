#pragma once

#include "link/SerialPort.h"

#include <QSerialPort>

namespace orvant {

// A real serial port (or a pseudo-terminal) through QSerialPort, 8N1, no flow control.
class QtSerialPort : public SerialPort {
public:
    bool open(const QString& devicePath, int baud) override;
    void close() override;
    bool isOpen() const override;
    bool writeByte(std::uint8_t b) override;
    std::optional<std::uint8_t> waitByte(int ms, WaitStyle style) override;
    void discardInput() override;
    QString openError() const override { return openError_; }
    // Whether the driver runs the open port with low latency (asked for on
    // every open on Linux; a pseudo-terminal has no such setting).
    bool lowLatency() const { return lowLatency_; }

private:
    std::optional<std::uint8_t> takeByte();
    QSerialPort port_;
    QString openError_;
    bool lowLatency_ = false;
};

} // namespace orvant
