// Upload and Prog of the program window over a pseudo-terminal against
// orvant-sim with line timing at 2400 baud, through the programming protocol
// the Prog panel uses. Prints the time as a ratio to what the line itself
// allows (every character counted) and the client's CPU time.
//
//   build/bench/program_bench upload|prog [FROM TO] [--sp N] [--latency MS]
//
// FROM and TO are device addresses, by default the whole 4 KB window EC00 to
// FBFF: an upload reads it a word at a time (2049 transactions, about two
// minutes), a Prog writes its 64 pages (2241 transactions, a little longer).
#include "BenchLine.h"
#include "program/Programmer.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bench::LineOptions options = bench::parseLineOptions(argc, argv);
    const QStringList& words = options.positional;
    const QString mode = words.value(0);
    if (mode != QLatin1String("upload") && mode != QLatin1String("prog")) {
        std::fprintf(stderr, "usage: program_bench upload|prog [FROM TO] [--sp N] [--latency MS]\n");
        return 2;
    }
    const QString from = words.value(1, QStringLiteral("EC00"));
    const QString to = words.value(2, QStringLiteral("FBFF"));
    bench::TimedLine line(QStringLiteral("gorvane"), options);
    if (!line.ok())
        return 1;
    orvant::Programmer programmer(line.link);
    programmer.TxtRange_Change(0, from);
    programmer.TxtRange_Change(1, to);
    const int bytes = programmer.RangeTo - programmer.RangeFrom + 1;
    if (mode == QLatin1String("prog")) {
        // An image over the whole window, every byte written, none blank.
        for (int i = 0; i < orvant::ProgramImage::kSize; ++i)
            programmer.ImageBuffer.store(i, static_cast<std::uint8_t>((i * 7 + (i >> 8)) & 0xFF));
    }

    line.counter.reset();
    const bench::Stopwatch clock;
    QString result;
    bool ok = false;
    if (mode == QLatin1String("upload")) {
        const orvant::UploadResult read = programmer.upload(programmer.range());
        result = orvant::progtext::status(read);
        ok = read.ok();
    } else {
        const orvant::ProgramResult written = programmer.program(programmer.ImageBuffer, programmer.range());
        result = orvant::progtext::status(written);
        // The panel takes the device out of programming mode afterwards.
        const QString bye = programmer.god().GodBye();
        ok = written.ok() && bye == orvant::godtext::ok();
    }
    const double wall = clock.wall();
    const double cpu = clock.cpu();

    const double lineLimit = bench::lineSeconds(line.counter.characters());
    std::printf("%s %s to %s (%d bytes): %s (SP=%d, %d baud%s)\n", qPrintable(mode), qPrintable(from), qPrintable(to),
                bytes, qPrintable(result), options.sp, bench::kBaud, qPrintable(options.latencyNote()));
    std::printf("%ld characters on the line (%ld transactions of 14)\n", line.counter.characters(),
                line.counter.characters() / 14);
    std::printf("time: %.3f s, line limit %.3f s, ratio %.3f\n", wall, lineLimit, wall / lineLimit);
    std::printf("client CPU: %.3f s (%.2f %% of wall time)\n", cpu, 100.0 * cpu / wall);
    const QString size = bytes % 1024 == 0 ? QStringLiteral("%1 KB").arg(bytes / 1024) : QStringLiteral("%1 bytes").arg(bytes);
    const QString row = mode == QLatin1String("upload") ? QStringLiteral("Upload of %1").arg(size)
                                                          : QStringLiteral("Prog of %1 (%2 pages)").arg(size).arg(bytes / 64);
    bench::printLineResult(row + options.latencyNote(), wall, lineLimit, cpu, ok);
    return ok ? 0 : 1;
}
