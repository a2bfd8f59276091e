#pragma once

// What both benchmarks share: orvant-sim serving a detector with line timing on
// a pseudo-terminal, a link on it through the real serial port code, and the
// client's CPU clock.
#include "link/Link.h"
#include "link/QtSerialPort.h"

#include <QProcess>

#include <sys/resource.h>

#include <cstdio>

namespace bench {

constexpr int kBaud = 2400;

inline double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A timed line to an emulated `model`; ok() is false (with a message on stderr)
// when the emulator or the port would not start. `simArgs` go to orvant-sim too.
class TimedLine {
public:
    TimedLine(const QString& model, int sp, const QStringList& simArgs = {}) : link(messages)
    {
        sim.start(QStringLiteral(ORVANT_SIM),
                  QStringList{"--model", model, "--timing", "--baud", QString::number(kBaud)} + simArgs);
        if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
            std::fprintf(stderr, "orvant-sim did not start\n");
            return;
        }
        const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
        link.setPort(&port);
        link.setPortName(path, path);
        link.pacing = sp;
        ok_ = link.OpenPort() == orvant::kOk;
        if (!ok_)
            std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
    }
    ~TimedLine()
    {
        link.ClosePort();
        sim.terminate();
        sim.waitForFinished(3000);
    }
    bool ok() const { return ok_; }

    orvant::RecordedMessages messages;
    orvant::QtSerialPort port;
    orvant::Link link;

private:
    QProcess sim;
    bool ok_ = false;
};

} // namespace bench
