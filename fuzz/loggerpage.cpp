// The logger page reader (every logger download and the parameter block read
// on connect): a detector answers two page reads with whatever bytes it likes.
// A page is taken only when all 32 bytes and their 16-bit sum arrived and the
// sum is right; a parameter block taken so is shown with every field in range.

#include "FuzzKit.h"

#include "link/Link.h"
#include "logger/LoggerLink.h"
#include "logger/ParamText.h"

#include <deque>

using namespace orvant;

namespace {

// A detector that echoes and acknowledges every line byte as it should and
// answers each whole frame with the next bytes of the input.
class ScriptedPort : public SerialPort {
public:
    explicit ScriptedPort(fuzzkit::Input& in) : in_(in) {}

    bool open(const QString&, int) override { return open_ = true; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    bool writeByte(std::uint8_t b) override
    {
        written.push_back(b);
        line_.push_back(b);
        line_.push_back(static_cast<std::uint8_t>(position_));
        if (--position_ == 0) {
            position_ = 4;
            // How much of the page comes: mostly all of it, now and then less.
            const std::uint8_t length = in_.byte();
            const QByteArray reply = in_.take(length >= 34 ? 34 : length);
            replies.push_back(reply);
            line_.insert(line_.end(), reply.begin(), reply.end());
        }
        return true;
    }
    std::optional<std::uint8_t> waitByte(int, WaitStyle) override
    {
        if (line_.empty())
            return std::nullopt;
        const std::uint8_t b = line_.front();
        line_.pop_front();
        return b;
    }
    void discardInput() override { line_.clear(); }

    std::vector<std::uint8_t> written;
    std::vector<QByteArray> replies;

private:
    fuzzkit::Input& in_;
    std::deque<std::uint8_t> line_;
    int position_ = 4;
    bool open_ = false;
};

bool goodPage(const QByteArray& reply)
{
    if (reply.size() != 34)
        return false;
    unsigned sum = 0;
    for (int i = 0; i < 32; ++i)
        sum += static_cast<std::uint8_t>(reply[i]);
    return (sum & 0xFFFF) == unsigned(static_cast<std::uint8_t>(reply[32])) * 256 + static_cast<std::uint8_t>(reply[33]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzkit::Input in(data, size);
    // Any address, negative ones too: a page is read at its 16-bit form.
    const int address = static_cast<std::int16_t>(in.word()) * (in.flag() ? 1 : 3);
    ScriptedPort port(in);
    RecordedMessages messages;
    Link link(messages);
    link.pacing = 0;
    link.setPort(&port);
    link.setPortName(QStringLiteral("fuzz"), QStringLiteral("fuzz"));
    FUZZ_CHECK(link.OpenPort() == kOk);
    LoggerLink logger(link);

    RecordBytes block{};
    const bool failed = logger.DoLoggerPageDownload(address, block);

    // Two page reads (code 8) at the address and 32 bytes on, or one when the
    // first failed: each frame carries its command, address and check nibble.
    const std::size_t frames = port.replies.size();
    FUZZ_CHECK(frames == 1 || frames == 2);
    FUZZ_CHECK(port.written.size() == 4 * frames);
    for (std::size_t f = 0; f < frames; ++f) {
        const int a = LoggerLink::address16(address + 32 * static_cast<int>(f));
        std::uint32_t word = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::uint8_t b = port.written[4 * f + 3 - i];
            FUZZ_CHECK((b & 3) == 1);
            word = word << 6 | static_cast<std::uint32_t>(b >> 2);
        }
        FUZZ_CHECK((word >> 16 & 15) == 8);
        FUZZ_CHECK(static_cast<int>(word & 0xFFFF) == a);
        FUZZ_CHECK((word >> 20 & 15) == ((8 + (a >> 8) + (a & 255)) & 15));
    }

    const bool firstGood = goodPage(port.replies[0]);
    FUZZ_CHECK(frames == (firstGood ? 2u : 1u));
    const bool allGood = firstGood && goodPage(port.replies[1]);
    FUZZ_CHECK(failed != allGood);
    if (failed)
        return 0;
    for (int i = 0; i < 64; ++i)
        FUZZ_CHECK(block[static_cast<std::size_t>(i)] == static_cast<std::uint8_t>(port.replies[static_cast<std::size_t>(i / 32)][i % 32]));

    // Read as the parameter block, every field shows within its range.
    ParamBlock b;
    std::copy(block.begin(), block.end(), b.bytes().begin());
    for (const int offset : {lpb::RU, lpb::SIG}) {
        const LevelTrigger t = WordTrigger(b, offset);
        FUZZ_CHECK(t.level.size() == 4 && t.level.toInt() >= 0 && t.level.toInt() <= 1023);
    }
    const LevelTrigger temperature = TemperatureTrigger(b);
    FUZZ_CHECK(temperature.level.toInt() >= -40 && temperature.level.toInt() <= 80);
    const QString date = DateTriggerText(b);
    FUZZ_CHECK(date.size() == 8 && date[2] == u'/' && date[5] == u'/');
    const QString time = TimeTriggerText(b);
    FUZZ_CHECK(time.size() == 5 || time == QStringLiteral("??:??:??"));
    FUZZ_CHECK(StateTriggerIndex(b) >= 0 && StateTriggerIndex(b) < static_cast<int>(kStateTriggerTexts.size()));
    FUZZ_CHECK(MemoryTriggerIndex(b) >= 0 && MemoryTriggerIndex(b) < static_cast<int>(kMemoryTriggerTexts.size()));
    for (const int offset : {lpb::CIOA, lpb::CIOB, lpb::CIOC}) {
        const Channel c = ChannelAt(b, offset);
        FUZZ_CHECK(c.mode >= 0 && c.mode < static_cast<int>(kChannelModeTexts.size()));
        FUZZ_CHECK(c.level.toDouble() >= 0 && c.level.toDouble() <= 5.0);
    }
    for (const int offset : {lpb::TGMI, lpb::TGMA, lpb::TGMB, lpb::TGMC})
        for (const int e : LogicEntries(b, offset))
            FUZZ_CHECK(e >= 0 && e <= 3);
    FUZZ_CHECK(LPBDumpText(b).count(QStringLiteral("\r\n")) == 18);
    FUZZ_CHECK(BufferTypeText(b[lpb::FLG]).startsWith(u' '));
    FUZZ_CHECK(RateIndex(b.LPBWord(lpb::SMR)) >= 0 && RateIndex(b.LPBWord(lpb::SMR)) < static_cast<int>(kRates.size()));
    return 0;
}
