#pragma once

// Shared pieces of the logger tests: the logic on a link to the in-process
// emulator with its data logger, and a scripted line for exact replies.

#include "device/PendingCommands.h"
#include "link/Link.h"
#include "link/Messages.h"
#include "logger/Logger.h"
#include "sim/SimLogger.h"
#include "sim/SimPort.h"

#include <QLocale>
#include <QTemporaryDir>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace loggertest {

using namespace orvant;
using Bytes = std::vector<std::uint8_t>;

// Messages answered from a script (then with `fallback`), every text kept.
class ScriptedMessages : public Messages {
public:
    Answer show(const QString& text, Buttons buttons = Buttons::Ok) override
    {
        texts << text;
        if (buttons == Buttons::Ok)
            return Answer::Ok;
        if (!answers.empty()) {
            const Answer a = answers.front();
            answers.pop_front();
            return a;
        }
        return fallback;
    }
    QStringList texts;
    std::deque<Answer> answers;
    Answer fallback = Answer::Cancel;
};

// A line whose device echoes and acknowledges every byte and answers the n-th
// frame with the n-th scripted reply (nothing once the script has run out).
class ScriptedLine : public SerialPort {
public:
    explicit ScriptedLine(std::vector<Bytes> replies) : replies_(std::move(replies)) {}
    bool open(const QString&, int) override { return open_ = true; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    bool writeByte(std::uint8_t b) override
    {
        input_.push_back(b);
        input_.push_back(static_cast<std::uint8_t>(4 - partial_));
        if (++partial_ == 4) {
            partial_ = 0;
            if (frames < replies_.size())
                input_.insert(input_.end(), replies_[frames].begin(), replies_[frames].end());
            ++frames;
        }
        return true;
    }
    std::optional<std::uint8_t> waitByte(int, WaitStyle) override
    {
        if (input_.empty())
            return std::nullopt;
        const auto b = input_.front();
        input_.pop_front();
        return b;
    }
    void discardInput() override
    {
        input_.clear();
        partial_ = 0;
    }
    std::size_t frames = 0;

private:
    std::vector<Bytes> replies_;
    std::deque<std::uint8_t> input_;
    int partial_ = 0;
    bool open_ = false;
};

// The logic on a scripted line.
struct Scripted {
    explicit Scripted(std::vector<Bytes> replies) : line(std::move(replies)), link(messages)
    {
        link.pacing = 0;
        link.setPort(&line);
        link.setPortName("scripted", "scripted");
        link.OpenPort();
    }
    ScriptedLine line;
    ScriptedMessages messages;
    Link link;
    PendingCommands pending;
    Logger logger{link, messages, pending};
};

// The emulator with a logger of `options`, its clock set to a known moment.
struct Bench {
    Bench() : Bench(quiet()) {}
    explicit Bench(SimLoggerOptions options) : port(SimModel::Gorvane), link(messages)
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        sim = installSimLogger(port.device(), options);
        if (sim) {
            sim->setClock(QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0)), port.device().startTime());
            sim->clearHistory();
        }
        link.pacing = 0;
        link.setPort(&port);
        link.setPortName("sim", "sim");
        link.OpenPort();
    }
    // A 32 KB logger with an erased memory and no faults.
    static SimLoggerOptions quiet(int sizeKB = 32)
    {
        SimLoggerOptions o;
        o.sizeKB = sizeKB;
        o.fill = 0;
        return o;
    }
    // Connects and fills the working copy, as the first polling ticks do.
    bool connect()
    {
        logger.InitLogger();
        return logger.LoggerPresent();
    }
    // Commands the logger received with this code (and sub-command for 7).
    std::vector<SimLogger::Command> received(int c1, int c2 = -1) const
    {
        std::vector<SimLogger::Command> out;
        for (const auto& c : sim->history())
            if (c.c1 == c1 && (c2 < 0 || c.c2 == c2))
                out.push_back(c);
        return out;
    }

    SimPort port;
    ScriptedMessages messages;
    Link link;
    PendingCommands pending;
    Logger logger{link, messages, pending};
    std::shared_ptr<SimLogger> sim;
};

} // namespace loggertest
