#pragma once

#include <QByteArray>
#include <QString>

namespace orvant {

// Writes `content` as the whole of `path`: into a temporary file beside it,
// renamed into place only when every byte is on disk, so a failure (full disk)
// leaves any earlier file as it was. Where no temporary file can be made beside
// it (a read-only folder) but the file itself is writable, the file is written
// in place and its size checked. On failure returns false with the reason in
// *reason.
bool SaveFile(const QString& path, const QByteArray& content, QString* reason);

// Whether SaveFile could write `path`, found out without touching an existing
// file: empty when it could, else the reason ("is a folder", "no such folder",
// "Permission denied"). Long operations ask this before they start, so a bad
// output name is refused before minutes of work rather than after.
QString whyNotWritable(const QString& path);

} // namespace orvant
