/*
 * Turns logger readings into display texts and colours, and fills the status frame's twelve labels
 * from a LoggerReport. fillStatusFrame hands trigger and buffer data to fillTrigger and
 * fillBuffer, and each writes its own label indices. A part that is absent leaves its labels as
 * they were.
 */
#include "logger/LoggerReport.h"

#include "logger/ParamBlock.h"

#include <QLocale>

namespace orvant {

BufferType bufferTypeOf(int flg)
{
    // Only the low two bits count; any value other than circular or tail reads as linear.
    switch (flg & 3) {
    case lpb::kCircular: return BufferType::Circular;
    case lpb::kTail: return BufferType::Tail;
    default: return BufferType::Linear;
    }
}

QString bufferTypeWord(BufferType type)
{
    switch (type) {
    case BufferType::Circular: return QStringLiteral("circular");
    case BufferType::Tail: return QStringLiteral("tail");
    case BufferType::Linear: break;
    }
    return QStringLiteral("linear");
}

QDateTime localTime(const QDateTime& plain)
{
    // Rebuilding from the date and time alone gives the default local time spec, whatever spec the
    // input had.
    return QDateTime(plain.date(), plain.time());
}

std::optional<QDateTime> loggerTime(const PackedDT& d)
{
    const auto plain = packedToDateTime(d);
    return plain ? std::optional<QDateTime>(localTime(*plain)) : std::nullopt;
}

QString stateText(const std::optional<LoggerState>& state)
{
    if (!state)
        return QStringLiteral("??");
    return *state == LoggerState::Active ? QStringLiteral("Active") : QStringLiteral("Suspended");
}

Rgb stateBack(LoggerState state)
{
    return state == LoggerState::Active ? colour::kGood : colour::kError;
}

QString clockText(const std::optional<PackedDT>& clock)
{
    return clock ? UnpackDT(*clock) : QStringLiteral("??");
}

QString versionText(const std::optional<LoggerVersion>& v)
{
    return v ? QStringLiteral("%1.%2.%3").arg(v->major).arg(v->minor).arg(v->revision) : QStringLiteral("??");
}

QString memoryText(const std::optional<int>& kb)
{
    return kb ? QString::number(*kb) + QLatin1Char('K') : QStringLiteral("??");
}

namespace {

void fillTrigger(std::array<Label, 12>& labels, const Asked<TriggerStatus>& trigger)
{
    const QString na = QStringLiteral("n/a");
    // The triggered flag goes to label 3 and the next capture to label 8.
    if (!trigger.value) {
        // Being fetched, or its read failed.
        labels[3] = {QStringLiteral("??"), colour::kGrey};
        labels[8] = {QStringLiteral("??"), colour::kGrey};
        return;
    }
    const TriggerStatus& t = *trigger.value;
    if (!t.triggered) {
        labels[3] = {QStringLiteral("N"), colour::kWarning};
        labels[8] = {na, colour::kLive};
        return;
    }
    labels[3] = {QStringLiteral("Y"), colour::kGood};
    if (t.full)
        labels[8] = {na, colour::kLive};
    else if (t.nextCapture)
        labels[8] = {UnpackDT(*t.nextCapture), colour::kLive};
    else
        labels[8] = {QStringLiteral("??"), colour::kGrey};
}

void fillBuffer(std::array<Label, 12>& labels, const BufferStatus& b)
{
    const QString na = QStringLiteral("n/a");
    // Record numbers are shown one-based: currentRecord 4 shows "5".
    labels[5] = {b.full ? na : QString::number(b.currentRecord + 1), colour::kLive};
    labels[11] = {BufferTypeText(static_cast<int>(b.bufferType)), colour::kLive};
    // With no samples, the first start and last capture show n/a and memory shows as all free.
    if (b.samples == 0) {
        labels[6] = {QStringLiteral("0"), colour::kLive};
        labels[10] = {na, colour::kLive};
        labels[7] = {na, colour::kLive};
        labels[9] = {QStringLiteral("100%"), colour::kLive};
        return;
    }
    labels[6] = {QString::number(b.samples), colour::kLive};
    labels[10] = {UnpackDT(b.firstStart), colour::kLive};
    labels[7] = {b.lastCapture ? UnpackDT(PackDT(*b.lastCapture)) : QStringLiteral("(Data Error)"), colour::kLive};
    // The C locale keeps a point as the separator, so 42 shows "42.0%", in red once the buffer is
    // full.
    labels[9] = {QLocale::c().toString(b.memoryAvailable, 'f', 1) + QLatin1Char('%'), b.full ? colour::kError : colour::kLive};
}

} // namespace

void fillStatusFrame(std::array<Label, 12>& labels, const LoggerReport& report)
{
    // Labels 0-2 are written only when lastRecord is known.
    if (report.lastRecord) {
        labels[0] = {QString::number(*report.maxRecords()), colour::kLive};
        labels[1] = {QString::number(LoggerReport::samplesPerRecord()), colour::kLive};
        labels[2] = {QString::number(*report.maxSamples()), colour::kLive};
    }
    if (report.trigger.asked)
        fillTrigger(labels, report.trigger);
    if (report.buffer)
        fillBuffer(labels, *report.buffer);
}

} // namespace orvant
