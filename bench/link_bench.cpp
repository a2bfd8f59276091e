// ReadLoc transactions over a pseudo-terminal against orvant-sim with line
// timing at 2400 baud. Prints the time per transaction as a ratio to what the
// line itself allows, and the client's CPU time per transaction.
//
//   build/bench/link_bench [TRANSACTIONS] [--sp N] [--latency MS]
//
// With --latency the emulator holds every byte it sends for MS more, as a USB
// serial adapter's latency timer does.
#include "BenchLine.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bench::LineOptions options = bench::parseLineOptions(argc, argv);
    const int count = options.positional.isEmpty() ? 100 : options.positional.first().toInt();
    bench::TimedLine line(QStringLiteral("axilon"), options);
    if (!line.ok() || count < 1)
        return 1;

    int failures = 0;
    line.counter.reset();
    const bench::Stopwatch clock;
    for (int i = 0; i < count; ++i) {
        int address = 0xFFFE;
        std::uint8_t value = 0;
        if (line.link.ReadLoc(address, value) != orvant::kOk)
            ++failures;
    }
    const double wall = clock.wall();
    const double cpu = clock.cpu();

    // Four line bytes, each sent, echoed and acknowledged, then two reply bytes:
    // 14 characters a transaction when nothing failed.
    const double lineLimit = bench::lineSeconds(line.counter.characters());
    std::printf("transactions: %d (failed %d), SP=%d, %d baud%s, %ld characters\n", count, failures, options.sp,
                bench::kBaud, qPrintable(options.latencyNote()), line.counter.characters());
    std::printf("time per ReadLoc: %.2f ms, line limit %.2f ms, ratio %.3f\n", wall / count * 1e3,
                lineLimit / count * 1e3, wall / lineLimit);
    std::printf("client CPU per ReadLoc: %.3f ms (%.2f %% of wall time)\n", cpu / count * 1e3, 100.0 * cpu / wall);
    bench::printLineResult(QStringLiteral("ReadLoc (%1 transactions%2)").arg(count).arg(options.latencyNote()), wall,
                           lineLimit, cpu, failures == 0, count);
    return failures == 0 ? 0 : 1;
}
