// Upload of a 256-byte range (0xEC00 to 0xECFF) over a pseudo-terminal against
// orvant-sim with line timing at 2400 baud. Prints the time as a ratio to what
// the line itself allows, and the client's CPU time.
//
//   build/bench/upload_bench [SP]
#include "BenchLine.h"
#include "program/Programmer.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int sp = argc > 1 ? std::atoi(argv[1]) : 10;
    constexpr int kBytes = 256;
    bench::TimedLine line(QStringLiteral("gorvane"), sp);
    if (!line.ok())
        return 1;
    orvant::Programmer programmer(line.link);
    programmer.TxtRange_Change(0, QStringLiteral("EC00"));
    programmer.TxtRange_Change(1, QStringLiteral("ECFF"));

    const double cpu0 = bench::cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const QString result = programmer.UploadDevice();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = bench::cpuSeconds() - cpu0;

    // The programming handshake and one word read per two bytes; each is one
    // frame (four line bytes sent, echoed, acknowledged) and a two-byte reply.
    const int transactions = 1 + kBytes / 2;
    const double lineLimit = transactions * 14 * 10.0 / bench::kBaud;
    std::printf("upload %d bytes: %s (SP=%d, %d baud)\n", kBytes, qPrintable(result), sp, bench::kBaud);
    std::printf("time: %.3f s, line limit %.3f s, ratio %.3f\n", wall, lineLimit, wall / lineLimit);
    std::printf("client CPU: %.3f s (%.2f %% of wall time)\n", cpu, 100.0 * cpu / wall);
    return result.startsWith(QLatin1String("Upload done")) ? 0 : 1;
}
