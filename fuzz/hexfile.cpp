// The firmware image file reader (File Load of the "Prog" panel, orvant-cli
// firmware load): whatever image a file leaves behind, saved as a HEX file and
// loaded again it must come back the same, and the load result and the panel's
// indicators must agree with the image.

#include "FuzzKit.h"

#include "link/Link.h"
#include "program/IntelHex.h"
#include "program/Programmer.h"

using namespace orvant;

namespace {

struct Loader {
    RecordedMessages messages;
    Link link{messages};
    Programmer programmer{link};

    Loader()
    {
        // The whole program window.
        programmer.TxtRange_Change(0, QStringLiteral("EC00"));
        programmer.TxtRange_Change(1, QStringLiteral("FBFF"));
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
    const fuzzkit::ScratchFile in(QStringLiteral("in.hex"));
    in.write(fuzzkit::bytesOf(data, size));

    Loader first;
    FUZZ_CHECK(first.programmer.RangeFrom == 0 && first.programmer.RangeTo == ProgramImage::kSize - 1);
    const QString result = first.programmer.LoadHexFile(in.path());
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
    FUZZ_CHECK(view.LblProgDup.isEmpty() || view.LblProgDup == QStringLiteral("Y"));
    FUZZ_CHECK(view.LblProgOut.isEmpty() || view.LblProgOut == QStringLiteral("Y"));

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
