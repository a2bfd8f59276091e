#pragma once

#include <QByteArray>
#include <QString>

namespace orvant {

// The one way ORVANT writes a file: chart pictures and points, driver files,
// uploaded firmware, orvant.cfg, capture lines and logger downloads all come
// through here, so every file behaves the same way:
//
// - A regular file (or a name not yet taken) is written to a temporary file
//   beside it and renamed into place when the content is complete, so a
//   failure never leaves a half-written or deleted file. Where no temporary
//   file can be made (a read-only folder) but the file itself is writable, the
//   content is kept in memory and written in place in one go on commit, so a
//   cancel or a failure before then leaves the earlier file as it was.
// - A symbolic link is followed: the file it points to is replaced in its own
//   folder, and the link stays a link.
// - A character device or a pipe (/dev/stdout, a FIFO another program reads,
//   /dev/full) is written straight into and never replaced. "-" is standard
//   output. A folder, a block device or a socket is refused; a block device is
//   never written, not even by root.
// - Append adds whole lines to the end: when the file ends in a cut line the new
//   lines start on a line of their own, and a write that fails part way is cut
//   off again, so the file holds whole lines only.
//
// Every error reads "<file>: <the system's reason>".
class OutputFile {
public:
    enum class Mode {
        // The whole content lands at commit() (a download, a saved file).
        Whole,
        // Lines are added to what the file holds, each write on disk at once.
        Append,
        // The file starts empty now and each write is on disk at once (a
        // capture's "New" file, which a person may watch as it grows).
        Fresh,
        // A log several programs add to at once: each write() is one entry
        // sent in one system call to the end of the file, so entries of
        // different programs never mix. Nothing is ever cut off or taken back;
        // a write that got through only in part is reported.
        Shared,
    };

    OutputFile() = default;
    ~OutputFile(); // what was not committed is cancelled
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False with error() when the file cannot be written; nothing has changed
    // then. A FIFO waits here for its reader, as any program writing one does.
    [[nodiscard]] bool open(const QString& path, Mode mode);
    bool isOpen() const { return fd_ >= 0; }
    // Writes `bytes` as one piece (whole lines). False with error() when it
    // failed; the file takes nothing more after that.
    [[nodiscard]] bool write(const QByteArray& bytes);
    // Whole: puts the content in place. Append and Fresh: closes the file.
    [[nodiscard]] bool commit();
    // Whole: the earlier file stays as it was. Append and Fresh: the whole lines
    // written so far stay.
    void cancel();
    // As cancel(), and an appended file is cut back to what it held before
    // open() (a file that open() made is removed). Bytes already sent into a
    // device or a pipe cannot be taken back.
    void discard();

    // Whether the bytes go into a device, a pipe or standard output, where
    // nothing can be replaced or taken back.
    bool streams() const { return kind_ == Kind::Stream; }
    // The name as given; "-" for standard output.
    const QString& path() const { return path_; }
    // "<file>: <reason>", and the reason alone.
    QString error() const;
    const QString& reason() const { return reason_; }

    // "-": standard output.
    static bool isStandardOutput(const QString& path) { return path == QLatin1String("-"); }

private:
    enum class Kind { None, Temporary, InPlace, Lines, Stream, Shared };

    bool fail(const QString& reason);
    bool failErrno(int error);
    bool openRegular(const QString& target, bool exists);
    bool openAppend(const QString& target, bool exists);
    bool openShared(const QString& target);
    bool writeShared(const QByteArray& bytes);
    bool writeAll(const char* data, qint64 size);
    bool commitTemporary();
    bool commitInPlace();
    void closeFd();

    QString path_;
    QString target_;   // the file itself, symbolic links followed
    QString temporary_; // Kind::Temporary: the file renamed into place on commit
    Mode mode_ = Mode::Whole;
    Kind kind_ = Kind::None;
    int fd_ = -1;
    bool ownFd_ = true;  // false for standard output
    bool created_ = false; // Append: open() made the file
    bool failed_ = false;
    qint64 startSize_ = 0; // Append: the size before open()
    qint64 size_ = 0;      // Lines: the size after the last whole write
    QByteArray pending_;   // InPlace: the content until commit
    QByteArray lineEnd_;   // Append: what ends a cut last line, sent before the first write
    QString reason_;
};

// Writes `content` as the whole of `path` (OutputFile::Mode::Whole). On
// failure returns false with the reason alone in *reason (callers name the
// file in their own words).
bool SaveFile(const QString& path, const QByteArray& content, QString* reason);

// Whether `path` could be written as OutputFile would, found out without
// touching an existing file: empty when it could, else the reason ("is a
// folder", "No such file or directory", "Permission denied"). Long operations
// ask this before they start, so a bad output name is refused before minutes
// of work rather than after.
QString whyNotWritable(const QString& path);

} // namespace orvant
