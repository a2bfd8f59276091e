/*
 * Holds the sensor driver wizard's logic behind its view: typing, check boxes and menu items edit
 * the 256-byte image and the grid's texts and colours, and every accepted edit rewrites the
 * checksum at offsets 0 and 1. Import, Peek and the generator's Apply all end in ShowDriverImage,
 * which reports a stored checksum that does not match, pushes each byte through TxtPar_Change and
 * then runs Check. Peek and Poke move the block page by page through transferPages, which honours
 * stop requests between pages and records pagesDone_. A Poke that sends anything is logged as a
 * service record; a read only counts as loaded once it is confirmed.
 */
#include "driver/DriverWizard.h"

#include "driver/DriverFile.h"
#include "link/Link.h"
#include "link/Messages.h"

#include <algorithm>

namespace orvant {

using namespace driver;

namespace {

// Names one page or a span of pages, e.g. (44, 44) gives "page 44" and (44, 45) gives "pages 44 to
// 45".
QString pageRange(int first, int last)
{
    return first == last ? QStringLiteral("page %1").arg(first) : QStringLiteral("pages %1 to %2").arg(first).arg(last);
}

} // namespace

DriverWizard::DriverWizard(Link& link, Messages& messages) : link_(link), messages_(messages), god_(link)
{
    // ResetDriver zeroes the image and greys the grid. Only the file box and the generator boxes
    // start out white.
    ResetDriver();
    for (auto* box : {&view_.TxtFile, &view_.TxtInStep, &view_.TxtOutStep, &view_.TxtSV})
        box->back = colour::kWhite;
    for (auto& box : view_.TxtSVIn)
        box.back = colour::kWhite;
    for (auto& box : view_.TxtSVConc)
        box.back = colour::kWhite;
}

// ---------------------------------------------------------------------------
// Controls

void DriverWizard::TxtPar_Change(int row, const QString& text)
{
    // Rows outside 0..29 are ignored, so the fixed-size arrays are never indexed out of range.
    if (row < 0 || row >= kRows)
        return;
    DriverView::Box& box = view_.TxtPar[static_cast<std::size_t>(row)];
    box.text = text;
    box.back = colour::kWhite;
    // For an option register the text is parsed as hex, so "1F" stores 31. An empty box counts as
    // 0.
    const auto value = BoxValue(text, HexRow(row));
    if (!value || *value > 255) {
        // Refused: the image byte keeps what it held.
        box.back = colour::kError;
        return;
    }
    // The check boxes are set before the byte is stored, so the register's bits and its box always
    // agree after an accepted edit.
    if (HexRow(row))
        setRegisterBoxes(row, static_cast<int>(*value));
    image_[static_cast<std::size_t>(row + kRowOffset)] = static_cast<std::uint8_t>(*value);
    UpdateChecksum();
}

void DriverWizard::setRegisterBoxes(int row, int value)
{
    // Any row other than Option Reg1's row selects Reg2's boxes; only the two hex rows reach this.
    auto& boxes = row == kOptionReg1Row ? view_.ChkReg1 : view_.ChkReg2;
    for (int i = 0; i < 8; ++i)
        boxes[static_cast<std::size_t>(i)] = (value >> i & 1) != 0;
}

void DriverWizard::ChkReg_Click(int reg, int bit, bool checked)
{
    if ((reg != 1 && reg != 2) || bit < 0 || bit > 7)
        return;
    auto& boxes = reg == 1 ? view_.ChkReg1 : view_.ChkReg2;
    boxes[static_cast<std::size_t>(bit)] = checked;
    // The register is rebuilt from all eight boxes. For example, bits 0 and 3 checked give 9,
    // which goes into TxtPar_Change as two hex digits and takes the normal typing path.
    int value = 0;
    for (int i = 0; i < 8; ++i)
        value += boxes[static_cast<std::size_t>(i)] ? 1 << i : 0;
    TxtPar_Change(reg == 1 ? kOptionReg1Row : kOptionReg2Row, HexConv(value, 2));
}

void DriverWizard::LblParLdIn_Click(int row)
{
    // Rows outside the table are ignored.
    if (row >= 0 && row < kRows)
        messages_.show(ParHelp(row));
}

void DriverWizard::TxtFile_Change(const QString& text)
{
    view_.TxtFile.text = text;
    view_.TxtFile.back = colour::kWhite;
}

void DriverWizard::CmdMenu_Click(int index)
{
    // Index 4 has no case here and falls to default with the others, doing nothing.
    switch (index) {
    case 0:
        ResetDriver();
        break;
    case 1:
        ImportDriverFile();
        break;
    case 2:
        ExportDriverFile();
        break;
    case 3:
        CheckParameters();
        break;
    case 5:
        showRead(read());
        break;
    case 6:
        showInstall(install(image_));
        break;
    default:
        break;
    }
}

void DriverWizard::showRead(const ReadResult& result)
{
    reads_ = result.reads;
    transferText_ = result.reason;
    // Only a confirmed read replaces the image. On any failure the grid is redrawn from the
    // unchanged image.
    if (result.ok())
        image_ = result.image;
    view_.LblSts = result.reason;
    // Whatever the result, the grid is drawn again from the image.
    ShowDriverImage();
}

void DriverWizard::showInstall(const InstallResult& result)
{
    transferText_ = result.reason;
    view_.LblSts = result.reason;
    // The grid turns grey only when all four pages were acknowledged.
    if (result.ok())
        MarkSaved();
}

// ---------------------------------------------------------------------------
// The image and the grid

void DriverWizard::UpdateChecksum()
{
    // WriteChecksum stores the new sum in the image as well as returning it, so the label and
    // offsets 0 and 1 agree.
    const std::uint16_t sum = WriteChecksum(image_);
    view_.LblChkSum = {HexConv(sum, 4), colour::kGood};
}

void DriverWizard::MarkSaved()
{
    for (auto& box : view_.TxtPar)
        box.back = colour::kGrey;
    for (auto& label : view_.LblPar)
        label.back = colour::kGrey;
    view_.LblChkSum.back = colour::kGrey;
    for (auto& label : view_.LblGraph)
        label.back = colour::kGrey;
}

void DriverWizard::ResetDriver()
{
    // Each row goes through the typing path with an empty box, which stores 0 and whitens the box.
    // The fill below then zeroes every other offset, and MarkSaved greys the grid.
    for (int r = 0; r < kRows; ++r) {
        TxtPar_Change(r, QString());
        view_.LblPar[static_cast<std::size_t>(r)].text.clear();
    }
    image_.fill(0);
    UpdateChecksum();
    MarkSaved();
    for (std::size_t g = 0; g < 2; ++g) {
        view_.LblGraph[g].text.clear();
        view_.PicGraph[g].clear();
    }
}

void DriverWizard::CheckParameters()
{
    for (int r = 0; r < kRows; ++r) {
        const RowResult check = CheckRowText(r, view_.TxtPar[static_cast<std::size_t>(r)].text);
        // Each label is judged from the box text, not the image byte, so a refused entry shows as
        // bad even though the byte kept its old value.
        view_.LblPar[static_cast<std::size_t>(r)] = {RowCheckText(check), check.good() ? colour::kGood : colour::kError};
    }
    ShowGraphStatus(1);
    ShowGraphStatus(0);
}

void DriverWizard::ShowGraphStatus(int graph)
{
    if (graph != 0 && graph != 1)
        return;
    const TableCheck check = CheckTable(graph, image_);
    // The picture is cleared for a table that does not check out, because GraphLines then returns
    // nothing.
    view_.LblGraph[static_cast<std::size_t>(graph)] = {TableStatusText(check), check.valid() ? colour::kGood : colour::kError};
    view_.PicGraph[static_cast<std::size_t>(graph)] = GraphLines(graph, image_);
}

void DriverWizard::ShowDriverImage()
{
    // The mismatch must be taken before UpdateChecksum, which overwrites the stored checksum with
    // the computed one.
    const bool bad = StoredChecksum(image_) != CalcChecksum(image_);
    UpdateChecksum();
    // Each row goes through the typing rule, as if typed.
    const DriverImage shown = image_;
    // The texts come from a copy taken before the loop, so every row shows the loaded byte even as
    // TxtPar_Change writes into image_ and rewrites the checksum.
    for (int r = 0; r < kRows; ++r)
        TxtPar_Change(r, RowBoxText(r, shown[static_cast<std::size_t>(r + kRowOffset)]));
    if (bad)
        messages_.show(drivertext::badChecksum());
    CheckParameters();
}

// ---------------------------------------------------------------------------
// Files and the device

void DriverWizard::ImportDriverFile()
{
    const DriverFileLoad load = LoadDriver(view_.TxtFile.text);
    // The message keeps its words; the file and the reason follow on a line of their own.
    if (!load.ok()) {
        // The problem text, when there is one, goes on its own line below the reason.
        messages_.show(load.problem.isEmpty() ? load.reason : load.reason + QStringLiteral("\n") + load.problem);
        return;
    }
    // A file cut short at a record boundary reads without fault, but its missing
    // bytes would be 0xFF in the grid and, after a Poke, in the detector. It is
    // refused and the image and grid stay as they were.
    if (!load.coverage.complete()) {
        messages_.show(IncompleteText(view_.TxtFile.text, load.coverage));
        return;
    }
    image_ = load.image;
    ShowDriverImage();
}

void DriverWizard::ExportDriverFile()
{
    const DriverFileSave save = SaveDriver(view_.TxtFile.text, image_, messages_);
    // Any other outcome, such as a declined overwrite, leaves the grid as it was and shows nothing
    // more here.
    if (save.outcome == SaveOutcome::Saved)
        MarkSaved();
    else if (save.outcome == SaveOutcome::CannotWrite)
        messages_.show(drivertext::cannotWrite() + QStringLiteral("\n") + save.reason);
}

void DriverWizard::show(const QString& text, int done)
{
    view_.LblSts = text;
    // The progress callback is optional; without one only the status label changes.
    if (progress)
        progress(text, done, kPages);
}

std::optional<InstallResult> InstallRefusal(const DriverImage& image, const InstallRules& rules)
{
    InstallResult r;
    // The Check is taken even when nothing is refused, so the caller gets it with the result.
    r.check = CheckDriver(image);
    // A wrong checksum is tested first and wins over a failed Check.
    if (rules.refuseBadChecksum && !r.check.checksumGood()) {
        r.outcome = InstallOutcome::BadChecksum;
        r.reason = drivertext::badChecksum();
        return r;
    }
    if (rules.refuseBadCheck && !r.check.good()) {
        QStringList findings;
        for (const CheckFinding& f : CheckFindings(r.check))
            findings << f.text;
        r.outcome = InstallOutcome::CheckFailed;
        // Gives, for example, "Check: Bad Class code, Bad Y-count".
        r.reason = QStringLiteral("Check: ") + findings.join(QStringLiteral(", "));
        return r;
    }
    return std::nullopt;
}

InstallResult DriverWizard::install(const DriverImage& image, const InstallRules& rules)
{
    if (auto refused = InstallRefusal(image, rules))
        return *refused; // nothing sent: no entry
    const InstallResult r = installPages(image);
    // Neither a refusal nor a device that never answered writes a service record. Every other
    // outcome, including a partial install, is logged.
    if (r.outcome == InstallOutcome::NoResponse)
        return r; // the device never took a page
    ServiceRecord record = link_.serviceRecord(QStringLiteral("driver_install"));
    record.change(QStringLiteral("driver_checksum"), QJsonValue(),
                  HexConv(r.check.checksum, 4));
    record.details()[QStringLiteral("pages_installed")] = r.pagesInstalled;
    record.details()[QStringLiteral("check_good")] = r.check.good();
    // Installed logs as Done, a stop as Interrupted, and a handshake error as Failed. The reason
    // is logged only when the install did not succeed.
    const ServiceEntry::Outcome outcome = r.ok()                                    ? ServiceEntry::Outcome::Done
                                          : r.outcome == InstallOutcome::Stopped ? ServiceEntry::Outcome::Interrupted
                                                                                  : ServiceEntry::Outcome::Failed;
    link_.logService(record, outcome, r.ok() ? QString() : r.reason);
    return r;
}

InstallResult DriverWizard::installPages(const DriverImage& image)
{
    InstallResult r;
    r.check = CheckDriver(image);
    // The stop flag and the page count are reset before the handshake, so a stop requested earlier
    // cannot cut this transfer short.
    link_.clearStop();
    pagesDone_ = 0;
    r.outcome = InstallOutcome::NoResponse;
    r.reason = drivertext::noResponse();
    if (god_.GetGodAck() != godtext::ok())
        return r;
    // One image goes from first page to last, whatever is typed meanwhile.
    DriverImage sent = image;
    int page = 0;
    const Transfer t = transferPages(true, sent, r.reason, page);
    r.pagesInstalled = pagesDone_;
    if (t != Transfer::Done) {
        r.outcome = t == Transfer::Stopped ? InstallOutcome::Stopped : InstallOutcome::HandshakeError;
        r.failedPage = page;
        return r;
    }
    show(drivertext::ok(), kPages);
    r.outcome = InstallOutcome::Installed;
    r.reason = drivertext::ok();
    return r;
}

QString DriverWizard::InstallDriver()
{
    // Unlike the menu's Poke, this neither greys the grid nor changes the status label.
    const InstallResult r = install(image_);
    transferText_ = r.reason;
    switch (r.outcome) {
    case InstallOutcome::Installed:
        return drivertext::ok();
    case InstallOutcome::HandshakeError:
        return drivertext::handshakeError();
    case InstallOutcome::Stopped:
        return QStringLiteral("Stopped");
    case InstallOutcome::NoResponse:
    case InstallOutcome::BadChecksum:
    case InstallOutcome::CheckFailed:
        break;
    }
    // For no response or a refusal, the full reason is returned as the status text.
    return r.reason;
}

ReadResult DriverWizard::read()
{
    link_.clearStop();
    pagesDone_ = 0;
    ReadResult r;
    r.reason = drivertext::noResponse();
    if (god_.GetGodAck() != godtext::ok())
        return r;
    // The words read carry no check of their own: a byte spoilt on the line
    // reads as well as a good one. The block's checksum shows most of them; a
    // block that fails it is read again, and only two reads that agree are
    // the device's own bytes (a driver whose stored checksum is wrong).
    std::vector<DriverImage> earlier;
    // An example: the first read fails its checksum and is kept in earlier. If the second read
    // equals it, the pair is confirmed and reads is 2. If the third read also differs from both,
    // the result is Unconfirmed.
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        // Into a copy: a page that fails must not leave a mix of device and
        // earlier bytes behind a freshly computed checksum.
        DriverImage block = image_;
        int page = 0;
        if (const Transfer t = transferPages(false, block, r.reason, page); t != Transfer::Done) {
            r.outcome = t == Transfer::Stopped ? ReadOutcome::Stopped : ReadOutcome::HandshakeError;
            r.failedPage = page;
            return r;
        }
        ++r.reads;
        // A block equal to an earlier read is taken as the device's own bytes, even with a wrong
        // stored checksum.
        bool confirmed = std::find(earlier.begin(), earlier.end(), block) != earlier.end();
        if (!confirmed && StoredChecksum(block) == CalcChecksum(block)) {
            const auto tail = readTail();
            if (!tail) {
                r.outcome = ReadOutcome::HandshakeError;
                r.failedPage = kFirstPage + kPages - 1;
                r.reason = drivertext::handshakeError() + QStringLiteral(" on page %1").arg(*r.failedPage)
                    + TransferSummary(false, *r.failedPage, pagesDone_);
                return r;
            }
            // A matching checksum alone does not confirm the block. Offsets 254 and 255 lie
            // outside the sum, so they must read back the same a second time.
            confirmed = *tail == std::array<std::uint8_t, 2>{block[kSize - 2], block[kSize - 1]};
        }
        if (confirmed) {
            show(drivertext::ok(), kPages);
            r.outcome = ReadOutcome::Read;
            r.image = block;
            r.reason = drivertext::ok();
            return r;
        }
        // A block that failed its checksum, or whose tail read back differently, is kept for
        // comparison with later reads.
        earlier.push_back(block);
    }
    r.outcome = ReadOutcome::Unconfirmed;
    r.reason = drivertext::readUnconfirmed()
        + QStringLiteral(": the driver block read differently each of %1 times; nothing loaded, the image is unchanged")
              .arg(kReadAttempts);
    return r;
}

QString DriverWizard::ReadDriver()
{
    const ReadResult r = read();
    reads_ = r.reads;
    transferText_ = r.reason;
    switch (r.outcome) {
    case ReadOutcome::Read:
        // The image is replaced here without redrawing the grid, unlike showRead.
        image_ = r.image;
        return drivertext::ok();
    case ReadOutcome::HandshakeError:
        return drivertext::handshakeError();
    case ReadOutcome::Unconfirmed:
        return drivertext::readUnconfirmed();
    case ReadOutcome::Stopped:
        return QStringLiteral("Stopped");
    case ReadOutcome::NoResponse:
        break;
    }
    return r.reason;
}

std::optional<std::array<std::uint8_t, 2>> DriverWizard::readTail()
{
    // Offsets 254 and 255 lie outside the checksum: they are read once more.
    const int index = kFirstPage * kPageSize + kSize - 2;
    std::uint8_t r1 = 0;
    std::uint8_t r2 = 0;
    // A true return from GODCmd is taken as failure.
    if (god_.GODCmd(6, index / 256, index % 256, r1, r2))
        return std::nullopt;
    return std::array<std::uint8_t, 2>{r1, r2};
}

QString TransferSummary(bool install, int page, int pagesDone)
{
    const int last = kFirstPage + kPages - 1;
    // A read never changes the image on failure, so its summary does not depend on the page.
    if (!install)
        return QStringLiteral(": nothing loaded, the image is unchanged");
    if (pagesDone == 0)
        return QStringLiteral(": nothing installed");
    // The installed span ends at the page before `page`; pagesDone only decides whether anything
    // was installed. For example, page 46 gives ": pages 44 to 45 installed, 46 to 47 not", and
    // page 47 gives "..., 47 not".
    return QStringLiteral(": ") + pageRange(kFirstPage, page - 1) + QStringLiteral(" installed, ")
        + (page == last ? QString::number(page) : QStringLiteral("%1 to %2").arg(page).arg(last))
        + QStringLiteral(" not");
}

DriverWizard::Transfer DriverWizard::transferPages(bool install, DriverImage& block, QString& reason, int& page)
{
    for (int i = 0; i < kPages; ++i) {
        // The page is set before the stop test, so a stop reports the page it came before.
        page = kFirstPage + i;
        // A stop request is honoured between pages, so no page is left half written.
        const bool stop = link_.stopRequested();
        if (!stop) {
            show((install ? QStringLiteral("Installing ") : QStringLiteral("Loading ")) + QString::number(i + 1), i);
            // Page i covers offsets 64 x i to 64 x i + 63 of the block. For example, page 46 is
            // offsets 128..191.
            const QString result
                = install ? god_.PokePage(page, block, kPageSize * i) : god_.PeekPage(page, block, kPageSize * i);
            if (result == godtext::ok()) {
                // pagesDone_ counts pages acknowledged in a row from page 44. It also feeds the
                // summary and pagesTransferred.
                pagesDone_ = i + 1;
                continue;
            }
        }
        const QString head = stop ? QStringLiteral("Stopped before page %1").arg(page)
                                  : drivertext::handshakeError() + QStringLiteral(" on page %1").arg(page);
        reason = head + TransferSummary(install, page, pagesDone_);
        return stop ? Transfer::Stopped : Transfer::Failed;
    }
    return Transfer::Done;
}

// ---------------------------------------------------------------------------
// The linearisation generator

void DriverWizard::TxtSV_Change(const QString& text)
{
    view_.TxtSV = {text, colour::kWhite};
}

void DriverWizard::TxtSVIn_Change(int i, const QString& text)
{
    if (i >= 0 && i < lingen::kPoints)
        view_.TxtSVIn[static_cast<std::size_t>(i)] = {text, colour::kWhite};
}

void DriverWizard::TxtSVConc_Change(int i, const QString& text)
{
    if (i >= 0 && i < lingen::kPoints)
        view_.TxtSVConc[static_cast<std::size_t>(i)] = {text, colour::kWhite};
}

void DriverWizard::TxtInStep_Change(const QString& text)
{
    view_.TxtInStep = {text, colour::kWhite};
}

void DriverWizard::TxtOutStep_Change(const QString& text)
{
    view_.TxtOutStep = {text, colour::kWhite};
}

void DriverWizard::CmdSVGen_Click(int index)
{
    switch (index) {
    case 0:
        // Clear empties both point columns but leaves the step boxes and the generated text.
        for (int i = 0; i < lingen::kPoints; ++i) {
            TxtSVIn_Change(i, QString());
            TxtSVConc_Change(i, QString());
        }
        break;
    case 1: {
        const auto conc = StepConcentrations(view_.TxtInStep.text);
        for (int i = 0; i < lingen::kPoints; ++i)
            TxtSVConc_Change(i, conc[static_cast<std::size_t>(i)]);
        break;
    }
    case 2: {
        LinInputs inputs;
        for (std::size_t i = 0; i < inputs.in.size(); ++i) {
            inputs.in[i] = view_.TxtSVIn[i].text;
            inputs.conc[i] = view_.TxtSVConc[i].text;
        }
        inputs.outStep = view_.TxtOutStep.text;
        table_ = GenerateTable(inputs);
        for (std::size_t i = 0; i < inputs.in.size(); ++i) {
            // The boxes take the generator's texts even when it reports a fault, before the
            // message is shown.
            view_.TxtSVIn[i].text = table_.boxes.in[i];
            view_.TxtSVConc[i].text = table_.boxes.conc[i];
        }
        if (table_.fault != LinFault::None) {
            messages_.show(table_.error);
            break;
        }
        TxtSV_Change(table_.text);
        view_.PicSV = PlotPoints(table_);
        break;
    }
    case 3: {
        bool badOffset = false;
        const QString error = ApplyTable(view_.TxtSV.text, view_.TxtSVIn[0].text, image_, &badOffset);
        if (!error.isEmpty()) {
            // An empty table text gets the message but no red box. badOffset decides whether the
            // first input point or the table box is marked.
            if (!view_.TxtSV.text.isEmpty())
                (badOffset ? view_.TxtSVIn[0].back : view_.TxtSV.back) = colour::kError;
            messages_.show(error);
            break;
        }
        // The checksum first: the grid then finds it matching, and no warning about
        // a bad original checksum follows a legitimate edit.
        UpdateChecksum();
        ShowDriverImage();
        break;
    }
    default:
        break;
    }
}

} // namespace orvant
