#include "sim/SimModels.h"

#include <algorithm>
#include <cmath>

namespace orvant {

namespace {

// Settings block as each model leaves the factory. Offsets 8 and 9 (0x94, 0x95)
// are the Quorin QDX's VTSA limits and the Echilon's sonic delay bytes; other
// models do not use them.
struct FactorySettings {
    std::uint8_t cMask;   // offset 0
    std::uint8_t zero;    // offset 1
    std::uint8_t span;    // offset 2 (factor x 100)
    std::uint8_t e2Mask;  // offset 4
    std::uint8_t warning; // offset 5 (% of alarm)
    std::uint8_t alarm;   // offset 6 (reading units; x4 on the 16-bit models)
    std::uint8_t e1Mask;  // offset 7
    std::uint8_t at94;    // offset 8
    std::uint8_t at95;    // offset 9
    std::uint8_t commsResolution;
};

struct ModelRecord {
    SimModelInfo info;
    FactorySettings settings;
};

const std::vector<ModelRecord>& records()
{
    // The Dexilon keeps its identification block in the boot area instead of the
    // program window, so a reader that assumes 0xF600 instead of following the
    // pointer at 0xFFFE gets it wrong.
    static const std::vector<ModelRecord> table = {
        {{SimModel::Axilon, "axilon", 5, 2, 0x31, 2, 0xF600, false, false},
         {0xC4, 30, 100, 0x00, 40, 120, 0x58, 0, 0, 16}},
        {{SimModel::Bexilon, "bexilon", 6, 1, 0x52, 4, 0xF600, false, false},
         {0x44, 25, 110, 0x21, 50, 150, 0x0A, 0, 0, 16}},
        {{SimModel::Dexilon, "dexilon", 11, 1, 0x10, 3, 0xFE80, false, false},
         {0x41, 20, 95, 0x00, 40, 120, 0x00, 0, 0, 8}},
        {{SimModel::Cyrilon, "cyrilon", 129, 3, 0x02, 1, 0xF600, true, false},
         {0x81, 40, 120, 0x00, 50, 200, 0x20, 0, 0, 64}},
        {{SimModel::Gorvane, "gorvane", 8, 2, 0x14, 0, 0xF600, true, true},
         {0x95, 100, 128, 0x13, 40, 250, 0x5A, 0, 0, 128}},
        {{SimModel::GorvaneEarly, "gorvane-early", 8, 1, 0x00, 2, 0xF600, true, false},
         {0x95, 40, 100, 0x10, 40, 200, 0x5A, 0, 0, 128}},
        {{SimModel::QuorinQdx, "quorin-qdx", 132, 1, 0x71, 1, 0xF600, false, false},
         {0x40, 35, 100, 0x20, 45, 150, 0x00, 60, 190, 16}},
        // Echilon: 0x94 is the sonic delay BDL, 0x95/0x96 the BSL (0x012C = 300).
        {{SimModel::Echilon, "echilon", 9, 1, 0x23, 0, 0xF600, true, true},
         {0x81, 120, 100, 0x14, 50, 200, 0x48, 37, 0x01, 32}},
        {{SimModel::Unknown, "unknown", 77, 1, 0x05, 2, 0xF600, false, false},
         {0x41, 30, 100, 0x00, 50, 100, 0x00, 0, 0, 16}},
    };
    return table;
}

const ModelRecord& record(SimModel model)
{
    for (const auto& r : records())
        if (r.info.model == model)
            return r;
    return records().back();
}

// Deterministic filler that looks like machine code, so that reads of the
// program window return something other than a blank page.
class CodeFiller {
public:
    explicit CodeFiller(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    std::uint8_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<std::uint8_t>(state_ >> 8);
    }

private:
    std::uint32_t state_;
};

struct DriverCodes {
    std::uint8_t library, sensorClass, gas, range, resolution, readingType;
    std::uint8_t optionReg1, optionReg2;
};

// A sensor driver block as the factory installs it: sensor codes, parameters,
// a temperature compensation table, a linearisation table and the checksum.
void writeDriverBlock(std::vector<std::uint8_t>& mem, const DriverCodes& codes,
                      const FactorySettings& s)
{
    const std::uint16_t b = simaddr::kDriverBlock;
    std::fill(mem.begin() + b, mem.begin() + b + 256, std::uint8_t{0});
    const std::uint8_t rows[30] = {
        codes.library, codes.sensorClass, codes.gas, codes.range, codes.resolution, codes.readingType,
        10,          // minimum signal (A/D)
        30,          // minimum temperature, -20 C
        105,         // maximum temperature, 55 C
        60,          // maximum offset
        40, 220,     // span limits
        93,          // warm-up, 93 x 107 ms = 10 s
        s.zero,      // default offset
        s.span,      // default span
        s.alarm,     // default alarm
        s.warning,   // default warning
        2, 3, 3,     // ignore threshold, negative and positive hysteresis
        240, 250, 128, // saturation level, post-saturation alarm and span
        51,          // DAC zero offset
        codes.optionReg1, codes.optionReg2,
        0, 0, 0, 0,
    };
    for (int r = 0; r < 30; ++r)
        mem[b + 2 + r] = rows[r];

    // Temperature compensation: 5 rows of 9 bytes (step byte + 8 points), a gentle
    // bow around mid-scale that grows with the row number.
    const int yCount = 5, xCount = 9, xStep = 10;
    mem[b + 32] = yCount;
    mem[b + 33] = xCount;
    mem[b + 34] = 20;
    for (int y = 0; y < yCount; ++y) {
        const int row = b + 35 + y * xCount;
        mem[row] = xStep;
        for (int x = 1; x < xCount; ++x) {
            const double u = (x - 4.5) / 3.5;
            mem[row + x] = static_cast<std::uint8_t>(std::lround(128 + (4 + 3 * y) * u * u - 2 * y));
        }
    }

    // Linearisation: step 20 gives floor(1023 / 20) + 2 = 53 points, a slightly
    // concave curve from 0 to 255.
    const int linStep = 20, points = 1023 / linStep + 2;
    mem[b + 160] = linStep;
    for (int i = 0; i < points; ++i) {
        const double u = std::min(1.0, i / double(points - 2));
        mem[b + 161 + i] = static_cast<std::uint8_t>(std::lround(255.0 * std::pow(u, 0.85)));
    }

    const std::uint16_t sum = simDriverChecksum(mem);
    mem[b] = static_cast<std::uint8_t>(sum >> 8);
    mem[b + 1] = static_cast<std::uint8_t>(sum & 0xFF);
    mem[b + 254] = 0x5A; // outside the checksum, as the block format allows
    mem[b + 255] = 0xA5;
}

} // namespace

const std::vector<SimModelInfo>& simModels()
{
    static const std::vector<SimModelInfo> list = [] {
        std::vector<SimModelInfo> v;
        for (const auto& r : records())
            v.push_back(r.info);
        return v;
    }();
    return list;
}

const SimModelInfo& simModelInfo(SimModel model)
{
    return record(model).info;
}

std::optional<SimModel> simModelFromName(const QString& name)
{
    for (const auto& r : records())
        if (name == QLatin1String(r.info.name))
            return r.info.model;
    return std::nullopt;
}

QStringList simModelNames()
{
    QStringList names;
    for (const auto& r : records())
        names << QString::fromLatin1(r.info.name);
    return names;
}

std::uint8_t simDataChecksum(const std::vector<std::uint8_t>& mem)
{
    unsigned sum = 0;
    for (std::uint16_t a = simaddr::kSettings; a < simaddr::kSettings + 10; ++a)
        if (a != simaddr::kDataChecksum)
            sum += mem[a];
    return static_cast<std::uint8_t>((256 - (sum & 0xFF)) & 0xFF);
}

std::uint16_t simDriverChecksum(const std::vector<std::uint8_t>& mem)
{
    unsigned sum = 0;
    for (int i = 2; i <= 253; ++i)
        sum += mem[simaddr::kDriverBlock + i];
    return static_cast<std::uint16_t>((65536 - (sum & 0xFFFF)) & 0xFFFF);
}

std::vector<std::uint8_t> buildSimImage(SimModel model)
{
    const ModelRecord& rec = record(model);
    const SimModelInfo& info = rec.info;
    const FactorySettings& s = rec.settings;
    std::vector<std::uint8_t> mem(65536, 0);

    // Program code fills the program window and the boot area above it.
    CodeFiller filler(0x01000193u * (info.code + 1u) + info.version1 * 0x10001u + info.version23);
    for (std::uint32_t a = simaddr::kProgramStart; a <= 0xFFFF; ++a)
        mem[a] = filler.next();

    if (info.hasDriverBlock) {
        const DriverCodes codes = model == SimModel::Gorvane
            // Electrochemical carbon monoxide cell, 0-500 PPM in 0.1 PPM steps.
            ? DriverCodes{12, 2, 4, 0x58, 0x20, 1, 0x15, 0x00}
            // Sonic refrigerant sensor, 0-2000 PPM in 1 PPM steps, auto gain.
            : DriverCodes{31, 4, 16, 0x62, 0x30, 1, 0x11, 0x01};
        writeDriverBlock(mem, codes, s);
    }

    // Identification block and the pointer to it.
    const std::uint16_t base = info.idBase;
    mem[simaddr::kIdPointer] = static_cast<std::uint8_t>(base >> 8);
    mem[simaddr::kIdPointer + 1] = static_cast<std::uint8_t>(base & 0xFF);
    mem[base] = 0xA5; // block signature
    mem[base + 1] = 0x5A;
    mem[base + 2] = info.code;
    mem[base + 3] = info.version1;
    mem[base + 4] = info.version23;
    mem[base + 7] = info.gasCurve;
    // Code checksum: 16-bit sum of the program window, the checksum bytes excluded.
    mem[base + 5] = 0;
    mem[base + 6] = 0;
    unsigned codeSum = 0;
    for (std::uint32_t a = simaddr::kProgramStart; a <= simaddr::kProgramEnd; ++a)
        codeSum += mem[a];
    mem[base + 5] = static_cast<std::uint8_t>((codeSum >> 8) & 0xFF);
    mem[base + 6] = static_cast<std::uint8_t>(codeSum & 0xFF);

    // Settings block.
    const std::uint16_t set = simaddr::kSettings;
    mem[set + 0] = s.cMask;
    mem[set + 1] = s.zero;
    mem[set + 2] = s.span;
    mem[set + 4] = s.e2Mask;
    mem[set + 5] = s.warning;
    mem[set + 6] = s.alarm;
    mem[set + 7] = s.e1Mask;
    mem[set + 8] = s.at94;
    mem[set + 9] = s.at95;
    mem[simaddr::kDataChecksum] = simDataChecksum(mem);

    switch (model) {
    case SimModel::Gorvane:
        mem[0x9A] = 0x7D; // system clock adjustment (settings offset 14)
        mem[0xCC] = s.commsResolution;
        break;
    case SimModel::GorvaneEarly:
        mem[0x9A] = 0x80;
        mem[0xC1] = s.commsResolution;
        break;
    case SimModel::Echilon:
        mem[0x96] = 0x2C; // low byte of the sonic delay BSL
        mem[0xC1] = s.commsResolution;
        break;
    default:
        mem[0xC1] = s.commsResolution;
        break;
    }
    return mem;
}

} // namespace orvant
