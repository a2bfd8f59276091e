/*
 * Turns a calibration record into its HTML certificate and writes it with SaveFile, first
 * rendering that HTML to an A4 PDF in memory when the path ends in .pdf (in any letter case).
 * pdfOf lays the HTML out with a QTextDocument printed onto a QPdfWriter that writes into a
 * buffer, so the file writer gets the whole document in one call.
 */
#include "report/Certificate.h"

#include "link/SaveFile.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>
#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QTextDocument>

namespace orvant {

namespace {

QByteArray pdfOf(const QString& html)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives in this inner block, so it is destroyed before the buffer's bytes are
        // taken below.
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
        pdf.setResolution(150);
        pdf.setTitle(QStringLiteral("Calibration certificate"));
        pdf.setCreator(QStringLiteral("ORVANT"));
        QTextDocument document;
        // Measured at the page's resolution, so a point is a point on paper.
        document.documentLayout()->setPaintDevice(&pdf);
        QFont font = document.defaultFont();
        font.setPointSize(11);
        document.setDefaultFont(font);
        document.setHtml(html);
        // The document is laid out to the writer's paint area in device units at 150 dpi, inside
        // the 20 mm margins, so it breaks into pages of that size.
        document.setPageSize(QSizeF(pdf.width(), pdf.height()));
        document.print(&pdf);
    }
    return buffer.data();
}

} // namespace

QString writeCertificate(const QString& path, const CalibrationRecord& record)
{
    const QString html = certificateHtml(record);
    const bool pdf = path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    const QByteArray bytes = pdf ? pdfOf(html) : html.toUtf8();
    QString reason;
    if (SaveFile(path, bytes, &reason))
        return {};
    return path + QStringLiteral(": ") + reason;
}

} // namespace orvant
