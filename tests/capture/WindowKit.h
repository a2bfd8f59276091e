#pragma once

// Window tests of the capture panel and the chart: the per-user settings store
// is a fresh folder for every test, never the real one.

#include <QColor>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace capturetest {

struct StoreFixture : ::testing::Test {
    QTemporaryDir dir;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("store"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("store"));
    }
    // The chart's section of the per-user store, as the program opens it.
    static QString stored(const QString& key)
    {
        QSettings s(QStringLiteral("Kelvast"), QStringLiteral("ORVANT"));
        return s.value(QStringLiteral("Settings/") + key).toString();
    }
    static void store(const QString& key, const QString& value)
    {
        QSettings s(QStringLiteral("Kelvast"), QStringLiteral("ORVANT"));
        s.setValue(QStringLiteral("Settings/") + key, value);
    }
};

// Whether a pixel within `reach` rows of (x, y) has about this colour
// (lines are drawn smoothed, so their edges blend into the background).
inline bool colourNear(const QImage& image, int x, int y, QRgb colour, int reach = 2)
{
    for (int dy = -reach; dy <= reach; ++dy) {
        if (y + dy < 0 || y + dy >= image.height())
            continue;
        const QColor c = image.pixelColor(x, y + dy);
        const QColor want = QColor::fromRgb(colour);
        if (std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40
            && std::abs(c.blue() - want.blue()) < 40)
            return true;
    }
    return false;
}

} // namespace capturetest
