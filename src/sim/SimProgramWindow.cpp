/*
 * Emulates the detector's side of the program-window protocol. handle logs each command, sends
 * code 13 to writeWord and code 14 to programCommand, and then lets the optional reply hook change
 * or drop the reply. programCommand answers enter and leave at any time but every other
 * sub-command only in programming mode. Select sets the page and restarts the word numbering; the
 * completion steps first close the page to words and then clear it. installSimProgramWindow hooks
 * both codes into a SimDevice and reports each stored word to the device's write count.
 */
#include "sim/SimProgramWindow.h"

#include "sim/SimDevice.h"

namespace orvant {

namespace {

constexpr std::uint8_t kWordCommand = 13;
constexpr std::uint8_t kProgramCommand = 14;

enum Sub : int { Enter = 0, Select = 1, Complete1 = 4, Complete2 = 5, ReadWord = 6, Leave = 7 };

std::uint8_t hi(int v)
{
    return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

std::uint8_t lo(int v)
{
    return static_cast<std::uint8_t>(v & 0xFF);
}

} // namespace

SimProgramWindow::SimProgramWindow(Peek peek, Poke poke) : peek_(std::move(peek)), poke_(std::move(poke)) {}

SimProgramWindow::SimProgramWindow(std::vector<std::uint8_t>& memory)
    : peek_([&memory](std::uint16_t a) { return memory[a]; }),
      poke_([&memory](std::uint16_t a, std::uint8_t v) { memory[a] = v; })
{
}

std::optional<SimProgramWindow::Reply> SimProgramWindow::handle(std::uint8_t c1, std::uint8_t c2, std::uint8_t c3)
{
    const Command command{c1, c2, c3};
    history_.push_back(command);
    std::optional<Reply> reply;
    if (c1 == kWordCommand)
        reply = writeWord(c2, c3);
    else if (c1 == kProgramCommand)
        reply = programCommand(c2, c3);
    if (hook_)
        hook_(command, reply);
    return reply;
}

std::optional<SimProgramWindow::Reply> SimProgramWindow::programCommand(std::uint8_t c2, std::uint8_t c3)
{
    const int sub = c2 >> 4;
    // Example: c2 = 0x1A and c3 = 0x40 give sub-command 1 (select) and window offset 0xA40.
    const int offset = ((c2 & 0x0F) << 8) | c3;

    switch (sub) {
    case Enter:
        // A device already in programming mode answers the same way.
        programming_ = true;
        return Reply{0x0E, 0xF1};
    case Leave:
        programming_ = false;
        // Leaving drops the selected page, so words sent after a later enter are refused until a
        // new select.
        page_.reset();
        return Reply{0xF1, 0x0E};
    default:
        break;
    }
    if (!programming_)
        return std::nullopt;

    switch (sub) {
    case Select: {
        // The offset is rounded down to its 64-byte page: offset 0xA47 selects page 0xA40, and the
        // reply is 0xEC00 + 0xA40 = 0xF640, sent as F6 40.
        const int first = offset - offset % kPageSize;
        page_ = first;
        nextWord_ = 0;
        wordsClosed_ = false;
        const int address = kStart + first;
        return Reply{hi(address), lo(address)};
    }
    case Complete1:
        if (!page_)
            return std::nullopt;
        wordsClosed_ = true;
        return Reply{0xC0, 0x3F};
    case Complete2:
        if (!page_)
            return std::nullopt;
        page_.reset();
        return Reply{0xD0, 0x2F};
    case ReadWord: {
        const int address = kStart + offset;
        // A read needs programming mode but no selected page, and it reads through peek, so it
        // sees bytes stored by earlier words.
        return Reply{peek_(static_cast<std::uint16_t>(address)), peek_(static_cast<std::uint16_t>(address + 1))};
    }
    default:
        return std::nullopt; // 2, 3 and 8..15 are not used
    }
}

std::optional<SimProgramWindow::Reply> SimProgramWindow::writeWord(std::uint8_t b1, std::uint8_t b2)
{
    // nextWord_ grows by 2 per word, so the 32nd word fills offsets 62 and 63, and a 33rd finds
    // nextWord_ at 64 and gets no reply.
    if (!programming_ || !page_ || wordsClosed_ || nextWord_ >= kPageSize)
        return std::nullopt;
    const int number = nextWord_;
    const int address = kStart + *page_ + number;
    poke_(static_cast<std::uint16_t>(address), b1);
    poke_(static_cast<std::uint16_t>(address + 1), b2);
    nextWord_ += 2;
    ++wordsStored_;
    // Example: 0x12 0xF0 sent as the third word of the page replies 4 and (0x12 + 0xF0) & 0xFF =
    // 0x02.
    return Reply{static_cast<std::uint8_t>(number), static_cast<std::uint8_t>((b1 + b2) & 0xFF)};
}

std::shared_ptr<SimProgramWindow> installSimProgramWindow(SimDevice& device)
{
    // The window works on the memory of whichever device runs the command.
    auto target = std::make_shared<SimDevice*>(&device);
    auto window = std::make_shared<SimProgramWindow>(
        [target](std::uint16_t a) { return (*target)->peek(a); },
        [target](std::uint16_t a, std::uint8_t v) { (*target)->poke(a, v); });
    for (const std::uint8_t code : {kWordCommand, kProgramCommand}) {
        device.setCommandHandler(code, [window, target, code](SimDevice& d, std::uint8_t c2, std::uint8_t c3, SimTime) {
            *target = &d;
            std::vector<std::uint8_t> out;
            const long stored = window->wordsStored();
            if (const auto reply = window->handle(code, c2, c3))
                out.assign(reply->begin(), reply->end());
            // Comparing the count before and after records a device write exactly when writeWord
            // stored a word, even if the hook then took the reply away.
            if (window->wordsStored() != stored)
                d.countWrite();
            return out;
        });
    }
    return window;
}

} // namespace orvant
