#pragma once

#include "app/HelpText.h"

#include <QWidget>

#include <array>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace orvant {

// The help viewer: the topics of orvant.txt, picked from a list or stepped through.
class FrmHelp : public QWidget {
    Q_OBJECT

public:
    explicit FrmHelp(const QString& path, QWidget* parent = nullptr);

    QPlainTextEdit* TxtHelp = nullptr;
    QComboBox* CmbHelp = nullptr;
    std::array<QPushButton*, 2> CmdHelp{};
    const HelpText& help() const { return help_; }

protected:
    // Escape closes the viewer, as it closes any dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showCurrent();

    HelpText help_;
};

} // namespace orvant
