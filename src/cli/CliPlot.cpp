/*
 * Turns a logger download or capture file into a PNG chart and decides whether the command line
 * needs a GUI application for it. cmdPlot checks its arguments before touching any file: one FILE,
 * a named --png target, an optional --size and an optional --scale. It then refuses to run without
 * a QGuiApplication, reads the samples, sets the chart options and renders the image into memory.
 * Only after that does it write the file through SaveFile and print the result fields. wantsGui is
 * the look main() takes before any application exists, so that it can make the GUI one for plot.
 */
#include "cli/CliPlot.h"

#include "capture/ChartPaint.h"
#include "cli/Cli.h"
#include "link/SaveFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

namespace orvant::cli {

namespace {

constexpr int kDefaultWidth = 1000;
constexpr int kDefaultHeight = 600;
// These bounds serve both the range check and the wording of the usage message, so the two always
// agree.
constexpr long kMinSide = 200;
constexpr long kMaxSide = 8000;

// "WxH", each side 200 to 8000 pixels.
std::optional<QSize> sizeFrom(const QString& text)
{
    // The pattern only fixes the shape and allows up to five digits a side; readDecimal enforces
    // the range. So "1200x800" passes, "12345x600" matches the pattern but fails the range, and
    // "100x600" fails on its width.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5})[xX](\\d{1,5})$"));
    const auto m = form.match(text.trimmed());
    const auto w = m.hasMatch() ? readDecimal(m.captured(1), kMinSide, kMaxSide) : std::nullopt;
    const auto h = m.hasMatch() ? readDecimal(m.captured(2), kMinSide, kMaxSide) : std::nullopt;
    // The usage error is reported here, which is why cmdPlot just returns kUsage when this gives
    // nothing.
    if (!w || !h) {
        usageError(QStringLiteral("plot --size: \"%1\" is not WIDTHxHEIGHT, each %2 to %3 pixels")
                       .arg(text)
                       .arg(kMinSide)
                       .arg(kMaxSide));
        return std::nullopt;
    }
    return QSize(static_cast<int>(*w), static_cast<int>(*h));
}

} // namespace

int cmdPlot(Session& s, const Args& args)
{
    if (args.positional.size() != 1)
        return usageError(QStringLiteral("plot takes one FILE (a logger download or a capture file)"));
    const QString out = args.value(QStringLiteral("png"));
    // Both checks are needed: "--png=" is present but empty, and it is refused like a missing
    // --png.
    if (!args.has(QStringLiteral("png")) || out.isEmpty())
        return usageError(QStringLiteral("plot needs --png OUT.png"));
    if (out == QLatin1String("-"))
        return usageError(QStringLiteral("plot --png: name a file; the picture would mix with the text on standard "
                                         "output"));
    QSize size(kDefaultWidth, kDefaultHeight);
    if (args.has(QStringLiteral("size"))) {
        const auto given = sizeFrom(args.value(QStringLiteral("size")));
        if (!given)
            return kUsage;
        size = *given;
    }
    // The scale stays empty unless --scale is given, and that emptiness is what makes the chart
    // fit its traces.
    std::optional<long> scale;
    if (args.has(QStringLiteral("scale"))) {
        scale = Args::decimal(QStringLiteral("plot --scale"), args.value(QStringLiteral("scale")), 1, 100);
        if (!scale)
            return kUsage;
    }

    // This is checked before the sample file is read, so a caller without a GUI application fails
    // without reading anything.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // main() makes the GUI application when it sees the command; a caller
        // that did not cannot draw text.
        complain(QStringLiteral("plot: no GUI application to draw with"));
        return kFailed;
    }
    const QString file = args.positional.first();
    QString reason;
    const auto series = ReadSampleFile(file, &reason, SampleColumnsFrom(s.config()));
    if (!series) {
        complain(QStringLiteral("Cannot plot ") + reason);
        return kFailed;
    }
    chartpaint::SampleChartOptions chart;
    chart.fit = !scale;
    // With --scale 3, fit is false and chartScale is 3, which the usage text gives as an axis of 0
    // to 750. Without it, fit is true and chartScale is 4.
    chart.chartScale = static_cast<int>(scale.value_or(4));
    chart.title = QStringLiteral("%1: %2 samples").arg(QFileInfo(file).fileName()).arg(series->points.size());
    chart = chartpaint::WholeSeries(*series, chart);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The PNG is encoded into memory first, so a failed encoding never creates or touches OUT.
    if (!chartpaint::SampleChartImage(*series, chart, size).save(&buffer, "PNG")) {
        complain(QStringLiteral("Cannot plot %1: the picture could not be made").arg(file));
        return kFailed;
    }
    if (!SaveFile(out, png, &reason)) {
        complain(QStringLiteral("Cannot write %1: %2").arg(out, reason));
        return kFailed;
    }
    // Any kind other than Download is reported as "capture".
    const bool download = series->kind == SampleFileKind::Download;
    s.out().field(QStringLiteral("png"), QStringLiteral("Picture"), out);
    s.out().field(QStringLiteral("kind"), QStringLiteral("File"),
                  download ? QStringLiteral("logger_download") : QStringLiteral("capture"));
    s.out().field(QStringLiteral("samples"), QStringLiteral("Samples"), static_cast<qint64>(series->points.size()));
    s.out().field(QStringLiteral("width"), QStringLiteral("Width"), size.width());
    s.out().field(QStringLiteral("height"), QStringLiteral("Height"), size.height());
    return kSuccess;
}

CommandSpec plotCommand()
{
    return CommandSpec{
        QStringLiteral("plot"),
        QStringLiteral("  plot FILE --png OUT [--size WxH] [--scale N]\n"
                       "                            draw the chart of a logger download or a capture\n"
                       "                            file as a PNG picture (1000x600 unless --size);\n"
                       "                            the value axis fits the traces, or is 0 to 250 x N\n"),
        {
            OptionSpec{QStringLiteral("png"), QStringLiteral("OUT"), QStringLiteral("the picture to write")},
            OptionSpec{QStringLiteral("size"), QStringLiteral("WxH"), QStringLiteral("its size in pixels")},
            OptionSpec{QStringLiteral("scale"), QStringLiteral("N"), QStringLiteral("the device's chart scale")},
        },
        cmdPlot};
}

bool wantsGui(const QStringList& arguments)
{
    // The command is the first word that is not an option or an option's value;
    // options with values are those of the program and of plot that take one.
    static const QStringList withValue{QStringLiteral("--port"),        QStringLiteral("--simulate"),
                                       QStringLiteral("--config"),      QStringLiteral("--png"),
                                       QStringLiteral("--size"),        QStringLiteral("--scale"),
                                       QStringLiteral("--service-log"), QStringLiteral("--tolerance"),
                                       QStringLiteral("--since"),       QStringLiteral("--model")};
    // A calibration certificate is drawn as a PDF page: autospan --certificate.
    for (const QString& a : arguments)
        if (a == QLatin1String("--certificate") || a.startsWith(QLatin1String("--certificate=")))
            return true;
    // Index 0 is the program path, so the scan starts at 1.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--"))
            return arguments.value(i + 1) == QLatin1String("plot");
        if (a.startsWith(QLatin1String("--"))) {
            // Only the separate "--port X" form skips a word. "--port=X" is not in the list and so
            // counts as a single word.
            if (withValue.contains(a))
                ++i;
            continue;
        }
        // The first word that is not an option decides the answer, whatever follows it.
        return a == QLatin1String("plot");
    }
    return false;
}

} // namespace orvant::cli
