#include "link/SaveFile.h"

#include <QSaveFile>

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

} // namespace orvant
