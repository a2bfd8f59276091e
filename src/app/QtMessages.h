#pragma once

#include "link/Messages.h"

class QWidget;

namespace orvant {

// Modal message boxes of the desktop program.
class QtMessages : public Messages {
public:
    Answer show(const QString& text, Buttons buttons = Buttons::Ok) override;
    void warn(const QString& text) override;
    void error(const QString& text) override;
    void setParent(QWidget* parent) { parent_ = parent; }

private:
    QWidget* parent_ = nullptr;
};

} // namespace orvant
