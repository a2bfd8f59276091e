#pragma once

#include "logger/PackedTime.h"

namespace orvant {

// A record's first eight bytes.
struct RecordHeader {
    int cells = 0;
    PackedDT start{};
    int interval = 0;
};

// What ReadLoggerStatus finds.
struct LoggerStatus {
    int bufferType = 0; // LPB(0) AND 3
    bool full = false;
    bool triggered = false;
    int lastRecord = 0;
    int current = 0;
    int currentCells = 0;
    long samples = 0;
    double memoryAvailable = 100.0;
    int first = 0; // first and last record to download, in memory order
    int last = 0;
    RecordHeader firstHeader; // read when there are samples
    RecordHeader lastHeader;
    int unsettled = -1; // a record whose header never read the same twice (the status failed)
    // first..last hold data. Records with a bad cell count count no samples, so
    // there may be records to download (and report) with samples 0.
    bool hasRecords = false;
    // The records first..last in ring order.
    int recordCount() const { return hasRecords ? (last - first + lastRecord + 1) % (lastRecord + 1) + 1 : 0; }
};

} // namespace orvant
