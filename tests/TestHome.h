#pragma once

// Window tests keep the user's own files out of reach: the per-user data
// (the service log) and the per-user settings of this program go to a
// folder in the build tree.

#include <QSettings>
#include <QString>

namespace orvant {

inline QString testHome()
{
    return QStringLiteral(ORVANT_TEST_HOME);
}

// The per-user settings in `folder` (a test's own) or back in the test home.
inline void useSettingsIn(const QString& folder)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

inline void useTestHome()
{
    qputenv("XDG_DATA_HOME", (testHome() + QStringLiteral("/data")).toLocal8Bit());
    useSettingsIn(testHome() + QStringLiteral("/config"));
}

} // namespace orvant
