/*
 * Builds the device's controls inside the main window's five frames and keeps them in step with
 * the detector's DeviceView. Every control is placed in twips through PlaceInTwips and parented to
 * its frame. The constructor runs the five build steps and then one render(). From then on, edits
 * in entry boxes are written straight into the view's Entry texts, and clicks call the detector's
 * *_Click handlers. render() copies the view back into the widgets and flashes any boxes the
 * detector refused. The refused boxes' reasons are kept in refusalTips_, which refused(),
 * showToolTip() and the edit handler from watchEntry() share.
 */
#include "device/DevicePanels.h"

#include "device/Detector.h"
#include "device/Models.h"
#include "device/Settings.h"
#include "widgets/ValueLabel.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolTip>

namespace orvant {

namespace {

// The panels are laid out in twips for an 8-point face, the size their captions
// were measured for; points and twips both follow the screen's DPI.
constexpr qreal kPanelPointSize = 8.0;

// Sets the size on a copy of the widget's own font and assigns it back, so the family and other
// attributes stay. Callers that make a caption bold do so after this call, so the bold face keeps
// the panel size.
void panelFont(QWidget* w)
{
    QFont f = w->font();
    f.setPointSizeF(kPanelPointSize);
    w->setFont(f);
}

// A non-number refusal wins over the range. Otherwise min and max are cut to int toward zero. For
// example, min 0 and max 255 give "Out of range: 0-FF (hex)" when hex is set, and "Out of range:
// 0-255" when it is not.
QString refusalText(const EntryRefusal& why)
{
    if (why.notANumber)
        return QStringLiteral("not a number");
    const int min = static_cast<int>(why.min);
    const int max = static_cast<int>(why.max);
    if (why.hex)
        return QStringLiteral("Out of range: %1-%2 (hex)")
            .arg(QString::number(min, 16).toUpper(), QString::number(max, 16).toUpper());
    return QStringLiteral("Out of range: %1-%2").arg(min).arg(max);
}

} // namespace

// px_ is set in the initialiser list before any build step calls place(). render() runs last
// because it dereferences every control pointer the build steps fill.
DevicePanels::DevicePanels(Detector& detector, const Frames& frames, TwipsToPixels px)
    : detector_(detector), px_(std::move(px))
{
    buildDisplay(frames.display);
    buildConfig(frames.config);
    buildCalib(frames.calib);
    buildMisc(frames.misc);
    // buildSpec must follow buildMisc: it connects all eleven ChkIO boxes, and boxes 0 to 8 are
    // created by buildMisc.
    buildSpec(frames.spec);
    render();
}

// Every widget has a frame as its Qt parent, so the frames delete them; this class owns none of
// them.
DevicePanels::~DevicePanels() = default;

void DevicePanels::place(QWidget* w, int left, int top, int width, int height) const
{
    PlaceInTwips(w, px_, left, top, width, height);
}

QLabel* DevicePanels::caption(QWidget* frame, const QString& text, int left, int top, int width, int height)
{
    auto* l = new QLabel(text, frame);
    panelFont(l);
    l->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    place(l, left, top, width, height);
    return l;
}

QLabel* DevicePanels::value(QWidget* frame, const QString& name, const QString& tip, int left, int top, int width,
                            int height)
{
    QLabel* l = ValueLabel(frame, name, tip);
    panelFont(l);
    place(l, left, top, width, height);
    return l;
}

QPushButton* DevicePanels::button(QWidget* frame, const QString& name, const QString& text, const QString& tip,
                                  int left, int top, int width, int height)
{
    auto* b = new QPushButton(text, frame);
    b->setObjectName(name);
    b->setToolTip(tip);
    // Small buttons in a tight grid: no padding, like the menu buttons.
    b->setStyleSheet(QStringLiteral("padding: 0px;"));
    panelFont(b);
    place(b, left, top, width, height);
    return b;
}

// The height is fixed at 315 twips, the default button height, so a box and its store button line
// up in a row.
QLineEdit* DevicePanels::entry(QWidget* frame, const QString& name, int left, int top, int width)
{
    auto* e = new QLineEdit(frame);
    e->setObjectName(name);
    panelFont(e);
    e->setTextMargins(0, 0, 0, 0);
    SetBack(e, colour::kWhite, QPalette::Base);
    place(e, left, top, width, 315);
    return e;
}

// The height is 240 twips, less than the 255 and 270 twip row pitches the callers use, so
// neighbouring boxes never overlap.
QCheckBox* DevicePanels::checkBox(QWidget* frame, const QString& name, const QString& text, int left, int top,
                                  int width)
{
    auto* c = new QCheckBox(text, frame);
    c->setObjectName(name);
    panelFont(c);
    place(c, left, top, width, 240);
    return c;
}

// All model panels sit at the same spot (Left 120, Top 360) and overlap. Each starts hidden;
// render() shows only the one the view's specPanel names. The heading is made bold after caption()
// has applied the panel size.
QFrame* DevicePanels::modelPanel(QWidget* frame, const char* name, const QString& title, int height)
{
    auto* f = new QFrame(frame);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::StyledPanel);
    place(f, 120, 360, 6852, height);
    QLabel* heading = caption(f, title, 120, 60, 3600);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    f->hide();
    return f;
}

// A row is laid out as box, a 45 twip gap, button, a 45 twip gap, then label. For example, setting
// 2 on "Config" (left 5250, box 450, button 780, label 435) puts the button at 5745 and the label
// at 6570, ending at 7005. k goes to the detector as an int; i indexes the arrays.
void DevicePanels::buildSetting(QWidget* frame, int k, int left, int top, int boxWidth, int buttonWidth,
                                int labelWidth)
{
    const auto i = static_cast<std::size_t>(k);
    TxtSet[i] = entry(frame, QStringLiteral("TxtSet_%1").arg(k), left, top, boxWidth);
    // Caption and tooltip from the settings table, which the CLI's names and the
    // limits come from too.
    const SettingInfo& info = settingTable()[i];
    CmdSet[i] = button(frame, QStringLiteral("CmdSet_%1").arg(k), QString::fromLatin1(info.caption),
                       QString::fromLatin1(info.buttonTip), left + boxWidth + 45, top, buttonWidth);
    LblSet[i] = value(frame, QStringLiteral("LblSet_%1").arg(k), QString(), left + boxWidth + 45 + buttonWidth + 45,
                      top, labelWidth, 315);
    // textChanged also fires when render() sets the text itself, which just writes the same value
    // back into the view.
    QObject::connect(TxtSet[i], &QLineEdit::textChanged, TxtSet[i],
                     [this, i](const QString& text) { detector_.view().TxtSet[i].text = text; });
    QObject::connect(CmdSet[i], &QPushButton::clicked, CmdSet[i], [this, k] { detector_.CmdSet_Click(k); });
    watchEntry(TxtSet[i], CmdSet[i], &detector_.view().TxtSet[i]);
}

// Live A/D values in two rows left of the menu buttons (which start at 3360).
void DevicePanels::buildDisplay(QWidget* frame)
{
    // Each entry holds the address of the member pointer, so the loop can fill LblTemp and the
    // others in place.
    struct Live {
        QLabel** label;
        const char* name;
        const char* caption;
        const char* tip;
    };
    const Live live[] = {
        {&LblTemp, "LblTemp", "Temp", "Device temperature (Celsius)"},
        {&LblRH, "LblRH", "RH", ""},
        {&LblRawSig, "LblRawSig", "Raw", "Raw sensor signal (A/D)"},
        {&LblCmpSig, "LblCmpSig", "Comp", "Compensated sensor signal (A/D)"},
        {&LblPotSpan, "LblPotSpan", "Pot", "Trimpot value (A/D)"},
        {&LblDACFB, "LblDACFB", "DAC", "Output signal value (A/D)"},
    };
    // n / 2 picks the column and n % 2 the row, so Temp/RH, Raw/Comp and Pot/DAC form three pairs.
    // For example, n = 3 (Comp) is at left 1170, top 390. The last column starts at 2250, and its
    // value ends at 3300.
    for (int n = 0; n < 6; ++n) {
        const int left = 90 + (n / 2) * 1080;
        const int top = 90 + (n % 2) * 300;
        // The caption's room holds "Comp" whole; the value box keeps four digits.
        caption(frame, QString::fromLatin1(live[n].caption), left, top, 570, 255);
        *live[n].label = value(frame, QString::fromLatin1(live[n].name), QString::fromLatin1(live[n].tip),
                               left + 570, top, 480, 255);
    }
}

// Three columns of mask bits; the levels and the masks are stored from the
// column of entries on the right.
void DevicePanels::buildConfig(QWidget* frame)
{
    // click is a Detector member function pointer, called with the bit index and the new checked
    // state.
    struct Column {
        std::array<QCheckBox*, 8>* boxes;
        const char* name;
        const char* title;
        Mask mask;
        int left;
        int width;
        void (Detector::*click)(int, bool);
    };
    const Column columns[] = {
        {&ChkCFG, "ChkCFG", "C mask", Mask::C, 120, 1530, &Detector::ChkCFG_Click},
        {&ChkEN1, "ChkEN1", "E1 mask", Mask::E1, 1710, 1860, &Detector::ChkEN1_Click},
        {&ChkEN2, "ChkEN2", "E2 mask", Mask::E2, 3630, 1500, &Detector::ChkEN2_Click},
    };
    for (const Column& c : columns) {
        QLabel* title = caption(frame, QString::fromLatin1(c.title), c.left, 60, c.width, 255);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        const auto& captions = MaskCaptions(c.mask);
        for (int k = 0; k < 8; ++k) {
            const auto i = static_cast<std::size_t>(k);
            // Bit rows are 255 twips apart from 330, so bit 7 stands at 2115.
            QCheckBox* box = checkBox(frame, QStringLiteral("%1_%2").arg(QLatin1String(c.name)).arg(k), captions[i],
                                      c.left, 330 + 255 * k, c.width);
            (*c.boxes)[i] = box;
            // The lambda captures the member pointer by value, not the loop reference c, which
            // points into a local array gone once the function returns.
            const auto click = c.click;
            QObject::connect(box, &QCheckBox::clicked, box,
                             [this, click, k](bool checked) { (detector_.*click)(k, checked); });
        }
    }
    // Setting k takes rowTops[k - 2]; for example, setting 4 sits at 1230.
    const int rowTops[] = {330, 705, 1230, 1605, 1980}; // alarm, warning, C, E1, E2
    for (int k = 2; k <= 6; ++k)
        buildSetting(frame, k, 5250, rowTops[k - 2], 450, 780, 435);
}

// Zero and span on the left, the auto-span search on the right: the target in
// reading units, the button, and the search's progress and result below them.
void DevicePanels::buildCalib(QWidget* frame)
{
    // Settings 0 and 1 are placed one above the other, 420 twips apart, with the same widths.
    buildSetting(frame, 0, 240, 240, 600, 690, 480);
    buildSetting(frame, 1, 240, 660, 600, 690, 480);

    FraCalibrate = new QFrame(frame);
    FraCalibrate->setObjectName(QStringLiteral("FraCalibrate"));
    FraCalibrate->setFrameShape(QFrame::StyledPanel);
    place(FraCalibrate, 2400, 120, 4560, 960);
    caption(FraCalibrate, QStringLiteral("Target"), 120, 135, 600, 315);
    TxtAutoSpan = entry(FraCalibrate, QStringLiteral("TxtAutoSpan"), 720, 135, 720);
    caption(FraCalibrate, QStringLiteral("RU"), 1500, 135, 420, 315);
    CmdAutoSpan = button(FraCalibrate, QStringLiteral("CmdAutoSpan"), QStringLiteral("Auto Span"),
                         QStringLiteral("Auto-capture span. Requires reference gas!"), 2040, 135, 1260);
    LblAutoSpan = value(FraCalibrate, QStringLiteral("LblAutoSpan"), QStringLiteral("Auto-span status"), 120, 540,
                        4320, 315);
    LblAutoSpan->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    QObject::connect(TxtAutoSpan, &QLineEdit::textChanged, TxtAutoSpan,
                     [this](const QString& text) { detector_.view().TxtAutoSpan.text = text; });
    // render() follows at once, so any change the click makes to the view shows without waiting
    // for the next render. Such a change can be autoSpanEnabled, which the view clears while a
    // search is asked for or running.
    QObject::connect(CmdAutoSpan, &QPushButton::clicked, CmdAutoSpan, [this] {
        detector_.CmdAutoSpan_Click();
        render();
    });
    watchEntry(TxtAutoSpan, CmdAutoSpan, &detector_.view().TxtAutoSpan);
}

// Firmware data under the port list, device information beside it, the data
// caching boxes, overexposure flag and peek on the right, the part number along
// the bottom.
void DevicePanels::buildMisc(QWidget* frame)
{
    // Captions 1080 twips wide, so "Comms res." ends clear of its box.
    caption(frame, QStringLiteral("Version"), 120, 720, 1080);
    LblVer = value(frame, QStringLiteral("LblVer"), QString(), 1200, 720, 540);
    caption(frame, QStringLiteral("Code sum"), 120, 1020, 1080);
    LblFwCRC = value(frame, QStringLiteral("LblFwCRC"), QString(), 1200, 1020, 540);
    caption(frame, QStringLiteral("Data sum"), 120, 1320, 1080);
    LBLCfgCRC = value(frame, QStringLiteral("LBLCfgCRC"), QString(), 1200, 1320, 540);
    caption(frame, QStringLiteral("Comms res."), 120, 1620, 1080);
    LblSCIRes = value(frame, QStringLiteral("LblSCIRes"), QStringLiteral("Comms. resolution value"), 1200, 1620, 540);

    // The values start at 2760 and end at 4110, short of the caching group at 4200.
    const int infoLeft = 1800;
    const int infoValue = infoLeft + 960;
    caption(frame, QStringLiteral("Device"), infoLeft, 240, 960);
    LblDevice = value(frame, QStringLiteral("LblDevice"), QString(), infoValue, 240, 1350);
    caption(frame, QStringLiteral("Gas"), infoLeft, 540, 960);
    LblGasCurve = value(frame, QStringLiteral("LblGasCurve"), QString(), infoValue, 540, 1350);
    caption(frame, QStringLiteral("Resolution"), infoLeft, 840, 960);
    LblRes = value(frame, QStringLiteral("LblRes"), QString(), infoValue, 840, 1350);
    caption(frame, QStringLiteral("Range"), infoLeft, 1140, 960);
    LblRange = value(frame, QStringLiteral("LblRange"), QString(), infoValue, 1140, 1350);
    caption(frame, QStringLiteral("Units"), infoLeft, 1440, 960);
    LblUnits = value(frame, QStringLiteral("LblUnits"), QString(), infoValue, 1440, 1350);

    // The part number row stands below the Peek row with a gap between them.
    caption(frame, QStringLiteral("Part no."), 120, 1995, 1080);
    LblPN = value(frame, QStringLiteral("LblPN"), QStringLiteral("Device part number as per settings"), 1200, 1995,
                  5790);
    LblPN->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);

    FrmDoIO = new QGroupBox(QStringLiteral("Data Caching enables"), frame);
    FrmDoIO->setObjectName(QStringLiteral("FrmDoIO"));
    panelFont(FrmDoIO);
    place(FrmDoIO, 4200, 60, 2790, 1140);
    const auto& captions = CachingCaptions();
    // Three columns, the middle one wide enough for "Reading".
    const int columnLeft[] = {90, 930, 1920};
    const int columnWidth[] = {810, 960, 810};
    // Boxes 9 and 10 (VTSA, VIS) stand on the Quorin QDX panel.
    for (int i = 0; i < 9; ++i) {
        const auto idx = static_cast<std::size_t>(i);
        ChkIO[idx] = checkBox(FrmDoIO, QStringLiteral("ChkIO_%1").arg(i), captions[idx], columnLeft[i % 3],
                              270 + 270 * (i / 3), columnWidth[i % 3]);
    }

    caption(frame, QStringLiteral("Overexposure"), 4200, 1260, 1200);
    // Its text and background come from the view's LblODF in render().
    LblODF = value(frame, QStringLiteral("LblODF"), QStringLiteral("Overexposure detect"), 5400, 1260, 420, 315);
    CmdODReset = button(frame, QStringLiteral("CmdODReset"), QStringLiteral("Reset OD"),
                        QStringLiteral("Reset overexposure detect flag"), 5880, 1260, 1110);
    QObject::connect(CmdODReset, &QPushButton::clicked, CmdODReset, [this] { detector_.CmdODReset_Click(); });

    caption(frame, QStringLiteral("Peek"), 4200, 1620, 540);
    TxtRead = entry(frame, QStringLiteral("TxtRead"), 4740, 1620, 780);
    CmdRead = button(frame, QStringLiteral("CmdRead"), QStringLiteral("Read"),
                     QStringLiteral("Read specified location"), 5580, 1620, 780);
    LblRead = value(frame, QStringLiteral("LblRead"), QStringLiteral("Last read value"), 6420, 1620, 570, 315);
    QObject::connect(TxtRead, &QLineEdit::textChanged, TxtRead,
                     [this](const QString& text) { detector_.view().TxtRead.text = text; });
    QObject::connect(CmdRead, &QPushButton::clicked, CmdRead, [this] { detector_.CmdRead_Click(); });
    watchEntry(TxtRead, CmdRead, &detector_.view().TxtRead);
}

// The overlapping model panels; identification picks the one that is shown.
void DevicePanels::buildSpec(QWidget* frame)
{
    // Each panel's height comes from the class constants that specPanelHeight() also uses.
    FrmGorvane = modelPanel(frame, "FrmGorvane", QStringLiteral("Gorvane Parameters"), kGorvaneHeight);
    caption(FrmGorvane, QStringLiteral("Device specific parameters"), 120, 480, 3000);
    CmdGvDriver = button(FrmGorvane, QStringLiteral("CmdGvDriver"), QStringLiteral("Driver Wizard"), QString(), 120,
                         840, 1680, 375);
    caption(FrmGorvane, QStringLiteral("SysClk Adjustment"), 3600, 480, 3000);
    // "TMod" measures the clock and stores its adjustment; the percentage and the
    // adjustment byte stand beside it.
    CmdSetTMod = button(FrmGorvane, QStringLiteral("CmdSetTMod"), QStringLiteral("TMod"), QString(), 3600, 840, 900);
    QObject::connect(CmdSetTMod, &QPushButton::clicked, CmdSetTMod, [this] { detector_.CmdSetTMod_Click(); });
    LblTMod = value(FrmGorvane, QStringLiteral("LblTMod"), QString(), 4620, 840, 960, 315);
    LblTMA = value(FrmGorvane, QStringLiteral("LblTMA"), QString(), 5700, 840, 600, 315);

    FrmSonic = modelPanel(frame, "FrmSonic", QStringLiteral("Echilon Parameters"), kSonicHeight);
    caption(FrmSonic, QStringLiteral("BSL:"), 120, 540, 480);
    LblSonicBSL = value(FrmSonic, QStringLiteral("LblSonicBSL"), QString(), 600, 540, 900, 315);
    caption(FrmSonic, QStringLiteral("BDL:"), 1800, 540, 480);
    LblSonicBDL = value(FrmSonic, QStringLiteral("LblSonicBDL"), QString(), 2280, 540, 900, 315);
    CmdSonicDelay = button(FrmSonic, QStringLiteral("CmdSonicDelay"), QStringLiteral("Set Delay"), QString(), 3600,
                           540, 1260);
    QObject::connect(CmdSonicDelay, &QPushButton::clicked, CmdSonicDelay, [this] { detector_.CmdSonicDelay_Click(); });

    FrmQDX = modelPanel(frame, "FrmQDX", QStringLiteral("QDX Parameters"), kQDXHeight);
    const auto& captions = CachingCaptions();
    // Boxes 9 and 10 take their captions from the same caching list as boxes 0 to 8, in rows 480
    // and 810 of FrmQDX.
    for (int i : {9, 10}) {
        const auto idx = static_cast<std::size_t>(i);
        ChkIO[idx] = checkBox(FrmQDX, QStringLiteral("ChkIO_%1").arg(i), captions[idx], 120, i == 9 ? 480 : 810, 1560);
    }
    caption(FrmQDX, QStringLiteral("VTSA"), 1920, 480, 600);
    LblVTSA = value(FrmQDX, QStringLiteral("LblVTSA"), QString(), 2520, 480, 720, 285);
    caption(FrmQDX, QStringLiteral("(x100)"), 3300, 480, 720);
    caption(FrmQDX, QStringLiteral("VIS"), 1920, 810, 600);
    LblVIS = value(FrmQDX, QStringLiteral("LblVIS"), QString(), 2520, 810, 720, 285);
    caption(FrmQDX, QStringLiteral("(AD)"), 3300, 810, 720);
    caption(FrmQDX, QStringLiteral("Set VTSA min/max"), 120, 1260, 3000);
    // Settings 7 and 8 share one row, with the second starting at 2460.
    buildSetting(FrmQDX, 7, 120, 1620, 600, 900, 540);
    buildSetting(FrmQDX, 8, 2460, 1620, 600, 900, 540);

    // This loop connects every caching box, including those buildMisc made. Each reports its own
    // index to ChkIO_Click.
    for (int i = 0; i < 11; ++i) {
        QCheckBox* box = ChkIO[static_cast<std::size_t>(i)];
        QObject::connect(box, &QCheckBox::clicked, box, [this, i](bool checked) { detector_.ChkIO_Click(i, checked); });
    }
}

// For example, the Gorvane panel gives 1815 + 480 = 2295. None, or any value not listed, falls
// through to 0.
int DevicePanels::specPanelHeight() const
{
    switch (detector_.view().specPanel) {
    case SpecPanel::Gorvane: return kGorvaneHeight + 480;
    case SpecPanel::Sonic: return kSonicHeight + 480;
    case SpecPanel::QDX: return kQDXHeight + 480;
    case SpecPanel::None: break;
    }
    return 0;
}

// The returnPressed lambda is tied to the button's lifetime, and the edit lambda to the box's.
void DevicePanels::watchEntry(QLineEdit* box, QPushButton* button, const Entry* shown)
{
    // click() does nothing while the button is disabled, as a mouse click would.
    QObject::connect(box, &QLineEdit::returnPressed, button, [button] { button->click(); });
    // textEdited fires only for the technician's typing, not for setText(). render() copying a
    // value into the box therefore keeps the refusal tooltip.
    QObject::connect(box, &QLineEdit::textEdited, box, [this, box, shown] {
        refusalTips_.erase(box);
        // With the entry erased, the box falls back to the tooltip the view gives it.
        showToolTip(box, *shown);
    });
}

// A stored refusal reason wins over the view's tooltip until the box is edited.
void DevicePanels::showToolTip(QLineEdit* box, const Entry& shown)
{
    const auto reason = refusalTips_.find(box);
    box->setToolTip(reason == refusalTips_.end() ? shown.toolTip : reason->second);
}

// Light red for half a second, and the reason at once beside the box rather
// than only when the mouse rests on it.
void DevicePanels::refused(QLineEdit* box)
{
    // The timer uses the box as its context, so the colour reset is dropped if the box is deleted
    // first.
    SetBack(box, colour::kError, QPalette::Base);
    QTimer::singleShot(500, box, [box] { SetBack(box, colour::kWhite, QPalette::Base); });
    // The detector keys its refusals by control name, so the box's objectName must match the name
    // it knows the box by.
    const QString reason = refusalText(detector_.refusalOf(box->objectName()));
    refusalTips_[box] = reason;
    box->setToolTip(reason);
    // mapToGlobal of (0, height) is the box's bottom-left corner, so the reason shows just under
    // the box.
    QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), reason, box);
}

void DevicePanels::render()
{
    const DeviceView& v = detector_.view();
    // Live labels carry a background colour as well as text; the labels below get text only.
    auto live = [](QLabel* label, const Label& shown) {
        label->setText(shown.text);
        SetBack(label, shown.back);
    };
    live(LblTemp, v.LblTemp);
    live(LblRH, v.LblRH);
    live(LblRawSig, v.LblRawSig);
    live(LblCmpSig, v.LblCmpSig);
    live(LblPotSpan, v.LblPotSpan);
    live(LblDACFB, v.LblDACFB);
    live(LblODF, v.LblODF);
    live(LblVTSA, v.LblVTSA);
    live(LblVIS, v.LblVIS);

    LblVer->setText(v.LblVer);
    LblFwCRC->setText(v.LblFwCRC);
    LBLCfgCRC->setText(v.LBLCfgCRC);
    LblSCIRes->setText(v.LblSCIRes);
    LblDevice->setText(v.LblDevice);
    LblGasCurve->setText(v.LblGasCurve);
    LblRes->setText(v.LblRes);
    LblRange->setText(v.LblRange);
    LblUnits->setText(v.LblUnits);
    LblPN->setText(v.LblPN);
    LblRead->setText(v.LblRead);
    LblTMA->setText(v.LblTMA);
    LblTMod->setText(v.LblTMod);
    LblSonicBDL->setText(v.LblSonicBDL);
    LblSonicBSL->setText(v.LblSonicBSL);

    // The widget arrays and the view's arrays all hold nine settings, so one index serves both.
    for (std::size_t k = 0; k < TxtSet.size(); ++k) {
        LblSet[k]->setText(v.LblSet[k]);
        showToolTip(TxtSet[k], v.TxtSet[k]);
        // The box holds the technician's text; only a change made by the program
        // (a command filling in a value) is copied back.
        if (TxtSet[k]->text() != v.TxtSet[k].text)
            TxtSet[k]->setText(v.TxtSet[k].text);
    }
    showToolTip(TxtAutoSpan, v.TxtAutoSpan);
    if (TxtAutoSpan->text() != v.TxtAutoSpan.text)
        TxtAutoSpan->setText(v.TxtAutoSpan.text);
    // The target box and its button are enabled and disabled together.
    TxtAutoSpan->setEnabled(v.autoSpanEnabled);
    CmdAutoSpan->setEnabled(v.autoSpanEnabled);
    LblAutoSpan->setText(v.LblAutoSpan);
    showToolTip(TxtRead, v.TxtRead);
    if (TxtRead->text() != v.TxtRead.text)
        TxtRead->setText(v.TxtRead.text);

    // Loading the boxes must not look like the technician clicking them.
    auto boxes = [](auto& widgets, const auto& shown) {
        for (std::size_t i = 0; i < widgets.size(); ++i) {
            const QSignalBlocker quiet(widgets[i]);
            // Any nonzero value checks the box, and a hidden box still gets its state.
            widgets[i]->setChecked(shown[i].value != 0);
            widgets[i]->setVisible(shown[i].visible);
        }
    };
    boxes(ChkCFG, v.ChkCFG);
    boxes(ChkEN1, v.ChkEN1);
    boxes(ChkEN2, v.ChkEN2);
    boxes(ChkIO, v.ChkIO);

    CmdODReset->setEnabled(v.CmdODResetEnabled);
    CmdGvDriver->setEnabled(v.CmdGvDriverEnabled);
    // At most one panel is visible; with SpecPanel::None all three are hidden.
    FrmGorvane->setVisible(v.specPanel == SpecPanel::Gorvane);
    FrmSonic->setVisible(v.specPanel == SpecPanel::Sonic);
    FrmQDX->setVisible(v.specPanel == SpecPanel::QDX);

    // Refused names are matched against each box's objectName. A name that matches no box does
    // nothing.
    for (const QString& name : detector_.takeRefusedEntries()) {
        if (name == TxtRead->objectName() || name == TxtAutoSpan->objectName()) {
            refused(name == TxtRead->objectName() ? TxtRead : TxtAutoSpan);
            continue;
        }
        for (QLineEdit* box : TxtSet)
            if (box->objectName() == name)
                refused(box);
    }
}

} // namespace orvant
