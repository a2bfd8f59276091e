#include "link/SaveFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

namespace orvant {

bool SaveFile(const QString& path, const QByteArray& content, QString* reason)
{
    // Unbuffered, because a short write (disk full) is only seen in write()'s
    // count: a buffered QSaveFile commits the truncated file without an error.
    QSaveFile file(path);
    // In a folder where no temporary file can be made, a writable file is
    // written in place (truncated, written, flushed); the size check below
    // still catches a short write.
    file.setDirectWriteFallback(true);
    QString why;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        why = file.errorString();
    } else if (file.write(content) != content.size() || file.size() != content.size()) {
        why = file.error() != QFileDevice::NoError ? file.errorString()
                                                   : QStringLiteral("the disk is full or the file is too large");
        file.cancelWriting();
    } else if (!file.commit()) {
        why = file.errorString();
    } else {
        return true;
    }
    if (reason)
        *reason = why;
    return false;
}

QString whyNotWritable(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty())
        return QStringLiteral("no file name");
    if (info.isDir())
        return QStringLiteral("is a folder");
    if (info.exists() && !info.isFile())
        return QStringLiteral("not a regular file");
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("no such folder: ") + QDir::toNativeSeparators(info.absolutePath());
    // Try what SaveFile will do: a temporary file beside the target (removed
    // again at once), else the existing file opened for writing without
    // changing it.
    QTemporaryFile probe(info.absolutePath() + QStringLiteral("/.orvant-XXXXXX"));
    if (probe.open())
        return {};
    if (info.exists()) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            return {};
        return file.errorString();
    }
    return probe.errorString();
}

} // namespace orvant
