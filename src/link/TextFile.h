#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace orvant {

// The text files the program reads whole (orvant.cfg, the help text, Intel HEX
// images) are small. A name that points at a device (/dev/zero), a FIFO or a
// folder, or at a file far larger than any real one, is refused before it is
// opened, so it can neither exhaust memory nor block the program.
namespace filelimit {
constexpr qint64 kConfig = 64 * 1024;         // orvant.cfg holds 39 short lines
constexpr qint64 kHelp = 1024 * 1024;         // orvant.txt
constexpr qint64 kIntelHex = 1024 * 1024;     // a full 64 KB address space is about 180 KB of HEX
} // namespace filelimit

// "64 KB", "1 MB": how a limit is named in messages.
QString sizeText(qint64 bytes);

// Empty when `path` is a regular file of at most `maxBytes`; else the reason in
// words: "no such file", "not a regular file", "larger than 64 KB".
QString whyNotReadable(const QString& path, qint64 maxBytes);

// Reads the whole of `path` after whyNotReadable; false with the reason.
bool readWholeFile(const QString& path, qint64 maxBytes, QByteArray& content, QString* reason = nullptr);

// The lines of a text, ended by CR LF, LF or a lone CR (files from every
// platform and old editors); a line end at the very end starts no extra line.
QStringList splitLines(QStringView text);

} // namespace orvant
