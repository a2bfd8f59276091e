// Download of a full logger memory over a pseudo-terminal against orvant-sim
// with line timing at 2400 baud. Prints the time as a ratio to what the line
// itself allows (every character on the line: the frames, their echoes and
// acknowledgements, the replies; a page read is 46 characters, 191.7 ms), and
// the client's CPU time.
//
//   build/bench/logger_bench [SP] [KB]     KB: 1, 2, 32 (default) or 64
//   LOGGER_BENCH_TRACE=1 prints every step on stderr.
//
// A full 32 KB memory is 1022 page reads: a little over three minutes.
#include "BenchLine.h"

#include "device/PendingCommands.h"
#include "logger/Logger.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>

namespace {

// Counts the characters the client puts on the line and takes off it.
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
    long written = 0;
    long read = 0;

private:
    orvant::SerialPort& inner_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int sp = argc > 1 ? std::atoi(argv[1]) : 10;
    const QString kb = argc > 2 ? QString::fromLatin1(argv[2]) : QStringLiteral("32");
    bench::TimedLine line(QStringLiteral("gorvane"), sp, {"--logger", kb, "--logger-fill", "full"});
    if (!line.ok())
        return 1;
    CountingPort counter(line.port);
    line.link.setPort(&counter);

    orvant::PendingCommands pending;
    orvant::Logger logger(line.link, line.messages, pending);
    logger.InitLogger();
    if (!logger.LoggerPresent()) {
        std::fprintf(stderr, "no logger answered\n");
        return 1;
    }
    QTemporaryDir dir;
    logger.view().TxtLoggerFile = dir.filePath("data.txt");
    long pages = 0;
    logger.progress = [&pages](const orvant::Logger::Progress& p) {
        if (p.total > 0)
            pages = 2 * p.done;
        if (std::getenv("LOGGER_BENCH_TRACE"))
            std::fprintf(stderr, "%ld/%ld %s\n", p.done, p.total, qPrintable(p.text));
    };

    counter.written = counter.read = 0;
    const double cpu0 = bench::cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    logger.DownloadLogData();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = bench::cpuSeconds() - cpu0;

    const long characters = counter.written + counter.read;
    const double lineLimit = double(characters) * 10.0 / bench::kBaud;
    std::printf("logger download, %s KB memory: %s (SP=%d, %d baud)\n", qPrintable(kb),
                qPrintable(logger.lastAccess().text), sp, bench::kBaud);
    std::printf("%ld page reads (%.1f s of line), %ld characters in all\n", pages, double(pages) * 46 * 10.0 / bench::kBaud,
                characters);
    std::printf("time: %.3f s, line limit %.3f s, ratio %.3f (goal <= 1.05)\n", wall, lineLimit, wall / lineLimit);
    std::printf("client CPU: %.3f s (%.2f %% of wall time, goal < 1 %%)\n", cpu, 100.0 * cpu / wall);
    for (const QString& text : line.messages.texts)
        std::printf("message: %s\n", qPrintable(text));
    return logger.lastAccess().ok ? 0 : 1;
}
