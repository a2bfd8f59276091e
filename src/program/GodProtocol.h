#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace orvant {

class Link;
class ProgramImage;

// The detector's programming protocol, carried inside ordinary device commands.
//
// Command 0x0E carries a sub-command in the high nibble of byte 2 (its low nibble
// and byte 3 are the parameters); command 0x0D writes the next word of the
// selected page. Every exchange is one link transaction (three bytes out, two
// back); nothing here retries.
//
//   code  bytes sent                      reply expected
//   0     0E 00 00                         0E F1     enter programming mode
//   1     0E 1i ii  (ii = image index)     address high, index low: page select
//   255   0D b1 b2                         word offset in page, (b1+b2) mod 256
//   4     0E 40 00                         C0 3F     first page-completion step
//   5     0E 50 00                         (any)     second page-completion step
//   6     0E 6i ii                         the word at index ii
//   7     0E 70 00                         F1 0E     leave programming mode
//
// Callers hold the link (Link::tryBegin / whenFree) for a whole command, so no
// other transaction falls between two of these.
class GodProtocol {
public:
    static constexpr int kWriteWord = 255;

    explicit GodProtocol(Link& link);

    // One programming transaction. True on failure (nothing sent correctly or no
    // reply); on success r1 and r2 hold the reply.
    bool GODCmd(int code, int p1, int p2, std::uint8_t& r1, std::uint8_t& r2);

    // "OK" when the device enters programming mode, else "Error".
    QString GetGodAck();
    // "OK" when the device leaves programming mode, else "Error".
    QString GodBye();
    // True from asking the device into programming mode (whatever its answer:
    // a reply spoilt on the line may hide that it went in) until it confirms
    // leaving it. A stop must then take it out.
    bool mayBeProgramming() const { return mayBeProgramming_; }
    // GodBye, tried again after a line fault, up to `attempts` times. A detector
    // left in programming mode does not measure, so a command that ends with it
    // must not report success. True when the device confirmed it.
    bool LeaveProgrammingMode(int attempts = 3);
    // What orvant-cli says when LeaveProgrammingMode failed.
    static QString stillProgrammingText();

    // Reads image page `page` (0..63) into data[offset .. offset+63]. "OK" or
    // "Handshake error"; on an error the words read so far are already stored.
    QString PeekPage(int page, std::span<std::uint8_t> data, int offset);
    // Writes data[offset .. offset+63] into image page `page`. "OK" or
    // "Handshake error" at the first failure (the device page may then be partly
    // written).
    QString PokePage(int page, std::span<const std::uint8_t> data, int offset);

    // The word transfer of the Prog command: every word of `page` whose first
    // location is written, as one write each. True on failure.
    bool WritePageWords(const ProgramImage& image, int page);

    // --- pausing the polling around programming work ---------------------------
    // How the protocol reaches the main window's pause control CmdRun.
    struct RunControl {
        std::function<QString()> caption;      // "Pause" while polling runs, "Resume" while paused
        std::function<void()> click;           // the CmdRun click: toggles polling and caption
        std::function<void(bool)> setEnabled;  // enables or disables CmdRun
    };
    RunControl runControl;

    // Stops the polling (when it runs) and locks the pause control.
    void PauseForGod();
    // Leaves programming mode, unlocks the pause control and toggles it.
    void ResumeAfterGod();

private:
    bool PokePageWords(std::span<const std::uint8_t> data, int offset);
    void whenLineFree(std::function<void()> job);

    Link& link_;
    bool mayBeProgramming_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Results of the protocol operations.
namespace godtext {
inline QString ok() { return QStringLiteral("OK"); }
inline QString error() { return QStringLiteral("Error"); }
inline QString handshakeError() { return QStringLiteral("Handshake error"); }
} // namespace godtext

} // namespace orvant
