/*
 * Holds the rate list and the factory defaults, and builds blocks from them. store splits a value
 * into big-endian bytes through set. FactoryBlock replays the defaults table through store.
 * WithConfiguration merges a wanted configuration into a held block.
 */
#include "logger/ParamBlock.h"

namespace orvant {

const std::array<Rate, 15> kRates{{
    {"2 secs.", 2},    {"10 secs.", 10},   {"30 secs.", 30},     {"1 min.", 60},      {"5 mins.", 300},
    {"10 mins.", 600}, {"15 mins.", 900},  {"30 mins.", 1800},   {"1 hr.", 3600},     {"2 hrs.", 7200},
    {"4 hrs.", 14400}, {"6 hrs.", 21600},  {"8 hrs.", 28800},    {"10 hrs.", 36000},  {"12 hrs.", 43200},
}};

int RateIndex(int seconds)
{
    for (std::size_t i = 0; i < kRates.size(); ++i)
        if (kRates[i].seconds == seconds)
            return static_cast<int>(i);
    return 0;
}

// Minimal factory settings: linear buffer, latched trigger, capture on the signal
// trigger (above 100), sampling and capture every minute.
const std::array<DefaultStep, 18> kFactoryDefaults{{
    {lpb::FLG, 1, 0},
    {lpb::CIOA, 2, 0x2080},
    {lpb::CIOB, 2, 0x2080},
    {lpb::CIOC, 2, 0x2080},
    {lpb::RU, 2, 0x8050},
    {lpb::SIG, 2, 0x8064},
    {lpb::DAT, 2, 0x0C21},
    {lpb::TIM, 2, 0x6000},
    {lpb::TMP, 1, 248},
    {lpb::TRG, 1, 11},
    {lpb::THT, 1, 10},
    {lpb::SMR, 2, 60},
    {lpb::CPR, 2, 60},
    {lpb::TSZ, 1, 25},
    {lpb::TGMI, 3, 0x000200},
    {lpb::TGMA, 3, 0},
    {lpb::TGMB, 3, 0},
    {lpb::TGMC, 3, 0},
}};

void ParamBlock::store(int size, int offset, long value)
{
    switch (size) {
    case 1:
        set(offset, static_cast<int>(value & 0xFF));
        break;
    case 2:
        // A negative value wraps into 16 bits: -1 becomes 65535 and is stored as 0xFF 0xFF.
        if (value < 0)
            value += 65536;
        set(offset, static_cast<int>((value / 256) & 0xFF));
        set(offset + 1, static_cast<int>(value % 256));
        break;
    case 3:
        // Example: 0x000200 is stored as the bytes 0x00, 0x02, 0x00.
        if (value < 0)
            value += 16777216;
        set(offset, static_cast<int>((value / 65536) & 0xFF));
        set(offset + 1, static_cast<int>((value % 65536) / 256));
        set(offset + 2, static_cast<int>(value % 256));
        break;
    // Any size other than 1, 2 or 3 writes nothing.
    default:
        break;
    }
}

ParamBlock FactoryBlock()
{
    // The block starts all zero, so any byte that no step names stays 0.
    ParamBlock b;
    for (const DefaultStep& step : kFactoryDefaults)
        b.store(step.size, step.offset, step.value);
    return b;
}

QString BufferTypeText(int flg)
{
    switch (flg & 3) {
    // Type 3 falls to the default and shows as linear.
    case lpb::kCircular: return QStringLiteral(" Circular");
    case lpb::kTail: return QStringLiteral(" Tail");
    default: return QStringLiteral(" Linear");
    }
}

ParamBlock WithConfiguration(const ParamBlock& held, const ParamBlock& wanted)
{
    ParamBlock block = held;
    for (int offset = 0; offset < lpb::kConfigEnd; ++offset)
        block.set(offset, wanted[offset]);
    // The loop copied FLG whole, and this puts back the erase marker from held. For example,
    // wanted 0x81 with held 0x00 gives 0x01.
    block.set(lpb::FLG, (wanted[lpb::FLG] & ~lpb::kEraseMarker) | (held[lpb::FLG] & lpb::kEraseMarker));
    return block;
}

} // namespace orvant
