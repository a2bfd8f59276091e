#pragma once

#include "profile/ProfileDevice.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QTableWidget;
class QWidget;

namespace orvant {

class Detector;
class Link;
class Logger;
class Messages;

// The window of a profile compared with the device, or of a restore: the
// fields that differ in a table (Section, Field, File, Device), a line that
// says what came of it, notes (a section left out, what was and was not
// written) and, while a restore runs, its progress.
class FrmProfile : public QDialog {
public:
    explicit FrmProfile(QWidget* parent = nullptr);

    // The profile in `file` against the device as just read.
    void showComparison(const QString& file, const QList<ProfileDifference>& differences, const QStringList& notes);
    // A restore from `file` starts: the table empties and the progress bar shows.
    void showRestoring(const QString& file);
    // A step of the restore; the window repaints and takes events meanwhile.
    void showProgress(const QString& text, int done, int total);
    // What the restore did: the differences left after reading the device back.
    void showRestoreResult(const QString& file, const RestoreResult& result, const QStringList& notes);

    QTableWidget* table() const { return table_; }
    QLabel* statusLine() const { return status_; }
    QLabel* notesLine() const { return notes_; }
    QProgressBar* progressBar() const { return progress_; }

private:
    void fill(const QList<ProfileDifference>& differences);
    void setNotes(const QStringList& notes);

    QTableWidget* table_;
    QLabel* status_;
    QLabel* notes_;
    QProgressBar* progress_;
};

// "Save profile...", "Compare with profile..." and "Restore profile..." of
// the main window. Each holds the line from reading the device to its end
// (Link::whenFree), so no polling tick runs in the middle, and is the
// window's running operation meanwhile, so the other windows take no device
// command. The sensor driver is taken only on a Gorvane whose access code
// unlocks the driver wizard.
class ProfileCommands {
public:
    enum class Kind { Save, Compare, Restore };
    struct Host {
        Link& link;
        Detector& detector;
        Logger& logger;
        Messages& messages;
        QWidget* parent = nullptr;
    };

    explicit ProfileCommands(Host host);
    ~ProfileCommands();
    ProfileCommands(const ProfileCommands&) = delete;
    ProfileCommands& operator=(const ProfileCommands&) = delete;

    // Why the commands cannot run now ("No device is identified."), or
    // nothing when they can.
    QString unavailable() const;
    // Asks for the file through choosePath and runs the command on it; tells
    // why when it cannot run now.
    void run(Kind kind);
    // The file dialog of each command; empty when the user cancelled.
    std::function<QString(Kind)> choosePath;

    // The comparison's and the restore's window; null before the first.
    FrmProfile* window() const { return window_.get(); }

private:
    struct Session;
    void queue(Kind kind, const QString& path);
    void save(Session& s, const QString& path);
    void compare(Session& s, const QString& path, const Profile& file);
    void restore(Session& s, const QString& path, const Profile& file);
    // Zero and span differ: whether to write them too.
    bool askCalibration(const QList<ProfileDifference>& calibration);
    FrmProfile& shownWindow();
    QString defaultPath(Kind kind) const;

    Host host_;
    std::unique_ptr<FrmProfile> window_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace orvant
