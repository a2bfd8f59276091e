#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvant {

class SimDevice;

// The detector's side of the programming protocol over its 4 KB program window,
// device addresses 0xEC00 to 0xFBFF (window offsets 0x000 to 0xFFF).
//
// Command 14 carries a sub-command in the high nibble of its first data byte;
// the low nibble and the second data byte form a 12-bit window offset where one
// is needed. Command 13 carries one data word.
//
//   14: 0x  enter programming mode                     -> 0E F1
//   14: 1o oo  select the 64-byte page at offset o      -> address high, address low
//   13: b1 b2  the next word of the selected page       -> word number (0, 2, .. 62), (b1+b2) mod 256
//   14: 4x  first completion step                      -> C0 3F
//   14: 5x  second completion step, closes the page    -> D0 2F
//   14: 6o oo  read the word at offset o                -> byte at o, byte at o+1
//   14: 7x  leave programming mode                     -> F1 0E
//
// The device numbers the words it receives for the selected page 0, 2, 4, ...
// and stores each at that place as it arrives, so a word the programmer skipped
// shows up as a wrong number in the reply to the next one. Outside programming
// mode only "enter" and "leave" are answered; a word with no page selected, a
// 33rd word, a completion step without a page and the unused sub-commands get
// no reply at all.
class SimProgramWindow {
public:
    using Reply = std::array<std::uint8_t, 2>;
    using Peek = std::function<std::uint8_t(std::uint16_t)>;
    using Poke = std::function<void(std::uint16_t, std::uint8_t)>;

    static constexpr std::uint16_t kStart = 0xEC00;
    static constexpr int kSize = 4096;
    static constexpr int kPageSize = 64;

    // Backed by the device's 64 KB memory through its read and write access.
    SimProgramWindow(Peek peek, Poke poke);
    // Backed by a 64 KB memory array (it must outlive the window).
    explicit SimProgramWindow(std::vector<std::uint8_t>& memory);

    // One command; c1 is 13 or 14 (other codes are not ours: no reply).
    std::optional<Reply> handle(std::uint8_t c1, std::uint8_t c2, std::uint8_t c3);

    bool programming() const { return programming_; }
    // Words stored into program pages so far.
    long wordsStored() const { return wordsStored_; }
    // The page selected for writing, as a window offset.
    std::optional<int> selectedPage() const { return page_; }

    // Everything received, in order (for tests and the debugging output).
    struct Command {
        std::uint8_t c1, c2, c3;
    };
    const std::vector<Command>& history() const { return history_; }
    void clearHistory() { history_.clear(); }

    // Fault injection: called with every command and the reply the device would
    // give; it may change the reply or take it away (the device stays quiet).
    using ReplyHook = std::function<void(const Command&, std::optional<Reply>&)>;
    void setReplyHook(ReplyHook hook) { hook_ = std::move(hook); }

private:
    std::optional<Reply> programCommand(std::uint8_t c2, std::uint8_t c3);
    std::optional<Reply> writeWord(std::uint8_t b1, std::uint8_t b2);

    Peek peek_;
    Poke poke_;
    bool programming_ = false;
    std::optional<int> page_;
    int nextWord_ = 0;
    bool wordsClosed_ = false; // after the first completion step
    long wordsStored_ = 0;
    std::vector<Command> history_;
    ReplyHook hook_;
};

// Gives `device` a program window over its memory: installs command handlers 13
// and 14 and returns the window (shared with the handlers) for tests and fault
// injection.
std::shared_ptr<SimProgramWindow> installSimProgramWindow(SimDevice& device);

} // namespace orvant
