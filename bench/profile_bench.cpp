// Cloning a row of detectors: a restore of a full Gorvane profile (settings,
// the logger's parameter block and the sensor driver) onto eight detectors at
// once takes about as long as onto one. Eight orvant-sim emulators pace their
// lines like real 2400 baud lines on pseudo-terminals. Two profiles that differ
// in every section are restored in turn, so each restore writes all three
// sections and reads the device back: one on one port, the other on all eight
// at once with eight --port options. The figure is the ratio of the two wall times;
// the goal is 1.1 or less.
//
//   profile_bench [RUNS]     RUNS of each direction (default 2; the median counts)
#include "BenchClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kPorts = 8;

struct Run {
    int code = -1;
    double seconds = 0;
    QByteArray out;
    QByteArray err;
};

Run cli(const QStringList& ports, const QString& config, const QStringList& command)
{
    QStringList args{QStringLiteral("--config"), config, QStringLiteral("--no-service-log"), QStringLiteral("--yes")};
    for (const QString& port : ports)
        args << QStringLiteral("--port") << port;
    args << command;
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral(ORVANT_CLI), args);
    Run r;
    if (p.waitForFinished(30 * 60 * 1000) && p.exitStatus() == QProcess::NormalExit)
        r.code = p.exitCode();
    r.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    if (r.code != 0)
        std::fprintf(stderr, "orvant-cli %s failed (%d):\n%s%s", qPrintable(command.join(' ')), r.code, r.out.constData(),
                     r.err.constData());
    return r;
}

// Two hex digits of `text` at byte `index` replaced by `value`.
void setHexByte(QString& text, int index, int value)
{
    text.replace(index * 2, 2, QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper());
}

// The profile `saved` changed in every section: two levels and a mask, four
// pairs of the logger's block (its named fields left out, so the bytes speak),
// and the driver's two bytes after its checksummed range.
QByteArray otherProfile(const QByteArray& saved)
{
    QJsonObject p = QJsonDocument::fromJson(saved).object();
    QJsonObject settings = p[QStringLiteral("settings")].toObject();
    settings[QStringLiteral("alarm")] = settings[QStringLiteral("alarm")].toInt() - 10;
    settings[QStringLiteral("warning")] = settings[QStringLiteral("warning")].toInt() + 5;
    settings[QStringLiteral("e2_mask")] = QStringLiteral("%1").arg(
        settings[QStringLiteral("e2_mask")].toString().toInt(nullptr, 16) ^ 0x01, 2, 16, QLatin1Char('0')).toUpper();
    p[QStringLiteral("settings")] = settings;

    QString bytes = p[QStringLiteral("logger")].toObject()[QStringLiteral("bytes")].toString();
    setHexByte(bytes, 17, 5);  // hold time 0.5 s
    setHexByte(bytes, 18, 0);  // sampling every 30 s
    setHexByte(bytes, 19, 30);
    setHexByte(bytes, 20, 0x02); // capture every 600 s
    setHexByte(bytes, 21, 0x58);
    setHexByte(bytes, 24, 50); // tail 50 %
    p[QStringLiteral("logger")] = QJsonObject{{QStringLiteral("bytes"), bytes}};

    QJsonObject driver = p[QStringLiteral("driver")].toObject();
    QString image = driver[QStringLiteral("image")].toString();
    setHexByte(image, 254, 0xA5);
    setHexByte(image, 255, 0x5A);
    driver[QStringLiteral("image")] = image;
    p[QStringLiteral("driver")] = driver;
    return QJsonDocument(p).toJson();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::clamp(QByteArray(argv[1]).toInt(), 1, 20) : 2;

    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("orvant.cfg"));
    const QString saved = dir.filePath(QStringLiteral("saved.json"));
    const QString other = dir.filePath(QStringLiteral("other.json"));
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
    const auto stop = [&sims] {
        for (auto& sim : sims) {
            sim->terminate();
            sim->waitForFinished(3000);
        }
    };
    // The access code opens the sensor driver.
    if (!writeFile(config, "DP=tamarind\r\n") || cli({ports.first()}, config, {"backup", saved}).code != 0) {
        stop();
        return 1;
    }
    QFile in(saved);
    if (!in.open(QIODevice::ReadOnly) || !writeFile(other, otherProfile(in.readAll()))) {
        stop();
        return 1;
    }

    std::vector<double> one;
    std::vector<double> eight;
    bool ok = true;
    // Each round: one port from the saved profile to the other (timed), the
    // other seven the same way (untimed), then all eight back at once (timed).
    for (int r = 0; r < runs && ok; ++r) {
        const Run a = cli({ports.first()}, config, {"restore", other});
        const Run rest = cli(ports.mid(1), config, {"restore", other});
        const Run b = cli(ports, config, {"restore", saved});
        // Every section went in: the restore names a write of each.
        const bool whole = a.out.contains("written alarm") && a.out.contains("written logger.")
            && a.out.contains("written driver.");
        if (!whole)
            std::fprintf(stderr, "the restore did not write every section:\n%s", a.out.constData());
        ok = a.code == 0 && rest.code == 0 && b.code == 0 && whole;
        one.push_back(a.seconds);
        eight.push_back(b.seconds);
        std::printf("run %d: one port %.2f s, %d ports %.2f s\n", r + 1, a.seconds, kPorts, b.seconds);
        std::fflush(stdout);
    }
    stop();
    if (!ok) {
        bench::printResult(QStringLiteral("Restore of a Gorvane profile, 1 and %1 ports").arg(kPorts), {}, {}, {}, {},
                           QStringLiteral("FAILED RUN"));
        return 1;
    }
    const double ratio = median(eight) / median(one);
    std::printf("restore of a full Gorvane profile, 2400 baud line timing:\n"
                "  one port %.2f s, %d ports at once %.2f s (medians of %zu): ratio %.3f (goal <= 1.1)\n",
                median(one), kPorts, median(eight), one.size(), ratio);
    bench::printResult(QStringLiteral("Restore of a Gorvane profile, %1 ports vs 1").arg(kPorts),
                       QStringLiteral("%1 s / %2 s").arg(median(eight), 0, 'f', 2).arg(median(one), 0, 'f', 2), {},
                       QString::number(ratio, 'f', 3), {},
                       ratio <= 1.1 ? QStringLiteral("met (goal <= 1.1)") : QStringLiteral("NOT MET (goal <= 1.1)"));
    return ratio <= 1.1 ? 0 : 1;
}
