#include "link/SaveFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvant {

namespace {

QString systemReason(int error)
{
    return qt_error_string(error);
}

// What a name stands for, symbolic links followed.
struct Found {
    QByteArray target;  // the file itself: a name that is no symbolic link
    int descriptor = -1; // /dev/fd/N or /proc/self/fd/N: this program's descriptor N
    bool exists = false;
    struct stat st {};
    int error = 0; // errno when the name could not be followed
};

// /dev/stdout and its kin are links into /proc, whose targets ("pipe:[1234]")
// are no names: such a name means one of this program's own descriptors.
int descriptorNamed(const QByteArray& name)
{
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
        if (!name.startsWith(prefix))
            continue;
        bool ok = false;
        const int n = name.mid(qsizetype(std::strlen(prefix))).toInt(&ok);
        return ok && n >= 0 ? n : -1;
    }
    return -1;
}

QByteArray folderOf(const QByteArray& name)
{
    const auto slash = name.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
}

// Follows the name link by link, so that the file at the end is the one
// replaced and every link on the way stays a link.
Found find(const QString& path)
{
    Found f;
    QByteArray name = QFile::encodeName(path);
    for (int hop = 0; hop < 40; ++hop) {
        if (const int fd = descriptorNamed(name); fd >= 0) {
            f.descriptor = fd;
            return f;
        }
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0) {
            f.target = name;
            if (errno != ENOENT)
                f.error = errno;
            return f; // a new file (or a link to one not made yet)
        }
        if (!S_ISLNK(st.st_mode)) {
            f.target = name;
            f.exists = true;
            f.st = st;
            return f;
        }
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(name.constData(), buffer, sizeof buffer);
        if (n < 0) {
            f.error = errno;
            return f;
        }
        const QByteArray next(buffer, n);
        name = next.startsWith('/') ? next : folderOf(name) + '/' + next;
    }
    f.error = ELOOP;
    return f;
}

// Why a name that exists is never written, or empty.
QString refusal(const Found& f)
{
    if (!f.exists)
        return {};
    if (S_ISDIR(f.st.st_mode))
        return systemReason(EISDIR);
    if (S_ISBLK(f.st.st_mode))
        return QStringLiteral("Is a block device, which is never written");
    if (S_ISSOCK(f.st.st_mode))
        return QStringLiteral("Is a socket");
    if (!S_ISREG(f.st.st_mode) && !S_ISCHR(f.st.st_mode) && !S_ISFIFO(f.st.st_mode))
        return QStringLiteral("Is not a file");
    return {};
}

// Why a new file could not be made: the system's reason, but for a folder
// that is not there, which folder ("No such file or directory" would leave the
// technician to guess).
QString makeFailure(int error, const QByteArray& target)
{
    if (error == ENOENT)
        return QStringLiteral("no such folder: ") + QFile::decodeName(folderOf(target));
    return systemReason(error);
}

bool isStream(const Found& f)
{
    return f.descriptor >= 0 || (f.exists && (S_ISCHR(f.st.st_mode) || S_ISFIFO(f.st.st_mode)));
}

// A new file beside `target`, to be renamed over it: its descriptor and name,
// or -1 with errno set.
int makeTemporary(const QByteArray& target, QByteArray& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + ".orvant-" + QByteArray::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 36);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// A folder that takes no new file: the file itself may still be written in place.
bool folderRefused(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// The new file keeps the mode and, where allowed, the owner of the one it replaces.
void keepAttributes(int fd, const QByteArray& replaced)
{
    struct stat st {};
    if (::stat(replaced.constData(), &st) != 0)
        return;
    ::fchmod(fd, st.st_mode & 07777);
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Only root may give a file away; the caller's own file is as good.
    }
}

// Writing into a pipe whose reader has gone raises SIGPIPE, which would end the
// whole program. While a write runs the signal is held back, so the write fails
// with EPIPE ("Broken pipe") and is reported like any other failed write.
class PipeSignalHeld {
public:
    PipeSignalHeld()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~PipeSignalHeld()
    {
        if (!sigismember(&old_, SIGPIPE)) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE)) {
                const timespec now{};
                sigtimedwait(&pipe_, nullptr, &now);
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipe_{};
    sigset_t old_{};
};

// Writes all of `data` at `offset` (or at the current position for -1); false
// with errno set.
bool writeFully(int fd, const char* data, qint64 size, qint64 offset = -1)
{
    PipeSignalHeld held;
    while (size > 0) {
        const auto chunk = static_cast<std::size_t>(size);
        const ssize_t n = offset < 0 ? ::write(fd, data, chunk) : ::pwrite(fd, data, chunk, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= n;
        if (offset >= 0)
            offset += n;
    }
    return true;
}

// The bytes of a file as they are, for putting back after a failed write in place.
QByteArray readBack(const QByteArray& name, qint64 size)
{
    QByteArray bytes;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    bytes.resize(size);
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, bytes.data() + got, static_cast<std::size_t>(size - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.truncate(got);
    return bytes;
}

// What goes before the first appended line so that it starts a line of its own:
// nothing after a line end, LF after a CR, else CR LF.
QByteArray lineEndAfter(const QByteArray& name, qint64 size)
{
    if (size <= 0)
        return {};
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    char last = '\n';
    if (fd >= 0) {
        if (::pread(fd, &last, 1, size - 1) != 1)
            last = '\n';
        ::close(fd);
    }
    if (last == '\n')
        return {};
    return last == '\r' ? QByteArray("\n") : QByteArray("\r\n");
}

} // namespace

OutputFile::~OutputFile()
{
    cancel();
}

QString OutputFile::error() const
{
    return (isStandardOutput(path_) ? QStringLiteral("standard output") : path_) + QStringLiteral(": ") + reason_;
}

bool OutputFile::fail(const QString& reason)
{
    reason_ = reason;
    failed_ = true;
    return false;
}

bool OutputFile::failErrno(int error)
{
    return fail(systemReason(error));
}

void OutputFile::closeFd()
{
    if (fd_ >= 0 && ownFd_)
        ::close(fd_);
    fd_ = -1;
    ownFd_ = true;
}

bool OutputFile::open(const QString& path, Mode mode)
{
    cancel();
    path_ = path;
    mode_ = mode;
    failed_ = false;
    created_ = false;
    reason_.clear();
    pending_.clear();
    lineEnd_.clear();
    startSize_ = size_ = 0;
    if (path.isEmpty())
        return fail(QStringLiteral("no file name"));
    if (isStandardOutput(path)) {
        fd_ = STDOUT_FILENO;
        ownFd_ = false;
        kind_ = Kind::Stream;
        return true;
    }
    const Found f = find(path);
    if (f.error)
        return failErrno(f.error);
    if (const QString no = refusal(f); !no.isEmpty())
        return fail(no);
    if (f.descriptor >= 0) {
        fd_ = f.descriptor;
        ownFd_ = false;
        kind_ = Kind::Stream;
        return true;
    }
    target_ = QFile::decodeName(f.target);
    if (isStream(f)) {
        // A device or a pipe: written into, never replaced or truncated.
        fd_ = ::open(f.target.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0)
            return failErrno(errno);
        kind_ = Kind::Stream;
        return true;
    }
    if (mode == Mode::Append)
        return openAppend(target_, f.exists);
    if (mode == Mode::Shared)
        return openShared(target_);
    return openRegular(target_, f.exists);
}

bool OutputFile::openRegular(const QString& target, bool exists)
{
    const QByteArray name = QFile::encodeName(target);
    QByteArray temporary;
    const int fd = makeTemporary(name, temporary);
    if (fd >= 0) {
        keepAttributes(fd, name);
        fd_ = fd;
        temporary_ = QFile::decodeName(temporary);
        kind_ = Kind::Temporary;
        if (mode_ == Mode::Whole)
            return true;
        // Fresh: the empty file takes the name now and the lines go into it.
        if (::rename(temporary.constData(), name.constData()) != 0) {
            const int e = errno;
            cancel();
            return failErrno(e);
        }
        temporary_.clear();
        kind_ = Kind::Lines;
        return true;
    }
    const int e = errno;
    if (!exists || !folderRefused(e))
        return fail(makeFailure(e, name));
    // A read-only folder with a writable file in it. Whole: the content waits in
    // memory and is written in one go on commit. Fresh: the file is emptied now.
    fd_ = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (mode_ == Mode::Fresh ? O_TRUNC : 0));
    if (fd_ < 0)
        return failErrno(errno);
    kind_ = mode_ == Mode::Whole ? Kind::InPlace : Kind::Lines;
    return true;
}

bool OutputFile::openAppend(const QString& target, bool exists)
{
    const QByteArray name = QFile::encodeName(target);
    fd_ = ::open(name.constData(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | (exists ? 0 : O_CREAT | O_EXCL), 0666);
    if (fd_ < 0)
        return fail(exists ? systemReason(errno) : makeFailure(errno, name));
    created_ = !exists;
    struct stat st {};
    if (::fstat(fd_, &st) == 0)
        startSize_ = st.st_size;
    size_ = startSize_;
    lineEnd_ = lineEndAfter(name, startSize_);
    kind_ = Kind::Lines;
    return true;
}

bool OutputFile::openShared(const QString& target)
{
    // No O_EXCL: another program may make the file at the same moment.
    // Read access too, to see whether the file ends in a cut line; a log the
    // user may only write to is still written.
    const QByteArray name = QFile::encodeName(target);
    constexpr int kFlags = O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC;
    fd_ = ::open(name.constData(), O_RDWR | kFlags, 0666);
    if (fd_ < 0 && errno == EACCES)
        fd_ = ::open(name.constData(), O_WRONLY | kFlags, 0666);
    if (fd_ < 0)
        return fail(makeFailure(errno, name));
    kind_ = Kind::Shared;
    return true;
}

// One system call per entry: with O_APPEND the kernel puts each write whole at
// the end of the file, whatever other programs write at the same time.
bool OutputFile::writeShared(const QByteArray& bytes)
{
    QByteArray piece = bytes;
    // An entry another program cut short (a full disk) must not swallow this one.
    if (struct stat st {}; ::fstat(fd_, &st) == 0 && st.st_size > 0) {
        char last = '\n';
        if (::pread(fd_, &last, 1, st.st_size - 1) == 1 && last != '\n')
            piece.prepend('\n');
    }
    ssize_t n = -1;
    do
        n = ::write(fd_, piece.constData(), static_cast<std::size_t>(piece.size()));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return failErrno(errno);
    if (n < piece.size())
        return fail(QStringLiteral("only %1 of %2 bytes written").arg(n).arg(piece.size()));
    return true;
}

bool OutputFile::write(const QByteArray& bytes)
{
    if (!isOpen())
        return reason_.isEmpty() ? fail(QStringLiteral("not open")) : false;
    if (failed_)
        return false;
    switch (kind_) {
    case Kind::InPlace:
        pending_ += bytes;
        return true;
    case Kind::Lines: {
        // Where this piece starts: another program may have appended meanwhile.
        if (struct stat st {}; ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
            size_ = st.st_size;
        const QByteArray piece = lineEnd_ + bytes;
        if (!writeFully(fd_, piece.constData(), piece.size())) {
            // Cut off what got through, so the file ends in a whole line.
            const int e = errno;
            if (::ftruncate(fd_, size_) != 0) {
                // Nothing more can be done; the reason below is the one that matters.
            }
            return failErrno(e);
        }
        size_ += piece.size();
        lineEnd_.clear();
        return true;
    }
    case Kind::Shared:
        return writeShared(bytes);
    case Kind::Temporary:
    case Kind::Stream:
        if (!writeFully(fd_, bytes.constData(), bytes.size()))
            return failErrno(errno);
        return true;
    case Kind::None:
        break;
    }
    return false;
}

// The content is complete: it goes over the earlier file in one go, and the
// earlier bytes go back if that fails part way (a full disk).
bool OutputFile::commitInPlace()
{
    const QByteArray name = QFile::encodeName(target_);
    struct stat st {};
    const QByteArray earlier = ::fstat(fd_, &st) == 0 ? readBack(name, st.st_size) : QByteArray();
    if (writeFully(fd_, pending_.constData(), pending_.size(), 0) && ::ftruncate(fd_, pending_.size()) == 0
        && ::fsync(fd_) == 0)
        return true;
    const int e = errno;
    if (writeFully(fd_, earlier.constData(), earlier.size(), 0) && ::ftruncate(fd_, earlier.size()) == 0) {
        // The earlier file is back as it was.
    }
    return failErrno(e);
}

bool OutputFile::commitTemporary()
{
    const int fd = fd_;
    fd_ = -1;
    if (::fsync(fd) != 0) {
        const int e = errno;
        ::close(fd);
        return failErrno(e);
    }
    if (::close(fd) != 0)
        return failErrno(errno);
    if (::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(target_).constData()) != 0)
        return failErrno(errno);
    temporary_.clear();
    return true;
}

bool OutputFile::commit()
{
    if (!isOpen())
        return false;
    bool ok = !failed_;
    if (ok && kind_ == Kind::Temporary)
        ok = commitTemporary();
    else if (ok && kind_ == Kind::InPlace)
        ok = commitInPlace();
    // A file system may report a failed write only when the file is closed.
    if (fd_ >= 0 && ownFd_ && ::close(fd_) != 0 && ok)
        ok = failErrno(errno);
    fd_ = -1;
    ownFd_ = true;
    if (!ok)
        cancel(); // a temporary file is removed
    kind_ = Kind::None;
    return ok;
}

void OutputFile::cancel()
{
    closeFd();
    if (!temporary_.isEmpty())
        ::unlink(QFile::encodeName(temporary_).constData());
    temporary_.clear();
    pending_.clear();
    kind_ = Kind::None;
}

void OutputFile::discard()
{
    if (kind_ == Kind::Lines && fd_ >= 0) {
        if (created_)
            ::unlink(QFile::encodeName(target_).constData());
        else if (::ftruncate(fd_, startSize_) != 0) {
            // The whole lines written stay; nothing else can be done.
        }
    }
    cancel();
}

bool SaveFile(const QString& path, const QByteArray& content, QString* reason)
{
    OutputFile file;
    if (file.open(path, OutputFile::Mode::Whole) && file.write(content) && file.commit())
        return true;
    if (reason)
        *reason = file.reason();
    return false;
}

QString whyNotWritable(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("no file name");
    if (OutputFile::isStandardOutput(path))
        return {};
    const Found f = find(path);
    if (f.error)
        return systemReason(f.error);
    if (const QString no = refusal(f); !no.isEmpty())
        return no;
    if (f.descriptor >= 0)
        return {};
    // Try what OutputFile will do, without touching the file: a device or a
    // pipe must let us write; a regular file needs a temporary file beside it
    // (removed again at once), or else to be writable itself.
    if (isStream(f))
        return ::access(f.target.constData(), W_OK) == 0 ? QString() : systemReason(errno);
    QByteArray temporary;
    const int fd = makeTemporary(f.target, temporary);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(temporary.constData());
        return {};
    }
    const int e = errno;
    if (!f.exists || !folderRefused(e))
        return makeFailure(e, f.target);
    const int file = ::open(f.target.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        return systemReason(errno);
    ::close(file);
    return {};
}

} // namespace orvant
