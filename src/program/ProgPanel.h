#pragma once

#include "program/Programmer.h"

#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace orvant {

class Config;
class Link;

// The "Prog" panel: the frame FrmProg with the program file, the four commands,
// the range boxes, the status line, the load indicators and the buffer summary.
// It sits in the main window's panel frame FrmMenu_4 (7092 x 1692 twips) and
// only shows the Programmer's results and forwards clicks to it.
//
// Settings: PF, MC, MS and ME are taken from the configuration by applyConfig()
// and written back into it as the controls change (the main window saves the
// file at shut-down); DP decides whether Upload starts enabled.
class ProgPanel : public QWidget {
    Q_OBJECT

public:
    ProgPanel(Link& link, Config& config, QWidget* parent = nullptr);
    ~ProgPanel() override;

    Programmer& programmer() { return programmer_; }
    GodProtocol& god() { return programmer_.god(); }

    // Pushes PF, MC, MS, ME and the access code DP into the controls.
    void applyConfig();
    // The pause control of the main window, which PauseForGod and ResumeAfterGod
    // click and lock.
    void setRunButton(QAbstractButton* CmdRun);
    // Shown: polling stops. Left: the device leaves programming mode and polling
    // toggles back.
    void PauseForGod() { programmer_.god().PauseForGod(); }
    void ResumeAfterGod() { programmer_.god().ResumeAfterGod(); }
    // Identification decides (with the access code) whether Upload is offered.
    void setUploadEnabled(bool enabled);

    // Copies the Programmer's view into the controls.
    void refresh();
    // The controls that start a command on the device or change what it would
    // write; none of them may act while another long operation runs.
    std::vector<QWidget*> deviceCommands() const;

    QFrame* FrmProg = nullptr;
    QLabel* LblProgTitle = nullptr;
    QLineEdit* TxtProgFile = nullptr;
    std::array<QPushButton*, 4> CmdProg{};
    QCheckBox* ChkBufClr = nullptr;
    std::array<QLineEdit*, 2> TxtRange{};
    QLabel* LblProgSts = nullptr;
    QProgressBar* BarProgress = nullptr;
    QLabel* LblProgDup = nullptr;
    QLabel* LblProgOut = nullptr;
    QLabel* LblProgPart = nullptr;
    QLabel* LblBufSts = nullptr;
    // "Save image...": the last complete upload as an Intel HEX file.
    QPushButton* CmdSaveImage = nullptr;

    // Asks for the name to save the uploaded image under (a file dialog);
    // empty when the technician cancels. Tests put their own answer here.
    std::function<QString()> askImageName;

private:
    void build();
    void buildSaveImage();
    int px(int twips) const;
    void place(QWidget* w, int left, int top, int width, int height);
    void click(int index);
    void run(int index);
    void rangeChanged(int i, const QString& text);
    void showProgress(const Programmer::Progress& p);
    void saveImage();

    Link& link_;
    Config& config_;
    Programmer programmer_;
    bool guard_ = false;
};

} // namespace orvant
