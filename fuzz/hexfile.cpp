// The firmware image file reader (File Load of the "Prog" panel, orvant-cli
// firmware load), with any From/To range: the image holds what the file's
// records put inside the window and the range (the last record wins), the
// Duplicate and Outside indicators say what the help promises, the load
// result and Partial agree with the image, and the image saved as a HEX file
// and loaded again comes back the same.

#include "FuzzKit.h"

#include "link/Link.h"
#include "program/IntelHex.h"
#include "program/Programmer.h"

#include <QRegularExpression>

#include <array>

using namespace orvant;

namespace {

struct Loader {
    RecordedMessages messages;
    Link link{messages};
    Programmer programmer{link};

    explicit Loader(const QString& from = QStringLiteral("EC00"), const QString& to = QStringLiteral("FBFF"))
    {
        programmer.TxtRange_Change(0, from);
        programmer.TxtRange_Change(1, to);
    }
};

// What the file should leave behind, worked out record by record up to the
// first bad line.
struct Expected {
    std::array<int, ProgramImage::kSize> data; // -1: not written
    bool duplicate = false;
    bool outside = false;

    Expected(const QByteArray& file, int from, int to)
    {
        data.fill(-1);
        QStringList lines = QString::fromLatin1(file).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (const QString& line : lines) {
            int address = 0;
            int high = 0;
            int low = 0;
            int count = 0;
            HexData bytes{};
            if (ParseHexLine(line, address, high, low, count, bytes) != HexOk())
                return;
            for (int i = 0; i < count; ++i) {
                const int a = address + i;
                if (a >= 0xFC00)
                    outside = true;
                const int index = a - 0xEC00;
                if (index < 0 || index >= ProgramImage::kSize || index < from || index > to)
                    continue;
                duplicate = duplicate || data[static_cast<std::size_t>(index)] >= 0;
                data[static_cast<std::size_t>(index)] = bytes[static_cast<std::size_t>(i + 1)];
            }
        }
    }
};

bool sameImage(const ProgramImage& a, const ProgramImage& b)
{
    for (int i = 0; i < ProgramImage::kSize; ++i)
        if (a[i].written != b[i].written || a[i].data != b[i].data)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The range boxes' texts (as typed), then the file.
    fuzzkit::Input in(data, size);
    const QString from = QString::fromLatin1(in.take(4));
    const QString to = QString::fromLatin1(in.take(4));
    const QByteArray content = in.rest();
    const fuzzkit::ScratchFile file(QStringLiteral("in.hex"));
    file.write(content);

    Loader first(from, to);
    const int rangeFrom = first.programmer.RangeFrom;
    const int rangeTo = first.programmer.RangeTo;
    FUZZ_CHECK(rangeFrom >= 0 && rangeFrom < ProgramImage::kSize && rangeTo >= 0 && rangeTo < ProgramImage::kSize);
    const QString result = first.programmer.LoadHexFile(file.path());
    FUZZ_CHECK(result == HexIllegalFormat() || result.startsWith(QStringLiteral("File load done. ")));
    const ProgramImage& image = first.programmer.ImageBuffer;
    const ProgView& view = first.programmer.view();

    int lowest = -1;
    int highest = -1;
    for (int i = 0; i < ProgramImage::kSize; ++i) {
        if (image[i].written) {
            if (lowest < 0)
                lowest = i;
            highest = i;
        } else {
            FUZZ_CHECK(image[i].data == ProgramImage::kBlank);
        }
    }
    if (result != HexIllegalFormat()) {
        if (lowest < 0)
            FUZZ_CHECK(result == QStringLiteral("File load done. No data in range."));
        else
            FUZZ_CHECK(result == QStringLiteral("File load done. Loaded ") + HexConv(IndexToAddress(lowest), 4)
                           + QStringLiteral(" - ") + HexConv(IndexToAddress(highest), 4));
        bool partial = false;
        for (int page = 0; page < ProgramImage::kPages; ++page)
            partial = partial || image.PagePartial(page);
        FUZZ_CHECK(partial == (view.LblProgPart == QStringLiteral("Y")));
    }
    const Expected expected(content, rangeFrom, rangeTo);
    for (int i = 0; i < ProgramImage::kSize; ++i) {
        const int want = expected.data[static_cast<std::size_t>(i)];
        FUZZ_CHECK(image[i].written == (want >= 0));
        if (want >= 0)
            FUZZ_CHECK(image[i].data == want);
    }
    FUZZ_CHECK(view.LblProgDup == (expected.duplicate ? QStringLiteral("Y") : QString()));
    FUZZ_CHECK(view.LblProgOut == (expected.outside ? QStringLiteral("Y") : QString()));

    // Saved and loaded again: the same image, every location once, none outside.
    IntelHexWriter writer;
    image.addTo(writer);
    const fuzzkit::ScratchFile out(QStringLiteral("out.hex"));
    out.write(writer.text());
    Loader second;
    const QString again = second.programmer.LoadHexFile(out.path());
    FUZZ_CHECK(again.startsWith(QStringLiteral("File load done. ")));
    FUZZ_CHECK(sameImage(image, second.programmer.ImageBuffer));
    FUZZ_CHECK(second.programmer.view().LblProgDup.isEmpty());
    FUZZ_CHECK(second.programmer.view().LblProgOut.isEmpty());
    return 0;
}
