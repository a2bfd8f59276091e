/*
 * Tests Config, the table of two-letter keys read from and written to orvant.cfg. Each fixture
 * holds a temporary folder, a RecordedMessages sink whose texts collect what Config would show the
 * user, and a default Config. The tests pin the default file byte for byte, how each line is
 * checked, and how a bad line stops the read. They also cover line endings, refusing anything but
 * a small regular file, saving that leaves the old file whole on failure, and the per-user path.
 */
#include "config/Config.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace orvant;

namespace {

struct ConfigFixture : ::testing::Test {
    QTemporaryDir dir;
    RecordedMessages messages;
    Config config;

    QString path(const QString& name = QStringLiteral("orvant.cfg")) const { return dir.filePath(name); }

    void writeFile(const QByteArray& content, const QString& name = QStringLiteral("orvant.cfg")) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
    }

    QByteArray readFile(const QString& name = QStringLiteral("orvant.cfg")) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Every entry's value as the file would show it.
    static QStringList values(const Config& c)
    {
        QStringList all;
        for (int i = 0; i < Config::kCount; ++i)
            all << c.valueText(i);
        return all;
    }
};

// The exact bytes Write gives for a default Config: 39 key=value lines, each ending in CRLF, in
// table order.
const QByteArray kDefaultFile =
    "CP=1\r\nSP=10\r\nSR=1\r\nSA=1\r\nFU=1\r\nFR=1\r\nFC=1\r\nFT=1\r\nFD=1\r\nFS=1\r\n"
    "FM=0\r\nFN=AXCapture.txt\r\nFX=,\r\nCU=0\r\nCR=1\r\nCC=0\r\nCT=1\r\nMB=F600\r\n"
    "MS=EC00\r\nME=F9FF\r\nPF=Gorvane.hex\r\nDC=2047\r\nDP=Gdycjmuyg\r\nDB=0\r\nLM=0\r\n"
    "LC=1\r\nLX=,\r\nLN=AXLoggerData.txt\r\nLD=1\r\nLT=1\r\nLR=1\r\nLS=1\r\nLL=1\r\n"
    "SF=SensorData.hex\r\nLP=0\r\nLE=0\r\nMC=1\r\nSM=00\r\nCM=0\r\n";

} // namespace

TEST_F(ConfigFixture, DefaultsAreWrittenAsThirtyNineLinesInFileOrder)
{
    ASSERT_TRUE(config.Write(path(), messages));
    EXPECT_EQ(readFile(), kDefaultFile);
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(ConfigFixture, SetDefaultsUndoesEveryChange)
{
    // Defaults are captured before the read, so the comparison after SetDefaults covers number,
    // hex and text entries alike.
    const QStringList defaults = values(config);
    writeFile("CP=4\r\nSM=14\r\nFN=other.txt\r\nDC=5\r\nMB=0100\r\n");
    ASSERT_EQ(config.Read(path(), messages), Config::ReadResult::Read);
    ASSERT_NE(values(config), defaults);
    config.SetDefaults();
    EXPECT_EQ(values(config), defaults);
}

// One line files: whether the line is accepted, and what the entry then holds.
TEST_F(ConfigFixture, EachLineIsCheckedAgainstItsEntry)
{
    struct Case {
        const char* line;
        bool accepted;
        const char* key;
        QVariant value; // int for numbers, QString for texts
    };
    // For a rejected line, value is what the entry holds afterwards, which is its default.
    const Case cases[] = {
        {"cp=3", true, "CP", 3},                 // keys are not case-sensitive
        {"CP=9", false, "CP", 1},
        {"CP=0", false, "CP", 1},
        {"CP:8", true, "CP", 8},                 // the third character is not looked at
        {"CP=2.9", true, "CP", 2},               // integer part
        {"CP= 5", true, "CP", 5},
        {"CP=x", false, "CP", 1},                // no number reads 0
        {"SA=x", true, "SA", 0},
        {"SP=500", true, "SP", 500},
        {"SP=501", false, "SP", 10},
        {"SR=6", true, "SR", 6},
        {"DC=0", true, "DC", 0},
        {"DC=2048", false, "DC", 2047},
        {"DB=2", false, "DB", 0},
        {"MS=EC0", false, "MS", QStringLiteral("EC00")},
        {"MS=ZZZZ", true, "MS", QStringLiteral("ZZZZ")},  // only the length counts
        {"ME=F9FFF", false, "ME", QStringLiteral("F9FF")},
        {"SM=14", true, "SM", 20},               // hexadecimal
        {"SM=1f", true, "SM", 31},
        {"SM=20", false, "SM", 0},
        {"SM=FFFF", true, "SM", -1},             // four digits, top bit set: negative
        {"FN=", false, "FN", QStringLiteral("AXCapture.txt")}, // too short
        {"FN=My Capture.csv", true, "FN", QStringLiteral("My Capture.csv")},
        {"DP=tamarind", true, "DP", QStringLiteral("tamarind")},
        {"FX= ", true, "FX", QStringLiteral(" ")},
        {"QQ=1", false, "CP", 1},                // unknown key
        {"CP", false, "CP", 1},                  // 1 to 3 characters
        {"SA=", false, "SA", 1},                 // even where an empty value would read as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh Config and message sink per case, so each line meets the defaults and only its
        // own message is seen.
        Config fresh;
        RecordedMessages shown;
        writeFile(QByteArray(c.line) + "\r\n");
        const auto result = fresh.Read(path(), shown);
        if (c.accepted) {
            EXPECT_EQ(result, Config::ReadResult::Read);
            EXPECT_TRUE(shown.texts.isEmpty());
        } else {
            EXPECT_EQ(result, Config::ReadResult::Faulty);
            // A rejected line produces exactly one message, built from the line as written.
            EXPECT_EQ(shown.texts, QStringList{Config::errorMessage(QString::fromLatin1(c.line))});
        }
        // The QVariant's type picks the accessor: int cases go through number(), text cases
        // through text().
        if (c.value.typeId() == QMetaType::Int)
            EXPECT_EQ(fresh.number(c.key), c.value.toInt());
        else
            EXPECT_EQ(fresh.text(c.key), c.value.toString());
    }
}

TEST_F(ConfigFixture, BadLineShowsTheLineAndStopsReading)
{
    // SP=20 is read, CP=9 is out of range and stops the read, so SR keeps its default 1 although
    // the file sets 3.
    writeFile("SP=20\r\nCP=9\r\nSR=3\r\n");
    EXPECT_EQ(config.Read(path(), messages), Config::ReadResult::Faulty);
    EXPECT_EQ(messages.texts, QStringList{QStringLiteral("Error in config file: <CP=9>\nRestoring default values.")});
    EXPECT_EQ(config.number("SP"), 20); // before the bad line
    EXPECT_EQ(config.number("CP"), 1);
    EXPECT_EQ(config.number("SR"), 1);  // after it: not read
}

TEST_F(ConfigFixture, BadTwentySecondLineKeepsTheFirstTwentyOne)
{
    // Every line of a full file with a value other than the default, line 22 bad.
    const QByteArray good =
        "CP=2\r\nSP=11\r\nSR=2\r\nSA=0\r\nFU=0\r\nFR=0\r\nFC=0\r\nFT=0\r\nFD=0\r\nFS=0\r\n"
        "FM=1\r\nFN=a.txt\r\nFX=;\r\nCU=1\r\nCR=0\r\nCC=1\r\nCT=0\r\nMB=0100\r\nMS=EC40\r\n"
        "ME=F000\r\nPF=b.hex\r\n";
    const QByteArray rest =
        "DC=4096\r\nDP=x\r\nDB=1\r\nLM=1\r\nLC=0\r\nLX=;\r\nLN=c.txt\r\nLD=0\r\nLT=0\r\nLR=0\r\n"
        "LS=0\r\nLL=0\r\nSF=d.hex\r\nLP=1\r\nLE=1\r\nMC=0\r\nSM=01\r\nCM=1\r\n";
    writeFile(good + rest);

    // reference reads only the 21 good lines, so the check below needs no hand-written expected
    // values.
    Config reference; // what the first 21 lines alone give
    writeFile(good, QStringLiteral("good.cfg"));
    ASSERT_EQ(reference.Read(path(QStringLiteral("good.cfg")), messages), Config::ReadResult::Read);

    EXPECT_EQ(config.Read(path(), messages), Config::ReadResult::Faulty);
    EXPECT_EQ(messages.texts.last(), Config::errorMessage(QStringLiteral("DC=4096")));
    const QStringList got = values(config);
    const QStringList defaults = values(Config());
    for (int i = 0; i < Config::kCount; ++i) {
        SCOPED_TRACE(Config::key(i).toStdString());
        // Entries before index 21 must match reference and differ from the defaults, proving they
        // were read; the rest must still be defaults.
        if (i < 21) {
            EXPECT_EQ(got[i], reference.valueText(i));
            EXPECT_NE(got[i], defaults[i]);
        } else {
            EXPECT_EQ(got[i], defaults[i]);
        }
    }
}

TEST_F(ConfigFixture, EmptyLinesAndLineEndingsDoNotMatter)
{
    // Blank lines with either ending are skipped, and the last line needs no line end.
    writeFile("\r\n\nCP=3\n\r\nSP=12\r\nFN=x y.txt");
    EXPECT_EQ(config.Read(path(), messages), Config::ReadResult::Read);
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_EQ(config.number("CP"), 3);
    EXPECT_EQ(config.number("SP"), 12);
    EXPECT_EQ(config.text("FN"), QStringLiteral("x y.txt"));
}

// Files from old editors end their lines with a lone CR: read whole.
TEST_F(ConfigFixture, LoneCarriageReturnsEndLinesToo)
{
    // Lone CR, CRLF and a doubled CR all end lines; SM=14 reads as hex 20 and DC=5 ends the file
    // with no line end.
    writeFile("CP=3\rSP=12\r\rFN=x.txt\r\nSM=14\rDC=5");
    EXPECT_EQ(config.Read(path(), messages), Config::ReadResult::Read);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
    EXPECT_EQ(config.number("CP"), 3);
    EXPECT_EQ(config.number("SP"), 12);
    EXPECT_EQ(config.text("FN"), QStringLiteral("x.txt"));
    EXPECT_EQ(config.number("SM"), 20);
    EXPECT_EQ(config.number("DC"), 5);

    // A bad line among them names only itself.
    writeFile("CP=4\rCP=9\rSP=13");
    EXPECT_EQ(config.Read(path(), messages), Config::ReadResult::Faulty);
    EXPECT_EQ(messages.texts.last(), Config::errorMessage("CP=9"));
    EXPECT_EQ(config.number("CP"), 4);
    // SP stays 12 from the previous read: Read does not reset the table before reading, and CP=4
    // is kept because it comes before the bad line.
    EXPECT_EQ(config.number("SP"), 12);
}

#ifdef Q_OS_UNIX
// Anything but a regular settings file is refused before it is read: a device
// that never ends, a FIFO that would block, a folder, a file far too large.
TEST_F(ConfigFixture, OnlyARegularFileOfSensibleSizeIsRead)
{
    ASSERT_EQ(mkfifo(qPrintable(path("fifo.cfg")), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", path("zero.cfg")));
    // 65 times 1024 newlines, one KB past the 64 KB limit, though every line would be blank.
    writeFile(QByteArray(65 * 1024, '\n'), "huge.cfg");
    // CP=5 marks the table so each refused read can be seen to leave it untouched.
    config.set("CP", 5);
    const QStringList before = values(config);
    struct Case {
        QString file;
        const char* reason;
    };
    const Case cases[] = {
        {path("zero.cfg"), "not a regular file"},
        {path("fifo.cfg"), "not a regular file"},
        {dir.path(), "not a regular file"},
        {path("huge.cfg"), "larger than 64 KB"},
    };
    for (const Case& c : cases) {
        messages.texts.clear();
        EXPECT_EQ(config.Read(c.file, messages), Config::ReadResult::Refused) << c.file.toStdString();
        ASSERT_EQ(messages.texts.size(), 1);
        EXPECT_EQ(messages.texts[0], Config::refusedMessage(c.file, QLatin1String(c.reason)));
        EXPECT_EQ(values(config), before);
    }
}

// In a folder where no temporary file can be made, a writable orvant.cfg is
// written in place.
TEST_F(ConfigFixture, SavedInAReadOnlyFolderWhenTheFileIsWritable)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to try the folder as another user";
    QTemporaryDir outer;
    const QString folder = outer.filePath("settings");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString file = folder + QStringLiteral("/orvant.cfg");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("CP=2\r\nSP=99\r\nFN=a much longer capture file name than will be written.txt\r\n");
    }
    ASSERT_EQ(chmod(qPrintable(file), 0666), 0);
    // Mode 0555 lets no one create a file beside orvant.cfg, so Write must write the file in
    // place. The outer 0755 lets the other user reach the folder.
    ASSERT_EQ(chmod(qPrintable(folder), 0555), 0); // nobody may add a file here
    ASSERT_EQ(chmod(qPrintable(outer.path()), 0755), 0);
    config.set("CP", 7);

    // As an ordinary user: root would be let into the folder anyway.
    ASSERT_EQ(seteuid(65534), 0);
    const bool written = config.Write(file, messages);
    ASSERT_EQ(seteuid(0), 0);
    // Restores the folder's mode so the temporary folder can be removed afterwards.
    chmod(qPrintable(folder), 0755);

    EXPECT_TRUE(written) << messages.texts.join('|').toStdString();
    EXPECT_TRUE(messages.texts.isEmpty());
    Config back;
    EXPECT_EQ(back.Read(file, messages), Config::ReadResult::Read);
    EXPECT_EQ(values(back), values(config));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The old content was longer, so exactly kCount CRLFs show the file was cut to the new length,
    // not just overwritten at the front.
    EXPECT_EQ(f.readAll().count("\r\n"), Config::kCount) << "the old, longer content is gone";
    // Hidden files are listed too, so a leftover temporary file would show here.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("orvant.cfg")});
}
#endif

TEST_F(ConfigFixture, MissingFileKeepsTheTableAndCanStaySilent)
{
    config.set("CP", 5);
    const QStringList before = values(config);

    EXPECT_EQ(config.Read(path(QStringLiteral("none.cfg")), messages), Config::ReadResult::Missing);
    EXPECT_EQ(messages.texts, QStringList{QStringLiteral("No config file found. Restoring default values.")});
    EXPECT_EQ(values(config), before);

    RecordedMessages quiet;
    // With the third argument false, the missing file is still reported as Missing, but no message
    // is shown.
    EXPECT_EQ(config.Read(path(QStringLiteral("none.cfg")), quiet, false), Config::ReadResult::Missing);
    EXPECT_TRUE(quiet.texts.isEmpty());
}

TEST_F(ConfigFixture, WrittenFileReadsBackTheSameValues)
{
    config.set("CP", 7);
    config.set("SP", 250);
    config.set("SM", 20);
    config.set("DC", 0);
    // A folder part and a non-ASCII character in the name must survive the round trip unchanged.
    config.set("FN", QStringLiteral("Captures/Mess\u00e9 1.csv"));
    config.set("MS", QStringLiteral("EC40"));
    config.PutDriverPath(QStringLiteral("/home/tech/drivers/CO.pch"));
    ASSERT_TRUE(config.Write(path(), messages));
    // SM=20 is written as hex 14.
    EXPECT_TRUE(readFile().contains("\r\nSM=14\r\n"));

    Config back;
    EXPECT_EQ(back.Read(path(), messages), Config::ReadResult::Read);
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_EQ(values(back), values(config));
    EXPECT_EQ(back.number("SM"), 20);
    EXPECT_EQ(back.GetDriverPath(), QStringLiteral("/home/tech/drivers/CO.pch"));

    // Writing again replaces the file rather than adding to it.
    config.set("CP", 2);
    ASSERT_TRUE(config.Write(path(), messages));
    // Exactly kCount line ends after a second Write shows the file was replaced, not appended to.
    EXPECT_EQ(readFile().count("\r\n"), Config::kCount);
    EXPECT_TRUE(readFile().startsWith("CP=2\r\n"));
}

TEST_F(ConfigFixture, WriteIntoAPathThatCannotHoldAFileReports)
{
    // plain is a file, so nothing can be created under it. The one message names the target, and
    // plain keeps its bytes.
    writeFile("not a folder", QStringLiteral("plain"));
    const QString target = path(QStringLiteral("plain/orvant.cfg"));
    EXPECT_FALSE(config.Write(target, messages));
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains(target));
    EXPECT_EQ(readFile(QStringLiteral("plain")), QByteArray("not a folder"));
}

#ifdef Q_OS_UNIX
// A full disk: the file size limit makes the write fail part way, even for root.
TEST_F(ConfigFixture, FailedWriteLeavesTheOldFileAsItWas)
{
    const QByteArray old = "CP=2\r\nSP=99\r\n";
    writeFile(old);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so that writing past the limit returns an error instead of killing the
    // test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 64 bytes is far below the default file's size, so Write fails partway through.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = config.Write(path(), messages);
    // Limit and handler are restored before any assertion, so a failing check cannot leave the
    // process limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains(path()));
    // The old file is byte for byte as before, so the failed Write never touched it.
    EXPECT_EQ(readFile(), old);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("orvant.cfg")});
}
#endif

TEST_F(ConfigFixture, LoggerOptionsGoToTheirKeys)
{
    // Key i is the one LoggerConfig(i, ...) sets. Each case flips its default between 0 and 1 and
    // checks that no other entry moved.
    const char* keys[] = {"LC", "LD", "LR", "LS", "LT", "LL", "LM", "LP", "LE"};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(keys[i]);
        Config c;
        const int before = c.number(keys[i]);
        c.LoggerConfig(i, 1 - before);
        EXPECT_EQ(c.number(keys[i]), 1 - before);
        QStringList expected = values(Config());
        expected[Config::indexOf(keys[i])] = QString::number(1 - before);
        EXPECT_EQ(values(c), expected); // nothing else changed
    }
    const QStringList defaults = values(config);
    // Indices 9 and -1 lie outside the nine logger keys and change nothing.
    config.LoggerConfig(9, 0);
    config.LoggerConfig(-1, 0);
    EXPECT_EQ(values(config), defaults);
}

TEST_F(ConfigFixture, AccessorsKeepNumbersAndTextsApart)
{
    // set refuses a number for a text key, a text for a number key, an unknown key, or a text
    // containing a line break. None of these change the table.
    EXPECT_FALSE(config.set("FN", 3));
    EXPECT_FALSE(config.set("CP", QStringLiteral("3")));
    EXPECT_FALSE(config.set("ZZ", 1));
    EXPECT_FALSE(config.set("FN", QStringLiteral("a\r\nCP=9"))); // would break the file
    EXPECT_EQ(config.text("FN"), QStringLiteral("AXCapture.txt"));
    EXPECT_EQ(config.number("CP"), 1);
    // Reading a key through the other kind's accessor gives 0 or an empty string.
    EXPECT_EQ(config.number("FN"), 0);
    EXPECT_TRUE(config.text("CP").isEmpty());

    // Keys are matched without regard to case in set, as in Read.
    EXPECT_TRUE(config.set("sp", 42));
    EXPECT_EQ(config.number("SP"), 42);

    // collect ignores an empty text, so PF keeps its value; a non-empty text replaces it.
    config.collect("PF", QString());
    EXPECT_EQ(config.text("PF"), QStringLiteral("Gorvane.hex"));
    config.collect("PF", QStringLiteral("new.hex"));
    EXPECT_EQ(config.text("PF"), QStringLiteral("new.hex"));
}

TEST_F(ConfigFixture, MemoryBaseReadsMbAsSixteenBitHex)
{
    // MB is read as a signed 16-bit hex number: F600 is 62976, minus 65536 gives -2560.
    EXPECT_EQ(config.memoryBase(), -2560); // F600
    config.set("MB", QStringLiteral("0100"));
    EXPECT_EQ(config.memoryBase(), 256);
    // An empty MB falls back to the default F600.
    config.set("MB", QString());
    EXPECT_EQ(config.memoryBase(), -2560);
}

// The per-user file: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
TEST(UserConfigPath, FollowsXdgConfigHomeElseTheHomeFolder)
{
    // The environment is saved first and restored at the end, so later tests see the original HOME
    // and XDG_CONFIG_HOME.
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray oldHome = qgetenv("HOME");
    struct Case {
        const char* xdg; // nullptr: unset
        const char* expected;
    };
    // A trailing slash is dropped, and empty, unset or relative values fall back to $HOME/.config.
    const Case cases[] = {
        {"/srv/tech/conf", "/srv/tech/conf/orvant/orvant.cfg"},
        {"/srv/tech/conf/", "/srv/tech/conf/orvant/orvant.cfg"},
        {nullptr, "/home/tech/.config/orvant/orvant.cfg"},
        {"", "/home/tech/.config/orvant/orvant.cfg"},
        {"relative/conf", "/home/tech/.config/orvant/orvant.cfg"},
    };
    qputenv("HOME", "/home/tech");
    for (const Case& c : cases) {
        if (c.xdg)
            qputenv("XDG_CONFIG_HOME", c.xdg);
        else
            qunsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(Config::userConfigPath(), QString::fromLatin1(c.expected)) << (c.xdg ? c.xdg : "(unset)");
    }
    qputenv("HOME", oldHome);
    if (hadXdg)
        qputenv("XDG_CONFIG_HOME", oldXdg);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

TEST_F(ConfigFixture, WriteDefaultsMakesTheFolderAndWritesEveryDefault)
{
    config.set("CP", 5); // the defaults file never holds the caller's table
    const QString target = path(QStringLiteral("conf/orvant/orvant.cfg"));
    // WriteDefaults is static, creates the missing conf/orvant folders, and writes the same bytes
    // as a default Config.
    ASSERT_TRUE(Config::WriteDefaults(target, messages));
    EXPECT_EQ(readFile(QStringLiteral("conf/orvant/orvant.cfg")), kDefaultFile);
    EXPECT_TRUE(messages.texts.isEmpty());

    // A file standing where the folder should be: reported, nothing written.
    writeFile("not a folder", QStringLiteral("plain"));
    EXPECT_FALSE(Config::WriteDefaults(path(QStringLiteral("plain/orvant/orvant.cfg")), messages));
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains(path(QStringLiteral("plain/orvant/orvant.cfg"))));
    EXPECT_EQ(readFile(QStringLiteral("plain")), QByteArray("not a folder"));
}
