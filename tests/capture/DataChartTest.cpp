// The chart window over a sample file: a full logger's download, zoom and pan,
// the traces, the saved picture and table.

#include "SampleFiles.h"
#include "WindowKit.h"

#include "capture/FrmDataChart.h"
#include "Screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>

using namespace orvant;
using namespace capturetest;

namespace {

// Drives FrmDataChart, the chart window over a sample file, with a full logger's download.
// DataChartFixture builds on StoreFixture. SetUp writes the download into the fixture's directory
// and reads it back with ReadSampleFile. open() builds a window through a Host whose callbacks
// report the live chart's traces and a chart resolution of 4, and collect its messages. wheel()
// and mouse() send synthetic events straight to the plot widget at half its height, and pixelsOf()
// counts pixels of a colour in a grabbed picture. The tests check the opening view and traces,
// wheel zoom and drag pan with their limits, and saving the picture and table.
struct DataChartFixture : StoreFixture {
    RecordedMessages messages;
    // Which of the four traces the live chart shows, read through host.traceShown; tests set it
    // before open().
    std::array<bool, 4> liveTraces{true, true, true, true};
    // Optional so that a failed read leaves it empty; the ASSERT in SetUp then ends the test.
    std::optional<SampleSeries> series;
    QString path;

    void SetUp() override
    {
        StoreFixture::SetUp();
        path = dir.filePath("logger.txt");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(fileText(fullLoggerLines()));
        f.close();
        QString reason;
        // On failure ReadSampleFile returns nothing and leaves its reason in `reason` for the
        // assertion message.
        series = ReadSampleFile(path, &reason);
        ASSERT_TRUE(series) << reason.toStdString();
    }
    // The window is deleted on close; the test owns it until then.
    FrmDataChart* open()
    {
        FrmDataChart::Host host;
        host.traceShown = [this](int i) { return liveTraces[static_cast<std::size_t>(i)]; };
        host.GetChartRes = [] { return 4; };
        host.messages = &messages;
        auto* w = new FrmDataChart(*series, path, host);
        // With delete-on-close off, only the unique_ptr in `windows` deletes the window, when the
        // fixture is destroyed.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        windows.emplace_back(w);
        return w;
    }
    // Owns every window open() made.
    std::vector<std::unique_ptr<FrmDataChart>> windows;

    // x is in the plot widget's coordinates. delta is a vertical angle in eighths of a degree, so
    // 120 is one notch.
    static void wheel(FrmDataChart& w, double x, int delta)
    {
        const QPointF at(x, w.PicData->height() / 2);
        QWheelEvent e(at, w.PicData->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.PicData, &e);
    }
    static void mouse(FrmDataChart& w, QEvent::Type type, double x, Qt::MouseButtons buttons)
    {
        const QPointF at(x, w.PicData->height() / 2);
        // The button that caused the event is Left for a press or release and none for a move.
        // `buttons` is what is held, so a move with LeftButton is a drag.
        QMouseEvent e(type, at, w.PicData->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(w.PicData, &e);
    }
    // How many pixels of the plot have about this colour.
    static int pixelsOf(const QImage& image, QRgb colour)
    {
        // Scans every pixel, so the cost grows with the area of the grab.
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += colourNear(image, x, y, colour, 0) ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(DataChartFixture, AFullLoggerOpensWholeWithTimeAlongTheXAxisAndTheLiveTraces)
{
    // The fourth flag is the temperature trace, which the window must start unticked.
    liveTraces = {true, true, true, false}; // the live chart shows no temperature
    FrmDataChart* w = open();
    EXPECT_EQ(w->windowTitle(), "ORVANT Chart - logger.txt");
    // The x axis runs in seconds from the first sample, so a whole-file view ends at the span
    // between the first and last samples.
    const auto seconds = static_cast<double>(series->points.front().time.secsTo(series->points.back().time));
    EXPECT_DOUBLE_EQ(w->view().x0, 0);
    EXPECT_DOUBLE_EQ(w->view().x1, seconds);
    EXPECT_TRUE(w->ChkFit->isChecked());
    EXPECT_EQ(w->ChkTrace[1]->text(), "Signal");
    EXPECT_TRUE(w->ChkTrace[0]->isChecked());
    EXPECT_TRUE(w->ChkTrace[1]->isChecked());
    EXPECT_FALSE(w->ChkTrace[2]->isEnabled()) << "a download has no compensated signal";
    EXPECT_FALSE(w->ChkTrace[2]->isChecked());
    EXPECT_FALSE(w->ChkTrace[3]->isChecked()) << "as on the live chart";

    // Grabbing renders the plot without showing the window.
    const QImage shown = w->PicData->grab().toImage();
    EXPECT_GT(pixelsOf(shown, 0x0000C0), 200) << "reading, dark blue";
    EXPECT_GT(pixelsOf(shown, 0x008000), 200) << "signal, dark green";
    EXPECT_EQ(pixelsOf(shown, 0xC0C000), 0) << "no temperature";
    // Ticking the temperature trace draws it at the next grab.
    w->ChkTrace[3]->setChecked(true);
    EXPECT_GT(pixelsOf(w->PicData->grab().toImage(), 0xC0C000), 200) << "temperature, olive";
    w->show();
    saveScreenshot(*w, "data-chart-full-logger.png");
}

TEST_F(DataChartFixture, TheWheelZoomsAroundThePointerAndDraggingPansWithinTheFile)
{
    FrmDataChart* w = open();
    w->show();
    // The opening view starts at 0, so x1 is the whole span.
    const double whole = w->view().x1;
    // PlotRect gives the drawing area inside the widget; events are aimed at its centre and its
    // left edge.
    const QRectF plot = chartpaint::PlotRect(QSizeF(w->PicData->size()));
    const double middle = plot.center().x();

    // A notch in divides the span by 1.25. With the pointer at the middle, the centre stays at
    // half the file.
    wheel(*w, middle, 120); // one notch in: a fifth less
    EXPECT_NEAR(w->view().x1 - w->view().x0, whole / 1.25, 1e-6 * whole);
    EXPECT_NEAR((w->view().x0 + w->view().x1) / 2, whole / 2, 1e-6 * whole) << "around the pointer";
    const double left = w->view().x0;
    // With the pointer at the left edge, the time under it stays put. Eighty notches would shrink
    // the span far below ten seconds, so the ten-second floor is what stops it.
    for (int i = 0; i < 80; ++i)
        wheel(*w, plot.left(), 120);
    EXPECT_NEAR(w->view().x0, left, 1e-6 * whole) << "the left edge stays put";
    EXPECT_NEAR(w->view().x1 - w->view().x0, 10, 1e-6) << "no closer than ten seconds";

    // One event worth eighty notches out is clamped to the whole file.
    wheel(*w, middle, -120 * 80);
    EXPECT_DOUBLE_EQ(w->view().x0, 0) << "no further out than the whole file";
    EXPECT_DOUBLE_EQ(w->view().x1, whole);

    // Four notches in leave whole / 1.25^4, about 41% of the file, so there is room to pan.
    wheel(*w, middle, 120 * 4);
    const double span = w->view().x1 - w->view().x0;
    const double x0 = w->view().x0;
    mouse(*w, QEvent::MouseButtonPress, middle, Qt::LeftButton);
    // Dragging left by a tenth of the plot width moves the view later by a tenth of its span and
    // keeps the span.
    mouse(*w, QEvent::MouseMove, middle - plot.width() / 10, Qt::LeftButton); // drag left: later samples
    mouse(*w, QEvent::MouseButtonRelease, middle - plot.width() / 10, Qt::NoButton);
    EXPECT_NEAR(w->view().x0, x0 + span / 10, 1e-6 * whole);
    EXPECT_NEAR(w->view().x1 - w->view().x0, span, 1e-6 * whole);
    // Drags of fifty plot widths either way stop at the file's ends, and the span stays the same.
    mouse(*w, QEvent::MouseButtonPress, plot.left(), Qt::LeftButton);
    mouse(*w, QEvent::MouseMove, plot.left() - 50 * plot.width(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(w->view().x1, whole) << "the last sample stops the pan";
    mouse(*w, QEvent::MouseMove, plot.left() + 50 * plot.width(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(w->view().x0, 0) << "and the first";
    mouse(*w, QEvent::MouseButtonRelease, 0, Qt::NoButton);

    // The read-out names the nearest sample; "Whole file" goes back out.
    mouse(*w, QEvent::MouseMove, plot.left(), Qt::NoButton);
    EXPECT_TRUE(w->LblReadOut->text().contains(QStringLiteral("Sample 1 at "))) << w->LblReadOut->text().toStdString();
    // x = 1 lies left of the plot rectangle.
    mouse(*w, QEvent::MouseMove, 1, Qt::NoButton);
    EXPECT_EQ(w->LblReadOut->text(), "No data") << "left of the plot";
    w->CmdWhole->click();
    EXPECT_DOUBLE_EQ(w->view().x1, whole);
}

TEST_F(DataChartFixture, SavesThePictureShownAndEverySampleThroughTheFileWriter)
{
    FrmDataChart* w = open();
    // The plot widget's size follows the window's, and the saved PNG matches the plot widget, not
    // the window.
    w->resize(700, 400);
    QString reason;
    ASSERT_TRUE(w->savePng(dir.filePath("chart.png"), &reason)) << reason.toStdString();
    const QImage png(dir.filePath("chart.png"));
    EXPECT_EQ(png.size(), w->PicData->size());
    ASSERT_TRUE(w->saveCsv(dir.filePath("chart.csv"), &reason)) << reason.toStdString();
    QFile csv(dir.filePath("chart.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    // The final CRLF leaves an empty piece after the split, hence the header plus 14322 plus one
    // more.
    ASSERT_EQ(lines.size(), 14322 + 2) << "header, every sample, and the end of the last line";
    EXPECT_EQ(lines[0], "time,reading,raw,comp,temperature\r");
    EXPECT_TRUE(lines[1].startsWith("2026-12-01T08:00:00,")) << lines[1].toStdString();

    // Saving into a folder that does not exist returns false and names the path in the reason.
    EXPECT_FALSE(w->saveCsv(dir.filePath("missing/chart.csv"), &reason));
    EXPECT_TRUE(reason.contains("missing")) << reason.toStdString();
    EXPECT_FALSE(w->savePng(dir.filePath("missing/chart.png"), &reason));
}
