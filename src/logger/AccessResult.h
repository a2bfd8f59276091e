#pragma once

#include <QList>
#include <QString>

namespace orvant {

// How a long logger operation (download, erase, restore, reset) ended.
enum class AccessOutcome {
    Done,       // did what was asked, completely
    Incomplete, // ran to its end, but records were skipped or bad
    Stopped,    // ended by a stop request (Stop, Ctrl-C, the window closing)
    Cancelled,  // the technician answered Cancel
    Failed,     // the logger or the file failed
};

struct AccessResult {
    AccessOutcome outcome = AccessOutcome::Failed;
    long recordsDone = 0;      // records read (download) or erased (erase)
    long samplesWritten = 0;   // sample lines a download wrote
    QList<int> skipped;        // records that could not be read or erased (from 0)
    QList<int> badRecords;     // records downloaded with a cell count of 0 or above 14
    bool leftSuspended = false; // the logger's state read back after the operation
    bool stateKnown = true;     // false: that read failed (leftSuspended is then true: it may be)
    QString reason;             // the final status text: why it failed, or what it did
    QString dataFile;           // a download that completed: the file it wrote

    bool ok() const { return outcome == AccessOutcome::Done; }
    bool interrupted() const { return outcome == AccessOutcome::Stopped; }
};

} // namespace orvant
