// Upload of a 256-byte range (0xEC00 to 0xECFF) over a pseudo-terminal against
// orvant-sim with line timing at 2400 baud. Prints the time as a ratio to what
// the line itself allows, and the client's CPU time.
//
//   build/bench/upload_bench [SP]
#include "link/Link.h"
#include "link/QtSerialPort.h"
#include "program/Programmer.h"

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
    const int sp = argc > 1 ? std::atoi(argv[1]) : 10;
    constexpr int kBaud = 2400;
    constexpr int kBytes = 256;

    QProcess sim;
    sim.start(QStringLiteral(ORVANT_SIM), {"--model", "gorvane", "--timing", "--baud", QString::number(kBaud)});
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
    orvant::Programmer programmer(link);
    programmer.TxtRange_Change(0, QStringLiteral("EC00"));
    programmer.TxtRange_Change(1, QStringLiteral("ECFF"));

    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const QString result = programmer.UploadDevice();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = cpuSeconds() - cpu0;
    link.ClosePort();
    sim.terminate();
    sim.waitForFinished(3000);

    // The programming handshake and one word read per two bytes; each is one
    // frame (four line bytes sent, echoed, acknowledged) and a two-byte reply.
    const int transactions = 1 + kBytes / 2;
    const double lineLimit = transactions * 14 * 10.0 / kBaud;
    std::printf("upload %d bytes: %s (SP=%d, %d baud)\n", kBytes, qPrintable(result), sp, kBaud);
    std::printf("time: %.3f s, line limit %.3f s, ratio %.3f\n", wall, lineLimit, wall / lineLimit);
    std::printf("client CPU: %.3f s (%.2f %% of wall time)\n", cpu, 100.0 * cpu / wall);
    return result.startsWith(QLatin1String("Upload done")) ? 0 : 1;
}
