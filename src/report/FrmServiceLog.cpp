/*
 * Shows the service log newest first in a read-only table, filtered by a device and a start date.
 * reload reads the log, sorts the entries, rebuilds the device list and status line and then calls
 * fill. A change of device or date only calls fill, which rebuilds every row from the entries kept
 * by kept. The filter widgets' signals are blocked while reload refills them, so fill runs once
 * per reload.
 */
#include "report/FrmServiceLog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace orvant {

namespace {

const QStringList kColumns{QStringLiteral("Time"),      QStringLiteral("User"),    QStringLiteral("Port"),
                           QStringLiteral("Device"),    QStringLiteral("Operation"), QStringLiteral("Outcome"),
                           QStringLiteral("Changes"),   QStringLiteral("Reason")};

} // namespace

// The same text fills the device list and is compared in kept, so filtering matches by this joined
// name; trimming drops the space when model or part number is empty.
QString deviceName(const ServiceEntry::Device& device)
{
    return (device.model + QLatin1Char(' ') + device.partNumber).trimmed();
}

FrmServiceLog::FrmServiceLog(const ServiceLog& log, QWidget* parent)
    : QDialog(parent), log_(log), device_(new QComboBox(this)), since_(new QDateEdit(this)),
      table_(new QTableWidget(this)), status_(new QLabel(this))
{
    setObjectName(QStringLiteral("FrmServiceLog"));
    setWindowTitle(QStringLiteral("Service log"));
    device_->setObjectName(QStringLiteral("CmbLogDevice"));
    since_->setObjectName(QStringLiteral("DtLogSince"));
    since_->setCalendarPopup(true);
    since_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    table_->setObjectName(QStringLiteral("TblServiceLog"));
    table_->setColumnCount(static_cast<int>(kColumns.size()));
    table_->setHorizontalHeaderLabels(kColumns);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Device:"), this));
    filters->addWidget(device_, 1);
    filters->addWidget(new QLabel(QStringLiteral("From:"), this));
    filters->addWidget(since_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* reload = buttons->addButton(QStringLiteral("Reload"), QDialogButtonBox::ActionRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(table_, 1);
    layout->addWidget(status_);
    layout->addWidget(buttons);
    resize(900, 480);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(reload, &QPushButton::clicked, this, &FrmServiceLog::reload);
    connect(device_, &QComboBox::currentIndexChanged, this, &FrmServiceLog::fill);
    connect(since_, &QDateEdit::dateChanged, this, &FrmServiceLog::fill);
    // loaded_ is still false here, so the first reload sets the start date to the oldest entry.
    this->reload();
}

void FrmServiceLog::reload()
{
    const ServiceLog::Reading r = log_.read();
    entries_ = r.entries;
    // The log keeps whole seconds: of two entries in one second the later
    // line is the newer.
    std::reverse(entries_.begin(), entries_.end());
    // Reversing first means that for lines A then B with the same time the reversed list is B, A,
    // and the stable sort keeps B above A.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const ServiceEntry& a, const ServiceEntry& b) { return a.time > b.time; });
    QStringList devices;
    // Starting from today: with no entries the date stays today, and each entry can only move it
    // earlier.
    QDate first = QDate::currentDate();
    for (const ServiceEntry& e : entries_) {
        devices << deviceName(e.device);
        first = std::min(first, e.time.date());
    }
    devices.removeDuplicates();
    devices.sort();
    // Index 0 is "All devices". A device chosen is kept by its text across the rebuild; if it is
    // gone, findText gives -1 and max selects "All devices".
    const QString chosen = device_->currentIndex() > 0 ? device_->currentText() : QString();
    const QSignalBlocker blockDevice(device_);
    const QSignalBlocker blockSince(since_);
    device_->clear();
    device_->addItem(QStringLiteral("All devices"));
    device_->addItems(devices);
    device_->setCurrentIndex(std::max(0, static_cast<int>(device_->findText(chosen))));
    // The first date starts at the oldest entry; a date chosen stays on Reload.
    if (!loaded_)
        since_->setDate(first);
    loaded_ = true;
    // A read error takes precedence, then the count of skipped lines; otherwise the line shows
    // just the log's path.
    status_->setText(!r.error.isEmpty() ? r.error
                     : r.badLines > 0   ? QStringLiteral("%1: %2 line(s) that are no entry left out").arg(log_.path()).arg(r.badLines)
                                        : log_.path());
    fill();
}

bool FrmServiceLog::kept(const ServiceEntry& e) const
{
    if (device_->currentIndex() > 0 && deviceName(e.device) != device_->currentText())
        return false;
    // Only the date is compared, so every entry on the start day itself is kept.
    return e.time.date() >= since_->date();
}

void FrmServiceLog::fill()
{
    // Old rows are dropped before refilling; new rows follow the newest-first order of entries_.
    table_->setRowCount(0);
    for (const ServiceEntry& e : entries_) {
        if (!kept(e))
            continue;
        const int row = table_->rowCount();
        table_->insertRow(row);
        const QStringList cells{e.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                e.user,
                                e.port,
                                deviceName(e.device),
                                e.operation,
                                outcomeName(e.outcome),
                                changesText(e, QStringLiteral("\u2192")),
                                e.reason};
        for (int c = 0; c < cells.size(); ++c)
            table_->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    table_->resizeColumnsToContents();
}

} // namespace orvant
