/*
 * Builds the logger window: six frames stacked in one place (access, external triggers, internal
 * triggers, trigger selection, capture options, status), shown one at a time by CmdLogMenu_Click.
 * Each control's signal goes through onClick, onText or onIndex to the Logger or to the LoggerForm
 * in form_, and then calls changed(). render() copies both views back into the controls with
 * rendering_ set, so its own writes are not taken as edits. The constructor chains the window into
 * the logger's progress and change hooks through a guarded pointer, keeping the hooks already
 * installed. Erase, Download and Restore hold the link's operation for their whole run, and a 500
 * ms timer reports failed parameter writes.
 */
#include "logger/FrmLogger.h"

#include "link/Link.h"
#include "link/Messages.h"
#include "logger/Logger.h"
#include "logger/ParamText.h"
#include "widgets/ValueLabel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace orvant {

namespace {

QString indexed(const char* name, int i)
{
    // For example, "FraLogger" and 2 give "FraLogger_2".
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i);
}

QGroupBox* group(const QString& name, const QString& title, QWidget* parent = nullptr)
{
    auto* g = new QGroupBox(title, parent);
    g->setObjectName(name);
    return g;
}

QRadioButton* radio(const QString& name, const QString& caption, QButtonGroup* buttons, int id)
{
    auto* r = new QRadioButton(caption);
    r->setObjectName(name);
    buttons->addButton(r, id);
    return r;
}

QLineEdit* entry(const QString& name, const QString& tip, int chars)
{
    auto* e = new QLineEdit;
    e->setObjectName(name);
    e->setToolTip(tip);
    // The box takes four characters more than the entry's form, and at least five in all.
    e->setMaxLength(std::max(chars, 1) + 4);
    // Room for the entry's characters and a little more.
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(chars + 2, QLatin1Char('0'))) + 12);
    return e;
}

QLabel* valueLabel(const QString& name)
{
    QLabel* l = SunkenLabel(nullptr, name);
    // Every value label is at least as wide as a full date and time, the widest text shown.
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("12/31/99 12:59:58 PM")) + 12);
    l->setMinimumHeight(l->fontMetrics().height() + 8);
    l->setIndent(4);
    return l;
}

void setBaseColour(QWidget* w, Rgb colour)
{
    QPalette p = w->palette();
    // Both the Base and the Button roles take the colour; this is used for the entry boxes and for
    // the two rate combo boxes.
    p.setColor(QPalette::Base, QColor::fromRgb(static_cast<QRgb>(colour)));
    p.setColor(QPalette::Button, QColor::fromRgb(static_cast<QRgb>(colour)));
    w->setPalette(p);
}

void showEntry(QLineEdit* box, const EntryBox& e)
{
    // Only different text is written, so a box the technician is typing in keeps its text. The
    // enabled state and the colour are always set.
    if (box->text() != e.text)
        box->setText(e.text);
    box->setEnabled(e.enabled);
    setBaseColour(box, e.back);
}

void check(QAbstractButton* b, bool on)
{
    // Only a change is written, and setChecked emits no clicked signal, so this never reaches the
    // onClick handlers.
    if (b->isChecked() != on)
        b->setChecked(on);
}

} // namespace

FrmLogger::FrmLogger(Logger& logger, Messages& messages, Host host, QWidget* parent)
    : QWidget(parent), logger_(logger), messages_(messages), host_(std::move(host)), form_(logger)
{
    setObjectName(QStringLiteral("FrmLogger"));
    setWindowTitle(QStringLiteral("ORVANT Logger"));
    // A window of the main window's: left open, it does not keep the program
    // running after the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    // PositionLogger: the six frames lie in one place; the window fits them.
    auto* outer = new QVBoxLayout(this);
    // The window shrinks or grows to fit the stacked frames and cannot be resized by hand.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    stack_ = new QStackedLayout;
    outer->addLayout(stack_);
    // The frame order is the index that CmdLogMenu_Click shows and that deviceCommands counts on:
    // 0 access, 1 to 4 the settings frames, 5 status.
    FraLogger = {buildAccess(), buildExternal(), buildInternal(), buildLogic(), buildOptions(), buildStatus()};
    for (QGroupBox* f : FraLogger)
        stack_->addWidget(f);

    TmrErrChk = new QTimer(this);
    TmrErrChk->setObjectName(QStringLiteral("TmrErrChk"));
    // Every half second, TmrErrChk_Timer asks the logger whether a parameter-block write failed.
    TmrErrChk->setInterval(500);
    connect(TmrErrChk, &QTimer::timeout, this, &FrmLogger::TmrErrChk_Timer);
    TmrErrChk->start();

    // The controls exist by now, so their signals are connected before the hooks are installed and
    // before the first render().
    wire();

    // The window may go before the logger: the callbacks look for it first. The
    // main window's panel keeps getting what it got before.
    QPointer<FrmLogger> self(this);
    auto panelProgress = logger_.progress;
    // Each hook is replaced by one that updates this window first and then calls the hook it
    // replaced, if there was one.
    logger_.progress = [self, panelProgress](const Logger::Progress& p) {
        if (self)
            self->showProgress(p.text, p.done, p.total);
        if (panelProgress)
            panelProgress(p);
    };
    auto panelChanged = logger_.windowHooks.changed;
    logger_.windowHooks.changed = [self, panelChanged] {
        if (self)
            self->render();
        if (panelChanged)
            panelChanged();
    };
    // showControls keeps no earlier hook: it has the form fill its view again (ShowAll) and then
    // renders.
    logger_.windowHooks.showControls = [self] {
        if (!self)
            return;
        self->form_.ShowAll();
        self->render();
    };

    // The first fill of the form's view and the first render run with the hooks already in place.
    form_.ShowAll();
    render();
}

FrmLogger::~FrmLogger() = default;

// ---------------------------------------------------------------------------
// Frames

QGroupBox* FrmLogger::buildAccess()
{
    auto* f = group(indexed("FraLogger", 0), QStringLiteral("Access Logger"));
    auto* grid = new QGridLayout(f);
    const std::array<const char*, 7> captions{"Erase Memory", "Download",   "Soft Reset", "Sync Clocks",
                                              "Pause",        "Stop Operation", "Restore Defaults"};
    auto* buttons = new QGridLayout;
    // Seven buttons in rows of four: 0 to 3 on the first row and 4 to 6 on the second. Index 5 is
    // Stop Operation, which deviceCommands treats apart.
    for (int i = 0; i < 7; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(captions[static_cast<std::size_t>(i)]));
        b->setObjectName(indexed("CmdAccess", i));
        CmdAccess[static_cast<std::size_t>(i)] = b;
        buttons->addWidget(b, i / 4, i % 4);
    }
    grid->addLayout(buttons, 0, 0, 1, 2);

    LblAccessSts = valueLabel(QStringLiteral("LblAccessSts"));
    LblAccessSts->setToolTip(QStringLiteral("Access status"));
    LblAccessSts->setFixedHeight(LblAccessSts->fontMetrics().height() + 10);
    grid->addWidget(LblAccessSts, 1, 0, 1, 2);
    BarAccess = new QProgressBar;
    BarAccess->setObjectName(QStringLiteral("BarAccess"));
    // "%v / %m" shows done over total once showProgress makes the text visible.
    BarAccess->setFormat(QStringLiteral("%v / %m"));
    BarAccess->setRange(0, 1);
    BarAccess->setValue(0);
    BarAccess->setTextVisible(false); // until an operation runs
    grid->addWidget(BarAccess, 2, 0, 1, 2);

    ChkFastErase = new QCheckBox(QStringLiteral("Fast erase"));
    ChkFastErase->setObjectName(QStringLiteral("ChkFastErase"));
    ChkPrompt = new QCheckBox(QStringLiteral("No prompts"));
    ChkPrompt->setObjectName(QStringLiteral("ChkPrompt"));
    auto* checks = new QHBoxLayout;
    checks->addWidget(ChkFastErase);
    checks->addWidget(ChkPrompt);
    checks->addStretch();
    grid->addLayout(checks, 3, 0, 1, 2);

    FraOutput = group(QStringLiteral("FraOutput"), QStringLiteral("Output Options"));
    auto* out = new QGridLayout(FraOutput);
    out->addWidget(new QLabel(QStringLiteral("File:")), 0, 0);
    TxtLoggerFile = new QLineEdit;
    TxtLoggerFile->setObjectName(QStringLiteral("TxtLoggerFile"));
    TxtLoggerFile->setToolTip(QStringLiteral("Data file"));
    out->addWidget(TxtLoggerFile, 0, 1, 1, 3);
    out->addWidget(new QLabel(QStringLiteral("Delimiter:")), 1, 0);
    TxtLFDelimiter = new QLineEdit;
    TxtLFDelimiter->setObjectName(QStringLiteral("TxtLFDelimiter"));
    TxtLFDelimiter->setToolTip(QStringLiteral("Column separator"));
    TxtLFDelimiter->setFixedWidth(TxtLFDelimiter->fontMetrics().horizontalAdvance(QStringLiteral("WWWW")) + 12);
    out->addWidget(TxtLFDelimiter, 1, 1);
    auto* modes = new QButtonGroup(this);
    OptFileMode[0] = radio(indexed("OptFileMode", 0), QStringLiteral("New file"), modes, 0);
    OptFileMode[1] = radio(indexed("OptFileMode", 1), QStringLiteral("Append"), modes, 1);
    out->addWidget(OptFileMode[0], 1, 2);
    out->addWidget(OptFileMode[1], 1, 3);
    const std::array<const char*, 6> columns{"Sample #", "Time/Date", "Reading", "Signal", "TempC", "State"};
    for (int i = 0; i < 6; ++i) {
        auto* c = new QCheckBox(QString::fromLatin1(columns[static_cast<std::size_t>(i)]));
        c->setObjectName(indexed("ChkLoggerFile", i));
        ChkLoggerFile[static_cast<std::size_t>(i)] = c;
        // The first check box of each row spans columns 0 and 1, and the other two sit in columns
        // 2 and 3, so items 0 to 2 fill grid row 2 and items 3 to 5 fill row 3.
        out->addWidget(c, 2 + i / 3, i % 3 + (i % 3 == 0 ? 0 : 1), 1, i % 3 == 0 ? 2 : 1);
    }
    grid->addWidget(FraOutput, 4, 0, 1, 2);
    grid->setRowStretch(5, 1); // the frames share one place: spare room stays below
    return f;
}

QGroupBox* FrmLogger::buildExternal()
{
    auto* f = group(indexed("FraLogger", 1), QStringLiteral("External Triggers"));
    auto* column = new QVBoxLayout(f);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    column->addStretch();
    const std::array<const char*, 3> letters{"A", "B", "C"};
    for (int ch = 0; ch < 3; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        const QString letter = QString::fromLatin1(letters[c]);
        auto* g = group(QStringLiteral("FraCh") + letter, QStringLiteral("Channel ") + letter);
        auto* grid = new QGridLayout(g);
        // Each channel has its own button groups, so a choice in one channel leaves the others as
        // they are.
        auto* modes = new QButtonGroup(this);
        for (int i = 0; i < 3; ++i) {
            OptCh[c][static_cast<std::size_t>(i)] =
                radio(QStringLiteral("OptCh%1_%2").arg(letter).arg(i),
                      QString::fromLatin1(kChannelModeTexts[static_cast<std::size_t>(i)]), modes, i);
            grid->addWidget(OptCh[c][static_cast<std::size_t>(i)], i, 0, 1, 2);
        }
        auto* directions = new QButtonGroup(this);
        const std::array<const char*, 4> dirs{"Low", "High", "<", ">"};
        for (int i = 0; i < 4; ++i)
            OptTrigCh[c][static_cast<std::size_t>(i)] = radio(QStringLiteral("OptTrig%1_%2").arg(letter).arg(i),
                                                              QString::fromLatin1(dirs[static_cast<std::size_t>(i)]),
                                                              directions, i);
        // Low and High share row 3; the < and > buttons each sit beside their volts box on rows 4
        // and 5.
        grid->addWidget(OptTrigCh[c][0], 3, 0);
        grid->addWidget(OptTrigCh[c][1], 3, 1);
        for (int box = 0; box < 2; ++box) {
            TxtTrigCh[c][static_cast<std::size_t>(box)] =
                entry(QStringLiteral("TxtTrig%1_%2").arg(letter).arg(box), QStringLiteral("Volts (0.00 - 5.00)"), 4);
            grid->addWidget(OptTrigCh[c][static_cast<std::size_t>(2 + box)], 4 + box, 0);
            grid->addWidget(TxtTrigCh[c][static_cast<std::size_t>(box)], 4 + box, 1);
        }
        row->addWidget(g);
    }
    return f;
}

QGroupBox* FrmLogger::buildInternal()
{
    auto* f = group(indexed("FraLogger", 2), QStringLiteral("Internal Triggers"));
    auto* grid = new QGridLayout(f);
    struct LevelRow {
        const char* title;
        const char* opt;
        const char* txt;
        const char* tip;
        int chars;
        std::array<QRadioButton*, 2>* options;
        std::array<QLineEdit*, 2>* boxes;
    };
    // Each row names its controls and points at the two arrays it fills. The temperature boxes get
    // three characters, for a minus sign and two digits.
    const std::array<LevelRow, 3> rows{{
        {"Reading:", "OptTrigR", "TxtTrigR", "4 digitis reading", 4, &OptTrigR, &TxtTrigR},
        {"Signal:", "OptTrigS", "TxtTrigS", "4 digitis signal", 4, &OptTrigS, &TxtTrigS},
        {"Temperature:", "OptTrigT", "TxtTrigT", "2 digits temp.", 3, &OptTrigT, &TxtTrigT},
    }};
    for (int r = 0; r < 3; ++r) {
        const LevelRow& row = rows[static_cast<std::size_t>(r)];
        grid->addWidget(new QLabel(QString::fromLatin1(row.title)), r, 0);
        // One group per row: the < and > of one level exclude each other, but not those of another
        // row.
        auto* buttons = new QButtonGroup(this);
        for (int i = 0; i < 2; ++i) {
            (*row.options)[static_cast<std::size_t>(i)] =
                radio(indexed(row.opt, i), i == 0 ? QStringLiteral("<") : QStringLiteral(">"), buttons, i);
            (*row.boxes)[static_cast<std::size_t>(i)] = entry(indexed(row.txt, i), QString::fromLatin1(row.tip), row.chars);
            grid->addWidget((*row.options)[static_cast<std::size_t>(i)], r, 1 + 2 * i);
            grid->addWidget((*row.boxes)[static_cast<std::size_t>(i)], r, 2 + 2 * i);
        }
    }
    ChkTrigS = new QCheckBox(QStringLiteral("Raw signal"));
    ChkTrigS->setObjectName(QStringLiteral("ChkTrigS"));
    // Placed beside the Signal row and the Temperature row, in the column after the second entry
    // box.
    grid->addWidget(ChkTrigS, 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("(deg. C)")), 2, 5);

    auto* state = group(QStringLiteral("FraTrigL"), QStringLiteral("State"));
    auto* stateBox = new QHBoxLayout(state);
    auto* stateButtons = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        OptTrigL[static_cast<std::size_t>(i)] =
            radio(indexed("OptTrigL", i), QString::fromLatin1(kStateTriggerTexts[static_cast<std::size_t>(i)]),
                  stateButtons, i);
        stateBox->addWidget(OptTrigL[static_cast<std::size_t>(i)]);
    }
    grid->addWidget(state, 3, 0, 1, 6);

    auto* memory = group(QStringLiteral("FraTrigM"), QStringLiteral("Memory"));
    auto* memoryBox = new QHBoxLayout(memory);
    auto* memoryButtons = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        OptTrigM[static_cast<std::size_t>(i)] =
            radio(indexed("OptTrigM", i), QString::fromLatin1(kMemoryTriggerTexts[static_cast<std::size_t>(i)]),
                  memoryButtons, i);
        memoryBox->addWidget(OptTrigM[static_cast<std::size_t>(i)]);
    }
    memoryBox->addStretch();
    grid->addWidget(memory, 4, 0, 1, 6);

    auto* when = new QHBoxLayout;
    when->addWidget(new QLabel(QStringLiteral("Date:")));
    TxtTrigD[0] = entry(indexed("TxtTrigD", 0), QStringLiteral("MM/DD/YY"), 8);
    when->addWidget(TxtTrigD[0]);
    when->addSpacing(12);
    when->addWidget(new QLabel(QStringLiteral("Time:")));
    TxtTrigD[1] = entry(indexed("TxtTrigD", 1), QStringLiteral("HH:MM (24 Hour)"), 8);
    when->addWidget(TxtTrigD[1]);
    when->addStretch();
    grid->addLayout(when, 5, 0, 1, 6);
    grid->setRowStretch(6, 1);
    return f;
}

QGroupBox* FrmLogger::buildLogic()
{
    auto* f = group(indexed("FraLogger", 3), QStringLiteral("Trigger Selection"));
    auto* grid = new QGridLayout(f);
    const std::array<const char*, kLogicSources> names{"TrigD", "TrigL", "TrigM", "TrigR", "TrigS",
                                                      "TrigT", "TrigA", "TrigB", "TrigC"};
    for (int i = 0; i < kLogicSources; ++i) {
        auto* l = new QLabel(QString::fromLatin1(names[static_cast<std::size_t>(i)]));
        l->setObjectName(indexed("LblTrigName", i));
        l->setAlignment(Qt::AlignCenter);
        LblTrigName[static_cast<std::size_t>(i)] = l;
        // Source names head columns 1 to 9, in the order the entry index `i` follows when it is
        // passed to the form.
        grid->addWidget(l, 0, 1 + i);
    }
    const std::array<const char*, kLogicRows> rowNames{"TxtActCap", "TxtActChA", "TxtActChB", "TxtActChC"};
    const std::array<const char*, kLogicRows> rowTitles{"Capture", "Ch. A out", "Ch. B out", "Ch. C out"};
    for (int r = 0; r < kLogicRows; ++r) {
        grid->addWidget(new QLabel(QString::fromLatin1(rowTitles[static_cast<std::size_t>(r)])), 1 + r, 0);
        for (int i = 0; i < kLogicSources; ++i) {
            auto* e = entry(indexed(rowNames[static_cast<std::size_t>(r)], i), QStringLiteral("0 - 3"), 1);
            e->setAlignment(Qt::AlignCenter);
            TxtAct[static_cast<std::size_t>(r)][static_cast<std::size_t>(i)] = e;
            // Grid row r+1 holds logic row r: capture, then channels A to C.
            grid->addWidget(e, 1 + r, 1 + i, Qt::AlignCenter);
        }
    }
    auto* legend = new QLabel(QStringLiteral("LOGIC: 0 = Ignore, 1 = AND, 2 = OR, 3 = NOT"));
    legend->setObjectName(QStringLiteral("LblLogicLegend"));
    grid->addWidget(legend, 1 + kLogicRows, 0, 1, 1 + kLogicSources);
    grid->setRowStretch(2 + kLogicRows, 1);
    return f;
}

QGroupBox* FrmLogger::buildOptions()
{
    auto* f = group(indexed("FraLogger", 4), QStringLiteral("Capture Options"));
    auto* grid = new QGridLayout(f);
    CmbLoggerSRate = new QComboBox;
    CmbLoggerSRate->setObjectName(QStringLiteral("CmbLoggerSRate"));
    CmbLoggerCRate = new QComboBox;
    CmbLoggerCRate->setObjectName(QStringLiteral("CmbLoggerCRate"));
    rendering_ = true; // filling the lists is not a choice
    for (const Rate& r : kRates) {
        CmbLoggerSRate->addItem(QString::fromLatin1(r.text));
        CmbLoggerCRate->addItem(QString::fromLatin1(r.text));
    }
    rendering_ = false;
    grid->addWidget(new QLabel(QStringLiteral("Sampling rate:")), 0, 0);
    grid->addWidget(CmbLoggerSRate, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Capture rate:")), 1, 0);
    grid->addWidget(CmbLoggerCRate, 1, 1);

    auto* type = group(QStringLiteral("FraBufType"), QStringLiteral("BufferType"));
    auto* typeBox = new QVBoxLayout(type);
    auto* typeButtons = new QButtonGroup(this);
    const std::array<const char*, 3> types{"Linear. (Trigger, capture to end, stop)",
                                           "Circular. (Trigger, capture to end, loop)",
                                           "Tail, (Loop until trigger, capture tail, end)"};
    for (int i = 0; i < 3; ++i) {
        OptBufType[static_cast<std::size_t>(i)] =
            radio(indexed("OptBufType", i), QString::fromLatin1(types[static_cast<std::size_t>(i)]), typeButtons, i);
        typeBox->addWidget(OptBufType[static_cast<std::size_t>(i)]);
    }
    grid->addWidget(type, 2, 0, 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("Tail size:")), 3, 0);
    TxtTailSize = entry(QStringLiteral("TxtTailSize"), QStringLiteral("2 digits"), 2);
    grid->addWidget(TxtTailSize, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("(percent)")), 3, 2);
    grid->addWidget(new QLabel(QStringLiteral("Trigger Hold Time:")), 4, 0);
    TxtTrigHold = entry(QStringLiteral("TxtTrigHold"), QStringLiteral("3 digits, 255 max."), 3);
    grid->addWidget(TxtTrigHold, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("x 100mS")), 4, 2);

    auto* mode = group(QStringLiteral("FraTrigMode"), QStringLiteral("Trigger Mode"));
    auto* modeBox = new QVBoxLayout(mode);
    auto* modeButtons = new QButtonGroup(this);
    OptTrigMode[0] = radio(indexed("OptTrigMode", 0), QStringLiteral("Stay triggered (latch until power cycle)"),
                           modeButtons, 0);
    OptTrigMode[1] = radio(indexed("OptTrigMode", 1), QStringLiteral("Trigger, capture 1 record, untrigger"),
                           modeButtons, 1);
    modeBox->addWidget(OptTrigMode[0]);
    modeBox->addWidget(OptTrigMode[1]);
    grid->addWidget(mode, 5, 0, 1, 3);

    auto* fixed = new QLabel(QStringLiteral("CAPTURE COUNT - HARDCODE TO CELL MAX (14)"));
    fixed->setObjectName(QStringLiteral("LblCaptureCount"));
    grid->addWidget(fixed, 6, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(7, 1);
    return f;
}

QGroupBox* FrmLogger::buildStatus()
{
    auto* f = group(indexed("FraLogger", 5), QStringLiteral("Status"));
    auto* grid = new QGridLayout(f);
    const std::array<const char*, 12> titles{"Max records:",       "Samples / record:",   "Max. samples:",
                                             "Triggered:",         nullptr,               "Current record:",
                                             "Samples captured:",  "Last capture time:",  "Next capture time:",
                                             "Memory available::", "First capture time:", "Buffer type:"};
    // Capacity first, then what the logger holds, in the order a technician reads them.
    const std::array<int, 11> order{0, 1, 2, 11, 3, 5, 6, 10, 7, 8, 9};
    int row = 0;
    for (int k : order) {
        const auto i = static_cast<std::size_t>(k);
        auto* title = new QLabel(QString::fromLatin1(titles[i]));
        title->setObjectName(indexed("LblStatusTitle", k));
        // Only the 11 indices in `order` get a label. Index 4 has no title, so LblStatus[4] stays
        // null, and render() skips it.
        LblStatus[i] = valueLabel(indexed("LblStatus", k));
        grid->addWidget(title, row, 0);
        grid->addWidget(LblStatus[i], row, 1);
        ++row;
    }
    CmdStatusRefresh = new QPushButton(QStringLiteral("Refresh"));
    CmdStatusRefresh->setObjectName(QStringLiteral("CmdStatusRefresh"));
    // Refresh sits below the last value, aligned right under the value column.
    grid->addWidget(CmdStatusRefresh, row, 1, Qt::AlignRight);
    grid->setRowStretch(row + 1, 1);
    return f;
}

// ---------------------------------------------------------------------------
// Clicks and edits

// Every control forwards only what the technician does: while render() sets
// them from the views their signals are ignored.
void FrmLogger::onClick(QAbstractButton* b, std::function<void(bool)> handler)
{
    connect(b, &QAbstractButton::clicked, this, [this, handler = std::move(handler)](bool checked) {
        if (rendering_)
            return;
        handler(checked);
        // After each handler, both windows show the views again, so any control the change affects
        // follows at once.
        changed();
    });
}

void FrmLogger::onText(QLineEdit* e, std::function<void(const QString&)> handler)
{
    // textChanged fires on every change of the text, setText included, so only the rendering_ test
    // tells render()'s own writes apart from typing.
    connect(e, &QLineEdit::textChanged, this, [this, handler = std::move(handler)](const QString& text) {
        if (rendering_)
            return;
        handler(text);
        changed();
    });
}

void FrmLogger::onIndex(QComboBox* c, std::function<void(int)> handler)
{
    // currentIndexChanged also fires when render() calls setCurrentIndex with a new index; the
    // same guard drops it.
    connect(c, &QComboBox::currentIndexChanged, this, [this, handler = std::move(handler)](int index) {
        if (rendering_)
            return;
        handler(index);
        changed();
    });
}

void FrmLogger::wire()
{
    wireAccess();
    wireCaptureOptions();
    wireInternalTriggers();
    wireExternalTriggers();
    wireTriggerSelection();
}

void FrmLogger::wireAccess()
{
    for (int i = 0; i < 7; ++i)
        onClick(CmdAccess[static_cast<std::size_t>(i)], [this, i](bool) { accessClick(i); });
    onClick(CmdStatusRefresh, [this](bool) { logger_.ReqStatusRefresh(); });

    // Output options: kept in the logger's view and passed to orvant.cfg's table.
    LoggerView& v = logger_.view();
    // The handlers keep a reference to the object that view() returns, not a copy of it.
    for (int i = 0; i < 6; ++i)
        onClick(ChkLoggerFile[static_cast<std::size_t>(i)], [this, &v, i](bool on) {
            v.ChkLoggerFile[static_cast<std::size_t>(i)] = on;
            // The output options go to the host's configuration as numbered items: 0 to 5 the file
            // columns, 6 the file mode, 7 the prompt box, 8 fast erase.
            outputOption(i, on ? 1 : 0);
        });
    for (int i = 0; i < 2; ++i)
        onClick(OptFileMode[static_cast<std::size_t>(i)], [this, &v, i](bool) {
            // A file-mode click stores the button's index: 0 for New file, 1 for Append.
            v.OptFileMode = i;
            outputOption(6, i);
        });
    onClick(ChkPrompt, [this, &v](bool on) {
        v.ChkPrompt = on;
        outputOption(7, on ? 1 : 0);
    });
    onClick(ChkFastErase, [this, &v](bool on) {
        v.ChkFastErase = on;
        outputOption(8, on ? 1 : 0);
    });
    // The file name and delimiter go into the view as typed, with no check here.
    onText(TxtLoggerFile, [&v](const QString& t) { v.TxtLoggerFile = t; });
    onText(TxtLFDelimiter, [&v](const QString& t) { v.TxtLFDelimiter = t; });
}

void FrmLogger::wireCaptureOptions()
{
    // false selects the sampling rate and true the capture rate.
    onIndex(CmbLoggerSRate, [this](int k) { form_.CmbLoggerRate_Click(false, k); });
    onIndex(CmbLoggerCRate, [this](int k) { form_.CmbLoggerRate_Click(true, k); });
    for (int i = 0; i < 3; ++i)
        onClick(OptBufType[static_cast<std::size_t>(i)], [this, i](bool) { form_.OptBufType_Click(i); });
    onText(TxtTailSize, [this](const QString& t) { form_.TxtTailSize_Change(t); });
    onText(TxtTrigHold, [this](const QString& t) { form_.TxtTrigHold_Change(t); });
    for (int i = 0; i < 2; ++i)
        onClick(OptTrigMode[static_cast<std::size_t>(i)], [this, i](bool) { form_.OptTrigMode_Click(i); });
}

void FrmLogger::wireInternalTriggers()
{
    using Level = LoggerForm::Level;
    // The three level rows (Reading, Signal, Temperature), each with its two < > buttons and its
    // two boxes.
    const std::array<std::pair<Level, std::pair<std::array<QRadioButton*, 2>*, std::array<QLineEdit*, 2>*>>, 3> levels{
        {{Level::R, {&OptTrigR, &TxtTrigR}}, {Level::S, {&OptTrigS, &TxtTrigS}}, {Level::T, {&OptTrigT, &TxtTrigT}}}};
    for (const auto& [which, controls] : levels) {
        for (int i = 0; i < 2; ++i) {
            // The binding is copied because a structured binding cannot be captured by a lambda
            // before C++20.
            const Level w = which;
            onClick((*controls.first)[static_cast<std::size_t>(i)], [this, w, i](bool) { form_.OptTrig_Click(w, i); });
            onText((*controls.second)[static_cast<std::size_t>(i)],
                   [this, w, i](const QString& t) { form_.TxtTrig_Change(w, i, t); });
        }
    }
    onClick(ChkTrigS, [this](bool on) { form_.ChkTrigS_Click(on); });
    for (int i = 0; i < 5; ++i)
        onClick(OptTrigL[static_cast<std::size_t>(i)], [this, i](bool) { form_.OptTrigL_Click(i); });
    for (int i = 0; i < 3; ++i)
        onClick(OptTrigM[static_cast<std::size_t>(i)], [this, i](bool) { form_.OptTrigM_Click(i); });
    for (int i = 0; i < 2; ++i)
        onText(TxtTrigD[static_cast<std::size_t>(i)], [this, i](const QString& t) { form_.TxtTrigD_Change(i, t); });
}

void FrmLogger::wireExternalTriggers()
{
    for (int ch = 0; ch < 3; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        // Channel and button indices are captured by value, so each handler keeps the pair it was
        // made for.
        for (int i = 0; i < 3; ++i)
            onClick(OptCh[c][static_cast<std::size_t>(i)], [this, ch, i](bool) { form_.OptCh_Click(ch, i); });
        for (int i = 0; i < 4; ++i)
            onClick(OptTrigCh[c][static_cast<std::size_t>(i)], [this, ch, i](bool) { form_.OptTrigCh_Click(ch, i); });
        for (int i = 0; i < 2; ++i)
            onText(TxtTrigCh[c][static_cast<std::size_t>(i)],
                   [this, ch, i](const QString& t) { form_.TxtTrigCh_Change(ch, i, t); });
    }
}

void FrmLogger::wireTriggerSelection()
{
    // Each of the 36 logic boxes passes its row, its source index and its text to the form.
    for (int r = 0; r < kLogicRows; ++r)
        for (int i = 0; i < kLogicSources; ++i)
            onText(TxtAct[static_cast<std::size_t>(r)][static_cast<std::size_t>(i)],
                   [this, r, i](const QString& t) { form_.TxtAct_Change(r, i, t); });
}

void FrmLogger::outputOption(int item, int value)
{
    // With no host callback, the option stays in the view only.
    if (host_.LoggerConfig)
        host_.LoggerConfig(item, value);
}

void FrmLogger::accessClick(int index)
{
    // Erase, Download and Restore run on the next polling tick and hold the
    // line to their end; from the click on, the other windows take no device
    // command, so none waits to run by itself afterwards.
    static constexpr std::array<int, 7> requests{Logger::kErase, Logger::kDownload, 0, 0, 0, 0, Logger::kRestore};
    // Soft Reset, Sync Clocks, Pause and Stop map to 0 and go straight to the logger.
    const int request = requests[static_cast<std::size_t>(index)];
    // The link's operation is taken only when there is a link and polling is running; otherwise
    // the click still goes to the logger below.
    if (request != 0 && host_.link && host_.polling && host_.polling()) {
        // Set first: this window's own Stop stays enabled once the operation runs.
        operationRequest_ = request;
        // When the link refuses to begin the operation, the request is cleared and the click is
        // dropped, so the logger never sees it.
        if (!host_.link->beginOperation(QStringLiteral("Logger ") + CmdAccess[static_cast<std::size_t>(index)]->text())) {
            operationRequest_ = 0;
            return;
        }
    }
    logger_.CmdAccess_Click(index);
}

void FrmLogger::endFinishedOperation()
{
    // There is nothing to end unless this window began an operation.
    if (operationRequest_ == 0 || !host_.link)
        return;
    // The tick clears the request once the operation has ended.
    const bool waiting = host_.link->LoggerRequest[static_cast<std::size_t>(operationRequest_)] != 0;
    // A request still set while polling runs means the operation is still going. If polling has
    // stopped, the operation is ended even though the request is still set.
    if (waiting && host_.polling && host_.polling())
        return;
    // Cleared before endOperation, so from then on deviceCommands lists Stop with the rest.
    operationRequest_ = 0;
    host_.link->endOperation();
}

std::vector<QWidget*> FrmLogger::deviceCommands() const
{
    std::vector<QWidget*> commands;
    // Index 5 is Stop Operation; it is held back from the list only while operationRequest_ is
    // set.
    for (std::size_t i = 0; i < CmdAccess.size(); ++i)
        if (i != 5 || operationRequest_ == 0)
            commands.push_back(CmdAccess[i]);
    // Refresh counts too. After it come every button, entry box and combo box in frames 1 to 4,
    // the settings frames.
    commands.push_back(CmdStatusRefresh);
    // Trigger and capture settings are written to the logger on the next tick.
    for (std::size_t frame = 1; frame <= 4; ++frame)
        for (QWidget* w : FraLogger[frame]->findChildren<QWidget*>())
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w))
                commands.push_back(w);
    return commands;
}

// ---------------------------------------------------------------------------
// Showing

void FrmLogger::CmdLogMenu_Click(int index)
{
    // An index outside the six frames is ignored.
    if (index < 0 || index >= kFrames)
        return;
    // After the window was unloaded, its controls are set up again and the configuration reapplied
    // before the flag is cleared, so this runs once per unload.
    if (logger_.windowUnloaded()) {
        logger_.InitControls();
        if (host_.applyConfig)
            host_.applyConfig();
        logger_.clearWindowUnloaded();
    }
    show();
    raise();
    // The frame is chosen after show(), and the status frame asks for a fresh status each time it
    // is brought up.
    stack_->setCurrentIndex(index);
    if (index == 5)
        logger_.ReqStatusRefresh();
    changed();
}

// The constructor installs a changed hook that renders this window, so the plain render() is used
// only when no hook is set.
void FrmLogger::changed()
{
    // This window and the main window's logger panel (its menu follows the
    // access controls) show the views again.
    if (logger_.windowHooks.changed)
        logger_.windowHooks.changed();
    else
        render();
}

int FrmLogger::shownFrame() const
{
    return stack_->currentIndex();
}

void FrmLogger::render()
{
    // rendering_ covers every write below; the onClick, onText and onIndex handlers return early
    // until it is cleared at the end.
    rendering_ = true;
    const LoggerView& v = logger_.view();
    for (std::size_t i = 0; i < CmdAccess.size(); ++i) {
        CmdAccess[i]->setText(v.CmdAccess[i]);
        CmdAccess[i]->setEnabled(v.CmdAccessEnabled[i]);
    }
    LblAccessSts->setText(v.LblAccessSts.text);
    SetBack(LblAccessSts, v.LblAccessSts.back);
    ChkFastErase->setEnabled(v.ChkFastEraseEnabled);
    ChkPrompt->setEnabled(v.ChkPromptEnabled);
    check(ChkFastErase, v.ChkFastErase);
    check(ChkPrompt, v.ChkPrompt);
    CmdStatusRefresh->setEnabled(v.CmdStatusRefreshEnabled);
    FraOutput->setEnabled(v.outputOptionsEnabled);
    if (TxtLoggerFile->text() != v.TxtLoggerFile)
        TxtLoggerFile->setText(v.TxtLoggerFile);
    if (TxtLFDelimiter->text() != v.TxtLFDelimiter)
        TxtLFDelimiter->setText(v.TxtLFDelimiter);
    // Any file mode other than 1 shows as New file; checking one radio button of the group
    // unchecks the other.
    check(OptFileMode[static_cast<std::size_t>(v.OptFileMode == 1 ? 1 : 0)], true);
    for (std::size_t i = 0; i < ChkLoggerFile.size(); ++i)
        check(ChkLoggerFile[i], v.ChkLoggerFile[i]);
    for (std::size_t k = 0; k < LblStatus.size(); ++k) {
        // Slot 4 has no label, because buildStatus skips it.
        if (!LblStatus[k])
            continue;
        LblStatus[k]->setText(v.LblStatus[k].text);
        // An empty value is shown grey, whatever colour the view gives it.
        SetBack(LblStatus[k], v.LblStatus[k].text.isEmpty() ? colour::kGrey : v.LblStatus[k].back);
    }

    const LoggerFormView& f = form_.view();
    CmbLoggerSRate->setCurrentIndex(f.CmbLoggerSRate);
    CmbLoggerCRate->setCurrentIndex(f.CmbLoggerCRate);
    setBaseColour(CmbLoggerSRate, f.rateBack);
    setBaseColour(CmbLoggerCRate, f.rateBack);
    // The index is clamped into the button array, so a value outside it checks the end button
    // nearest to it.
    check(OptBufType[static_cast<std::size_t>(std::clamp(f.OptBufType, 0, 2))], true);
    showEntry(TxtTailSize, f.TxtTailSize);
    showEntry(TxtTrigHold, f.TxtTrigHold);
    check(OptTrigMode[static_cast<std::size_t>(f.OptTrigMode == 1 ? 1 : 0)], true);

    check(OptTrigR[static_cast<std::size_t>(f.OptTrigR)], true);
    check(OptTrigS[static_cast<std::size_t>(f.OptTrigS)], true);
    check(OptTrigT[static_cast<std::size_t>(f.OptTrigT)], true);
    for (std::size_t i = 0; i < 2; ++i) {
        showEntry(TxtTrigR[i], f.TxtTrigR[i]);
        showEntry(TxtTrigS[i], f.TxtTrigS[i]);
        showEntry(TxtTrigT[i], f.TxtTrigT[i]);
        showEntry(TxtTrigD[i], f.TxtTrigD[i]);
    }
    check(ChkTrigS, f.ChkTrigS);
    check(OptTrigL[static_cast<std::size_t>(std::clamp(f.OptTrigL, 0, 4))], true);
    check(OptTrigM[static_cast<std::size_t>(std::clamp(f.OptTrigM, 0, 2))], true);

    for (std::size_t c = 0; c < 3; ++c) {
        const auto& ch = f.channel[c];
        check(OptCh[c][static_cast<std::size_t>(std::clamp(ch.OptCh, 0, 2))], true);
        check(OptTrigCh[c][static_cast<std::size_t>(std::clamp(ch.OptTrig, 0, 3))], true);
        // Each direction button is enabled or disabled on its own, as the form's channel view
        // says.
        for (std::size_t i = 0; i < 4; ++i)
            OptTrigCh[c][i]->setEnabled(ch.OptTrigEnabled[i]);
        for (std::size_t i = 0; i < 2; ++i)
            showEntry(TxtTrigCh[c][i], ch.TxtTrig[i]);
    }
    for (std::size_t r = 0; r < TxtAct.size(); ++r)
        for (std::size_t i = 0; i < TxtAct[r].size(); ++i)
            showEntry(TxtAct[r][i], f.logic[r][i]);
    rendering_ = false;
}

void FrmLogger::showProgress(const QString& text, long done, long total)
{
    BarAccess->setTextVisible(true);
    if (total > 0) {
        // The range is capped at 2^30 to fit the bar's int, and the value is capped at the total:
        // done 600 of 500 shows 500 / 500.
        BarAccess->setRange(0, static_cast<int>(std::min<long>(total, 1L << 30)));
        BarAccess->setValue(static_cast<int>(std::min(done, total)));
    } else {
        // The operation has ended: the bar shows it finished.
        BarAccess->setValue(BarAccess->maximum());
    }
    // The progress text becomes the bar's tooltip; render() then shows the access status and
    // buttons the logger has set.
    BarAccess->setToolTip(text);
    render();
}

void FrmLogger::TmrErrChk_Timer()
{
    // checkingErrors_ keeps a tick from running this again before the previous one has finished
    // its message and resync.
    if (checkingErrors_)
        return;
    // A 0 from ChkWriteLPB means no parameter write has failed; any other value is reported below.
    if (logger_.ChkWriteLPB() == 0)
        return;
    checkingErrors_ = true;
    messages_.show(QStringLiteral("Error writing logger parameters"));
    // The controls show what the logger holds (and what is still on its way).
    logger_.resyncWorkingCopy();
    // The resync comes first; the form's view is then refilled and rendered.
    form_.ShowAll();
    render();
    checkingErrors_ = false;
}

void FrmLogger::closeEvent(QCloseEvent* event)
{
    // The data file is not left open behind a closed window: a download ends at
    // its next record and says it is not complete.
    logger_.abortDownload();
    // The configuration is written before the logger marks the window unloaded; on the next
    // opening, CmdLogMenu_Click sets the controls up again.
    if (host_.WriteCFG)
        host_.WriteCFG();
    logger_.LoggerUnloaded();
    event->accept();
}

} // namespace orvant
