#include "sim/SimDevice.h"
#include "sim/SimLogger.h"
#include "sim/SimProgramWindow.h"

#include <algorithm>

namespace orvant {

namespace {

bool matches(SimByteKind wanted, SimByteKind actual)
{
    // A reply to a write is a reply as well.
    return wanted == SimByteKind::Any || wanted == actual
        || (wanted == SimByteKind::Reply && actual == SimByteKind::WriteReply);
}

// Every line byte has bit 0 set and bit 1 clear; the payload is in bits 7..2.
bool isLineByte(std::uint8_t b)
{
    return (b & 0x03) == 0x01;
}

} // namespace

SimDevice::SimDevice(SimModel model, SimTime start)
    : model_(model), start_(start), mem_(buildSimImage(model)), lastByteAt_(start),
      inputLineFree_(start), outputLineFree_(start)
{
    handlers_[0] = [](SimDevice& d, std::uint8_t c2, std::uint8_t c3, SimTime at) {
        return d.readCommand(c2, c3, at);
    };
    handlers_[1] = [](SimDevice& d, std::uint8_t c2, std::uint8_t c3, SimTime at) {
        return d.writeCommand(c2, c3, at);
    };
    // The live-data handshake: the polling cycle sends it before the 16-bit
    // signal reads; the device answers ACK and its complement.
    handlers_[2] = [](SimDevice&, std::uint8_t, std::uint8_t, SimTime) {
        return std::vector<std::uint8_t>{0x06, 0xF9};
    };
    // Programming commands 13 and 14 over the 4 KB program window.
    installSimProgramWindow(*this);
    // A 32 KB data logger with a few hours of records.
    installSimLogger(*this);
    updateLive(start);
}

// --- timing ------------------------------------------------------------------

void SimDevice::setBaud(int baud)
{
    if (baud > 0)
        baud_ = baud;
}

std::chrono::nanoseconds SimDevice::byteTime() const
{
    // 8N1: start bit, 8 data bits, stop bit.
    return std::chrono::nanoseconds(10'000'000'000LL / baud_);
}

// --- the line ------------------------------------------------------------------

void SimDevice::receive(std::uint8_t byte, SimTime now)
{
    SimTime arrived = now;
    if (timing_) {
        arrived = std::max(now, inputLineFree_) + byteTime();
        inputLineFree_ = arrived;
    }
    if (silent_)
        return;

    // A client that gave up half-way through a frame starts its next
    // transaction from the beginning; a long pause tells the device so.
    if (frameLength_ > 0 && arrived - lastByteAt_ > kFrameGap)
        frameLength_ = 0;
    lastByteAt_ = arrived;

    frame_[static_cast<std::size_t>(frameLength_)] = byte;
    ++frameLength_;
    send(byte, SimByteKind::Echo, arrived);
    send(ackByte(5 - frameLength_), SimByteKind::Ack, arrived);
    if (frameLength_ == 4) {
        frameLength_ = 0;
        completeFrame(arrived);
    }
}

std::uint8_t SimDevice::ackByte(int position) const
{
    const int v = ackStyle_ == AckStyle::Framed ? position * 4 + 1 : position;
    return static_cast<std::uint8_t>(v);
}

void SimDevice::completeFrame(SimTime at)
{
    if (!std::all_of(frame_.begin(), frame_.end(), isLineByte))
        return;
    // Received F4, F3, F2, F1: six payload bits each, F1 most significant.
    const std::uint32_t word = (std::uint32_t(frame_[3] >> 2) << 18) | (std::uint32_t(frame_[2] >> 2) << 12)
        | (std::uint32_t(frame_[1] >> 2) << 6) | std::uint32_t(frame_[0] >> 2);
    const unsigned check = (word >> 20) & 0x0F;
    const auto c1 = static_cast<std::uint8_t>((word >> 16) & 0x0F);
    const auto c2 = static_cast<std::uint8_t>((word >> 8) & 0xFF);
    const auto c3 = static_cast<std::uint8_t>(word & 0xFF);
    if (((c1 + c2 + c3) & 0x0F) != check)
        return;
    const CommandHandler& handler = handlers_[c1];
    if (!handler)
        return;
    const long writesBefore = writes_;
    const std::vector<std::uint8_t> reply = handler(*this, c2, c3, at);
    const SimByteKind kind = writes_ != writesBefore ? SimByteKind::WriteReply : SimByteKind::Reply;
    for (std::uint8_t b : reply)
        send(b, kind, at);
}

void SimDevice::countWrite()
{
    ++writes_;
    if (writeObserver_)
        writeObserver_(writes_);
}

void SimDevice::send(std::uint8_t value, SimByteKind kind, SimTime ready)
{
    std::chrono::nanoseconds delay{0};
    bool drop = false;
    for (auto it = faults_.begin(); it != faults_.end();) {
        if (!matches(it->fault.kind, kind)) {
            ++it;
            continue;
        }
        bool fires = false;
        bool spent = false;
        if (it->fault.nth > 0) {
            fires = --it->remaining == 0;
            spent = fires;
        } else {
            fires = std::bernoulli_distribution(it->fault.probability)(rng_);
        }
        if (fires) {
            switch (it->fault.action) {
            case SimFaultAction::Drop:
                drop = true;
                break;
            case SimFaultAction::Corrupt:
                value ^= it->fault.corruptMask;
                break;
            case SimFaultAction::Delay:
                delay += it->fault.delay;
                break;
            case SimFaultAction::WrongAck: {
                // Acknowledge the next position round (4 -> 1, 1 -> 2, ...): a
                // number a client could expect, just not now.
                const int position = ackStyle_ == AckStyle::Framed ? (value - 1) / 4 : value;
                value = ackByte(position % 4 + 1);
                break;
            }
            }
        }
        it = spent ? faults_.erase(it) : it + 1;
    }
    if (drop)
        return;

    // The output line is one wire: a byte starts when it is ready and the byte
    // before it has gone, and arrives one byte time later.
    const SimTime start = std::max(ready, outputLineFree_);
    SimTime due = timing_ ? start + byteTime() : start;
    due += delay;
    outputLineFree_ = due;
    // The adapter's hold comes after the line: the next byte still follows on
    // the wire one byte time later, and every byte is held the same, so the
    // queue stays in order.
    output_.push_back({value, due + latency_});
}

std::optional<std::uint8_t> SimDevice::takeOutput(SimTime now)
{
    if (output_.empty() || output_.front().due > now)
        return std::nullopt;
    const std::uint8_t b = output_.front().value;
    output_.pop_front();
    return b;
}

std::optional<SimTime> SimDevice::nextOutputDue() const
{
    if (output_.empty())
        return std::nullopt;
    return output_.front().due;
}

void SimDevice::discardOutput(SimTime now)
{
    while (!output_.empty() && output_.front().due <= now)
        output_.pop_front();
}

// --- commands --------------------------------------------------------------------

void SimDevice::setCommandHandler(std::uint8_t code, CommandHandler handler)
{
    handlers_[code & 0x0F] = std::move(handler);
}

std::vector<std::uint8_t> SimDevice::readCommand(std::uint8_t c2, std::uint8_t c3, SimTime at)
{
    const auto address = static_cast<std::uint16_t>((c2 << 8) | c3);
    std::uint8_t v = answerRead(address, at);
    if (overRangeEvery_ > 0 && info().wideReadings) {
        if (address == 0x9D) {
            overRangeNow_ = ++readingReads_ % overRangeEvery_ == 0;
            if (overRangeNow_)
                v = 0xFF;
        } else if (address == 0x9E && overRangeNow_) {
            overRangeNow_ = false;
            v = 0xFF;
        }
    }
    return {v, static_cast<std::uint8_t>(255 - v)};
}

std::vector<std::uint8_t> SimDevice::writeCommand(std::uint8_t c2, std::uint8_t c3, SimTime at)
{
    // While reference gas is on, the reading follows a new span only once the
    // sensor output has settled.
    if (referenceGas_ && c2 == 2) {
        if (spanWrites_.empty())
            settledSpan_ = mem_[simaddr::kSettings + 2];
        spanWrites_.push_back({at, c3});
    }
    writeSetting(c2, c3);
    countWrite();
    return {c2, c3};
}

// --- memory ------------------------------------------------------------------------

std::uint8_t SimDevice::readMemory(std::uint16_t address, SimTime at)
{
    updateLive(at);
    return mem_[address];
}

void SimDevice::writeSetting(std::uint8_t offset, std::uint8_t value)
{
    const auto address = static_cast<std::uint16_t>(simaddr::kSettings + offset);
    mem_[address] = value;
    // The firmware keeps its data checksum in step with the settings, unless the
    // checksum byte itself was written.
    if (offset < 10 && address != simaddr::kDataChecksum)
        mem_[simaddr::kDataChecksum] = simDataChecksum(mem_);
    reactToSetting(offset, value);
}

void SimDevice::updateLive(SimTime at)
{
    if (liveFrozen_)
        return;
    const double seconds = std::chrono::duration<double>(at - start_).count();
    if (referenceGas_) {
        const SimReferenceReading ref{referenceGas_->perSpan, referenceGas_->offset, settledSpan(at)};
        updateSimLiveRegisters(model_, mem_, seconds, &ref);
        return;
    }
    updateSimLiveRegisters(model_, mem_, seconds);
}

// --- faults ----------------------------------------------------------------------------

void SimDevice::addFault(const SimFault& fault)
{
    SimFault f = fault;
    if (f.action == SimFaultAction::WrongAck)
        f.kind = SimByteKind::Ack;
    f.probability = std::clamp(f.probability, 0.0, 1.0);
    faults_.push_back({f, f.nth});
}

void SimDevice::clearFaults()
{
    faults_.clear();
}

void SimDevice::setSilent(bool silent)
{
    silent_ = silent;
    frameLength_ = 0;
}

} // namespace orvant
