#include "driver/DriverWizard.h"

#include "driver/DriverFile.h"
#include "link/Link.h"
#include "link/Messages.h"

#include <algorithm>

namespace orvant {

using namespace driver;

namespace {

QString pageRange(int first, int last)
{
    return first == last ? QStringLiteral("page %1").arg(first) : QStringLiteral("pages %1 to %2").arg(first).arg(last);
}

} // namespace

DriverWizard::DriverWizard(Link& link, Messages& messages) : link_(link), messages_(messages), god_(link)
{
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
    if (row < 0 || row >= kRows)
        return;
    DriverView::Box& box = view_.TxtPar[static_cast<std::size_t>(row)];
    box.text = text;
    box.back = colour::kWhite;
    const auto value = BoxValue(text, HexRow(row));
    if (!value || *value > 255) {
        // Refused: the image byte keeps what it held.
        box.back = colour::kError;
        return;
    }
    if (HexRow(row))
        setRegisterBoxes(row, static_cast<int>(*value));
    image_[static_cast<std::size_t>(row + kRowOffset)] = static_cast<std::uint8_t>(*value);
    UpdateChecksum();
}

void DriverWizard::setRegisterBoxes(int row, int value)
{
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
    int value = 0;
    for (int i = 0; i < 8; ++i)
        value += boxes[static_cast<std::size_t>(i)] ? 1 << i : 0;
    TxtPar_Change(reg == 1 ? kOptionReg1Row : kOptionReg2Row, HexConv(value, 2));
}

void DriverWizard::LblParLdIn_Click(int row)
{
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
    switch (index) {
    case 0:
        ResetDriver();
        break;
    case 1:
        ImportDriverFile();
        break;
    case 2: {
        const QString result = SaveDriverFile(view_.TxtFile.text);
        if (result == drivertext::ok())
            MarkSaved();
        else if (!result.isEmpty())
            messages_.show(result);
        break;
    }
    case 3:
        CheckParameters();
        break;
    case 5:
        ReadDriver();
        view_.LblSts = transferText_;
        ShowDriverImage();
        break;
    case 6:
        if (InstallDriver() == drivertext::ok()) {
            view_.LblSts = transferText_;
            MarkSaved();
        } else {
            view_.LblSts = transferText_;
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The image and the grid

void DriverWizard::UpdateChecksum()
{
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
        const RowCheck check = CheckRow(r, view_.TxtPar[static_cast<std::size_t>(r)].text);
        view_.LblPar[static_cast<std::size_t>(r)] = {check.text, check.good ? colour::kGood : colour::kError};
    }
    ShowGraphStatus(1);
    ShowGraphStatus(0);
}

void DriverWizard::ShowGraphStatus(int graph)
{
    if (graph != 0 && graph != 1)
        return;
    const GraphStatus status = CheckGraphTable(graph, image_);
    view_.LblGraph[static_cast<std::size_t>(graph)] = {status.text, status.valid ? colour::kGood : colour::kError};
    view_.PicGraph[static_cast<std::size_t>(graph)] = GraphLines(graph, image_);
}

void DriverWizard::ShowDriverImage()
{
    const bool bad = StoredChecksum(image_) != CalcChecksum(image_);
    UpdateChecksum();
    // Each row goes through the typing rule, as if typed.
    const DriverImage shown = image_;
    for (int r = 0; r < kRows; ++r) {
        const int b = shown[static_cast<std::size_t>(r + kRowOffset)];
        TxtPar_Change(r, HexRow(r) ? HexConv(b, 2) : QString::number(b));
    }
    if (bad)
        messages_.show(drivertext::badChecksum());
    CheckParameters();
}

// ---------------------------------------------------------------------------
// Files and the device

QString DriverWizard::LoadDriverFile(const QString& fileName)
{
    fileProblem_.clear();
    coverage_ = {};
    return orvant::LoadDriverFile(fileName, image_, &fileProblem_, &coverage_);
}

void DriverWizard::ImportDriverFile()
{
    const DriverImage before = image_;
    const QString result = LoadDriverFile(view_.TxtFile.text);
    // The message keeps its words; the file and the reason follow on a line of their own.
    if (result != drivertext::ok()) {
        messages_.show(fileProblem_.isEmpty() ? result : result + QStringLiteral("\n") + fileProblem_);
        return;
    }
    // A file cut short at a record boundary reads without fault, but its missing
    // bytes would be 0xFF in the grid and, after a Poke, in the detector. It is
    // refused and the image and grid stay as they were.
    if (!coverage_.complete()) {
        image_ = before;
        messages_.show(IncompleteText(view_.TxtFile.text, coverage_));
        return;
    }
    ShowDriverImage();
}

QString DriverWizard::SaveDriverFile(const QString& fileName)
{
    return orvant::SaveDriverFile(fileName, image_, messages_);
}

void DriverWizard::show(const QString& text, int done)
{
    view_.LblSts = text;
    if (progress)
        progress(text, done, kPages);
}

QString DriverWizard::InstallDriver()
{
    link_.clearStop();
    pagesDone_ = 0;
    transferText_ = drivertext::noResponse();
    if (god_.GetGodAck() != godtext::ok())
        return transferText_;
    // One image goes from first page to last, whatever is typed meanwhile.
    DriverImage sent = image_;
    const QString result = transferPages(true, sent);
    if (result != godtext::ok())
        return result;
    show(drivertext::ok(), kPages);
    transferText_ = drivertext::ok();
    return transferText_;
}

QString DriverWizard::ReadDriver()
{
    link_.clearStop();
    pagesDone_ = 0;
    reads_ = 0;
    transferText_ = drivertext::noResponse();
    if (god_.GetGodAck() != godtext::ok())
        return transferText_;
    // The words read carry no check of their own: a byte spoilt on the line
    // reads as well as a good one. The block's checksum shows most of them; a
    // block that fails it is read again, and only two reads that agree are
    // the device's own bytes (a driver whose stored checksum is wrong).
    std::vector<DriverImage> earlier;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        // Into a copy: a page that fails must not leave a mix of device and
        // earlier bytes behind a freshly computed checksum.
        DriverImage block = image_;
        const QString result = transferPages(false, block);
        if (result != godtext::ok())
            return result;
        ++reads_;
        bool confirmed = std::find(earlier.begin(), earlier.end(), block) != earlier.end();
        if (!confirmed && StoredChecksum(block) == CalcChecksum(block)) {
            const auto tail = readTail();
            if (!tail)
                return drivertext::handshakeError();
            confirmed = *tail == std::array<std::uint8_t, 2>{block[kSize - 2], block[kSize - 1]};
        }
        if (confirmed) {
            image_ = block;
            show(drivertext::ok(), kPages);
            transferText_ = drivertext::ok();
            return transferText_;
        }
        earlier.push_back(block);
    }
    transferText_ = drivertext::readUnconfirmed()
        + QStringLiteral(": the driver block read differently each of %1 times; nothing loaded, the image is unchanged")
              .arg(kReadAttempts);
    return drivertext::readUnconfirmed();
}

std::optional<std::array<std::uint8_t, 2>> DriverWizard::readTail()
{
    // Offsets 254 and 255 lie outside the checksum: they are read once more.
    const int index = kFirstPage * kPageSize + kSize - 2;
    std::uint8_t r1 = 0;
    std::uint8_t r2 = 0;
    if (god_.GODCmd(6, index / 256, index % 256, r1, r2)) {
        transferText_ = drivertext::handshakeError()
            + QStringLiteral(" on page %1: nothing loaded, the image is unchanged").arg(kFirstPage + kPages - 1);
        return std::nullopt;
    }
    return std::array<std::uint8_t, 2>{r1, r2};
}

QString DriverWizard::transferPages(bool install, DriverImage& block)
{
    const int last = kFirstPage + kPages - 1;
    for (int i = 0; i < kPages; ++i) {
        const int page = kFirstPage + i;
        // A stop request is honoured between pages, so no page is left half written.
        const bool stop = link_.stopRequested();
        if (!stop) {
            show((install ? QStringLiteral("Installing ") : QStringLiteral("Loading ")) + QString::number(i + 1), i);
            const QString result
                = install ? god_.PokePage(page, block, kPageSize * i) : god_.PeekPage(page, block, kPageSize * i);
            if (result == godtext::ok()) {
                pagesDone_ = i + 1;
                continue;
            }
        }
        const QString head = stop ? QStringLiteral("Stopped before page %1").arg(page)
                                  : drivertext::handshakeError() + QStringLiteral(" on page %1").arg(page);
        if (!install)
            transferText_ = head + QStringLiteral(": nothing loaded, the image is unchanged");
        else if (pagesDone_ == 0)
            transferText_ = head + QStringLiteral(": nothing installed");
        else
            transferText_ = head + QStringLiteral(": ") + pageRange(kFirstPage, page - 1) + QStringLiteral(" installed, ")
                + (page == last ? QString::number(page) : QStringLiteral("%1 to %2").arg(page).arg(last))
                + QStringLiteral(" not");
        return stop ? QStringLiteral("Stopped") : drivertext::handshakeError();
    }
    return godtext::ok();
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
            view_.TxtSVIn[i].text = table_.boxes.in[i];
            view_.TxtSVConc[i].text = table_.boxes.conc[i];
        }
        if (!table_.error.isEmpty()) {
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
