/*
 * Drives a Detector against a simulated device through a Bench, one model at a time, and checks
 * what each timer tick reads, shows and counts as a capture. Each test builds a Bench for a
 * SimModel, pokes device memory, sets the data-caching word whose bits pick the reader boxes,
 * calls identify(), then runs TmrUpdate_Timer() or ReadLiveValues(). It then inspects the view,
 * the tap's recorded commands and read addresses, and the hooks. The captureTick and logger hooks
 * let tests see the order of work inside a tick and whether a tick counted as good.
 */
#include "Bench.h"

#include <gtest/gtest.h>

#include <string>

using namespace devtest;

namespace {

// 2047 is 2^11 - 1, so bits 0 through 10 are set: every box from box(0) to box(10) used in these
// tests.
constexpr int kAllBoxes = 2047;

// Bit of data caching box `i`.
constexpr int box(int i)
{
    // For example, box(7) is 128 and box(9) | box(10) is 512 + 1024 = 1536.
    return 1 << i;
}

// True when any recorded command equals {2, 1, 0}, the handshake the Gorvane test expects first;
// an empty command list gives false.
bool sentHandshake(const Bench& b)
{
    for (const auto& c : b.tap.commands)
        if (c == Command{2, 1, 0})
            return true;
    return false;
}

} // namespace

TEST(Live, GorvaneReadingIn16BitsAndItsOutOfRangeMarker)
{
    Bench b(SimModel::Gorvane);
    b.poke(0xF704, 4);    // carbon monoxide
    b.poke(0xF706, 0x20); // 0.1 per reading unit
    b.poke(0xF707, 1);    // PPM
    // Only the reading box is checked, so the tick reads just the pair at 0x9D and 0x9E, as
    // asserted below.
    b.detector.setDataCaching(box(7));
    b.identify();
    int captures = 0;
    b.detector.hooks.captureTick = [&] { ++captures; };

    // 0x00FA is 250 reading units; at 0.1 per unit that gives 25.0, shown as "25.0 PPM CO".
    b.poke(0x9D, 0x00);
    b.poke(0x9E, 0xFA);
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(b.view().LblReading.text, "250 RU");
    EXPECT_EQ(b.view().LblConc.text, "25.0 PPM CO");
    // The Gorvane latches its 16-bit registers on the handshake, sent before the pair.
    ASSERT_FALSE(b.tap.commands.empty());
    EXPECT_EQ(b.tap.commands.front(), (Command{2, 1, 0}));
    EXPECT_EQ(b.readAddresses(), (std::vector<int>{0x9D, 0x9E}));
    // captureTick fires once for each good tick.
    EXPECT_EQ(captures, 1);

    // 65024 is above 65000: not a reading; both labels keep their text and the
    // tick still counts as good.
    b.poke(0x9D, 0xFE);
    b.poke(0x9E, 0x00);
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(b.view().LblReading.text, "250 RU");
    EXPECT_EQ(b.view().LblConc.text, "25.0 PPM CO");
    // The out-of-range tick still counts, so captures goes from 1 to 2.
    EXPECT_EQ(captures, 2);
}

// The resolution comes from its code: 1000 is not read back from "1,000".
TEST(Live, LargeResolutionMultipliesInFull)
{
    Bench b(SimModel::Gorvane);
    b.poke(0xF704, 2);    // methane
    b.poke(0xF706, 0x60); // 1000 per reading unit
    b.poke(0xF707, 1);    // PPM
    b.detector.setDataCaching(box(7));
    b.identify();
    // The label shows the resolution with a thousands separator.
    EXPECT_EQ(b.view().LblRes, "1,000");
    b.poke(0x9D, 0x00);
    // 7 reading units times 1000 gives 7000; the concentration is printed with no separator.
    b.poke(0x9E, 7);
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(b.view().LblConc.text, "7000 PPM CH4");
}

TEST(Live, EchilonShowsItsHumidity)
{
    Bench b(SimModel::Echilon);
    b.detector.setDataCaching(kAllBoxes);
    b.identify();
    // After identification with every box checked, the Echilon shows box 1 and leaves it checked.
    EXPECT_TRUE(b.view().ChkIO[1].visible);
    EXPECT_EQ(b.view().ChkIO[1].value, 1);
    // The humidity byte at 0xA0 is shown as is: 48 gives "48".
    b.poke(0xA0, 48);
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(b.view().LblRH.text, "48");
}

TEST(Live, ReadingOfTheOtherModels)
{
    // pokes are address/value pairs written before the tick, and reads is the exact, ordered list
    // of addresses the tick must read.
    struct Case {
        SimModel sim;
        std::vector<std::pair<int, int>> pokes;
        const char* reading;
        const char* concentration;
        std::vector<int> reads;
    };
    const Case cases[] = {
        // Cyrilon: 16-bit reading elsewhere, no out-of-range test, no handshake.
        {SimModel::Cyrilon, {{0xC7, 0xFE}, {0xC8, 0x01}}, "65025 RU", nullptr, {0xC7, 0xC8}},
        {SimModel::Axilon, {{0x9D, 42}}, "42 RU", nullptr, {0x9D}},
        {SimModel::GorvaneEarly, {{0x9D, 0x01}, {0x9E, 0x00}}, "256 RU", nullptr, {0x9D, 0x9E}},
        {SimModel::Echilon, {{0x9D, 0x00}, {0x9E, 0x07}}, "7 RU", nullptr, {0x9D, 0x9E}},
    };
    for (const auto& c : cases) {
        Bench b(c.sim);
        SCOPED_TRACE(b.sim.device().info().name);
        b.detector.setDataCaching(box(7));
        b.identify();
        for (const auto& [a, v] : c.pokes)
            b.poke(a, v);
        b.detector.TmrUpdate_Timer();
        EXPECT_EQ(b.view().LblReading.text, QLatin1String(c.reading));
        EXPECT_EQ(b.readAddresses(), c.reads);
        // None of these models sends the {2, 1, 0} handshake before its reading.
        EXPECT_FALSE(sentHandshake(b));
        EXPECT_FALSE(b.view().LblConc.text.isEmpty());
    }
}

TEST(Live, ConcentrationFollowsTheCurveOfAnOlderModel)
{
    Bench b(SimModel::Axilon);
    // The pointer at 0xFFFE/0xFFFF is big-endian: high byte times 256 plus low byte gives the base
    // of the table whose entry 7 is poked next.
    const int base = b.peek(0xFFFE) * 256 + b.peek(0xFFFF);
    b.poke(base + 7, 4); // carbon monoxide curve, 2 PPM per reading unit
    b.detector.setDataCaching(box(7));
    b.identify();
    b.poke(0x9D, 21);
    b.detector.TmrUpdate_Timer();
    // 21 reading units times 2 PPM gives 42; the expected text keeps a space after "PPM".
    EXPECT_EQ(b.view().LblConc.text, "42 PPM ");
}

TEST(Live, RawSignalPerModel)
{
    struct Case {
        SimModel sim;
        std::vector<std::pair<int, int>> pokes;
        const char* shown;
    };
    // Inverted models show 255 minus the byte: 0x10 gives 239 and 0x00 gives 255. The Gorvane pair
    // 0x12, 0x34 is 0x1234 = 4660, and GorvaneEarly 0x01, 0x02 is 258. For the capped Cyrilon
    // case, 245 / 13 is 18, so the cap gives 7 x 130 = 910, plus 1 makes 911.
    const Case cases[] = {
        {SimModel::Bexilon, {{0xB6, 0x10}}, "239"},  // inverted
        {SimModel::Dexilon, {{0xB6, 0x00}}, "255"},  // inverted
        {SimModel::Axilon, {{0xB6, 0x10}}, "16"},
        {SimModel::QuorinQdx, {{0xB6, 0x80}}, "128"},
        // Range byte 200: (245 - 200) / 13 = 3 steps of 130, plus the low byte.
        {SimModel::Cyrilon, {{0xCA, 200}, {0xCB, 50}}, "440"},
        // Range byte 250 is above 245: no steps.
        {SimModel::Cyrilon, {{0xCA, 250}, {0xCB, 50}}, "50"},
        // Range byte 0: 18 steps, capped at 7.
        {SimModel::Cyrilon, {{0xCA, 0}, {0xCB, 1}}, "911"},
        {SimModel::Gorvane, {{0xA1, 0x12}, {0xA2, 0x34}}, "4660"},
        {SimModel::Echilon, {{0xA1, 0x00}, {0xA2, 0xFF}}, "255"},
        {SimModel::GorvaneEarly, {{0xAE, 0x01}, {0xAF, 0x02}}, "258"},
    };
    for (const auto& c : cases) {
        Bench b(c.sim);
        SCOPED_TRACE(std::string(b.sim.device().info().name) + " expecting " + c.shown);
        // Only the raw-signal box is checked.
        b.detector.setDataCaching(box(2));
        b.identify();
        for (const auto& [a, v] : c.pokes)
            b.poke(a, v);
        b.detector.TmrUpdate_Timer();
        EXPECT_EQ(b.view().LblRawSig.text, QLatin1String(c.shown));
        // Every poked address must have been read; hex output names the missing one.
        for (const auto& [a, v] : c.pokes)
            EXPECT_TRUE(b.readsAddress(a)) << std::hex << a;
    }
}

TEST(Live, SmallerReadersAndTheirModels)
{
    Bench ax(SimModel::Axilon);
    ax.detector.setDataCaching(kAllBoxes);
    ax.identify();
    ax.poke(0x9F, 75);  // temperature + 50
    ax.poke(0x9E, 99);  // trimpot
    ax.poke(0x9B, 12);  // compensated signal
    ax.poke(0xB8, 201); // DAC feedback
    ax.detector.TmrUpdate_Timer();
    // The temperature byte holds temperature plus 50, so 75 shows as 25.
    EXPECT_EQ(ax.view().LblTemp.text, "25");
    EXPECT_EQ(ax.view().LblPotSpan.text, "99");
    EXPECT_EQ(ax.view().LblCmpSig.text, "12");
    EXPECT_EQ(ax.view().LblDACFB.text, "201");
    EXPECT_FALSE(ax.readsAddress(0xA0)); // no humidity on an Axilon

    Bench bx(SimModel::Bexilon);
    bx.detector.setDataCaching(kAllBoxes);
    bx.identify();
    bx.poke(0xB5, 77);
    bx.detector.TmrUpdate_Timer();
    EXPECT_EQ(bx.view().LblDACFB.text, "77");
    EXPECT_FALSE(bx.readsAddress(0x9E)); // no trimpot on a Bexilon

    Bench ec(SimModel::Echilon);
    ec.detector.setDataCaching(kAllBoxes);
    ec.identify();
    ec.poke(0x9B, 0x03);
    ec.poke(0x9C, 0xE8);
    ec.detector.TmrUpdate_Timer();
    // On the Echilon the compensated signal is two bytes: 0x03E8 is 1000.
    EXPECT_EQ(ec.view().LblCmpSig.text, "1000");

    Bench qdx(SimModel::QuorinQdx);
    // The QuorinQdx reads VTSA from 0x9E and VIS from 0xB8, addresses that the Axilon uses for its
    // trimpot and DAC feedback.
    qdx.detector.setDataCaching(box(9) | box(10));
    qdx.identify();
    qdx.poke(0x9E, 140);
    qdx.poke(0xB8, 21);
    qdx.detector.TmrUpdate_Timer();
    EXPECT_EQ(qdx.view().LblVTSA.text, "140");
    EXPECT_EQ(qdx.view().LblVIS.text, "21");
}

TEST(Live, DeviceStateCaptionAndColour)
{
    struct Case {
        int code;
        const char* caption;
        Rgb back;
    };
    // Codes 0 to 4 each have their own caption and colour; code 5 falls through to "Unknown" on
    // the alarm colour.
    const Case cases[] = {
        {0, "Normal", 0xC0FFC0}, {1, "Error", 0xFFE0C0},   {2, "Warning", 0xFFFFC0},
        {3, "Alarm", 0xFFC0C0},  {4, "Warm Up", 0xC0FFC0}, {5, "Unknown", 0xFFC0C0},
    };
    Bench ax(SimModel::Axilon);
    Bench gv(SimModel::Gorvane);
    for (Bench* b : {&ax, &gv}) {
        b->detector.setDataCaching(box(8));
        b->identify();
    }
    for (const auto& c : cases) {
        // The Gorvane keeps its state at 0xA0, every other model at 0xC5.
        ax.poke(0xC5, c.code);
        gv.poke(0xA0, c.code);
        // 0xEE at 0xC5 would show as "Unknown", so a Gorvane caption that matches proves the state
        // came from 0xA0.
        gv.poke(0xC5, 0xEE);
        for (Bench* b : {&ax, &gv}) {
            b->detector.TmrUpdate_Timer();
            EXPECT_EQ(b->view().LblState.text, QLatin1String(c.caption)) << c.code;
            EXPECT_EQ(b->view().LblState.back, c.back) << c.code;
        }
    }

    // A failed state read: "??" on grey, and the link is reset.
    ax.device().setCommandHandler(0, [](SimDevice&, std::uint8_t, std::uint8_t, SimTime) {
        return std::vector<std::uint8_t>{1, 1};
    });
    int captures = 0;
    ax.detector.hooks.captureTick = [&] { ++captures; };
    ax.detector.TmrUpdate_Timer();
    EXPECT_EQ(ax.view().LblState.text, "??");
    EXPECT_EQ(ax.view().LblState.back, 0xE0E0E0u);
    EXPECT_EQ(ax.view().LblSts, "Error during read");
    // opens counts openings of the link, and the reset after the failure brings it to 1.
    EXPECT_EQ(ax.tap.opens, 1); // the link was reset
    // A tick with a failed read captures nothing.
    EXPECT_EQ(captures, 0);
}

TEST(Live, OverexposureFlag)
{
    Bench b(SimModel::Axilon);
    b.detector.setDataCaching(box(6));
    b.identify();
    // Bit 7 of 0x90 is the flag: 0x80 shows "Y" and enables the reset button, 0x7F shows "N".
    b.poke(0x90, 0x80);
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(b.view().LblODF.text, "Y");
    EXPECT_TRUE(b.view().CmdODResetEnabled);
    b.poke(0x90, 0x7F);
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(b.view().LblODF.text, "N");
    EXPECT_FALSE(b.view().CmdODResetEnabled);
    b.poke(0x90, 0x80);
    // Unchecking box 6 stops the flag read, so the label turns "?" and the tick sends no command
    // at all.
    b.detector.ChkIO_Click(6, false);
    b.tap.commands.clear();
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(b.view().LblODF.text, "?");
    EXPECT_FALSE(b.view().CmdODResetEnabled);
    EXPECT_TRUE(b.tap.commands.empty());

    // Models without the flag never read it.
    Bench cy(SimModel::Cyrilon);
    cy.detector.setDataCaching(box(6));
    cy.identify();
    cy.detector.TmrUpdate_Timer();
    // The Cyrilon has no overexposure flag, so with only box 6 checked its tick sends nothing.
    EXPECT_TRUE(cy.tap.commands.empty());
    EXPECT_FALSE(cy.view().CmdODResetEnabled);
}

TEST(Live, NoBoxCheckedSendsNothingAndStillCaptures)
{
    Bench b(SimModel::Gorvane);
    // A zero caching word turns off every reader, yet the tick still counts as a capture and the
    // status stays "Running".
    b.detector.setDataCaching(0);
    b.identify();
    int captures = 0;
    b.detector.hooks.captureTick = [&] { ++captures; };
    b.detector.TmrUpdate_Timer();
    EXPECT_TRUE(b.tap.commands.empty());
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(b.view().LblSts, "Running");
}

TEST(Live, CachingWordKeepsTheOtherBits)
{
    Bench b(SimModel::QuorinQdx);
    b.detector.setDataCaching(0);
    // Each click changes only its own bit: 10 and 0 stay set, 3 is set then cleared, giving 1024 |
    // 1 = 1025, and no click sends a command.
    b.detector.ChkIO_Click(10, true); // "Enable VIS"
    b.detector.ChkIO_Click(3, true);
    b.detector.ChkIO_Click(0, true);
    b.detector.ChkIO_Click(3, false);
    EXPECT_EQ(b.detector.dataCaching(), box(10) | box(0));
    EXPECT_EQ(b.view().ChkIO[10].value, 1);
    EXPECT_EQ(b.view().ChkIO[3].value, 0);
    EXPECT_TRUE(b.tap.commands.empty());
}

TEST(Live, FailedReadingShowsQuestionMarksAndSkipsTheRest)
{
    Bench b(SimModel::Axilon);
    b.detector.setDataCaching(box(7) | box(8));
    b.identify();
    int captures = 0;
    b.detector.hooks.captureTick = [&] { ++captures; };
    b.device().setCommandHandler(0, [](SimDevice&, std::uint8_t, std::uint8_t, SimTime) {
        return std::vector<std::uint8_t>{7, 7};
    });
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(b.view().LblReading.text, "??");
    EXPECT_EQ(b.view().LblConc.text, "???");
    EXPECT_EQ(b.view().LblSts, "Error during read");
    EXPECT_EQ(b.readAddresses(), std::vector<int>{0x9D}); // the state reader did not run
    EXPECT_EQ(captures, 0);
}

TEST(Live, PauseOffLineAndColours)
{
    Bench b(SimModel::Axilon);
    // Temperature and state are polled; the raw-signal box is unchecked, so its label keeps
    // kNotPolled in every phase below.
    b.detector.setDataCaching(box(0) | box(8));
    b.identify();
    b.detector.TmrUpdate_Timer();
    const DeviceView& v = b.view();
    EXPECT_EQ(v.LblTemp.back, colour::kLive);
    EXPECT_EQ(v.LblRawSig.back, colour::kNotPolled);
    EXPECT_EQ(v.LblClockBack, colour::kLive);

    b.detector.CmdRun_Click();
    EXPECT_EQ(v.CmdRun, "Resume");
    b.detector.view().TxtSet[2].text = "150";
    // The set value is held as a pending Store while paused; the paused tick sends nothing and
    // greys every polled label and the clock.
    b.detector.CmdSet_Click(2); // waits for the resume
    b.tap.commands.clear();
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(v.LblSts, "Paused");
    EXPECT_TRUE(b.tap.commands.empty());
    EXPECT_TRUE(b.detector.pending().isSet(Pending::Store));
    EXPECT_EQ(v.LblTemp.back, colour::kGrey);
    EXPECT_EQ(v.LblState.back, colour::kGrey);
    EXPECT_EQ(v.LblRawSig.back, colour::kNotPolled);
    EXPECT_EQ(v.LblClockBack, colour::kGrey);

    b.detector.CmdRun_Click();
    EXPECT_EQ(v.CmdRun, "Pause");
    // After resuming, the next tick serves the Store with the single write {1, 6, 150} and clears
    // it.
    b.detector.TmrUpdate_Timer();
    EXPECT_FALSE(b.detector.pending().isSet(Pending::Store));
    EXPECT_EQ(b.writes(), (std::vector<Command>{{1, 6, 150}}));
    EXPECT_EQ(v.LblTemp.back, colour::kLive);

    // With the port closed the tick sends nothing, shows "Off-line" and greys the state label.
    b.link.ClosePort();
    b.tap.commands.clear();
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(v.LblSts, "Off-line");
    EXPECT_EQ(v.LblState.back, colour::kGrey);
    EXPECT_TRUE(b.tap.commands.empty());
}

TEST(Live, TickSkipsWhileTheLinkIsHeld)
{
    Bench b(SimModel::Axilon);
    int captures = 0;
    b.detector.hooks.captureTick = [&] { ++captures; };
    {
        // The guard from tryBegin holds the link until the end of this block; meanwhile a tick
        // sends nothing, leaves the static data invalid and captures nothing.
        const auto direct = b.link.tryBegin(); // e.g. programming in progress
        ASSERT_TRUE(static_cast<bool>(direct));
        b.detector.TmrUpdate_Timer();
        EXPECT_TRUE(b.tap.commands.empty());
        EXPECT_FALSE(b.detector.staticValid());
        EXPECT_EQ(captures, 0);
    }
    // Once the guard is gone, the next tick identifies the device and captures.
    b.detector.TmrUpdate_Timer();
    EXPECT_TRUE(b.detector.staticValid());
    EXPECT_EQ(captures, 1);

    // A tick that arrives while a tick is waiting for the device does nothing.
    int nested = 0;
    // On the first command of the outer tick, a nested tick must add no command of its own.
    b.tap.onCommand = [&](const Command&) {
        if (nested++ == 0) {
            const auto before = b.tap.commands.size();
            b.detector.TmrUpdate_Timer();
            EXPECT_EQ(b.tap.commands.size(), before);
        }
    };
    // Caching box 0 makes sure the outer tick sends a command for the hook to catch.
    b.detector.setDataCaching(1);
    b.detector.TmrUpdate_Timer();
    EXPECT_GT(nested, 0);
    EXPECT_EQ(captures, 2);
}

TEST(Live, TickOrderWithLoggerHooks)
{
    Bench b(SimModel::Axilon);
    b.detector.setDataCaching(box(0));
    std::vector<std::string> events;
    auto mark = [&](const std::string& what) {
        // Each event is tagged with how many commands had been sent when it fired.
        events.push_back(what + "@" + std::to_string(b.tap.commands.size()));
    };
    auto& h = b.detector.hooks;
    h.serviceLoggerRequests = [&] { mark("service"); };
    h.initLogger = [&] { mark("init"); };
    h.refreshLoggerStatus = [&] {
        mark("refresh");
        // Raised now, served by the second dispatcher run of this tick.
        b.detector.pending().raise(Pending::SonicDelay);
    };
    h.captureTick = [&] { mark("capture"); };
    h.worker(Pending::AutoSpan) = [&](int) { mark("autospan"); };
    h.worker(Pending::SonicDelay) = [&](int) { mark("sonic"); };
    // AutoSpan is raised before the tick, so the first dispatcher run serves it right after the
    // logger service.
    b.detector.pending().raise(Pending::AutoSpan);
    b.detector.TmrUpdate_Timer();
    // Identification and the temperature read happen between the status refresh
    // and the second dispatcher run.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0], "service@0");
    EXPECT_EQ(events[1], "autospan@0");
    EXPECT_EQ(events[2], "init@0");
    EXPECT_EQ(events[3], "refresh@0");
    const auto at = [](const std::string& e) { return std::stoi(e.substr(e.find('@') + 1)); };
    EXPECT_EQ(events[4].substr(0, events[4].find('@')), "sonic");
    EXPECT_GT(at(events[4]), 0);
    // The capture comes after the second dispatcher run with no command in between, and the last
    // read is the temperature at 0x9F.
    EXPECT_EQ(events[5], "capture@" + std::to_string(at(events[4])));
    EXPECT_EQ(b.readAddresses().back(), 0x9F);
}

TEST(Live, LoggerConnectionAttemptsStopAtTen)
{
    Bench b(SimModel::Axilon);
    int attempts = 0;
    b.detector.hooks.initLogger = [&] { ++attempts; };
    // Twelve ticks, but initLogger is called only for the first ten.
    for (int i = 0; i < 12; ++i)
        b.detector.TmrUpdate_Timer();
    EXPECT_EQ(attempts, 10);
}

TEST(Live, WithALoggerEachReaderGroupRunsEveryThirdTick)
{
    Bench b(SimModel::Axilon);
    bool logger = true;
    b.detector.hooks.loggerPresent = [&] { return logger; };
    // Temperature, reading and state are checked; with a logger each tick runs just one of the
    // three readers.
    b.detector.setDataCaching(box(0) | box(7) | box(8));
    b.identify();
    std::vector<std::vector<int>> perTick;
    for (int i = 0; i < 6; ++i) {
        b.tap.commands.clear();
        b.detector.TmrUpdate_Timer();
        perTick.push_back(b.readAddresses());
    }
    // Phases 1, 2, 0, 1, 2, 0: reading; state; temperature; ...
    const std::vector<std::vector<int>> expected = {{0x9D}, {0xC5}, {0x9F}, {0x9D}, {0xC5}, {0x9F}};
    EXPECT_EQ(perTick, expected);

    // Without the logger every reader runs on every tick.
    logger = false;
    b.tap.commands.clear();
    b.detector.TmrUpdate_Timer();
    // Without the logger one tick reads temperature, reading and state in that order.
    EXPECT_EQ(b.readAddresses(), (std::vector<int>{0x9F, 0x9D, 0xC5}));
}

// The sample holds what this tick read, in the device's units; a channel not
// read (box unchecked, not the model's, dropped) is empty, never 0.
TEST(Live, TypedSampleLeavesUnreadChannelsEmpty)
{
    Bench b(SimModel::Gorvane);
    b.poke(0xF706, 0x20); // 0.1 per reading unit
    b.detector.setDataCaching(box(0) | box(7));
    b.identify();
    // 73 is the stored temperature plus 50, so the sample holds 23.
    b.poke(0x9F, 50 + 23);
    b.poke(0x9D, 0x00);
    b.poke(0x9E, 0xFA);
    // ReadLiveValues returns false when the reads succeed, and true after a failed read, as shown
    // further on.
    ASSERT_FALSE(b.detector.ReadLiveValues());
    const LiveSample& s = b.detector.liveSample();
    EXPECT_EQ(s.temperature, 23);
    EXPECT_EQ(s.reading, 250);
    // 250 reading units at 0.1 per unit gives 25.0.
    EXPECT_EQ(s.concentration, 25.0);
    EXPECT_FALSE(s.rawSignal.has_value()); // box unchecked
    EXPECT_FALSE(s.humidity.has_value());  // not the Gorvane's
    EXPECT_FALSE(s.stateCode.has_value());
    EXPECT_TRUE(s.time.isValid());
    EXPECT_EQ(b.view().LblTemp.text, "23");

    // An out-of-range marker: no reading in the sample, the label keeps its text.
    b.poke(0x9D, 0xFE);
    b.poke(0x9E, 0x00);
    ASSERT_FALSE(b.detector.ReadLiveValues());
    EXPECT_FALSE(b.detector.liveSample().reading.has_value());
    EXPECT_FALSE(b.detector.liveSample().concentration.has_value());
    EXPECT_TRUE(b.detector.liveSample().readingDropped);
    EXPECT_EQ(b.view().LblReading.text, "250 RU");
}

TEST(Live, TypedStateAndFailedRead)
{
    struct Case {
        int code;
        DeviceState state;
        const char* caption;
    };
    const Case cases[] = {{0, DeviceState::Normal, "Normal"}, {3, DeviceState::Alarm, "Alarm"},
                          {4, DeviceState::WarmUp, "Warm Up"}, {9, DeviceState::Unknown, "Unknown"}};
    for (const Case& c : cases) {
        Bench b(SimModel::Axilon);
        b.detector.setDataCaching(box(8));
        b.identify();
        b.poke(0xC5, c.code);
        ASSERT_FALSE(b.detector.ReadLiveValues());
        EXPECT_EQ(b.detector.liveSample().state(), c.state) << c.code;
        EXPECT_EQ(b.view().LblState.text, QLatin1String(c.caption));
    }
    // A failed read leaves the channel empty and the label "??".
    Bench b(SimModel::Axilon);
    b.detector.setDataCaching(box(0));
    b.identify();
    b.device().setCommandHandler(0, [](SimDevice&, std::uint8_t, std::uint8_t, SimTime) {
        // A {0x10, 0x10} reply makes the temperature read fail; both the sample and the shown
        // values lose the temperature.
        return std::vector<std::uint8_t>{0x10, 0x10};
    });
    EXPECT_TRUE(b.detector.ReadLiveValues());
    EXPECT_FALSE(b.detector.liveSample().temperature.has_value());
    EXPECT_FALSE(b.detector.shownValues().temperature.has_value());
    EXPECT_EQ(b.view().LblTemp.text, "??");
}
