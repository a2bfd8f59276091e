#include "driver/DriverFile.h"

#include "link/Messages.h"
#include "link/SaveFile.h"
#include "link/TextFile.h"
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

QString LoadDriverFile(const QString& fileName, DriverImage& image, QString* problem)
{
    // Only a regular file of a sensible size: a name pointing at a device or a
    // FIFO must neither exhaust memory nor block.
    const QString path = DriverFileName(fileName);
    auto cannot = [&](const QString& why) {
        if (problem)
            *problem = path + QStringLiteral(": ") + why;
    };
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
    for (const QString& line : splitLines(QString::fromLatin1(content))) {
        int address = 0;
        int addrHigh = 0;
        int addrLow = 0;
        int count = 0;
        HexData data{};
        const QString result = ParseHexLine(line, address, addrHigh, addrLow, count, data);
        if (result != HexOk())
            return result;
        if (count == 0)
            continue;
        if (address < driver::kAddress || address + count > driver::kAddress + driver::kSize)
            return drivertext::illegalRange();
        for (int i = 1; i <= count; ++i)
            loaded[static_cast<std::size_t>(address - driver::kAddress + i - 1)] = data[static_cast<std::size_t>(i)];
    }
    image = loaded;
    return drivertext::ok();
}

QStringList DriverFileLines(const DriverImage& image)
{
    QStringList lines;
    const std::span<const std::uint8_t> bytes(image);
    for (int k = 0; k < driver::kSize / kHexRecordMax; ++k)
        lines << HexRecord(driver::kAddress + kHexRecordMax * k,
                           bytes.subspan(static_cast<std::size_t>(kHexRecordMax * k), kHexRecordMax));
    lines << HexEndRecord();
    return lines;
}

QString SaveDriverFile(const QString& fileName, const DriverImage& image, Messages& messages)
{
    if (fileName.trimmed().isEmpty())
        return drivertext::cannotWrite() + QStringLiteral("\nNo file name given");
    const QString name = DriverFileName(fileName);
    if (!OutputFile::isStandardOutput(name) && QFileInfo::exists(name)
        && messages.show(drivertext::overwrite(), Messages::Buttons::YesNo) != Messages::Answer::Yes)
        return QString();
    QByteArray text;
    for (const QString& line : DriverFileLines(image))
        text += line.toLatin1() + "\r\n";
    QString reason;
    if (!SaveFile(name, text, &reason))
        return drivertext::cannotWrite() + QStringLiteral("\n") + name + QStringLiteral(": ") + reason;
    return drivertext::ok();
}

} // namespace orvant
