// ReadLoc transactions over a pseudo-terminal against orvant-sim with line
// timing at 2400 baud. Prints the time per transaction as a ratio to what the
// line itself allows, and the client's CPU time per transaction.
//
//   build/bench/link_bench [transactions] [SP]
#include "BenchLine.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100;
    const int sp = argc > 2 ? std::atoi(argv[2]) : 10;
    bench::TimedLine line(QStringLiteral("axilon"), sp);
    if (!line.ok() || count < 1)
        return 1;

    int failures = 0;
    const double cpu0 = bench::cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        int address = 0xFFFE;
        std::uint8_t value = 0;
        if (line.link.ReadLoc(address, value) != orvant::kOk)
            ++failures;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = bench::cpuSeconds() - cpu0;

    // Four line bytes, each sent, echoed and acknowledged, then two reply bytes; 10 bits a byte.
    const double lineLimit = 14 * 10.0 / bench::kBaud;
    const double perTransaction = wall / count;
    std::printf("transactions: %d (failed %d), SP=%d, %d baud\n", count, failures, sp, bench::kBaud);
    std::printf("time per ReadLoc: %.2f ms, line limit %.2f ms, ratio %.3f\n", perTransaction * 1e3, lineLimit * 1e3,
                perTransaction / lineLimit);
    std::printf("client CPU per ReadLoc: %.3f ms (%.2f %% of wall time)\n", cpu / count * 1e3, 100.0 * cpu / wall);
    return failures == 0 ? 0 : 1;
}
