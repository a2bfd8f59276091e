#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QFileDevice;

namespace orvant {

// The download's output file. A new file is written beside its final name and
// renamed into place only when the download is committed, so a cancelled or
// failed download leaves any earlier file as it was. An appended file gets whole
// records only: each record's lines go out in one write and are flushed to disk.
// Every write is checked; after a failure the file takes nothing more.
class DataFile {
public:
    DataFile();
    ~DataFile(); // an uncommitted new file is thrown away
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    bool open(const QString& path, bool append);
    bool isOpen() const;
    // Lines end in CR LF. False when anything was not written.
    bool writeLines(const QStringList& lines);
    // Puts a new file in place (or closes an appended one). False on failure.
    bool commit();
    // Drops a new file (an appended one keeps the whole records it received).
    void cancel();
    const QString& error() const { return error_; }

private:
    std::unique_ptr<QFileDevice> file_;
    bool append_ = false;
    bool failed_ = false;
    QString error_;
};

} // namespace orvant
