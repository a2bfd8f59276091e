#pragma once

#include "link/ViewTypes.h"

#include <QPalette>
#include <QString>

class QLabel;
class QWidget;

namespace orvant {

// A label that shows a value rather than a caption: a sunken panel that paints
// its own back colour, so that colour can carry meaning (live, error, good ...).
QLabel* SunkenLabel(QWidget* parent, const QString& name);

// A sunken value label with its tooltip, the value centred.
QLabel* ValueLabel(QWidget* parent, const QString& name, const QString& tip);

// Sets the colour `role` of `w` (the back of a label by default; QPalette::Base
// is the back of an entry box or a list).
void SetBack(QWidget* w, Rgb colour, QPalette::ColorRole role = QPalette::Window);

} // namespace orvant
