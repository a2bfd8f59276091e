// The calibration certificate, as HTML and as a PDF page that renders.

#include "report/Certificate.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using orvant::CalibrationRecord;

namespace {

CalibrationRecord sampleRecord()
{
    // Fills every field the certificate shows. The gas name carries angle brackets, so escaping
    // becomes visible in the HTML. The time has a fixed offset from UTC, and the test expects it
    // printed as given. The last step equals asLeft.
    CalibrationRecord r;
    r.model = QStringLiteral("Axilon");
    r.version = QStringLiteral("4.10");
    r.partNumber = QStringLiteral("AX-100-CO");
    r.codeChecksum = QStringLiteral("1A2B");
    r.dataChecksum = QStringLiteral("3C4D");
    r.gas = QStringLiteral("CO <test>");
    r.range = 500;
    r.units = QStringLiteral("ppm");
    r.port = QStringLiteral("/dev/ttyUSB0");
    r.time = QDateTime(QDate(2026, 12, 13), QTime(9, 30), Qt::OffsetFromUTC, 3600);
    r.method = QStringLiteral("Auto-span");
    r.target = 250;
    r.tolerance = 5;
    // Each pair is span then reading: {1800, 212} must show as "reading 212 ppm, span 1800".
    r.asFound = {1800, 212};
    r.asLeft = {2123, 249};
    r.steps = {{1900, 225}, {2100, 247}, {2123, 249}};
    r.passed = true;
    r.result = QStringLiteral("Set okay.");
    return r;
}

// Gives an empty array when the file cannot be opened, so a missing file fails the content checks
// rather than the helper.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Certificate, HtmlShowsTheRunAndEscapesTheDevicesTexts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cert.html"));
    // An empty string means the file was written; anything else is an error text.
    ASSERT_EQ(orvant::writeCertificate(path, sampleRecord()), QString());
    const QString html = QString::fromUtf8(contentOf(path));
    // The gas text must arrive escaped ("&lt;test&gt;") and be followed by the target and units.
    for (const char* shown : {"AX-100-CO", "2026-12-13 09:30:00", "CO &lt;test&gt; 250 ppm", "reading 212 ppm, span 1800",
                              "reading 249 ppm, span 2123", "5 % of the target", "PASS (Set okay.)", "Signature"})
        EXPECT_TRUE(html.contains(QLatin1String(shown))) << shown;
    EXPECT_EQ(html.count(QStringLiteral("<td align=\"right\">")), 9); // 3 steps x 3 columns

    CalibrationRecord failed = sampleRecord();
    failed.passed = false;
    // With no as-left reading, the certificate prints "not read" in its place.
    failed.asLeft.reading.reset();
    // The leading space must not reach the output, since the expected text is "FAIL (Aborted".
    failed.result = QStringLiteral(" Aborted. Sensor over range.");
    // Builds the HTML in memory, without writing a file.
    const QString failedHtml = orvant::certificateHtml(failed);
    EXPECT_TRUE(failedHtml.contains(QLatin1String("FAIL (Aborted. Sensor over range.)")));
    EXPECT_TRUE(failedHtml.contains(QLatin1String("reading not read, span 2123")));
}

TEST(Certificate, PdfIsAPageThatRenders)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cert.pdf"));
    ASSERT_EQ(orvant::writeCertificate(path, sampleRecord()), QString());
    ASSERT_TRUE(contentOf(path).startsWith("%PDF-"));

    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    // The rendering half depends on an outside tool, so without it the test stops here after the
    // PDF header check.
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm is not installed";
    QProcess render;
    // -singlefile writes page.png with no page-number suffix, and -r 60 keeps the image small.
    render.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-singlefile"),
                            path, dir.filePath(QStringLiteral("page"))});
    ASSERT_TRUE(render.waitForFinished(30000));
    ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    const QImage page(dir.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(page.height(), page.width()); // an A4 page, upright
    // Text was drawn: a good share of the page is not white.
    int dark = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            dark += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
    // More than one pixel in 200 must be darker than mid-grey. At 60 dpi an A4 page is about 496 x
    // 701 pixels, a threshold near 1738.
    EXPECT_GT(dark, page.width() * page.height() / 200);
    // Only when the variable names a folder is the rendered page kept there as a picture.
    if (const QString shots = qEnvironmentVariable("ORVANT_SCREENSHOTS"); !shots.isEmpty()) {
        EXPECT_TRUE(page.save(QDir(shots).filePath(QStringLiteral("calibration-certificate.png"))));
    }
}

TEST(Certificate, AnUnwritableNameIsNamed)
{
    QTemporaryDir dir;
    // A directory cannot be opened as a file, so writing must fail, and the message must begin
    // with that path and ": ".
    const QString error = orvant::writeCertificate(dir.path(), sampleRecord());
    EXPECT_TRUE(error.startsWith(dir.path() + QStringLiteral(": "))) << error.toStdString();
}

} // namespace
