#include "link/Link.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <thread>

namespace orvant {

QString HexConv(long value, int width)
{
    // The device speaks 16-bit words; a negative word is its two's complement.
    if (value < 0 && value >= -32768)
        value &= 0xFFFF;
    QString text = QString::number(static_cast<qulonglong>(value) & 0xFFFFFFFFull, 16).toUpper();
    while (text.size() < width)
        text.prepend(QLatin1Char('0'));
    return text;
}

Link::Link(Messages& messages) : messages_(messages) {}

void Link::logService(ServiceRecord& record, ServiceEntry::Outcome outcome, const QString& reason)
{
    const QString warning = record.finish(outcome, reason);
    if (warning.isEmpty())
        return;
    const QString text = QStringLiteral("The service log could not be written: ") + warning;
    if (serviceLogWarning)
        serviceLogWarning(text);
    else
        messages_.warn(text);
}

void Link::setPortName(const QString& shownName, const QString& devicePath)
{
    portName_ = shownName;
    devicePath_ = devicePath;
}

Status Link::OpenPort()
{
    bool ok = port_ != nullptr && !devicePath_.isEmpty();
    if (ok) {
        port_->close();
        ok = port_->open(devicePath_, baudRate);
    }
    if (!ok) {
        // The status text stays as it always was; the device behind the name
        // (COM3 stands for a path elsewhere, or --port named one) and the
        // reason, with what to do about it, follow on the next line.
        QString text = QStringLiteral("Error accessing ") + portName_;
        QString reason = port_ ? port_->openError() : QString();
        if (!devicePath_.isEmpty() && devicePath_ != portName_)
            reason = reason.isEmpty() ? devicePath_ : devicePath_ + QStringLiteral(": ") + reason;
        if (!reason.isEmpty())
            text += QLatin1Char('\n') + reason;
        messages_.error(text);
        portOpen_ = false;
        return kFail;
    }
    portOpen_ = true;
    return kOk;
}

void Link::ClosePort()
{
    // The next user of the line (this program after a reopen, or the next
    // orvant-cli run) must find a device that has dropped any partial frame.
    if (port_ && port_->isOpen())
        settleLine();
    if (port_)
        port_->close();
    portOpen_ = false;
}

void Link::markUnsettled()
{
    unsettled_ = true;
    failedAt_ = port_ ? port_->now() : std::chrono::steady_clock::now();
}

void Link::settleLine()
{
    // A transaction abandoned half-way leaves the device holding part of a frame,
    // which it only throws away after a quiet gap, and a late echo or reply byte
    // may still be on its way. From the moment the failure was seen the line is
    // kept quiet until nothing has come in for the reply time-out; bytes that
    // turn up meanwhile are taken and dropped, so none is read as the echo of the
    // next frame and one fault costs one transaction. A device that never stops
    // talking is given up on after a bound.
    if (!unsettled_)
        return;
    unsettled_ = false;
    using std::chrono::milliseconds;
    const auto started = port_->now();
    auto lastActivity = std::max(lastSent_, failedAt_);
    for (;;) {
        const auto now = port_->now();
        const auto left = std::chrono::ceil<milliseconds>(lastActivity + milliseconds(kReplyTimeoutMs) - now);
        if (left.count() <= 0 || now - started >= milliseconds(kSettleLimitMs))
            return;
        if (port_->waitByte(static_cast<int>(left.count()), waitStyle))
            lastActivity = port_->now();
        if (!port_->isOpen())
            return;
    }
}

Status Link::ChangePort(const QString& shownName, const QString& devicePath)
{
    ClosePort();
    setPortName(shownName, devicePath);
    return OpenPort();
}

void Link::pause(long ms)
{
    if (ms <= 0)
        return;
    // The port's clock decides how the time passes (a test line runs on virtual time).
    if (port_)
        port_->sleep(std::chrono::milliseconds(ms), waitStyle);
    else
        SerialPort::idle(std::chrono::milliseconds(ms), waitStyle);
}

Status Link::SendByte(std::uint8_t b, int echoCount)
{
    if (!port_ || !port_->isOpen())
        return kFail;
    const auto sent = std::chrono::steady_clock::now();
    lastSent_ = port_->now();
    if (!port_->writeByte(b))
        return kFail;
    for (int i = 0; i < echoCount; ++i) {
        std::uint8_t echo = 0;
        if (ReceiveByte(echo) != kOk)
            return kFail;
        // Some adapters and slow devices need a moment between a byte going
        // out and its echo being taken. The echo itself takes a byte-time on
        // the line, which normally covers the pause; sleep only for what is left.
        if (const auto left = sent + pacingPause(pacing) - std::chrono::steady_clock::now(); left.count() > 0)
            std::this_thread::sleep_for(left);
        if (echo != b)
            return kFail;
    }
    return kOk;
}

Status Link::ReceiveByte(std::uint8_t& b)
{
    if (!port_ || !port_->isOpen())
        return kFail;
    const auto got = port_->waitByte(kReplyTimeoutMs, waitStyle);
    if (!got)
        return kFail;
    b = *got;
    return kOk;
}

Status Link::ReceiveBytes(int count)
{
    if (count < 1 || count > kMaxReplyBytes)
        return kFail;
    for (int j = 1; j <= count; ++j) {
        if (ReceiveByte(replyBuffer[j]) != kOk) {
            markUnsettled();
            return kFail;
        }
    }
    return kOk;
}

Status Link::ReceiveReply()
{
    return ReceiveBytes(2);
}

void Link::EncodeFrame()
{
    const unsigned c1 = commandBuffer[1] & 15u;
    const unsigned c2 = commandBuffer[2];
    const unsigned c3 = commandBuffer[3];
    const unsigned check = (c1 + c2 + c3) & 15u;
    frameBuffer[1] = static_cast<std::uint8_t>(check * 16 + (c1 & 12u) + 1);
    frameBuffer[2] = static_cast<std::uint8_t>((c1 & 3u) * 64 + (c2 / 16) * 4 + 1);
    frameBuffer[3] = static_cast<std::uint8_t>((c2 & 15u) * 16 + (c3 / 64) * 4 + 1);
    frameBuffer[4] = static_cast<std::uint8_t>((c3 & 63u) * 4 + 1);
}

Status Link::SendFrame()
{
    if (!port_ || !port_->isOpen())
        return kFail;
    settleLine();
    // Bytes left over from an earlier failed exchange would otherwise be taken
    // as the echo of this frame's first byte.
    port_->discardInput();
    EncodeFrame();
    for (int i = 4; i >= 1; --i) {
        std::uint8_t ack = 0;
        // The device acknowledges with the byte's position, either plain or in bits 7..2.
        if (SendByte(frameBuffer[i], 1) != kOk || ReceiveByte(ack) != kOk || (ack != i && ack / 4 != i)) {
            markUnsettled();
            return kFail;
        }
    }
    return kOk;
}

void Link::ReportReadError()
{
    if (statusText)
        statusText(QStringLiteral("Error during read"));
    ClosePort();
    OpenPort();
}

void Link::ReportWriteError()
{
    if (statusText)
        statusText(QStringLiteral("Error during write"));
    ClosePort();
    OpenPort();
}

void Link::WaitABit(long ms)
{
    pause(ms);
}

void Link::Tarry(long ms)
{
    pause(ms);
}

Status Link::AXCommand(int c1, int c2, int c3, Reply& reply)
{
    commandBuffer[1] = static_cast<std::uint8_t>(c1);
    commandBuffer[2] = static_cast<std::uint8_t>(c2);
    commandBuffer[3] = static_cast<std::uint8_t>(c3);
    if (SendFrame() != kOk || ReceiveReply() != kOk)
        return kFail;
    reply[1] = replyBuffer[1];
    reply[2] = replyBuffer[2];
    return kOk;
}

Status Link::ReadLoc(int& address, std::uint8_t& value)
{
    if (address < 0)
        address += 65536;
    Reply reply{};
    if (AXCommand(0, address / 256, address % 256, reply) != kOk)
        return kFail;
    // The device sends the value and its one's complement.
    if (reply[1] != 255 - reply[2])
        return kFail;
    value = reply[1];
    return kOk;
}

Status Link::WriteLoc(int offset, int value)
{
    Reply reply{};
    if (AXCommand(1, offset, value, reply) != kOk)
        return kFail;
    return (reply[1] == static_cast<std::uint8_t>(offset) && reply[2] == static_cast<std::uint8_t>(value)) ? kOk
                                                                                                           : kFail;
}

void Link::GetControl(int index, int value)
{
    if (index >= 0 && index < static_cast<int>(LoggerRequest.size()))
        LoggerRequest[static_cast<std::size_t>(index)] = value;
}

Link::Transaction::~Transaction()
{
    if (link_)
        link_->release();
}

Link::Transaction Link::tryBegin()
{
    if (busy_)
        return Transaction(nullptr);
    busy_ = true;
    return Transaction(this);
}

void Link::whenFree(std::function<void()> job)
{
    queued_.push_back(std::move(job));
    if (!busy_)
        runQueued();
}

void Link::runQueued()
{
    while (!busy_ && !queued_.empty()) {
        auto job = std::move(queued_.front());
        queued_.pop_front();
        Transaction held = tryBegin();
        job();
    }
}

void Link::release()
{
    busy_ = false;
    if (queued_.empty())
        return;
    // Queued operations start from the event loop, once the releasing code has
    // unwound, so they never run inside a half-finished handler.
    if (auto* app = QCoreApplication::instance()) {
        std::weak_ptr<bool> alive = alive_;
        QTimer::singleShot(0, app, [this, alive]() {
            if (!alive.expired())
                runQueued();
        });
    } else {
        runQueued();
    }
}

bool Link::beginOperation(const QString& name)
{
    if (!operation_.isEmpty())
        return false;
    operation_ = name;
    operationChanged();
    return true;
}

void Link::endOperation()
{
    if (operation_.isEmpty())
        return;
    operation_.clear();
    operationChanged();
}

void Link::followOperation(QObject* context, std::function<void()> changed)
{
    operationFollowers_.emplace_back(QPointer<QObject>(context), std::move(changed));
}

void Link::operationChanged()
{
    // A follower may add another; the list is walked by index.
    for (std::size_t i = 0; i < operationFollowers_.size(); ++i)
        if (operationFollowers_[i].first) {
            const auto changed = operationFollowers_[i].second;
            changed();
        }
}

} // namespace orvant
