#pragma once

#include "link/ViewTypes.h"
#include "driver/DriverFile.h"
#include "driver/DriverImage.h"
#include "driver/LinGen.h"
#include "program/GodProtocol.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace orvant {

class Link;
class Messages;

// What the sensor driver wizard shows, named after its controls. The window
// copies it into its widgets after every step; orvant-cli prints the same texts.
struct DriverView {
    struct Box {
        QString text;
        Rgb back = colour::kGrey;
    };

    std::array<Box, driver::kRows> TxtPar;    // the entry boxes of the grid
    std::array<Label, driver::kRows> LblPar;  // what Check made of each row
    std::array<bool, 8> ChkReg1{};            // bit i of Option Reg1
    std::array<bool, 8> ChkReg2{};            // bit i of Option Reg2
    Label LblChkSum;
    std::array<Label, 2> LblGraph;             // 0 temperature compensation, 1 linearisation
    std::array<std::vector<GraphLine>, 2> PicGraph; // what each picture draws (nothing: grey)
    QString LblSts;
    Box TxtFile;

    // The linearisation generator.
    std::array<Box, lingen::kPoints> TxtSVIn;
    std::array<Box, lingen::kPoints> TxtSVConc;
    Box TxtInStep;
    Box TxtOutStep;
    Box TxtSV;
    std::vector<LinPlotPoint> PicSV;
};

// Peek: the driver block read from the device.
enum class ReadOutcome {
    Read,           // four pages read and confirmed: `image` is the device's block
    NoResponse,     // the device did not answer the programming handshake
    HandshakeError, // a page (or the second read of offsets 254, 255) failed
    Unconfirmed,    // no two of three whole reads agreed ("Read error")
    Stopped,        // a stop request was honoured between pages
};
struct ReadResult {
    ReadOutcome outcome = ReadOutcome::NoResponse;
    // What the wizard's status label shows: "OK", "No device response",
    // "Handshake error on page 46: nothing loaded, the image is unchanged", ...
    QString reason;
    DriverImage image{};          // the device's block; only for Read
    int reads = 0;                // whole reads of the block taken (2 or 3: one did not check out)
    std::optional<int> failedPage; // the page that failed or before which it stopped
    bool ok() const { return outcome == ReadOutcome::Read; }
    // A block read with a bad stored checksum is kept only when two reads agreed.
    bool checksumGood() const { return StoredChecksum(image) == CalcChecksum(image); }
};

// Poke: the image written into the device.
enum class InstallOutcome {
    Installed,      // all four pages acknowledged
    BadChecksum,    // refused, nothing sent: the image's stored checksum is wrong
    CheckFailed,    // refused, nothing sent: Check reports a row or a table bad
    NoResponse,     // the device did not answer the programming handshake
    HandshakeError, // a page failed; the pages before it are installed
    Stopped,        // a stop request was honoured between pages
};
// What install refuses before anything is sent. The window's Poke installs its
// image as it is (its checksum is always current); the command line refuses a
// file with a wrong checksum and one that Check reports bad unless told.
struct InstallRules {
    bool refuseBadChecksum = false;
    bool refuseBadCheck = false;
};
struct InstallResult {
    InstallOutcome outcome = InstallOutcome::NoResponse;
    // What the wizard's status label shows ("OK", "Handshake error on page 46:
    // pages 44 to 45 installed, 46 to 47 not"), or why the image was refused
    // ("Original checksum was bad", "Check: Bad Class code, Bad Y-count").
    QString reason;
    int pagesInstalled = 0;
    std::optional<int> failedPage; // the page that failed or before which it stopped
    DriverCheck check;             // the image's Check, as install judged it
    bool ok() const { return outcome == InstallOutcome::Installed; }
    bool refused() const { return outcome == InstallOutcome::BadChecksum || outcome == InstallOutcome::CheckFailed; }
};

// What a transfer that ended at `page` with `pagesDone` pages behind it did and
// did not do, as it follows the head ("Handshake error on page 46"):
// ": pages 44 to 45 installed, 46 to 47 not", ": nothing installed",
// ": nothing loaded, the image is unchanged".
QString TransferSummary(bool install, int page, int pagesDone);

// Install refuses an image before sending anything: why, or nothing when the
// image may go into the device.
[[nodiscard]] std::optional<InstallResult> InstallRefusal(const DriverImage& image, const InstallRules& rules);

// The sensor driver wizard's logic: the 256-byte driver image, its parameter grid
// with checksum and checks, driver files, Peek and Poke, and the linearisation
// generator. It talks to the device only through the programming protocol; the
// caller holds the link for a whole Peek or Poke (Link::whenFree in the window,
// Link::tryBegin in the CLI), and takes the device out of programming mode
// (GodBye) when the wizard is left.
class DriverWizard {
public:
    DriverWizard(Link& link, Messages& messages);
    DriverWizard(const DriverWizard&) = delete;
    DriverWizard& operator=(const DriverWizard&) = delete;

    DriverView& view() { return view_; }
    const DriverView& view() const { return view_; }
    const DriverImage& image() const { return image_; }
    GodProtocol& god() { return god_; }

    // A step of Peek or Poke: the text it shows in LblSts and the pages done of 4.
    // The window repaints and lets pending events run; the CLI draws its bar.
    std::function<void(const QString& text, int done, int total)> progress;

    // --- controls -----------------------------------------------------------------
    // Typing into TxtPar(r): the box turns white and the value is stored at offset
    // r + 2 (decimal, hexadecimal for the option registers, whose check boxes
    // follow), then the checksum is rewritten. A text that is not a number or
    // does not fit a byte is refused: the byte keeps its value and the box turns
    // light red; Check reports the row as bad.
    void TxtPar_Change(int row, const QString& text);
    // Check box `bit` of option register 1 or 2: the register's box gets the new
    // value in hex, which stores it.
    void ChkReg_Click(int reg, int bit, bool checked);
    // The help for row r, as a message.
    void LblParLdIn_Click(int row);
    void TxtFile_Change(const QString& text);
    // 0 Reset, 1 Import, 2 Export, 3 Check, 5 Peek, 6 Poke. Close, Find and SVGen
    // belong to the window.
    void CmdMenu_Click(int index);

    // --- the image and the grid ---------------------------------------------------
    void ResetDriver();
    void CheckParameters();
    // After a load: the grid takes the image's values (a stored checksum that
    // does not match is replaced and reported), then Check.
    void ShowDriverImage();
    void UpdateChecksum();
    void MarkSaved();
    void ShowGraphStatus(int graph);

    // --- files and the device -------------------------------------------------------
    // Import (menu item 1): the file named in TxtFile into the image and the grid.
    // A file that does not load, or leaves addresses out, is refused with a
    // message and the image and grid stay as they were.
    void ImportDriverFile();
    // Export (menu item 2): the image into the file named in TxtFile; the grid
    // turns grey once written. An existing file is replaced only after Yes to
    // "File exists. Overwrite?"; a failure is a message naming the file and why.
    void ExportDriverFile();

    // Peek: reads pages 44 to 47. The block is the device's only when all four
    // were read and the bytes are its own: the block's checksum matches and its
    // two bytes outside the checksum read the same once more, or two whole
    // reads agree (a driver stored with a bad checksum). Up to three reads.
    // The wizard's image is not touched.
    [[nodiscard]] ReadResult read();
    // Poke: writes `image` into pages 44 to 47, page 44 first, unless `rules`
    // refuse it (then nothing is sent). Pages written stay written.
    [[nodiscard]] InstallResult install(const DriverImage& image, const InstallRules& rules = {});

    // The window's Peek and Poke at their edge: read() into the image, install()
    // of the image. The status text: "OK", "No device response", "Handshake
    // error", "Read error" (no two reads agreed) or "Stopped".
    QString ReadDriver();
    QString InstallDriver();
    // Whole reads of the block the last Peek took (2 or 3: a read did not check out).
    int readsTaken() const { return reads_; }
    // The last Peek or Poke in full: which page failed or where it stopped, and
    // what was and was not transferred ("Handshake error on page 46: pages 44 to
    // 45 installed, 46 to 47 not").
    const QString& transferText() const { return transferText_; }
    int pagesTransferred() const { return pagesDone_; }

    // --- the linearisation generator --------------------------------------------------
    // 0 Clear, 1 Step, 2 Gen, 3 Apply (4 Cancel hides the frame in the window).
    void CmdSVGen_Click(int index);
    // A generator box typed into (the box turns white again after a refusal).
    void TxtSV_Change(const QString& text);
    void TxtSVIn_Change(int i, const QString& text);
    void TxtSVConc_Change(int i, const QString& text);
    void TxtInStep_Change(const QString& text);
    void TxtOutStep_Change(const QString& text);
    const LinTable& lastTable() const { return table_; }

private:
    InstallResult installPages(const DriverImage& image);
    static constexpr int kReadAttempts = 3;

    enum class Transfer { Done, Failed, Stopped };
    void show(const QString& text, int done);
    // The four pages into the device (install) or into `block`. On a failure
    // or a stop, `reason` says what was and was not done and `page` where.
    Transfer transferPages(bool install, DriverImage& block, QString& reason, int& page);
    // Reads offsets 254 and 255 once more; nothing when the read failed.
    std::optional<std::array<std::uint8_t, 2>> readTail();
    // The grid after a Peek or Poke: its status label and what the result leaves.
    void showRead(const ReadResult& result);
    void showInstall(const InstallResult& result);
    void setRegisterBoxes(int row, int value);

    Link& link_;
    Messages& messages_;
    GodProtocol god_;
    DriverImage image_{};
    DriverView view_;
    LinTable table_;
    QString transferText_;
    int pagesDone_ = 0;
    int reads_ = 0;
};

} // namespace orvant
