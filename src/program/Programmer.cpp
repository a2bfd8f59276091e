#include "program/Programmer.h"

#include "link/Link.h"
#include "link/TextFile.h"
#include "program/IntelHex.h"

#include <QFileInfo>

#include <algorithm>

namespace orvant {

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kLightRed = 0xFFC0C0;
const QString kYes = QStringLiteral("Y");

} // namespace

Programmer::Programmer(Link& link) : link_(link), god_(link) {}

bool Programmer::UploadUnlocked(const QString& accessCode)
{
    return accessCode == QLatin1String("tamarind");
}

void Programmer::show(const QString& text, long done, long total)
{
    view_.LblProgSts = text;
    if (progress)
        progress(Progress{text, done, total});
}

// ---------------------------------------------------------------------------
// Controls

void Programmer::TxtRange_Change(int i, const QString& text)
{
    if (i != 0 && i != 1)
        return;
    ProgView::RangeBox& box = view_.TxtRange[static_cast<std::size_t>(i)];
    box.text = text.left(4);
    const long address = static_cast<long>(LeadingHex(box.text, 4));
    const long index = AddressToIndex(address);
    const bool inside = index >= 0 && index < ProgramImage::kSize;
    box.back = inside ? kWhite : kLightRed;
    int& end = i == 0 ? RangeFrom : RangeTo;
    if (inside)
        end = static_cast<int>(index);
    else
        end = i == 0 ? 0 : ProgramImage::kSize - 1;
}

void Programmer::CmdProg_Click(int index)
{
    switch (index) {
    case 0: view_.LblProgSts = LoadHexFile(view_.TxtProgFile); break;
    case 1: view_.LblProgSts = UploadDevice(); break;
    case 2: view_.LblProgSts = ProgramDevice(); break;
    case 3: view_.LblProgSts = VerifyDevice(); break;
    default: return;
    }
    ShowBufferStatus();
}

// ---------------------------------------------------------------------------
// Loading

QString Programmer::LoadHexFile(const QString& fileName)
{
    int lowest = ProgramImage::kSize;
    int highest = 0;

    // Only a regular file of a sensible size: a name pointing at a device or a
    // FIFO must neither exhaust memory nor block.
    const QString path = FixFileName(fileName, QStringLiteral("hex"));
    fileProblem_.clear();
    if (const QFileInfo info(path); info.exists() && (!info.isFile() || info.size() > filelimit::kIntelHex)) {
        fileProblem_ = path + QStringLiteral(": ") + whyNotReadable(path, filelimit::kIntelHex);
        return progtext::cannotOpen() + QStringLiteral(": ") + whyNotReadable(path, filelimit::kIntelHex);
    }
    QByteArray content;
    QString why;
    if (!readWholeFile(path, filelimit::kIntelHex, content, &why)) {
        fileProblem_ = path + QStringLiteral(": ") + why;
        return progtext::cannotOpen();
    }

    if (view_.ChkBufClr) {
        ImageBuffer.clear();
        view_.LblProgDup.clear();
        view_.LblProgOut.clear();
        view_.LblProgPart.clear();
    }

    long consumed = 0;
    const long total = static_cast<long>(content.size());
    int lineNumber = 0;
    // CR LF, LF and a lone CR all end a line.
    for (const QString& line : splitLines(QString::fromLatin1(content))) {
        consumed += static_cast<long>(line.size()) + 1;
        ++lineNumber;
        int address = 0;
        int addrHigh = 0;
        int addrLow = 0;
        int count = 0;
        HexData data{};
        QString refused;
        const QString result = ParseHexLine(line, address, addrHigh, addrLow, count, data, &refused);
        if (result != HexOk()) {
            fileProblem_ = path + QStringLiteral(": ") + HexLineProblem(lineNumber, refused);
            return result;
        }
        if (count == 0)
            continue;
        show(QStringLiteral("Parsing ") + HexConv(address, 2), std::min(consumed, total), total);
        for (int i = 1; i <= count; ++i) {
            const long a = address + (i - 1);
            const long n = AddressToIndex(a);
            if (a >= IndexToAddress(ProgramImage::kSize)) {
                view_.LblProgOut = kYes;
            } else if (n >= 0 && inRange(static_cast<int>(n))) {
                const int at = static_cast<int>(n);
                if (ImageBuffer[at].written)
                    view_.LblProgDup = kYes;
                ImageBuffer.store(at, data[static_cast<std::size_t>(i)]);
                TrackMinMax(at, lowest, highest);
            }
        }
    }

    QString result = QStringLiteral("File load done. ");
    if (lowest == ProgramImage::kSize && highest == 0)
        result += QStringLiteral("No data in range.");
    else
        result += QStringLiteral("Loaded ") + HexConv(IndexToAddress(lowest), 4) + QStringLiteral(" - ")
            + HexConv(IndexToAddress(highest), 4);
    for (int page = 0; page < ProgramImage::kPages; ++page)
        if (ImageBuffer.PagePartial(page))
            view_.LblProgPart = kYes;
    return result;
}

void Programmer::ShowBufferStatus()
{
    view_.LblBufSts = ImageBuffer.BufferStatus();
}

// ---------------------------------------------------------------------------
// Device commands

QString Programmer::describe(const QString& done, int first, int last, int partly)
{
    QString text = first < 0 ? QStringLiteral("nothing ") + done
                             : HexConv(IndexToAddress(first), 4) + QStringLiteral(" to ")
            + HexConv(IndexToAddress(last), 4) + QLatin1Char(' ') + done;
    if (partly >= 0)
        text += QStringLiteral(", the page at ") + HexConv(IndexToAddress(partly), 4)
            + QStringLiteral(" may be partly written");
    if (first >= 0 || partly >= 0)
        text += QStringLiteral(", the rest not");
    account_ = text;
    return text;
}

QString Programmer::failed(const QString& done, int first, int last, int partly)
{
    describe(done, first, last, partly);
    return progtext::commsError();
}

QString Programmer::stop(const QString& done, int first, int last)
{
    stopped_ = true;
    // A device left in programming mode does not measure: it goes back first,
    // whichever command put it there (Verify right after Prog has not asked yet).
    const bool left = !god_.mayBeProgramming() || god_.LeaveProgrammingMode();
    QString text = describe(done, first, last, -1);
    if (!left)
        text += QStringLiteral(" (") + GodProtocol::stillProgrammingText() + QLatin1Char(')');
    account_ = text;
    link_.noteStopped(text);
    return QStringLiteral("Stopped: ") + text;
}

QString Programmer::ProgramDevice()
{
    stopped_ = false;
    account_.clear();
    const QString programmed = QStringLiteral("programmed");
    if (link_.stopRequested())
        return stop(programmed, -1, -1);
    // With nothing loaded for the pages it would write, Prog would only select
    // pages and report success for a detector it never touched: it is refused
    // before the device is spoken to.
    bool anythingToWrite = false;
    for (int page = 0; page < ProgramImage::kPages && !anythingToWrite; ++page)
        anythingToWrite = inRange(ProgramImage::kPageSize * page) && !ImageBuffer.PageEmpty(page);
    if (!anythingToWrite)
        return progtext::nothingToProgram();
    if (god_.GetGodAck() != godtext::ok())
        return progtext::noResponse();
    int first = -1;
    int last = -1;
    for (int page = 0; page < ProgramImage::kPages; ++page) {
        const int base = ProgramImage::kPageSize * page;
        const long address = IndexToAddress(base);
        show(QStringLiteral("Programming ") + HexConv(address, 4), page, ProgramImage::kPages);
        // Only the page's first location decides: a page that starts in the range
        // is written whole, one that starts before it not at all.
        if (!inRange(base))
            continue;
        // A page is written whole or not at all: the stop comes between pages.
        if (link_.stopRequested())
            return stop(programmed, first, last);
        std::uint8_t r1 = 0;
        std::uint8_t r2 = 0;
        if (god_.GODCmd(1, base / 256, base % 256, r1, r2) || r1 != address / 256 || r2 != base % 256)
            return failed(programmed, first, last, -1);
        if (!ImageBuffer.PageEmpty(page)) {
            if (god_.WritePageWords(ImageBuffer, page))
                return failed(programmed, first, last, base);
            if (god_.GODCmd(4, 0, 0, r1, r2) || r1 != 0xC0 || r2 != 0x3F)
                return failed(programmed, first, last, base);
            if (god_.GODCmd(5, 0, 0, r1, r2))
                return failed(programmed, first, last, base);
        }
        if (first < 0)
            first = base;
        last = base + ProgramImage::kPageSize - 1;
    }
    return progtext::programDone();
}

QString Programmer::UploadDevice()
{
    stopped_ = false;
    account_.clear();
    const QString uploaded = QStringLiteral("uploaded");
    int lowest = ProgramImage::kSize;
    int highest = 0;
    if (view_.ChkBufClr) {
        ImageBuffer.clear();
        view_.LblProgDup.clear();
        view_.LblProgPart.clear();
    }
    if (link_.stopRequested())
        return stop(uploaded, -1, -1);
    if (god_.GetGodAck() != godtext::ok())
        return progtext::noResponse();
    const long span = std::max(RangeTo - RangeFrom + 1, 1);
    int first = -1;
    for (int i = 0; i < ProgramImage::kSize; i += 2) {
        if (!inRange(i))
            continue;
        if (link_.stopRequested())
            return stop(uploaded, first, i - 1);
        if (i % 32 == 0)
            show(QStringLiteral("Loading ") + HexConv(IndexToAddress(i), 4), i - RangeFrom, span);
        std::uint8_t r1 = 0;
        std::uint8_t r2 = 0;
        if (god_.GODCmd(6, i / 256, i % 256, r1, r2))
            return failed(uploaded, first, i - 1, -1);
        if (first < 0)
            first = i;
        if (ImageBuffer[i].written || ImageBuffer[i + 1].written)
            view_.LblProgDup = kYes;
        ImageBuffer.store(i, r1);
        ImageBuffer.store(i + 1, r2);
        if (r1 != ProgramImage::kBlank)
            TrackMinMax(i, lowest, highest);
        if (r2 != ProgramImage::kBlank)
            TrackMinMax(i + 1, lowest, highest);
    }
    QString result = QStringLiteral("Upload done. ");
    if (lowest == ProgramImage::kSize && highest == 0)
        return result + QStringLiteral("Range is BLANK.");
    return result + QStringLiteral("Non-blank ") + HexConv(IndexToAddress(lowest), 4) + QStringLiteral(" - ")
        + HexConv(IndexToAddress(highest), 4);
}

QString Programmer::VerifyDevice()
{
    stopped_ = false;
    account_.clear();
    verifyErrors_ = 0;
    differences_.clear();
    // "nothing verified", or "EC00 to EC4F verified (errors: 0)".
    int first = -1;
    auto verified = [this, &first] {
        return first < 0 ? QStringLiteral("verified") : QStringLiteral("verified (errors: %1)").arg(verifyErrors_);
    };
    if (link_.stopRequested())
        return stop(verified(), -1, -1);
    if (god_.GetGodAck() != godtext::ok())
        return progtext::noResponse();
    const long span = std::max(RangeTo - RangeFrom + 1, 1);
    for (int i = 0; i < ProgramImage::kSize; i += 2) {
        if (!inRange(i))
            continue;
        if (link_.stopRequested())
            return stop(verified(), first, i - 1);
        if (i % 32 == 0)
            show(QStringLiteral("Verifying ") + HexConv(IndexToAddress(i), 4) + QStringLiteral(" - Errors: ")
                     + QString::number(verifyErrors_),
                 i - RangeFrom, span);
        std::uint8_t r1 = 0;
        std::uint8_t r2 = 0;
        if (god_.GODCmd(6, i / 256, i % 256, r1, r2))
            return failed(verified(), first, i - 1, -1);
        if (first < 0)
            first = i;
        // Only what was loaded (or uploaded) is compared.
        for (const auto& [at, value] : {std::pair{i, r1}, std::pair{i + 1, r2}}) {
            if (ImageBuffer[at].written && ImageBuffer[at].data != value) {
                ++verifyErrors_;
                differences_.push_back(at);
            }
        }
    }
    return QStringLiteral("Verify done. Errors: ") + QString::number(verifyErrors_);
}

} // namespace orvant
