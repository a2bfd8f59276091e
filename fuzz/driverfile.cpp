// Driver file import (the driver wizard's Import and orvant-cli driver
// import): a file is taken whole or not at all, every byte it names lies in the
// driver block, and an imported block exported and imported again is the same.

#include "FuzzKit.h"

#include "driver/DriverFile.h"
#include "program/IntelHex.h"

#include <QRegularExpression>

using namespace orvant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzzkit::ScratchFile file(QStringLiteral("in.pch"));
    file.write(fuzzkit::bytesOf(data, size));

    // The grid's block before the import: anything but blank.
    DriverImage before{};
    for (int i = 0; i < driver::kSize; ++i)
        before[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + 3);
    DriverImage image = before;
    QString problem;
    DriverFileCoverage coverage;
    const QString result = LoadDriverFile(file.path(), image, &problem, &coverage);
    if (result != drivertext::ok()) {
        FUZZ_CHECK(result == HexIllegalFormat() || result == drivertext::illegalRange());
        FUZZ_CHECK(image == before);
        // The refusal names the file and the line.
        FUZZ_CHECK(problem.startsWith(file.path() + QStringLiteral(": line ")));
        return 0;
    }

    // Every record line was good and inside F700-F7FF; bytes named by none are blank.
    std::array<bool, driver::kSize> named{};
    for (const QString& line : QString::fromLatin1(fuzzkit::bytesOf(data, size)).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        int address = 0;
        int high = 0;
        int low = 0;
        int count = 0;
        HexData bytes{};
        const QString parsed = ParseHexLine(line, address, high, low, count, bytes);
        if (parsed != HexOk()) {
            // Only the empty text after the last line end is no record.
            FUZZ_CHECK(line.isEmpty());
            continue;
        }
        if (count == 0)
            continue;
        FUZZ_CHECK(address >= driver::kAddress && address + count <= driver::kAddress + driver::kSize);
        for (int i = 0; i < count; ++i)
            named[static_cast<std::size_t>(address - driver::kAddress + i)] = true;
    }
    for (int i = 0; i < driver::kSize; ++i) {
        if (!named[static_cast<std::size_t>(i)])
            FUZZ_CHECK(image[static_cast<std::size_t>(i)] == 0xFF);
        // The coverage says exactly which bytes were named.
        FUZZ_CHECK(coverage.present.test(static_cast<std::size_t>(i)) == named[static_cast<std::size_t>(i)]);
    }
    // The missing runs are the bytes named by no record, in order, apart.
    int missing = 0;
    int previousEnd = -2;
    for (const auto& [first, last] : MissingAddresses(coverage)) {
        FUZZ_CHECK(first <= last && first > previousEnd + 1);
        for (int a = first; a <= last; ++a)
            FUZZ_CHECK(!named[static_cast<std::size_t>(a - driver::kAddress)]);
        missing += last - first + 1;
        previousEnd = last;
    }
    FUZZ_CHECK(missing == driver::kSize - static_cast<int>(coverage.present.count()));

    // Exported and imported again: the same block.
    const fuzzkit::ScratchFile copy(QStringLiteral("copy.pch"));
    QByteArray text;
    for (const QString& line : DriverFileLines(image))
        text += line.toLatin1() + "\r\n";
    copy.write(text);
    DriverImage again = before;
    FUZZ_CHECK(LoadDriverFile(copy.path(), again) == drivertext::ok());
    FUZZ_CHECK(again == image);
    return 0;
}
