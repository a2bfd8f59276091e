// How orvant-cli splits its command line: the program's options, the command,
// the command's options and words, wherever each stands.

#include "cli/Cli.h"
#include "cli/CliMulti.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvant::cli;

namespace {

// Holds everything parseArguments fills in, together with its result.
struct Parsed {
    bool ok = false;
    Options options;
    Args args;
    const CommandSpec* command = nullptr;
};

// The program name is put first because parseArguments takes the whole argument list, name
// included.
Parsed parse(const QStringList& words)
{
    Parsed p;
    p.ok = parseArguments(QStringList{"orvant-cli"} + words, p.options, p.args, p.command);
    return p;
}

TEST(CliArgs, OptionsStandAnywhereAndWordsKeepTheirOrder)
{
    // Options before and after the command, an "=value" form, and a repeated --port that collects
    // both paths in order.
    const Parsed p = parse({"--json", "live", "--samples=3", "--port", "/dev/a", "--yes", "--port", "/dev/b"});
    ASSERT_TRUE(p.ok);
    ASSERT_NE(p.command, nullptr);
    EXPECT_EQ(p.command->name, "live");
    EXPECT_TRUE(p.options.json);
    EXPECT_TRUE(p.options.yes);
    EXPECT_EQ(p.options.ports, (QStringList{"/dev/a", "/dev/b"}));
    EXPECT_EQ(p.args.value("samples"), "3");
    // Option values are consumed, so no word is left over.
    EXPECT_TRUE(p.args.positional.isEmpty());

    // After "--" everything is a word, a negative number among them.
    const Parsed words = parse({"peek", "--", "-5", "--json"});
    ASSERT_TRUE(words.ok);
    EXPECT_EQ(words.args.positional, (QStringList{"-5", "--json"}));
    EXPECT_FALSE(words.options.json);
    // Even without "--", "-5" after the command is taken as a word.
    EXPECT_EQ(parse({"peek", "-5"}).args.positional, QStringList{"-5"});

    QTemporaryDir dir;
    // --config needs an existing file, so an empty one is created.
    QFile cfg(dir.filePath("bench.cfg"));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    cfg.close();
    const Parsed config = parse({"ports", "--config", cfg.fileName()});
    EXPECT_TRUE(config.ok);
    EXPECT_TRUE(config.options.configGiven);
    EXPECT_EQ(config.options.config, cfg.fileName());
}

TEST(CliArgs, HelpAndVersionEndTheLineWhereTheyStand)
{
    // --help or -h ends parsing where it stands, so an unknown option after it or an unknown
    // command before it does not make the line fail.
    for (const QStringList& line : {QStringList{"-h"}, QStringList{"peek", "--help", "--bogus"},
                                    QStringList{"--json", "nonsense", "-h"}}) {
        const Parsed p = parse(line);
        EXPECT_TRUE(p.ok) << line.join(' ').toStdString();
        EXPECT_EQ(p.options.command, QStringList{"--help"}) << line.join(' ').toStdString();
    }
    const Parsed v = parse({"--version"});
    EXPECT_TRUE(v.ok);
    EXPECT_EQ(v.options.command, QStringList{"--version"});
    EXPECT_FALSE(parse({"--bogus", "--help"}).ok) << "an unknown option before --help is still an error";
}

TEST(CliArgs, BadUsageIsRefused)
{
    QStringList many;
    // From 0 to kMaxPorts inclusive gives kMaxPorts + 1 distinct ports, one more than allowed.
    for (int i = 0; i <= kMaxPorts; ++i)
        many << "--port" << QStringLiteral("/dev/p%1").arg(i);
    struct Case {
        QStringList line;
        const char* named; // what the usage error says
    };
    const Case cases[] = {
        {{}, "a command is needed"},
        {{"--json"}, "a command is needed"},
        {{"nonsense"}, "unknown command nonsense"},
        {{"peek", "-x"}, "unknown option -x"},
        {{"peek", "--yes=1"}, "--yes takes no value"},
        {{"live", "--samples"}, "--samples needs a value (N)"},
        {{"peek", "FFFE", "--samples", "3"}, "peek does not take --samples"},
        {{"--port", "", "peek", "FFFE"}, "--port: the device path is empty"},
        {{"--port", "/dev/a", "--port", "/dev/a", "peek", "FFFE"}, "--port /dev/a given twice"},
        {many + QStringList{"peek", "FFFE"}, "at most 32 ports at once"},
        {{"--port", "/dev/a", "--simulate", "axilon", "peek", "FFFE"}, "--port and --simulate exclude each other"},
        {{"--simulate", "nonesuch", "peek", "FFFE"}, "--simulate: unknown model nonesuch"},
        {{"--config", "/nonexistent/orvant.cfg", "peek", "FFFE"}, "--config: no such file: /nonexistent/orvant.cfg"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(parse(c.line).ok) << c.line.join(' ').toStdString();
        // lastComplaint holds the usage error of the last failed parse.
        EXPECT_TRUE(lastComplaint().contains(QLatin1String(c.named))) << lastComplaint().toStdString();
    }
    // Dropping the last path and its "--port" leaves exactly kMaxPorts ports, which must be
    // accepted.
    many.removeLast();
    many.removeLast();
    EXPECT_TRUE(parse(many + QStringList{"peek", "FFFE"}).ok) << "the most ports at once";
}

} // namespace
