#include "program/ProgPanel.h"

#include "program/IntelHex.h"

#include "config/Config.h"
#include "link/Link.h"
#include "widgets/Twips.h"
#include "widgets/ValueLabel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace orvant {

namespace {

// Panel size in twips, as the main window's panel frame FrmMenu_4.
constexpr int kPanelWidth = 7092;
constexpr int kPanelHeight = 1692;

QLabel* indicator(QWidget* parent, const char* name, const char* tip)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setToolTip(QString::fromLatin1(tip));
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

QLabel* title(QWidget* parent, const char* name, const char* caption)
{
    auto* l = new QLabel(QString::fromLatin1(caption), parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

ProgPanel::ProgPanel(Link& link, Config& config, QWidget* parent)
    : QWidget(parent), link_(link), config_(config), programmer_(link)
{
    setObjectName(QStringLiteral("ProgPanel"));
    build();
    programmer_.progress = [this](const Programmer::Progress& p) { showProgress(p); };
    applyConfig();
}

ProgPanel::~ProgPanel()
{
    programmer_.progress = nullptr;
}

int ProgPanel::px(int twips) const
{
    return PixelsOfTwips(this, twips);
}

void ProgPanel::place(QWidget* w, int left, int top, int width, int height)
{
    PlaceInTwips(w, [this](int twips) { return px(twips); }, left, top, width, height);
}

void ProgPanel::build()
{
    place(this, 0, 0, kPanelWidth, kPanelHeight);

    FrmProg = new QFrame(this);
    FrmProg->setObjectName(QStringLiteral("FrmProg"));
    place(FrmProg, 60, 30, 6972, 1632);

    LblProgTitle = title(FrmProg, "LblProgTitle", "Program");
    place(LblProgTitle, 120, 75, 840, 255);
    TxtProgFile = new QLineEdit(FrmProg);
    TxtProgFile->setObjectName(QStringLiteral("TxtProgFile"));
    place(TxtProgFile, 1020, 45, 3000, 300);
    ChkBufClr = new QCheckBox(QStringLiteral("Clear buffer"), FrmProg);
    ChkBufClr->setObjectName(QStringLiteral("ChkBufClr"));
    place(ChkBufClr, 4200, 45, 1500, 300);

    const std::array<const char*, 4> captions{"File Load", "Upload", "Prog", "Verify"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(captions[static_cast<std::size_t>(i)]), FrmProg);
        b->setObjectName(QStringLiteral("CmdProg_%1").arg(i));
        place(b, 120 + 1110 * i, 390, 1050, 315);
        connect(b, &QPushButton::clicked, this, [this, i] { click(i); });
        CmdProg[static_cast<std::size_t>(i)] = b;
    }

    place(title(FrmProg, "LblRangeFrom", "From"), 4620, 405, 480, 270);
    place(title(FrmProg, "LblRangeTo", "to"), 5880, 405, 240, 270);
    for (int i = 0; i < 2; ++i) {
        auto* t = new QLineEdit(FrmProg);
        t->setObjectName(QStringLiteral("TxtRange_%1").arg(i));
        t->setToolTip(QStringLiteral("HEX"));
        t->setAutoFillBackground(true);
        place(t, i == 0 ? 5100 : 6120, 390, 720, 300);
        connect(t, &QLineEdit::textChanged, this, [this, i](const QString& text) { rangeChanged(i, text); });
        TxtRange[static_cast<std::size_t>(i)] = t;
    }

    LblProgSts = new QLabel(FrmProg);
    LblProgSts->setObjectName(QStringLiteral("LblProgSts"));
    LblProgSts->setFrameShape(QFrame::Panel);
    LblProgSts->setFrameShadow(QFrame::Sunken);
    place(LblProgSts, 120, 750, 4560, 285);
    BarProgress = new QProgressBar(FrmProg);
    BarProgress->setObjectName(QStringLiteral("BarProgress"));
    BarProgress->setTextVisible(false);
    BarProgress->hide();
    place(BarProgress, 4740, 750, 2100, 285);

    place(title(FrmProg, "LblDupTitle", "Duplicate"), 120, 1080, 900, 255);
    LblProgDup = indicator(FrmProg, "LblProgDup", "Location written more than once");
    place(LblProgDup, 1050, 1080, 255, 255);
    place(title(FrmProg, "LblOutTitle", "Outside"), 1470, 1080, 780, 255);
    LblProgOut = indicator(FrmProg, "LblProgOut", "Attempt to load data outside map");
    place(LblProgOut, 2280, 1080, 255, 255);
    place(title(FrmProg, "LblPartTitle", "Partial"), 2700, 1080, 660, 255);
    LblProgPart = indicator(FrmProg, "LblProgPart", "Non-full page");
    place(LblProgPart, 3390, 1080, 255, 255);
    LblBufSts = new QLabel(FrmProg);
    LblBufSts->setObjectName(QStringLiteral("LblBufSts"));
    // The buffer summary ("LD: 3584 (EC00-F9FF) NB: 3000 (EC00-F7BF)") takes a
    // row of its own, as wide as the rows above, so it fits on one line.
    place(LblBufSts, 120, 1365, 6720, 255);

    buildSaveImage();

    connect(TxtProgFile, &QLineEdit::textChanged, this, [this](const QString& text) {
        programmer_.view().TxtProgFile = text;
        if (!guard_)
            config_.collect("PF", text);
    });
    connect(ChkBufClr, &QCheckBox::clicked, this, [this](bool checked) {
        programmer_.view().ChkBufClr = checked;
        config_.set("MC", checked ? 1 : 0);
    });
}

void ProgPanel::buildSaveImage()
{
    // Beside the indicators, right-aligned with the range boxes above it.
    CmdSaveImage = new QPushButton(QStringLiteral("Save image..."), FrmProg);
    CmdSaveImage->setObjectName(QStringLiteral("CmdSaveImage"));
    CmdSaveImage->setToolTip(QStringLiteral("Save the uploaded range as an Intel HEX file"));
    CmdSaveImage->setEnabled(false);
    place(CmdSaveImage, 5100, 1050, 1740, 300);
    connect(CmdSaveImage, &QPushButton::clicked, this, [this] { saveImage(); });
    askImageName = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save image"), QStringLiteral("upload.hex"),
                                            QStringLiteral("Intel HEX (*.hex);;All files (*)"));
    };
}

void ProgPanel::applyConfig()
{
    guard_ = true;
    TxtProgFile->setText(config_.text("PF"));
    ChkBufClr->setChecked(config_.number("MC") != 0);
    programmer_.view().ChkBufClr = ChkBufClr->isChecked();
    // Set the boxes even when their text is unchanged, so the range follows them.
    TxtRange[0]->setText(config_.text("MS"));
    rangeChanged(0, TxtRange[0]->text());
    TxtRange[1]->setText(config_.text("ME"));
    rangeChanged(1, TxtRange[1]->text());
    programmer_.view().CmdProgUploadEnabled = Programmer::UploadUnlocked(config_.text("DP"));
    guard_ = false;
    refresh();
}

void ProgPanel::setRunButton(QAbstractButton* CmdRun)
{
    QPointer<QAbstractButton> button(CmdRun);
    GodProtocol::RunControl& run = programmer_.god().runControl;
    run.caption = [button] { return button ? button->text() : QString(); };
    run.click = [button] {
        if (button)
            button->click();
    };
    run.setEnabled = [button](bool enabled) {
        if (button)
            button->setEnabled(enabled);
    };
}

void ProgPanel::setUploadEnabled(bool enabled)
{
    programmer_.view().CmdProgUploadEnabled = enabled;
    refresh();
}

namespace {

// A text longer than its label ("LD: 3584 (EC00-F9FF) NB: 3570 (EC00-F9FF)")
// ends in "…" rather than being cut off mid-character; the whole text is in
// the tooltip.
void setFitted(QLabel* label, const QString& text)
{
    const int room = label->contentsRect().width() - 2 * label->margin() - 4;
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, room);
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
}

} // namespace

void ProgPanel::refresh()
{
    const ProgView& v = programmer_.view();
    setFitted(LblProgSts, v.LblProgSts);
    // A file that would not open or load: the status keeps its words, the
    // tooltip says which file and why (for a refused line, which line).
    if (!programmer_.fileProblem().isEmpty())
        LblProgSts->setToolTip(programmer_.fileProblem());
    LblProgDup->setText(v.LblProgDup);
    LblProgOut->setText(v.LblProgOut);
    LblProgPart->setText(v.LblProgPart);
    setFitted(LblBufSts, v.LblBufSts);
    CmdProg[1]->setEnabled(v.CmdProgUploadEnabled);
    CmdSaveImage->setEnabled(programmer_.lastUpload().has_value());
    for (std::size_t i = 0; i < 2; ++i) {
        SetBack(TxtRange[i], v.TxtRange[i].back, QPalette::Base);
    }
}

void ProgPanel::rangeChanged(int i, const QString& text)
{
    programmer_.TxtRange_Change(i, text);
    const auto index = static_cast<std::size_t>(i);
    const QString& kept = programmer_.view().TxtRange[index].text;
    if (kept != text) {
        // A fifth character is cut off again; this comes back here once more.
        TxtRange[index]->setText(kept);
        return;
    }
    if (!guard_)
        config_.collect(i == 0 ? "MS" : "ME", kept);
    refresh();
}

void ProgPanel::click(int index)
{
    // Upload, Prog and Verify take the line for minutes: the windows take no
    // other device command until they end. A click while another operation runs
    // (its button is disabled then) is dropped, never kept for later.
    const bool talksToDevice = index != 0;
    if (talksToDevice && !link_.beginOperation(CmdProg[static_cast<std::size_t>(index)]->text()))
        return;
    if (!talksToDevice && !link_.operation().isEmpty())
        return;
    // A stop asked for earlier is over; one asked for from now on (Quit) stops
    // this command, even while it still waits for the line.
    link_.clearStop();
    // A polling tick still on the line finishes first; the command then holds
    // the line until its last transaction.
    QPointer<ProgPanel> self(this);
    Link* link = &link_;
    link_.whenFree([self, index, link, talksToDevice] {
        if (self)
            self->run(index);
        if (talksToDevice)
            link->endOperation();
    });
}

void ProgPanel::run(int index)
{
    BarProgress->setValue(0);
    BarProgress->show();
    programmer_.CmdProg_Click(index);
    BarProgress->hide();
    refresh();
}

void ProgPanel::saveImage()
{
    if (!programmer_.lastUpload() || !askImageName)
        return;
    const QString name = askImageName();
    if (name.isEmpty())
        return;
    // A write that failed says so in the status line, "<file>: <reason>"; one
    // that worked leaves the upload's result standing.
    if (const QString error = programmer_.saveUpload(name); !error.isEmpty()) {
        programmer_.view().LblProgSts = error;
        refresh();
    }
}

std::vector<QWidget*> ProgPanel::deviceCommands() const
{
    // The image and its range must not change under a running command either.
    return {CmdProg[0], CmdProg[1], CmdProg[2], CmdProg[3], ChkBufClr, TxtRange[0], TxtRange[1], TxtProgFile};
}

void ProgPanel::showProgress(const Programmer::Progress& p)
{
    setFitted(LblProgSts, p.text);
    if (p.total > 0) {
        BarProgress->setRange(0, static_cast<int>(p.total));
        BarProgress->setValue(static_cast<int>(std::min(p.done, p.total)));
    }
    // The window repaints and takes clicks while the command runs.
    QCoreApplication::processEvents();
}

} // namespace orvant
