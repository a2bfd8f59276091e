#pragma once

// A firmware file for the tests and benchmarks that drive whole programs:
// bytes from an address, written as Intel HEX by the program's own writer
// (records of 16 bytes on 16-byte boundaries, CR LF, the end-of-file record).

#include "program/IntelHex.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace orvant::testkit {

// Writes `count` bytes from `address` into `path`, the byte at address a being
// byteAt(a) (taken modulo 256). The path, or empty when it could not be written.
inline QString writeHexImage(const QString& path, int address, int count, const std::function<int(int)>& byteAt)
{
    std::vector<std::uint8_t> bytes;
    for (int a = address; a < address + count; ++a)
        bytes.push_back(static_cast<std::uint8_t>(byteAt(a) & 0xFF));
    IntelHexWriter writer;
    writer.addData(address, bytes);
    return writer.save(path) ? path : QString();
}

} // namespace orvant::testkit
