#pragma once

#include "link/SaveFile.h"

#include <QString>
#include <QStringList>

namespace orvant {

// The download's output file, written through the program's one file writer
// (link/SaveFile.h). A new file takes the download only when it is committed,
// so a cancelled or failed download leaves any earlier file as it was; in a
// read-only folder the records (at most the logger's 64 KB) wait in memory
// until then. An appended file gets whole records only, each on disk as soon as
// it is read. A device, a pipe or "-" (standard output) gets each record as it
// is read.
class DataFile {
public:
    bool open(const QString& path, bool append);
    bool isOpen() const { return file_.isOpen(); }
    // Lines end in CR LF; one record's lines go out in one write. False when
    // anything was not written; after that the file takes nothing more.
    bool writeLines(const QStringList& lines);
    // Puts a new file in place (or closes an appended one). False on failure.
    bool commit() { return file_.commit(); }
    // Drops a new file; an appended one keeps the whole records it received.
    void cancel() { file_.cancel(); }
    // After a failed write: a new file is dropped and an appended one is cut
    // back to what it held before the download.
    void discard() { file_.discard(); }
    // Records already sent into a device or a pipe cannot be taken back.
    bool streams() const { return file_.streams(); }
    // "<file>: <reason>".
    QString error() const { return file_.error(); }

private:
    OutputFile file_;
};

} // namespace orvant
