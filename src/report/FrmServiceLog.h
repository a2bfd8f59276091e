#pragma once

#include "link/ServiceLog.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QTableWidget;

namespace orvant {

// The service log as a table: every change ORVANT made to a detector, newest
// first, filtered by device (model and part number) and by a first date.
class FrmServiceLog : public QDialog {
public:
    explicit FrmServiceLog(const ServiceLog& log, QWidget* parent = nullptr);

    // Reads the log again and shows what the filters keep.
    void reload();
    QTableWidget* table() const { return table_; }
    QComboBox* deviceFilter() const { return device_; }
    QDateEdit* sinceFilter() const { return since_; }

private:
    void fill();
    bool kept(const ServiceEntry& e) const;

    ServiceLog log_;
    QList<ServiceEntry> entries_;
    QComboBox* device_;
    QDateEdit* since_;
    QTableWidget* table_;
    QLabel* status_;
    bool loaded_ = false;
};

// "Axilon AX-100-CO": how the filter names a device.
QString deviceName(const ServiceEntry::Device& device);

} // namespace orvant
