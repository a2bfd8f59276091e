// Download of a full logger memory over a pseudo-terminal against orvant-sim
// with line timing at 2400 baud. Prints the time as a ratio to what the line
// itself allows (every character on the line: the frames, their echoes and
// acknowledgements, the replies; a page read is 46 characters, 191.7 ms), and
// the client's CPU time.
//
//   build/bench/logger_bench [KB] [--sp N] [--latency MS]     KB: 1, 2, 32 (default) or 64
//   LOGGER_BENCH_TRACE=1 prints every step on stderr.
//
// A full 32 KB memory is 1022 page reads: a little over three minutes.
#include "BenchLine.h"

#include "device/PendingCommands.h"
#include "logger/Logger.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bench::LineOptions options = bench::parseLineOptions(argc, argv);
    const int sp = options.sp;
    const QString kb = options.positional.value(0, QStringLiteral("32"));
    bench::TimedLine line(QStringLiteral("gorvane"), options, {"--logger", kb, "--logger-fill", "full"});
    if (!line.ok())
        return 1;

    orvant::PendingCommands pending;
    orvant::Logger logger(line.link, line.messages, pending);
    logger.InitLogger();
    if (!logger.LoggerPresent()) {
        std::fprintf(stderr, "no logger answered\n");
        return 1;
    }
    QTemporaryDir dir;
    logger.view().TxtLoggerFile = dir.filePath("data.txt");
    long pages = 0;
    logger.progress = [&pages](const orvant::Logger::Progress& p) {
        if (p.total > 0)
            pages = 2 * p.done;
        if (std::getenv("LOGGER_BENCH_TRACE"))
            std::fprintf(stderr, "%ld/%ld %s\n", p.done, p.total, qPrintable(p.text));
    };

    line.counter.reset();
    const bench::Stopwatch clock;
    logger.DownloadLogData();
    const double wall = clock.wall();
    const double cpu = clock.cpu();

    const long characters = line.counter.characters();
    const double lineLimit = bench::lineSeconds(characters);
    std::printf("logger download, %s KB memory: %s (SP=%d, %d baud)\n", qPrintable(kb),
                qPrintable(logger.lastAccess().reason), sp, bench::kBaud);
    std::printf("%ld page reads (%.1f s of line), %ld characters in all\n", pages, double(pages) * 46 * 10.0 / bench::kBaud,
                characters);
    std::printf("time: %.3f s, line limit %.3f s, ratio %.3f (goal <= 1.05)\n", wall, lineLimit, wall / lineLimit);
    std::printf("client CPU: %.3f s (%.2f %% of wall time, goal < 1 %%)\n", cpu, 100.0 * cpu / wall);
    for (const QString& text : line.messages.texts)
        std::printf("message: %s\n", qPrintable(text));
    bench::printLineResult(QStringLiteral("Logger download of %1 KB (%2 page reads)%3")
                               .arg(kb)
                               .arg(pages)
                               .arg(options.latencyNote()),
                           wall, lineLimit, cpu, logger.lastAccess().ok());
    return logger.lastAccess().ok() ? 0 : 1;
}
