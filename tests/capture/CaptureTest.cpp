// The capture step as logic: accumulation, the schedule, the line and the file.

#include "capture/Capture.h"

#include "../FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace orvant;
using namespace std::chrono_literals;

namespace {

// Only the reading channel carries a value; the others hold no number.
ChannelValues reading(std::optional<double> v)
{
    return {v, std::nullopt, std::nullopt, std::nullopt};
}

ChannelValues all(double r, double w, double c, double t)
{
    return {r, w, c, t};
}

QByteArray slurp(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// A capture on a clock the test moves: one tick a second from t0.
struct Clocked {
    Capture capture;
    CaptureSchedule::Clock::time_point now{std::chrono::hours(1000)};
    QDateTime wall{QDate(2024, 3, 12), QTime(14, 5, 9)};

    Clocked()
    {
        capture.monotonicNow = [this] { return now; };
        capture.wallNow = [this] { return wall; };
        capture.locale = QLocale::c();
    }
    Capture::Step tick(const ChannelValues& v, std::chrono::milliseconds step = 1000ms)
    {
        now += step;
        wall = wall.addMSecs(step.count());
        return capture.step(v);
    }
};

} // namespace

TEST(CaptureAccumulator, AveragesRoundTheTotalAfterEachAdditionAndCutTheQuotient)
{
    struct Case {
        std::vector<double> values;
        long long sum;
        int sample;
    } cases[] = {
        {{10, 11, 12}, 33, 11},
        {{10, 11}, 21, 10},   // 10.5 is cut down
        {{12.5}, 12, 12},     // 12.5 onto 0: the total rounds to even
        {{1, 12.5}, 14, 7},   // 12.5 onto 1: 13.5 rounds to 14
        {{-3, -4}, -7, -4},   // the quotient -3.5 goes down to -4
    };
    for (const Case& c : cases) {
        CaptureAccumulator a;
        a.reset(true);
        for (double v : c.values)
            a.add(reading(v));
        EXPECT_EQ(a.sum(kChReading), c.sum);
        EXPECT_EQ(a.take()[kChReading], c.sample);
        // The next interval starts from nothing.
        EXPECT_EQ(a.sum(kChReading), 0);
        EXPECT_EQ(a.count(kChReading), 0);
    }
}

TEST(CaptureAccumulator, PeaksKeepTheHighestRoundedValueAndStartAgainFromTheirFloor)
{
    CaptureAccumulator a;
    a.reset(false);
    a.add(all(3, 100, 90, -60));
    a.add(all(7.5, 99, 91, -70)); // 7.5 rounds to 8
    a.add(all(5, 98, -1, -55));
    const SampleValues s = a.take();
    EXPECT_EQ(s, (SampleValues{8, 100, 91, -50})); // a temperature below -50 all along is -50
    EXPECT_EQ(a.peak(kChReading), 0);
    EXPECT_EQ(a.peak(kChTemp), -50);
    a.add(all(-5, -5, -5, -80));
    EXPECT_EQ(a.take(), (SampleValues{0, 0, 0, -50}));
}

TEST(CaptureAccumulator, ALabelWithoutANumberIsLeftOutNotCountedAsZero)
{
    for (const bool averages : {true, false}) {
        CaptureAccumulator a;
        a.reset(averages);
        a.add({10, LabelNumber("??"), 200, -10});
        a.add({LabelNumber(""), LabelNumber("??"), 210, -20});
        a.add({12, LabelNumber("??"), 220, LabelNumber("??")});
        const SampleValues s = a.take();
        EXPECT_EQ(s[kChReading], averages ? 11 : 12) << averages;
        EXPECT_EQ(s[kChRaw], std::nullopt) << "no number all interval: no value";
        EXPECT_EQ(s[kChComp], averages ? 210 : 220);
        EXPECT_EQ(s[kChTemp], averages ? -15 : -10);
    }
}

TEST(CaptureAccumulator, SwitchingTheModeStartsTheIntervalAfresh)
{
    // The peaks tick must not count in the averages interval that follows
    // (its count would make 10 / 2 = 5).
    CaptureOptions o;
    Clocked k;
    k.capture.setOptions(o);
    k.tick(reading(1));       // first tick: due at once
    o.averages = false;
    k.capture.setOptions(o);
    k.tick(reading(70), 200ms); // not due
    o.averages = true;
    k.capture.setOptions(o);
    const auto s = k.tick(reading(10), 800ms);
    ASSERT_TRUE(s.sample);
    EXPECT_EQ((*s.sample)[kChReading], 10);
}

TEST(CaptureText, LabelNumbers)
{
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"125 RU", 125}, {"-5", -5},        {" 12.5", 12.5},      {"+3", 3},  {".5", 0.5}, {"0", 0},
        {"??", {}},      {"???", {}},       {"", {}},             {"-", {}},  {"RU", {}},  {" . ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LabelNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(CaptureText, NumbersArePaddedBehindTheirSign)
{
    const struct {
        long long value;
        int digits;
        const char* text;
    } cases[] = {
        {5, 2, "05"}, {-5, 2, "-05"}, {7, 5, "00007"}, {12345, 3, "12345"}, {-123, 2, "-123"}, {0, 3, "000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PadNumber(c.value, c.digits), QString::fromLatin1(c.text)) << c.value;
}

TEST(CaptureText, GeneralDateAndTimeHasFourDigitYearsSecondsAndNoZone)
{
    const QDateTime t(QDate(2024, 3, 12), QTime(14, 5, 9));
    EXPECT_EQ(GeneralDateTime(t, QLocale::c()), "12 Mar 2024 14:05:09");
    EXPECT_EQ(GeneralDateTime(t, QLocale(QLocale::German, QLocale::Germany)), "12.03.2024 14:05:09");
    const QString us = GeneralDateTime(t, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(us.startsWith("3/12/2024 2:05:09")) << us.toStdString();
    EXPECT_TRUE(us.endsWith("PM")) << us.toStdString();
}

TEST(CaptureText, LineColumnsPaddingAndDelimiter)
{
    const QDateTime t(QDate(2024, 3, 12), QTime(14, 5, 9));
    const SampleValues v{125, 512, 498, 23};
    auto only = [](std::initializer_list<int> columns) {
        CaptureOptions o;
        o.columns.fill(false);
        for (int c : columns)
            o.columns[static_cast<std::size_t>(c)] = true;
        return o;
    };
    CaptureOptions allColumns;
    EXPECT_EQ(CaptureLine(7, v, t, allColumns, QLocale::c()), "00007,125,512,498,23,12 Mar 2024 14:05:09");

    CaptureOptions temp = only({kColTemp});
    EXPECT_EQ(CaptureLine(1, {1, 2, 3, 5}, t, temp, QLocale::c()), "05");
    EXPECT_EQ(CaptureLine(1, {1, 2, 3, -5}, t, temp, QLocale::c()), "-05");

    CaptureOptions blank = only({kColSample, kColReading, kColTemp});
    blank.delimiter.clear();
    EXPECT_EQ(CaptureLine(3, {9, 2, 3, 21}, t, blank, QLocale::c()), "00003 009 21");
    blank.delimiter = "; ";
    EXPECT_EQ(CaptureLine(3, {1234, 2, 3, 21}, t, blank, QLocale::c()), "00003; 1234; 21");

    // A channel that had no number all interval leaves its field empty; the
    // columns stay where they are.
    CaptureOptions numbers = only({kColReading, kColRaw, kColComp, kColTemp});
    EXPECT_EQ(CaptureLine(1, {125, std::nullopt, 498, 23}, t, numbers, QLocale::c()), "125,,498,23");
}

TEST(CaptureSchedule, FirstTickIsDueAndLateOrEarlyTicksCountAsTheirSecond)
{
    CaptureSchedule s;
    const auto t0 = CaptureSchedule::Clock::time_point{std::chrono::hours(5)};
    EXPECT_TRUE(s.due(t0));
    s.next(t0, 5);
    EXPECT_FALSE(s.due(t0 + 4s));
    EXPECT_FALSE(s.due(t0 + 4300ms)); // an early fifth tick is not the fifth second yet
    EXPECT_TRUE(s.due(t0 + 4600ms));  // a late fourth tick would be: ticks jitter less than this
    EXPECT_TRUE(s.due(t0 + 5s));
    EXPECT_TRUE(s.due(t0 + 1h)); // after a long pause the next tick samples
}

TEST(Capture, AFiveSecondIntervalSumsFiveTicks)
{
    Clocked k;
    CaptureOptions o;
    o.intervalIndex = 1; // 5 secs.
    k.capture.setOptions(o);
    EXPECT_TRUE(k.capture.step(reading(999)).sample); // due at once: the interval before the first
    std::vector<std::optional<SampleValues>> samples;
    for (double v : {10, 20, 30, 40, 50, 60, 70, 80, 90, 100})
        samples.push_back(k.tick(reading(v)).sample);
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8})
        EXPECT_FALSE(samples[static_cast<std::size_t>(i)]) << i;
    ASSERT_TRUE(samples[4] && samples[9]);
    EXPECT_EQ((*samples[4])[kChReading], 30); // (10+20+30+40+50) / 5
    EXPECT_EQ((*samples[9])[kChReading], 80);
}

TEST(Capture, SettingTheComputersClockNeitherStopsNorHurriesTheSamples)
{
    Clocked k;
    CaptureOptions o;
    o.fileName = QTemporaryDir().filePath("x"); // not written: the session stays idle
    o.intervalIndex = 2;                       // 10 secs.
    k.capture.setOptions(o);
    k.tick(reading(1)); // the first, at once
    int samples = 0;
    for (int i = 0; i < 30; ++i) {
        if (i == 4)
            k.wall = k.wall.addSecs(-3600); // the clock is put back an hour
        if (i == 14)
            k.wall = k.wall.addDays(1); // and on a day
        samples += k.tick(reading(i)).sample ? 1 : 0;
    }
    EXPECT_EQ(samples, 3);
}

TEST(Capture, ActiveSessionWritesOneFlushedLinePerSampleAndFlashes)
{
    QTemporaryDir dir;
    Clocked k;
    CaptureOptions o;
    o.fileName = dir.filePath("cap.txt");
    o.columns.fill(false);
    o.columns[kColSample] = o.columns[kColReading] = o.columns[kColTime] = true;
    k.capture.setOptions(o);
    EXPECT_EQ(k.capture.LblCapture(), "Capture Idle");
    EXPECT_EQ(k.capture.LblCaptureBack(), colour::kError);
    // Idle: samples go on (for the chart) but nothing is written.
    EXPECT_TRUE(k.tick(reading(5)).sample);
    EXPECT_TRUE(k.tick(reading(5)).line.isEmpty());

    ASSERT_EQ(k.capture.start(), QString());
    EXPECT_EQ(k.capture.CmdCapture(), "End Capture");
    EXPECT_EQ(k.capture.LblCapture(), "Capture Active");
    EXPECT_EQ(k.capture.LblCaptureBack(), colour::kGood);
    // The schedule restarts at the click: the first line a full interval later.
    EXPECT_FALSE(k.tick(reading(7), 300ms).sample);
    const auto first = k.tick(reading(9), 700ms);
    EXPECT_EQ(first.line, "00001,008,12 Mar 2024 14:05:12");
    EXPECT_EQ(k.capture.LblCaptureBack(), colour::kWarning);
    k.capture.flashEnd();
    EXPECT_EQ(k.capture.LblCaptureBack(), colour::kGood);
    // Each line is on disk as soon as it is written.
    EXPECT_EQ(slurp(o.fileName), "00001,008,12 Mar 2024 14:05:12\r\n");
    EXPECT_EQ(k.tick(reading(-2)).line, "00002,-002,12 Mar 2024 14:05:13");

    k.capture.stop();
    EXPECT_EQ(k.capture.LblCapture(), "Capture Idle");
    k.capture.flashEnd(); // a flash ending after the stop leaves it red
    EXPECT_EQ(k.capture.LblCaptureBack(), colour::kError);
    EXPECT_EQ(slurp(o.fileName), "00001,008,12 Mar 2024 14:05:12\r\n00002,-002,12 Mar 2024 14:05:13\r\n");

    // Starting again numbers from 1; "New" replaces the file, "Append" adds to it.
    ASSERT_EQ(k.capture.start(), QString());
    k.tick(reading(1));
    k.capture.stop();
    EXPECT_EQ(slurp(o.fileName), "00001,001,12 Mar 2024 14:05:14\r\n");
    o.append = true;
    k.capture.setOptions(o);
    ASSERT_EQ(k.capture.start(), QString());
    k.tick(reading(2));
    k.capture.stop();
    EXPECT_EQ(slurp(o.fileName), "00001,001,12 Mar 2024 14:05:14\r\n00001,002,12 Mar 2024 14:05:15\r\n");
}

TEST(Capture, AFileThatCannotBeOpenedLeavesTheSessionIdle)
{
    QTemporaryDir dir;
    const struct {
        QString name;
        bool append;
        QString reason;
    } cases[] = {
        {dir.path(), true, "Is a directory"},
        {dir.path(), false, "Is a directory"},
        {dir.filePath("missing/cap.txt"), true, "no such folder: " + dir.filePath("missing")},
        {dir.filePath("missing/cap.txt"), false, "no such folder: " + dir.filePath("missing")},
        {QString(), false, "no file name given"},
    };
    for (const auto& c : cases) {
        Clocked k;
        CaptureOptions o;
        o.fileName = c.name;
        o.append = c.append;
        k.capture.setOptions(o);
        const QString message = k.capture.start();
        EXPECT_EQ(message, QStringLiteral("Cannot open the capture file \"%1\": %2.\nCapture not started.")
                               .arg(c.name, c.reason));
        EXPECT_FALSE(k.capture.active());
        EXPECT_EQ(k.capture.LblCapture(), "Capture Idle");
        EXPECT_EQ(k.capture.CmdCapture(), "Start Capture");
        EXPECT_EQ(k.capture.LblCaptureBack(), colour::kError);
        EXPECT_TRUE(k.tick(reading(1)).line.isEmpty());
    }
}

// A write that fails part way (a full disk) ends the session; the file keeps
// the whole lines written before it.
TEST(Capture, AWriteErrorEndsTheSessionWithAMessage)
{
    QTemporaryDir dir;
    Clocked k;
    CaptureOptions o;
    o.fileName = dir.filePath("cap.txt");
    k.capture.setOptions(o);
    ASSERT_EQ(k.capture.start(), QString());
    ASSERT_FALSE(k.tick(reading(1)).line.isEmpty());
    const QByteArray first = slurp(o.fileName);
    Capture::Step step;
    {
        FileSizeLimit full(static_cast<rlim_t>(first.size() + 5));
        step = k.tick(reading(2));
    }
    EXPECT_TRUE(step.line.isEmpty());
    EXPECT_EQ(step.error,
              QStringLiteral("Cannot write to the capture file \"%1\": File too large.\nCapture ended after 1 lines.").arg(o.fileName));
    EXPECT_EQ(slurp(o.fileName), first) << "whole lines only";
    EXPECT_FALSE(k.capture.active());
    EXPECT_EQ(k.capture.LblCapture(), "Capture Idle");
    EXPECT_TRUE(step.sample) << "the chart still gets the sample";
}

// The channels from the values the live labels show: a reading dropped as out
// of range is no value, and a channel never read is none rather than 0.
TEST(CaptureChannels, ValuesTheLabelsShow)
{
    LiveSample shown;
    shown.reading = 125;
    shown.compSignal = 498;
    shown.temperature = -5;
    EXPECT_EQ(ChannelsFrom(shown), (ChannelValues{125, std::nullopt, 498, -5}));
    shown.readingDropped = true;
    EXPECT_EQ(ChannelsFrom(shown), (ChannelValues{std::nullopt, std::nullopt, 498, -5}));
}
