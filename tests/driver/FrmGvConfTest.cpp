// The wizard window on the offscreen platform, driven through its controls.
// With ORVANT_SCREENSHOTS=DIR set, the layout test also saves pictures there.

#include "../program/ProgramKit.h"

#include "driver/FrmGvConf.h"
#include "Screenshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <QScreen>

#include <gtest/gtest.h>

using namespace orvant;
using namespace progtest;

namespace {

// Runs the FrmGvConf window on the offscreen platform and presses its real controls. It checks
// names, captions, tool tips, palette colours and geometry, and what the wizard and the emulated
// device end up holding. WindowFixture builds the form with a Host whose callbacks record the path
// handed back and count pauses and resumes; the resume callback also sends command 14 with c2 0x70
// through the bench link. Colours are read from the palette, Base for line edits and Window for
// labels, where (255,255,255), (255,192,192), (192,255,192) and (224,224,224) are the white,
// error, good and grey states.
struct WindowFixture : ::testing::Test {
    Bench bench;
    QString driverPath = QStringLiteral("SensorData.hex");
    QString putBack;
    int pauses = 0;
    int resumes = 0;
    std::unique_ptr<FrmGvConf> form;

    void SetUp() override
    {
        FrmGvConf::Host host;
        // Opening the form fills TxtFile from this callback, as the open test shows with
        // SensorData.hex.
        host.GetDriverPath = [this] { return driverPath; };
        host.PutDriverPath = [this](const QString& p) { putBack = p; };
        host.PauseForGod = [this] { ++pauses; };
        host.ResumeAfterGod = [this] {
            ++resumes;
            // After this sub-command 7 of command 14, the close tests find the emulator out of
            // programming mode.
            bench.link.AXCommand(14, 0x70, 0, reply);
        };
        form = std::make_unique<FrmGvConf>(bench.link, bench.messages, host);
    }
    template <class T>
    T* find(const QString& name)
    {
        // A missing control is reported by name, and null is returned.
        auto* w = form->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QColor back(QWidget* w, QPalette::ColorRole role = QPalette::Window) { return w->palette().color(role); }
    void save(QWidget* w, const QString& name) { saveScreenshot(*w, name); }
    Link::Reply reply{};
};

TEST_F(WindowFixture, ControlsCarryTheirNamesCaptionsAndTips)
{
    EXPECT_EQ(form->objectName(), "FrmGvConf");
    EXPECT_EQ(form->windowTitle(), "Gorvane Sensor Driver Wizard");
    const char* captions[] = {"Reset", "Import", "Export", "Check", "Close", "Peek", "Poke", "Find", "SVGen"};
    const char* tips[] = {"Default values",  "Load from pch file", "Write to pch file", "Parse new values", "Quit wizard",
                          "Load from target", "Write to target",   "Default values",    "Write to target"};
    // Menu buttons are found by the object names CmdMenu_0 to CmdMenu_8 and matched in order
    // against the caption and tip lists.
    for (int i = 0; i < 9; ++i) {
        auto* b = find<QPushButton>(QStringLiteral("CmdMenu_%1").arg(i));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), captions[i]);
        EXPECT_EQ(b->toolTip(), tips[i]);
    }
    EXPECT_EQ(find<QLabel>("LblParLdIn_0")->text(), "LibNum");
    EXPECT_EQ(find<QLabel>("LblParLdIn_29")->text(), "ResR4");
    EXPECT_EQ(find<QLineEdit>("TxtPar_3")->toolTip(), "(2^Range) x 100");
    EXPECT_EQ(find<QLineEdit>("TxtPar_20")->toolTip(), "0-255 FAD/4");
    ASSERT_NE(find<QLabel>("LblPar_29"), nullptr);
    EXPECT_EQ(find<QGroupBox>("FraReg1")->title(), "OpReg1");
    EXPECT_EQ(find<QCheckBox>("ChkReg1_6")->text(), "ChkRawSig");
    EXPECT_EQ(find<QCheckBox>("ChkReg2_3")->toolTip(), "Warn level is low threshold");
    EXPECT_EQ(find<QLineEdit>("TxtFile")->toolTip(), "pch file path");
    EXPECT_EQ(find<QLabel>("LblGraphTitle_1")->text(), "Linearization");
    for (const char* name : {"PicGraph_0", "PicGraph_1", "LblGraph_0", "LblChkSum", "LblSts", "FrmGraph", "Drive1",
                             "Dir1", "File1", "CmdDBCancel", "TxtSV", "PicSV"})
        EXPECT_NE(form->findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(find<QLineEdit>("TxtSVIn_0")->toolTip(), "Gross values");
    EXPECT_EQ(find<QLineEdit>("TxtSVConc_0")->toolTip(), "Must be 0");
    EXPECT_EQ(find<QLineEdit>("TxtOutStep")->toolTip(), "20-500");
    EXPECT_EQ(find<QPushButton>("CmdSVGen_4")->text(), "Cancel");
}

TEST_F(WindowFixture, TypingChecksAndTheRegisterBoxes)
{
    // setText fires the box's change handler, so the value is stored at once and the box stays
    // white; the label is judged only when Check (menu 3) is pressed.
    form->TxtPar[1]->setText("5");
    EXPECT_EQ(back(form->TxtPar[1], QPalette::Base), QColor(255, 255, 255));
    form->CmdMenu[3]->click();
    EXPECT_EQ(form->LblPar[1]->text(), "Bad Class code");
    EXPECT_EQ(back(form->LblPar[1]), QColor(255, 192, 192));
    form->TxtPar[1]->setText("0");
    form->CmdMenu[3]->click();
    EXPECT_EQ(form->LblPar[1]->text(), "MOS (SM)");
    EXPECT_EQ(back(form->LblPar[1]), QColor(192, 255, 192));

    form->TxtPar[24]->setText("A5");
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(form->ChkReg1[static_cast<std::size_t>(i)]->isChecked(), i == 0 || i == 2 || i == 5 || i == 7) << i;
    // Clicking box 7 clears bit 7 of 0xA5, leaving 0x25 in both the box and offset 0x1A.
    form->ChkReg1[7]->click();
    EXPECT_EQ(form->TxtPar[24]->text(), "25");
    EXPECT_EQ(form->wizard().image()[0x1A], 0x25);

    // 300 does not fit a byte, so the box turns red but keeps the typed text.
    form->TxtPar[6]->setText("300");
    EXPECT_EQ(back(form->TxtPar[6], QPalette::Base), QColor(255, 192, 192));
    EXPECT_EQ(form->TxtPar[6]->text(), "300");

    // Reset clears the text, greys the box and the checksum label, and unticks the register boxes.
    form->CmdMenu[0]->click();
    EXPECT_EQ(form->LblChkSum->text(), "0000");
    EXPECT_EQ(form->TxtPar[6]->text(), "");
    EXPECT_EQ(back(form->TxtPar[6], QPalette::Base), QColor(224, 224, 224));
    EXPECT_EQ(back(form->LblChkSum), QColor(224, 224, 224));
    EXPECT_FALSE(form->ChkReg1[0]->isChecked());
}

TEST_F(WindowFixture, OpenPausesAndCloseResumesLeavingProgrammingMode)
{
    // Opening calls PauseForGod once and fills TxtFile from GetDriverPath.
    form->open();
    EXPECT_EQ(pauses, 1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->TxtFile->text(), "SensorData.hex");

    form->CmdMenu[5]->click(); // Peek enters programming mode
    EXPECT_EQ(form->LblSts->text(), "OK");
    EXPECT_TRUE(bench.window->programming());
    EXPECT_TRUE(form->CmdMenu[4]->isEnabled());

    // Close (menu 4) hides the form, calls ResumeAfterGod and leaves programming mode.
    form->CmdMenu[4]->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(resumes, 1);
    EXPECT_FALSE(bench.window->programming());

    form->open();
    // Closing by the title bar runs the same resume, and each open pauses again.
    form->close(); // the title bar
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(resumes, 2);
    EXPECT_EQ(pauses, 2);
}

TEST_F(WindowFixture, QuittingWithTheWizardOpenLeavesProgrammingModeAndKeepsThePath)
{
    // Calling leaveOnQuit before the form was ever shown hands back no path.
    form->leaveOnQuit();
    EXPECT_TRUE(putBack.isEmpty()) << "never shown: nothing to hand back";

    form->open();
    form->TxtFile->setText("/tmp/other.pch");
    form->CmdMenu[5]->click();
    ASSERT_TRUE(bench.window->programming());
    // With the wizard open and the device in programming mode, quitting hides the form, leaves
    // programming mode and hands back the typed path through PutDriverPath.
    form->leaveOnQuit();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(bench.window->programming());
    EXPECT_EQ(putBack, "/tmp/other.pch");
}

TEST_F(WindowFixture, FindBrowsesForADriverFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    for (const char* name : {"a.pch", "b.hex", "c.txt"})
        writeText(dir, name, "x");
    const QString folder = QDir(dir.path()).canonicalPath();

    // A path with no separator names no folder, and the folder recorded afterwards is what a
    // missing folder must leave unchanged.
    form->UpdatePath(QStringLiteral("no-separator.pch"));
    const QString before = form->folder();
    form->UpdatePath(folder + "/missing/file.pch");
    EXPECT_EQ(form->folder(), before) << "a folder that does not exist is ignored";
    form->UpdatePath(folder + "/whatever.pch");
    EXPECT_EQ(form->folder(), folder);

    // Find (menu 7) shows the browse panel, which lists only the folder's .pch and .hex files, so
    // c.txt is left out.
    form->CmdMenu[7]->click();
    EXPECT_TRUE(form->FraDriverBrowse->isVisibleTo(form.get()));
    ASSERT_EQ(form->File1->count(), 2);
    EXPECT_EQ(form->File1->item(0)->text(), "a.pch");
    EXPECT_EQ(form->File1->item(1)->text(), "b.hex");
    // Clicking a file writes its full native path to TxtFile and leaves the box white.
    emit form->File1->itemClicked(form->File1->item(1));
    EXPECT_EQ(form->TxtFile->text(), QDir::toNativeSeparators(folder + "/b.hex"));
    EXPECT_EQ(back(form->TxtFile, QPalette::Base), QColor(255, 255, 255));

    const auto subs = form->Dir1->findItems("sub", Qt::MatchExactly);
    ASSERT_EQ(subs.size(), 1);
    // Activating a folder in Dir1 moves into it, and the empty sub folder lists no files.
    emit form->Dir1->itemActivated(subs[0]);
    EXPECT_EQ(form->folder(), folder + "/sub");
    EXPECT_EQ(form->File1->count(), 0);
    // Cancel hides the panel but keeps the path already chosen.
    form->CmdDBCancel->click();
    EXPECT_FALSE(form->FraDriverBrowse->isVisibleTo(form.get()));
    EXPECT_EQ(form->TxtFile->text(), QDir::toNativeSeparators(folder + "/b.hex"));
}

TEST_F(WindowFixture, GeneratorThroughItsControls)
{
    // SVGen (menu 8) shows the generator panel.
    form->CmdMenu[8]->click();
    EXPECT_TRUE(form->FraSVGen->isVisibleTo(form.get()));
    for (int i = 0; i < 11; ++i)
        form->TxtSVIn[static_cast<std::size_t>(i)]->setText(QString::number(100 * i));
    form->TxtInStep->setText("100");
    // Button 1 fills the concentration column from the inputs and the In-step, and button 2 then
    // writes the table text at an Out-step of 100.
    form->CmdSVGen[1]->click();
    EXPECT_EQ(form->TxtSVConc[7]->text(), "700");
    form->TxtOutStep->setText("100");
    form->CmdSVGen[2]->click();
    const QStringList lines = form->TxtSV->toPlainText().split('\n');
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[2], "SDLIND: db 100");
    EXPECT_EQ(lines[3], ";    000,100,200,300,400,500,600,700,800,900,1000,1100");

    // The table box can be edited by hand before Apply.
    form->TxtSV->setPlainText(";100,128,129\n");
    // Apply (button 3) parses the edited text rather than regenerating it: 129, the third number,
    // lands at offset 162, and row 14's box shows 128.
    form->CmdSVGen[3]->click();
    EXPECT_TRUE(bench.messages.texts.isEmpty()) << bench.messages.texts.join("|").toStdString();
    EXPECT_EQ(form->wizard().image()[162], 129);
    EXPECT_EQ(form->TxtPar[14]->text(), "128");

    form->TxtSV->setPlainText(";300,128\n");
    form->CmdSVGen[3]->click();
    // A table led by 300 is refused, and the text box turns red.
    EXPECT_EQ(back(form->TxtSV, QPalette::Base), QColor(255, 192, 192));
    // Cancel (button 4) hides the panel.
    form->CmdSVGen[4]->click();
    EXPECT_FALSE(form->FraSVGen->isVisibleTo(form.get()));
}

// Find and SVGen open windows of their own, titled, at 500, 500 twips of the
// wizard's area: the wizard's rows are never seen cut by a panel lying on part
// of them. Closed by the title bar they hide as Cancel does; an open one goes
// with the wizard and comes back with it.
TEST_F(WindowFixture, FindAndGeneratorAreWindowsOverTheWholeWizard)
{
    form->open();
    // Probes each row's caption, box and result label near both ends at mid-height. childAt on the
    // form finds the widget or one of its children unless something inside the form lies on top,
    // so an empty list means no row is covered.
    auto coveredRows = [this] {
        QStringList covered;
        for (std::size_t r = 0; r < form->LblParLdIn.size(); ++r) {
            for (QWidget* w : {static_cast<QWidget*>(form->LblParLdIn[r]), static_cast<QWidget*>(form->TxtPar[r]),
                               static_cast<QWidget*>(form->LblPar[r])}) {
                for (const QPoint end : {QPoint(1, w->height() / 2), QPoint(w->width() - 2, w->height() / 2)}) {
                    QWidget* seen = form->childAt(w->mapTo(form.get(), end));
                    if (seen != w && !w->isAncestorOf(seen))
                        covered << w->objectName();
                }
            }
        }
        return covered;
    };
    // 500 twips is 500/1440 inch, so at 96 dpi each coordinate is 500 × 96 / 1440 ≈ 33 pixels. The
    // point is mapped to screen coordinates because the panels are top-level windows.
    const qreal dpi = form->screen()->logicalDotsPerInchY();
    const QPoint place = form->mapToGlobal(QPoint(qRound(500 * dpi / 1440), qRound(500 * dpi / 1440)));
    struct Case {
        QPushButton* button;
        QFrame* window;
        const char* title;
        const char* picture;
    };
    const Case cases[] = {
        {form->CmdMenu[7], form->FraDriverBrowse, "Find Driver File", "wizard-find-window.png"},
        {form->CmdMenu[8], form->FraSVGen, "Linearisation Table Generator", "wizard-svgen-window.png"},
    };
    for (const Case& c : cases) {
        c.button->click();
        EXPECT_TRUE(c.window->isWindow()) << c.title;
        EXPECT_TRUE(c.window->isVisible()) << c.title;
        EXPECT_EQ(c.window->windowTitle(), c.title);
        EXPECT_EQ(c.window->pos(), place) << c.title;
        EXPECT_TRUE(coveredRows().isEmpty()) << c.title << ": " << coveredRows().join(", ").toStdString();
        save(c.window, c.picture);
        save(form.get(), QStringLiteral("wizard-under-%1").arg(c.picture));
        // Closing by the title bar hides the panel and leaves the wizard open.
        c.window->close();
        EXPECT_FALSE(c.window->isVisible()) << c.title;
        EXPECT_TRUE(form->isVisible()) << c.title;
    }

    form->CmdMenu[8]->click();
    // closeWizard hides an open panel along with the form, and open brings it back at the same
    // place, while a panel closed earlier stays closed.
    form->closeWizard();
    EXPECT_FALSE(form->FraSVGen->isVisible()) << "hidden with the wizard";
    form->open();
    EXPECT_TRUE(form->FraSVGen->isVisible()) << "back with the wizard";
    EXPECT_EQ(form->FraSVGen->pos(), place);
    EXPECT_FALSE(form->FraDriverBrowse->isVisible()) << "closed before, stays closed";
}

// Every control lies inside its parent, the grid's controls do not overlap, and
// fixed captions fit their controls.
TEST_F(WindowFixture, NothingIsCutOffOrOverlapping)
{
    form->open();
    form->CmdMenu[5]->click(); // a real driver fills the grid and both graphs
    form->CmdMenu[3]->click();
    save(form.get(), "wizard.png");

    // Qt's internal children, the inner parts of scroll areas, combo boxes and text boxes, and
    // scroll bars are skipped. Every other widget must lie within its parent, buttons must fit
    // their caption plus 8 pixels, and check boxes must fit their size hint.
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!w->parentWidget() || w->objectName().startsWith("qt_") || w->parentWidget()->inherits("QAbstractScrollArea")
            || w->parentWidget()->inherits("QComboBox") || w->parentWidget()->inherits("QLineEdit")
            || w->parentWidget()->inherits("QPlainTextEdit") || w->inherits("QScrollBar"))
            continue;
        const QRect inParent(QPoint(0, 0), w->parentWidget()->size());
        EXPECT_TRUE(inParent.contains(w->geometry())) << w->objectName().toStdString();
        const int room = w->width();
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 8, room) << b->text().toStdString();
        }
        if (auto* c = qobject_cast<QCheckBox*>(w)) {
            EXPECT_LE(c->sizeHint().width(), room) << c->text().toStdString();
        }
    }
    // Check results and the status texts must fit their labels.
    for (QLabel* l : form->LblPar)
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width()) << l->text().toStdString();
    for (QLabel* l : form->LblGraph)
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width()) << l->text().toStdString();
    for (QLabel* l : form->LblParLdIn)
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width()) << l->text().toStdString();

    // The longest texts a row can show.
    for (const char* longest : {"Bad Sat. detect level", "(Sat. detect level)", "Therm. cond. (ST)", "Bad Resolution code"})
        EXPECT_LE(form->LblPar[0]->fontMetrics().horizontalAdvance(longest), form->LblPar[0]->contentsRect().width())
            << longest;

    // The form's visible direct children must not overlap one another, and the two panels are left
    // out because they are separate windows.
    std::vector<QWidget*> top;
    for (QWidget* w : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != form->FraDriverBrowse && w != form->FraSVGen && w->isVisibleTo(form.get()))
            top.push_back(w);
    for (std::size_t i = 0; i < top.size(); ++i)
        for (std::size_t j = i + 1; j < top.size(); ++j)
            EXPECT_FALSE(top[i]->geometry().intersects(top[j]->geometry()))
                << top[i]->objectName().toStdString() << " / " << top[j]->objectName().toStdString();

    form->CmdMenu[7]->click();
    save(form->FraDriverBrowse, "wizard-find.png");
    form->CmdDBCancel->click();
    form->CmdMenu[8]->click();
    // Inputs rise by 90 from 30 and concentrations go as i² × 10, and at an Out-step of 20 the
    // generated preview holds 53 points.
    for (int i = 0; i < 11; ++i) {
        form->TxtSVIn[static_cast<std::size_t>(i)]->setText(QString::number(30 + 90 * i));
        form->TxtSVConc[static_cast<std::size_t>(i)]->setText(QString::number(i * i * 10));
    }
    form->TxtOutStep->setText("20");
    form->CmdSVGen[2]->click();
    save(form->FraSVGen, "wizard-svgen.png");
    EXPECT_EQ(form->wizard().view().PicSV.size(), 53u);

    // Bad and refused values, as the technician sees them after Check.
    form->CmdSVGen[4]->click();
    // 300 in row 20 and class 5 make two bad rows, so the saved picture shows bad and refused
    // values after Check.
    form->TxtPar[20]->setText("300");
    form->TxtPar[1]->setText("5");
    form->CmdMenu[3]->click();
    EXPECT_EQ(form->LblPar[20]->text(), "Bad Sat. detect level");
    save(form.get(), "wizard-bad.png");
}

} // namespace
