/*
 * Builds a separate top-level window over a HelpText model. It loads the file at the given path
 * and fills the topic list with the model's entries. The list and the two step buttons each move
 * the model's current topic and then redraw the text box from the model, so the window keeps no
 * topic state of its own. Plain Escape closes the window.
 */
#include "app/FrmHelp.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvant {

FrmHelp::FrmHelp(const QString& path, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FrmHelp"));
    setWindowTitle(QStringLiteral("ORVANT Help"));
    help_.load(path);

    CmbHelp = new QComboBox(this);
    CmbHelp->setObjectName(QStringLiteral("CmbHelp"));
    CmbHelp->setPlaceholderText(QStringLiteral("SELECT HELP TOPIC"));
    CmbHelp->addItems(help_.entries());
    // With no row selected the placeholder shows; activated fires only when the user picks a row.
    CmbHelp->setCurrentIndex(-1);
    CmdHelp[0] = new QPushButton(QStringLiteral("<- Previous"), this);
    CmdHelp[0]->setObjectName(QStringLiteral("CmdHelp_0"));
    CmdHelp[1] = new QPushButton(QStringLiteral("Next ->"), this);
    CmdHelp[1]->setObjectName(QStringLiteral("CmdHelp_1"));
    TxtHelp = new QPlainTextEdit(this);
    TxtHelp->setObjectName(QStringLiteral("TxtHelp"));
    TxtHelp->setReadOnly(true);
    TxtHelp->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto* top = new QHBoxLayout;
    top->addWidget(CmbHelp, 1);
    top->addWidget(CmdHelp[0]);
    top->addWidget(CmdHelp[1]);
    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(TxtHelp, 1);
    resize(640, 480);

    connect(CmbHelp, &QComboBox::activated, this, [this](int entry) {
        help_.selectEntry(entry);
        showCurrent();
    });
    connect(CmdHelp[0], &QPushButton::clicked, this, [this] {
        help_.previous();
        showCurrent();
    });
    connect(CmdHelp[1], &QPushButton::clicked, this, [this] {
        help_.next();
        showCurrent();
    });
    // Before any choice this shows topic 0, the lines that come before the first chapter heading.
    showCurrent();
}

void FrmHelp::keyPressEvent(QKeyEvent* event)
{
    // Escape with any modifier held, and every other key, goes to the default QWidget handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FrmHelp::showCurrent()
{
    TxtHelp->setPlainText(help_.currentText());
}

} // namespace orvant
