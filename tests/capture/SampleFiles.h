#pragma once

// Sample files as the program writes them: a full 64 KB logger's download made
// by the download's own record decoding and line writer.

#include "logger/LoggerRecord.h"
#include "sim/SimLogger.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>

namespace capturetest {

inline const QDateTime kLoggerStart(QDate(2026, 12, 1), QTime(8, 0, 0));

inline QStringList fullLoggerLines(const orvant::DataColumns& columns = {})
{
    orvant::SimLogger logger(64, orvant::SimClock::now());
    logger.fill(-2, kLoggerStart);
    long sample = 1;
    QStringList lines;
    for (int r = 0; r <= logger.lastRecord(); ++r) {
        const std::vector<std::uint8_t> bytes = logger.record(r);
        orvant::RecordBytes record{};
        std::copy_n(bytes.begin(), record.size(), record.begin());
        lines << orvant::RecordLines(orvant::DecodeRecord(record), r, sample, columns);
    }
    return lines;
}

inline QByteArray fileText(const QStringList& lines)
{
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLocal8Bit();
}

} // namespace capturetest
