// The capture step (the "Capt" panel and orvant-cli live --capture): the values
// the live labels show, read or not, condensed into one sample per interval, and
// written as a capture line whose fields are the sample's values in the checked
// columns.

#include "FuzzKit.h"

#include "capture/Capture.h"
#include "device/LiveSample.h"

#include <algorithm>
#include <climits>
#include <cmath>

using namespace orvant;

namespace {

const QString kDelimiters[] = {QStringLiteral(","), QStringLiteral(";"), QStringLiteral("|"), QStringLiteral("\t"),
                               QString()};

long long clampInt(double v)
{
    return static_cast<long long>(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzkit::Input in(data, size);
    CaptureOptions options;
    const std::uint8_t columns = in.byte();
    for (int k = 0; k < kCaptureColumns; ++k)
        options.columns[static_cast<std::size_t>(k)] = (columns >> k & 1) != 0;
    options.averages = (columns & 0x80) != 0;
    options.delimiter = kDelimiters[in.byte() % 5];
    const long long sampleNumber = static_cast<long long>(in.dword());
    const QStringList texts = QString::fromUtf8(in.rest()).split(u'\n');

    // Four values a tick, one a line: reading, raw, compensated, temperature; a
    // line that is no whole number is a value not read, and a reading line
    // ending in '!' is a reading the device marked out of range.
    CaptureAccumulator accumulator;
    accumulator.reset(options.averages);
    std::array<double, kCaptureChannels> low{};
    std::array<double, kCaptureChannels> high{};
    std::array<int, kCaptureChannels> counts{};
    bool modest = true; // every value far from where the sums would saturate
    const auto valueOf = [](const QString& text) {
        bool ok = false;
        const int v = text.toInt(&ok);
        return ok ? std::optional<int>(v) : std::nullopt;
    };
    for (qsizetype t = 0; t + 4 <= texts.size(); t += 4) {
        LiveSample shown;
        shown.reading = valueOf(texts[t]);
        shown.rawSignal = valueOf(texts[t + 1]);
        shown.compSignal = valueOf(texts[t + 2]);
        shown.temperature = valueOf(texts[t + 3]);
        shown.readingDropped = texts[t].endsWith(u'!');
        const ChannelValues values = ChannelsFrom(shown);
        for (std::size_t k = 0; k < values.size(); ++k) {
            const QString& text = texts[t + static_cast<qsizetype>(k)];
            const auto& v = values[k];
            if (k == kChReading && shown.readingDropped) {
                FUZZ_CHECK(!v);
                continue;
            }
            // A value read is the channel's value, and one not read is none.
            const auto expected = valueOf(text);
            FUZZ_CHECK(v.has_value() == expected.has_value());
            FUZZ_CHECK(!v || *v == double(*expected));
            if (!v)
                continue;
            FUZZ_CHECK(!std::isnan(*v));
            modest = modest && std::fabs(*v) < 1e12;
            low[k] = counts[k] == 0 ? *v : std::min(low[k], *v);
            high[k] = counts[k] == 0 ? *v : std::max(high[k], *v);
            ++counts[k];
        }
        accumulator.add(values);
    }
    for (int k = 0; k < kCaptureChannels; ++k)
        FUZZ_CHECK(accumulator.count(k) == counts[static_cast<std::size_t>(k)]);

    // An average lies within the values seen (give or take the rounding of
    // each addition); a peak is the highest rounded value, never below its
    // starting point.
    const SampleValues sample = accumulator.take();
    for (std::size_t k = 0; k < sample.size(); ++k) {
        FUZZ_CHECK(sample[k].has_value() == (counts[k] > 0));
        if (!sample[k] || !modest)
            continue;
        const long long v = *sample[k];
        if (options.averages) {
            FUZZ_CHECK(v >= clampInt(std::floor(low[k] - 1.5)) && v <= clampInt(std::ceil(high[k] + 0.5)));
        } else {
            const double peak = std::max(double(CaptureAccumulator::kInitialPeaks[k]), std::nearbyint(high[k]));
            FUZZ_CHECK(v == clampInt(peak));
        }
    }
    for (int k = 0; k < kCaptureChannels; ++k)
        FUZZ_CHECK(accumulator.count(k) == 0);

    // The line: the checked columns in file order, numbers zero-padded, an
    // empty field for a channel without a number.
    const QDateTime time(QDate(2024, 2, 29), QTime(23, 59, 58));
    const QLocale locale = QLocale::c();
    const QString line = CaptureLine(sampleNumber, sample, time, options, locale);
    const QString delimiter = options.delimiter.isEmpty() ? QStringLiteral(" ") : options.delimiter;
    const QString when = GeneralDateTime(time, locale);
    FUZZ_CHECK(when.contains(QStringLiteral("2024")));
    struct Field {
        int column;
        std::optional<long long> value;
        int digits;
    };
    std::vector<Field> expected;
    if (options.columns[kColSample])
        expected.push_back({kColSample, sampleNumber, 5});
    const std::pair<int, int> channels[] = {{kColReading, kChReading}, {kColRaw, kChRaw}, {kColComp, kChComp}, {kColTemp, kChTemp}};
    for (const auto& [column, channel] : channels)
        if (options.columns[static_cast<std::size_t>(column)]) {
            const auto& v = sample[static_cast<std::size_t>(channel)];
            expected.push_back({column, v ? std::optional<long long>(*v) : std::nullopt, channel == kChTemp ? 2 : 3});
        }
    if (options.columns[kColTime])
        expected.push_back({kColTime, std::nullopt, 0});
    if (expected.empty()) {
        FUZZ_CHECK(line.isEmpty());
        return 0;
    }
    if (when.contains(delimiter))
        return 0;
    const QStringList fields = line.split(delimiter);
    FUZZ_CHECK(fields.size() == static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QString& f = fields[static_cast<qsizetype>(i)];
        const Field& e = expected[i];
        if (e.column == kColTime) {
            FUZZ_CHECK(f == when);
        } else if (!e.value) {
            FUZZ_CHECK(f.isEmpty());
        } else {
            bool ok = false;
            FUZZ_CHECK(f.toLongLong(&ok) == *e.value && ok);
            FUZZ_CHECK(f.size() - (f.startsWith(u'-') ? 1 : 0) >= e.digits);
        }
    }
    return 0;
}
