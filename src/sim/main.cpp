// orvant-sim: a detector on a pseudo-terminal (or a serial port).

#include "link/SaveFile.h"
#include "sim/PtyServer.h"
#include "sim/SimOptions.h"

#include <csignal>
#include <cstdio>

namespace {

// The signal handler reads this pointer. It is set just before the handlers are installed and
// cleared once run returns, so a signal arriving later finds it null and does nothing.
orvant::PtyServer* g_server = nullptr;

void onSignal(int)
{
    if (g_server)
        g_server->stop();
}

// The write count in its file: the number and a newline, replaced whole so a
// reader never sees half of it. False (said on stderr) when it cannot be written.
bool writeCount(const QString& path, long count)
{
    QString why;
    if (orvant::SaveFile(path, QByteArray::number(static_cast<qlonglong>(count)) + '\n', &why))
        return true;
    std::fprintf(stderr, "orvant-sim: %s: %s\n", qPrintable(path), qPrintable(why));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    QString error;
    const auto options = orvant::parseSimArguments(args, &error);
    if (!options) {
        std::fprintf(stderr, "orvant-sim: %s (see orvant-sim --help)\n", qPrintable(error));
        // Status 2 marks bad usage; failures after the options have parsed exit with 1.
        return 2;
    }
    if (options->help) {
        std::fputs(qPrintable(orvant::simUsage()), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("orvant-sim %s\n", ORVANT_VERSION);
        return 0;
    }

    // The device is fully configured, with faults, calibration, logger and write observer, before
    // the server starts, so the first byte a client sends already meets the final setup.
    orvant::SimDevice device(options->model);
    device.setBaud(options->baud);
    device.setLineTiming(options->timing);
    device.setAdapterLatency(std::chrono::milliseconds(options->latencyMs));
    device.setSilent(options->silent);
    device.setOverRangeEvery(options->overRangeEvery);
    for (const auto& f : options->faults)
        device.addFault(f);
    orvant::applySimCalibration(device, *options);
    orvant::installSimLogger(device, options->logger);
    if (!options->writeCountPath.isEmpty()) {
        const QString path = options->writeCountPath;
        // The file holds 0 before the server starts, so a test that reads it finds a value from
        // the start. Failing this first write ends the program; later failed writes from the
        // observer are only reported on stderr.
        if (!writeCount(path, 0))
            return 1;
        device.setWriteObserver([path](long count) { writeCount(path, count); });
    }

    orvant::PtyServer server(device);
    // Without --serial the device is served on a pseudo-terminal, optionally reached through the
    // --link symbolic link.
    const bool started = options->serialPath.isEmpty() ? server.start(options->linkPath, &error)
                                                       : server.startSerial(options->serialPath, options->baud, &error);
    if (!started) {
        std::fprintf(stderr, "orvant-sim: %s\n", qPrintable(error));
        return 1;
    }

    g_server = &server;
    // Neither SA_RESTART nor any other flag is set, so blocking calls interrupted by SIGINT or
    // SIGTERM return instead of resuming.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    // The slave path is printed alone on the first stdout line and flushed at once, so a parent
    // reading the pipe learns which device to open before the server starts running.
    std::printf("%s\n", qPrintable(server.slavePath()));
    std::fflush(stdout);

    const int rc = server.run();
    g_server = nullptr;
    if (rc != 0)
        std::fprintf(stderr, "orvant-sim: the line to %s failed; stopped\n", qPrintable(server.slavePath()));
    return rc;
}
