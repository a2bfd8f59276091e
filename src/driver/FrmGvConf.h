#pragma once

#include "driver/DriverWizard.h"

#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QComboBox;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPainter;
class QPlainTextEdit;
class QPushButton;

namespace orvant {

class Link;
class Messages;

// A picture box: grey, with whatever its drawing function puts on it.
class PicBox : public QWidget {
public:
    explicit PicBox(QWidget* parent = nullptr);
    std::function<void(QPainter&, const QRect&)> draw;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The sensor driver wizard window ("Gorvane Sensor Driver Wizard"): the thirty-row
// parameter grid, the option register boxes, the two table graphs, the driver file
// box with its browser, Peek and Poke, and the linearisation generator. It shows
// the DriverWizard's view and forwards clicks to it.
//
// The main window makes it once and shows it from its "Driver Wizard" button
// (open()); it never touches the port except through the programming protocol,
// holding the link for a whole Peek or Poke.
class FrmGvConf : public QWidget {
    Q_OBJECT

public:
    // What the wizard calls on the main window.
    struct Host {
        std::function<QString()> GetDriverPath;
        std::function<void(const QString&)> PutDriverPath;
        std::function<void()> PauseForGod;
        std::function<void()> ResumeAfterGod;
    };

    FrmGvConf(Link& link, Messages& messages, Host host, QWidget* parent = nullptr);
    ~FrmGvConf() override;

    DriverWizard& wizard() { return wizard_; }

    // The "Driver Wizard" button: polling pauses, the window shows (the first time
    // at the top left of the screen, with the driver path from the main window).
    // The commands that reach the device (Close, Peek, Poke), which no other
    // window's long operation may leave to run after it.
    std::vector<QWidget*> deviceCommands() const;
    void open();
    // "Close" and the title bar: the window hides and the main window resumes,
    // which takes the device out of programming mode. While a Peek or Poke runs,
    // it is asked to stop and the window closes when it has.
    void closeWizard();
    // The main window quits: the driver path goes back to it and, when the wizard
    // is open, the device leaves programming mode now.
    void leaveOnQuit();
    bool loaded() const { return loaded_; }
    bool transferring() const { return running_; }

    // Points the folder list at the folder part of `path`; anything else is ignored.
    void UpdatePath(const QString& path);
    QString folder() const { return folder_; }
    void setFolder(const QString& folder);

    // Copies the wizard's view into the controls.
    void refresh();

    std::array<QLabel*, driver::kRows> LblParLdIn{};
    std::array<QLineEdit*, driver::kRows> TxtPar{};
    std::array<QLabel*, driver::kRows> LblPar{};
    QGroupBox* FraReg1 = nullptr;
    QGroupBox* FraReg2 = nullptr;
    std::array<QCheckBox*, 8> ChkReg1{};
    std::array<QCheckBox*, 8> ChkReg2{};
    QLineEdit* TxtFile = nullptr;
    QLabel* LblChkSum = nullptr;
    QLabel* LblSts = nullptr;
    QGroupBox* FrmGraph = nullptr;
    std::array<PicBox*, 2> PicGraph{};
    std::array<QLabel*, 2> LblGraph{};
    std::array<QPushButton*, 9> CmdMenu{};

    QFrame* FraDriverBrowse = nullptr;
    QComboBox* Drive1 = nullptr;
    QLabel* LblDir = nullptr;
    QListWidget* Dir1 = nullptr;
    QListWidget* File1 = nullptr;
    QPushButton* CmdDBCancel = nullptr;

    QFrame* FraSVGen = nullptr;
    std::array<QLineEdit*, lingen::kPoints> TxtSVIn{};
    std::array<QLineEdit*, lingen::kPoints> TxtSVConc{};
    QLineEdit* TxtInStep = nullptr;
    QLineEdit* TxtOutStep = nullptr;
    std::array<QPushButton*, 5> CmdSVGen{};
    QPlainTextEdit* TxtSV = nullptr;
    PicBox* PicSV = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void buildGrid();
    void buildBrowser();
    void buildGenerator();
    void buildGeneratorPoints();
    void buildGeneratorCommands();
    QFrame* panelWindow(const char* name, const QString& title, int width, int height);
    void showPanelWindow(QWidget* w);
    void load();
    int px(int twips) const;
    void place(QWidget* w, int left, int top, int width, int height);
    void menuClick(int index);
    void runTransfer(int index);
    void setBusy(bool busy);
    void svGenClick(int index);
    void fillFiles();
    void drawGraph(int graph, QPainter& p, const QRect& r) const;
    void drawGenerator(QPainter& p, const QRect& r) const;

    Link& link_;
    Host host_;
    DriverWizard wizard_;
    QString folder_;
    bool loaded_ = false;
    bool guard_ = false;
    bool running_ = false;
    bool closePending_ = false;
    std::vector<QWidget*> panelWindows_; // the file browser and the generator
};

} // namespace orvant
