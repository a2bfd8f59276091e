/*
 * Holds the program image and turns the Prog panel's controls into loading a file, uploading from
 * the detector, programming it and verifying it. CmdProg_Click dispatches to LoadHexFile,
 * UploadDevice, ProgramDevice or VerifyDevice; each runs load, upload, program or verify, keeps
 * the outcome in view_ through progtext::status, and the buffer summary is refreshed after it.
 * TxtRange_Change turns the range boxes into RangeFrom and RangeTo. Device commands go through
 * god_: an acknowledge first, then one GODCmd per page or per two-byte word, with link_'s stop
 * request checked between them and each run's account kept for the status and the service log.
 */
#include "program/Programmer.h"

#include "link/Link.h"
#include "link/SaveFile.h"
#include "link/TextFile.h"
#include "program/HexRecords.h"
#include "program/IntelHex.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonObject>

#include <algorithm>

namespace orvant {

namespace {

// Range box backgrounds: white for an address inside the window, light red for one outside it.
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kLightRed = 0xFFC0C0;

// Addresses of image indexes low..high, or none when nothing was tracked
// (the trackers still at their start, kSize and 0).
std::optional<AddressSpan> spanOf(int low, int high)
{
    // No tracked index can leave this pair, since tracking any index below kSize lowers low.
    if (low == ProgramImage::kSize && high == 0)
        return std::nullopt;
    return AddressSpan{IndexToAddress(low), IndexToAddress(high)};
}

QString spanText(const AddressSpan& s)
{
    return progtext::address(s.first) + QStringLiteral(" - ") + progtext::address(s.last);
}

} // namespace

// ---------------------------------------------------------------------------
// Texts

namespace progtext {

QString address(long address)
{
    return HexConv(address, 4);
}

QString indicator(bool raised)
{
    return raised ? QStringLiteral("Y") : QString();
}

QString status(const LoadResult& r)
{
    if (!r.ok())
        return r.reason;
    return QStringLiteral("File load done. ")
        + (r.loaded ? QStringLiteral("Loaded ") + spanText(*r.loaded) : QStringLiteral("No data in range."));
}

QString status(const ProgramResult& r)
{
    return r.ok() ? programDone() : r.reason;
}

QString status(const UploadResult& r)
{
    if (!r.ok())
        return r.reason;
    return QStringLiteral("Upload done. ")
        + (r.nonBlank ? QStringLiteral("Non-blank ") + spanText(*r.nonBlank) : QStringLiteral("Range is BLANK."));
}

QString status(const VerifyResult& r)
{
    return r.ok() ? QStringLiteral("Verify done. Errors: ") + QString::number(r.errors) : r.reason;
}

} // namespace progtext

Programmer::Programmer(Link& link) : link_(link), god_(link) {}

bool Programmer::UploadUnlocked(const QString& accessCode)
{
    return accessCode == QLatin1String("tamarind");
}

std::optional<int> Programmer::rangeIndex(const QString& text)
{
    // Only the first four characters count, and only their leading hex digits: "EC00" gives index
    // 0 and "FBFF" 4095, while "FC00" (4096) and "ECz1" (read as 0xEC, far below the base) give
    // none.
    const long index = AddressToIndex(static_cast<long>(LeadingHex(text.left(4), 4)));
    if (index < 0 || index >= ProgramImage::kSize)
        return std::nullopt;
    return static_cast<int>(index);
}

// Every progress step also becomes the status text; the callback, when set, lets the caller redraw
// while the command runs.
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
    // Kept to four characters; the panel puts this text back into the box when it differs from
    // what was typed.
    box.text = text.left(4);
    const std::optional<int> index = rangeIndex(box.text);
    box.back = index ? kWhite : kLightRed;
    int& end = i == 0 ? RangeFrom : RangeTo;
    // An unreadable From falls back to the window's first index and an unreadable To to its last,
    // so a bad box widens the range rather than narrowing it.
    end = index.value_or(i == 0 ? 0 : ProgramImage::kSize - 1);
}

void Programmer::CmdProg_Click(int index)
{
    switch (index) {
    case 0: view_.LblProgSts = LoadHexFile(view_.TxtProgFile); break;
    case 1: view_.LblProgSts = UploadDevice(); break;
    case 2: view_.LblProgSts = ProgramDevice(); break;
    case 3: view_.LblProgSts = VerifyDevice(); break;
    // Any other index changes neither the status nor the buffer summary.
    default: return;
    }
    ShowBufferStatus();
}

void Programmer::showIndicators()
{
    view_.LblProgDup = progtext::indicator(indicators_.duplicate);
    view_.LblProgOut = progtext::indicator(indicators_.outside);
    view_.LblProgPart = progtext::indicator(indicators_.partial);
}

void Programmer::noteRun(const DeviceRun& run)
{
    // A device command clears the file problem, so the panel's tooltip stops naming the last
    // load's file.
    fileProblem_.clear();
    stopped_ = run.outcome == ProgOutcome::Stopped;
    account_ = run.account;
}

QString Programmer::LoadHexFile(const QString& fileName)
{
    // The Clear buffer box decides whether the image is emptied before the file goes in.
    const LoadResult r = load(fileName, range(), view_.ChkBufClr);
    fileProblem_ = r.problem;
    showIndicators();
    return progtext::status(r);
}

QString Programmer::ProgramDevice()
{
    const ProgramResult r = program(ImageBuffer, range());
    noteRun(r);
    return progtext::status(r);
}

QString Programmer::UploadDevice()
{
    // The image is cleared before the device is spoken to; Outside keeps its
    // caption, as it only ever comes from a file.
    if (view_.ChkBufClr)
        clearImage(false);
    UploadResult r = upload(range());
    // What was read is merged into the image; a location already written raises Duplicate.
    keep(r.read);
    showIndicators();
    noteRun(r);
    const QString text = progtext::status(r);
    // Only a result that is ok() is kept for saving; any other drops the earlier upload, which
    // disables Save image in the panel.
    if (r.ok())
        lastUpload_ = std::move(r);
    else
        lastUpload_.reset();
    return text;
}

QString Programmer::VerifyDevice()
{
    const VerifyResult r = verify(ImageBuffer, range());
    noteRun(r);
    return progtext::status(r);
}

QString Programmer::saveUpload(const QString& fileName) const
{
    if (!lastUpload_)
        return QString();
    IntelHexWriter writer;
    lastUpload_->read.addTo(writer);
    OutputFile out;
    // Standard output keeps its name; any other name without a dot gets ".hex".
    const QString path = OutputFile::isStandardOutput(fileName) ? fileName : FixFileName(fileName, QStringLiteral("hex"));
    // Short-circuit: nothing is committed after a failed open or write, and error() gives the
    // reason handed back to the panel.
    if (!out.open(path, OutputFile::Mode::Whole) || !out.write(writer.text()) || !out.commit())
        return out.error();
    return QString();
}

void Programmer::ShowBufferStatus()
{
    view_.LblBufSts = ImageBuffer.BufferStatus();
}

void Programmer::clearImage(bool outsideToo)
{
    ImageBuffer.clear();
    // loadedFiles_ names the files behind the image for the service log, so it starts again with
    // the image.
    loadedFiles_ = {};
    indicators_.duplicate = false;
    indicators_.partial = false;
    if (outsideToo)
        indicators_.outside = false;
}

void Programmer::keep(const ProgramImage& read)
{
    for (int i = 0; i < ProgramImage::kSize; ++i) {
        if (!read[i].written)
            continue;
        if (ImageBuffer[i].written)
            indicators_.duplicate = true;
        ImageBuffer.store(i, read[i].data);
    }
}

// ---------------------------------------------------------------------------
// Loading

LoadResult Programmer::load(const QString& fileName, ImageRange range, bool clearFirst)
{
    LoadResult r;
    // Only a regular file of a sensible size: a name pointing at a device or a
    // FIFO must neither exhaust memory nor block.
    const QString path = FixFileName(fileName, QStringLiteral("hex"));
    // An existing path that is a directory, device or file over the limit is refused here; a
    // missing one falls through to readWholeFile, which reports it.
    if (const QFileInfo info(path); info.exists() && (!info.isFile() || info.size() > filelimit::kIntelHex)) {
        const QString why = whyNotReadable(path, filelimit::kIntelHex);
        r.problem = path + QStringLiteral(": ") + why;
        // Here the status carries the reason as well; after a failed read it shows only the
        // cannot-open text.
        r.reason = progtext::cannotOpen() + QStringLiteral(": ") + why;
        r.indicators = indicators_;
        return r;
    }
    QByteArray content;
    QString why;
    if (!readWholeFile(path, filelimit::kIntelHex, content, &why)) {
        r.problem = path + QStringLiteral(": ") + why;
        r.reason = progtext::cannotOpen();
        r.indicators = indicators_;
        return r;
    }
    // Cleared only after the file has been read whole, so a file that cannot be read leaves the
    // image as it was.
    if (clearFirst)
        clearImage(true);
    // What the service log names as the source of what is programmed.
    loadedFiles_.append(QJsonObject{
        {"file", QFileInfo(path).absoluteFilePath()},
        {"sha256", QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex())}});

    int lowest = ProgramImage::kSize;
    int highest = 0;
    HexRecords records(content);
    HexFileRecord record;
    while (records.next(record)) {
        // Count-0 records, the end-of-file record among them, store nothing and show no progress.
        if (record.count == 0)
            continue;
        show(QStringLiteral("Parsing ") + HexConv(record.address, 2), records.consumed(), records.size());
        for (int i = 1; i <= record.count; ++i) {
            // a is the byte's device address: a record at FBFE with 4 bytes stores FBFE and FBFF
            // (when in range) and raises Outside for FC00 and FC01. Bytes below EC00, or inside
            // the window but outside the range, are dropped with no indicator.
            const long a = record.address + (i - 1);
            const long n = AddressToIndex(a);
            if (a >= IndexToAddress(ProgramImage::kSize)) {
                indicators_.outside = true;
            } else if (n >= 0 && range.contains(static_cast<int>(n))) {
                const int at = static_cast<int>(n);
                if (ImageBuffer[at].written)
                    indicators_.duplicate = true;
                ImageBuffer.store(at, record.data[static_cast<std::size_t>(i)]);
                TrackMinMax(at, lowest, highest);
            }
        }
    }
    // Set before the refusal check so a refused file still reports the Duplicate and Outside its
    // earlier lines raised.
    r.indicators = indicators_;
    // A refused line ends the load; what earlier lines stored stays.
    if (records.refused()) {
        r.outcome = LoadOutcome::IllegalFormat;
        r.reason = HexIllegalFormat();
        r.problem = path + QStringLiteral(": ") + records.problem();
        return r;
    }
    r.outcome = LoadOutcome::Done;
    // The span covers only what this file stored in range, not the whole image.
    r.loaded = spanOf(lowest, highest);
    // Partial is judged over every page of the image, earlier loads included, and stays raised
    // until the image is cleared.
    for (int page = 0; page < ProgramImage::kPages; ++page)
        if (ImageBuffer.PagePartial(page))
            indicators_.partial = true;
    r.indicators = indicators_;
    return r;
}

// ---------------------------------------------------------------------------
// Device commands

QString Programmer::describe(const QString& done, int first, int last, int partly)
{
    // First 0, last 127 and done "programmed" give "EC00 to EC7F programmed, the rest not"; partly
    // 64 adds ", the page at EC40 may be partly written" before that ending; with nothing done and
    // no partly page the text is just "nothing programmed".
    QString text = first < 0 ? QStringLiteral("nothing ") + done
                             : HexConv(IndexToAddress(first), 4) + QStringLiteral(" to ")
            + HexConv(IndexToAddress(last), 4) + QLatin1Char(' ') + done;
    if (partly >= 0)
        text += QStringLiteral(", the page at ") + HexConv(IndexToAddress(partly), 4)
            + QStringLiteral(" may be partly written");
    if (first >= 0 || partly >= 0)
        text += QStringLiteral(", the rest not");
    return text;
}

void Programmer::failed(DeviceRun& run, const QString& done, int first, int last, int partly)
{
    run.outcome = ProgOutcome::CommsError;
    // The reason is the fixed communication error text; what was done goes into the account.
    run.reason = progtext::commsError();
    run.account = describe(done, first, last, partly);
}

void Programmer::stop(DeviceRun& run, const QString& done, int first, int last)
{
    // A device left in programming mode does not measure: it goes back first,
    // whichever command put it there (Verify right after Prog has not asked yet).
    const bool left = !god_.mayBeProgramming() || god_.LeaveProgrammingMode();
    QString text = describe(done, first, last, -1);
    if (!left)
        text += QStringLiteral(" (") + GodProtocol::stillProgrammingText() + QLatin1Char(')');
    // The link is told the same account that goes into reason and account.
    link_.noteStopped(text);
    run.outcome = ProgOutcome::Stopped;
    run.reason = QStringLiteral("Stopped: ") + text;
    run.account = text;
    run.stillProgramming = !left;
}

ProgramResult Programmer::program(const ProgramImage& image, ImageRange range)
{
    ProgramResult r = programPages(image, range);
    const bool wrote = r.done || r.partlyWritten || r.outcome == ProgOutcome::Done;
    // A stopped run is logged even when no page was written; any other run that wrote nothing is
    // not.
    if (!wrote && r.outcome != ProgOutcome::Stopped)
        return r; // nothing reached the device's memory
    ServiceRecord record = link_.serviceRecord(QStringLiteral("firmware_program"));
    auto span = [](long first, long last) { return QJsonObject{{"from", HexConv(first, 4)}, {"to", HexConv(last, 4)}}; };
    record.details()[QStringLiteral("files")] = loadedFiles_;
    record.details()[QStringLiteral("range")] = span(IndexToAddress(range.from), IndexToAddress(range.to));
    record.details()[QStringLiteral("done")] = r.done ? QJsonValue(span(r.done->first, r.done->last)) : QJsonValue();
    // A result that is neither ok nor stopped is logged as failed.
    const ServiceEntry::Outcome outcome = r.ok()                              ? ServiceEntry::Outcome::Done
                                          : r.outcome == ProgOutcome::Stopped ? ServiceEntry::Outcome::Interrupted
                                                                              : ServiceEntry::Outcome::Failed;
    // Only an unsuccessful run carries a message, its reason and account joined.
    link_.logService(record, outcome, r.ok() ? QString() : (r.reason + QStringLiteral(": ") + r.account).trimmed());
    return r;
}

ProgramResult Programmer::programPages(const ProgramImage& image, ImageRange range)
{
    ProgramResult r;
    const QString programmed = QStringLiteral("programmed");
    // A stop asked for before the command began ends it as "nothing programmed".
    if (link_.stopRequested()) {
        stop(r, programmed, -1, -1);
        return r;
    }
    // With nothing loaded for the pages it would write, Prog would only select
    // pages and report success for a detector it never touched: it is refused
    // before the device is spoken to.
    bool anythingToWrite = false;
    // Only pages whose first location is in range count, the same rule the write loop applies.
    for (int page = 0; page < ProgramImage::kPages && !anythingToWrite; ++page)
        anythingToWrite = range.contains(ProgramImage::kPageSize * page) && !image.PageEmpty(page);
    if (!anythingToWrite) {
        r.outcome = ProgOutcome::NothingLoaded;
        r.reason = progtext::nothingToProgram();
        return r;
    }
    // Without an acknowledge no page has been touched, so the reason stands with no account.
    if (god_.GetGodAck() != godtext::ok()) {
        r.reason = progtext::noResponse();
        return r;
    }
    int first = -1;
    int last = -1;
    // fail reports the pages finished so far; partly is the index of a page whose write had begun,
    // or -1 when the failure came before any write, as in page selection.
    auto fail = [&](int partly) {
        failed(r, programmed, first, last, partly);
        if (partly >= 0)
            r.partlyWritten = IndexToAddress(partly);
        return r;
    };
    for (int page = 0; page < ProgramImage::kPages; ++page) {
        const int base = ProgramImage::kPageSize * page;
        const long address = IndexToAddress(base);
        // Progress moves for every page, also those outside the range, so its total is all 64
        // pages.
        show(QStringLiteral("Programming ") + HexConv(address, 4), page, ProgramImage::kPages);
        // Only the page's first location decides: a page that starts in the range
        // is written whole, one that starts before it not at all.
        if (!range.contains(base))
            continue;
        // A page is written whole or not at all: the stop comes between pages.
        if (link_.stopRequested()) {
            stop(r, programmed, first, last);
            break;
        }
        std::uint8_t r1 = 0;
        std::uint8_t r2 = 0;
        // The bytes sent are the page index's, and the reply must carry the device address's high
        // byte and the index's low byte: page 1 (base 64) sends 00 40 and expects EC 40. A nonzero
        // return from GODCmd counts as failure.
        if (god_.GODCmd(1, base / 256, base % 256, r1, r2) || r1 != address / 256 || r2 != base % 256)
            return fail(-1);
        // An empty page in range is selected but not written, yet it still counts in the done
        // span.
        if (!image.PageEmpty(page)) {
            if (god_.WritePageWords(image, page))
                return fail(base);
            // The reply to command 4 must be exactly C0 3F; by this step the page may already be
            // changed, so the failure names it as partly written.
            if (god_.GODCmd(4, 0, 0, r1, r2) || r1 != 0xC0 || r2 != 0x3F)
                return fail(base);
            if (god_.GODCmd(5, 0, 0, r1, r2))
                return fail(base);
        }
        if (first < 0)
            first = base;
        last = base + ProgramImage::kPageSize - 1;
        // Updated after each page so that a later failure or stop reports every page up to this
        // one.
        r.done = AddressSpan{IndexToAddress(first), IndexToAddress(last)};
    }
    // After a stop the loop has broken out with the outcome stop() set, which stays.
    if (r.outcome != ProgOutcome::Stopped)
        r.outcome = ProgOutcome::Done;
    return r;
}

void Programmer::walkWords(DeviceRun& run, ImageRange range, const std::function<QString()>& doneWord,
                           const std::function<QString(int)>& progressText,
                           const std::function<void(int, std::uint8_t, std::uint8_t)>& take)
{
    // The same early stop as programming, with nothing read yet.
    if (link_.stopRequested())
        return stop(run, doneWord(), -1, -1);
    if (god_.GetGodAck() != godtext::ok()) {
        run.outcome = ProgOutcome::NoResponse;
        run.reason = progtext::noResponse();
        return;
    }
    // At least 1, so the progress total is never zero.
    const long span = std::max(range.to - range.from + 1, 1);
    int first = -1;
    // Words are read at even indexes and the range decides by the even index alone: with To at an
    // even index the byte after it is read too, and an odd From skips its own location.
    for (int i = 0; i < ProgramImage::kSize; i += 2) {
        if (!range.contains(i))
            continue;
        // A stop between words reports everything up to the word before this one.
        if (link_.stopRequested())
            return stop(run, doneWord(), first, i - 1);
        // Progress every 16 words, that is every 32 locations.
        if (i % 32 == 0)
            show(progressText(i), i - range.from, span);
        std::uint8_t r1 = 0;
        std::uint8_t r2 = 0;
        // Command 6 with the index's high and low bytes returns the word's two bytes, for i and i
        // + 1.
        if (god_.GODCmd(6, i / 256, i % 256, r1, r2))
            return failed(run, doneWord(), first, i - 1, -1);
        if (first < 0)
            first = i;
        take(i, r1, r2);
        // The done span ends at the word's second byte.
        run.done = AddressSpan{IndexToAddress(first), IndexToAddress(i + 1)};
    }
    run.outcome = ProgOutcome::Done;
}

UploadResult Programmer::upload(ImageRange range)
{
    UploadResult r;
    int lowest = ProgramImage::kSize;
    int highest = 0;
    walkWords(
        r, range, [] { return QStringLiteral("uploaded"); },
        [](int i) { return QStringLiteral("Loading ") + HexConv(IndexToAddress(i), 4); },
        [&](int i, std::uint8_t r1, std::uint8_t r2) {
            // Every word read is marked written, blank bytes included, so the uploaded image holds
            // exactly what was read.
            r.read.store(i, r1);
            r.read.store(i + 1, r2);
            if (r1 != ProgramImage::kBlank)
                TrackMinMax(i, lowest, highest);
            if (r2 != ProgramImage::kBlank)
                TrackMinMax(i + 1, lowest, highest);
        });
    // None when every byte read was blank, which the status shows as "Range is BLANK."
    r.nonBlank = spanOf(lowest, highest);
    return r;
}

VerifyResult Programmer::verify(const ProgramImage& image, ImageRange range)
{
    // doneWord and progressText read r.errors when they are called, so a stop or failure text
    // counts the errors found up to then.
    VerifyResult r;
    // "nothing verified", or "EC00 to EC4F verified (errors: 0)".
    walkWords(
        r, range,
        [&r] { return r.done ? QStringLiteral("verified (errors: %1)").arg(r.errors) : QStringLiteral("verified"); },
        [&r](int i) {
            return QStringLiteral("Verifying ") + HexConv(IndexToAddress(i), 4) + QStringLiteral(" - Errors: ")
                + QString::number(r.errors);
        },
        [&](int i, std::uint8_t r1, std::uint8_t r2) {
            // Only what was loaded (or uploaded) is compared.
            for (const auto& [at, value] : {std::pair{i, r1}, std::pair{i + 1, r2}}) {
                // Each mismatching location adds one error and its device address.
                if (image[at].written && image[at].data != value) {
                    ++r.errors;
                    r.differences.push_back(IndexToAddress(at));
                }
            }
        });
    return r;
}

} // namespace orvant
