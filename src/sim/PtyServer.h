#pragma once

#include "sim/SimDevice.h"

#include <QString>

namespace orvant {

// Serves a SimDevice on a pseudo-terminal, so that any serial client can open
// the slave side as if it were a port with a detector on it, or on a real
// serial port, for a client on another machine at the end of a null-modem cable.
class PtyServer {
public:
    explicit PtyServer(SimDevice& device);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the pseudo-terminal (raw mode) and, when linkPath is not empty, a
    // symbolic link to its slave side. False with a reason in *error on failure.
    // An existing linkPath is replaced only when it is a symbolic link to a
    // pseudo-terminal (one an earlier run left behind); anything else is refused.
    bool start(const QString& linkPath, QString* error);
    // Opens the serial device at `baud`, 8N1, raw, no flow control. False with
    // a reason naming the device in *error on failure.
    bool startSerial(const QString& devicePath, int baud, QString* error);
    QString slavePath() const { return slavePath_; }

    // Serves until stop(); returns 0, or 1 after a terminal error.
    int run();
    // Async-signal-safe: may be called from a signal handler or another thread.
    void stop();

private:
    void flushDue();
    bool makeStopPipe(QString* error);
    bool makeLink(const QString& linkPath, QString* error);

    SimDevice& device_;
    int master_ = -1;
    int slave_ = -1; // kept open so the master never sees a hang-up between clients
    int stopPipe_[2] = {-1, -1};
    QString slavePath_;
    QString linkPath_;
};

} // namespace orvant
