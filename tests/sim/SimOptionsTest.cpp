// The orvant-sim command line and its fault specs.

#include "sim/SimOptions.h"

#include <gtest/gtest.h>

using namespace orvant;

namespace {

TEST(SimFaultSpec, WellFormedSpecsSelectTheirBytes)
{
    struct Case { const char* spec; SimFaultAction action; SimByteKind kind; int nth; double p; int delayMs; };
    const Case cases[] = {
        {"drop:ack:3", SimFaultAction::Drop, SimByteKind::Ack, 3, 0.0, 600},
        {"corrupt:reply:p0.25", SimFaultAction::Corrupt, SimByteKind::Reply, 0, 0.25, 600},
        {"delay:echo:1:800", SimFaultAction::Delay, SimByteKind::Echo, 1, 0.0, 800},
        {"delay:any:p1", SimFaultAction::Delay, SimByteKind::Any, 0, 1.0, 600},
        {"wrong-ack:2", SimFaultAction::WrongAck, SimByteKind::Ack, 2, 0.0, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const auto f = parseSimFault(QString::fromLatin1(c.spec));
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->action, c.action);
        EXPECT_EQ(f->kind, c.kind);
        EXPECT_EQ(f->nth, c.nth);
        EXPECT_DOUBLE_EQ(f->probability, c.p);
        EXPECT_EQ(f->delay.count(), c.delayMs);
    }
}

TEST(SimFaultSpec, MalformedSpecsAreRefusedWithAReason)
{
    for (const char* spec : {"", "explode:ack:1", "drop:ack", "drop:bits:1", "drop:ack:0", "drop:ack:-2",
                             "drop:ack:p0", "drop:ack:p1.5", "drop:ack:px", "drop:ack:1:5", "delay:echo:1:0",
                             "wrong-ack", "wrong-ack:ack:1", "silent:1"}) {
        SCOPED_TRACE(spec);
        QString why;
        EXPECT_FALSE(parseSimFault(QString::fromLatin1(spec), &why).has_value());
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST(SimArguments, FullCommandLine)
{
    QString error;
    const auto o = parseSimArguments({"--model", "gorvane-early", "--link", "/tmp/orvant-com1", "--baud", "9600",
                                      "--timing", "--fault", "drop:ack:2,silent", "--fault", "wrong-ack:p0.1",
                                      "--over-range", "3"},
                                     &error);
    ASSERT_TRUE(o.has_value()) << qPrintable(error);
    EXPECT_EQ(o->model, SimModel::GorvaneEarly);
    EXPECT_EQ(o->linkPath, QStringLiteral("/tmp/orvant-com1"));
    EXPECT_EQ(o->baud, 9600);
    EXPECT_TRUE(o->timing);
    EXPECT_TRUE(o->silent);
    EXPECT_EQ(o->overRangeEvery, 3);
    ASSERT_EQ(o->faults.size(), 2u);
    EXPECT_EQ(o->faults[0].action, SimFaultAction::Drop);
    EXPECT_EQ(o->faults[1].action, SimFaultAction::WrongAck);

    const auto plain = parseSimArguments({"--model", "echilon"}, &error);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->baud, 2400);
    EXPECT_FALSE(plain->timing);
    EXPECT_FALSE(plain->silent);
    EXPECT_TRUE(plain->linkPath.isEmpty());
}

TEST(SimArguments, BadUsageIsRefused)
{
    const QStringList cases[] = {
        {},
        {"--model"},
        {"--model", "Gorvane"},
        {"--model", "axilon", "--baud", "fast"},
        {"--model", "axilon", "--baud", "0"},
        {"--model", "axilon", "--fault", "bogus"},
        {"--model", "axilon", "--fault"},
        {"--model", "axilon", "--link"},
        {"--model", "axilon", "extra"},
        {"--model", "gorvane", "--over-range", "0"},
        {"--timing"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(qPrintable(args.join(' ')));
        QString error;
        EXPECT_FALSE(parseSimArguments(args, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

} // namespace
