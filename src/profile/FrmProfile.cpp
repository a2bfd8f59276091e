/*
 * Runs the save, compare and restore profile commands and shows their results in a dialog.
 * ProfileCommands::run checks that a device is identified and idle, asks for a file, and queue
 * validates that file before it claims the link as the running operation. When the line is free, a
 * Session is built and save, compare or restore runs, then the operation ends. Compare and restore
 * fill the FrmProfile window, which is created on first use and reused after that. A restore reads
 * the device, plans, may ask about calibration, asks for confirmation, then writes while the
 * window shows progress and finally lists what still differs.
 */
#include "profile/FrmProfile.h"

#include "link/ServiceLog.h"

#include "device/Detector.h"
#include "device/Models.h"
#include "driver/DriverWizard.h"
#include "link/Link.h"
#include "link/Messages.h"
#include "link/SaveFile.h"
#include "logger/Logger.h"
#include "profile/Profile.h"
#include "profile/ProfileRestore.h"

#include <QCoreApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orvant {

namespace {

// Column order must match the order of the cells that fill builds for each row.
const QStringList kColumns{QStringLiteral("Section"), QStringLiteral("Field"), QStringLiteral("File"),
                           QStringLiteral("Device")};


// What a restore did and did not write, one line for each outcome.
QStringList stepNotes(const QList<RestoreStep>& steps)
{
    // Each step lands in exactly one of the three lists by its outcome; only failed steps carry
    // their reason in parentheses.
    QStringList written;
    QStringList failed;
    QStringList notTried;
    for (const RestoreStep& step : steps) {
        switch (step.outcome) {
        case RestoreStep::Outcome::Written: written << restoreStepField(step); break;
        case RestoreStep::Outcome::Failed:
            failed << restoreStepField(step) + (step.reason.isEmpty() ? QString() : QStringLiteral(" (") + step.reason + QLatin1Char(')'));
            break;
        case RestoreStep::Outcome::NotTried: notTried << restoreStepField(step); break;
        }
    }
    // A category with no steps adds no line, so an empty step list gives no notes at all.
    QStringList notes;
    if (!written.isEmpty())
        notes << QStringLiteral("Written: ") + written.join(QStringLiteral(", "));
    if (!failed.isEmpty())
        notes << QStringLiteral("Failed: ") + failed.join(QStringLiteral(", "));
    if (!notTried.isEmpty())
        notes << QStringLiteral("Not written: ") + notTried.join(QStringLiteral(", "));
    return notes;
}

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

FrmProfile::FrmProfile(QWidget* parent)
    : QDialog(parent), table_(new QTableWidget(this)), status_(new QLabel(this)), notes_(new QLabel(this)),
      progress_(new QProgressBar(this))
{
    setObjectName(QStringLiteral("FrmProfile"));
    table_->setObjectName(QStringLiteral("TblProfile"));
    status_->setObjectName(QStringLiteral("LblProfileStatus"));
    notes_->setObjectName(QStringLiteral("LblProfileNotes"));
    progress_->setObjectName(QStringLiteral("BarProfile"));
    table_->setColumnCount(static_cast<int>(kColumns.size()));
    table_->setHorizontalHeaderLabels(kColumns);
    // The table is read-only and is selected a whole row at a time.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    // The values share the width: a driver image runs to hundreds of digits,
    // its cells are cut and the tooltip has it whole.
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    // Cells stay on one line, so a long hex value is cut at the column edge rather than making the
    // row tall.
    table_->setWordWrap(false);
    notes_->setWordWrap(true);
    notes_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = status_->font();
    bold.setBold(true);
    status_->setFont(bold);
    // The bar shows only during a restore; showRestoring shows it and both result views hide it.
    progress_->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button emits rejected, which closes the dialog.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(table_, 1);
    layout->addWidget(notes_);
    layout->addWidget(progress_);
    layout->addWidget(buttons);
    resize(860, 400);
}

void FrmProfile::fill(const QList<ProfileDifference>& differences)
{
    // Setting the row count drops the rows of a previous fill; fill({}) empties the table.
    table_->setRowCount(static_cast<int>(differences.size()));
    int row = 0;
    for (const ProfileDifference& d : differences) {
        // Identification fields are compared and shown, never written back.
        const QString section =
            d.restorable ? d.section : d.section + QStringLiteral(" (not restored)");
        // A field one side does not have is a dash.
        const QString dash = QStringLiteral("\u2014");
        // Cells follow kColumns: section, field, the file's value, the device's value.
        const QStringList cells{section, d.field, changeValueText(d.file, dash), changeValueText(d.device, dash)};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // The tooltip holds the whole text of a cell that is cut off.
            item->setToolTip(cells[column]);
            // Rows a restore would not write are greyed in the disabled text colour.
            if (!d.restorable)
                item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
            table_->setItem(row, column, item);
        }
        ++row;
    }

}

void FrmProfile::setNotes(const QStringList& notes)
{
    notes_->setText(notes.join(QLatin1Char('\n')));
    // The label is hidden when there are no notes, so it leaves no blank line in the layout.
    notes_->setVisible(!notes.isEmpty());
}

void FrmProfile::showComparison(const QString& file, const QList<ProfileDifference>& differences,
                                const QStringList& notes)
{
    setWindowTitle(QStringLiteral("Compare with profile - ") + fileName(file));
    progress_->hide();
    fill(differences);
    // No differences, one, or several choose the three wordings of the status line.
    if (differences.isEmpty())
        status_->setText(QStringLiteral("The device matches the profile."));
    else if (differences.size() == 1)
        status_->setText(QStringLiteral("1 field differs from the profile."));
    else
        status_->setText(QStringLiteral("%1 fields differ from the profile.").arg(differences.size()));
    setNotes(notes);
}

void FrmProfile::showRestoring(const QString& file)
{
    setWindowTitle(QStringLiteral("Restore profile - ") + fileName(file));
    // Clears the table and notes of any earlier comparison or restore before the restore starts.
    fill({});
    setNotes({});
    status_->setText(QStringLiteral("Restoring..."));
    // A range of 0 to 0 makes the bar a busy indicator until showProgress gets a total.
    progress_->setRange(0, 0);
    progress_->setValue(0);
    progress_->show();
}

void FrmProfile::showProgress(const QString& text, int done, int total)
{
    status_->setText(text);
    // A total of 0 leaves the bar as it is; done is capped at total, so 7 of 5 shows a full bar.
    if (total > 0) {
        progress_->setRange(0, total);
        progress_->setValue(std::min(done, total));
    }
    // The window repaints and takes events while the restore runs.
    QCoreApplication::processEvents();
}

void FrmProfile::showRestoreResult(const QString& file, const RestoreResult& result, const QStringList& notes)
{
    setWindowTitle(QStringLiteral("Restore profile - ") + fileName(file));
    progress_->hide();
    // The table holds only what still differs after the device was read back.
    fill(result.remaining);
    switch (result.outcome) {
    case RestoreResult::Outcome::Restored:
        status_->setText(QStringLiteral("Restored: the device matches the profile."));
        break;
    case RestoreResult::Outcome::Failed:
        status_->setText(QStringLiteral("Restore failed: ") + result.reason);
        break;
    case RestoreResult::Outcome::Refused:
        status_->setText(QStringLiteral("Not restored, nothing was written: ") + result.reason);
        break;
    }
    // Step notes come first, then the note about remaining differences, then the session's notes.
    QStringList shown = stepNotes(result.steps);
    if (!result.remaining.isEmpty())
        shown << QStringLiteral("The table lists the fields where the device, read back, still differs from the profile.");
    setNotes(shown + notes);
}

// ---------------------------------------------------------------------------
// The commands

// One command's hold on the device: a driver wizard of its own (made with the
// window's link and messages) and the sections the window may take.
struct ProfileCommands::Session {
    // The wizard is declared before device, so it is constructed first and device can take it by
    // reference.
    explicit Session(const Host& host)
        : wizard(host.link, host.messages), device{host.detector, host.logger, wizard, host.link.portName(), {}, {}}
    {
        // The driver section is taken only on a Gorvane whose access code is unlocked; a locked
        // Gorvane gets a note, other models get none.
        const bool gorvane = host.detector.modelCode() == model::kGorvane;
        sections.driver = gorvane && host.detector.accessUnlocked();
        if (gorvane && !sections.driver)
            notes << QStringLiteral("The sensor driver is left out: the access code does not unlock the driver wizard.");
    }
    DriverWizard wizard;
    ProfileDevice device;
    ProfileSections sections;
    QStringList notes;
};

ProfileCommands::ProfileCommands(Host host) : host_(host) {}

ProfileCommands::~ProfileCommands() = default;

// The port and identification are checked before the running operation, so with no device
// identified that message wins.
QString ProfileCommands::unavailable() const
{
    if (!host_.link.portOpen() || !host_.detector.staticValid())
        return QStringLiteral("No device is identified: a profile needs a detector that has been identified.");
    if (!host_.link.operation().isEmpty())
        return host_.link.operation() + QStringLiteral(" is running: wait until it has ended.");
    return QString();
}

QString ProfileCommands::defaultPath(Kind kind) const
{
    // Only Save offers a starting file; Compare and Restore open the dialog with no path.
    if (kind != Kind::Save)
        return QString();
    // The model caption is lower-cased with its spaces removed, and the file is named
    // profile-<model>-<ISO date>.json in the home folder.
    const QString model = ModelCaption(host_.detector.modelCode()).toLower().remove(QLatin1Char(' '));
    return QDir::home().filePath(
        QStringLiteral("profile-%1-%2.json").arg(model, QDate::currentDate().toString(Qt::ISODate)));
}

void ProfileCommands::run(Kind kind)
{
    if (const QString why = unavailable(); !why.isEmpty()) {
        host_.messages.show(why);
        return;
    }
    QString path;
    // When choosePath is set it replaces both file dialogs.
    if (choosePath) {
        path = choosePath(kind);
    } else {
        const QString filter = QStringLiteral("Profiles (*.json);;All files (*)");
        if (kind == Kind::Save) {
            path = QFileDialog::getSaveFileName(host_.parent, QStringLiteral("Save profile"), defaultPath(kind), filter);
            // A name typed without a suffix gets ".json"; a name with any suffix keeps it.
            if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
                path += QStringLiteral(".json");
        } else {
            const QString title = kind == Kind::Compare ? QStringLiteral("Compare with profile")
                                                        : QStringLiteral("Restore profile");
            path = QFileDialog::getOpenFileName(host_.parent, title, QString(), filter);
        }
    }
    // An empty path means the choice was cancelled, and nothing more happens.
    if (!path.isEmpty())
        queue(kind, path);
}

void ProfileCommands::queue(Kind kind, const QString& path)
{
    // Everything about the file is settled before the device is touched.
    std::optional<Profile> file;
    // Save only checks that the target can be written; Compare and Restore load and check the
    // whole profile here, so a bad file is reported before the device is touched.
    if (kind == Kind::Save) {
        if (const QString why = whyNotWritable(path); !why.isEmpty()) {
            host_.messages.error(path + QStringLiteral(": ") + why);
            return;
        }
    } else {
        ProfileLoad load = loadProfile(path);
        if (!load.ok()) {
            host_.messages.error(load.error);
            return;
        }
        file = std::move(load.profile);
    }
    // Indexed by Kind, so the order must stay Save, Compare, Restore.
    static const QString names[] = {QStringLiteral("Save profile"), QStringLiteral("Compare with profile"),
                                    QStringLiteral("Restore profile")};
    // When the operation cannot begin, the reason is given by unavailable(), which looks at the
    // port, the identification and the running operation.
    if (!host_.link.beginOperation(names[static_cast<int>(kind)])) {
        host_.messages.show(unavailable());
        return;
    }
    // A polling tick still on the line finishes first; the command then holds
    // the line to its end.
    std::weak_ptr<bool> alive = alive_;
    host_.link.whenFree([this, alive, kind, path, file = std::move(file)] {
        if (alive.expired())
            return;
        // The Session is built when the line is free, so it takes the detector's model and access
        // state as they are at that moment.
        Session s(host_);
        switch (kind) {
        case Kind::Save: save(s, path); break;
        // For Compare and Restore, file was set by queue, which returned earlier when loading
        // failed.
        case Kind::Compare: compare(s, path, *file); break;
        case Kind::Restore: restore(s, path, *file); break;
        }
        // Each of the three commands returns here on success and on failure, so the operation ends
        // in both cases.
        host_.link.endOperation();
    });
}

FrmProfile& ProfileCommands::shownWindow()
{
    // The window is created on first use, parented to the host's parent window, and reused after
    // that.
    if (!window_)
        window_ = std::make_unique<FrmProfile>(host_.parent);
    window_->show();
    window_->raise();
    return *window_;
}

void ProfileCommands::save(Session& s, const QString& path)
{
    // The device is read completely before anything is written, so a failed read leaves any
    // existing file untouched.
    const ProfileRead read = readDeviceProfile(s.device, s.sections);
    if (!read.ok()) {
        host_.messages.error(QStringLiteral("The device could not be read completely, nothing was saved: ") + read.reason);
        return;
    }
    OutputFile out;
    // Open, write and commit run in order and stop at the first failure, whose text error()
    // reports.
    if (!out.open(path, OutputFile::Mode::Whole) || !out.write(profileDocument(*read.profile)) || !out.commit()) {
        host_.messages.error(out.error());
        return;
    }
    host_.messages.show((QStringList{QStringLiteral("Profile saved: ") + path} + s.notes).join(QLatin1Char('\n')));
}

void ProfileCommands::compare(Session& s, const QString& path, const Profile& file)
{
    const ProfileRead read = readDeviceProfile(s.device, s.sections);
    if (!read.ok()) {
        host_.messages.error(QStringLiteral("The device could not be read completely: ") + read.reason);
        return;
    }
    // Read failures are reported in a message box; the window is shown only when there is a
    // comparison to show.
    shownWindow().showComparison(path, compareProfiles(file, *read.profile, s.sections), s.notes);
}

namespace {

// What a restore writes only with the calibration (zero and span), where file
// and device differ.
QList<ProfileDifference> calibrationDifferences(const Profile& file, const Profile& device,
                                                const ProfileSections& sections)
{
    QList<ProfileDifference> calibration;
    for (const ProfileDifference& d : compareProfiles(file, device, sections)) {
        // A difference belongs to the calibration when it is covered with calibration and not
        // covered without it, so only zero and span differences are left.
        if (restoreCovers(d, RestoreOptions{sections, true}) && !restoreCovers(d, RestoreOptions{sections, false}))
            calibration << d;
    }
    return calibration;
}

QString restoreQuestion(const QString& path, const RestorePlan& plan, const QStringList& notes)
{
    // At most this many changes are listed; the rest are counted into one "and N more" line.
    constexpr int kShown = 20;
    QStringList lines{QStringLiteral("Restore the profile %1 to the device?").arg(path)};
    // Warnings come right after the question, before the list of values.
    for (const QString& warning : plan.warnings)
        lines << QStringLiteral("Warning: ") + warning;
    lines << QString() << QStringLiteral("These values will be written:");
    int shown = 0;
    int more = 0;
    for (const ProfileDifference& d : plan.changes) {
        // Changes a restore does not write are neither listed nor counted.
        if (!d.restorable)
            continue;
        // shown counts every restorable change: with 25 of them, 20 are listed and more ends at 5.
        if (shown++ < kShown)
            lines << QStringLiteral("  ") + differenceLine(d);
        else
            ++more;
    }
    if (more > 0)
        lines << QStringLiteral("  and %1 more").arg(more);
    if (!notes.isEmpty())
        lines << QString() << notes;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

bool ProfileCommands::askCalibration(const QList<ProfileDifference>& calibration)
{
    // Without calibration differences nothing is asked, and calibration stays unwritten.
    if (calibration.isEmpty())
        return false;
    QStringList lines{QStringLiteral("Zero and span are this sensor's own calibration, and they differ from the profile:")};
    for (const ProfileDifference& d : calibration)
        lines << QStringLiteral("  ") + differenceLine(d);
    lines << QString() << QStringLiteral("Restore the calibration too? (No leaves zero and span as they are.)");
    return host_.messages.show(lines.join(QLatin1Char('\n')), Messages::Buttons::YesNo) == Messages::Answer::Yes;
}

void ProfileCommands::restore(Session& s, const QString& path, const Profile& file)
{
    const ProfileRead read = readDeviceProfile(s.device, s.sections);
    if (!read.ok()) {
        host_.messages.error(QStringLiteral("The device could not be read completely, nothing was written: ")
                             + read.reason);
        return;
    }
    // The first plan leaves zero and span out; they are added only if the user agrees.
    RestoreOptions options{s.sections, false};
    RestorePlan plan = planRestore(file, *read.profile, options);
    // A profile of another model, gas or range never reaches the device.
    if (plan.refused()) {
        host_.messages.error(QStringLiteral("Not restored, nothing was written: ") + plan.refusal);
        return;
    }
    if (askCalibration(calibrationDifferences(file, *read.profile, s.sections))) {
        options.withCalibration = true;
        // The plan is made again with calibration, from the same file and the same device read.
        plan = planRestore(file, *read.profile, options);
    }
    // Checked after any replanning, so a device whose only differences are zero and span, with the
    // calibration declined, reports nothing to restore.
    if (plan.empty()) {
        host_.messages.show(
            (QStringList{QStringLiteral("Nothing to restore: the device holds the profile's values.")} + s.notes)
                .join(QLatin1Char('\n')));
        return;
    }
    // Any answer other than Yes leaves the device unwritten.
    if (host_.messages.show(restoreQuestion(path, plan, s.notes), Messages::Buttons::YesNo) != Messages::Answer::Yes)
        return;
    FrmProfile& window = shownWindow();
    window.showRestoring(path);
    // The callback holds the window by reference and is cleared right after applyRestore, so the
    // device keeps no reference to it.
    s.device.progress = [&window](const QString& text, int done, int total) { window.showProgress(text, done, total); };
    s.device.file = path; // named in the restore's service log entry
    const RestoreResult result = applyRestore(plan, file, options, s.device);
    s.device.progress = nullptr;
    window.showRestoreResult(path, result, s.notes);
    // The window's labels and the part number are read from the device again.
    host_.detector.CmdRefresh_Click();
}

} // namespace orvant
