// ReadLoc transactions over a pseudo-terminal against orvant-sim with line
// timing at 2400 baud. Prints the time per transaction as a ratio to what the
// line itself allows, and the client's CPU time per transaction.
//
//   build/bench/link_bench [transactions] [SP]
#include "link/Link.h"
#include "link/QtSerialPort.h"

#include <QCoreApplication>
#include <QProcess>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100;
    const int sp = argc > 2 ? std::atoi(argv[2]) : 10;
    constexpr int kBaud = 2400;

    QProcess sim;
    sim.start(QStringLiteral(ORVANT_SIM), {"--model", "axilon", "--timing", "--baud", QString::number(kBaud)});
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "orvant-sim did not start\n");
        return 1;
    }
    const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();

    orvant::RecordedMessages messages;
    orvant::QtSerialPort port;
    orvant::Link link(messages);
    link.setPort(&port);
    link.setPortName(path, path);
    link.pacing = sp;
    if (link.OpenPort() != orvant::kOk) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }

    int failures = 0;
    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        int address = 0xFFFE;
        std::uint8_t value = 0;
        if (link.ReadLoc(address, value) != orvant::kOk)
            ++failures;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = cpuSeconds() - cpu0;
    link.ClosePort();
    sim.terminate();
    sim.waitForFinished(3000);

    // Four line bytes, each sent, echoed and acknowledged, then two reply bytes; 10 bits a byte.
    const double lineLimit = 14 * 10.0 / kBaud;
    const double perTransaction = wall / count;
    std::printf("transactions: %d (failed %d), SP=%d, %d baud\n", count, failures, sp, kBaud);
    std::printf("time per ReadLoc: %.2f ms, line limit %.2f ms, ratio %.3f\n", perTransaction * 1e3, lineLimit * 1e3,
                perTransaction / lineLimit);
    std::printf("client CPU per ReadLoc: %.3f ms (%.2f %% of wall time)\n", cpu / count * 1e3, 100.0 * cpu / wall);
    return failures == 0 ? 0 : 1;
}
