#include "cli/CliCapture.h"

#include "capture/Capture.h"
#include "capture/CaptureConfig.h"
#include "cli/Cli.h"
#include "cli/CliDevice.h"
#include "device/Detector.h"
#include "device/LiveSample.h"

#include <QJsonObject>

#include <chrono>
#include <thread>

namespace orvant::cli {

namespace {

using Clock = std::chrono::steady_clock;

// --columns names, in the order of the file's columns.
struct ColumnName {
    const char* name;
    CaptureColumn column;
};
constexpr ColumnName kColumnNames[] = {
    {"sample", kColSample}, {"reading", kColReading}, {"raw", kColRaw},
    {"comp", kColComp},     {"temp", kColTemp},       {"time", kColTime},
};

// The polling tick that fails this many times in a row means the device has gone.
constexpr int kFailedTicksToGiveUp = 10;

// Sleeps until `until` in short naps, so that Ctrl-C is heard within a tenth of a second.
void sleepUntil(Clock::time_point until)
{
    while (!Link::interrupted()) {
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero())
            return;
        std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(100)));
    }
}

// A capture sample as a live sample of its four channels, so that it prints
// as live prints its samples, with the sample number and the line beside.
QJsonObject sampleJson(const Capture& capture, const Capture::Step& step, const Identification& id)
{
    const SampleValues& v = *step.sample;
    LiveSample sample;
    sample.time = step.time;
    sample.boxes = 1 << 0 | 1 << 2 | 1 << 3 | 1 << 7; // Temp, Raw, Comp, Reading
    sample.reading = v[kChReading];
    if (sample.reading)
        sample.concentration = Concentration(*sample.reading, id.resolution);
    sample.rawSignal = v[kChRaw];
    sample.compSignal = v[kChComp];
    sample.temperature = v[kChTemp];
    QJsonObject o = liveSampleJson(sample, id);
    o[QStringLiteral("sample")] = static_cast<qint64>(capture.sampleNumber());
    o[QStringLiteral("line")] = step.line;
    return o;
}

// The options on top of the panel's settings; false (the usage error said) on bad usage.
bool readOptions(const Args& args, CaptureOptions& o, long& samples, long& seconds)
{
    if (args.has(QStringLiteral("interval"))) {
        const auto v = Args::decimal(QStringLiteral("capture --interval"), args.value(QStringLiteral("interval")), 1, 60);
        if (!v)
            return false;
        const auto* found = std::find(kCaptureIntervals.begin(), kCaptureIntervals.end(), *v);
        if (found == kCaptureIntervals.end()) {
            usageError(QStringLiteral("capture --interval: %1 is not one of 1, 5, 10, 15, 30, 60 (seconds)").arg(*v));
            return false;
        }
        o.intervalIndex = static_cast<int>(found - kCaptureIntervals.begin());
    }
    if (args.has(QStringLiteral("peaks")) && args.has(QStringLiteral("averages"))) {
        usageError(QStringLiteral("capture: --peaks and --averages exclude each other"));
        return false;
    }
    if (args.has(QStringLiteral("peaks")))
        o.averages = false;
    if (args.has(QStringLiteral("averages")))
        o.averages = true;
    if (args.has(QStringLiteral("append")) && args.has(QStringLiteral("new"))) {
        usageError(QStringLiteral("capture: --append and --new exclude each other"));
        return false;
    }
    if (args.has(QStringLiteral("append")))
        o.append = true;
    if (args.has(QStringLiteral("new")))
        o.append = false;
    if (args.has(QStringLiteral("columns"))) {
        o.columns.fill(false);
        const QString list = args.value(QStringLiteral("columns"));
        for (const QString& word : list.split(QLatin1Char(','))) {
            const QString name = word.trimmed();
            const auto* found = std::find_if(std::begin(kColumnNames), std::end(kColumnNames),
                                             [&](const ColumnName& c) { return name == QLatin1String(c.name); });
            if (found == std::end(kColumnNames)) {
                usageError(QStringLiteral("capture --columns: \"%1\" is not one of sample, reading, raw, comp, temp, time")
                               .arg(name));
                return false;
            }
            o.columns[static_cast<std::size_t>(found->column)] = true;
        }
    }
    if (args.has(QStringLiteral("delimiter")))
        o.delimiter = args.value(QStringLiteral("delimiter")); // empty: one blank, as in the window

    const bool bySamples = args.has(QStringLiteral("samples"));
    const bool byTime = args.has(QStringLiteral("duration"));
    if (bySamples == byTime) {
        usageError(QStringLiteral("capture needs either --samples N or --duration S"));
        return false;
    }
    if (bySamples) {
        const auto n = Args::decimal(QStringLiteral("capture --samples"), args.value(QStringLiteral("samples")), 1,
                                     1000000000);
        if (!n)
            return false;
        samples = *n;
    } else {
        const auto n = Args::decimal(QStringLiteral("capture --duration"), args.value(QStringLiteral("duration")), 1,
                                     100000000);
        if (!n)
            return false;
        seconds = *n;
    }
    return true;
}

struct CaptureRun {
    long written = 0;    // lines written
    bool stepped = false; // the last tick ran the capture step
    QString writeError;  // a write failed: the capture has closed its file
};

// The polling ticks, one a second, until N lines or S seconds, Ctrl-C, a failed
// write or a device that has stopped answering.
int pollUntilDone(Session& s, Detector& d, CaptureRun& run, long samples, long seconds)
{
    const auto start = Clock::now();
    auto nextTick = start;
    int failedTicks = 0;
    while (!Link::interrupted()) {
        // One tick a second, as the window's timer; a late tick does not bring a burst.
        nextTick = std::max(nextTick + std::chrono::seconds(1), Clock::now() - std::chrono::milliseconds(500));
        sleepUntil(nextTick);
        if (Link::interrupted())
            break;
        run.stepped = false;
        d.TmrUpdate_Timer();
        if (!run.writeError.isEmpty()) {
            complain(run.writeError);
            return kFailed;
        }
        if (!run.stepped) {
            complain(s.link().portOpen() ? s.failure(QStringLiteral("Error during read")) : QStringLiteral("Off-line"));
            if (++failedTicks >= kFailedTicksToGiveUp) {
                complain(QStringLiteral("The device has not answered for %1 seconds; capture ended after %2 lines.")
                             .arg(kFailedTicksToGiveUp)
                             .arg(run.written));
                return kFailed;
            }
            continue;
        }
        failedTicks = 0;
        if (samples > 0 && run.written >= samples)
            break;
        if (seconds > 0 && Clock::now() - start >= std::chrono::seconds(seconds))
            break;
    }
    return kSuccess;
}

} // namespace

int cmdCapture(Session& s, const Args& args)
{
    if (args.positional.size() != 1)
        return usageError(QStringLiteral("capture takes one file name: capture FILE (--samples N | --duration S)"));
    CaptureOptions options = CaptureOptionsFromConfig(s.config());
    options.fileName = args.positional.first();
    long samples = 0;
    long seconds = 0;
    if (!readOptions(args, options, samples, seconds))
        return kUsage;

    // The device first: a device that does not answer leaves no file behind.
    Detector d(s.link());
    if (!identify(s, d))
        return kFailed;

    Capture capture;
    capture.setOptions(options);
    if (const QString failed = capture.start(); !failed.isEmpty()) {
        complain(failed);
        return kFailed;
    }

    // The capture step runs where the window runs it: in the polling tick,
    // after a good read of the live values.
    CaptureRun run;
    const Identification id = d.identification();
    d.hooks.captureTick = [&] {
        run.stepped = true;
        const Capture::Step step = capture.step(ChannelsFrom(d.shownValues()));
        if (!step.error.isEmpty()) {
            run.writeError = step.error;
            return;
        }
        if (step.line.isEmpty())
            return;
        ++run.written;
        if (s.out().json())
            s.out().object() = sampleJson(capture, step, id);
        else
            s.out().line(step.line);
        s.out().flush(); // each sample as it comes
    };

    const int exit = pollUntilDone(s, d, run, samples, seconds);
    capture.stop();
    if (exit != kSuccess)
        return exit;
    if (Link::interrupted()) {
        complain(QStringLiteral("Interrupted: %1 lines in %2, each one complete.").arg(run.written).arg(options.fileName));
        return kInterrupted;
    }
    if (s.out().json()) {
        s.out().object()[QStringLiteral("file")] = options.fileName;
        s.out().object()[QStringLiteral("lines")] = static_cast<qint64>(run.written);
    }
    return kSuccess;
}

CommandSpec captureCommand()
{
    auto option = [](const char* name, const char* value, const char* help) {
        return OptionSpec{QString::fromLatin1(name), QString::fromLatin1(value), QString::fromLatin1(help)};
    };
    return CommandSpec{
        QStringLiteral("capture"),
        QStringLiteral(
            "  capture FILE (--samples N | --duration S) [--interval 1|5|10|15|30|60]\n"
            "          [--peaks | --averages] [--columns sample,reading,raw,comp,temp,time]\n"
            "          [--delimiter D] [--append | --new]\n"
            "                            write the live values to FILE as the Capt panel\n"
            "                            does, one line per interval, until N lines or S\n"
            "                            seconds; unset options follow orvant.cfg\n"),
        {
            option("interval", "SECONDS", "capture interval"),
            option("peaks", "", "capture the peaks of each interval"),
            option("averages", "", "capture the averages of each interval"),
            option("columns", "LIST", "the columns to write"),
            option("delimiter", "D", "the text between columns (empty: one blank)"),
            option("append", "", "add to FILE"),
            option("new", "", "replace FILE"),
            option("samples", "N", "stop after N lines"),
            option("duration", "S", "stop after S seconds"),
        },
        cmdCapture,
        true,
        [](const Args&) { return true; }};
}

} // namespace orvant::cli
