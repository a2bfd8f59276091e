#pragma once

#include "link/SerialPort.h"

#include <deque>
#include <functional>
#include <vector>

namespace orvant::test {

// A scripted line: every byte written goes to `onWrite`, which queues what the
// "device" answers. A wait with nothing queued times out at once.
class FakePort : public SerialPort {
public:
    bool open(const QString& path, int baud) override
    {
        ++opens;
        lastPath = path;
        lastBaud = baud;
        opened = !failOpen;
        return opened;
    }
    void close() override
    {
        if (opened)
            ++closes;
        opened = false;
    }
    bool isOpen() const override { return opened; }
    bool writeByte(std::uint8_t b) override
    {
        written.push_back(b);
        if (onWrite)
            onWrite(b);
        return true;
    }
    std::optional<std::uint8_t> waitByte(int, WaitStyle) override
    {
        if (input.empty())
            return std::nullopt;
        const auto b = input.front();
        input.pop_front();
        return b;
    }
    void discardInput() override { input.clear(); }
    QString openError() const override { return failOpen ? openErrorText : QString(); }

    // A device that echoes, acknowledges each byte with its position (4..1)
    // and answers the whole frame with `reply`.
    void actAsDevice(std::vector<std::uint8_t> reply, std::function<std::uint8_t(int)> ack = nullptr)
    {
        position_ = 4;
        onWrite = [this, reply, ack](std::uint8_t b) {
            input.push_back(b);
            input.push_back(ack ? ack(position_) : static_cast<std::uint8_t>(position_));
            if (--position_ == 0) {
                position_ = 4;
                input.insert(input.end(), reply.begin(), reply.end());
            }
        };
    }

    bool opened = false;
    bool failOpen = false;
    QString openErrorText;
    int opens = 0;
    int closes = 0;
    int lastBaud = 0;
    QString lastPath;
    std::deque<std::uint8_t> input;
    std::vector<std::uint8_t> written;
    std::function<void(std::uint8_t)> onWrite;

private:
    int position_ = 4;
};

} // namespace orvant::test
