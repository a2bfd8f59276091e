/*
 * Reads and writes driver files: Intel HEX text whose records fill one block of device memory that
 * starts at driver::kAddress. LoadDriverFile builds a fresh image filled with 0xFF. It copies each
 * data record into that image and marks coverage bits as it goes, and it hands back the image and
 * coverage only when every record passed. LoadDriver turns the loader's text result into an
 * outcome. SaveDriver renders the image through DriverFileLines, asks before overwriting an
 * existing file and passes the CRLF text to SaveFile; SaveDriverFile maps that outcome back to
 * message text. MissingAddresses, MissingText and IncompleteText describe the gaps left in the
 * coverage bits.
 */
#include "driver/DriverFile.h"

#include "link/Link.h"
#include "link/Messages.h"
#include "link/SaveFile.h"
#include "link/TextFile.h"
#include "program/HexRecords.h"
#include "program/IntelHex.h"

#include <QFile>
#include <QFileInfo>

#include <span>

namespace orvant {

QString DriverFileName(const QString& fileName)
{
    // "-" is standard output, not a file to give an extension.
    if (OutputFile::isStandardOutput(fileName))
        return fileName;
    return FixFileName(fileName, QStringLiteral("pch"));
}

QString LoadDriverFile(const QString& fileName, DriverImage& image, QString* problem, DriverFileCoverage* coverage)
{
    // Only a regular file of a sensible size: a name pointing at a device or a
    // FIFO must neither exhaust memory nor block.
    const QString path = DriverFileName(fileName);
    // problem is written only when the caller supplied it, and every failure is prefixed with the
    // resolved path rather than the name as given.
    auto cannot = [&](const QString& why) {
        if (problem)
            *problem = path + QStringLiteral(": ") + why;
    };
    // A missing file skips this check and fails in readWholeFile instead. The returned text
    // carries the reason after cannotOpen(), which is why LoadDriver matches it by prefix.
    if (const QFileInfo info(path); info.exists() && (!info.isFile() || info.size() > filelimit::kIntelHex)) {
        cannot(whyNotReadable(path, filelimit::kIntelHex));
        return drivertext::cannotOpen() + QStringLiteral(": ") + whyNotReadable(path, filelimit::kIntelHex);
    }
    QByteArray content;
    QString why;
    if (!readWholeFile(path, filelimit::kIntelHex, content, &why)) {
        cannot(why);
        return drivertext::cannotOpen();
    }

    // Read into a fresh image: a file that fails half-way must not leave a mix
    // of its records and blank bytes behind the grid's old values.
    DriverImage loaded;
    loaded.fill(0xFF);
    DriverFileCoverage seen;
    HexRecords records(content);
    HexFileRecord r;
    while (records.next(r)) {
        // Records without data bytes add nothing to the image; only a type 1 among them marks the
        // end record, and once set the flag stays set.
        if (r.count == 0) {
            seen.endRecord = seen.endRecord || r.type == 1;
            continue;
        }
        // The whole record must fit the block: with F700 to F7FF, 16 bytes at F7F8 would end at
        // F808, past F800, so the file is refused.
        if (r.address < driver::kAddress || r.address + r.count > driver::kAddress + driver::kSize) {
            cannot(HexLineProblem(r.line, QStringLiteral("%1 bytes from %2 do not lie within F700 to F7FF")
                                              .arg(r.count)
                                              .arg(HexConv(r.address, 4))));
            return drivertext::illegalRange();
        }
        // Data bytes come from indices 1 to count, so byte i lands at offset address - kAddress +
        // i - 1; a record at F710 puts its first byte at offset 0x10. A later record naming the
        // same bytes overwrites the earlier one.
        for (int i = 1; i <= r.count; ++i) {
            const auto at = static_cast<std::size_t>(r.address - driver::kAddress + i - 1);
            loaded[at] = r.data[static_cast<std::size_t>(i)];
            seen.present.set(at);
        }
    }
    // A format fault ends next() and shows only here, after the loop; the caller's image and
    // coverage are still untouched at this point.
    if (records.refused()) {
        cannot(records.problem());
        return HexIllegalFormat();
    }
    image = loaded;
    if (coverage)
        *coverage = seen;
    return drivertext::ok();
}

std::vector<std::pair<int, int>> MissingAddresses(const DriverFileCoverage& coverage)
{
    std::vector<std::pair<int, int>> runs;
    // Walks the block in address order and extends the last run when it ended at the previous
    // address. Missing offsets 0x80 to 0xFF give the single run F780 to F7FF, and a full block
    // gives no runs.
    for (int i = 0; i < driver::kSize; ++i) {
        if (coverage.present.test(static_cast<std::size_t>(i)))
            continue;
        if (!runs.empty() && runs.back().second == driver::kAddress + i - 1)
            runs.back().second = driver::kAddress + i;
        else
            runs.emplace_back(driver::kAddress + i, driver::kAddress + i);
    }
    return runs;
}

QString MissingText(const DriverFileCoverage& coverage)
{
    QStringList runs;
    // With no missing addresses the result is an empty string.
    for (const auto& [first, last] : MissingAddresses(coverage))
        runs << (first == last ? HexConv(first, 4) : HexConv(first, 4) + QStringLiteral(" to ") + HexConv(last, 4));
    return runs.join(QStringLiteral(", "));
}

QString IncompleteText(const QString& fileName, const DriverFileCoverage& coverage)
{
    return DriverFileName(fileName) + QStringLiteral(" is incomplete: no data for ") + MissingText(coverage)
        + (coverage.endRecord ? QString() : QStringLiteral(" (the file has no end record)"));
}

QStringList DriverFileLines(const DriverImage& image)
{
    QStringList lines;
    const std::span<const std::uint8_t> bytes(image);
    // Integer division, so any part of kSize beyond the last whole record is not written.
    for (int k = 0; k < driver::kSize / kHexRecordWrite; ++k)
        lines << HexRecord(driver::kAddress + kHexRecordWrite * k,
                           bytes.subspan(static_cast<std::size_t>(kHexRecordWrite * k), kHexRecordWrite));
    lines << HexEndRecord();
    return lines;
}

DriverFileLoad LoadDriver(const QString& fileName)
{
    DriverFileLoad load;
    // The image, problem and coverage are filled straight into the result; after a failure the
    // image keeps its zeroed default, not 0xFF.
    load.reason = LoadDriverFile(fileName, load.image, &load.problem, &load.coverage);
    // The messages are the loader's own, one for each way a load fails.
    if (load.reason == drivertext::ok())
        load.outcome = DriverLoadOutcome::Loaded;
    else if (load.reason.startsWith(drivertext::cannotOpen()))
        load.outcome = DriverLoadOutcome::CannotOpen;
    else if (load.reason == drivertext::illegalRange())
        load.outcome = DriverLoadOutcome::BadRange;
    else
        load.outcome = DriverLoadOutcome::BadFormat;
    return load;
}

DriverFileSave SaveDriver(const QString& fileName, const DriverImage& image, Messages& messages)
{
    DriverFileSave save;
    // A blank name returns with the outcome still CannotWrite and no name, so SaveDriverFile
    // reports "Unable to write" with this reason.
    if (fileName.trimmed().isEmpty()) {
        save.reason = QStringLiteral("No file name given");
        return save;
    }
    save.name = DriverFileName(fileName);
    // Standard output is never prompted for; any answer but Yes declines without writing anything.
    if (!OutputFile::isStandardOutput(save.name) && QFileInfo::exists(save.name)
        && messages.show(drivertext::overwrite(), Messages::Buttons::YesNo) != Messages::Answer::Yes) {
        save.outcome = SaveOutcome::Declined;
        return save;
    }
    QByteArray text;
    // Each line, the end record included, is converted to Latin-1 and ended with CR LF.
    for (const QString& line : DriverFileLines(image))
        text += line.toLatin1() + "\r\n";
    QString reason;
    if (!SaveFile(save.name, text, &reason)) {
        save.reason = save.name + QStringLiteral(": ") + reason;
        return save;
    }
    save.outcome = SaveOutcome::Saved;
    return save;
}

QString SaveDriverFile(const QString& fileName, const DriverImage& image, Messages& messages)
{
    const DriverFileSave save = SaveDriver(fileName, image, messages);
    // CannotWrite leaves the switch and reaches the combined message below.
    switch (save.outcome) {
    case SaveOutcome::Saved:
        return drivertext::ok();
    case SaveOutcome::Declined:
        return QString();
    case SaveOutcome::CannotWrite:
        break;
    }
    return drivertext::cannotWrite() + QStringLiteral("\n") + save.reason;
}

} // namespace orvant
