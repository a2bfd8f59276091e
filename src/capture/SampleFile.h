#pragma once

#include "capture/Chart.h"

#include <QLocale>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <vector>

namespace orvant {

class Config;

// Reading back the two kinds of sample file the program writes: the logger's
// download (sample #, time/date, reading, signal, temperature, state) and the
// capture file (sample #, reading, raw, compensated, temperature, date/time).
// Neither has a header and each column may be left out, with any delimiter, so
// the layout is worked out from the lines themselves: the delimiter is one of
// the runs of punctuation in the first sample line, and the columns are those
// of the file kind whose patterns every line fits (zero-padded numbers, "?????"
// for no value, state words, the date-and-time text of the machine's locale).

enum class SampleFileKind { Download, Capture };

struct SampleSeries {
    SampleFileKind kind = SampleFileKind::Capture;
    // In file order. A download's signal is its raw channel; it has no
    // compensated channel. A time that did not read (a logger whose clock was
    // never set) is an invalid QDateTime.
    std::vector<ChartPoint> points;
    std::array<bool, kCaptureChannels> channels{}; // which channels the file holds
    bool timed = false;   // every sample has a time: the chart's X axis is time
    // Each point's place along X: seconds of the file's own (wall-clock) times
    // after the first sample's, or its index when the file is not timed.
    std::vector<double> x;
    int skippedLines = 0; // lines that are no sample (bad-cell-count notes, cut lines)
};

// The columns the program is set to write. Some files read the same under two
// layouts (a download holding the signal but not the reading looks like one
// holding the reading alone); the layout the settings would write is taken then.
struct SampleColumns {
    std::array<bool, 6> download{true, true, true, true, true, true}; // sample #, time/date, reading, signal, temp, state
    std::array<bool, kCaptureColumns> capture{true, true, true, true, true, true}; // by ChkCap index
};
// The logger window's (LC LD LR LS LT LL) and the "Capt" panel's columns in orvant.cfg.
SampleColumns SampleColumnsFrom(const Config& config);

// The samples of a file's text; nullopt when no line reads as a sample.
std::optional<SampleSeries> ParseSampleText(QStringView text, const SampleColumns& columns = {},
                                            const QLocale& locale = QLocale());

// Reads `path` (at most 64 MB) and parses it; nullopt with "<path>: <reason>".
std::optional<SampleSeries> ReadSampleFile(const QString& path, QString* reason, const SampleColumns& columns = {},
                                           const QLocale& locale = QLocale());

// The points as CSV: a header line, then time (ISO 8601), reading, raw, comp,
// temperature; an empty field where a point has no value.
QByteArray PointsCsv(const std::vector<ChartPoint>& points);

} // namespace orvant
