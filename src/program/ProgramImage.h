#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace orvant {

class IntelHexWriter;

// The 4 KB program window of the detector, 0xEC00 to 0xFBFF, as 4096 image
// locations. Each holds a byte and whether that byte came from a file or from the
// device. Pages are 64 locations; page p starts at index 64p.
class ProgramImage {
public:
    static constexpr int kSize = 4096;
    static constexpr int kPageSize = 64;
    static constexpr int kPages = kSize / kPageSize;
    static constexpr int kBase = 0xEC00;
    static constexpr std::uint8_t kBlank = 0xFF;

    struct Location {
        std::uint8_t data = 0;
        bool written = false;
    };

    // Nothing loaded yet: data 0, nothing written.
    ProgramImage() = default;

    // Every location blank (0xFF) and not written.
    void clear();

    Location& operator[](int index) { return buffer_[static_cast<std::size_t>(index)]; }
    const Location& operator[](int index) const { return buffer_[static_cast<std::size_t>(index)]; }
    // Stores a byte and marks it written.
    void store(int index, std::uint8_t value);

    bool PageEmpty(int page) const;
    bool PageFull(int page) const;
    bool PagePartial(int page) const { return !PageEmpty(page) && !PageFull(page); }

    // "LD: 3584 (EC00-F9FF) NB: 3000 (EC00-F7BF)", or "Nothing loaded. Blank."
    // for an image with nothing written.
    QString BufferStatus() const;

    // The written locations as data records, runs of consecutive written
    // locations at their device addresses.
    void addTo(IntelHexWriter& writer) const;

private:
    std::array<Location, kSize> buffer_{};
};

// Device address of an image index; IndexToAddress(4096) is the end of the map, 0xFC00.
inline long IndexToAddress(long index)
{
    return index + ProgramImage::kBase;
}
// Image index of a device address; negative or 4096 and above outside the window.
inline long AddressToIndex(long address)
{
    return address - ProgramImage::kBase;
}
// Widens [min, max] to take in `index`.
inline void TrackMinMax(int index, int& min, int& max)
{
    if (index < min)
        min = index;
    if (index > max)
        max = index;
}

} // namespace orvant
