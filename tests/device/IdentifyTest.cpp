/*
 * Checks how the Detector identifies each emulated detector model and fills its DeviceView:
 * labels, visible boxes, menu buttons, part numbers and the typed Identification. Each test builds
 * a Bench, pokes emulator memory to set registers, calls IdentifyDevice, identify or the update
 * timer, then compares view labels with the addresses the tap recorded. Line faults come from
 * replacing the emulator's handler for command 0, whose good reply is a value and its complement
 * 255 − v, or from a one-shot fault armed in the tap's onCommand hook as a chosen read goes out.
 * IdentifyDevice returns false whenever identification completes, even with unread sensor texts,
 * hence the ASSERT_FALSE calls.
 */
#include "Bench.h"

#include "device/CodeTables.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace devtest;

namespace {

// Packs the visibility of eight check boxes into a byte, box i as bit i; boxes 0 and 2 visible
// give 5. The expected masks in the tables are written this way.
int visibleBits(const std::array<CheckBox, 8>& boxes)
{
    int bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= boxes[static_cast<std::size_t>(i)].visible ? 1 << i : 0;
    return bits;
}

// Same packing for the eleven data-caching boxes, so 2047 means every box is offered.
int visibleCaching(const DeviceView& v)
{
    int bits = 0;
    for (int i = 0; i < 11; ++i)
        bits |= v.ChkIO[static_cast<std::size_t>(i)].visible ? 1 << i : 0;
    return bits;
}

} // namespace

TEST(Identify, EveryModelCode)
{
    // One row per emulated model: what the window should show once that model is identified.
    struct Case {
        SimModel sim;
        const char* device;
        double code;
        int chartScale;
        int caching; // boxes offered
        int cVisible, e1Visible, e2Visible;
        SpecPanel panel;
        bool prog, spec; // menu buttons 4 and 5
        const char* alarmTip;
        const char* pnStart;
    };
    // The Dexilon, early Gorvane, Quorin QDX and unknown model get no part number; only the
    // Gorvane enables the program button, and only the Gorvane, QDX and Echilon enable the spec
    // button.
    const Case cases[] = {
        {SimModel::Axilon, "Axilon", 5, 1, 509, 0x7D, 0xFE, 0x60, SpecPanel::None, false, false, "2-200 (decimal)", " AX-"},
        {SimModel::Bexilon, "Bexilon", 6, 1, 493, 0x4D, 0xCA, 0x63, SpecPanel::None, false, false, "2-200 (decimal)", " BX-"},
        {SimModel::Dexilon, "Dexilon", 11, 1, 461, 0x41, 0x00, 0x60, SpecPanel::None, false, false, "2-200 (decimal)",
         "(Undefined device)"},
        {SimModel::Cyrilon, "Cyrilon", 129, 4, 413, 0x81, 0x20, 0x00, SpecPanel::None, false, false, "1-255 (decimal)", " CY-"},
        {SimModel::Gorvane, "Gorvane", 8, 4, 461, 0xFD, 0xDE, 0x7F, SpecPanel::Gorvane, true, true, "1-255 (decimal)", " GV-"},
        {SimModel::GorvaneEarly, "Gorvane", 0.8, 4, 2047, 0x41, 0x00, 0x60, SpecPanel::None, false, false, "2-200 (decimal)",
         "(Undefined device)"},
        {SimModel::QuorinQdx, "Quorin QDX", 132, 1, 1997, 0x00, 0x00, 0x60, SpecPanel::QDX, false, true, "2-250 (decimal)",
         "(Undefined device)"},
        // The Echilon alone offers the humidity box.
        {SimModel::Echilon, "Echilon", 9, 4, 463, 0xFD, 0xDE, 0x1F, SpecPanel::Sonic, false, true, "1-255 (decimal)", " GV-"},
        {SimModel::Unknown, "(Unknown)", 77, 1, 2047, 0x41, 0x00, 0x60, SpecPanel::None, false, false, "2-200 (decimal)",
         "(Undefined device)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device + std::string(" ") + std::to_string(c.code));
        Bench b(c.sim);
        // Asks for all eleven caching boxes first, so the caching word after identification shows
        // which bits the model lets through.
        b.detector.setDataCaching(2047);
        ASSERT_FALSE(b.detector.IdentifyDevice());
        const DeviceView& v = b.view();
        EXPECT_TRUE(b.detector.staticValid());
        EXPECT_EQ(v.LblDevice, QLatin1String(c.device));
        EXPECT_EQ(b.detector.modelCodeNumber(), c.code);
        EXPECT_EQ(b.detector.GetChartRes(), c.chartScale);
        // The top graticule label scales with the chart resolution: 200 × 4 = 800 on the models
        // with scale 4.
        EXPECT_EQ(v.LblYGrat[1], QString::number(200 * c.chartScale));
        EXPECT_EQ(v.LblYGrat[5], "0");
        EXPECT_EQ(visibleCaching(v), c.caching);
        // Boxes the model does not offer are unchecked, so the word saved drops them.
        EXPECT_EQ(b.detector.dataCaching(), c.caching);
        EXPECT_EQ(visibleBits(v.ChkCFG), c.cVisible);
        EXPECT_EQ(visibleBits(v.ChkEN1), c.e1Visible);
        EXPECT_EQ(visibleBits(v.ChkEN2), c.e2Visible);
        EXPECT_EQ(v.specPanel, c.panel);
        EXPECT_EQ(v.CmdMenuEnabled[4], c.prog);
        EXPECT_EQ(v.CmdMenuEnabled[5], c.spec);
        EXPECT_TRUE(v.CmdChartEnabled);
        EXPECT_EQ(v.TxtSet[2].toolTip, QLatin1String(c.alarmTip));
        EXPECT_TRUE(v.LblPN.startsWith(QLatin1String(c.pnStart))) << v.LblPN.toStdString();
        // The identification block is found through the pointer, wherever it is.
        const int base = b.peek(0xFFFE) * 256 + b.peek(0xFFFF);
        EXPECT_EQ(b.detector.identificationBase(), base);
        // A read at base + 2 shows the detector followed the pointer rather than using a fixed
        // address.
        EXPECT_TRUE(b.readsAddress(base + 2));
        // An empty status line: no error was reported during identification.
        EXPECT_EQ(v.LblSts, "");
    }
}

TEST(Identify, BlockPointerVersionAndChecksums)
{
    Bench b(SimModel::Axilon);
    // Moves the identification block to 0xF600 and fills base + 2 to base + 6; the byte at base +
    // 2 keeps the Axilon's model code 5, so the device label stays Axilon.
    b.poke(0xFFFE, 0xF6);
    b.poke(0xFFFF, 0x00);
    b.poke(0xF602, 5);
    b.poke(0xF603, 1);
    b.poke(0xF604, 0x71);
    // Bytes base + 5 and base + 6 form the code checksum, high byte first: 0x12 and 0xAB show as
    // 12AB.
    b.poke(0xF605, 0x12);
    b.poke(0xF606, 0xAB);
    // 0x8F is read as the data checksum, shown as two hex digits.
    b.poke(0x8F, 0x0F);
    ASSERT_FALSE(b.detector.IdentifyDevice());
    EXPECT_EQ(b.detector.identificationBase(), 0xF600);
    EXPECT_TRUE(b.readsAddress(0xF602));
    EXPECT_EQ(b.view().LblDevice, "Axilon");
    EXPECT_EQ(b.view().LblVer, "1.7.1");
    EXPECT_EQ(b.view().LblFwCRC, "12AB");
    EXPECT_EQ(b.view().LBLCfgCRC, "0F");
}

TEST(Identify, AxilonStaticValuesAndPartNumber)
{
    Bench b(SimModel::Axilon);
    const int base = b.peek(0xFFFE) * 256 + b.peek(0xFFFF);
    b.poke(base + 7, 2); // methane curve
    b.poke(0x8C, 0xC4);  // C mask
    b.poke(0x8D, 17);    // zero
    b.poke(0x8E, 123);   // span
    b.poke(0x90, 0x00);  // E2 mask
    b.poke(0x91, 40);    // warning
    b.poke(0x92, 250);   // alarm
    b.poke(0x93, 0x58);  // E1 mask
    b.poke(0xC1, 33);    // comms resolution
    ASSERT_FALSE(b.detector.IdentifyDevice());
    const DeviceView& v = b.view();
    // The part number is built from the registers poked above, so a change to any of them changes
    // this string.
    EXPECT_EQ(v.LblPN, " AX-GM-250D-40A-C0-O1-R2-S?-E1-X0-I?-P?");
    EXPECT_EQ(v.LblGasCurve, "Methane");
    EXPECT_EQ(v.LblRes, "100");
    EXPECT_EQ(v.LblRange, "25000");
    EXPECT_EQ(v.LblUnits, "PPM");
    EXPECT_EQ(v.LblSCIRes, "33");
    // LblSet order: zero, span, alarm, warning, then the C, E1 and E2 masks in hex; the last two
    // entries are empty on the Axilon.
    const std::array<QString, 9> labels = {"17", "123", "250", "40", "C4", "58", "00", "", ""};
    EXPECT_EQ(v.LblSet, labels);
    // The boxes mirror the mask bits: 0xC4 sets bits 2, 6 and 7 of the C mask, and 0x58 sets bit 3
    // but not bit 5 of E1.
    EXPECT_EQ(v.ChkCFG[2].value, 1);
    EXPECT_EQ(v.ChkCFG[6].value, 1);
    EXPECT_EQ(v.ChkCFG[7].value, 1);
    EXPECT_EQ(v.ChkCFG[0].value, 0);
    EXPECT_EQ(v.ChkEN1[3].value, 1);
    EXPECT_EQ(v.ChkEN1[5].value, 0);
    // The alarm value is the raw register, 250.
    EXPECT_EQ(b.detector.GetAlarmValue(), 250);
    EXPECT_EQ(v.TxtSet[0].toolTip, "0-50 (decimal)");
    EXPECT_EQ(v.TxtSet[3].toolTip, "20-80 (decimal)");
    // The guard raised while the mask boxes load is down again once identification ends.
    EXPECT_FALSE(b.detector.guardFlag());
}

TEST(Identify, CyrilonAndBexilonPartNumbers)
{
    Bench cy(SimModel::Cyrilon);
    cy.poke(0x93, 0xFF); // every E1 bit: the Cyrilon still shows output 5 and no letters
    ASSERT_FALSE(cy.detector.IdentifyDevice());
    EXPECT_TRUE(cy.view().LblPN.contains("-O5-")) << cy.view().LblPN.toStdString();
    // The pattern pins the model prefix, the C2 field and the digit counts of the two number
    // fields, without fixing the gas letter.
    EXPECT_TRUE(cy.view().LblPN.contains(QRegularExpression("^ CY-G.-\\d{3}-\\d{2}-C2-"))) << cy.view().LblPN.toStdString();

    Bench bx(SimModel::Bexilon);
    const int base = bx.peek(0xFFFE) * 256 + bx.peek(0xFFFF);
    bx.poke(base + 7, 4);
    bx.poke(0x8C, 0x44);
    bx.poke(0x93, 0x0A);
    bx.poke(0x90, 0x21);
    bx.poke(0x92, 150);
    bx.poke(0x91, 50);
    ASSERT_FALSE(bx.detector.IdentifyDevice());
    EXPECT_EQ(bx.view().LblPN, " BX-GC-150B-50B-O6-H0-E1-X2-I?-K?");
    // Carbon monoxide at a Bexilon's quarter-step resolution.
    EXPECT_EQ(bx.view().LblRes, "8");
}

TEST(Identify, GorvaneReadsItsDriverBlockAndClockAdjustment)
{
    Bench b(SimModel::Gorvane);
    b.poke(0xF703, 2);    // electrochemical
    b.poke(0xF704, 4);    // carbon monoxide
    b.poke(0xF705, 0x63); // range 2,500
    b.poke(0xF706, 0x20); // resolution 0.1
    b.poke(0xF707, 1);    // PPM
    b.poke(0x8C, 0x95);
    b.poke(0x93, 0x5A);
    b.poke(0x90, 0x13);
    b.poke(0x92, 250);
    b.poke(0x91, 40);
    b.poke(0x9A, 0x7D); // clock adjustment
    b.poke(0xCC, 128);  // comms resolution, where the Gorvane keeps it
    // 0xC1 holds 99 so the label's 128 proves the Gorvane takes its comms resolution from 0xCC,
    // not from the older models' register.
    b.poke(0xC1, 99);
    // The access code decides the driver and upload buttons; the capitalised code below leaves
    // both disabled, so the comparison tells case apart.
    b.detector.setAccessCode("tamarind");
    ASSERT_FALSE(b.detector.IdentifyDevice());
    const DeviceView& v = b.view();
    EXPECT_EQ(v.LblGasCurve, "Carbon monox.");
    EXPECT_EQ(v.LblRange, "2,500");
    EXPECT_EQ(v.LblRes, "0.1");
    EXPECT_EQ(v.LblUnits, "PPM");
    EXPECT_EQ(v.LblSCIRes, "128");
    EXPECT_EQ(v.LblPN, " GV-SE-GCO-100D-16A-O1-H1-R1-S1-E2-X0-I?-P?");
    EXPECT_EQ(v.LblTMA, "7D");
    // 1 - (1024/114) x 128 / (1024 + 125) is just below zero: rounded down, -0.1%.
    EXPECT_EQ(v.LblTMod, "-0.1%");
    EXPECT_TRUE(v.CmdGvDriverEnabled);
    EXPECT_TRUE(v.CmdProgUploadEnabled);

    Bench locked(SimModel::Gorvane);
    locked.detector.setAccessCode("Tamarind");
    ASSERT_FALSE(locked.detector.IdentifyDevice());
    EXPECT_FALSE(locked.view().CmdGvDriverEnabled);
    EXPECT_FALSE(locked.view().CmdProgUploadEnabled);
}

TEST(Identify, DriverBlockReadFailureLeavesDefaultTextsAndGoesOn)
{
    Bench b(SimModel::Echilon);
    // The device refuses reads of the driver block only (wrong complement).
    b.device().setCommandHandler(0, [](SimDevice& d, std::uint8_t c2, std::uint8_t c3, SimTime at) {
        const auto address = static_cast<std::uint16_t>(c2 * 256 + c3);
        const std::uint8_t value = d.readMemory(address, at);
        if (address >= 0xF703 && address <= 0xF707)
            return std::vector<std::uint8_t>{value, value};
        return std::vector<std::uint8_t>{value, static_cast<std::uint8_t>(255 - value)};
    });
    ASSERT_FALSE(b.detector.IdentifyDevice());
    EXPECT_EQ(b.view().LblGasCurve, "???");
    EXPECT_EQ(b.view().LblRes, "???");
    EXPECT_EQ(b.view().LblRange, "???");
    EXPECT_EQ(b.view().LblUnits, "???");
    EXPECT_TRUE(b.view().LblPN.startsWith(" GV-S?-G?" "?-")) << b.view().LblPN.toStdString();
    // What could not be read is named, for orvant-cli to report.
    EXPECT_EQ(b.detector.unreadValues(),
              (QStringList{"gas", "resolution", "range", "units", "sensor class", "gas code"}));
}

// One bad byte in the middle of an identification costs that one read: the
// reads after it, sent without delay by the caller, go through.
TEST(Identify, OneLineFaultCostsOneRead)
{
    struct Case {
        const char* what;
        SimFaultAction action;
    };
    for (const Case& c : {Case{"dropped acknowledgement", SimFaultAction::Drop},
                          Case{"wrong acknowledgement", SimFaultAction::WrongAck}}) {
        SCOPED_TRACE(c.what);
        Bench b(SimModel::Gorvane);
        b.poke(0xF704, 4);    // carbon monoxide
        b.poke(0xF705, 0x63); // range 2,500
        b.poke(0xF706, 0x20); // resolution 0.1
        b.poke(0xF707, 1);    // PPM
        // Armed as the data checksum read goes out, the fault hits the first
        // acknowledgement of the next frame: the gas name read.
        bool armed = false;
        // The tap sees each command as it is sent; the flag makes the fault be added once only, on
        // the first read of 0x8F.
        b.tap.onCommand = [&](const Command& cmd) {
            if (!armed && cmd.isRead() && cmd.address() == 0x8F) {
                armed = true;
                b.device().addFault(SimFault::once(c.action, SimByteKind::Ack, 2));
            }
        };
        ASSERT_FALSE(b.detector.IdentifyDevice()) << "a failed sensor text does not stop identification";
        ASSERT_TRUE(armed);
        EXPECT_EQ(b.view().LblGasCurve, "???");
        // Resolution, range and units are read after the failed gas read and still arrive, so only
        // gas is listed as unread.
        EXPECT_EQ(b.view().LblRes, "0.1");
        EXPECT_EQ(b.view().LblRange, "2,500");
        EXPECT_EQ(b.view().LblUnits, "PPM");
        EXPECT_EQ(b.view().LblPN, " GV-SE-GCO-100D-16A-O1-H1-R1-S1-E2-X0-I?-P?");
        EXPECT_EQ(b.detector.unreadValues(), QStringList{"gas"});
    }
}

TEST(Identify, EchilonSonicDelays)
{
    Bench b(SimModel::Echilon);
    // 0x95 and 0x96 form one value, high byte first: 0x012C is 300.
    b.poke(0x94, 37);
    b.poke(0x95, 0x01);
    b.poke(0x96, 0x2C);
    ASSERT_FALSE(b.detector.IdentifyDevice());
    EXPECT_EQ(b.view().LblSonicBDL, "37");
    EXPECT_EQ(b.view().LblSonicBSL, "300");
}

TEST(Identify, EarlyGorvaneBehavesLikeTheOlderModels)
{
    Bench b(SimModel::GorvaneEarly);
    const int base = b.peek(0xFFFE) * 256 + b.peek(0xFFFF);
    b.poke(base + 2, 8);
    b.poke(base + 3, 1);
    b.poke(base + 4, 0);
    b.poke(base + 7, 3); // propane curve
    b.poke(0xC5, 2);     // warning, in the state register of the older models
    // 0xA0 holds a value too, so the live tick can be shown to take the state from 0xC5 and not
    // from 0xA0.
    b.poke(0xA0, 3);
    // Only caching box 8 is asked for; the view still offers all eleven boxes on this model.
    b.detector.setDataCaching(1 << 8);
    ASSERT_FALSE(b.detector.IdentifyDevice());
    const DeviceView& v = b.view();
    EXPECT_EQ(v.LblDevice, "Gorvane");
    EXPECT_EQ(v.LblVer, "1.0.0");
    EXPECT_EQ(b.detector.modelCode(), model::kEarlyGorvane);
    EXPECT_EQ(v.LblGasCurve, "Propane");
    EXPECT_EQ(v.LblRange, "11500");
    EXPECT_FALSE(b.readsAddress(0xF704)); // no driver block
    EXPECT_EQ(visibleCaching(v), 2047);
    EXPECT_EQ(b.detector.GetChartRes(), 4);
    EXPECT_EQ(v.LblPN, "(Undefined device)");
    EXPECT_EQ(v.specPanel, SpecPanel::None);
    EXPECT_FALSE(v.CmdMenuEnabled[5]);
    EXPECT_TRUE(b.readsAddress(0xC1)); // comms resolution of the older models

    // Clearing the tap leaves only the addresses the next tick reads.
    b.tap.commands.clear();
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(v.LblState.text, "Warning");
    EXPECT_TRUE(b.readsAddress(0xC5));
    EXPECT_FALSE(b.readsAddress(0xA0));
}

TEST(Identify, ReadFailureShowsQuestionMarksAndIsRetriedNextTick)
{
    Bench b(SimModel::Axilon);
    int captures = 0;
    b.detector.hooks.captureTick = [&] { ++captures; };
    b.detector.setDataCaching(1); // temperature
    b.device().setCommandHandler(0, [](SimDevice&, std::uint8_t, std::uint8_t, SimTime) {
        return std::vector<std::uint8_t>{0x5A, 0xA4}; // value and a wrong complement
    });
    // First tick: static values are not valid, so the tick tries to identify, and the first read
    // fails.
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(b.view().LblDevice, "??");
    EXPECT_EQ(b.view().LblSts, "Error during read");
    EXPECT_FALSE(b.detector.staticValid());
    // The failed read reopened the port once and left it open for the next tick.
    EXPECT_EQ(b.tap.opens, 1); // the link was reset
    EXPECT_TRUE(b.link.portOpen());
    EXPECT_FALSE(b.readsAddress(0x9F)); // no live values without identification
    // No capture tick runs while the detector is unidentified.
    EXPECT_EQ(captures, 0);

    // Normal replies again: the value and its complement.
    b.device().setCommandHandler(0, [](SimDevice& d, std::uint8_t c2, std::uint8_t c3, SimTime at) {
        const std::uint8_t v = d.readMemory(static_cast<std::uint16_t>(c2 * 256 + c3), at);
        return std::vector<std::uint8_t>{v, static_cast<std::uint8_t>(255 - v)};
    });
    // This tick identifies, then reads live values and runs one capture.
    b.detector.TmrUpdate_Timer();
    EXPECT_EQ(b.view().LblDevice, "Axilon");
    EXPECT_TRUE(b.detector.staticValid());
    EXPECT_EQ(b.view().LblSts, "Running");
    EXPECT_EQ(captures, 1);

    // Identified values are kept: the next tick reads only live values.
    b.tap.commands.clear();
    b.detector.TmrUpdate_Timer();
    // With only the temperature box set, the live read is 0x9F alone.
    EXPECT_EQ(b.readAddresses(), std::vector<int>{0x9F});
    // "Refresh" makes the next tick identify again.
    b.detector.CmdRefresh_Click();
    b.tap.commands.clear();
    b.detector.TmrUpdate_Timer();
    EXPECT_TRUE(b.readsAddress(0xFFFE));
}

TEST(Identify, MaskClicksWhileTheBoxesLoadRecordNothing)
{
    Bench b(SimModel::Axilon);
    // A technician's click lands while identification waits for the mask bytes.
    int clicksDuringLoad = 0;
    // Runs as the C-mask read goes out, while the guard is up; the three clicks made here must not
    // become pending requests.
    b.tap.onCommand = [&](const Command& c) {
        if (c.isRead() && c.address() == 0x8C && b.detector.guardFlag()) {
            b.detector.ChkCFG_Click(2, true);
            b.detector.ChkEN1_Click(3, false);
            b.detector.ChkEN2_Click(0, true);
            ++clicksDuringLoad;
        }
    };
    ASSERT_FALSE(b.detector.IdentifyDevice());
    ASSERT_GT(clicksDuringLoad, 0);
    EXPECT_EQ(b.detector.CountPendingRequests(), 0);

    // Afterwards the same click is a request.
    b.tap.onCommand = nullptr;
    b.detector.ChkCFG_Click(2, false);
    // Outside the load the click is recorded, with its box index as the argument.
    EXPECT_TRUE(b.detector.pending().isSet(Pending::CMaskBit));
    EXPECT_EQ(b.detector.pending().argument(Pending::CMaskBit), 2);
}

namespace {

// A named functor type, so target<StatusListener>() can confirm the link's callback is the
// listener set here and not one the detector left behind.
struct StatusListener {
    QStringList* heard;
    void operator()(const QString& text) const { heard->append(text); }
};

} // namespace

TEST(Identify, AGoneDetectorHandsTheLinkStatusBack)
{
    // orvant-cli makes a detector for one command and then goes on with the link.
    Bench b(SimModel::Axilon);
    QStringList heard;
    b.link.statusText = StatusListener{&heard};
    {
        // While the detector exists, link status reaches both its view and the listener: heard
        // below holds the read error too.
        Detector once(b.link);
        b.link.ReportReadError();
        EXPECT_EQ(once.view().LblSts, "Error during read");
    }
    // After the detector is destroyed, the link's status callback is the original listener again.
    ASSERT_NE(b.link.statusText.target<StatusListener>(), nullptr);
    b.link.ReportWriteError();
    EXPECT_EQ(heard, (QStringList{"Error during read", "Error during write"}));
}

// The typed identification of every emulated model: numbers where the window
// shows texts ("2,500", "0.1"), and the window's texts made from them.
TEST(Identify, TypedIdentificationOfEveryModel)
{
    struct Case {
        SimModel sim;
        int model;
    };
    const Case cases[] = {
        {SimModel::Axilon, model::kAxilon},       {SimModel::Bexilon, model::kBexilon},
        {SimModel::Dexilon, model::kDexilon},     {SimModel::Cyrilon, model::kCyrilon},
        {SimModel::Gorvane, model::kGorvane},     {SimModel::GorvaneEarly, model::kEarlyGorvane},
        {SimModel::QuorinQdx, model::kQuorinQDX}, {SimModel::Echilon, model::kEchilon},
    };
    for (const Case& c : cases) {
        Bench b(c.sim);
        SCOPED_TRACE(b.sim.device().info().name);
        // identify() returns the outcome; identification() then gives typed values, each optional
        // so an unread value is told apart from 0.
        const IdentifyResult result = b.detector.identify();
        ASSERT_TRUE(result.ok()) << result.reason.toStdString();
        const Identification id = b.detector.identification();
        EXPECT_EQ(id.model, c.model);
        ASSERT_TRUE(id.range.has_value());
        ASSERT_TRUE(id.resolution.has_value());
        ASSERT_TRUE(id.commsResolution.has_value());
        ASSERT_TRUE(id.version.has_value());
        // The labels are the texts of these values.
        const DeviceView& v = b.view();
        // The labels are derived from the typed values: version text, code checksum as four hex
        // digits, data checksum as two.
        EXPECT_EQ(v.LblVer, VersionText(*id.version));
        EXPECT_EQ(v.LblFwCRC, HexConv(*id.codeChecksum, 4));
        EXPECT_EQ(v.LBLCfgCRC, HexConv(*id.dataChecksum, 2));
        EXPECT_EQ(v.LblSCIRes, QString::number(*id.commsResolution));
        EXPECT_EQ(v.LblPN, id.partNumber.value_or("none"));
        EXPECT_EQ(v.LblGasCurve, id.gas.value_or("none"));
        EXPECT_EQ(id.alarm, b.peek(0x92));
        EXPECT_EQ(id.e1Mask, b.peek(0x93));
        // vtsaMax is filled only on the Quorin QDX, from 0x95; the other models leave it empty.
        if (c.model == model::kQuorinQDX)
            EXPECT_EQ(id.vtsaMax, b.peek(0x95));
        else
            EXPECT_FALSE(id.vtsaMax.has_value());
    }
}

TEST(Identify, TypedValuesAreTheDevicesNotTheTexts)
{
    Bench b(SimModel::Gorvane);
    b.poke(0xF705, 0x63); // range 2,500
    b.poke(0xF706, 0x20); // resolution 0.1
    b.poke(0x9A, 0x7D);
    b.poke(0xCC, 128);
    ASSERT_TRUE(b.detector.identify().ok());
    const Identification id = b.detector.identification();
    // Typed values are numbers, not label texts: range 2500 rather than "2,500"; tmod is −0.1 and
    // the label is made from it by TmodText.
    EXPECT_EQ(id.range, 2500.0);
    EXPECT_DOUBLE_EQ(*id.resolution, 0.1);
    EXPECT_EQ(id.tma, 0x7D);
    EXPECT_EQ(id.tmodPercent, -0.1);
    EXPECT_EQ(id.modelCode(), 8.0);
    EXPECT_EQ(b.view().LblTMod, TmodText(-0.1));
}

// A failed read: the outcome says so with the link's reason, and the value
// is not read rather than 0; an unread sensor value makes it incomplete.
TEST(Identify, OutcomeAndReason)
{
    Bench failing(SimModel::Axilon);
    failing.device().setCommandHandler(0, [](SimDevice& d, std::uint8_t c2, std::uint8_t c3, SimTime at) {
        const auto address = static_cast<std::uint16_t>(c2 * 256 + c3);
        const std::uint8_t v = d.readMemory(address, at);
        return std::vector<std::uint8_t>{v, address == 0x8F ? v : static_cast<std::uint8_t>(255 - v)};
    });
    const IdentifyResult failed = failing.detector.identify();
    EXPECT_EQ(failed.outcome, IdentifyResult::Outcome::Failed);
    EXPECT_EQ(failed.reason, "Error during read");
    EXPECT_FALSE(failing.detector.identification().dataChecksum.has_value());
    EXPECT_TRUE(failing.detector.identification().codeChecksum.has_value());
    EXPECT_EQ(failing.view().LBLCfgCRC, "??");

    // Only the range read at 0xF705 fails: the outcome is Incomplete rather than Failed, and the
    // reason names the range.
    Bench incomplete(SimModel::Gorvane);
    incomplete.device().setCommandHandler(0, [](SimDevice& d, std::uint8_t c2, std::uint8_t c3, SimTime at) {
        const auto address = static_cast<std::uint16_t>(c2 * 256 + c3);
        const std::uint8_t v = d.readMemory(address, at);
        return std::vector<std::uint8_t>{v, address == 0xF705 ? v : static_cast<std::uint8_t>(255 - v)};
    });
    const IdentifyResult partial = incomplete.detector.identify();
    EXPECT_EQ(partial.outcome, IdentifyResult::Outcome::Incomplete);
    EXPECT_EQ(partial.reason, "Identification incomplete: could not read the range");
    EXPECT_FALSE(incomplete.detector.identification().range.has_value());
    EXPECT_EQ(incomplete.view().LblRange, "???");
}
