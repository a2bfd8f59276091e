#pragma once

// Timing shared by every benchmark: wall time on the steady clock, CPU time of
// this process (or of a child) from the kernel's accounting, and the one
// result line scripts/bench.sh gathers into its table.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace bench {

// User and system time this process has used, in seconds.
inline double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// User and system time another process (all its threads) has used so far, in
// seconds, from /proc/PID/stat; negative when it cannot be read. The kernel
// counts it in clock ticks (10 ms on most systems), so measure a long stretch.
inline double cpuSecondsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray text = stat.readAll();
    // The command name (field 2) is in parentheses and may hold spaces; utime and
    // stime are fields 14 and 15, the 12th and 13th after it.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return -1.0;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return -1.0;
    const double ticks = double(fields[11].toLongLong() + fields[12].toLongLong());
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// Wall and CPU time of this process from start() (or construction) on.
class Stopwatch {
public:
    Stopwatch() { start(); }
    void start()
    {
        cpu0_ = cpuSeconds();
        t0_ = std::chrono::steady_clock::now();
    }
    double wall() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count(); }
    double cpu() const { return cpuSeconds() - cpu0_; }

private:
    std::chrono::steady_clock::time_point t0_;
    double cpu0_ = 0;
};

// The goals of the line benchmarks.
constexpr double kRatioGoal = 1.05;
constexpr double kCpuGoalPercent = 1.0;

// A line for scripts/bench.sh, after the benchmark's own report:
//   result|ROW|TIME|LINE LIMIT|RATIO|CPU|GOAL
// Empty fields are shown as a dash in the table.
inline void printResult(const QString& row, const QString& time, const QString& limit, const QString& ratio,
                        const QString& cpu, const QString& goal)
{
    std::printf("result|%s|%s|%s|%s|%s|%s\n", qPrintable(row), qPrintable(time), qPrintable(limit), qPrintable(ratio),
                qPrintable(cpu), qPrintable(goal));
    std::fflush(stdout);
}

// A stretch of line work that took `wall` seconds of which the line itself
// needed `lineLimit`, using `cpu` seconds of the client's processor; `ok`
// false when the work itself failed. With `per` above 1 the times shown are
// per transaction or per tick (in ms when under a second).
inline void printLineResult(const QString& row, double wall, double lineLimit, double cpu, bool ok, int per = 1)
{
    const double ratio = wall / lineLimit;
    const double cpuPercent = 100.0 * cpu / wall;
    const bool inMs = wall / per < 1.0;
    auto time = [&](double seconds) {
        return inMs ? QStringLiteral("%1 ms").arg(seconds / per * 1e3, 0, 'f', 1)
                    : QStringLiteral("%1 s").arg(seconds / per, 0, 'f', 2);
    };
    QString goal = ok ? QString() : QStringLiteral("FAILED RUN; ");
    goal += ratio <= kRatioGoal && cpuPercent < kCpuGoalPercent ? QStringLiteral("met")
        : ratio > kRatioGoal && cpuPercent >= kCpuGoalPercent   ? QStringLiteral("NOT MET (ratio, CPU)")
        : ratio > kRatioGoal                                      ? QStringLiteral("NOT MET (ratio)")
                                                                  : QStringLiteral("NOT MET (CPU)");
    printResult(row, time(wall), time(lineLimit), QString::number(ratio, 'f', 3),
                QStringLiteral("%1 %").arg(cpuPercent, 0, 'f', 2), goal);
}

} // namespace bench
