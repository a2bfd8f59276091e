/*
 * Checks and reads small text files whole, and splits text into lines. whyNotReadable judges a
 * path from its file information alone. readWholeFile runs that check first, then opens and reads
 * the file, and checks the size again so the limit holds for what is actually read.
 */
#include "link/TextFile.h"

#include <QFile>
#include <QFileInfo>

namespace orvant {

QString sizeText(qint64 bytes)
{
    // Only exact multiples get a unit: 65536 gives "64 KB", 1048576 gives "1 MB", and 1536 gives
    // "1536 bytes".
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString whyNotReadable(const QString& path, qint64 maxBytes)
{
    // QFileInfo follows a symbolic link to what it names.
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("no such file");
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    if (info.size() > maxBytes)
        return QStringLiteral("larger than ") + sizeText(maxBytes);
    return {};
}

bool readWholeFile(const QString& path, qint64 maxBytes, QByteArray& content, QString* reason)
{
    QString why = whyNotReadable(path, maxBytes);
    if (why.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            why = file.errorString();
        } else {
            // A file that grew since it was looked at is still read no further.
            content = file.read(maxBytes + 1);
            if (content.size() > maxBytes) {
                content.clear();
                why = QStringLiteral("larger than ") + sizeText(maxBytes);
            } else if (file.error() != QFileDevice::NoError) {
                content.clear();
                why = file.errorString();
            }
        }
    }
    // The reason is written on success too; it is then empty.
    if (reason)
        *reason = why;
    return why.isEmpty();
}

QStringList splitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        // The line is taken before a CR LF pair is skipped: "a" CR LF "b" gives "a" and "b", while
        // LF LF gives two empty lines.
        lines << text.mid(start, i - start).toString();
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start).toString();
    return lines;
}

} // namespace orvant
