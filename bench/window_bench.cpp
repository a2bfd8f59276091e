// The desktop program's own costs: its start-up to the first frame of the main
// window, and its CPU while it polls a detector.
//
//   build/bench/window_bench startup [RUNS]     start-up, median of RUNS (default 5)
//   build/bench/window_bench polling [SECONDS]  orvant polling for SECONDS (default 30)
//
// Both run against orvant-sim with line timing at 2400 baud on a
// pseudo-terminal, with a default orvant.cfg in a temporary folder, on the Qt
// platform QT_QPA_PLATFORM names (offscreen when it is not set).
//
// Start-up: this program starts itself as a probe, which builds the main window
// the way orvant's main() does and shows it; the time runs from starting the
// probe's process to the end of the first expose of the window (its first frame
// drawn). The 3 s splash that follows is not counted: the window is there.
//
// Polling: orvant itself runs with --port on the emulator; after 5 s (start-up,
// identification, the logger connection) its processor time over SECONDS is
// read from the kernel's accounting, as a percentage of one core.
#include "BenchClock.h"

#include "app/MainWindow.h"
#include "app/QtMessages.h"
#include "config/Config.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace {

constexpr double kPollingGoalPercent = 2.0;

// Ends the probe once the first expose of a window has been handled (the
// widgets paint and flush while handling it), printing the time since main().
class FirstFrame : public QObject {
public:
    explicit FirstFrame(const QElapsedTimer& sinceMain) : sinceMain_(sinceMain) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!seen_ && event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isExposed()) {
                seen_ = true;
                QTimer::singleShot(0, [this] {
                    std::printf("shown %.1f\n", double(sinceMain_.nsecsElapsed()) / 1e6);
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                });
            }
        }
        return false;
    }

private:
    const QElapsedTimer& sinceMain_;
    bool seen_ = false;
};

// As orvant's main() for "orvant --port PATH --config FILE".
int probe(int argc, char** argv, const QElapsedTimer& sinceMain)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORVANT"));
    QApplication::setOrganizationName(QStringLiteral("Kelvast"));
    QApplication::setApplicationVersion(QStringLiteral(ORVANT_VERSION));
    const QStringList args = QApplication::arguments();
    orvant::StartOptions options;
    options.port = args.value(args.indexOf(QStringLiteral("--port")) + 1);
    options.configPath = args.value(args.indexOf(QStringLiteral("--config")) + 1);

    orvant::QtMessages messages;
    orvant::MainWindow window(messages, options);
    messages.setParent(&window);
    FirstFrame first(sinceMain);
    app.installEventFilter(&first);
    window.show();
    return QApplication::exec();
}

// An emulator with line timing and a default settings file beside it.
struct Bench {
    QTemporaryDir dir;
    QProcess sim;
    QString port;
    QString config;

    bool start()
    {
        orvant::Config defaults;
        defaults.SetDefaults();
        orvant::RecordedMessages messages;
        config = dir.filePath(QStringLiteral("orvant.cfg"));
        if (!defaults.Write(config, messages))
            return false;
        sim.start(QStringLiteral(ORVANT_SIM), {"--model", "gorvane", "--timing", "--baud", "2400"});
        if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
            std::fprintf(stderr, "orvant-sim did not start\n");
            return false;
        }
        port = QString::fromLocal8Bit(sim.readLine()).trimmed();
        return true;
    }
    ~Bench()
    {
        sim.terminate();
        sim.waitForFinished(3000);
    }
};

QProcessEnvironment windowEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int startup(const QString& self, int runs)
{
    Bench bench;
    if (!bench.start())
        return 1;
    std::vector<double> spawned;
    std::vector<double> inside;
    for (int r = 0; r < runs; ++r) {
        QProcess probe;
        probe.setProcessEnvironment(windowEnvironment());
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        probe.start(self, {"--probe", "--port", bench.port, "--config", bench.config});
        QByteArray line;
        while (!line.startsWith("shown ") && probe.waitForReadyRead(30000)) {
            while (probe.canReadLine() && !line.startsWith("shown "))
                line = probe.readLine();
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        probe.waitForFinished(10000);
        if (!line.startsWith("shown ")) {
            std::fprintf(stderr, "the probe showed no window\n");
            return 1;
        }
        spawned.push_back(ms);
        inside.push_back(line.mid(6).trimmed().toDouble());
        std::printf("run %d: %.1f ms from starting the process (%.1f ms of it after main() began)\n", r + 1, ms,
                    inside.back());
    }
    std::printf("start-up to the first frame of the main window: %.1f ms (median of %d; %.1f ms after main())\n",
                median(spawned), runs, median(inside));
    bench::printResult(QStringLiteral("Desktop start-up to the first shown window (median of %1)").arg(runs),
                       QStringLiteral("%1 ms").arg(median(spawned), 0, 'f', 0), QString(), QString(), QString(),
                       QStringLiteral("no goal set"));
    return 0;
}

int polling(int seconds)
{
    Bench bench;
    if (!bench.start())
        return 1;
    QProcess app;
    app.setProcessEnvironment(windowEnvironment());
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(ORVANT_APP), {"--port", bench.port, "--config", bench.config});
    if (!app.waitForStarted(5000)) {
        std::fprintf(stderr, "orvant did not start\n");
        return 1;
    }
    QThread::sleep(5);
    const double app0 = bench::cpuSecondsOf(app.processId());
    const double sim0 = bench::cpuSecondsOf(bench.sim.processId());
    QElapsedTimer clock;
    clock.start();
    QThread::sleep(static_cast<unsigned long>(seconds));
    const double app1 = bench::cpuSecondsOf(app.processId());
    const double sim1 = bench::cpuSecondsOf(bench.sim.processId());
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    const bool running = app.state() == QProcess::Running;
    app.terminate();
    app.waitForFinished(5000);
    // The emulator only works when bytes come in: no time at all means nothing polled it.
    const bool polled = running && app0 >= 0 && app1 >= 0 && sim1 > sim0;
    const double percent = 100.0 * (app1 - app0) / wall;
    std::printf("orvant polling the emulator for %.1f s: %.2f s of CPU, %.2f %% of a core (emulator %.2f %%)%s\n", wall,
                app1 - app0, percent, 100.0 * (sim1 - sim0) / wall, polled ? "" : "; it did NOT poll");
    const QString goal = !polled                         ? QStringLiteral("FAILED RUN")
        : percent < kPollingGoalPercent                  ? QStringLiteral("met (goal < 2 %)")
                                                         : QStringLiteral("NOT MET (goal < 2 %)");
    bench::printResult(QStringLiteral("Desktop program polling for %1 s").arg(seconds), QString(), QString(), QString(),
                       QStringLiteral("%1 % of a core").arg(percent, 0, 'f', 2), goal);
    return polled ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--probe")
            return probe(argc, argv, sinceMain);

    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("startup"))
        return startup(QCoreApplication::applicationFilePath(), std::max(1, args.value(2, QStringLiteral("5")).toInt()));
    if (mode == QLatin1String("polling"))
        return polling(std::max(1, args.value(2, QStringLiteral("30")).toInt()));
    std::fprintf(stderr, "usage: window_bench startup [RUNS] | polling [SECONDS]\n");
    return 2;
}
