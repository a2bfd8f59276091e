/*
 * Builds the sensor driver wizard window from controls placed in twips, then mirrors
 * DriverWizard's view into them through refresh(), with guard_ raised so its own writes are not
 * taken as edits. Each user edit or click goes to the matching wizard_ handler, and most handlers
 * are followed by a full refresh(). Peek and Poke claim the Link with beginOperation, mark the
 * window busy, wait for the line with whenFree, run the wizard command, then end the operation. A
 * close asked for meanwhile is held in closePending_ until the transfer ends. The file browser and
 * the generator are separate dialog frames kept in panelWindows_; they hide and come back with the
 * wizard, and their PicBox callbacks draw from the view.
 */
#include "driver/FrmGvConf.h"

#include "link/Link.h"
#include "widgets/Twips.h"
#include "widgets/ValueLabel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

namespace orvant {

using namespace driver;

namespace {

// Window size in twips.
constexpr int kWidth = 11400;
constexpr int kHeight = 7800;
// The grid wraps into a new column every 15 rows: row 17 goes to column 1, row 2, at left 120 +
// 3720 = 3840 and top 120 + 2 * 330 = 780.
constexpr int kRowsPerColumn = 15;
const QColor kPictureGrey(224, 224, 224);

// The label is owned by parent. Its object name is set only when one is given, so unnamed captions
// keep an empty name.
QLabel* caption(QWidget* parent, const QString& text, const QString& name = {})
{
    auto* l = new QLabel(text, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

void showLabel(QLabel* label, const Label& value)
{
    // Labels paint their background with the Window role, so the view's colour goes there.
    label->setText(value.text);
    SetBack(label, value.back, QPalette::Window);
}

// The view's background colour goes to the Base role, which a line edit paints behind its text.
void showBox(QLineEdit* box, const DriverView::Box& value)
{
    // setText is skipped when the text is unchanged, which keeps the caret where the user is
    // typing. A changed text still emits textChanged, which the handlers drop while guard_ is set.
    if (box->text() != value.text)
        box->setText(value.text);
    SetBack(box, value.back, QPalette::Base);
}

} // namespace

PicBox::PicBox(QWidget* parent) : QWidget(parent) {}

// The grey fill is always painted. The draw callback is optional, so a PicBox without one stays
// plain grey.
void PicBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kPictureGrey);
    if (draw)
        draw(p, rect());
}

FrmGvConf::FrmGvConf(Link& link, Messages& messages, Host host, QWidget* parent)
    : QWidget(parent, Qt::Window), link_(link), host_(std::move(host)), wizard_(link, messages)
{
    setObjectName(QStringLiteral("FrmGvConf"));
    setWindowTitle(QStringLiteral("Gorvane Sensor Driver Wizard"));
    // folder_ must be set before build(), because buildBrowser ends by listing it through
    // setFolder.
    folder_ = QDir::currentPath();
    build();
    // The progress callback is installed after build() because it writes to LblSts. It ignores its
    // two counts and shows only the text.
    wizard_.progress = [this](const QString& text, int, int) {
        LblSts->setText(text);
        // The window repaints and takes clicks while the transfer runs.
        QCoreApplication::processEvents();
    };
    // Fills every control from the wizard's initial view.
    refresh();
}

FrmGvConf::~FrmGvConf()
{
    // Clears the callback so the wizard can no longer reach this window's LblSts after the window
    // is destroyed.
    wizard_.progress = nullptr;
}

int FrmGvConf::px(int twips) const
{
    return PixelsOfTwips(this, twips);
}

void FrmGvConf::place(QWidget* w, int left, int top, int width, int height)
{
    // Positions and sizes are given in twips and converted through px for this widget.
    PlaceInTwips(w, [this](int twips) { return px(twips); }, left, top, width, height);
}

// ---------------------------------------------------------------------------
// Building

void FrmGvConf::build()
{
    setFixedSize(px(kWidth), px(kHeight));
    buildGrid();

    // A button's index in this array is the value menuClick switches on: 4 Close, 5 Peek, 6 Poke,
    // 7 Find, 8 SVGen; indices 0 to 3 go straight to the wizard.
    const std::array<std::array<const char*, 2>, 9> menu{{{"Reset", "Default values"},
                                                          {"Import", "Load from pch file"},
                                                          {"Export", "Write to pch file"},
                                                          {"Check", "Parse new values"},
                                                          {"Close", "Quit wizard"},
                                                          {"Peek", "Load from target"},
                                                          {"Poke", "Write to target"},
                                                          {"Find", "Default values"},
                                                          {"SVGen", "Write to target"}}};
    for (int i = 0; i < 9; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(menu[static_cast<std::size_t>(i)][0]), this);
        b->setObjectName(QStringLiteral("CmdMenu_%1").arg(i));
        b->setToolTip(QString::fromLatin1(menu[static_cast<std::size_t>(i)][1]));
        // Three buttons per row from left 7560, with rows 450 apart from top 3000. For example, i
        // = 5 lands in column 2, row 1, at left 10080 and top 3450.
        place(b, 7560 + (i % 3) * 1260, 3000 + (i / 3) * 450, 1200, 375);
        connect(b, &QPushButton::clicked, this, [this, i] { menuClick(i); });
        CmdMenu[static_cast<std::size_t>(i)] = b;
    }

    place(caption(this, QStringLiteral("Driver:"), QStringLiteral("LblFileTitle")), 7560, 4470, 700, 270);
    TxtFile = new QLineEdit(this);
    TxtFile->setObjectName(QStringLiteral("TxtFile"));
    TxtFile->setToolTip(QStringLiteral("pch file path"));
    place(TxtFile, 8280, 4440, 3000, 315);
    // Typing in the file box, or a click in the browser's file list, reaches the wizard here.
    // refresh() writing the box is dropped by guard_.
    connect(TxtFile, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (guard_)
            return;
        wizard_.TxtFile_Change(text);
        refresh();
    });

    place(caption(this, QStringLiteral("CKS:"), QStringLiteral("LblChkSumTitle")), 7560, 4890, 700, 270);
    LblChkSum = SunkenLabel(this, QStringLiteral("LblChkSum"));
    LblChkSum->setAlignment(Qt::AlignCenter);
    place(LblChkSum, 8280, 4860, 900, 315);
    LblSts = SunkenLabel(this, QStringLiteral("LblSts"));
    LblSts->setWordWrap(true);
    LblSts->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(LblSts, 7560, 5310, 3720, 900);

    FrmGraph = new QGroupBox(this);
    FrmGraph->setObjectName(QStringLiteral("FrmGraph"));
    place(FrmGraph, 120, 5160, 7320, 2520);
    const std::array<const char*, 2> graphTitles{"Temp Comp", "Linearization"};
    // Two graph panes sit side by side, 3600 twips apart. Each has a title, a picture and a status
    // label.
    for (int g = 0; g < 2; ++g) {
        const int left = 120 + g * 3600;
        place(caption(FrmGraph, QString::fromLatin1(graphTitles[static_cast<std::size_t>(g)]),
                      QStringLiteral("LblGraphTitle_%1").arg(g)),
              left, 150, 3420, 270);
        auto* pic = new PicBox(FrmGraph);
        pic->setObjectName(QStringLiteral("PicGraph_%1").arg(g));
        // g is captured so each pane draws its own entry of the view's PicGraph.
        pic->draw = [this, g](QPainter& p, const QRect& r) { drawGraph(g, p, r); };
        place(pic, left, 450, 3420, 1620);
        PicGraph[static_cast<std::size_t>(g)] = pic;
        auto* status = SunkenLabel(FrmGraph, QStringLiteral("LblGraph_%1").arg(g));
        place(status, left, 2130, 3420, 300);
        LblGraph[static_cast<std::size_t>(g)] = status;
    }

    buildBrowser();
    buildGenerator();
}

void FrmGvConf::buildGrid()
{
    // ParTable supplies each row's label and tooltip. It is indexed for every row below kRows.
    const auto& table = ParTable();
    for (int r = 0; r < kRows; ++r) {
        const auto k = static_cast<std::size_t>(r);
        const int left = 120 + (r / kRowsPerColumn) * 3720;
        const int top = 120 + (r % kRowsPerColumn) * 330;
        auto* name = caption(this, table[k].shortLabel, QStringLiteral("LblParLdIn_%1").arg(r));
        name->setCursor(Qt::WhatsThisCursor);
        // The filter lets eventFilter turn a mouse release on this label into LblParLdIn_Click for
        // the row.
        name->installEventFilter(this);
        place(name, left, top + 15, 780, 285);
        LblParLdIn[k] = name;

        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("TxtPar_%1").arg(r));
        box->setToolTip(table[k].toolTip);
        place(box, left + 810, top, 600, 300);
        connect(box, &QLineEdit::textChanged, this, [this, r](const QString& text) {
            if (guard_)
                return;
            wizard_.TxtPar_Change(r, text);
            refresh();
        });
        TxtPar[k] = box;

        auto* result = SunkenLabel(this, QStringLiteral("LblPar_%1").arg(r));
        place(result, left + 1440, top, 2160, 300);
        LblPar[k] = result;
    }

    // There are two option register frames, and each holds eight check boxes, bit i placed at top
    // 300 + i * 300.
    for (int reg = 1; reg <= 2; ++reg) {
        auto* frame = new QGroupBox(QStringLiteral("OpReg%1").arg(reg), this);
        frame->setObjectName(QStringLiteral("FraReg%1").arg(reg));
        place(frame, 7560 + (reg - 1) * 1920, 60, 1800, 2820);
        const auto& bits = reg == 1 ? OptionReg1Bits() : OptionReg2Bits();
        auto& boxes = reg == 1 ? ChkReg1 : ChkReg2;
        for (int i = 0; i < 8; ++i) {
            const auto k = static_cast<std::size_t>(i);
            auto* box = new QCheckBox(bits[k].caption, frame);
            box->setObjectName(QStringLiteral("ChkReg%1_%2").arg(reg).arg(i));
            box->setToolTip(bits[k].toolTip);
            place(box, 120, 300 + i * 300, 1620, 285);
            // clicked is emitted only for user clicks, not for setChecked in refresh(), so this
            // handler needs no guard_ check.
            connect(box, &QCheckBox::clicked, this, [this, reg, i](bool checked) {
                wizard_.ChkReg_Click(reg, i, checked);
                refresh();
            });
            boxes[k] = box;
        }
        (reg == 1 ? FraReg1 : FraReg2) = frame;
    }
}

void FrmGvConf::buildBrowser()
{
    FraDriverBrowse = panelWindow("FraDriverBrowse", QStringLiteral("Find Driver File"), 6600, 4200);

    Drive1 = new QComboBox(FraDriverBrowse);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    // QDir::drives lists the file system roots; on Unix that is the single "/".
    for (const QFileInfo& drive : QDir::drives())
        Drive1->addItem(QDir::toNativeSeparators(drive.absoluteFilePath()));
    place(Drive1, 120, 120, 3000, 315);
    LblDir = caption(FraDriverBrowse, QString(), QStringLiteral("LblDir"));
    place(LblDir, 120, 510, 6360, 285);
    Dir1 = new QListWidget(FraDriverBrowse);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setToolTip(QStringLiteral("Double-click a folder to open it"));
    place(Dir1, 120, 840, 3120, 2700);
    File1 = new QListWidget(FraDriverBrowse);
    File1->setObjectName(QStringLiteral("File1"));
    File1->setToolTip(QStringLiteral("*.hex;*.pch"));
    place(File1, 3360, 840, 3120, 2700);
    CmdDBCancel = new QPushButton(QStringLiteral("Cancel"), FraDriverBrowse);
    CmdDBCancel->setObjectName(QStringLiteral("CmdDBCancel"));
    place(CmdDBCancel, 5160, 3660, 1320, 375);
    // activated fires only on the user's choice, so refilling the combo does not change the
    // folder.
    connect(Drive1, &QComboBox::activated, this, [this](int index) { setFolder(Drive1->itemText(index)); });
    connect(Dir1, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // A double-click or Enter opens the entry relative to folder_. For "..", setFolder's
        // canonical path moves up one level.
        setFolder(QDir(folder_).absoluteFilePath(item->text()));
    });
    connect(File1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // A single click writes the file's full native path to TxtFile, whose textChanged handler
        // passes it to the wizard and refreshes.
        TxtFile->setText(QDir::toNativeSeparators(QDir(folder_).filePath(item->text())));
    });
    connect(CmdDBCancel, &QPushButton::clicked, FraDriverBrowse, &QWidget::hide);
    // Fills the folder and file lists for the starting folder.
    setFolder(folder_);
}

void FrmGvConf::buildGenerator()
{
    FraSVGen = panelWindow("FraSVGen", QStringLiteral("Linearisation Table Generator"), 10400, 5940);
    buildGeneratorPoints();
    buildGeneratorCommands();

    PicSV = new PicBox(FraSVGen);
    PicSV->setObjectName(QStringLiteral("PicSV"));
    PicSV->draw = [this](QPainter& p, const QRect& r) { drawGenerator(p, r); };
    place(PicSV, 4080, 120, 6200, 3600);

    TxtSV = new QPlainTextEdit(FraSVGen);
    TxtSV->setObjectName(QStringLiteral("TxtSV"));
    TxtSV->setLineWrapMode(QPlainTextEdit::NoWrap);
    TxtSV->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    place(TxtSV, 120, 3900, 10160, 1920);
    // Only the box's background is updated here. No refresh follows, so the text being typed is
    // not rewritten from the view.
    connect(TxtSV, &QPlainTextEdit::textChanged, this, [this] {
        if (guard_)
            return;
        // The box holds lines ended by LF; the table text's lines end in CR LF.
        QString text = TxtSV->toPlainText();
        text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        wizard_.TxtSV_Change(text);
        SetBack(TxtSV, wizard_.view().TxtSV.back, QPalette::Base);
    });
}

// The eleven calibration points: gross input and concentration.
void FrmGvConf::buildGeneratorPoints()
{
    place(caption(FraSVGen, QStringLiteral("In")), 480, 120, 720, 270);
    place(caption(FraSVGen, QStringLiteral("Conc")), 1260, 120, 720, 270);
    // One row per calibration point, 300 twips apart from top 420, each numbered and holding an
    // input box and a concentration box.
    for (int i = 0; i < lingen::kPoints; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const int top = 420 + i * 300;
        place(caption(FraSVGen, QString::number(i)), 120, top, 330, 285);
        auto* in = new QLineEdit(FraSVGen);
        in->setObjectName(QStringLiteral("TxtSVIn_%1").arg(i));
        place(in, 480, top, 720, 285);
        connect(in, &QLineEdit::textChanged, this, [this, i](const QString& text) {
            if (!guard_) {
                wizard_.TxtSVIn_Change(i, text);
                refresh();
            }
        });
        auto* conc = new QLineEdit(FraSVGen);
        conc->setObjectName(QStringLiteral("TxtSVConc_%1").arg(i));
        place(conc, 1260, top, 720, 285);
        connect(conc, &QLineEdit::textChanged, this, [this, i](const QString& text) {
            if (!guard_) {
                wizard_.TxtSVConc_Change(i, text);
                refresh();
            }
        });
        TxtSVIn[k] = in;
        TxtSVConc[k] = conc;
    }
    // Only the first row carries tooltips.
    TxtSVIn[0]->setToolTip(QStringLiteral("Gross values"));
    TxtSVConc[0]->setToolTip(QStringLiteral("Must be 0"));
}

// The two steps and the Clear, Step, Gen, Apply and Cancel buttons.
void FrmGvConf::buildGeneratorCommands()
{
    place(caption(FraSVGen, QStringLiteral("InStep:")), 2160, 420, 900, 285);
    TxtInStep = new QLineEdit(FraSVGen);
    TxtInStep->setObjectName(QStringLiteral("TxtInStep"));
    TxtInStep->setToolTip(QStringLiteral("1-1000"));
    place(TxtInStep, 3060, 420, 720, 285);
    place(caption(FraSVGen, QStringLiteral("OutStep:")), 2160, 780, 900, 285);
    TxtOutStep = new QLineEdit(FraSVGen);
    TxtOutStep->setObjectName(QStringLiteral("TxtOutStep"));
    TxtOutStep->setToolTip(QStringLiteral("20-500"));
    place(TxtOutStep, 3060, 780, 720, 285);
    // Step edits reach the wizard but no refresh follows, so their backgrounds change only at the
    // next refresh().
    connect(TxtInStep, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!guard_)
            wizard_.TxtInStep_Change(text);
    });
    connect(TxtOutStep, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!guard_)
            wizard_.TxtOutStep_Change(text);
    });

    // The order matches svGenClick: index 4, Cancel, hides the generator, and the other four go to
    // CmdSVGen_Click.
    const std::array<const char*, 5> captions{"Clear", "Step", "Gen", "Apply", "Cancel"};
    for (int i = 0; i < 5; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(captions[static_cast<std::size_t>(i)]), FraSVGen);
        b->setObjectName(QStringLiteral("CmdSVGen_%1").arg(i));
        place(b, 2160, 1260 + i * 450, 1620, 375);
        connect(b, &QPushButton::clicked, this, [this, i] { svGenClick(i); });
        CmdSVGen[static_cast<std::size_t>(i)] = b;
    }
}

// The file browser and the generator are windows of their own over the wizard,
// each with its title and the desktop's frame, so the wizard's rows are never
// seen cut by a panel lying on them. Each opens at 500, 500 twips of the
// wizard's area.
QFrame* FrmGvConf::panelWindow(const char* name, const QString& title, int width, int height)
{
    // The Qt::Dialog flag makes a separate top-level window that the wizard owns. It starts hidden
    // and is shown only through showPanelWindow.
    auto* w = new QFrame(this, Qt::Dialog);
    w->setObjectName(QString::fromLatin1(name));
    w->setWindowTitle(title);
    w->setAutoFillBackground(true);
    w->setFixedSize(px(width), px(height));
    w->hide();
    panelWindows_.push_back(w);
    return w;
}

void FrmGvConf::showPanelWindow(QWidget* w)
{
    // The 500-twip offset is mapped from the wizard's area to the screen, so each show places the
    // panel again relative to where the wizard is now.
    w->move(mapToGlobal(QPoint(px(500), px(500))));
    w->show();
    w->raise();
    w->activateWindow();
}

void FrmGvConf::hideEvent(QHideEvent* event)
{
    // The open panel windows go with the wizard and come back with it.
    if (!event->spontaneous()) {
        for (QWidget* w : panelWindows_) {
            w->setProperty("openWithWizard", w->isVisible());
            w->hide();
        }
    }
    QWidget::hideEvent(event);
}

void FrmGvConf::showEvent(QShowEvent* event)
{
    // The base handler runs first. The panels marked open then reopen, placed over the wizard's
    // current position.
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        for (QWidget* w : panelWindows_)
            if (w->property("openWithWizard").toBool())
                showPanelWindow(w);
    }
}

// ---------------------------------------------------------------------------
// Showing

void FrmGvConf::load()
{
    // loaded_ is set first; open() calls load only on the first opening.
    loaded_ = true;
    if (const QScreen* s = screen())
        move(s->availableGeometry().topLeft());
    // Without a GetDriverPath callback, the path is empty.
    const QString path = host_.GetDriverPath ? host_.GetDriverPath() : QString();
    TxtFile->setText(path);
    // When setText changes the text, the textChanged handler already passes it on. This call also
    // covers a path equal to the current text, for which no signal fires.
    wizard_.TxtFile_Change(path);
    // The browser moves to the driver file's folder when that folder exists.
    UpdatePath(path);
    refresh();
}

void FrmGvConf::open()
{
    // PauseForGod is called on every open, even when the window is already shown.
    if (host_.PauseForGod)
        host_.PauseForGod();
    if (!loaded_)
        load();
    show();
    raise();
    activateWindow();
}

void FrmGvConf::closeWizard()
{
    // running_ is set by setBusy(true) before whenFree is called, so a close while Peek or Poke is
    // still waiting for the line is deferred too.
    if (running_) {
        // Peek or Poke stops at the next page and the window closes after it.
        closePending_ = true;
        link_.requestStop();
        return;
    }
    // Closing resumes polling and takes the device out of programming mode;
    // while another window's operation (an Upload) runs that would wait for it
    // and then act on its own, so the window stays open.
    if (!link_.operation().isEmpty())
        return;
    // A window that is already hidden does not resume again, so repeated closes call
    // ResumeAfterGod once.
    if (!isVisible())
        return;
    hide();
    if (host_.ResumeAfterGod)
        host_.ResumeAfterGod();
}

void FrmGvConf::closeEvent(QCloseEvent* event)
{
    // The event is ignored so Qt does not close the widget itself; closeWizard decides whether it
    // hides.
    event->ignore();
    closeWizard();
}

void FrmGvConf::leaveOnQuit()
{
    // A wizard that was never opened writes no path back to the main window.
    if (!loaded_)
        return;
    if (host_.PutDriverPath)
        host_.PutDriverPath(TxtFile->text());
    if (!isVisible())
        return;
    hide();
    // The main window is closing the port next: the device must not be left in
    // programming mode.
    if (auto held = link_.tryBegin())
        wizard_.god().GodBye();
}

void FrmGvConf::refresh()
{
    // While guard_ is set, every setText, setPlainText and setChecked below is kept from reaching
    // the wizard. The flag must be cleared at the end, or all later edits would be dropped.
    guard_ = true;
    const DriverView& v = wizard_.view();
    for (std::size_t r = 0; r < TxtPar.size(); ++r) {
        showBox(TxtPar[r], v.TxtPar[r]);
        showLabel(LblPar[r], v.LblPar[r]);
    }
    for (std::size_t i = 0; i < 8; ++i) {
        ChkReg1[i]->setChecked(v.ChkReg1[i]);
        ChkReg2[i]->setChecked(v.ChkReg2[i]);
    }
    showLabel(LblChkSum, v.LblChkSum);
    for (std::size_t g = 0; g < 2; ++g) {
        showLabel(LblGraph[g], v.LblGraph[g]);
        PicGraph[g]->update();
    }
    LblSts->setText(v.LblSts);
    showBox(TxtFile, v.TxtFile);

    for (std::size_t i = 0; i < TxtSVIn.size(); ++i) {
        showBox(TxtSVIn[i], v.TxtSVIn[i]);
        showBox(TxtSVConc[i], v.TxtSVConc[i]);
    }
    showBox(TxtInStep, v.TxtInStep);
    showBox(TxtOutStep, v.TxtOutStep);
    // The view keeps CR LF line ends and the box keeps LF, the reverse of the conversion in
    // buildGenerator.
    QString shown = v.TxtSV.text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The text is replaced only when it differs, which keeps the caret and scroll position while
    // the user edits.
    if (TxtSV->toPlainText() != shown)
        TxtSV->setPlainText(shown);
    SetBack(TxtSV, v.TxtSV.back, QPalette::Base);
    // A repaint is scheduled so drawGenerator reads the new view.
    PicSV->update();
    guard_ = false;
}

// ---------------------------------------------------------------------------
// Clicks

void FrmGvConf::menuClick(int index)
{
    switch (index) {
    case 4:
        closeWizard();
        return;
    case 5:
    case 6: {
        // The transfer takes the line for some seconds: from the click on the
        // other windows take no device command. A click while another operation
        // runs (the button is disabled then) is dropped, never kept for later.
        if (!link_.beginOperation(QStringLiteral("Driver ") + CmdMenu[static_cast<std::size_t>(index)]->text()))
            return;
        // A polling tick still on the line finishes first; the transfer then holds
        // the line until its last page.
        setBusy(true);
        // QPointer turns into null when the window is destroyed before the line frees, and the
        // transfer is then skipped.
        QPointer<FrmGvConf> self(this);
        link_.whenFree([self, index] {
            if (self)
                self->runTransfer(index);
        });
        return;
    }
    case 7:
        showPanelWindow(FraDriverBrowse);
        return;
    case 8:
        showPanelWindow(FraSVGen);
        return;
    default:
        // Indices 0 to 3 run at once, with no hold on the link.
        wizard_.CmdMenu_Click(index);
        refresh();
        return;
    }
}

void FrmGvConf::runTransfer(int index)
{
    // The wizard command runs while the operation is held, reporting through the progress
    // callback.
    wizard_.CmdMenu_Click(index);
    // The other windows' commands come back first, then this window's own.
    link_.endOperation();
    setBusy(false);
    refresh();
    if (closePending_) {
        closePending_ = false;
        // After the line is let go: the main window's resume needs it.
        QTimer::singleShot(0, this, &FrmGvConf::closeWizard);
    }
}

std::vector<QWidget*> FrmGvConf::deviceCommands() const
{
    // Close (which resumes polling), Peek and Poke; while this window's own
    // transfer runs it keeps them off itself.
    if (running_)
        return {};
    return {CmdMenu[4], CmdMenu[5], CmdMenu[6]};
}

void FrmGvConf::setBusy(bool busy)
{
    // While Peek or Poke runs, the window repaints but takes no edits or commands.
    running_ = busy;
    // All nine menu buttons are disabled, including Close; a close then arrives only through the
    // title bar.
    for (QPushButton* b : CmdMenu)
        b->setEnabled(!busy);
    // Parameter boxes become read-only rather than disabled, so their text and colours still show.
    for (QLineEdit* box : TxtPar)
        box->setReadOnly(busy);
    for (QWidget* w : std::initializer_list<QWidget*>{FraReg1, FraReg2, TxtFile, FraDriverBrowse, FraSVGen})
        w->setEnabled(!busy);
}

void FrmGvConf::svGenClick(int index)
{
    // Index 4 is Cancel, which only hides the generator without telling the wizard.
    if (index == 4) {
        FraSVGen->hide();
        return;
    }
    wizard_.CmdSVGen_Click(index);
    refresh();
}

bool FrmGvConf::eventFilter(QObject* watched, QEvent* event)
{
    // A mouse release on one of the row labels is consumed after the wizard handles it. Every
    // other event is passed to the base class.
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int r = 0; r < kRows; ++r) {
            if (watched == LblParLdIn[static_cast<std::size_t>(r)]) {
                wizard_.LblParLdIn_Click(r);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The file browser

void FrmGvConf::UpdatePath(const QString& path)
{
    // Either separator counts. For "C:\drv\a.pch", the cut falls at index 6 and dir becomes
    // "C:\drv\". A path with no separator, or a folder that does not exist, is ignored.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (cut < 0)
        return;
    const QString dir = path.left(cut + 1);
    if (QDir(dir).exists())
        setFolder(dir);
}

void FrmGvConf::setFolder(const QString& folder)
{
    QDir dir(folder);
    // A missing folder leaves folder_ and both lists unchanged.
    if (!dir.exists())
        return;
    // canonicalPath resolves ".." and links, so folder_ never keeps a ".." part.
    folder_ = dir.canonicalPath();
    LblDir->setText(QDir::toNativeSeparators(folder_));
    LblDir->setToolTip(LblDir->text());
    Dir1->clear();
    // Only a non-root folder gets a ".." entry for going up.
    if (!dir.isRoot())
        Dir1->addItem(QStringLiteral(".."));
    Dir1->addItems(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name));
    fillFiles();
}

void FrmGvConf::fillFiles()
{
    File1->clear();
    // Only files matching *.hex or *.pch are listed, sorted by name.
    File1->addItems(QDir(folder_).entryList({QStringLiteral("*.hex"), QStringLiteral("*.pch")}, QDir::Files, QDir::Name));
}

// ---------------------------------------------------------------------------
// Drawing

void FrmGvConf::drawGraph(int graph, QPainter& p, const QRect& r) const
{
    const auto& lines = wizard_.view().PicGraph[static_cast<std::size_t>(graph)];
    // Without lines in the view, not even the grid is drawn.
    if (lines.empty())
        return;
    const int w = r.width();
    const int h = r.height();
    p.setPen(QColor(192, 192, 192));
    for (int i = 1; i < 10; ++i) {
        // Vertical grid lines fall at each tenth of the width.
        p.drawLine(i * w / 10, 0, i * w / 10, h);
        p.drawLine(0, i * h / 8, w, i * h / 8);
    }
    for (const GraphLine& line : lines) {
        if (line.divisions <= 0 || line.values.empty())
            continue;
        QPolygon poly;
        for (std::size_t i = 0; i < line.values.size(); ++i)
            poly << QPoint(static_cast<int>(static_cast<long>(i) * w / line.divisions), h - line.values[i] * h / 256);
        // The line's colour value is taken as a QRgb.
        p.setPen(QColor::fromRgb(static_cast<QRgb>(line.colour)));
        p.drawPolyline(poly);
    }
}

void FrmGvConf::drawGenerator(QPainter& p, const QRect& r) const
{
    const auto& points = wizard_.view().PicSV;
    p.fillRect(r, Qt::white);
    const int w = r.width();
    const int h = r.height();
    // 1000 units across and up, y from the bottom edge.
    auto at = [w, h](int x, int y) { return QPoint(x * w / 1000, h - y * h / 1000); };
    p.setPen(QColor(208, 208, 208));
    for (int i = 100; i < 1000; i += 100) {
        p.drawLine(at(i, 0), at(i, 1000));
        p.drawLine(at(0, i), at(1000, i));
    }
    // With no points, only the white ground and the grid show.
    if (points.empty())
        return;
    QPolygon interpolated;
    QPolygon fromTable;
    for (const LinPlotPoint& pt : points) {
        interpolated << at(pt.x, pt.interpolated);
        fromTable << at(pt.x, pt.fromTable);
    }
    // The interpolated curve is drawn in blue, 2 pixels wide. The table curve follows in red, 1
    // pixel wide, on top of it.
    p.setPen(QPen(QColor(0, 0, 255), 2));
    p.drawPolyline(interpolated);
    p.setPen(QPen(QColor(255, 0, 0), 1));
    p.drawPolyline(fromTable);
}

} // namespace orvant
