#pragma once

#include <QByteArray>
#include <QString>

namespace orvant {

// Writes `content` as the whole of `path`: into a temporary file beside it,
// renamed into place only when every byte is on disk, so a failure (read-only
// folder, full disk) leaves any earlier file as it was. On failure returns
// false with the reason in *reason.
bool SaveFile(const QString& path, const QByteArray& content, QString* reason);

} // namespace orvant
