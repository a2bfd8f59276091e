// Charts of a full 64 KB logger's download (1023 records, 14322 samples):
//
//   build/bench/plot_bench [RUNS [COPY]]   each row the median of RUNS (default 5);
//                                          COPY: where to keep a copy of the download file
//
// - orvant-cli plot FILE --png OUT: the whole process, from starting it to its
//   exit with the picture written (QT_QPA_PLATFORM offscreen, as plot sets).
// - The desktop program's data chart: reading the file, building the window
//   and drawing its first picture, in this process (on the Qt platform
//   QT_QPA_PLATFORM names, offscreen when it is not set), with the time zone
//   set up as orvant's main() sets it.
//
// The download file is made as a download writes it: the emulator's full
// logger memory, each record decoded and written by the download's own code.
// Goal for both: under a second.
#include "BenchClock.h"

#include "capture/FrmDataChart.h"
#include "capture/SampleFile.h"
#include "logger/LoggerRecord.h"
#include "sim/SimLogger.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {

constexpr double kGoalSeconds = 1.0;

bool writeFullDownload(const QString& path, long& samples)
{
    orvant::SimLogger logger(64, orvant::SimClock::now());
    logger.fill(-2, QDateTime(QDate(2026, 12, 1), QTime(8, 0, 0)));
    long sample = 1;
    QStringList lines;
    for (int r = 0; r <= logger.lastRecord(); ++r) {
        const std::vector<std::uint8_t> bytes = logger.record(r);
        orvant::RecordBytes record{};
        std::copy_n(bytes.begin(), record.size(), record.begin());
        lines << orvant::RecordLines(orvant::DecodeRecord(record), r, sample, orvant::DataColumns{});
    }
    samples = sample - 1;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write((lines.join("\r\n") + "\r\n").toLocal8Bit()) > 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(const QString& row, double seconds, bool ok)
{
    const QString goal = !ok ? QStringLiteral("FAILED RUN")
        : seconds < kGoalSeconds ? QStringLiteral("met (goal < 1 s)")
                                 : QStringLiteral("NOT MET (goal < 1 s)");
    bench::printResult(row, QStringLiteral("%1 ms").arg(seconds * 1e3, 0, 'f', 0), QString(), QString(), QString(), goal);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As orvant's main() does: the local time zone read once, not at every mktime().
    if (qEnvironmentVariableIsEmpty("TZ") && QFile::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
    QApplication app(argc, argv);
    const int runs = std::max(1, argc > 1 ? std::atoi(argv[1]) : 5);
    QTemporaryDir dir;
    const QString file = dir.filePath("download.txt");
    long samples = 0;
    if (!writeFullDownload(file, samples)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    std::printf("full 64 KB download: %ld samples, %lld bytes\n", samples, QFile(file).size());
    if (argc > 2)
        QFile::copy(file, QString::fromLocal8Bit(argv[2]));

    std::vector<double> cli;
    bool cliOk = true;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        const bench::Stopwatch clock;
        p.start(QStringLiteral(ORVANT_CLI), {"plot", file, "--png", dir.filePath("plot.png")});
        const bool done = p.waitForFinished(60000) && p.exitCode() == 0;
        cli.push_back(clock.wall());
        cliOk = cliOk && done;
        std::printf("orvant-cli plot: %.0f ms%s\n", cli.back() * 1e3, done ? "" : " (failed)");
    }
    report(QStringLiteral("orvant-cli plot of a full 64 KB download (%1 samples; median of %2)").arg(samples).arg(runs),
           median(cli), cliOk);

    std::vector<double> window;
    bool windowOk = true;
    for (int i = 0; i < runs; ++i) {
        const bench::Stopwatch clock;
        QString reason;
        auto series = orvant::ReadSampleFile(file, &reason);
        if (!series) {
            std::fprintf(stderr, "%s\n", qPrintable(reason));
            windowOk = false;
            break;
        }
        orvant::FrmDataChart chart(std::move(*series), file, {});
        chart.setAttribute(Qt::WA_DeleteOnClose, false);
        const QImage first = chart.PicData->grab().toImage(); // its first picture
        window.push_back(clock.wall());
        windowOk = windowOk && !first.isNull() && chart.series().points.size() == static_cast<std::size_t>(samples);
        std::printf("data chart window: %.0f ms\n", window.back() * 1e3);
    }
    report(QStringLiteral("Data chart window of a full 64 KB download, opened and drawn (median of %1)").arg(runs),
           window.empty() ? 0 : median(window), windowOk && !window.empty());
    return cliOk && windowOk ? 0 : 1;
}
