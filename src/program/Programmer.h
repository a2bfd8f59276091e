#pragma once

#include "program/GodProtocol.h"
#include "program/ProgramImage.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvant {

class Link;

// What the "Prog" panel shows, named after its controls. The panel copies it into
// its widgets after every step; orvant-cli prints the same texts.
struct ProgView {
    struct RangeBox {
        QString text;
        std::uint32_t back = 0xFFFFFF; // white: an address in the window; light red otherwise
    };

    QString TxtProgFile = QStringLiteral("Gorvane.hex");
    bool ChkBufClr = true;
    std::array<RangeBox, 2> TxtRange; // 0 From, 1 To
    QString LblProgSts;
    QString LblProgDup;  // "Duplicate": "Y" or empty
    QString LblProgOut;  // "Outside"
    QString LblProgPart; // "Partial"
    QString LblBufSts;
    bool CmdProgUploadEnabled = false; // CmdProg(1), only with the access code
};

// The firmware programming panel's logic: the program image, the programming range
// and the load indicators, File Load, Prog, Upload and Verify.
//
// The device commands talk to the detector directly; the caller holds the link
// for the whole command (Link::whenFree in the window, Link::tryBegin in the CLI)
// and leaves programming mode with GodBye / ResumeAfterGod when done.
class Programmer {
public:
    explicit Programmer(Link& link);
    Programmer(const Programmer&) = delete;
    Programmer& operator=(const Programmer&) = delete;

    GodProtocol& god() { return god_; }
    ProgView& view() { return view_; }
    const ProgView& view() const { return view_; }

    ProgramImage ImageBuffer;
    // Image indexes of the programming range, set only by the range boxes.
    int RangeFrom = 0;
    int RangeTo = 0;

    // A step of a long operation: the status text it shows (also put into
    // LblProgSts) and how far it has got, `done` of `total`. The window repaints
    // and lets pending events run; the CLI draws its progress bar.
    struct Progress {
        QString text;
        long done = 0;
        long total = 0;
    };
    std::function<void(const Progress&)> progress;

    // The access code that unlocks Upload.
    static bool UploadUnlocked(const QString& accessCode);

    // --- controls --------------------------------------------------------------
    // The text of range box i (0 From, 1 To) changed: cut to four characters, read
    // as a hex address; inside the window it sets the range end (white box),
    // otherwise the range end falls back to the window's edge (light red box).
    void TxtRange_Change(int i, const QString& text);
    // File Load, Upload, Prog, Verify: the command's result goes into LblProgSts,
    // then the buffer summary is rebuilt.
    void CmdProg_Click(int index);

    // --- operations ------------------------------------------------------------------
    // Loads an Intel HEX file ("hex" is added to a name without a dot) into the
    // image within the range. Returns "File load done. Loaded EC00 - F9FF" (or
    // "... No data in range."), "Cannot open file" or "Illegal HEX file format".
    QString LoadHexFile(const QString& fileName);
    // After "Cannot open file": the file's path and why ("fw.hex: no such
    // file"); after "Illegal HEX file format": the path, the line and what is
    // wrong with it ("fw.hex: line 12: record checksum wrong"). For the tooltip
    // and the command line; empty after any other result.
    const QString& fileProblem() const { return fileProblem_; }
    // Rebuilds LblBufSts from the image.
    void ShowBufferStatus();

    // "Program done", "No device response" or "Comms. error"; with nothing loaded
    // in the pages of the range it writes nothing and says so.
    QString ProgramDevice();
    // "Upload done. Range is BLANK." / "Upload done. Non-blank EC00 - F9FF",
    // "No device response" or "Comms. error"; the words read stay in the image.
    QString UploadDevice();
    // "Verify done. Errors: n", "No device response" or "Comms. error".
    QString VerifyDevice();
    // Each of the three stops at the next transaction boundary once the link is
    // asked to (Quit, Ctrl-C): Prog between pages, Upload and Verify between
    // words. It then takes the device out of programming mode and returns
    // "Stopped: EC00 to EE3F programmed, the rest not" (or "uploaded", "verified
    // with n errors", "nothing programmed"), the same account also going to
    // Link::noteStopped. stopped() tells whether the last command ended so.
    bool stopped() const { return stopped_; }
    // After a stop or a "Comms. error": what the command did and did not do,
    // in the same words ("EC00 to EC3F programmed, the page at EC40 may be
    // partly written, the rest not"). Empty after any other result.
    const QString& account() const { return account_; }

    // Errors counted by the last Verify (also when it ended early), and the
    // image indexes where the device differed, in address order.
    int verifyErrors() const { return verifyErrors_; }
    const std::vector<int>& differences() const { return differences_; }

private:
    void show(const QString& text, long done, long total);
    bool inRange(int index) const { return RangeFrom <= index && index <= RangeTo; }
    // What was done: image indexes first..last (first < 0: nothing), and the
    // page starting at `partly` left part written (< 0: none). Kept in account_.
    QString describe(const QString& done, int first, int last, int partly);
    // A failed transaction: the account, and "Comms. error".
    QString failed(const QString& done, int first, int last, int partly);
    // The stop: out of programming mode (when the device may be in it), and the
    // account of what was done.
    QString stop(const QString& done, int first, int last);

    Link& link_;
    GodProtocol god_;
    bool stopped_ = false;
    ProgView view_;
    int verifyErrors_ = 0;
    std::vector<int> differences_;
    QString fileProblem_;
    QString account_;
};

// Status texts of the panel commands.
namespace progtext {
inline QString noResponse() { return QStringLiteral("No device response"); }
inline QString commsError() { return QStringLiteral("Comms. error"); }
inline QString cannotOpen() { return QStringLiteral("Cannot open file"); }
inline QString programDone() { return QStringLiteral("Program done"); }
// Prog refused: nothing loaded in the pages of the range.
inline QString nothingToProgram() { return QStringLiteral("Nothing loaded in range: nothing programmed"); }
} // namespace progtext

} // namespace orvant
