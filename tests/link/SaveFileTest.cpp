// The one file writer, over every kind of name a technician can give it.
// Devices are made in the test's own folder; the system's /dev is never aimed at.

#include "link/SaveFile.h"

#include "../FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using orvant::OutputFile;

namespace {

const QByteArray kContent = "new 1\r\nnew 2\r\n";
const QByteArray kEarlier = QByteArray("the earlier, longer file\r\n\0binary\xff\r\n", 36);

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void put(const QString& path, const QByteArray& bytes, mode_t mode = 0666)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    ASSERT_EQ(::chmod(qPrintable(path), mode), 0);
}

// What a name is, without following it: file, dir, link, chr, blk, fifo, socket.
std::string typeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(qPrintable(path), &st) != 0)
        return "missing";
    switch (st.st_mode & S_IFMT) {
    case S_IFREG: return "file";
    case S_IFDIR: return "dir";
    case S_IFLNK: return "link";
    case S_IFCHR: return "chr";
    case S_IFBLK: return "blk";
    case S_IFIFO: return "fifo";
    case S_IFSOCK: return "socket";
    }
    return "other";
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs `f` where a folder's permissions hold: as the user nobody when this
// runs as root, who may write anywhere. False when that cannot be arranged.
bool asPlainUser(const std::function<void()>& f)
{
    if (::geteuid() != 0) {
        f();
        return true;
    }
    if (::seteuid(65534) != 0)
        return false;
    f();
    return ::seteuid(0) == 0;
}

// Everything read from `fd` until its writer closes, waiting at most two
// seconds for each piece, so that a writer that never comes cannot hang the test.
QByteArray drain(int fd)
{
    QByteArray all;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0)
            return all + "<time-out>";
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return all;
        all.append(buffer, n);
    }
}

// Standard output caught in a file while `f` runs.
QByteArray standardOutputOf(const std::function<void()>& f)
{
    std::fflush(stdout);
    FILE* caught = std::tmpfile();
    const int saved = ::dup(1);
    ::dup2(::fileno(caught), 1);
    f();
    ::dup2(saved, 1);
    ::close(saved);
    QByteArray all;
    std::rewind(caught);
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, caught)) > 0)
        all.append(buffer, static_cast<qsizetype>(n));
    std::fclose(caught);
    return all;
}

std::string linkText(const QString& path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(qPrintable(path), buffer, sizeof buffer);
    return n < 0 ? std::string("<no link>") : std::string(buffer, std::size_t(n));
}

struct Writer : ::testing::Test {
    QTemporaryDir root;
    QString base = root.path(); // the folder the names are made in
    int reader = -1;            // the FIFO row's reading end

    void SetUp() override { ASSERT_EQ(::chmod(qPrintable(root.path()), 0755), 0); } // open to nobody
    void TearDown() override
    {
        if (reader >= 0)
            ::close(reader);
    }
    QString path(const char* name) const { return base + QLatin1Char('/') + QLatin1String(name); }
    QString folder(const char* name, mode_t mode) const
    {
        const QString f = path(name);
        EXPECT_TRUE(QDir().mkdir(f));
        EXPECT_EQ(::chmod(qPrintable(f), mode), 0);
        return f;
    }
};

enum class Outcome { Written, RefusedAtOpen, FailsOnWrite };

struct Row {
    const char* what;
    // Makes what the name stands for and returns the name; empty with *skip
    // set when this machine cannot make it.
    std::function<QString(Writer&, std::string* skip)> make;
    bool plainUser; // folder permissions must hold
    Outcome outcome;
    const char* reason; // the system's reason, for the rows that fail
    // What must be true afterwards.
    std::function<void(Writer&, const QString& name, const QByteArray& stdoutBytes)> check;
};

// The rows that fail must leave the name as it was; the check says how.
const Row kRows[] = {
    {"regular file: replaced, its mode kept, no temporary file left",
     [](Writer& w, std::string*) {
         put(w.path("data.txt"), kEarlier, 0640);
         return w.path("data.txt");
     },
     false, Outcome::Written, "",
     [](Writer& w, const QString& name, const QByteArray&) {
         EXPECT_EQ(contentOf(name), kContent);
         struct stat st {};
         ASSERT_EQ(::stat(qPrintable(name), &st), 0);
         EXPECT_EQ(st.st_mode & 07777, 0640u);
         EXPECT_EQ(entries(w.base), QStringList{"data.txt"});
     }},
    {"new file in a missing folder",
     [](Writer& w, std::string*) { return w.path("missing/data.txt"); },
     false, Outcome::RefusedAtOpen, "no such folder: {base}/missing",
     [](Writer& w, const QString&, const QByteArray&) { EXPECT_EQ(typeOf(w.path("missing")), "missing"); }},
    {"read-only folder, writable file: written in place",
     [](Writer& w, std::string*) {
         const QString f = w.folder("ro", 0755) + "/data.txt";
         put(f, kEarlier);
         ::chmod(qPrintable(w.path("ro")), 0555);
         return f;
     },
     true, Outcome::Written, "",
     [](Writer& w, const QString& name, const QByteArray&) {
         EXPECT_EQ(contentOf(name), kContent);
         EXPECT_EQ(entries(w.path("ro")), QStringList{"data.txt"});
     }},
    {"read-only folder, new file",
     [](Writer& w, std::string*) { return w.folder("ro", 0555) + "/data.txt"; },
     true, Outcome::RefusedAtOpen, "Permission denied",
     [](Writer& w, const QString&, const QByteArray&) { EXPECT_TRUE(entries(w.path("ro")).isEmpty()); }},
    {"folder",
     [](Writer& w, std::string*) { return w.folder("sub", 0755); },
     false, Outcome::RefusedAtOpen, "Is a directory",
     [](Writer&, const QString& name, const QByteArray&) {
         EXPECT_EQ(typeOf(name), "dir");
         EXPECT_TRUE(entries(name).isEmpty());
     }},
    {"FIFO: its reader receives the content, the FIFO stays",
     [](Writer& w, std::string* skip) {
         const QString f = w.path("fifo");
         if (::mkfifo(qPrintable(f), 0666) != 0)
             { *skip = "mkfifo failed"; return QString(); }
         // Opened first and without waiting, so the writer's open does not wait either.
         w.reader = ::open(qPrintable(f), O_RDONLY | O_NONBLOCK);
         if (w.reader < 0)
             { *skip = "cannot open the FIFO"; return QString(); }
         return f;
     },
     false, Outcome::Written, "",
     [](Writer& w, const QString& name, const QByteArray&) {
         EXPECT_EQ(drain(w.reader), kContent);
         EXPECT_EQ(typeOf(name), "fifo");
     }},
    {"full device (a node like /dev/full): the system's reason, still a device",
     [](Writer& w, std::string* skip) {
         const QString f = w.path("full");
         if (::mknod(qPrintable(f), S_IFCHR | 0666, makedev(1, 7)) != 0)
             { *skip = "cannot make a device node here (not root, or a container)"; return QString(); }
         const int fd = ::open(qPrintable(f), O_WRONLY);
         if (fd < 0)
             { *skip = "cannot open a device node here (a nodev mount?)"; return QString(); }
         ::close(fd);
         return f;
     },
     false, Outcome::FailsOnWrite, "No space left on device",
     [](Writer&, const QString& name, const QByteArray&) { EXPECT_EQ(typeOf(name), "chr"); }},
    {"block device: never written, not even by root",
     [](Writer& w, std::string* skip) {
         // Major 0 is no block driver: even a writer that opened it would reach nothing.
         const QString f = w.path("disk");
         if (::mknod(qPrintable(f), S_IFBLK | 0666, makedev(0, 0)) != 0)
             { *skip = "cannot make a device node here (not root, or a container)"; return QString(); }
         return f;
     },
     false, Outcome::RefusedAtOpen, "Is a block device, which is never written",
     [](Writer&, const QString& name, const QByteArray&) { EXPECT_EQ(typeOf(name), "blk"); }},
    {"socket",
     [](Writer& w, std::string* skip) {
         const QString f = w.path("sock");
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const QByteArray name = QFile::encodeName(f);
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         if (s < 0 || name.size() >= qsizetype(sizeof address.sun_path))
             { *skip = "cannot make a socket here"; return QString(); }
         std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
         const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         ::close(s);
         if (!bound)
             { *skip = "cannot bind a socket here"; return QString(); }
         return f;
     },
     false, Outcome::RefusedAtOpen, "Is a socket",
     [](Writer&, const QString& name, const QByteArray&) { EXPECT_EQ(typeOf(name), "socket"); }},
    {"symbolic link: the file it points to is replaced, the link stays",
     [](Writer& w, std::string*) {
         put(w.folder("real", 0755) + "/target.txt", kEarlier);
         ::symlink("real/target.txt", qPrintable(w.path("link.txt")));
         return w.path("link.txt");
     },
     false, Outcome::Written, "",
     [](Writer& w, const QString& name, const QByteArray&) {
         EXPECT_EQ(typeOf(name), "link");
         EXPECT_EQ(linkText(name), "real/target.txt");
         EXPECT_EQ(contentOf(w.path("real/target.txt")), kContent);
         EXPECT_EQ(entries(w.path("real")), QStringList{"target.txt"});
         EXPECT_EQ(entries(w.base), (QStringList{"link.txt", "real"}));
     }},
    {"symbolic link to a file not made yet",
     [](Writer& w, std::string*) {
         w.folder("real", 0755);
         ::symlink("real/new.txt", qPrintable(w.path("link.txt")));
         return w.path("link.txt");
     },
     false, Outcome::Written, "",
     [](Writer& w, const QString& name, const QByteArray&) {
         EXPECT_EQ(typeOf(name), "link");
         EXPECT_EQ(contentOf(w.path("real/new.txt")), kContent);
     }},
    {"-: standard output",
     [](Writer&, std::string*) { return QStringLiteral("-"); },
     false, Outcome::Written, "",
     [](Writer& w, const QString&, const QByteArray& stdoutBytes) {
         EXPECT_EQ(stdoutBytes, kContent);
         EXPECT_TRUE(entries(w.base).isEmpty()) << "no file named -";
     }},
};

} // namespace

TEST_F(Writer, EveryKindOfName)
{
    int number = 0;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        base = root.filePath(QStringLiteral("row%1").arg(++number)); // each row in a folder of its own
        ASSERT_TRUE(QDir().mkdir(base));
        ASSERT_EQ(::chmod(qPrintable(base), 0755), 0);
        std::string skip;
        const QString name = row.make(*this, &skip);
        if (name.isEmpty()) {
            std::printf("[ SKIPPED  ] row \"%s\": %s\n", row.what, skip.c_str());
            continue;
        }
        bool opened = false;
        bool written = false;
        QString probe;
        QString error;
        QByteArray out;
        auto attempt = [&] {
            probe = orvant::whyNotWritable(name);
            out = standardOutputOf([&] {
                OutputFile file;
                opened = file.open(name, OutputFile::Mode::Whole);
                written = opened && file.write(kContent) && file.commit();
                error = file.error();
            });
        };
        if (!row.plainUser)
            attempt();
        else if (!asPlainUser(attempt)) {
            std::printf("[ SKIPPED  ] row \"%s\": cannot act as the user nobody, and root ignores folder permissions\n",
                        row.what);
            continue;
        }
        const QString shown = name == "-" ? QStringLiteral("standard output") : name;
        const QString reason = QString::fromLatin1(row.reason).replace(QLatin1String("{base}"), base);
        EXPECT_EQ(opened, row.outcome != Outcome::RefusedAtOpen) << error.toStdString();
        EXPECT_EQ(written, row.outcome == Outcome::Written) << error.toStdString();
        if (row.outcome != Outcome::Written) {
            EXPECT_EQ(error, shown + ": " + reason);
        }
        EXPECT_EQ(probe, row.outcome == Outcome::RefusedAtOpen ? reason : QString())
            << "whyNotWritable foretells what open() finds";
        row.check(*this, name, out);
        if (reader >= 0) {
            ::close(reader);
            reader = -1;
        }
        ::chmod(qPrintable(path("ro")), 0755); // so that the folder can be removed
    }
}

// A cancelled or failed save leaves the earlier file byte for byte: in a
// writable folder (a temporary file) and in a read-only one (the content waits
// in memory and goes in place in one go).
TEST_F(Writer, CancelOrFailureLeavesTheEarlierFileByteForByte)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only folder" : "writable folder");
        const QString f = folder(readOnly ? "ro" : "rw", 0777) + "/data.txt";
        put(f, kEarlier);
        if (readOnly)
            ::chmod(qPrintable(path("ro")), 0555);
        bool cancelledOk = false;
        QString failure;
        const bool ran = asPlainUser([&] {
            OutputFile file;
            ASSERT_TRUE(file.open(f, OutputFile::Mode::Whole)) << file.error().toStdString();
            ASSERT_TRUE(file.write(kContent));
            EXPECT_EQ(contentOf(f), kEarlier) << "nothing touched before the content is complete";
            file.cancel();
            cancelledOk = contentOf(f) == kEarlier;

            // The new content does not fit: the earlier file goes back.
            const QByteArray big(4096, 'x');
            FileSizeLimit limit(static_cast<rlim_t>(kEarlier.size() + 100));
            ASSERT_TRUE(file.open(f, OutputFile::Mode::Whole));
            const bool wrote = file.write(big) && file.commit();
            EXPECT_FALSE(wrote);
            failure = file.error();
        });
        if (!ran)
            GTEST_SKIP() << "cannot act as the user nobody, and root ignores folder permissions";
        EXPECT_TRUE(cancelledOk);
        EXPECT_EQ(failure, f + ": File too large");
        EXPECT_EQ(contentOf(f), kEarlier);
        EXPECT_EQ(entries(path(readOnly ? "ro" : "rw")), QStringList{"data.txt"});
        ::chmod(qPrintable(path("ro")), 0755);
    }
}

// Appended lines start a line of their own, whatever the file ended with.
TEST_F(Writer, AppendStartsOnANewLineAfterACutOne)
{
    struct Case {
        const char* what;
        QByteArray before;
        QByteArray after;
    };
    const Case cases[] = {
        {"empty file", "", "x\r\n"},
        {"whole lines", "a\r\n", "a\r\nx\r\n"},
        {"lines ended by LF alone", "a\n", "a\nx\r\n"},
        {"a cut line", "a\r\nhalf a li", "a\r\nhalf a li\r\nx\r\n"},
        {"cut between CR and LF", "a\r\nb\r", "a\r\nb\r\nx\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString f = path("append.txt");
        put(f, c.before);
        OutputFile file;
        ASSERT_TRUE(file.open(f, OutputFile::Mode::Append)) << file.error().toStdString();
        EXPECT_TRUE(file.write("x\r\n"));
        EXPECT_TRUE(file.commit());
        EXPECT_EQ(contentOf(f), c.after);
    }
    // A name not taken yet is made.
    OutputFile file;
    ASSERT_TRUE(file.open(path("new.txt"), OutputFile::Mode::Append));
    EXPECT_TRUE(file.write("x\r\n") && file.commit());
    EXPECT_EQ(contentOf(path("new.txt")), "x\r\n");
}

// A write that fails part way is cut off again: the file holds whole lines, the
// reason is the system's, and nothing more is taken. discard() goes back to
// what the file held before.
TEST_F(Writer, AppendThatFailsPartWayLeavesWholeLines)
{
    const QString f = path("log.txt");
    put(f, "old\r\nhalf");
    OutputFile file;
    ASSERT_TRUE(file.open(f, OutputFile::Mode::Append));
    {
        FileSizeLimit limit(40);
        EXPECT_TRUE(file.write("record 1 line 1\r\n")); // 9 + 2 + 17 = 28 bytes
        EXPECT_FALSE(file.write("record 2 line 1\r\nrecord 2 line 2\r\n"));
    }
    EXPECT_EQ(file.error(), f + ": File too large");
    EXPECT_EQ(contentOf(f), "old\r\nhalf\r\nrecord 1 line 1\r\n");
    EXPECT_FALSE(file.write("x\r\n")) << "a failed file takes nothing more";
    EXPECT_EQ(contentOf(f), "old\r\nhalf\r\nrecord 1 line 1\r\n");
    file.discard();
    EXPECT_EQ(contentOf(f), "old\r\nhalf");

    // A file the append made is removed again.
    ASSERT_TRUE(file.open(path("made.txt"), OutputFile::Mode::Append));
    EXPECT_TRUE(file.write("x\r\n"));
    file.discard();
    EXPECT_EQ(typeOf(path("made.txt")), "missing");
}

// Fresh (a capture's "New"): the file is empty from the start and each line is
// in it as soon as it is written; a link stays a link.
TEST_F(Writer, FreshFileHoldsEachLineAsItIsWritten)
{
    put(folder("real", 0755) + "/cap.txt", kEarlier);
    ASSERT_EQ(::symlink("real/cap.txt", qPrintable(path("cap.txt"))), 0);
    OutputFile file;
    ASSERT_TRUE(file.open(path("cap.txt"), OutputFile::Mode::Fresh));
    EXPECT_EQ(contentOf(path("cap.txt")), "");
    EXPECT_TRUE(file.write("1\r\n"));
    EXPECT_EQ(contentOf(path("cap.txt")), "1\r\n");
    EXPECT_TRUE(file.write("2\r\n"));
    EXPECT_EQ(contentOf(path("cap.txt")), "1\r\n2\r\n");
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(typeOf(path("cap.txt")), "link");
    EXPECT_EQ(entries(path("real")), QStringList{"cap.txt"});
}
