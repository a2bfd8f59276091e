// Ctrl-C at each kind of transaction boundary of a firmware program: a tap on
// the line between orvant-cli and the timed emulator reads the frames the
// program sends and sends SIGINT while the chosen transaction is on the line.
// However the command ends, the detector must be out of programming mode.
#include "LineKit.h"
#include "Programs.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// One command as the program sends it: c1, then c2 and c3.
struct Frame {
    int c1 = 0;
    int c2 = 0;
    int c3 = 0;
    int sub() const { return c1 == 14 ? c2 >> 4 : -1; }
};

// The four line bytes of a frame, in the order they go out, back into the
// command; nothing when the check nibble does not match (a frame misread).
std::optional<Frame> decode(const std::array<unsigned char, 4>& sent)
{
    // Sent last to first: f3 (c3 low six bits), f2, f1, f0 (check nibble).
    const int f3 = sent[0], f2 = sent[1], f1 = sent[2], f0 = sent[3];
    Frame f;
    f.c3 = (f3 >> 2) | ((f2 >> 2) & 3) << 6;
    f.c2 = (f2 >> 4) | ((f1 >> 2) & 15) << 4;
    f.c1 = (f0 & 12) | (f1 >> 6);
    if (((f.c1 + f.c2 + f.c3) & 15) != f0 >> 4)
        return std::nullopt;
    return f;
}

// Passes every byte between the program (on a pseudo-terminal of its own) and
// the emulator, and interrupts the program once `trigger` says yes to a frame:
// after the frame's last byte has come from the program and before it goes on to
// the device, so the signal arrives while that transaction is under way.
class LineTap {
public:
    bool open(const QString& device)
    {
        deviceFd_ = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY);
        if (deviceFd_ < 0 || ::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
            return false;
        for (const int fd : {deviceFd_, slave_}) {
            termios tio{};
            ::tcgetattr(fd, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
        clientPath_ = QString::fromLocal8Bit(::ttyname(slave_));
        return true;
    }
    const QString& clientPath() const { return clientPath_; }

    void start(std::function<bool(const Frame&)> trigger)
    {
        trigger_ = std::move(trigger);
        thread_ = std::thread([this] { run(); });
    }
    void setTarget(pid_t pid) { pid_ = pid; }
    bool fired() const { return fired_; }
    bool misread() const { return misread_; }

    ~LineTap()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
        for (const int fd : {deviceFd_, master_, slave_})
            if (fd >= 0)
                ::close(fd);
    }

private:
    void run()
    {
        std::array<unsigned char, 4> frame{};
        std::size_t at = 0;
        while (!done_) {
            pollfd fds[2] = {{master_, POLLIN, 0}, {deviceFd_, POLLIN, 0}};
            if (::poll(fds, 2, 20) <= 0)
                continue;
            unsigned char b = 0;
            if ((fds[1].revents & POLLIN) && ::read(deviceFd_, &b, 1) == 1)
                (void)!::write(master_, &b, 1);
            if (!(fds[0].revents & POLLIN) || ::read(master_, &b, 1) != 1)
                continue;
            frame[at++] = b;
            if (at == frame.size()) {
                at = 0;
                const auto f = decode(frame);
                misread_ = misread_ || !f;
                if (f && !fired_ && trigger_(*f)) {
                    fired_ = true;
                    // The program has been started by now; its id may just
                    // not have been handed over yet.
                    for (int i = 0; i < 100 && pid_ == 0; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    ::kill(pid_, SIGINT);
                }
            }
            (void)!::write(deviceFd_, &b, 1);
        }
    }

    int deviceFd_ = -1;
    int master_ = -1;
    int slave_ = -1;
    QString clientPath_;
    std::function<bool(const Frame&)> trigger_;
    std::thread thread_;
    std::atomic<pid_t> pid_{0};
    std::atomic<bool> done_{false};
    std::atomic<bool> fired_{false};
    std::atomic<bool> misread_{false};
};

// Counts the frames of one kind and picks the nth.
struct Nth {
    std::function<bool(const Frame&)> kind;
    int n;
    std::shared_ptr<int> seen = std::make_shared<int>(0);
    bool operator()(const Frame& f) const { return kind(f) && ++*seen == n; }
};

bool sub(const Frame& f, int s)
{
    return f.sub() == s;
}

// Ctrl-C in a firmware program of two pages (with its verify), at every kind of
// transaction: the command ends with 130, says what was done, and the device
// measures again. The range ends with the file, so the last page written is the
// last transaction before the verify. One run after the other, each on a new
// emulator.
TEST(Interrupt, CtrlCAtEveryKindOfTransactionLeavesProgrammingMode)
{
    QTemporaryDir dir;
    const QString image = writeImage(dir, 0x80);
    const auto select = [](const Frame& f) { return sub(f, 1); };
    const auto word = [](const Frame& f) { return f.c1 == 13; };
    const auto complete = [](const Frame& f) { return sub(f, 4) || sub(f, 5); };
    const auto enter = [](const Frame& f) { return sub(f, 0); };
    const auto read = [](const Frame& f) { return sub(f, 6); };
    const QString firstPage = "Interrupted: EC00 to EC3F programmed, the rest not";
    const QString allPages = "Interrupted: every page programmed; nothing verified";
    struct Case {
        const char* during;
        Nth trigger;
        QString said;
    };
    const Case cases[] = {
        {"the first page's select", {select, 1}, firstPage},
        {"a word of the first page", {word, 10}, firstPage},
        {"the first page's first completion step", {complete, 1}, firstPage},
        {"the first page's second completion step", {complete, 2}, firstPage},
        {"the last page's select", {select, 2}, allPages},
        {"a word of the last page", {word, 32 + 10}, allPages},
        {"the last page's second completion step, the step into verify", {complete, 4}, allPages},
        {"the verify's handshake", {enter, 2}, allPages},
        {"a word of the verify", {read, 5},
         "Interrupted: every page programmed; EC00 to EC09 verified (errors: 0), the rest not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.during);
        Served served;
        ASSERT_TRUE(served.start("gorvane", {"--timing"}));
        {
            LineTap tap;
            ASSERT_TRUE(tap.open(served.path));
            tap.start(c.trigger);
            QProcess cli;
            cli.start(QStringLiteral(ORVANT_CLI), {"--port", tap.clientPath(), "firmware", "program", image, "--force",
                                                   "--to", "EC7F"});
            ASSERT_TRUE(cli.waitForStarted(5000));
            tap.setTarget(static_cast<pid_t>(cli.processId()));
            ASSERT_TRUE(cli.waitForFinished(30000));
            const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
            EXPECT_TRUE(tap.fired()) << err.toStdString();
            EXPECT_FALSE(tap.misread());
            EXPECT_EQ(cli.exitCode(), 130) << err.toStdString();
            EXPECT_EQ(err.trimmed().split('\n').last().toStdString(), c.said.toStdString());
        } // the tap lets go of the line
        LineProbe probe(served.path);
        ASSERT_TRUE(probe.open());
        EXPECT_FALSE(probe.inProgrammingMode()) << "the device measures again";
    }
}

} // namespace
