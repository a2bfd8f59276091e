// The device's controls in the main window, against the in-process emulator:
// the polling tick is driven directly and the controls are found by name.
#include "app/MainWindow.h"
#include "device/DevicePanels.h"
#include "device/Settings.h"
#include "sim/SimPort.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace orvant;

namespace {


// Each test builds a MainWindow on the emulator, with its config file in the test's own temporary
// folder. A test may call open again, and the new window replaces the old one in w.
struct PanelsFixture : ::testing::Test {
    QTemporaryDir dir;
    RecordedMessages messages;
    std::unique_ptr<MainWindow> w;

    QString cfg() const { return dir.filePath("orvant.cfg"); }
    // The config file is rewritten before the window is built, empty unless cfgText is given, so
    // the window reads exactly this text at start-up. If the file cannot be opened, ASSERT_TRUE
    // returns from open alone.
    void open(const QString& model, const QByteArray& cfgText = {})
    {
        QFile f(cfg());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cfgText);
        f.close();
        StartOptions options;
        options.simulate = model;
        options.configPath = cfg();
        w = std::make_unique<MainWindow>(messages, options);
    }
    SimDevice& device()
    {
        // The emulator behind the window's link, reached through its port so that a test can peek
        // and poke the device's memory directly.
        auto* port = dynamic_cast<SimPort*>(w->link().port());
        EXPECT_NE(port, nullptr);
        return port->device();
    }
    template <typename T> T* find(const char* name)
    {
        // Looks anywhere under the window for a control with this object name; a name that is not
        // found fails the test, reporting the name.
        T* control = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QString text(const char* label) { return find<QLabel>(label)->text(); }
    // With the emulator's data logger connected the live readers take turns over
    // three ticks.
    void tickAllReaders()
    {
        for (int i = 0; i < 3; ++i)
            w->tick();
    }
    // Entry boxes paint their back from the Base role and labels from the Window role, the same
    // roles SetBack sets.
    QColor entryBack(const char* box) { return find<QLineEdit>(box)->palette().color(QPalette::Base); }
    QColor labelBack(const char* label) { return find<QLabel>(label)->palette().color(QPalette::Window); }
    QByteArray cfgLine(const QByteArray& key)
    {
        QFile f(cfg());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // The file's lines end in CR LF; splitting on LF leaves the CR, which trimmed removes.
        // Returns the first line starting with key=, or empty when no line has it.
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith(key + "="))
                return line.trimmed();
        return {};
    }
};

// A key typed into a control, as the keyboard delivers it.
void type(QWidget* box, int key, const QString& text = {})
{
    // Sent synchronously to the box itself, whatever has the focus, so the box's key handling has
    // run when type returns.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(box, &press);
}

// The back colours of a refused entry box and of a normal one.
const QColor kLightRed(0xFF, 0xC0, 0xC0);
const QColor kWhite(0xFF, 0xFF, 0xFF);

} // namespace

TEST_F(PanelsFixture, IdentificationFillsThePanelsOfEachModel)
{
    struct Case {
        const char* model;
        const char* device;
        const char* pnStart;
        const char* shownBox;  // a mask or caching box this model offers
        const char* hiddenBox; // one it does not
        const char* specFrame; // model panel on "Spec", if any
        int specHeight;
        const char* alarmTip;
    };
    const Case cases[] = {
        {"axilon", "Axilon", " AX-", "ChkCFG_4", "ChkCFG_7", nullptr, 0, "2-200 (decimal)"},
        {"bexilon", "Bexilon", " BX-", "ChkEN2_0", "ChkIO_4", nullptr, 0, "2-200 (decimal)"},
        {"cyrilon", "Cyrilon", " CY-", "ChkEN1_5", "ChkCFG_6", nullptr, 0, "1-255 (decimal)"},
        {"gorvane", "Gorvane", " GV-", "ChkEN2_3", "ChkIO_1", "FrmGorvane", DevicePanels::kGorvaneHeight, "1-255 (decimal)"},
        {"gorvane-early", "Gorvane", "(Undefined device)", "ChkIO_10", "ChkEN2_3", nullptr, 0, "2-200 (decimal)"},
        {"quorin-qdx", "Quorin QDX", "(Undefined device)", "ChkIO_9", "ChkCFG_0", "FrmQDX", DevicePanels::kQDXHeight, "2-250 (decimal)"},
        {"echilon", "Echilon", " GV-", "ChkCFG_7", "ChkEN2_5", "FrmSonic", DevicePanels::kSonicHeight, "1-255 (decimal)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        open(c.model, "SM=15\r\n");
        // One tick is enough to identify the device; staticValid confirms that the static values
        // were read before the panels are checked.
        w->tick();
        ASSERT_TRUE(w->detector().staticValid());
        const SimDevice& sim = device();
        EXPECT_EQ(text("LblDevice"), c.device);
        EXPECT_TRUE(text("LblPN").startsWith(QLatin1String(c.pnStart))) << text("LblPN").toStdString();
        EXPECT_EQ(text("LblPN"), w->detector().view().LblPN);
        // The CRC label shows device byte 0x8F as two hex digits, and the alarm label shows byte
        // 0x92 in decimal.
        EXPECT_EQ(text("LBLCfgCRC"), HexConv(sim.peek(0x8F), 2));
        EXPECT_EQ(text("LblSet_2"), QString::number(sim.peek(0x92)));
        EXPECT_EQ(find<QLineEdit>("TxtSet_2")->toolTip(), c.alarmTip);
        EXPECT_FALSE(find<QCheckBox>(c.shownBox)->isHidden());
        EXPECT_TRUE(find<QCheckBox>(c.hiddenBox)->isHidden());
        EXPECT_TRUE(find<QCheckBox>("ChkCFG_1")->isHidden()); // "(Invisible)"
        // The boxes show the device's masks bit for bit.
        for (int i = 0; i < 8; ++i) {
            const QByteArray cfgName = "ChkCFG_" + QByteArray::number(i);
            const QByteArray en2Name = "ChkEN2_" + QByteArray::number(i);
            // Box i mirrors bit i of the mask byte: bit 3 of 0x8C set means ChkCFG_3 is checked.
            EXPECT_EQ(find<QCheckBox>(cfgName.constData())->isChecked(), ((sim.peek(0x8C) >> i) & 1) != 0) << i;
            EXPECT_EQ(find<QCheckBox>(en2Name.constData())->isChecked(), ((sim.peek(0x90) >> i) & 1) != 0) << i;
        }
        // Loading the boxes did not look like clicks.
        EXPECT_EQ(w->detector().CountPendingRequests(), 0);

        w->endSplash(); // the "Spec" panel of the last run opens
        for (const char* frame : {"FrmGorvane", "FrmSonic", "FrmQDX"})
            EXPECT_EQ(find<QFrame>(frame)->isHidden(), c.specFrame == nullptr || qstrcmp(frame, c.specFrame) != 0)
                << frame;
        // Models with a Spec frame make panel 5 the frame's height plus 480 twips; the others keep
        // the layout's standard height, and their menu button for it stays disabled.
        const int panelHeight = c.specFrame ? c.specHeight + 480 : Layout::kPanelHeights[5];
        EXPECT_EQ(w->layout().frmMenu[5].height, panelHeight);
        // The pixel height is compared through px, so the check holds at any screen density.
        EXPECT_EQ(w->FrmMenu[5]->height(), w->px(panelHeight));
        EXPECT_EQ(w->CmdMenu[5]->isEnabled(), c.specFrame != nullptr);
    }
}

TEST_F(PanelsFixture, ModelPanelsShowTheValuesIdentificationReads)
{
    open("gorvane", "DP=tamarind\r\n");
    device().poke(0x9A, 0x7D); // clock adjustment
    device().poke(0xCC, 128);  // comms resolution
    w->tick();
    EXPECT_EQ(text("LblTMA"), "7D");
    EXPECT_EQ(text("LblTMod"), "-0.1%");
    EXPECT_EQ(text("LblSCIRes"), "128");
    // The driver button is enabled with the DP entry in the config and disabled without it, as the
    // reopen below shows.
    EXPECT_TRUE(find<QPushButton>("CmdGvDriver")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("CmdProg_1")->isEnabled());

    open("gorvane");
    w->tick();
    EXPECT_FALSE(find<QPushButton>("CmdGvDriver")->isEnabled());

    open("echilon");
    // Bytes 0x95 and 0x96 form a 16-bit value, high byte first: 0x012C = 300, the value
    // LblSonicBSL shows.
    device().poke(0x94, 37);
    device().poke(0x95, 0x01);
    device().poke(0x96, 0x2C);
    w->tick();
    EXPECT_EQ(text("LblSonicBDL"), "37");
    EXPECT_EQ(text("LblSonicBSL"), "300");

    open("quorin-qdx");
    w->tick();
    EXPECT_EQ(text("LblSet_7"), QString::number(device().peek(0x94)));
    EXPECT_EQ(text("LblSet_8"), QString::number(device().peek(0x95)));
    find<QLineEdit>("TxtSet_8")->setText("201");
    // As in the other panels, the click only queues the store, and the tick that follows writes it
    // and refreshes the label.
    find<QPushButton>("CmdSet_8")->click();
    w->tick();
    EXPECT_EQ(device().peek(0x95), 201);
    EXPECT_EQ(text("LblSet_8"), "201");
}

TEST_F(PanelsFixture, EntriesAreStoredOnTheNextTickOrFlashRed)
{
    open("axilon");
    w->tick();
    const QString partBefore = text("LblPN");

    auto* alarm = find<QLineEdit>("TxtSet_2");
    alarm->setText("150");
    find<QPushButton>("CmdSet_2")->click();
    EXPECT_NE(device().peek(0x92), 150); // the click only records the request
    w->tick();
    EXPECT_EQ(device().peek(0x92), 150);
    EXPECT_EQ(text("LblSet_2"), "150");
    EXPECT_EQ(text("LBLCfgCRC"), HexConv(device().peek(0x8F), 2));
    // The part number is rebuilt from the settings, so the new alarm level shows in it as -150.
    EXPECT_NE(text("LblPN"), partBefore);
    EXPECT_TRUE(text("LblPN").contains("-150")) << text("LblPN").toStdString();
    EXPECT_EQ(entryBack("TxtSet_2"), kWhite);
    EXPECT_EQ(alarm->text(), "150"); // the technician's text stays

    // Below the Axilon's alarm limit: refused, nothing written, the box turns red.
    alarm->setText("1");
    find<QPushButton>("CmdSet_2")->click();
    w->tick();
    EXPECT_EQ(device().peek(0x92), 150);
    EXPECT_EQ(text("LblSet_2"), "150");
    EXPECT_EQ(entryBack("TxtSet_2"), kLightRed);

    // C mask as hex: the boxes follow what was stored.
    find<QLineEdit>("TxtSet_4")->setText("1A");
    find<QPushButton>("CmdSet_4")->click();
    w->tick();
    EXPECT_EQ(device().peek(0x8C), 0x1A);
    EXPECT_EQ(text("LblSet_4"), "1A");
    // 0x1A is binary 00011010, so only boxes 1, 3 and 4 end up checked.
    for (int i = 0; i < 8; ++i) {
        const QByteArray name = "ChkCFG_" + QByteArray::number(i);
        EXPECT_EQ(find<QCheckBox>(name.constData())->isChecked(), ((0x1A >> i) & 1) != 0) << i;
    }
    EXPECT_EQ(w->detector().CountPendingRequests(), 0);

    // Peek shares the same path: a good address reads, a bad one flashes.
    find<QLineEdit>("TxtRead")->setText("FFFE");
    find<QPushButton>("CmdRead")->click();
    w->tick();
    EXPECT_EQ(text("LblRead"), HexConv(device().peek(0xFFFE), 2));
    // 0x10000 is 65536, one past the 16-bit address range, so the read is refused and the label
    // keeps the last value it read.
    find<QLineEdit>("TxtRead")->setText("10000");
    find<QPushButton>("CmdRead")->click();
    w->tick();
    EXPECT_EQ(entryBack("TxtRead"), kLightRed);
    EXPECT_EQ(text("LblRead"), HexConv(device().peek(0xFFFE), 2));
}

TEST_F(PanelsFixture, RefusedEntriesSayWhyAndEnterDoesWhatTheButtonDoes)
{
    open("axilon");
    w->tick();

    // Enter stores like the button: on the next tick, not at once.
    auto* alarm = find<QLineEdit>("TxtSet_2");
    alarm->setText("150");
    type(alarm, Qt::Key_Return);
    EXPECT_NE(device().peek(0x92), 150);
    w->tick();
    EXPECT_EQ(device().peek(0x92), 150);
    find<QLineEdit>("TxtRead")->setText("FFFE");
    type(find<QLineEdit>("TxtRead"), Qt::Key_Enter);
    w->tick();
    EXPECT_EQ(text("LblRead"), HexConv(device().peek(0xFFFE), 2));

    struct Case {
        const char* box;
        const char* typed;
        const char* reason;
        int address; // where a wrong store would land; -1: the box stores nothing
    };
    const Case cases[] = {
        {"TxtSet_2", "1", "Out of range: 2-200", 0x92}, // the Axilon's alarm limits
        {"TxtSet_2", "abc", "not a number", 0x92},
        {"TxtSet_4", "1FF", "Out of range: 0-FF (hex)", 0x8C},
        {"TxtSet_4", "xyz", "not a number", 0x8C},
        {"TxtRead", "10000", "Out of range: 0-FFFF (hex)", -1},
        {"TxtAutoSpan", "5", "Out of range: 20-160", -1},
        {"TxtAutoSpan", "abc", "not a number", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed);
        auto* box = find<QLineEdit>(c.box);
        const QString shownTip = box->toolTip();
        // For a box that stores nothing, the device is never read: before is set to 0 without a
        // peek, and the unchanged-byte check below is skipped.
        const auto address = static_cast<std::uint16_t>(c.address < 0 ? 0 : c.address);
        const int before = c.address < 0 ? 0 : device().peek(address);
        box->setText(QString::fromLatin1(c.typed));
        type(box, Qt::Key_Return);
        w->tick();
        EXPECT_EQ(entryBack(c.box), kLightRed);
        EXPECT_EQ(QToolTip::text(), c.reason); // shown at once, not on hover
        EXPECT_EQ(box->toolTip(), c.reason);
        if (c.address >= 0) {
            EXPECT_EQ(device().peek(address), before);
        }
        w->tick(); // a later render keeps the reason
        EXPECT_EQ(box->toolTip(), c.reason);
        // The next edit brings the box's own tooltip back.
        type(box, Qt::Key_0, QStringLiteral("0"));
        EXPECT_EQ(box->toolTip(), shownTip);
    }
    // After all the refusals, the alarm level is still the 150 stored at the start of the test.
    EXPECT_EQ(device().peek(0x92), 150);
    EXPECT_EQ(text("LblSet_2"), "150");
}

// Every entry box of every model refuses one beyond the settings table's limits
// and says the table's range; its store button carries the table's caption.
TEST_F(PanelsFixture, EntryBoxesRefuseWithTheTablesLimits)
{
    const char* models[] = {"axilon", "bexilon", "dexilon", "cyrilon", "gorvane",
                            "gorvane-early", "quorin-qdx", "echilon", "unknown"};
    for (const char* model : models) {
        // Resetting first means the previous model's window is gone before open rewrites the
        // config file.
        w.reset();
        open(QLatin1String(model));
        w->tick();
        const int code = w->detector().modelCode();
        // Only the settings this model offers are tested; the rest have no box to try.
        for (const SettingInfo& info : settingTable()) {
            if (!settingOffered(info.setting, code))
                continue;
            SCOPED_TRACE(std::string(model) + " " + info.cliName);
            const QByteArray name = "TxtSet_" + QByteArray::number(info.entry);
            const SettingLimits limits = settingLimits(info.setting, code);
            const bool hex = info.format == SettingFormat::Hex;
            EXPECT_EQ(find<QPushButton>(("CmdSet_" + QByteArray::number(info.entry)).constData())->text(),
                      QLatin1String(info.caption));
            auto* box = find<QLineEdit>(name.constData());
            // One past the maximum, in the box's own base: a hex setting whose maximum is 0xFF
            // gets the text 100.
            box->setText(QString::number(limits.max + 1, hex ? 16 : 10));
            type(box, Qt::Key_Return);
            w->tick();
            EXPECT_EQ(entryBack(name.constData()), kLightRed);
            EXPECT_EQ(box->toolTip(), outOfRangeText(info.setting, limits));
        }
    }
}

TEST_F(PanelsFixture, MaskBoxClickChangesOneBit)
{
    open("axilon");
    w->tick();
    const int before = device().peek(0x93);
    auto* box = find<QCheckBox>("ChkEN1_4"); // "Alarm trig relay"
    const bool wasChecked = box->isChecked();
    box->click();
    w->tick();
    // ChkEN1_4 is bit 4 of byte 0x93, mask 0x10; the click flips only that bit, so 0x25 would
    // become 0x35.
    EXPECT_EQ(device().peek(0x93), before ^ 0x10);
    EXPECT_EQ(text("LblSet_5"), HexConv(before ^ 0x10, 2));
    EXPECT_NE(box->isChecked(), wasChecked);
    // A later tick sends nothing more.
    w->tick();
    EXPECT_EQ(device().peek(0x93), before ^ 0x10);
}

TEST_F(PanelsFixture, OverexposureFlagAndItsReset)
{
    open("axilon");
    // Setting bit 7 of byte 0x90 by hand raises the overexposure flag. The low seven bits are
    // kept, to check afterwards that the reset cleared only that bit.
    device().poke(0x90, static_cast<std::uint8_t>(device().peek(0x90) | 0x80));
    const int lowBits = device().peek(0x90) & 0x7F;
    // The flag comes from one of the live readers that take turns, so all three ticks are needed
    // before the label can show it.
    tickAllReaders();
    EXPECT_EQ(text("LblODF"), "Y");
    auto* reset = find<QPushButton>("CmdODReset");
    EXPECT_EQ(reset->text(), "Reset OD");
    ASSERT_TRUE(reset->isEnabled());
    reset->click();
    w->tick();
    EXPECT_EQ(device().peek(0x90), lowBits);
    tickAllReaders();
    EXPECT_EQ(text("LblODF"), "N");
    EXPECT_FALSE(reset->isEnabled());
}

TEST_F(PanelsFixture, CachingBoxesDecideWhatIsPolledAndAreSaved)
{
    open("axilon"); // DC 2047 by default; the Axilon offers 509 of it
    tickAllReaders();
    // A polled value shows on light cyan; after Raw is switched off, the label turns light grey.
    EXPECT_EQ(labelBack("LblRawSig"), QColor(0xC0, 0xFF, 0xFF));
    EXPECT_FALSE(text("LblRawSig").isEmpty());
    EXPECT_TRUE(find<QCheckBox>("ChkIO_1")->isHidden());
    EXPECT_FALSE(find<QCheckBox>("ChkIO_1")->isChecked());

    find<QCheckBox>("ChkIO_2")->click(); // "Raw" off
    w->tick();
    EXPECT_EQ(labelBack("LblRawSig"), QColor(0xF0, 0xF0, 0xF0));
    w->close();
    // 509 is 0x1FD, with bit 2 set; 509 & ~4 = 505, so switching off Raw clears only that bit in
    // the DC line saved on close.
    EXPECT_EQ(cfgLine("DC"), "DC=" + QByteArray::number(509 & ~4));
}

TEST_F(PanelsFixture, CalibPanelRunsTheAutoSpanSearch)
{
    open("axilon");
    device().setReferenceGas(SimDevice::ReferenceGas{0.5, 0, {}}); // reading = span / 2
    w->tick();
    auto* target = find<QLineEdit>("TxtAutoSpan");
    auto* start = find<QPushButton>("CmdAutoSpan");
    EXPECT_EQ(start->text(), "Auto Span");
    EXPECT_EQ(start->toolTip(), "Auto-capture span. Requires reference gas!");
    EXPECT_EQ(target->toolTip(), "Auto span target reading units");
    EXPECT_EQ(find<QLabel>("LblAutoSpan")->toolTip(), "Auto-span status");

    // Refused at the click, before any traffic.
    target->setText("19");
    start->click();
    EXPECT_EQ(text("LblAutoSpan"), " Illegal target value.");
    EXPECT_EQ(entryBack("TxtAutoSpan"), kLightRed);
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(w->detector().CountPendingRequests(), 0);

    auto* setSpan = find<QPushButton>("CmdSet_1");
    const QString setSpanTip = setSpan->toolTip();
    ASSERT_TRUE(setSpan->isEnabled());
    // With the reading at half the span, a target of 66 needs a span of 132, the value checked
    // once the search is over.
    target->setText("66");
    start->click();
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(target->isEnabled());
    // From the click to the end of the search no other device command is taken:
    // one would wait for the line and run by itself afterwards.
    EXPECT_EQ(w->link().operation(), "Auto-span");
    EXPECT_FALSE(setSpan->isEnabled());
    EXPECT_EQ(setSpan->toolTip(), "Not available: Auto-span is running");
    EXPECT_FALSE(w->CmdRefresh->isEnabled());
    // The window shows the search as it goes.
    std::vector<QString> spansShown;
    auto render = w->detector().hooks.viewChanged;
    // The render hook is wrapped so that each view shown during the search is recorded while the
    // original rendering still runs; the start button must stay disabled the whole time.
    w->detector().hooks.viewChanged = [&] {
        render();
        EXPECT_FALSE(start->isEnabled());
        spansShown.push_back(text("LblSet_1"));
    };
    // A single tick runs the whole search, so every check after it sees the finished state.
    w->tick();
    EXPECT_EQ(device().peek(0x8E), 132);
    EXPECT_EQ(text("LblSet_1"), "132");
    EXPECT_EQ(text("LblAutoSpan"), " Span set okay.");
    EXPECT_NE(std::find(spansShown.begin(), spansShown.end(), "132"), spansShown.end());
    EXPECT_EQ(text("LBLCfgCRC"), HexConv(device().peek(0x8F), 2));
    EXPECT_TRUE(start->isEnabled());
    // The link's operation name is empty again once the search ends, and the controls it locked
    // are enabled again.
    EXPECT_TRUE(w->link().operation().isEmpty());
    EXPECT_TRUE(setSpan->isEnabled());
    EXPECT_EQ(setSpan->toolTip(), setSpanTip);
    EXPECT_TRUE(w->CmdRefresh->isEnabled());
    EXPECT_TRUE(target->isEnabled());
}

// A search the sensor cuts short with its out-of-range marker: the window says
// so, and its span label shows the span as found, written back.
TEST_F(PanelsFixture, CalibPanelShowsTheSpanFoundAfterAnAbort)
{
    open("gorvane");
    device().poke(0x8E, 100);
    device().setReferenceGas(SimDevice::ReferenceGas{0.5, 0, {}});
    w->tick();
    // Once the span has moved off 100, the reading reads 65024: over range.
    device().setCommandHandler(0, [](SimDevice& d, std::uint8_t c2, std::uint8_t c3, SimTime at) {
        const auto address = static_cast<std::uint16_t>(c2 * 256 + c3);
        std::uint8_t v = d.readMemory(address, at);
        if (d.peek(0x8E) != 100 && address == 0x9D)
            v = 0xFE;
        return std::vector<std::uint8_t>{v, static_cast<std::uint8_t>(255 - v)};
    });
    std::vector<QString> spansShown;
    auto render = w->detector().hooks.viewChanged;
    w->detector().hooks.viewChanged = [&] {
        render();
        spansShown.push_back(text("LblSet_1"));
    };
    find<QLineEdit>("TxtAutoSpan")->setText("80");
    find<QPushButton>("CmdAutoSpan")->click();
    w->tick();
    EXPECT_EQ(text("LblAutoSpan"), " Aborted. Sensor over range.");
    EXPECT_NE(std::find(spansShown.begin(), spansShown.end(), "132"), spansShown.end()) << "a step was written";
    // After the abort the span is back at 100, even though a step of 132 was written and shown on
    // the way.
    EXPECT_EQ(device().peek(0x8E), 100);
    EXPECT_EQ(text("LblSet_1"), "100");
    EXPECT_TRUE(find<QPushButton>("CmdAutoSpan")->isEnabled());
}

TEST_F(PanelsFixture, SpecPanelButtonsStoreTheirValues)
{
    open("gorvane");
    device().poke(0xCC, 150); // a fast clock: the adjustment goes to its top
    w->tick();
    auto* tmod = find<QPushButton>("CmdSetTMod");
    EXPECT_EQ(tmod->text(), "TMod");
    tmod->click();
    w->tick();
    // With a comms resolution of 150, the TMod button stores 0xFF, shown as FF and -5.4%.
    EXPECT_EQ(device().peek(0x9A), 0xFF);
    EXPECT_EQ(text("LblTMA"), "FF");
    EXPECT_EQ(text("LblTMod"), "-5.4%");

    open("echilon");
    w->tick();
    auto* delay = find<QPushButton>("CmdSonicDelay");
    EXPECT_EQ(delay->text(), "Set Delay");
    delay->click();
    w->tick();
    // Set Delay stores 255 in byte 0x8D, and both the label and the entry box then show it.
    EXPECT_EQ(device().peek(0x8D), 255);
    EXPECT_EQ(text("LblSet_0"), "255");
    EXPECT_EQ(find<QLineEdit>("TxtSet_0")->text(), "255");
}

// Controls of a frame do not overlap, and a caption's text ends clear of the
// box its label runs up to ("Comms res." ran into its box, and the Peek row
// stood on the part number box).
QStringList crowdedControls(QWidget* frame)
{
    // Walks the direct children of frame, recursing into nested ones. It adds one entry for each
    // overlapping pair of visible siblings, and one for each frameless, unwrapped caption whose
    // text needs more width than its label has.
    QStringList crowded;
    std::vector<QWidget*> shown;
    for (QWidget* w : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isHidden())
            shown.push_back(w);
    auto name = [](const QWidget* w) {
        // An unnamed label is reported by its text in quotes, so the message still says which
        // caption is at fault.
        if (auto* l = qobject_cast<const QLabel*>(w); l && w->objectName().isEmpty())
            return QStringLiteral("'%1'").arg(l->text());
        return w->objectName();
    };
    // The menu buttons are 612 twips wide at a pitch of 600: they share an edge.
    auto menuButton = [](const QWidget* w) { return w->objectName().startsWith(QStringLiteral("CmdMenu_")); };
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()) && !(menuButton(shown[i]) && menuButton(shown[j])))
                crowded << name(shown[i]) + " / " + name(shown[j]);
        auto* label = qobject_cast<QLabel*>(shown[i]);
        // A caption is cut when its text width plus 2 px exceeds the label's width: 60 px of text
        // in a 61 px label fails.
        if (label && label->frameShape() == QFrame::NoFrame && !label->wordWrap() && !label->text().isEmpty()
            && label->fontMetrics().horizontalAdvance(label->text()) + 2 > label->width())
            crowded << QStringLiteral("%1 is cut (%2 px of text in %3)")
                           .arg(name(label))
                           .arg(label->fontMetrics().horizontalAdvance(label->text()))
                           .arg(label->width());
        // Children with children of their own are walked too, and their findings are added under
        // the same list.
        if (!shown[i]->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
            crowded << crowdedControls(shown[i]);
    }
    return crowded;
}

TEST_F(PanelsFixture, ControlsStandApartAndCaptionsFit)
{
    for (const char* model : {"gorvane", "quorin-qdx", "echilon", "axilon"}) {
        open(model);
        tickAllReaders();
        QStringList crowded = crowdedControls(w->FrmDisplay);
        // Each menu panel is checked even while it is out of view: its children are not themselves
        // hidden, so isHidden still counts them as shown.
        for (QFrame* panel : w->FrmMenu)
            crowded << crowdedControls(panel);
        EXPECT_TRUE(crowded.isEmpty()) << model << ": " << crowded.join(", ").toStdString();
    }
}
