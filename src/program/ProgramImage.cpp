/*
 * Keeps the detector's program window as an image and summarises it. clear() sets every location
 * blank and unwritten, store() sets a byte and marks it written, the page checks scan 64 locations
 * each, BufferStatus counts written and non-blank locations, and addTo turns runs of written
 * locations into records for an IntelHexWriter.
 */
#include "program/ProgramImage.h"

#include "link/Link.h"
#include "program/IntelHex.h"

#include <vector>

namespace orvant {

void ProgramImage::clear()
{
    // Unlike a freshly built image, whose locations hold 0, a cleared one holds kBlank everywhere.
    buffer_.fill(Location{kBlank, false});
}

void ProgramImage::store(int index, std::uint8_t value)
{
    // index must be 0..4095; std::array's operator[] does no bounds check.
    Location& l = (*this)[index];
    l.data = value;
    l.written = true;
}

bool ProgramImage::PageEmpty(int page) const
{
    for (int i = page * kPageSize; i < (page + 1) * kPageSize; ++i)
        if ((*this)[i].written)
            return false;
    return true;
}

bool ProgramImage::PageFull(int page) const
{
    for (int i = page * kPageSize; i < (page + 1) * kPageSize; ++i)
        if (!(*this)[i].written)
            return false;
    return true;
}

QString ProgramImage::BufferStatus() const
{
    int loaded = 0;
    int loadedLow = kSize;
    int loadedHigh = 0;
    int nonBlank = 0;
    int nonBlankLow = kSize;
    int nonBlankHigh = 0;
    for (int i = 0; i < kSize; ++i) {
        const Location& l = (*this)[i];
        if (!l.written)
            continue;
        ++loaded;
        TrackMinMax(i, loadedLow, loadedHigh);
        // A written kBlank byte counts as loaded but not as non-blank.
        if (l.data < kBlank) {
            ++nonBlank;
            TrackMinMax(i, nonBlankLow, nonBlankHigh);
        }
    }
    // The lows start at kSize and the highs at 0, but a span is only formatted when its count is
    // above 0: written at indexes 0 and 4095 only, the first part reads "LD: 2 (EC00-FBFF)".
    auto span = [](int count, int low, int high) {
        return QString::number(count) + QStringLiteral(" (") + HexConv(IndexToAddress(low), 4) + QLatin1Char('-')
            + HexConv(IndexToAddress(high), 4) + QLatin1Char(')');
    };
    const QString ld = loaded == 0 ? QStringLiteral("Nothing loaded.")
                                   : QStringLiteral("LD: ") + span(loaded, loadedLow, loadedHigh);
    const QString nb = nonBlank == 0 ? QStringLiteral("Blank.")
                                     : QStringLiteral("NB: ") + span(nonBlank, nonBlankLow, nonBlankHigh);
    return ld + QLatin1Char(' ') + nb;
}

void ProgramImage::addTo(IntelHexWriter& writer) const
{
    std::vector<std::uint8_t> run;
    int runStart = 0;
    // Runs to kSize inclusive so that a run ending at index 4095 is flushed too; written 0..19 and
    // 32 give records at EC00 (16 bytes), EC10 (4) and EC20 (1).
    for (int i = 0; i <= kSize; ++i) {
        if (i < kSize && (*this)[i].written) {
            if (run.empty())
                runStart = i;
            run.push_back((*this)[i].data);
            continue;
        }
        if (!run.empty()) {
            writer.addData(static_cast<int>(IndexToAddress(runStart)), run);
            run.clear();
        }
    }
}

} // namespace orvant
