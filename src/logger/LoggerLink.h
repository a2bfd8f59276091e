#pragma once

#include "logger/LoggerRecord.h"
#include "logger/PackedTime.h"

#include <array>
#include <cstdint>

namespace orvant {

class Link;

// The logger's command set, carried over the detector's line as three-byte
// commands with two-byte replies (a page read runs on for 32 more bytes):
//
//   4  hi lo   set the record-memory pointer          reply echoes hi, lo
//   5  d1 d2   write two bytes at the pointer          reply 6 or 249 in either byte
//   7  0  0    identify                                reply 134, 121
//   7  1  0    the next word at the pointer            reply high, low
//   7  2/3/4   reset / suspend / resume                reply 6, 249
//   8  hi lo   read 32 bytes of record memory          2 bytes, then 30 bytes and a 16-bit sum
//   10 / 11    date / time word: 0, 0 reads, anything else sets it
//   12 hi lo   one byte of the logger controller      reply value, 255 - value
//
// Every operation returns true when it failed. The caller holds the line.
class LoggerLink {
public:
    explicit LoggerLink(Link& link) : link_(link) {}
    Link& link() { return link_; }

    // Addresses are 16-bit; a negative one is taken as its two's complement.
    static int address16(int address) { return (address % 65536 + 65536) % 65536; }

    // Code 12 once; the reply must be the value and its complement.
    bool ReadLoggerByte(int address, std::uint8_t& value);
    // Code 12 with up to four attempts.
    bool ReadLoggerRAM(int address, std::uint8_t& value);
    // Code 4 (the pointer must be echoed), then the word there.
    bool ReadLoggerFirst(int address, int& value);
    // Code 7/1: the word at the pointer (the pointer moves on).
    bool ReadLoggerNext(int& value);
    // Code 8: 32 bytes at `address`, checked against their 16-bit sum.
    bool ReadLoggerPage(int address, std::uint8_t* out32);
    // Two page reads: the 64 bytes from `address`.
    bool DoLoggerPageDownload(int address, RecordBytes& out);
    // Code 4 (echoed), then code 5 with the two bytes.
    bool WriteLogger(int address, int data1, int data2);

    bool Identify();      // 7/0: is a logger there?
    bool ResetLogger();   // 7/2
    bool LoggerSuspend(); // 7/3
    bool LoggerResume();  // 7/4

    // The clock's date and time words. A reading taken in the first minute of a
    // day is taken again, so a date read just before midnight is never paired
    // with a time read just after it.
    bool ReadClock(PackedDT& d);
    // Sets the date word, then the time word (neither may be 0, which reads).
    bool SetClock(const PackedDT& d);

    static constexpr int kRamAttempts = 4;

private:
    bool command(int c1, int c2, int c3, std::uint8_t& r1, std::uint8_t& r2);
    bool acked(int sub);
    bool readClockOnce(PackedDT& d);

    Link& link_;
};

} // namespace orvant
