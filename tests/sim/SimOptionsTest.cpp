// The orvant-sim command line and its fault specs.

#include "sim/SimOptions.h"

#include <gtest/gtest.h>

using namespace orvant;

namespace {

// Each spec is action:kind:count or action:kind:pProbability. A count leaves the probability at 0,
// and a p-form leaves nth at 0. A delay that is not written out comes back as 600 ms, so only the
// delay spec with a fourth field gives 800. wrong-ack takes just a count and always targets
// acknowledgements.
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
        // SCOPED_TRACE attaches the spec text to any failure inside the loop, so a failing row can
        // be told apart from the others.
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
    // Refused here: empty text, an unknown action or kind, a missing count, counts of zero or
    // below, and probabilities outside the range that accepts p0.25 and p1, so p0 and p1.5 fail
    // and px is no number. Also refused: a fourth field on anything but delay, a zero delay,
    // wrong-ack without a count or with a kind, and silent with any argument.
    for (const char* spec : {"", "explode:ack:1", "drop:ack", "drop:bits:1", "drop:ack:0", "drop:ack:-2",
                             "drop:ack:p0", "drop:ack:p1.5", "drop:ack:px", "drop:ack:1:5", "delay:echo:1:0",
                             "wrong-ack", "wrong-ack:ack:1", "silent:1"}) {
        SCOPED_TRACE(spec);
        QString why;
        EXPECT_FALSE(parseSimFault(QString::fromLatin1(spec), &why).has_value());
        // A refusal must fill in the reason as well as return an empty optional.
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST(SimArguments, FullCommandLine)
{
    QString error;
    // An option takes its value either as the next word or after '='. --fault may repeat and may
    // hold comma-separated specs. The word silent inside a spec list sets the silent flag instead
    // of adding a fault, which is why three specs leave two faults.
    const auto o = parseSimArguments({"--fault", "drop:ack:2,silent", "--model", "gorvane-early", "--link=/tmp/orvant-com1",
                                      "--baud", "9600", "--timing", "--fault=wrong-ack:p0.1", "--over-range=3",
                                      "--latency=16"},
                                     &error);
    ASSERT_TRUE(o.has_value()) << qPrintable(error);
    EXPECT_EQ(o->model, SimModel::GorvaneEarly);
    EXPECT_EQ(o->linkPath, QStringLiteral("/tmp/orvant-com1"));
    EXPECT_EQ(o->baud, 9600);
    EXPECT_TRUE(o->timing);
    EXPECT_EQ(o->latencyMs, 16);
    EXPECT_TRUE(o->silent);
    EXPECT_EQ(o->overRangeEvery, 3);
    ASSERT_EQ(o->faults.size(), 2u);
    EXPECT_EQ(o->faults[0].action, SimFaultAction::Drop);
    EXPECT_EQ(o->faults[1].action, SimFaultAction::WrongAck);

    // With only --model given, the parsed defaults are 2400 baud, no timing, zero latency, not
    // silent, and neither a link nor a serial path.
    const auto plain = parseSimArguments({"--model=echilon"}, &error);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->baud, 2400);
    EXPECT_FALSE(plain->timing);
    EXPECT_EQ(plain->latencyMs, 0);
    EXPECT_FALSE(plain->silent);
    EXPECT_TRUE(plain->linkPath.isEmpty());
    EXPECT_TRUE(plain->serialPath.isEmpty());

    const auto serial = parseSimArguments({"--serial", "/dev/ttyUSB0", "--model", "gorvane", "--baud=19200"}, &error);
    ASSERT_TRUE(serial.has_value()) << qPrintable(error);
    EXPECT_EQ(serial->serialPath, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(serial->baud, 19200);

    const auto logger = parseSimArguments({"--model", "gorvane", "--logger-buffer", "circular", "--logger-fault",
                                           "cells:flip:2,next:flip:p0.5"},
                                          &error);
    ASSERT_TRUE(logger.has_value()) << qPrintable(error);
    // circular is stored as buffer type 1. Logger faults use command:action:count or
    // command:action:pProbability, in the same shape as the byte faults.
    EXPECT_EQ(logger->logger.bufferType, 1);
    ASSERT_EQ(logger->logger.faults.size(), 2u);
    EXPECT_EQ(logger->logger.faults[0].command, SimLoggerCommand::Cells);
    EXPECT_EQ(logger->logger.faults[0].action, SimLoggerFaultAction::Flip);
    EXPECT_EQ(logger->logger.faults[0].nth, 2);
    EXPECT_EQ(logger->logger.faults[1].command, SimLoggerCommand::Next);
    EXPECT_DOUBLE_EQ(logger->logger.faults[1].probability, 0.5);

    // --version is accepted without the --model that every other command line here needs, and
    // --help parses alongside a model.
    EXPECT_TRUE(parseSimArguments({"--version"}, &error)->version);
    EXPECT_TRUE(parseSimArguments({"--model", "axilon", "--help"}, &error)->help);
}

// Every refusal is one line that names the word at fault.
TEST(SimArguments, BadUsageIsRefusedNamingTheWord)
{
    // named is a fragment that the error text must contain: a bare option name, the option with
    // its dashes, or the offending word in single quotes.
    struct Case {
        QStringList args;
        const char* named;
    };
    // The rows show the rules. --model is required, and model names are case-sensitive. Baud must
    // be a positive plain number without a sign, and a serial port refuses 2500 where 19200
    // passes. --link and --serial exclude each other, and --over-range must be above zero. Latency
    // is refused at -1, 256 and 4ms while 16 passes. A flag such as --timing refuses an '=' value,
    // and a stray word or unknown option is named back.
    const Case cases[] = {
        {{}, "--model"},
        {{"--model"}, "model"},
        {{"--model", "Gorvane"}, "'Gorvane'"},
        {{"--model", "axilon", "--baud", "fast"}, "'fast'"},
        {{"--model", "axilon", "--baud", "0"}, "'0'"},
        {{"--model", "axilon", "--baud=+2400"}, "'+2400'"},
        {{"--model", "axilon", "--fault", "bogus"}, "'bogus'"},
        {{"--model", "axilon", "--fault"}, "fault"},
        {{"--model", "axilon", "--link"}, "link"},
        {{"--model", "axilon", "--link="}, "--link"},
        {{"--model", "axilon", "--serial"}, "--serial"},
        {{"--model", "axilon", "extra"}, "'extra'"},
        {{"--model", "axilon", "--frobnicate"}, "'--frobnicate'"},
        {{"--model=axilon", "--timing=yes"}, "--timing takes no value ('yes')"},
        {{"--model", "axilon", "--link", "/tmp/a", "--serial", "/dev/ttyS0"}, "--serial"},
        {{"--model", "axilon", "--serial", "/dev/ttyS0", "--baud", "2500"}, "2500"},
        {{"--model", "gorvane", "--over-range", "0"}, "--over-range"},
        {{"--model", "axilon", "--latency", "256"}, "'256'"},
        {{"--model", "axilon", "--latency=-1"}, "'-1'"},
        {{"--model", "axilon", "--latency", "4ms"}, "'4ms'"},
        {{"--model", "axilon", "--latency"}, "--latency"},
        {{"--timing"}, "--model"},
        {{"--model", "gorvane", "--logger-buffer", "ring"}, "--logger-buffer"},
        {{"--model", "gorvane", "--logger-fault", "cells:twist:1"}, "'twist'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.args.join(' ')));
        QString error;
        EXPECT_FALSE(parseSimArguments(c.args, &error).has_value());
        EXPECT_TRUE(error.contains(QLatin1String(c.named))) << qPrintable(error);
        // Every refusal must fit on one line, so the message carries no newline.
        EXPECT_FALSE(error.contains(QLatin1Char('\n'))) << qPrintable(error);
    }
}

} // namespace
