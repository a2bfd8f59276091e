/*
 * Builds the debug window from the logger's view and passes its two read buttons to the logger.
 * The constructor lays out the parameter-block dump, the register column and the read column.
 * wire() then connects the buttons and installs the logger's hooks, which reach the window through
 * a guarded pointer, so a destroyed window is simply skipped. Every change comes back through
 * render(), which copies the LoggerView into the labels. Nothing is dumped or read while the
 * window is hidden, and showing it dumps the block again.
 */
#include "logger/FrmDebug.h"

#include "logger/Logger.h"
#include "logger/LoggerRegisters.h"
#include "logger/ParamText.h"
#include "widgets/ValueLabel.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace orvant {

namespace {

QLabel* valueLabel(const QString& name, int chars)
{
    QLabel* l = SunkenLabel(nullptr, name);
    SetBack(l, colour::kLive);
    // The label is at least wide enough for `chars` digits plus a margin.
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('0'))) + 12);
    return l;
}

// A label for text laid out in columns of bytes.
QLabel* fixedPitch(const QString& name, int columns, int lines)
{
    auto* l = new QLabel;
    l->setObjectName(name);
    l->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QFontMetrics m(l->font());
    // The minimum size fits `columns` fixed-font characters across and `lines` lines down, plus
    // the frame.
    l->setMinimumSize(m.horizontalAdvance(QString(columns, QLatin1Char('0'))) + 12, m.lineSpacing() * lines + 10);
    return l;
}

// The labels show text lines ended by CR LF; a label breaks at LF alone.
QString lines(const QString& text)
{
    QString t = text;
    t.remove(QLatin1Char('\r'));
    // One trailing line end is dropped so the label shows no empty last line.
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    return t;
}

} // namespace

FrmDebug::FrmDebug(Logger& logger, QWidget* parent) : QWidget(parent), logger_(logger)
{
    setObjectName(QStringLiteral("FrmDebug"));
    setWindowTitle(QStringLiteral("ORVANT Debug"));
    // A window of the main window's: left open, it does not keep the program
    // running after the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* outer = new QVBoxLayout(this);
    // The window takes its contents' size and cannot be resized by hand.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    FraLogger = new QGroupBox(QStringLiteral("LOGGER"));
    FraLogger->setObjectName(QStringLiteral("FraDebugLogger"));
    outer->addWidget(FraLogger);
    auto* row = new QHBoxLayout(FraLogger);

    // The parameter block, one register a line.
    LblLPB = fixedPitch(QStringLiteral("LblLPB"), 15, 18);
    LblLPB->setToolTip(QStringLiteral("Logger parameter block"));
    row->addWidget(LblLPB, 0, Qt::AlignTop);
    row->addLayout(buildRegisters());
    row->addLayout(buildReads());
    // wire() needs the buttons built above; render() then shows the view as the logger already
    // holds it.
    wire();
    render();
}

QGridLayout* FrmDebug::buildRegisters()
{
    auto* regs = new QGridLayout;
    for (std::size_t i = 0; i < kLoggerRegisters.size(); ++i) {
        ChkCacheLog[i] = new QCheckBox(QString::fromLatin1(kLoggerRegisters[i].name));
        ChkCacheLog[i]->setObjectName(QStringLiteral("ChkCacheLog_%1").arg(i));
        LblLogReg[i] = valueLabel(QStringLiteral("LblLogReg_%1").arg(i), 20);
        regs->addWidget(ChkCacheLog[i], static_cast<int>(i), 0);
        regs->addWidget(LblLogReg[i], static_cast<int>(i), 1);
        // A tick goes straight into the view's ChkCacheLog entry; the window shows it back through
        // render().
        connect(ChkCacheLog[i], &QCheckBox::clicked, this, [this, i](bool on) { logger_.view().ChkCacheLog[i] = on; });
    }
    regs->setRowStretch(static_cast<int>(kLoggerRegisters.size()), 1);
    return regs;
}

QVBoxLayout* FrmDebug::buildReads()
{
    auto* right = new QVBoxLayout;
    auto* dump = new QHBoxLayout;
    TxtDumpRec = new QLineEdit;
    TxtDumpRec->setObjectName(QStringLiteral("TxtDumpRec"));
    TxtDumpRec->setToolTip(QStringLiteral("Decimal (logical)"));
    TxtDumpRec->setFixedWidth(TxtDumpRec->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    CmdDebugDump = new QPushButton(QStringLiteral("Dump record"));
    CmdDebugDump->setObjectName(QStringLiteral("CmdDebugDump"));
    dump->addWidget(TxtDumpRec);
    dump->addWidget(CmdDebugDump);
    dump->addStretch();
    right->addLayout(dump);
    LblDumpRec = fixedPitch(QStringLiteral("LblDumpRec"), 6 + 36, 4);
    right->addWidget(LblDumpRec);

    auto* mcu = new QHBoxLayout;
    TxtLogMCURD = new QLineEdit;
    TxtLogMCURD->setObjectName(QStringLiteral("TxtLogMCURD"));
    TxtLogMCURD->setToolTip(QStringLiteral("Controller address (hex)"));
    TxtLogMCURD->setFixedWidth(TxtLogMCURD->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    CmdLogRamRead = new QPushButton(QStringLiteral("MCU RD"));
    CmdLogRamRead->setObjectName(QStringLiteral("CmdLogRamRead"));
    LblLogMCURD = valueLabel(QStringLiteral("LblLogMCURD"), 4);
    mcu->addWidget(TxtLogMCURD);
    mcu->addWidget(CmdLogRamRead);
    mcu->addWidget(LblLogMCURD);
    mcu->addStretch();
    right->addLayout(mcu);

    FraStatus = new QGroupBox(QStringLiteral("Status"));
    FraStatus->setObjectName(QStringLiteral("FraDebugStatus"));
    auto* status = new QGridLayout(FraStatus);
    // Each title's position is the index of the LblDebugStatus label beside it.
    const std::array<const char*, 5> titles{"Curcnt:", "Lrec:", "Frec:", "StEndDiff:", "NextCapDiff:"};
    for (std::size_t i = 0; i < titles.size(); ++i) {
        status->addWidget(new QLabel(QString::fromLatin1(titles[i])), static_cast<int>(i), 0);
        LblDebugStatus[i] = valueLabel(QStringLiteral("LblDebugStatus_%1").arg(i), 8);
        status->addWidget(LblDebugStatus[i], static_cast<int>(i), 1);
    }
    right->addWidget(FraStatus);
    right->addStretch();
    return right;
}

void FrmDebug::wire()
{
    connect(CmdDebugDump, &QPushButton::clicked, this, [this] {
        // A true return is taken as a refused entry and flashes the box; the dump label is
        // rendered either way.
        if (logger_.CmdDebugDump_Click(TxtDumpRec->text()))
            refuse(TxtDumpRec);
        render();
    });
    connect(CmdLogRamRead, &QPushButton::clicked, this, [this] {
        if (logger_.CmdLogRamRead_Click(TxtLogMCURD->text()))
            refuse(TxtLogMCURD);
    });

    // The logger reaches the window through its hooks; the window may go first.
    QPointer<FrmDebug> self(this);
    Logger::WindowHooks& h = logger_.windowHooks;
    // Each hook checks the guarded pointer first, so a hook called after the window is gone does
    // nothing, and debugVisible answers false.
    h.debugVisible = [self] { return self && self->isVisible(); };
    h.DebugDumpLPB = [self] {
        if (self)
            self->DebugDumpLPB();
    };
    // Register reads are asked of the logger only while the window is visible, and their labels
    // are rendered at once.
    h.DebugUpdateRegs = [self] {
        if (!self || !self->isVisible())
            return;
        self->logger_.DebugUpdateRegs();
        self->render();
    };
}

FrmDebug::~FrmDebug() = default;

void FrmDebug::DebugDumpLPB()
{
    if (!isVisible())
        return;
    // The dump text is written into the logger's view, then shown with the rest of that view.
    logger_.view().LblLPB = LPBDumpText(logger_.LPB());
    render();
}

void FrmDebug::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Nothing was dumped while the window was hidden.
    DebugDumpLPB();
}

void FrmDebug::refuse(QLineEdit* box)
{
    // A refused entry: the box is light red for half a second, nothing is sent.
    SetBack(box, colour::kError, QPalette::Base);
    QPointer<QLineEdit> b(box);
    // The timer runs in this window's context and rechecks the box, so neither a closed window nor
    // a deleted box is touched.
    QTimer::singleShot(500, this, [b] {
        if (b)
            SetBack(b, colour::kWhite, QPalette::Base);
    });
}

void FrmDebug::render()
{
    const LoggerView& v = logger_.view();
    LblLPB->setText(lines(v.LblLPB));
    for (std::size_t i = 0; i < LblLogReg.size(); ++i) {
        // setChecked emits no clicked signal, so bringing the box in step with the view does not
        // write back into the view.
        if (ChkCacheLog[i]->isChecked() != v.ChkCacheLog[i])
            ChkCacheLog[i]->setChecked(v.ChkCacheLog[i]);
        LblLogReg[i]->setText(v.LblLogReg[i]);
    }
    LblDumpRec->setText(lines(v.LblDumpRec));
    LblLogMCURD->setText(v.LblLogMCURD);
    for (std::size_t i = 0; i < LblDebugStatus.size(); ++i)
        LblDebugStatus[i]->setText(v.LblDebugStatus[i]);
}

} // namespace orvant
