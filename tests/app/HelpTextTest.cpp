/*
 * Checks HelpText, which turns the bytes of a help file into numbered topics plus a list of
 * heading entries, and lets a caller browse them. Most tests parse in-memory bytes through
 * parsed() and then read topics, entries and the current topic, or move with next, previous and
 * selectEntry. Text before the first "[n]" heading is topic 0, each chapter heading opens topic n,
 * and "[n.m]" sections stay inside their chapter's topic. The later tests cover finding orvant.txt
 * among folders in order, reporting a missing or oversized file through RecordedMessages, and
 * checking that the shipped help file parses with every entry leading to its own chapter.
 */
#include "app/HelpText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace orvant;

namespace {

// Each call starts from a fresh, default HelpText, so browsing state such as current() begins at
// topic 0 in every test.
HelpText parsed(const QByteArray& content)
{
    HelpText help;
    help.parse(content);
    return help;
}

// The QFile closes when it goes out of scope, so the bytes are on disk before locate, find or load
// look for them; a failed ASSERT_TRUE only returns from this helper, not from the calling test.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

TEST(HelpText, FirstLineHeadingLeavesTopicZeroEmpty)
{
    // The file uses CRLF line ends, but the expected topic holds only "\n", so each "\r" is
    // dropped.
    const HelpText help = parsed("[1] Introduction\r\nWelcome.\r\n");
    EXPECT_EQ(help.topicCount(), 1);
    EXPECT_EQ(help.topic(0), QString());
    EXPECT_EQ(help.topic(1), QStringLiteral("1     Introduction\nWelcome.\n"));
    EXPECT_EQ(help.entries(), QStringList{QStringLiteral("1     Introduction")});
    // Browsing starts on topic 0 even when that topic is empty.
    EXPECT_EQ(help.current(), 0);
    EXPECT_EQ(help.currentText(), QString());
}

TEST(HelpText, SectionsStayInTheirChapterAndAreIndented)
{
    const HelpText help = parsed("About this file\n"
                                 "[1] Start\n"
                                 "Text one.\n"
                                 "\n"
                                 "\n"
                                 "[2] Connecting\n"
                                 "[2.1] Wiring\n"
                                 "Wire it.\n"
                                 "[2.15] Cables\n"
                                 "[2.0] Again\n");
    // Entries list every heading, sections included, in file order; "[2.0]" is shown with the
    // plain chapter number "2".
    EXPECT_EQ(help.entries(),
              (QStringList{QStringLiteral("1     Start"), QStringLiteral("2     Connecting"),
                           QStringLiteral("2.1         Wiring"), QStringLiteral("2.15          Cables"),
                           QStringLiteral("2     Again")}));
    // "[2.0]" has no fraction, so it opens a topic of its own.
    EXPECT_EQ(help.topicCount(), 3);
    // The line before the first heading becomes topic 0, and its line break is gone because a
    // chapter heading follows it.
    EXPECT_EQ(help.topic(0), QStringLiteral("About this file"));
    // A chapter heading takes the line breaks off the end of the topic before it.
    EXPECT_EQ(help.topic(1), QStringLiteral("1     Start\nText one."));
    // Sections and their text stay in chapter 2's topic, and only the closing line break is taken
    // off before "[2.0]".
    EXPECT_EQ(help.topic(2), QStringLiteral("2     Connecting\n2.1         Wiring\nWire it.\n2.15          Cables"));

    // Navigation runs on a copy, so the const help keeps its parsed topics as the reference; entry
    // 2 is the "2.1" heading.
    HelpText browsing = help;
    EXPECT_TRUE(browsing.selectEntry(2)); // 2.1 shows chapter 2
    EXPECT_EQ(browsing.current(), 2);
    EXPECT_EQ(browsing.currentText(), help.topic(2));
}

TEST(HelpText, HeadingNumberEndsAtTheLastBracket)
{
    struct Case {
        const char* line;
        const char* entry;
        int chapter;
    };
    // Each line is parsed on its own; entryChapter gives the number read from the brackets, 0 for
    // empty ones, and topicCount is 1 for every case.
    const Case cases[] = {
        {"[3 Extra", "3    Extra", 3},            // no "]": the number is one character
        {"[4] Press [Enter]", "4    ", 4},         // the last "]" ends the number
        {"[]Nothing", "0    Nothing", 0},
        {"[12]Twelve", "12    Twelve", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const HelpText help = parsed(QByteArray(c.line) + "\n");
        ASSERT_EQ(help.entries().size(), 1);
        EXPECT_EQ(help.entries()[0], QString::fromLatin1(c.entry));
        EXPECT_EQ(help.entryChapter(0), c.chapter);
        EXPECT_EQ(help.topicCount(), 1);
    }
}

// The file is UTF-8; one saved in Latin-1 or the Windows code page is read too.
// Every printable character is shown as it is; control codes are dropped.
TEST(HelpText, NonAsciiCharactersAreShownAsWritten)
{
    struct Case {
        QByteArray raw;
        const char16_t* shown;
    };
    // Each raw byte sequence must come out as the same text, whatever encoding it was saved in;
    // the expected values are UTF-16 literals.
    const Case cases[] = {
        {"ORVANT\xc2\xae utility", u"ORVANT\u00ae utility"},                  // UTF-8 registered sign
        {"ORVANT\xae utility", u"ORVANT\u00ae utility"},                      // Latin-1
        {"Kelvast\x99 \xa9 2004", u"Kelvast\u2122 \u00a9 2004"},             // the Windows code page
        {"Kelvast\xe2\x84\xa2 \xc2\xa9 2004", u"Kelvast\u2122 \u00a9 2004"},
        {"\x95 dot", u"\u2022 dot"},
        {"\xe2\x80\xa2 dot", u"\u2022 dot"},
        {"caf\xc3\xa9 50\xc2\xb0" "C \xce\xbcg/m\xc2\xb3", u"caf\u00e9 50\u00b0C \u03bcg/m\u00b3"},
        {"Stra\xdf" "e 20\xb0" "C", u"Stra\u00dfe 20\u00b0C"},                   // Latin-1
        {"tab\there\x0c \x7f" "end", u"tab\there end"},                          // control codes go
    };
    for (const Case& c : cases) {
        const QString shown = QString::fromUtf16(c.shown);
        SCOPED_TRACE(shown.toStdString());
        const HelpText help = parsed(c.raw + "\n");
        // With no heading the line lands in topic 0, and it keeps its line break because no
        // chapter heading follows.
        EXPECT_EQ(help.topic(0), shown + u'\n');
    }
    // Headings keep theirs too.
    EXPECT_EQ(parsed("[1] Gorvane\xc2\xae\n").entries(), QStringList{QStringLiteral("1     Gorvane\u00ae")});
}

TEST(HelpText, LinesAfterABulletAreIndentedUntilAnEmptyLine)
{
    const HelpText help = parsed("Steps:\n"
                                 "- first\n"
                                 "continued\n"
                                 "- second\n"
                                 "\n"
                                 "After.\n"
                                 "\xe2\x80\xa2 not a bullet item\n");
    // A "- " line gets two spaces, each later line four, until the empty line ends the list; a
    // line starting with the bullet character gets no indent.
    EXPECT_EQ(help.topic(0), QStringLiteral("Steps:\n"
                                            "  - first\n"
                                            "    continued\n"
                                            "  - second\n"
                                            "\n"
                                            "After.\n"
                                            "\u2022 not a bullet item\n"));
}

TEST(HelpText, PreviousAndNextStopAtTheEnds)
{
    // Two chapters give topics 0 to 2, and browsing covers all three, starting at 0.
    HelpText help = parsed("[1] A\n[2] B\n");
    EXPECT_FALSE(help.canGoBack());
    EXPECT_FALSE(help.previous());
    EXPECT_EQ(help.current(), 0);
    EXPECT_TRUE(help.next());
    EXPECT_TRUE(help.next());
    EXPECT_EQ(help.current(), 2);
    EXPECT_FALSE(help.canGoForward());
    EXPECT_FALSE(help.next());
    EXPECT_EQ(help.current(), 2);
    EXPECT_TRUE(help.previous());
    // From topic 2, previous lands on topic 1, which has no trailing line break because chapter
    // 2's heading followed it.
    EXPECT_EQ(help.currentText(), QStringLiteral("1     A"));
}

TEST(HelpText, EntryOfAChapterWithoutATopicChangesNothing)
{
    // Chapters are expected as 1, 2, 3 …; a chapter 7 as the second chapter
    // has no topic 7.
    HelpText help = parsed("[1] A\n[7] Seven\n");
    // Entry 0 opens chapter 1. Entry 1 names chapter 7, for which no topic exists, so it fails,
    // and index 5 lies past both entries; current stays on 1 either way.
    EXPECT_TRUE(help.selectEntry(0));
    EXPECT_EQ(help.current(), 1);
    EXPECT_FALSE(help.selectEntry(1));
    EXPECT_FALSE(help.selectEntry(5));
    EXPECT_EQ(help.current(), 1);
}

TEST(HelpText, ChaptersPastFiftyAreLeftOut)
{
    // Sixty chapters, each with one section and one body line, so that chapters past kMaxTopic
    // must be dropped.
    QByteArray content = "Preface\n";
    for (int n = 1; n <= 60; ++n) {
        content += "[" + QByteArray::number(n) + "] Chapter " + QByteArray::number(n) + "\n";
        content += "[" + QByteArray::number(n) + ".1] Part\n";
        content += "Body " + QByteArray::number(n) + "\n";
    }
    HelpText help = parsed(content);
    EXPECT_EQ(help.topicCount(), HelpText::kMaxTopic);
    EXPECT_EQ(help.entries().size(), 2 * HelpText::kMaxTopic);
    EXPECT_EQ(help.topic(50), QStringLiteral("50     Chapter 50\n50.1         Part\nBody 50\n"));
    // The bound is inclusive because topics run from 0 up to topicCount.
    for (int i = 0; i <= help.topicCount(); ++i)
        EXPECT_FALSE(help.topic(i).contains(QStringLiteral("Body 51"))) << i;
    // The last entry kept is the section of chapter 50, so it shows topic 50, which is also the
    // last topic next can reach; topic 51 reads as empty.
    EXPECT_TRUE(help.selectEntry(static_cast<int>(help.entries().size()) - 1));
    EXPECT_EQ(help.current(), 50);
    EXPECT_FALSE(help.next());
    EXPECT_EQ(help.topic(51), QString());
}

TEST(HelpText, FileIsLookedForInOrderAndMissingIsReported)
{
    // Folder a holds no orvant.txt, while both b and c do.
    QTemporaryDir a, b, c;
    writeFile(b.filePath(QStringLiteral("orvant.txt")), "[1] B\n");
    writeFile(c.filePath(QStringLiteral("orvant.txt")), "[1] C\n");

    RecordedMessages messages;
    // locate returns the first folder in list order that holds the file, b rather than c, and
    // records no message when it succeeds.
    EXPECT_EQ(HelpText::locate(messages, {a.path(), b.path(), c.path()}), b.filePath(QStringLiteral("orvant.txt")));
    EXPECT_TRUE(messages.texts.isEmpty());

    // With no folder holding the file it returns an empty string and records exactly one message,
    // also kept as a warning.
    EXPECT_EQ(HelpText::locate(messages, {a.path()}), QString());
    ASSERT_EQ(messages.texts.size(), 1);
    // With the exclamation mark, and where to get help instead.
    EXPECT_EQ(messages.warnings, messages.texts);
    EXPECT_EQ(messages.texts[0],
              QStringLiteral("No help available - cannot find file: orvant.txt\n") + HelpText::supportLine());
    EXPECT_TRUE(HelpText::supportLine().contains("www.")) << "the support web site";
    EXPECT_TRUE(HelpText::supportLine().contains("telephone"));

#ifdef Q_OS_UNIX
    // A FIFO by that name is passed over (opening it would block); a file far
    // too large to be help is refused with the limit named.
    ASSERT_EQ(mkfifo(qPrintable(a.filePath(QStringLiteral("orvant.txt"))), 0600), 0);
    // find takes no message list; the FIFO in a is passed over, so b's file is returned.
    EXPECT_EQ(HelpText::find({a.path(), b.path()}), b.filePath(QStringLiteral("orvant.txt")));
    QFile huge(c.filePath(QStringLiteral("orvant.txt")));
    ASSERT_TRUE(huge.open(QIODevice::ReadWrite));
    // Resizing to 2 MiB makes the file exceed the 1 MB limit without writing its content; both
    // locate and load refuse it.
    ASSERT_TRUE(huge.resize(2 * 1024 * 1024));
    huge.close();
    messages.texts.clear();
    EXPECT_EQ(HelpText::locate(messages, {c.path()}), QString());
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains("larger than 1 MB")) << messages.texts[0].toStdString();
    EXPECT_FALSE(HelpText().load(c.filePath(QStringLiteral("orvant.txt"))));
    // Restoring c's file and removing the FIFO leaves a regular file in c and nothing in a for the
    // checks below.
    writeFile(c.filePath(QStringLiteral("orvant.txt")), "[1] C\n");
    QFile::remove(a.filePath(QStringLiteral("orvant.txt")));
#endif

    // The current directory comes first.
    const QString before = QDir::currentPath();
    // The current directory is restored before any ASSERT, since a failing ASSERT returns at once
    // and would leave the process in c; canonical paths make different spellings of one folder
    // compare equal.
    ASSERT_TRUE(QDir::setCurrent(c.path()));
    const QStringList folders = HelpText::searchFolders();
    const QString found = HelpText::find({QDir::currentPath(), b.path()});
    QDir::setCurrent(before);
    ASSERT_FALSE(folders.isEmpty());
    EXPECT_EQ(QDir(folders[0]).canonicalPath(), QDir(c.path()).canonicalPath());
    EXPECT_EQ(QFileInfo(found).canonicalFilePath(), QFileInfo(c.filePath(QStringLiteral("orvant.txt"))).canonicalFilePath());

    HelpText help;
    // a holds no orvant.txt on any platform here, so load fails there, while b's file loads.
    EXPECT_FALSE(help.load(a.filePath(QStringLiteral("orvant.txt"))));
    ASSERT_TRUE(help.load(b.filePath(QStringLiteral("orvant.txt"))));
    EXPECT_EQ(help.entries(), QStringList{QStringLiteral("1     B")});
}

// The help file shipped with the program: chapters numbered 1, 2, 3 … in file
// order, so that every list entry shows its own chapter, and plain ASCII.
TEST(HelpText, ShippedHelpFileIsWellFormed)
{
    // ORVANT_SHIPPED_HELP is a macro holding the path of the shipped file.
    QFile file(QStringLiteral(ORVANT_SHIPPED_HELP));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // Each byte must be a line break or printable ASCII, and a failure reports the byte's value.
    for (const char ch : content)
        ASSERT_TRUE(ch == '\n' || ch == '\r' || (ch >= 32 && ch <= 126)) << int(static_cast<unsigned char>(ch));

    HelpText help = parsed(content);
    // Between 10 topics and kMaxTopic, so no shipped chapter is cut off.
    ASSERT_GE(help.topicCount(), 10);
    ASSERT_LE(help.topicCount(), HelpText::kMaxTopic);
    for (int e = 0; e < help.entries().size(); ++e) {
        SCOPED_TRACE(help.entries()[e].toStdString());
        ASSERT_TRUE(help.selectEntry(e));
        // The shown topic starts with this entry's chapter number followed by four spaces only if
        // chapters are numbered in file order.
        EXPECT_TRUE(help.currentText().startsWith(QString::number(help.entryChapter(e)) + QStringLiteral("    ")));
        EXPECT_TRUE(help.currentText().contains(help.entries()[e]));
    }
}
