#pragma once

#include "sim/SimDevice.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace orvant {

// Which logger command a reply fault applies to.
// Cells is the word read (7/1) at a record's first byte: the word holding its
// cell count.
enum class SimLoggerCommand { Pointer, Write, Identify, Next, Cells, Reset, Suspend, Resume, Page, Date, Time, Ram, Any };

// What happens to the reply of a selected command.
enum class SimLoggerFaultAction {
    Drop,     // one reply byte is never sent (the client waits in vain)
    Corrupt,  // one reply byte goes out with a bit flipped
    BadSum,   // a page goes out with a wrong checksum
    Truncate, // a page stops after 20 of its 34 bytes
    Fail,     // identify answers 134, 120; any other command is not answered
    Flip,     // bit value 4 of the reply's second byte flipped: a word read's low
              // byte, which in a record's first word is its cell count (14 reads 10)
};

// One reply fault: the nth matching command from now on (once), or every
// matching command with `probability` (nth == 0).
struct SimLoggerFault {
    SimLoggerCommand command = SimLoggerCommand::Any;
    SimLoggerFaultAction action = SimLoggerFaultAction::Drop;
    int nth = 1;
    double probability = 0.0;
};

// Text form for orvant-sim: COMMAND:ACTION:WHEN, with COMMAND one of pointer,
// write, identify, next, cells, reset, suspend, resume, page, date, time, ram,
// any; ACTION one of drop, corrupt, bad-sum, truncate, fail, flip; WHEN N or pX.
std::optional<SimLoggerFault> parseSimLoggerFault(const QString& spec, QString* error = nullptr);

struct SimLoggerOptions {
    int sizeKB = 32;         // 0: no logger; 1, 2, 32 or 64
    bool clockSet = true;    // false: the clock was never set (its date reads 0)
    long fill = -1;          // samples logged before the start; -1: a few hours' worth; -2: a full memory
    int bufferType = 0;      // 0 linear, 1 circular, 2 tail
    std::vector<SimLoggerFault> faults;
};

// The data logger inside the detector: a second controller reached through the
// detector's line with commands 4, 5, 7, 8, 10, 11 and 12. It has
//  - a record memory (1 to 64 KB): the 64-byte parameter block, then 64-byte
//    records of a header and 14 four-byte sample cells;
//  - a controller address space with its working registers (current record at
//    128-129, status 130, flags 131, next capture 138-139, ...) and, through the
//    pointer at 65534-65535, an information block (version, memory size);
//  - a clock with a packed date word and time word and two-second resolution;
//  - a logging engine that captures a sample every capture interval into the
//    records: linear (stop when full), circular (wrap, set the full bit) and
//    tail (loop until triggered, then capture the tail and stop).
// The record pointer moves to the next record as soon as one is full; the next
// capture writes that record's header. A reset restarts the engine from record
// 0 when record 0 has been erased, and otherwise leaves the records as they are.
class SimLogger {
public:
    SimLogger(int sizeKB, SimTime start);

    static constexpr int kInfoBlock = 0xF000;
    static constexpr int kVersionMajor = 2;
    static constexpr int kVersionMinorRevision = 0x13; // 2.1.3

    int sizeKB() const { return sizeKB_; }
    int memorySize() const { return static_cast<int>(memory_.size()); }
    int lastRecord() const { return (memorySize() - 64) / 64 - 1; }
    int capacity() const { return 14 * (lastRecord() + 1); }

    // --- record memory ------------------------------------------------------------
    std::uint8_t memory(int address) const;
    void setMemory(int address, std::uint8_t value);
    std::vector<std::uint8_t> record(int r) const;
    void setParam(int offset, int size, long value); // a parameter-block field, high byte first
    int param(int offset, int size) const;
    // Every record's cell count 0: an erased memory; the engine starts at record 0.
    void eraseRecords();

    // --- controller --------------------------------------------------------------
    std::uint8_t controller(int address, SimTime at);
    bool suspended() const { return suspended_; }
    void setSuspended(bool s) { suspended_ = s; }
    int currentRecord() const { return current_; }
    bool full() const { return full_; }
    bool triggered() const { return triggered_; }
    bool stopped() const { return stopped_; }
    void setTriggered(bool on);
    int resets() const { return resets_; }
    // For tests that set up a memory by hand.
    void setCurrentRecord(int r) { current_ = r; }

    // --- clock -----------------------------------------------------------------
    void setClock(const QDateTime& when, SimTime at);
    void unsetClock(SimTime at); // date word 0, time counting from midnight
    int dateWordAt(SimTime at) const;
    int timeWordAt(SimTime at) const;

    // --- logging -------------------------------------------------------------
    struct Sample {
        int state = 0;   // 0 normal ... 4 warm-up, 7 no value
        int reading = 0; // 0..1023, 1022 no value
        int tempField = 0; // temperature + 40, 127 no value
        int signal = 0;
    };
    // The value of the nth sample the engine captures (a slowly moving reading).
    static Sample sampleFor(long n);
    static std::array<std::uint8_t, 4> packCell(const Sample& s);
    static int packDate(const QDate& d);
    static int packTime(int secondsOfDay);
    // Captures one sample now, stamped with the given words (whatever the trigger).
    void logSample(const Sample& s, int dateWord, int timeWord);
    // `count` samples (-2: a full memory) spaced by the capture interval from `start`.
    void fill(long count, const QDateTime& start);
    long samplesLogged() const { return logged_; }
    // Runs the engine up to `at` (the command handlers do this first).
    void advance(SimTime at);

    // --- the line --------------------------------------------------------------
    // One command (c1 = 4, 5, 7, 8, 10, 11 or 12) and its reply bytes.
    std::vector<std::uint8_t> handle(int c1, std::uint8_t c2, std::uint8_t c3, SimTime at);
    struct Command {
        int c1, c2, c3;
    };
    const std::vector<Command>& history() const { return history_; }
    void clearHistory() { history_.clear(); }

    void addFault(const SimLoggerFault& fault);
    void clearFaults() { faults_.clear(); }
    void setRandomSeed(std::uint32_t seed) { rng_.seed(seed); }

private:
    struct Clock {
        int date = 0;   // packed date word
        int seconds = 0; // time of day
        SimTime ref{};
    };
    Clock clockAt(SimTime at) const;
    void normaliseClock(SimTime at);
    void startRecord(int dateWord, int timeWord);
    void restart(SimTime at);
    int captureSeconds() const;
    SimLoggerCommand commandOf(int c1, int c2) const;
    void applyFaults(SimLoggerCommand command, bool cellsWord, std::vector<std::uint8_t>& reply);

    int sizeKB_;
    std::vector<std::uint8_t> memory_;
    int pointer_ = 0;
    int current_ = 0;
    bool enterNew_ = true;
    bool full_ = false;
    bool triggered_ = true;
    bool stopped_ = false;
    bool suspended_ = false;
    long tailLeft_ = -1;
    long logged_ = 0;
    int resets_ = 0;
    Clock clock_;
    SimTime nextCapture_{};
    int lastCaptureTime_ = 0;
    std::vector<Command> history_;
    struct ArmedFault {
        SimLoggerFault fault;
        int remaining;
    };
    std::vector<ArmedFault> faults_;
    std::mt19937 rng_{7};
};

// Gives `device` a data logger (none when options.sizeKB is 0): installs the
// logger's command handlers and returns the logger for tests.
std::shared_ptr<SimLogger> installSimLogger(SimDevice& device, const SimLoggerOptions& options = {});

} // namespace orvant
