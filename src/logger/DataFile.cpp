/*
 * Turns download lines into UTF-8 bytes ended by CR LF and hands them to one OutputFile, opened
 * whole or for appending.
 */
#include "logger/DataFile.h"

namespace orvant {

bool DataFile::open(const QString& path, bool append)
{
    return file_.open(path, append ? OutputFile::Mode::Append : OutputFile::Mode::Whole);
}

bool DataFile::writeLines(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return file_.write(bytes);
}

} // namespace orvant
