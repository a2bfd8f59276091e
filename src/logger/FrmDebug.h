#pragma once

#include <QWidget>

#include <array>

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orvant {

class Logger;

// The debug window "ORVANT Debug": inside the logger. It shows the parameter
// block as registers, the controller's working registers ticked in ChkCacheLog
// (read after each status refresh of the main window), one controller byte
// ("MCU RD") and the raw bytes of one record ("Dump record"), and the buffer
// details of the logger window's status refresh. Its reads are queued on the
// main window's polling tick and made only while the window is visible.
class FrmDebug : public QWidget {
    Q_OBJECT

public:
    explicit FrmDebug(Logger& logger, QWidget* parent = nullptr);
    ~FrmDebug() override;

    // Copies the logger's view into the labels.
    void render();
    // DebugDumpLPB: the parameter-block dump from the logger window's working copy.
    void DebugDumpLPB();

    QGroupBox* FraLogger = nullptr; // "LOGGER"
    QLabel* LblLPB = nullptr;
    std::array<QCheckBox*, 11> ChkCacheLog{};
    std::array<QLabel*, 11> LblLogReg{};
    QLineEdit* TxtDumpRec = nullptr;
    QPushButton* CmdDebugDump = nullptr;
    QLabel* LblDumpRec = nullptr;
    QLineEdit* TxtLogMCURD = nullptr;
    QPushButton* CmdLogRamRead = nullptr;
    QLabel* LblLogMCURD = nullptr;
    QGroupBox* FraStatus = nullptr;
    std::array<QLabel*, 5> LblDebugStatus{};

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The register column, and the column of the record dump, the controller
    // byte read and the buffer details.
    QGridLayout* buildRegisters();
    QVBoxLayout* buildReads();
    // The buttons, and the logger's hooks into the window.
    void wire();
    void refuse(QLineEdit* box);

    Logger& logger_;
};

} // namespace orvant
