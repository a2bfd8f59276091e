// The logger in the detector's polling tick.

#include "LoggerKit.h"

#include "device/Detector.h"
#include "logger/LoggerTick.h"

#include <gtest/gtest.h>

using namespace loggertest;

namespace {

// Builds an emulated Gorvane with a logger on a port, opens the link with no pacing and hooks the
// logger into the detector's tick. Members are built in declaration order, so messages exists
// before link takes it, and link exists before detector and logger take it. Reordering the members
// would hand a constructor an unbuilt object.
struct Ticked {
    explicit Ticked(SimLoggerOptions options = Bench::quiet()) : port(SimModel::Gorvane), link(messages)
    {
        // The shared SimLogger is kept so the tests can inspect and steer the emulated logger.
        sim = installSimLogger(port.device(), options);
        link.pacing = 0;
        link.setPort(&port);
        link.setPortName("sim", "sim");
        link.OpenPort();
        installLoggerHooks(detector, logger);
    }
    SimPort port;
    ScriptedMessages messages;
    Link link;
    Detector detector{link};
    Logger logger{link, messages, detector.pending()};
    std::shared_ptr<SimLogger> sim;
};

} // namespace

TEST(Tick, ConnectsRefreshesAndServesClicksOnTheNextTick)
{
    Ticked t;
    // One tick connects to the logger and fills the view from it.
    t.detector.TmrUpdate_Timer();
    ASSERT_TRUE(t.logger.LoggerPresent());
    const LoggerView& v = t.logger.view();
    EXPECT_EQ(v.LblLogVer, "2.1.3");
    EXPECT_EQ(v.LblLogMem, "32K");
    EXPECT_EQ(v.LblLoggerSts.text, "Active");
    EXPECT_FALSE(v.LblClock.isEmpty());

    // Clicks only record; the tick carries them out.
    t.logger.CmdAccess_Click(4); // "Pause"
    t.logger.LPB().set(lpb::THT, 25);
    // QueueLPBWrite returns false when the write is taken into the queue. The logger's memory
    // stays as it was until a tick services the write.
    ASSERT_FALSE(t.logger.QueueLPBWrite(lpb::THT, 1, false));
    t.logger.CmdAccess_Click(2); // "Soft Reset"
    // The Pause button stays disabled while its request waits, and the emulator has seen nothing
    // yet.
    EXPECT_FALSE(v.CmdAccessEnabled[4]);
    EXPECT_FALSE(t.sim->suspended());
    EXPECT_EQ(t.sim->memory(lpb::THT), 10);
    t.detector.TmrUpdate_Timer();
    EXPECT_TRUE(t.sim->suspended());
    EXPECT_EQ(t.sim->memory(lpb::THT), 25);
    EXPECT_EQ(v.CmdAccess[4], "Resume");
    EXPECT_TRUE(v.CmdAccessEnabled[4]);
    EXPECT_EQ(v.LblLoggerSts.text, "Suspended");
    EXPECT_EQ(t.sim->resets(), 0) << "the request waits for the queued write";
    // This second tick carries out the reset.
    t.detector.TmrUpdate_Timer();
    EXPECT_EQ(v.LblAccessSts.text, "Logger reset okay.");

    // Sync Clocks sets the logger's clock to the computer's.
    t.sim->unsetClock(SimClock::now());
    t.logger.CmdAccess_Click(3);
    t.detector.TmrUpdate_Timer();
    EXPECT_EQ(t.sim->dateWordAt(SimClock::now()), dateWord(PackDT(QDateTime::currentDateTime())));
}

TEST(Tick, ConnectionAttemptsStopAfterTenTicksUntilRefresh)
{
    SimLoggerOptions refusing = Bench::quiet();
    refusing.faults = {{SimLoggerCommand::Identify, SimLoggerFaultAction::Fail, 0, 1.0}};
    Ticked t(refusing);
    // Identify fails every time. Twelve ticks are run so that two of them fall after the attempts
    // have stopped.
    for (int i = 0; i < 12; ++i)
        t.detector.TmrUpdate_Timer();
    auto identifies = [&] {
        int n = 0;
        for (const auto& c : t.sim->history())
            n += c.c1 == 7 && c.c2 == 0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(identifies(), 10 * Logger::kConnectTries);
    EXPECT_FALSE(t.logger.view().CmdLoggerEnabled);

    t.sim->clearFaults();
    // Refresh lets the attempts start again, and with the fault cleared the next tick connects.
    t.detector.CmdRefresh_Click();
    t.detector.TmrUpdate_Timer();
    EXPECT_TRUE(t.logger.LoggerPresent());
    EXPECT_TRUE(t.logger.view().CmdLoggerEnabled);

    // A refresh drops the connection at once, before any tick.
    t.detector.CmdRefresh_Click();
    EXPECT_FALSE(t.logger.LoggerPresent());
}
