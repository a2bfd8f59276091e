#include "link/Link.h"

#include <QCoreApplication>
#include <QEventLoop>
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
        // The status text stays as it always was; the reason (and what to do
        // about it) follows on the next line.
        QString text = QStringLiteral("Error accessing ") + portName_;
        if (port_ && !port_->openError().isEmpty())
            text += QLatin1Char('\n') + port_->openError();
        messages_.show(text);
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

void Link::settleLine()
{
    // A transaction abandoned half-way leaves the device holding part of a frame,
    // which it only throws away after a quiet gap; the next frame would otherwise
    // be read as the rest of the old one and fail too. Keeping the line quiet for
    // the reply time-out after the last byte sent makes one fault cost one
    // transaction. After a time-out the wait has mostly passed already.
    if (!unsettled_)
        return;
    unsettled_ = false;
    const auto quietUntil = lastSent_ + std::chrono::milliseconds(kReplyTimeoutMs);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(quietUntil - std::chrono::steady_clock::now());
    if (left.count() > 0)
        pause(static_cast<long>(left.count()) + 1);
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
    if (waitStyle == WaitStyle::PumpEvents && QCoreApplication::instance()) {
        QEventLoop loop;
        QTimer::singleShot(std::chrono::milliseconds(ms), &loop, &QEventLoop::quit);
        loop.exec();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

Status Link::SendByte(std::uint8_t b, int echoCount)
{
    if (!port_ || !port_->isOpen())
        return kFail;
    const auto sent = std::chrono::steady_clock::now();
    lastSent_ = sent;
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
            unsettled_ = true;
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
            unsettled_ = true;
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

} // namespace orvant
