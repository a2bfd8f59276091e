// A production bench: four detectors programmed at once take about as long as
// one. Four orvant-sim emulators pace their lines like real 2400 baud lines on
// four pseudo-terminals; orvant-cli programs (and verifies) the same image into
// one of them, then into all four with four --port options. The figure is the
// ratio of the two wall times; the goal is 1.1 or less.
//
//   multiport_bench [PAGES [RUNS]]     PAGES of 64 bytes from EC00 (default 4),
//                                      RUNS of each (default 3; the median counts)
#include "HexImage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kPorts = 4;

QString writeImage(const QTemporaryDir& dir, int bytes)
{
    return orvant::testkit::writeHexImage(dir.filePath(QStringLiteral("fw.hex")), 0xEC00, bytes,
                                          [](int a) { return a * 5 + (a >> 8); });
}

// Seconds one orvant-cli run takes; negative when it failed.
double timedRun(const QStringList& ports, const QString& image)
{
    QStringList args;
    for (const QString& port : ports)
        args << QStringLiteral("--port") << port;
    args << QStringLiteral("firmware") << QStringLiteral("program") << image;
    QProcess cli;
    QElapsedTimer clock;
    clock.start();
    cli.start(QStringLiteral(ORVANT_CLI), args);
    if (!cli.waitForFinished(30 * 60 * 1000) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0) {
        std::fprintf(stderr, "orvant-cli failed:\n%s%s", cli.readAllStandardOutput().constData(),
                     cli.readAllStandardError().constData());
        return -1.0;
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int pages = argc > 1 ? std::clamp(QByteArray(argv[1]).toInt(), 1, 64) : 4;
    const int runs = argc > 2 ? std::clamp(QByteArray(argv[2]).toInt(), 1, 20) : 3;

    QTemporaryDir dir;
    const QString image = writeImage(dir, pages * 64);
    std::vector<std::unique_ptr<QProcess>> sims;
    QStringList ports;
    for (int i = 0; i < kPorts; ++i) {
        auto sim = std::make_unique<QProcess>();
        sim->start(QStringLiteral(ORVANT_SIM), {"--model", "gorvane", "--timing", "--baud", "2400"});
        if (!sim->waitForStarted(5000) || !sim->waitForReadyRead(5000)) {
            std::fprintf(stderr, "orvant-sim did not start\n");
            return 1;
        }
        ports << QString::fromLocal8Bit(sim->readLine()).trimmed();
        sims.push_back(std::move(sim));
    }

    std::vector<double> one;
    std::vector<double> four;
    for (int r = 0; r < runs; ++r) {
        const double a = timedRun({ports.first()}, image);
        const double b = timedRun(ports, image);
        if (a < 0 || b < 0)
            return 1;
        one.push_back(a);
        four.push_back(b);
        std::printf("run %d: one port %.2f s, %d ports %.2f s\n", r + 1, a, kPorts, b);
        std::fflush(stdout);
    }
    const double ratio = median(four) / median(one);
    std::printf("firmware program of %d pages (with verify), 2400 baud line timing:\n"
                "  one port %.2f s, %d ports at once %.2f s (medians of %d): ratio %.3f (goal <= 1.1)\n",
                pages, median(one), kPorts, median(four), runs, ratio);

    for (auto& sim : sims) {
        sim->terminate();
        sim->waitForFinished(3000);
    }
    return ratio <= 1.1 ? 0 : 1;
}
