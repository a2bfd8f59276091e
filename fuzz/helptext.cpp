// The help text parser (the help window and its topic list): any file gives at
// most 51 topics without control codes, every entry names a chapter the window
// can show, and the topic navigation stays inside the topics.

#include "FuzzKit.h"

#include "app/HelpText.h"

using namespace orvant;

namespace {

bool shownCleanly(const QString& text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control && c != u'\t' && c != u'\n')
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    HelpText help;
    help.parse(fuzzkit::bytesOf(data, size));

    FUZZ_CHECK(help.topicCount() >= 0 && help.topicCount() <= HelpText::kMaxTopic);
    FUZZ_CHECK(help.current() == 0);
    for (int t = 0; t <= help.topicCount(); ++t)
        FUZZ_CHECK(shownCleanly(help.topic(t)));
    FUZZ_CHECK(help.topic(-1).isEmpty() && help.topic(help.topicCount() + 1).isEmpty());

    // Every entry is shown in the list and belongs to a chapter; picking it
    // shows that chapter's topic, or changes nothing when there is none.
    const int entries = static_cast<int>(help.entries().size());
    FUZZ_CHECK(help.entryChapter(entries) == -1 && help.entryChapter(-1) == -1);
    for (int e = 0; e < entries; ++e) {
        FUZZ_CHECK(shownCleanly(help.entries()[e]) && !help.entries()[e].contains(u'\n'));
        const int chapter = help.entryChapter(e);
        // The list shows the chapter's number first ("3    Title", "3.12    Title").
        const QString label = QString::number(chapter);
        FUZZ_CHECK(help.entries()[e].startsWith(label + QStringLiteral("    "))
                   || help.entries()[e].startsWith(label + QLatin1Char('.')));
        const int before = help.current();
        const bool shown = help.selectEntry(e);
        FUZZ_CHECK(shown == (chapter >= 0 && chapter <= help.topicCount()));
        FUZZ_CHECK(help.current() == (shown ? chapter : before));
        FUZZ_CHECK(help.currentText() == help.topic(help.current()));
    }

    // Back to the first topic and forward to the last, one step at a time.
    const int from = help.current();
    int back = 0;
    while (help.previous())
        ++back;
    FUZZ_CHECK(back == from && help.current() == 0 && !help.canGoBack());
    int forward = 0;
    while (help.next())
        ++forward;
    FUZZ_CHECK(forward == help.topicCount() && help.current() == help.topicCount() && !help.canGoForward());

    // Cleaning a line twice changes nothing more.
    const QString text = QString::fromUtf8(fuzzkit::bytesOf(data, size));
    const QString clean = HelpText::cleanLine(text);
    FUZZ_CHECK(HelpText::cleanLine(clean) == clean);
    return 0;
}
