#pragma once

// Shared pieces of the fuzz targets: a check that fails like a crash, a reader
// that takes what a target needs from the input bytes, and scratch files for
// the readers that only read from a path.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

// A broken promise of the code under test. It aborts, so libFuzzer keeps the
// input as a crash and the seed replay in the test build fails on it.
#define FUZZ_CHECK(cond)                                                                   \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

namespace fuzzkit {

// Takes bytes from the front of the input; past its end every value is 0.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }
    std::size_t left() const { return size_ - at_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() << 8 | byte()); }
    std::uint32_t dword() { return static_cast<std::uint32_t>(word()) << 16 | word(); }
    bool flag() { return (byte() & 1) != 0; }
    // Up to `count` bytes.
    QByteArray take(std::size_t count)
    {
        const std::size_t n = count < left() ? count : left();
        QByteArray out(reinterpret_cast<const char*>(data_ + at_), static_cast<qsizetype>(n));
        at_ += n;
        return out;
    }
    QByteArray rest() { return take(left()); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A file in the temporary folder, private to this process, removed again when
// the input is done. The readers under test take a path, as they do in the
// programs.
class ScratchFile {
public:
    explicit ScratchFile(const QString& name)
        : path_(QDir(folder()).filePath(QStringLiteral("orvant-fuzz-%1-%2").arg(getpid()).arg(name)))
    {
    }
    ~ScratchFile() { QFile::remove(path_); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const QString& path() const { return path_; }
    void write(const QByteArray& bytes) const
    {
        QFile file(path_);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }

private:
    // The settings and driver files are saved with a sync to disk; in memory
    // that costs nothing, so a target runs many more inputs a second.
    static QString folder()
    {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    }

    QString path_;
};

} // namespace fuzzkit
