/*
 * Each polling tick's channel values go through Capture::step into a CaptureAccumulator, and
 * CaptureSchedule decides when an interval's sample is due. A sample that is due is handed back
 * for the chart and, while a session is active, formatted by CaptureLine and written by
 * CaptureFile. start must open the file before any line is written, a write failure ends the
 * session, and flashEnd restores the status colour after each line's warning flash.
 */
#include "capture/Capture.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>

namespace orvant {

int CaptureOptions::intervalSeconds() const
{
    // Any index outside the list falls back to the first interval of 1 s; a negative one also
    // does, because it converts to a huge size_t.
    const auto i = static_cast<std::size_t>(intervalIndex);
    return i < kCaptureIntervals.size() ? kCaptureIntervals[i] : kCaptureIntervals.front();
}

std::optional<double> LabelNumber(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    // Leading blanks are skipped, and start marks the sign or first digit, so only the number
    // itself is converted.
    const qsizetype start = i;
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    bool digits = false;
    // isDigit accepts the decimal digits of any script; the < 128 test keeps only 0-9.
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        digits = true;
        ++i;
    }
    // The fraction is optional and may stand alone: ".5" scans as a number, while a lone "-" or
    // "." has no digits and gives nullopt.
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
            digits = true;
            ++i;
        }
    }
    if (!digits)
        return std::nullopt;
    bool ok = false;
    // Only the scanned prefix is converted, so trailing units are ignored: " 125 RU" converts
    // "125".
    const double v = text.mid(start, i - start).toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

ChannelValues ChannelsFrom(const LiveSample& shown)
{
    const auto value = [](const std::optional<int>& v) { return v ? std::optional<double>(*v) : std::nullopt; };
    // The order of the braces must match CaptureChannel: reading, raw, compensated, temperature.
    return {shown.readingDropped ? std::nullopt : value(shown.reading), value(shown.rawSignal), value(shown.compSignal),
            value(shown.temperature)};
}

long long RoundHalfEven(double value)
{
    // The default rounding mode rounds halves to even. No label holds a number
    // anywhere near the limits; they only keep a stray one defined.
    constexpr double kLimit = 1e15;
    return static_cast<long long>(std::nearbyint(std::clamp(value, -kLimit, kLimit)));
}

QString PadNumber(long long value, int digits)
{
    // The magnitude is padded and the sign added afterwards: -5 with two digits gives "05", then
    // "-05".
    const QString body = QString::number(value < 0 ? -value : value).rightJustified(digits, u'0');
    return value < 0 ? QStringLiteral("-") + body : body;
}

QString GeneralDateTime(const QDateTime& time, const QLocale& locale)
{
    // Matches a year of exactly two y's, so "dd/MM/yy" becomes "dd/MM/yyyy" while "yyyy" is left
    // alone by the lookarounds.
    static const QRegularExpression shortYear(QStringLiteral("(?<!y)yy(?!y)"));
    // Removes a standalone zone letter t with its blanks; the blank left at the end is trimmed
    // below.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt\\b\\s*"));
    QString date = locale.dateFormat(QLocale::ShortFormat);
    date.replace(shortYear, QStringLiteral("yyyy"));
    QString clock = locale.timeFormat(QLocale::LongFormat);
    clock.replace(zone, QStringLiteral(" "));
    return locale.toString(time, date + u' ' + clock.trimmed());
}

QString CaptureLine(long long sampleNumber, const SampleValues& values, const QDateTime& time,
                    const CaptureOptions& options, const QLocale& locale)
{
    // An empty delimiter would run the fields together, so one blank is used instead.
    const QString delimiter = options.delimiter.isEmpty() ? QStringLiteral(" ") : options.delimiter;
    QString line;
    bool first = true;
    // The delimiter goes before every field except the first, so unchecked columns leave no gap
    // and the line has no delimiter at either end.
    auto field = [&](const QString& text) {
        if (!first)
            line += delimiter;
        line += text;
        first = false;
    };
    auto value = [&](int channel, int digits) {
        const auto& v = values[static_cast<std::size_t>(channel)];
        // A missing value still writes an empty field: sample 7 with no reading and raw 12 gives
        // "00007,,012".
        field(v ? PadNumber(*v, digits) : QString());
    };
    const auto& on = options.columns;
    // The file's column order is fixed here and differs from the CaptureColumn order of the check
    // boxes.
    if (on[kColSample])
        field(PadNumber(sampleNumber, 5));
    if (on[kColReading])
        value(kChReading, 3);
    if (on[kColRaw])
        value(kChRaw, 3);
    if (on[kColComp])
        value(kChComp, 3);
    if (on[kColTemp])
        value(kChTemp, 2);
    if (on[kColTime])
        field(GeneralDateTime(time, locale));
    return line;
}

// ---------------------------------------------------------------------------

void CaptureAccumulator::reset(bool averages)
{
    averages_ = averages;
    sums_ = {};
    peaks_ = kInitialPeaks;
    counts_ = {};
}

void CaptureAccumulator::add(const ChannelValues& values)
{
    for (std::size_t k = 0; k < values.size(); ++k) {
        // A channel without a number neither adds to the sum nor counts.
        if (!values[k])
            continue;
        const double v = *values[k];
        if (averages_) {
            // Rounding after every addition keeps the sum whole: 12.5 gives 12, then a further 1.0
            // gives 13.
            sums_[k] = RoundHalfEven(static_cast<double>(sums_[k]) + v);
        } else if (v > static_cast<double>(peaks_[k])) {
            peaks_[k] = RoundHalfEven(v);
        }
        ++counts_[k];
    }
}

SampleValues CaptureAccumulator::take()
{
    SampleValues out;
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (counts_[k] == 0)
            continue;
        // floor rounds negative averages down: a sum of -7 over 2 ticks gives -4, not -3.
        const long long v = averages_
            ? static_cast<long long>(std::floor(static_cast<double>(sums_[k]) / counts_[k]))
            : peaks_[k];
        out[k] = static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
    }
    // The next interval starts empty, in the same mode.
    reset(averages_);
    return out;
}

// ---------------------------------------------------------------------------

bool CaptureSchedule::due(Clock::time_point now) const
{
    // A target still 0.4 s away is already due, while one 0.6 s away waits for the next tick; a
    // target already passed is always due.
    return !next_ || *next_ - now < std::chrono::milliseconds(500);
}

void CaptureSchedule::next(Clock::time_point now, int intervalSeconds)
{
    // The next target counts from this tick rather than from the previous target, so a late tick
    // is not made up later.
    next_ = now + std::chrono::seconds(intervalSeconds);
}

// ---------------------------------------------------------------------------

bool CaptureFile::open(const QString& name, bool append, QString* reason)
{
    // Any file already open is committed first, so a reopen never leaves two files open.
    close();
    // A name of blanks only is refused before the file system is touched.
    if (name.trimmed().isEmpty()) {
        *reason = QStringLiteral("no file name given");
        return false;
    }
    if (!file_.open(name, append ? OutputFile::Mode::Append : OutputFile::Mode::Fresh)) {
        *reason = file_.reason();
        return false;
    }
    return true;
}

bool CaptureFile::writeLine(const QString& line, QString* reason)
{
    if (!file_.write(line.toUtf8() + "\r\n")) {
        *reason = file_.reason();
        return false;
    }
    return true;
}

void CaptureFile::close()
{
    if (file_.isOpen() && !file_.commit()) {
        // Every line was on disk as it was written; a close that fails loses none.
    }
}

// ---------------------------------------------------------------------------

void Capture::setOptions(const CaptureOptions& options)
{
    // Only a change of mode resets the accumulator, so other changes keep the interval's values so
    // far.
    if (options.averages != accumulator_.averages())
        accumulator_.reset(options.averages);
    options_ = options;
}

QString Capture::start()
{
    QString reason;
    // On failure only the colour changes; the schedule and the sample number stay as they were.
    if (!file_.open(options_.fileName, options_.append, &reason)) {
        back_ = colour::kError;
        return openFailedMessage(options_.fileName, reason);
    }
    back_ = colour::kGood;
    // The first line of a session comes one interval after start, and numbering restarts so that
    // it is sample 1.
    schedule_.next(monotonicNow(), options_.intervalSeconds());
    sampleNumber_ = 0;
    return {};
}

void Capture::stop()
{
    file_.close();
    back_ = colour::kError;
}

void Capture::flashEnd()
{
    if (active())
        back_ = colour::kGood;
}

Capture::Step Capture::step(const ChannelValues& values)
{
    Step out;
    // Accumulation and the schedule run while Idle too, so the chart gets samples whether or not a
    // file is open.
    accumulator_.add(values);
    const auto now = monotonicNow();
    if (!schedule_.due(now))
        return out;
    schedule_.next(now, options_.intervalSeconds());
    out.sample = accumulator_.take();
    out.time = wallNow();
    if (!active())
        return out;

    ++sampleNumber_;
    out.line = CaptureLine(sampleNumber_, *out.sample, out.time, options_, locale);
    QString reason;
    if (!file_.writeLine(out.line, &reason)) {
        // sampleNumber_ was already raised for the failed line, so the count reported is the
        // number of lines actually written.
        out.error = writeFailedMessage(options_.fileName, reason, sampleNumber_ - 1);
        out.line.clear();
        // stop closes the file, so active() turns false and the panel shows Idle with the error
        // colour.
        stop();
        return out;
    }
    back_ = colour::kWarning; // the flash: green again when it ends
    return out;
}

QString Capture::openFailedMessage(const QString& name, const QString& reason)
{
    return QStringLiteral("Cannot open the capture file \"%1\": %2.\nCapture not started.").arg(name, reason);
}

QString Capture::writeFailedMessage(const QString& name, const QString& reason, long long lines)
{
    return QStringLiteral("Cannot write to the capture file \"%1\": %2.\nCapture ended after %3 lines.")
        .arg(name, reason)
        .arg(lines);
}

} // namespace orvant
