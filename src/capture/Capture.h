#pragma once

#include "device/LiveSample.h"
#include "link/SaveFile.h"
#include "link/ViewTypes.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace orvant {

// Capture condenses the live values of the polling tick into one sample per
// interval (the average or the peak of what the interval showed), writes each
// sample as a delimited line to the capture file and hands it to the chart.
// Everything here is logic: the "Capt" panel and orvant-cli both drive it.

// The four channels, in the order of the file's columns and of the chart.
enum CaptureChannel { kChReading = 0, kChRaw = 1, kChComp = 2, kChTemp = 3 };
inline constexpr int kCaptureChannels = 4;

// Capture intervals in seconds, in the order of the interval list (SR - 1).
inline constexpr std::array<int, 6> kCaptureIntervals{1, 5, 10, 15, 30, 60};

// What a live label holds as a number; nullopt when it holds none ("??", empty).
using ChannelValues = std::array<std::optional<double>, kCaptureChannels>;
// One sample; nullopt for a channel that held no number during the whole interval.
using SampleValues = std::array<std::optional<int>, kCaptureChannels>;

// The columns of a capture line; the check box index of each is its ChkCap index.
enum CaptureColumn { kColTemp = 0, kColRaw = 1, kColReading = 2, kColComp = 3, kColTime = 4, kColSample = 5 };
inline constexpr int kCaptureColumns = 6;

struct CaptureOptions {
    int intervalIndex = 0; // position in kCaptureIntervals
    bool averages = true;  // false: peaks
    std::array<bool, kCaptureColumns> columns{true, true, true, true, true, true}; // by ChkCap index
    bool append = false;   // false: a new file each session
    QString fileName = QStringLiteral("AXCapture.txt");
    QString delimiter = QStringLiteral(",");

    int intervalSeconds() const;
};

// The leading number of a label's text ("125 RU" is 125, "-5" is -5, " 12.5" is
// 12.5); nullopt when the text does not start with one ("??", "???", "").
std::optional<double> LabelNumber(const QString& text);

// The four channels of the live display (reading, raw, compensated, temperature)
// from the values the live labels show (the detector's shownValues()): what the
// labels hold, as numbers, with no text read back. A reading the device marked
// out of range on this tick is no value.
ChannelValues ChannelsFrom(const LiveSample& shown);

// Rounds to the nearest whole number, halves to the even neighbour (12.5 -> 12,
// 13.5 -> 14), as the device tools have always rounded their sums.
long long RoundHalfEven(double value);

// `value` zero-padded to at least `digits` digits; a minus sign goes in front
// of the padding ("-05"); longer numbers keep all their digits.
QString PadNumber(long long value, int digits);

// The date and time as the system shows it in general: its short date (years
// always with four digits) and its time with seconds, without a time zone.
QString GeneralDateTime(const QDateTime& time, const QLocale& locale = QLocale::system());

// One capture line: columns sample number, reading, raw, compensated,
// temperature, date/time, each only when its box is checked, joined by the
// delimiter (one blank when the delimiter is empty). A channel that held no
// number during the interval leaves its field empty.
QString CaptureLine(long long sampleNumber, const SampleValues& values, const QDateTime& time,
                    const CaptureOptions& options, const QLocale& locale = QLocale::system());

// The sums or peaks of the current interval. Each channel keeps its own count,
// so a label without a number is left out of that tick instead of counting as 0.
class CaptureAccumulator {
public:
    static constexpr std::array<long long, kCaptureChannels> kInitialPeaks{0, 0, 0, -50};

    // Forgets the interval so far; the mode decides how the next ticks add up.
    void reset(bool averages);
    bool averages() const { return averages_; }
    // Step 1 of the tick: sums (rounded after each addition) or peaks.
    void add(const ChannelValues& values);
    // The sample of the interval, then a fresh start: averages are the floor of
    // sum / count, peaks the highest rounded value (never below the initial peak).
    SampleValues take();
    int count(int channel) const { return counts_[static_cast<std::size_t>(channel)]; }
    long long sum(int channel) const { return sums_[static_cast<std::size_t>(channel)]; }
    long long peak(int channel) const { return peaks_[static_cast<std::size_t>(channel)]; }

private:
    bool averages_ = true;
    std::array<long long, kCaptureChannels> sums_{};
    std::array<long long, kCaptureChannels> peaks_ = kInitialPeaks;
    std::array<int, kCaptureChannels> counts_{};
};

// When the next sample is due, on a monotonic clock, so that setting the
// computer's clock neither stops the capture nor makes it race.
class CaptureSchedule {
public:
    using Clock = std::chrono::steady_clock;

    // Due when the next sample time is less than half a second away: the tick
    // runs about once a second, and a late or early tick still counts as the
    // second it stands for. Before the first sample everything is due.
    bool due(Clock::time_point now) const;
    void next(Clock::time_point now, int intervalSeconds);
    void clear() { next_.reset(); }

private:
    std::optional<Clock::time_point> next_;
};

// The capture file: opened at the start of a session and kept open, every line
// on disk as it is written, so whatever was written survives a crash. Written
// through the program's one file writer (link/SaveFile.h): a device, a pipe or
// "-" (standard output) gets the lines as they come.
class CaptureFile {
public:
    // "New" replaces the file with an empty one; "Append" adds to it, starting on
    // a new line when the file ends in a cut one. False with the reason when it
    // cannot be opened.
    bool open(const QString& name, bool append, QString* reason);
    // The line ended by CR LF. False with the reason when it failed; a line that
    // got only part way is cut off again, so the file holds whole lines.
    bool writeLine(const QString& line, QString* reason);
    void close();
    bool isOpen() const { return file_.isOpen(); }

private:
    OutputFile file_;
};

// A capture session: Idle or Active, the tick's capture step and the status
// the panel shows. The accumulation and the schedule run in both states; only
// the writing of lines depends on the state.
class Capture {
public:
    using Clock = CaptureSchedule::Clock;

    // Clocks: the schedule runs on the monotonic one, lines and chart points
    // carry wall time. Tests replace both.
    std::function<Clock::time_point()> monotonicNow = [] { return Clock::now(); };
    std::function<QDateTime()> wallNow = [] { return QDateTime::currentDateTime(); };
    QLocale locale = QLocale::system();

    const CaptureOptions& options() const { return options_; }
    // The panel's controls are locked while a capture runs; a change of mode
    // starts the interval's accumulation afresh.
    void setOptions(const CaptureOptions& options);

    bool active() const { return file_.isOpen(); }
    // Opens the file first: on failure the session stays Idle and the message
    // naming the file and the reason is returned; empty on success. The
    // schedule restarts from this moment.
    QString start();
    // Back to Idle; the file is closed.
    void stop();

    struct Step {
        std::optional<SampleValues> sample; // the interval's sample, when one was due
        QDateTime time;                     // wall time of the sample
        QString line;                       // the line written (Active only)
        QString error;                      // a write failed: the session has ended
    };
    // The capture step of one polling tick.
    Step step(const ChannelValues& values);

    long long sampleNumber() const { return sampleNumber_; }

    // What the panel shows.
    QString CmdCapture() const { return active() ? QStringLiteral("End Capture") : QStringLiteral("Start Capture"); }
    QString LblCapture() const { return active() ? QStringLiteral("Capture Active") : QStringLiteral("Capture Idle"); }
    Rgb LblCaptureBack() const { return back_; }
    // The flash after each line ends: green again, but only while still Active.
    void flashEnd();

    static QString openFailedMessage(const QString& name, const QString& reason);
    static QString writeFailedMessage(const QString& name, const QString& reason, long long lines);

private:
    CaptureOptions options_;
    CaptureAccumulator accumulator_;
    CaptureSchedule schedule_;
    CaptureFile file_;
    long long sampleNumber_ = 0;
    Rgb back_ = colour::kError;
};

} // namespace orvant
