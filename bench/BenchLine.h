#pragma once

// What the line benchmarks share: orvant-sim serving a detector with line
// timing on a pseudo-terminal, a link on it through the real serial port code
// with every character counted, and the common command line.
#include "BenchClock.h"

#include "link/Link.h"
#include "link/QtSerialPort.h"

#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace bench {

constexpr int kBaud = 2400;

// The line time of `characters` characters of 10 bits (8N1).
inline double lineSeconds(long characters)
{
    return double(characters) * 10.0 / kBaud;
}

// Counts the characters the client puts on the line and takes off it: the
// frames, their echoes and acknowledgements, the replies. Their line time is
// the least any exchange could take.
class CountingPort : public orvant::SerialPort {
public:
    explicit CountingPort(orvant::SerialPort& inner) : inner_(inner) {}
    bool open(const QString& path, int baud) override { return inner_.open(path, baud); }
    void close() override { inner_.close(); }
    bool isOpen() const override { return inner_.isOpen(); }
    bool writeByte(std::uint8_t b) override
    {
        ++written;
        return inner_.writeByte(b);
    }
    std::optional<std::uint8_t> waitByte(int ms, orvant::WaitStyle style) override
    {
        auto b = inner_.waitByte(ms, style);
        if (b)
            ++read;
        return b;
    }
    void discardInput() override { inner_.discardInput(); }
    QString openError() const override { return inner_.openError(); }

    long characters() const { return written + read; }
    void reset() { written = read = 0; }
    long written = 0;
    long read = 0;

private:
    orvant::SerialPort& inner_;
};

// The options every line benchmark takes besides its own numbers:
//   --sp N        the link's pacing (SP, default 10 as in a new orvant.cfg)
//   --latency MS  orvant-sim acts as a USB adapter with that latency timer
struct LineOptions {
    int sp = 10;
    int latencyMs = 0;
    QStringList positional; // what is left, in order
    QString latencyNote() const
    {
        return latencyMs > 0 ? QStringLiteral(", adapter latency %1 ms").arg(latencyMs) : QString();
    }
};

inline LineOptions parseLineOptions(int argc, char** argv)
{
    LineOptions o;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if ((a == "--sp" || a == "--latency") && i + 1 < argc) {
            (a == "--sp" ? o.sp : o.latencyMs) = std::atoi(argv[++i]);
        } else {
            o.positional << QString::fromLocal8Bit(a);
        }
    }
    return o;
}

// A timed line to an emulated `model`; ok() is false (with a message on stderr)
// when the emulator or the port would not start. `simArgs` go to orvant-sim too.
// The link talks through `counter`, so the characters of any stretch of work
// can be counted.
class TimedLine {
public:
    TimedLine(const QString& model, const LineOptions& options, const QStringList& simArgs = {})
        : counter(port), link(messages)
    {
        QStringList args{"--model", model, "--timing", "--baud", QString::number(kBaud)};
        if (options.latencyMs > 0)
            args << "--latency" << QString::number(options.latencyMs);
        sim.start(QStringLiteral(ORVANT_SIM), args + simArgs);
        if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
            std::fprintf(stderr, "orvant-sim did not start\n");
            return;
        }
        const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
        link.setPort(&counter);
        link.setPortName(path, path);
        link.pacing = options.sp;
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
    CountingPort counter;
    orvant::Link link;

private:
    QProcess sim;
    bool ok_ = false;
};

} // namespace bench
