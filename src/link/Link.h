#pragma once

#include "link/Messages.h"
#include "link/ServiceLog.h"
#include "link/SerialPort.h"

#include <QPointer>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orvant {

using Status = std::int16_t; // 0 success, -1 failure
constexpr Status kOk = 0;
constexpr Status kFail = -1;

// Upper-case hexadecimal digits of `value`, zero-padded to `width`; a longer
// text is returned whole. A negative 16-bit value is shown as its two's complement.
QString HexConv(long value, int width);


// The serial link to one detector and the command layer on top of it.
//
// Every command is three bytes C1 C2 C3, carried as four line bytes F1..F4 (six
// payload bits each, bit 0 set, bit 1 clear), sent last-first. The device echoes
// every line byte and then acknowledges it with its position; after the whole
// frame it answers with two plain bytes.
class Link {
public:
    explicit Link(Messages& messages);

    // --- port ---------------------------------------------------------------
    void setPort(SerialPort* port) { port_ = port; }
    SerialPort* port() const { return port_; }
    // The name shown to the technician (the port list's text, "COM3") and the
    // device it stands for on this machine.
    void setPortName(const QString& shownName, const QString& devicePath);
    const QString& portName() const { return portName_; }

    Status OpenPort();
    void ClosePort();
    bool portOpen() const { return portOpen_; }
    // The technician picked another port (or the same one again): close, reopen.
    Status ChangePort(const QString& shownName, const QString& devicePath);

    int baudRate = 2400;
    int pacing = 10; // SP: pause between sending a byte and reading its echo
    // The pause that SP stands for: linear in SP, none for 0.
    static std::chrono::microseconds pacingPause(int sp) { return std::chrono::microseconds(sp > 0 ? 2L * sp : 0); }
    WaitStyle waitStyle = WaitStyle::Blocking;
    // Receives the program-state texts ("Error during read", ...).
    std::function<void(const QString&)> statusText;

    // --- line primitives ----------------------------------------------------
    Status SendByte(std::uint8_t b, int echoCount = 1);
    Status ReceiveByte(std::uint8_t& b);
    Status ReceiveReply();
    Status ReceiveBytes(int count);
    void EncodeFrame();
    Status SendFrame();
    void ReportReadError();
    void ReportWriteError();
    void WaitABit(long ms);
    void Tarry(long ms);

    std::array<std::uint8_t, 4> commandBuffer{}; // 1..3 used
    std::array<std::uint8_t, 5> frameBuffer{};   // 1..4 used
    std::array<std::uint8_t, 34> replyBuffer{};  // 1..33 used

    static constexpr int kReplyTimeoutMs = 500;
    static constexpr int kMaxReplyBytes = 33;
    // How long settling the line after a failed exchange may take at most.
    static constexpr int kSettleLimitMs = 3000;

    // --- command layer ------------------------------------------------------
    using Reply = std::array<std::uint8_t, 3>; // elements 1 and 2 used
    Status AXCommand(int c1, int c2, int c3, Reply& reply);
    Status ReadLoc(int& address, std::uint8_t& value);
    Status WriteLoc(int offset, int value);
    void GetControl(int index, int value);
    std::array<int, 11> LoggerRequest{};

    // --- one transaction at a time -----------------------------------------
    // Waits process window events, so a timer tick or a click can run while a
    // transaction is on the line. Every caller that talks to the device holds a
    // Transaction; a polling tick that finds the line taken skips (tryBegin),
    // a direct operation is queued until the line is free (whenFree).
    class Transaction {
    public:
        Transaction(Transaction&& other) noexcept : link_(other.link_) { other.link_ = nullptr; }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        Transaction& operator=(Transaction&&) = delete;
        ~Transaction();
        explicit operator bool() const { return link_ != nullptr; }

    private:
        friend class Link;
        explicit Transaction(Link* link) : link_(link) {}
        Link* link_;
    };
    // A held transaction, or an empty one when the line is taken.
    Transaction tryBegin();
    bool busy() const { return busy_; }
    // Runs `job` holding the line: now when the line is free, else right after
    // the current holder lets go (from the event loop, once its stack has unwound).
    void whenFree(std::function<void()> job);

    // --- the long operation a window runs ----------------------------------
    // Programming, a driver transfer or a logger access holds the line for
    // minutes while the windows keep taking clicks. A click that reached the
    // line then would wait for it and run by itself when the operation ends, so
    // while one runs the windows take no other device command. The operation is
    // taken when its button is clicked, before it waits for the line; the name
    // says what runs ("Upload", "Download") and is empty when nothing does.
    // Returns false, and nothing is taken, when another operation runs.
    bool beginOperation(const QString& name);
    void endOperation();
    const QString& operation() const { return operation_; }
    // `changed` runs whenever an operation begins or ends, for as long as `context` lives.
    void followOperation(QObject* context, std::function<void()> changed);

    // --- stopping a long operation ------------------------------------------
    // Stop, Quit and Ctrl-C ask a long operation (programming, upload, a logger
    // download or erase, a driver transfer) to end at its next transaction
    // boundary. The pattern every such operation follows:
    //  - the button that starts it calls clearStop() when clicked, before the
    //    operation is queued for the line (so a Quit given while it waits in the
    //    queue still stops it);
    //  - the operation checks stopRequested() between transactions (never inside
    //    a unit the device must see whole, such as a page write);
    //  - when stopped it brings the device to a known state (out of programming
    //    mode, logger resumed), returns its usual kind of status text saying what
    //    was and was not done, and puts that account into noteStopped();
    //  - the window shows the note before it closes; orvant-cli prints it after
    //    "Interrupted: " and exits 130.
    // interruptAll() is async-signal-safe and reaches every link of the process
    // (Ctrl-C on several ports at once).
    void requestStop() { stop_ = true; }
    void clearStop() { stop_ = false; }
    bool stopRequested() const { return stop_ || interrupted_; }
    static void interruptAll() { interrupted_ = true; }
    static bool interrupted() { return interrupted_; }
    // What a stopped operation did and did not do ("EC00 to EE3F programmed, the rest not").
    void noteStopped(const QString& whatWasDone) { stoppedNote_ = whatWasDone; }
    QString takeStoppedNote() { return std::exchange(stoppedNote_, QString()); }

    // --- the service log --------------------------------------------------
    // Every operation that writes to the detector on this link records what it
    // changed in the service log when it ends, so the window and orvant-cli
    // leave the same trace. Off until a log is set.
    void setServiceLog(ServiceLog log) { serviceLog_ = std::move(log); }
    const ServiceLog& serviceLog() const { return serviceLog_; }
    // The detector as its last identification read it; entries name it as it
    // was before their change.
    void setServiceDevice(ServiceEntry::Device device) { serviceDevice_ = std::move(device); }
    const ServiceEntry::Device& serviceDevice() const { return serviceDevice_; }
    ServiceRecord serviceRecord(const QString& operation) const
    {
        return ServiceRecord(serviceLog_, devicePath_.isEmpty() ? portName_ : devicePath_, serviceDevice_, operation);
    }
    // Adds the record with the operation's outcome. A log that cannot be
    // written is reported once per run through serviceLogWarning (a message
    // box in the window) and the operation's own result stands.
    void logService(ServiceRecord& record, ServiceEntry::Outcome outcome, const QString& reason = {});
    std::function<void(const QString&)> serviceLogWarning;

private:
    void release();
    void runQueued();
    void pause(long ms);
    void settleLine();
    void markUnsettled();

    Messages& messages_;
    SerialPort* port_ = nullptr;
    QString portName_;
    QString devicePath_;
    bool portOpen_ = false;
    bool busy_ = false;
    // After a failed exchange the device may still hold part of a frame; it
    // only drops it after a quiet gap on the line (see settleLine).
    bool unsettled_ = false;
    std::chrono::steady_clock::time_point lastSent_{};
    std::chrono::steady_clock::time_point failedAt_{};
    std::atomic<bool> stop_{false};
    QString stoppedNote_;
    static inline std::atomic<bool> interrupted_{false};
    std::deque<std::function<void()>> queued_;
    QString operation_;
    ServiceLog serviceLog_{QString()};
    ServiceEntry::Device serviceDevice_;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> operationFollowers_;
    void operationChanged();
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace orvant
