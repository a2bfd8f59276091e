/*
 * Turns the program's message requests into modal Qt boxes titled ORVANT and parented to the
 * widget given through setParent; show picks the box from the button set and maps the button
 * clicked back to an Answer.
 */
#include "app/QtMessages.h"

#include <QMessageBox>

namespace orvant {

Messages::Answer QtMessages::show(const QString& text, Buttons buttons)
{
    const QString title = QStringLiteral("ORVANT");
    switch (buttons) {
    case Buttons::Ok:
        QMessageBox::information(parent_, title, text);
        return Answer::Ok;
    case Buttons::OkCancel:
        return QMessageBox::question(parent_, title, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok
                   ? Answer::Ok
                   : Answer::Cancel;
    case Buttons::YesNo:
        return QMessageBox::question(parent_, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes
                   ? Answer::Yes
                   : Answer::No;
    }
    // Reached only for a Buttons value outside the three cases, which is then treated as
    // acknowledged.
    return Answer::Ok;
}

void QtMessages::warn(const QString& text)
{
    QMessageBox::warning(parent_, QStringLiteral("ORVANT"), text);
}

void QtMessages::error(const QString& text)
{
    QMessageBox::critical(parent_, QStringLiteral("ORVANT"), text);
}

} // namespace orvant
