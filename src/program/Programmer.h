#pragma once

#include "program/GodProtocol.h"
#include "program/ProgramImage.h"

#include <QJsonArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace orvant {

class Link;

// What the "Prog" panel shows, named after its controls. The panel copies it into
// its widgets after every step; the panel's handlers below fill it from the
// typed results.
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

// The programming range as image indexes, from..to; a range with `from` above
// `to` selects nothing.
struct ImageRange {
    int from = 0;
    int to = ProgramImage::kSize - 1;
    bool contains(int index) const { return from <= index && index <= to; }
};

// Device addresses first..last (both included).
struct AddressSpan {
    long first = 0;
    long last = 0;
    bool operator==(const AddressSpan&) const = default;
};

// How Prog, Upload or Verify ended.
enum class ProgOutcome {
    Done,          // through the whole range
    NothingLoaded, // Prog: nothing loaded in the pages of the range; the device was not spoken to
    NoResponse,    // the programming-mode handshake went unanswered
    CommsError,    // a transaction failed or a reply was wrong part way
    Stopped,       // asked to stop; ended at a transaction boundary
};

// What the three device commands have in common.
struct DeviceRun {
    ProgOutcome outcome = ProgOutcome::NoResponse;
    // For any outcome but Done, the panel's words for it: "No device
    // response", "Comms. error", "Nothing loaded in range: nothing programmed",
    // "Stopped: EC00 to EE3F programmed, the rest not".
    QString reason;
    // After a stop or a comms error: what was and was not done, "EC00 to EC3F
    // programmed, the page at EC40 may be partly written, the rest not".
    QString account;
    // The addresses gone through before the end: pages written, words read.
    std::optional<AddressSpan> done;
    // After a stop: the device did not confirm leaving programming mode.
    bool stillProgramming = false;

    bool ok() const { return outcome == ProgOutcome::Done; }
};

struct ProgramResult : DeviceRun {
    // The first address of the page whose writing failed: it may be partly written.
    std::optional<long> partlyWritten;
};

struct UploadResult : DeviceRun {
    // The words read, at their image locations and marked written; after a
    // failure or a stop, those read until then.
    ProgramImage read;
    // Where the bytes read that are not blank (0xFF) lie; none: all blank.
    std::optional<AddressSpan> nonBlank;
};

struct VerifyResult : DeviceRun {
    // Locations that differ from the image (only written ones are compared),
    // also when the command ended early, and their device addresses in order.
    int errors = 0;
    std::vector<long> differences;
};

// How a HEX file load ended.
enum class LoadOutcome { Done, CannotOpen, IllegalFormat };

// The three load indicators: a location written twice, data at 0xFC00 or
// above, a page neither empty nor full. Only clearing the image lowers them.
struct LoadIndicators {
    bool duplicate = false;
    bool outside = false;
    bool partial = false;
};

struct LoadResult {
    LoadOutcome outcome = LoadOutcome::CannotOpen;
    // The panel's words for a failure: "Cannot open file" (with the reason
    // after ": " for a name that is no regular file of a sensible size) or
    // "Illegal HEX file format".
    QString reason;
    // The file and why: "fw.hex: no such file", "fw.hex: line 12: record
    // checksum wrong". Empty on success.
    QString problem;
    // Lowest and highest address stored by this load; none: no data in range.
    std::optional<AddressSpan> loaded;
    // The indicators after the load.
    LoadIndicators indicators;

    bool ok() const { return outcome == LoadOutcome::Done; }
};

// The firmware programming panel's logic: the program image, the programming
// range and the load indicators, File Load, Prog, Upload and Verify.
//
// The typed operations (load, program, upload, verify) take their range and
// image as arguments and return what they did. The panel's handlers
// (CmdProg_Click and the functions returning status texts) call them and copy
// the results into the view, whose texts are made in one place.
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
    ImageRange range() const { return {RangeFrom, RangeTo}; }
    const LoadIndicators& indicators() const { return indicators_; }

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

    // A range box's text (cut to four characters) read as a hex address: its
    // image index inside the window, else nothing.
    static std::optional<int> rangeIndex(const QString& text);

    // --- typed operations ----------------------------------------------------------
    // Loads an Intel HEX file ("hex" is added to a name without a dot) into
    // ImageBuffer within `range`, clearing the image and the indicators first
    // when asked to (only once the file could be read).
    [[nodiscard]] LoadResult load(const QString& fileName, ImageRange range, bool clearFirst);
    // Writes the pages of `image` whose first location lies in `range`.
    [[nodiscard]] ProgramResult program(const ProgramImage& image, ImageRange range);
    // Reads the words of `range`; ImageBuffer is not touched (see keep()).
    [[nodiscard]] UploadResult upload(ImageRange range);
    // Compares the words of `range` with the written locations of `image`.
    [[nodiscard]] VerifyResult verify(const ProgramImage& image, ImageRange range);
    // Stores the words an upload read in ImageBuffer; a location already
    // written raises Duplicate.
    void keep(const ProgramImage& read);
    // Clears the image and lowers the indicators (Outside too when asked).
    void clearImage(bool outsideToo);

    // --- the panel's controls ------------------------------------------------------
    // The text of range box i (0 From, 1 To) changed: cut to four characters, read
    // as a hex address; inside the window it sets the range end (white box),
    // otherwise the range end falls back to the window's edge (light red box).
    void TxtRange_Change(int i, const QString& text);
    // File Load, Upload, Prog, Verify: the command's result goes into LblProgSts,
    // then the buffer summary is rebuilt.
    void CmdProg_Click(int index);

    // The commands with the panel's range and "Clear buffer", returning the
    // status text: "File load done. Loaded EC00 - F9FF", "Program done",
    // "Upload done. Non-blank EC00 - F9FF", "Verify done. Errors: n" or the
    // reason of a failure. The indicators in the view follow.
    QString LoadHexFile(const QString& fileName);
    QString ProgramDevice();
    QString UploadDevice();
    QString VerifyDevice();
    // Rebuilds LblBufSts from the image.
    void ShowBufferStatus();

    // The last load that failed: the file and why, for the tooltip; empty
    // after any other result.
    const QString& fileProblem() const { return fileProblem_; }
    // Whether the last command through the panel's functions ended in a stop,
    // and its account (see DeviceRun).
    bool stopped() const { return stopped_; }
    const QString& account() const { return account_; }
    // The last complete upload through UploadDevice(): what was read.
    const std::optional<UploadResult>& lastUpload() const { return lastUpload_; }
    // Writes the words of the last complete upload as an Intel HEX file ("hex"
    // is added to a name without a dot). Empty when written, else what went
    // wrong, "<file>: <reason>"; an earlier file of that name is then left as
    // it was.
    [[nodiscard]] QString saveUpload(const QString& fileName) const;

private:
    ProgramResult programPages(const ProgramImage& image, ImageRange range);
    void show(const QString& text, long done, long total);
    // Reads the words of `range` in address order for Upload and Verify;
    // `take` gets each word's image index and its two bytes.
    void walkWords(DeviceRun& run, ImageRange range, const std::function<QString()>& doneWord,
                   const std::function<QString(int)>& progressText,
                   const std::function<void(int, std::uint8_t, std::uint8_t)>& take);
    // The account of what was done: image indexes first..last (first < 0:
    // nothing), and the page starting at `partly` left part written (< 0: none).
    static QString describe(const QString& done, int first, int last, int partly);
    // A failed transaction: the account, "Comms. error".
    static void failed(DeviceRun& run, const QString& done, int first, int last, int partly);
    // The stop: out of programming mode (when the device may be in it), and the
    // account of what was done.
    void stop(DeviceRun& run, const QString& done, int first, int last);
    void noteRun(const DeviceRun& run);
    void showIndicators();

    Link& link_;
    QJsonArray loadedFiles_; // the files loaded since the image was cleared, with their SHA-256
    GodProtocol god_;
    ProgView view_;
    LoadIndicators indicators_;
    bool stopped_ = false;
    QString fileProblem_;
    QString account_;
    std::optional<UploadResult> lastUpload_;
};

// Status texts of the panel commands.
namespace progtext {
inline QString noResponse() { return QStringLiteral("No device response"); }
inline QString commsError() { return QStringLiteral("Comms. error"); }
inline QString cannotOpen() { return QStringLiteral("Cannot open file"); }
inline QString programDone() { return QStringLiteral("Program done"); }
// Prog refused: nothing loaded in the pages of the range.
inline QString nothingToProgram() { return QStringLiteral("Nothing loaded in range: nothing programmed"); }
// The window's texts of the results, made here only: "File load done. Loaded
// EC00 - F9FF", "Program done", "Upload done. Range is BLANK.", "Verify done.
// Errors: 0"; for a failure its reason.
QString status(const LoadResult& r);
QString status(const ProgramResult& r);
QString status(const UploadResult& r);
QString status(const VerifyResult& r);
// A load indicator's caption: "Y" or empty.
QString indicator(bool raised);
// A device address as the panel writes it: "EC00".
QString address(long address);
} // namespace progtext

} // namespace orvant
