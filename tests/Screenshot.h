#pragma once

// Pictures of windows for looking at by eye: with ORVANT_SCREENSHOTS=DIR set,
// a widget test saves what it shows into DIR; without it, nothing is saved.

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace orvant {

// False only when a picture was asked for and could not be saved.
inline bool saveScreenshot(QWidget& widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("ORVANT_SCREENSHOTS");
    return dir.isEmpty() || widget.grab().save(QDir(dir).filePath(name));
}

} // namespace orvant
