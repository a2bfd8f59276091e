/*
 * Builds the sunken value labels and sets widget colours through the palette. ValueLabel adds a
 * tooltip and centring to SunkenLabel. SetBack changes a copy of the palette and sets it back;
 * autoFillBackground makes a label's Window role visible.
 */
#include "widgets/ValueLabel.h"

#include <QLabel>

namespace orvant {

QLabel* SunkenLabel(QWidget* parent, const QString& name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAutoFillBackground(true);
    return l;
}

QLabel* ValueLabel(QWidget* parent, const QString& name, const QString& tip)
{
    QLabel* l = SunkenLabel(parent, name);
    l->setToolTip(tip);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

void SetBack(QWidget* w, Rgb colour, QPalette::ColorRole role)
{
    QPalette p = w->palette();
    p.setColor(role, QColor::fromRgb(static_cast<QRgb>(colour)));
    w->setPalette(p);
}

} // namespace orvant
