// The orvant.cfg reader: whatever the file holds, every entry afterwards lies
// in its allowed range, a bad line is reported once and stops the reading, and
// the table written back reads again without fault to the same values.

#include "FuzzKit.h"

#include "config/Config.h"
#include "link/TextFile.h"

using namespace orvant;

namespace {

void checkEntries(const Config& config)
{
    for (int i = 0; i < Config::kCount; ++i) {
        const Config::EntrySpec& spec = Config::spec(i);
        switch (spec.kind) {
        case Config::Kind::Number:
            FUZZ_CHECK(config.numberAt(i) >= spec.min && config.numberAt(i) <= spec.max);
            break;
        case Config::Kind::ModeWord:
            FUZZ_CHECK(config.numberAt(i) < 32);
            break;
        case Config::Kind::Address:
            FUZZ_CHECK(config.textAt(i).size() == 4);
            break;
        case Config::Kind::Text:
            FUZZ_CHECK(!config.textAt(i).isEmpty());
            FUZZ_CHECK(!config.textAt(i).contains(u'\n') && !config.textAt(i).contains(u'\r'));
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzzkit::ScratchFile file(QStringLiteral("orvant.cfg"));
    file.write(fuzzkit::bytesOf(data, size));

    Config config;
    RecordedMessages messages;
    const Config::ReadResult result = config.Read(file.path(), messages);
    if (static_cast<qint64>(size) > filelimit::kConfig) {
        FUZZ_CHECK(result == Config::ReadResult::Refused);
        return 0;
    }
    FUZZ_CHECK(result == Config::ReadResult::Read || result == Config::ReadResult::Faulty);
    if (result == Config::ReadResult::Read) {
        FUZZ_CHECK(messages.texts.isEmpty());
    } else {
        FUZZ_CHECK(messages.texts.size() == 1);
        FUZZ_CHECK(messages.texts.front().startsWith(QStringLiteral("Error in config file: <")));
    }
    checkEntries(config);
    // MB is four characters, read as hex: always a number.
    (void)config.memoryBase();

    // Written and read back: the same table, without a message.
    const fuzzkit::ScratchFile copy(QStringLiteral("copy.cfg"));
    FUZZ_CHECK(config.Write(copy.path(), messages));
    Config again;
    RecordedMessages messages2;
    FUZZ_CHECK(again.Read(copy.path(), messages2) == Config::ReadResult::Read);
    FUZZ_CHECK(messages2.texts.isEmpty());
    for (int i = 0; i < Config::kCount; ++i) {
        FUZZ_CHECK(again.numberAt(i) == config.numberAt(i));
        FUZZ_CHECK(again.textAt(i) == config.textAt(i));
        FUZZ_CHECK(again.valueText(i) == config.valueText(i));
    }
    return 0;
}
