/*
 * Sends the detector's programming sub-commands through the link's AXCommand and checks each
 * two-byte reply against what the protocol expects. GODCmd is the only path to the line: a word
 * write goes as command 0x0D, every other code as command 0x0E. Reading or writing a page goes
 * word by word, and a page write is framed by a page select before it and two completion steps
 * after it. mayBeProgramming_ is set on asking to enter and cleared only by a confirmed leave. The
 * pause and resume helpers queue their work until the line is free and drop it if this object is
 * gone by then.
 */
#include "program/GodProtocol.h"

#include "link/Link.h"
#include "program/ProgramImage.h"

namespace orvant {

namespace {

constexpr int kCommandWord = 0x0D;
constexpr int kCommandProgram = 0x0E;

constexpr int kEnter = 0;
constexpr int kSelectPage = 1;
constexpr int kComplete1 = 4;
constexpr int kComplete2 = 5;
constexpr int kReadWord = 6;
constexpr int kLeave = 7;

// A negative offset is refused before the cast, so it cannot wrap to a huge unsigned value;
// otherwise the whole page must end within the buffer.
bool fits(std::size_t size, int offset)
{
    return offset >= 0 && static_cast<std::size_t>(offset) + ProgramImage::kPageSize <= size;
}

} // namespace

GodProtocol::GodProtocol(Link& link) : link_(link) {}

bool GodProtocol::GODCmd(int code, int p1, int p2, std::uint8_t& r1, std::uint8_t& r2)
{
    Link::Reply reply{};
    Status status = kFail;
    // For command 0x0E the code fills the high nibble and only p1's low nibble survives: code 6
    // with p1 1 sends 0x61.
    if (code == kWriteWord)
        status = link_.AXCommand(kCommandWord, p1, p2, reply);
    else
        status = link_.AXCommand(kCommandProgram, code * 16 + p1 % 16, p2, reply);
    // The convention is inverted (true means failure), and on failure r1 and r2 keep whatever the
    // caller put in them.
    if (status != kOk)
        return true;
    r1 = reply[1];
    r2 = reply[2];
    return false;
}

QString GodProtocol::GetGodAck()
{
    std::uint8_t r1 = 0;
    std::uint8_t r2 = 0;
    // This is set before sending, so a lost or spoilt reply still leaves it true.
    mayBeProgramming_ = true;
    if (GODCmd(kEnter, 0, 0, r1, r2) || r1 != 0x0E || r2 != 0xF1)
        return godtext::error();
    return godtext::ok();
}

QString GodProtocol::GodBye()
{
    std::uint8_t r1 = 0;
    std::uint8_t r2 = 0;
    if (GODCmd(kLeave, 0, 0, r1, r2) || r1 != 0xF1 || r2 != 0x0E)
        return godtext::error();
    // This is cleared only after both reply bytes matched.
    mayBeProgramming_ = false;
    return godtext::ok();
}

bool GodProtocol::LeaveProgrammingMode(int attempts)
{
    // With zero or fewer attempts nothing is sent and the result is false.
    for (int i = 0; i < attempts; ++i)
        if (GodBye() == godtext::ok())
            return true;
    return false;
}

QString GodProtocol::stillProgrammingText()
{
    return QStringLiteral("The device did not confirm leaving programming mode and may not be measuring: "
                          "run the command again, or switch the detector off and on");
}

QString GodProtocol::PeekPage(int page, std::span<std::uint8_t> data, int offset)
{
    if (page < 0 || page >= ProgramImage::kPages || !fits(data.size(), offset))
        return godtext::handshakeError();
    for (int i = 0; i < ProgramImage::kPageSize; i += 2) {
        // With a 64-byte page, page 5 and i = 8 give index 328, which is sent as 1 and 72.
        const int index = ProgramImage::kPageSize * page + i;
        std::uint8_t r1 = 0;
        std::uint8_t r2 = 0;
        if (GODCmd(kReadWord, index / 256, index % 256, r1, r2))
            return godtext::handshakeError();
        data[static_cast<std::size_t>(offset + i)] = r1;
        data[static_cast<std::size_t>(offset + i + 1)] = r2;
    }
    return godtext::ok();
}

QString GodProtocol::PokePage(int page, std::span<const std::uint8_t> data, int offset)
{
    if (page < 0 || page >= ProgramImage::kPages || !fits(data.size(), offset))
        return godtext::handshakeError();
    const int base = ProgramImage::kPageSize * page;
    std::uint8_t r1 = 0;
    std::uint8_t r2 = 0;
    // The high byte is checked against the device address that IndexToAddress gives for the page,
    // and the low byte against the index's own low byte.
    if (GODCmd(kSelectPage, base / 256, base % 256, r1, r2) || r1 != IndexToAddress(base) / 256
        || r2 != base % 256)
        return godtext::handshakeError();
    if (PokePageWords(data, offset))
        return godtext::handshakeError();
    if (GODCmd(kComplete1, 0, 0, r1, r2) || r1 != 0xC0 || r2 != 0x3F)
        return godtext::handshakeError();
    if (GODCmd(kComplete2, 0, 0, r1, r2))
        return godtext::handshakeError();
    return godtext::ok();
}

bool GodProtocol::PokePageWords(std::span<const std::uint8_t> data, int offset)
{
    for (int i = 0; i < ProgramImage::kPageSize; i += 2) {
        const std::uint8_t b1 = data[static_cast<std::size_t>(offset + i)];
        const std::uint8_t b2 = data[static_cast<std::size_t>(offset + i + 1)];
        std::uint8_t r1 = 0;
        std::uint8_t r2 = 0;
        // r1 must echo the word's byte offset in the page and r2 the byte sum: 0xF0 and 0x20
        // expect 0x10.
        if (GODCmd(kWriteWord, b1, b2, r1, r2) || r1 != i || r2 != (b1 + b2) % 256)
            return true;
    }
    return false;
}

bool GodProtocol::WritePageWords(const ProgramImage& image, int page)
{
    for (int i = 0; i < ProgramImage::kPageSize; i += 2) {
        const int n = ProgramImage::kPageSize * page + i;
        // The device numbers the words it receives; a skipped word shows up as a
        // wrong offset in the reply to the next one.
        if (!image[n].written)
            continue;
        const std::uint8_t b1 = image[n].data;
        const std::uint8_t b2 = image[n + 1].data;
        std::uint8_t r1 = 0;
        std::uint8_t r2 = 0;
        if (GODCmd(kWriteWord, b1, b2, r1, r2) || r1 != i || r2 != (b1 + b2) % 256)
            return true;
    }
    return false;
}

void GodProtocol::whenLineFree(std::function<void()> job)
{
    // A running polling tick or programming command finishes first.
    std::weak_ptr<bool> alive = alive_;
    // The shared flag is owned only by this object, so the weak copy expires when it is destroyed
    // and the queued job is then skipped.
    link_.whenFree([alive, job = std::move(job)] {
        if (!alive.expired())
            job();
    });
}

void GodProtocol::PauseForGod()
{
    whenLineFree([this] {
        // The click happens only while the caption reads "Pause", so a poll that is already paused
        // is left paused and the control is just locked.
        if (runControl.caption && runControl.caption() == QLatin1String("Pause") && runControl.click)
            runControl.click();
        if (runControl.setEnabled)
            runControl.setEnabled(false);
    });
}

void GodProtocol::ResumeAfterGod()
{
    whenLineFree([this] {
        // GodBye's answer is not checked here, and the click that follows toggles the control
        // whatever its caption.
        GodBye();
        if (runControl.setEnabled)
            runControl.setEnabled(true);
        if (runControl.click)
            runControl.click();
    });
}

} // namespace orvant
