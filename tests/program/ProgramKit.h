#pragma once

// Shared pieces of the programming tests: an emulated Gorvane with its program
// window on an open link, and HEX files written into a temporary folder.

#include "link/Link.h"
#include "program/IntelHex.h"
#include "sim/SimPort.h"
#include "sim/SimProgramWindow.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <vector>

namespace progtest {

using Bytes = std::vector<std::uint8_t>;

// The emulator on an open link, pacing off.
struct Bench {
    explicit Bench(orvant::SimModel model = orvant::SimModel::Gorvane) : port(model), link(messages)
    {
        window = orvant::installSimProgramWindow(port.device());
        link.pacing = 0;
        link.setPort(&port);
        link.setPortName("sim", "sim");
        link.OpenPort();
    }
    orvant::SimDevice& device() { return port.device(); }
    Bytes deviceBytes(int address, int count)
    {
        Bytes out;
        for (int i = 0; i < count; ++i)
            out.push_back(device().peek(static_cast<std::uint16_t>(address + i)));
        return out;
    }
    // Commands 14 received with this sub-command (high nibble of byte 2).
    int countSub(int sub) const
    {
        int n = 0;
        for (const auto& c : window->history())
            n += c.c1 == 14 && (c.c2 >> 4) == sub ? 1 : 0;
        return n;
    }
    int countWords() const
    {
        int n = 0;
        for (const auto& c : window->history())
            n += c.c1 == 13 ? 1 : 0;
        return n;
    }

    orvant::SimPort port;
    orvant::RecordedMessages messages;
    orvant::Link link;
    std::shared_ptr<orvant::SimProgramWindow> window;
};

// Bytes that look like code, some of them blank (0xFF).
inline Bytes codeBytes(int count, unsigned seed = 7)
{
    Bytes out;
    unsigned s = seed;
    for (int i = 0; i < count; ++i) {
        s = s * 1103515245u + 12345u;
        const auto b = static_cast<std::uint8_t>(s >> 16);
        out.push_back(i % 97 == 5 ? 0xFF : b);
    }
    return out;
}

// Writes the bytes at `address` as an Intel HEX file; returns its path.
inline QString writeHex(const QTemporaryDir& dir, const QString& name, int address, const Bytes& bytes)
{
    orvant::IntelHexWriter writer;
    writer.addData(address, bytes);
    const QString path = dir.filePath(name);
    writer.save(path);
    return path;
}

inline QString writeText(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
    return path;
}

} // namespace progtest
