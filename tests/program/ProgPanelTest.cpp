// The "Prog" panel on the offscreen platform, driven through its controls.

#include "ProgramKit.h"

#include "config/Config.h"
#include "program/ProgPanel.h"
#include "Screenshot.h"

#include <QApplication>
#include <QFile>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace orvant;
using namespace progtest;
using Reply = SimProgramWindow::Reply;

namespace {


template <class T>
T* find(QWidget& root, const char* name)
{
    return root.findChild<T*>(QString::fromLatin1(name));
}

struct PanelFixture : ::testing::Test {
    QTemporaryDir dir;
    Bench bench;
    Config config;
    std::unique_ptr<ProgPanel> panel;

    void SetUp() override
    {
        config.SetDefaults();
    }
    ProgPanel& open()
    {
        panel = std::make_unique<ProgPanel>(bench.link, config);
        return *panel;
    }
    QString status() { return find<QLabel>(*panel, "LblProgSts")->text(); }
    QColor rangeColour(int i)
    {
        return panel->TxtRange[static_cast<std::size_t>(i)]->palette().color(QPalette::Base);
    }
};

TEST_F(PanelFixture, ControlsCarryTheirNamesCaptionsAndSettings)
{
    config.set("PF", QString("Sensor.hex"));
    config.set("MC", 0);
    config.set("MS", QString("EC40"));
    config.set("ME", QString("F7FF"));
    ProgPanel& p = open();

    ASSERT_NE(find<QWidget>(p, "FrmProg"), nullptr);
    EXPECT_EQ(find<QLineEdit>(p, "TxtProgFile")->text(), "Sensor.hex");
    const char* captions[] = {"File Load", "Upload", "Prog", "Verify"};
    for (int i = 0; i < 4; ++i) {
        auto* b = find<QPushButton>(p, QStringLiteral("CmdProg_%1").arg(i).toLatin1().constData());
        ASSERT_NE(b, nullptr) << i;
        EXPECT_EQ(b->text(), captions[i]);
    }
    EXPECT_EQ(find<QCheckBox>(p, "ChkBufClr")->text(), "Clear buffer");
    EXPECT_FALSE(find<QCheckBox>(p, "ChkBufClr")->isChecked());
    EXPECT_EQ(find<QLineEdit>(p, "TxtRange_0")->text(), "EC40");
    EXPECT_EQ(find<QLineEdit>(p, "TxtRange_1")->toolTip(), "HEX");
    EXPECT_EQ(p.programmer().RangeFrom, 0x40);
    EXPECT_EQ(p.programmer().RangeTo, 0xBFF);
    EXPECT_EQ(find<QLabel>(p, "LblProgDup")->toolTip(), "Location written more than once");
    EXPECT_EQ(find<QLabel>(p, "LblProgOut")->toolTip(), "Attempt to load data outside map");
    EXPECT_EQ(find<QLabel>(p, "LblProgPart")->toolTip(), "Non-full page");
    ASSERT_NE(find<QLabel>(p, "LblBufSts"), nullptr);
    EXPECT_EQ(find<QLabel>(p, "LblProgTitle")->text(), "Program");

    // Everything lies inside the panel frame FrmMenu_4 (7092 x 1692 twips).
    const QRect frame(0, 0, p.width(), p.height());
    for (QWidget* w : p.FrmProg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(frame.contains(w->geometry().translated(p.FrmProg->pos()))) << w->objectName().toStdString();
}

TEST_F(PanelFixture, BufferSummaryTakesARowOfItsOwnOnOneLine)
{
    ProgPanel& p = open();
    p.show();
    p.TxtProgFile->setText(writeHex(dir, "fw.hex", 0xEC00, codeBytes(0xE00)));
    p.CmdProg[0]->click();
    const QString summary = p.programmer().view().LblBufSts;
    ASSERT_TRUE(summary.startsWith("LD: 3584 (EC00-F9FF) NB: ")) << summary.toStdString();

    // As wide as the status row above it, from the panel's left margin to its right.
    QLabel* buffer = p.LblBufSts;
    EXPECT_EQ(buffer->x(), p.LblProgSts->x());
    EXPECT_EQ(buffer->geometry().right(), p.BarProgress->geometry().right());
    EXPECT_EQ(buffer->text(), summary); // not cut with "..."
    EXPECT_TRUE(buffer->toolTip().isEmpty());
    EXPECT_FALSE(buffer->wordWrap());
    for (QWidget* w : p.FrmProg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != buffer) {
            EXPECT_FALSE(w->geometry().intersects(buffer->geometry())) << w->objectName().toStdString();
        }
    EXPECT_TRUE(saveScreenshot(p, "prog-panel.png"));
}

TEST_F(PanelFixture, UploadNeedsTheAccessCode)
{
    EXPECT_FALSE(open().CmdProg[1]->isEnabled());
    config.set("DP", QString("tamarind"));
    EXPECT_TRUE(open().CmdProg[1]->isEnabled());
    panel->setUploadEnabled(false);
    EXPECT_FALSE(panel->CmdProg[1]->isEnabled());
}

TEST_F(PanelFixture, RangeBoxesColourCutAndStoreTheirText)
{
    ProgPanel& p = open();
    QLineEdit* from = p.TxtRange[0];
    QLineEdit* to = p.TxtRange[1];
    from->setText("EC0");
    EXPECT_EQ(rangeColour(0), QColor(255, 192, 192));
    EXPECT_EQ(p.programmer().RangeFrom, 0);
    from->setText("EC10");
    EXPECT_EQ(rangeColour(0), QColor(255, 255, 255));
    EXPECT_EQ(p.programmer().RangeFrom, 0x10);
    EXPECT_EQ(config.text("MS"), "EC10");

    to->setText("F9FF1");
    EXPECT_EQ(to->text(), "F9FF");
    EXPECT_EQ(p.programmer().RangeTo, 0xDFF);
    EXPECT_EQ(config.text("ME"), "F9FF");

    p.ChkBufClr->click();
    EXPECT_EQ(config.number("MC"), 0);
    EXPECT_FALSE(p.programmer().view().ChkBufClr);
}

TEST_F(PanelFixture, LoadProgramAndVerifyThroughTheButtons)
{
    ProgPanel& p = open();
    const Bytes code = codeBytes(0x100, 9);
    p.TxtProgFile->setText(writeHex(dir, "fw.hex", 0xEC00, code));
    EXPECT_EQ(config.text("PF"), p.TxtProgFile->text());

    p.CmdProg[0]->click();
    EXPECT_EQ(status(), "File load done. Loaded EC00 - ECFF");
    EXPECT_TRUE(p.LblBufSts->text().startsWith("LD: 256 (EC00-ECFF) NB: "));

    p.CmdProg[2]->click();
    EXPECT_EQ(status(), "Program done");
    EXPECT_FALSE(p.BarProgress->isVisible());
    EXPECT_EQ(bench.deviceBytes(0xEC00, 0x100), code);

    p.CmdProg[3]->click();
    EXPECT_EQ(status(), "Verify done. Errors: 0");
}

// A refused line: the status keeps the panel's words, its tooltip names the
// file, the line and what is wrong with it.
TEST_F(PanelFixture, ARefusedLineIsNamedInTheStatusTooltip)
{
    ProgPanel& p = open();
    const QString path = writeText(dir, "bad.hex", ":03EC000012345675\r\n:03EC000012345676\r\n");
    p.TxtProgFile->setText(path);
    p.CmdProg[0]->click();
    EXPECT_EQ(status(), "Illegal HEX file format");
    EXPECT_EQ(find<QLabel>(p, "LblProgSts")->toolTip(), path + ": line 2: record checksum wrong");

    p.TxtProgFile->setText(writeHex(dir, "fw.hex", 0xEC00, codeBytes(0x40)));
    p.CmdProg[0]->click();
    EXPECT_EQ(find<QLabel>(p, "LblProgSts")->toolTip(), QString()) << "a good load leaves no old reason behind";
}

// After a full load the summary is longer than its label: it ends in "…"
// instead of being cut, and the whole of it is in the tooltip.
TEST_F(PanelFixture, LongSummaryIsElidedWithTheWholeTextInItsTooltip)
{
    ProgPanel& p = open();
    p.TxtProgFile->setText(writeHex(dir, "full.hex", 0xEC00, codeBytes(0xFA00 - 0xEC00, 3)));
    p.CmdProg[0]->click();
    const QString whole = p.programmer().view().LblBufSts;
    ASSERT_TRUE(whole.startsWith("LD: 3584 (EC00-F9FF) NB: ")) << whole.toStdString();
    const QString shown = p.LblBufSts->text();
    EXPECT_LE(p.LblBufSts->fontMetrics().horizontalAdvance(shown), p.LblBufSts->contentsRect().width()) << "fits";
    if (shown != whole) {
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(whole.startsWith(shown.chopped(1)));
        EXPECT_EQ(p.LblBufSts->toolTip(), whole);
    }
    saveScreenshot(p, "prog-summary.png");
}

// A click on another command while one runs is dropped: queued, it would run
// by itself when the first ends and put its result over the first one's.
TEST_F(PanelFixture, CommandHoldsTheLineAndDropsAClickMadeMeanwhile)
{
    ProgPanel& p = open();
    p.TxtProgFile->setText(writeHex(dir, "fw.hex", 0xEC00, codeBytes(0x80)));
    p.CmdProg[0]->click();

    // In the middle of Prog, a polling tick finds the line taken and the
    // technician clicks Verify and File Load.
    int ticksRefused = 0;
    bool clicked = false;
    QString running;
    bench.window->setReplyHook([&](const SimProgramWindow::Command& c, std::optional<Reply>&) {
        if (c.c1 == 13 && !clicked) {
            clicked = true;
            ticksRefused += bench.link.tryBegin() ? 0 : 1;
            running = bench.link.operation();
            p.CmdProg[3]->click();
            p.CmdProg[0]->click();
        }
    });
    p.CmdProg[2]->click();
    EXPECT_EQ(ticksRefused, 1);
    EXPECT_EQ(running, "Prog");
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(status(), "Program done");
    EXPECT_TRUE(bench.link.operation().isEmpty());
    // No word was read back: Verify never ran.
    for (const auto& c : bench.window->history())
        EXPECT_FALSE(c.c1 == 14 && (c.c2 >> 4) == 6);
}

// "Save image..." writes what the last Upload read as an Intel HEX file; it
// is offered only once an upload went through, and a file that cannot be
// written is named in the status line with the reason.
TEST_F(PanelFixture, SaveImageWritesTheUploadedRangeThatLoadsBackTheSame)
{
    config.set("DP", QString("tamarind"));
    const Bytes code = codeBytes(0x80, 13);
    for (int i = 0; i < 0x80; ++i)
        bench.device().poke(static_cast<std::uint16_t>(0xEC40 + i), code[static_cast<std::size_t>(i)]);
    ProgPanel& p = open();
    p.show();
    EXPECT_FALSE(p.CmdSaveImage->isEnabled()) << "nothing uploaded yet";
    EXPECT_EQ(p.CmdSaveImage->text(), "Save image...");

    p.TxtRange[0]->setText("EC40");
    p.TxtRange[1]->setText("ECBF");
    p.CmdProg[1]->click();
    ASSERT_TRUE(status().startsWith("Upload done. Non-blank EC40 - ")) << status().toStdString();
    EXPECT_TRUE(p.LblBufSts->text().startsWith("LD: 128 (EC40-ECBF) NB: ")) << p.LblBufSts->text().toStdString();
    EXPECT_TRUE(p.CmdSaveImage->isEnabled());
    EXPECT_TRUE(saveScreenshot(p, "prog-panel-after-upload.png"));
    const QString uploaded = status();

    int asked = 0;
    p.askImageName = [&] {
        ++asked;
        return dir.filePath("image"); // "hex" is added
    };
    p.CmdSaveImage->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(status(), uploaded) << "a save that worked leaves the upload's result";

    // Loaded back: the uploaded range, byte for byte, and nothing else.
    Programmer back(bench.link);
    const LoadResult loaded = back.load(dir.filePath("image.hex"), ImageRange{}, true);
    ASSERT_TRUE(loaded.ok()) << loaded.problem.toStdString();
    EXPECT_EQ(loaded.loaded, (AddressSpan{0xEC40, 0xECBF}));
    Bytes read;
    for (int i = 0x40; i < 0xC0; ++i)
        read.push_back(back.ImageBuffer[i].data);
    EXPECT_EQ(read, code);
    EXPECT_EQ(back.ImageBuffer.BufferStatus().left(20), "LD: 128 (EC40-ECBF) ");

    // Cancelled: nothing written, nothing said.
    p.askImageName = [] { return QString(); };
    p.CmdSaveImage->click();
    EXPECT_EQ(status(), uploaded);

    // A folder that is not there.
    const QString nowhere = dir.filePath("missing/image.hex");
    p.askImageName = [&] { return nowhere; };
    p.CmdSaveImage->click();
    // A long path ends in "…" in the label; the whole text is its tooltip.
    const QString said = p.LblProgSts->toolTip().isEmpty() ? status() : p.LblProgSts->toolTip();
    EXPECT_TRUE(said.startsWith(nowhere + ": ")) << said.toStdString();
    EXPECT_GT(said.size(), nowhere.size() + 2) << "with the reason";
    EXPECT_FALSE(QFile::exists(nowhere));

    // An upload that does not go through leaves nothing to save.
    bench.device().setSilent(true);
    p.CmdProg[1]->click();
    EXPECT_EQ(status(), "No device response");
    EXPECT_FALSE(p.CmdSaveImage->isEnabled());
}

TEST_F(PanelFixture, ShowingAndLeavingThePanelPausesAndResumesPolling)
{
    ProgPanel& p = open();
    QPushButton run("Pause");
    QObject::connect(&run, &QPushButton::clicked,
                     [&run] { run.setText(run.text() == QLatin1String("Pause") ? "Resume" : "Pause"); });
    p.setRunButton(&run);

    p.PauseForGod();
    EXPECT_EQ(run.text(), "Resume");
    EXPECT_FALSE(run.isEnabled());
    p.ResumeAfterGod();
    EXPECT_EQ(run.text(), "Pause");
    EXPECT_TRUE(run.isEnabled());
    EXPECT_EQ(bench.countSub(7), 1);
}

} // namespace
