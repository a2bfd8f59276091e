/*
 * Turns the logger's command codes into exchanges over the shared Link. Most operations go through
 * command, which sends one three-byte command and hands back reply bytes 1 and 2. The caller then
 * checks those bytes against what it expects: an echo of the address, a value and its complement,
 * or the acknowledgement pair. Page reads bypass command and drive the link's send and receive
 * steps directly, so they can take the 32 bytes that follow the ordinary reply. Every method
 * returns true on failure, so calls chain with || and stop at the first failure.
 */
#include "logger/LoggerLink.h"

#include "link/Link.h"

namespace orvant {

namespace {
// kAck and kAckComplement add up to 255, the same value-and-complement pattern that code 12 uses
// for its replies.
constexpr std::uint8_t kAck = 6;
constexpr std::uint8_t kAckComplement = 249;
constexpr std::uint8_t kIdentify1 = 134;
constexpr std::uint8_t kIdentify2 = 121;
} // namespace

// Reply byte 0 is never looked at, and r1 and r2 are left untouched when the link reports an
// error.
bool LoggerLink::command(int c1, int c2, int c3, std::uint8_t& r1, std::uint8_t& r2)
{
    Link::Reply reply{};
    if (link_.AXCommand(c1, c2, c3, reply) != kOk)
        return true;
    r1 = reply[1];
    r2 = reply[2];
    return false;
}

bool LoggerLink::ReadLoggerByte(int address, std::uint8_t& value)
{
    const int a = address16(address);
    std::uint8_t r1 = 0;
    std::uint8_t r2 = 0;
    // Example: a stored value of 40 must come back as 40, 215. Any other pair counts as a failed
    // read rather than as a wrong value.
    if (command(12, a / 256, a % 256, r1, r2) || r2 != 255 - r1)
        return true;
    value = r1;
    return false;
}

bool LoggerLink::ReadLoggerRAM(int address, std::uint8_t& value)
{
    // Stops at the first good read. Because ReadLoggerByte writes value only on success, value
    // keeps what it held before when all attempts fail.
    for (int attempt = 0; attempt < kRamAttempts; ++attempt)
        if (!ReadLoggerByte(address, value))
            return false;
    return true;
}

bool LoggerLink::ReadLoggerFirst(int address, int& value)
{
    const int a = address16(address);
    std::uint8_t r1 = 0;
    std::uint8_t r2 = 0;
    // Example: address 0x1234 must be echoed as 18, 52 before the word there is read. A wrong echo
    // fails without reading anything.
    if (command(4, a / 256, a % 256, r1, r2) || r1 != a / 256 || r2 != a % 256)
        return true;
    return ReadLoggerNext(value);
}

bool LoggerLink::ReadLoggerNext(int& value)
{
    std::uint8_t r1 = 0;
    std::uint8_t r2 = 0;
    if (command(7, 1, 0, r1, r2))
        return true;
    // The high byte comes first: r1 2 and r2 10 give 522.
    value = r1 * 256 + r2;
    return false;
}

bool LoggerLink::ReadLoggerPage(int address, std::uint8_t* out32)
{
    const int a = address16(address);
    link_.commandBuffer[1] = 8;
    link_.commandBuffer[2] = static_cast<std::uint8_t>(a / 256);
    link_.commandBuffer[3] = static_cast<std::uint8_t>(a % 256);
    // Sending the frame first throws away whatever a failed attempt left on the line.
    if (link_.SendFrame() != kOk || link_.ReceiveReply() != kOk)
        return true;
    // The first two data bytes come as the ordinary reply; they are taken out of
    // the reply buffer before the rest of the page is read into it.
    out32[0] = link_.replyBuffer[1];
    out32[1] = link_.replyBuffer[2];
    if (link_.ReceiveBytes(32) != kOk)
        return true;
    // The sum covers all 32 data bytes: the two taken from the ordinary reply plus bytes 1 to 30
    // of the second receive. Bytes 31 and 32 hold the sum, high byte first, and only its low 16
    // bits are compared.
    unsigned sum = unsigned(out32[0]) + out32[1];
    for (int i = 1; i <= 30; ++i) {
        out32[i + 1] = link_.replyBuffer[static_cast<std::size_t>(i)];
        sum += link_.replyBuffer[static_cast<std::size_t>(i)];
    }
    const unsigned check = unsigned(link_.replyBuffer[31]) * 256 + link_.replyBuffer[32];
    return (sum & 0xFFFF) != check;
}

bool LoggerLink::DoLoggerPageDownload(int address, RecordBytes& out)
{
    // The second half is read only when the first succeeded, so on failure out may hold one good
    // page; the whole record has to be read again.
    return ReadLoggerPage(address, out.data()) || ReadLoggerPage(address + 32, out.data() + 32);
}

bool LoggerLink::WriteLogger(int address, int data1, int data2)
{
    const int a = address16(address);
    std::uint8_t r1 = 0;
    std::uint8_t r2 = 0;
    if (command(4, a / 256, a % 256, r1, r2) || r1 != a / 256 || r2 != a % 256)
        return true;
    if (command(5, data1 & 0xFF, data2 & 0xFF, r1, r2))
        return true;
    // The logger's write acknowledgement counts when either byte is right.
    return !(r1 == kAck || r2 == kAckComplement);
}

bool LoggerLink::Identify()
{
    std::uint8_t r1 = 0;
    std::uint8_t r2 = 0;
    return command(7, 0, 0, r1, r2) || r1 != kIdentify1 || r2 != kIdentify2;
}

bool LoggerLink::acked(int sub)
{
    std::uint8_t r1 = 0;
    std::uint8_t r2 = 0;
    return command(7, sub, 0, r1, r2) || r1 != kAck || r2 != kAckComplement;
}

bool LoggerLink::ResetLogger()
{
    return acked(2);
}

bool LoggerLink::LoggerSuspend()
{
    return acked(3);
}

bool LoggerLink::LoggerResume()
{
    return acked(4);
}

bool LoggerLink::readClockOnce(PackedDT& d)
{
    // The date word comes from code 10 into bytes 0 and 1, and the time word from code 11 into
    // bytes 2 and 3. The time is not read if the date read failed.
    return command(10, 0, 0, d[0], d[1]) || command(11, 0, 0, d[2], d[3]);
}

bool LoggerLink::ReadClock(PackedDT& d)
{
    if (readClockOnce(d))
        return true;
    // Hour 0, minute 0: midnight may have passed between the two reads.
    if (timeWord(d) < 32)
        return readClockOnce(d);
    return false;
}

bool LoggerLink::SetClock(const PackedDT& d)
{
    std::uint8_t r1 = 0;
    std::uint8_t r2 = 0;
    // The time word is written only when the date write succeeded; a failure after the date leaves
    // the new date with the old time.
    return command(10, d[0], d[1], r1, r2) || command(11, d[2], d[3], r1, r2);
}

} // namespace orvant
