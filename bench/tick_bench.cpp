// The desktop program's polling tick, run headless: the device library's
// tick (Detector::TmrUpdate_Timer with the data logger's part installed, as
// the main window has it), with the settings of a new orvant.cfg, waiting as
// the window waits (a local event loop), over a pseudo-terminal against
// orvant-sim with line timing at 2400 baud.
//
// The first ticks identify the device and connect to its data logger; once
// both are done, TICKS ticks (default 12: the live values are spread over
// three ticks while a logger is connected, so four whole rounds) are timed
// back to back. The line limit is the line time of the characters that went over the
// line in those ticks, 10 bits each.
//
//   build/bench/tick_bench MODEL [TICKS] [--sp N] [--latency MS]
#include "BenchLine.h"

#include "config/Config.h"
#include "device/Detector.h"
#include "logger/Logger.h"
#include "logger/LoggerConfig.h"
#include "logger/LoggerTick.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::LineOptions options = bench::parseLineOptions(argc, argv);
    const QString model = options.positional.value(0);
    const int ticks = options.positional.value(1, QStringLiteral("12")).toInt();
    if (model.isEmpty() || ticks < 1) {
        std::fprintf(stderr, "usage: tick_bench MODEL [TICKS] [--sp N] [--latency MS]\n");
        return 2;
    }

    // What the main window takes from a new orvant.cfg before its first tick.
    orvant::Config config;
    config.SetDefaults();
    options.sp = config.number("SP");
    bench::TimedLine line(model, options);
    if (!line.ok())
        return 1;
    line.link.waitStyle = orvant::WaitStyle::PumpEvents;
    orvant::Detector detector(line.link);
    orvant::Logger logger(line.link, line.messages, detector.pending());
    installLoggerHooks(detector, logger);
    detector.setDataCaching(config.number("DC"));
    detector.setMemoryBase(config.memoryBase());
    detector.setAccessCode(config.text("DP"));
    logger.setOutputOptions(loggerOutputOptions(config));

    // Identification and the logger connection (at most ten attempts, one a tick).
    int warmUp = 0;
    const bench::Stopwatch warmClock;
    line.counter.reset();
    do {
        detector.TmrUpdate_Timer();
        ++warmUp;
    } while (warmUp < 11 && (!detector.staticValid() || !logger.LoggerPresent()));
    const double warmWall = warmClock.wall();
    const long warmCharacters = line.counter.characters();

    line.counter.reset();
    const bench::Stopwatch clock;
    for (int i = 0; i < ticks; ++i)
        detector.TmrUpdate_Timer();
    const double wall = clock.wall();
    const double cpu = clock.cpu();
    const long characters = line.counter.characters();
    const double lineLimit = bench::lineSeconds(characters);

    const bool identified = detector.staticValid();
    std::printf("model %s: %s, logger %s; first %d tick(s) %.2f s for %ld characters (%.2f s of line)\n",
                qPrintable(model), identified ? "identified" : "NOT identified",
                logger.LoggerPresent() ? "connected" : "not connected", warmUp, warmWall, warmCharacters,
                bench::lineSeconds(warmCharacters));
    std::printf("%d ticks: %ld characters (%ld a tick), status \"%s\"\n", ticks, characters, characters / ticks,
                qPrintable(detector.view().LblSts));
    std::printf("time per tick: %.1f ms, line limit %.1f ms, ratio %.3f\n", wall / ticks * 1e3,
                lineLimit / ticks * 1e3, wall / lineLimit);
    std::printf("client CPU: %.3f ms a tick (%.2f %% of wall time)\n", cpu / ticks * 1e3, 100.0 * cpu / wall);
    for (const QString& text : line.messages.texts)
        std::printf("message: %s\n", qPrintable(text));
    if (characters == 0) {
        bench::printResult(QStringLiteral("Polling tick, %1").arg(model), QStringLiteral("%1 ms").arg(wall / ticks * 1e3, 0, 'f', 1),
                           QStringLiteral("no line traffic"), QString(), QString(), QStringLiteral("FAILED RUN"));
        return 1;
    }
    bench::printLineResult(QStringLiteral("Polling tick, %1%2").arg(model, options.latencyNote()), wall, lineLimit, cpu,
                           true, ticks);
    return 0;
}
