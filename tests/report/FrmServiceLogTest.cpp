// The service log's window: newest first, filtered by device and date.

#include "report/FrmServiceLog.h"

#include "Screenshot.h"

#include <QComboBox>
#include <QDateEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvant;

namespace {

// Every entry changes "alarm" from 200 to the given value, so the new value alone tells the rows
// apart. The ASSERT inside this void helper ends only the helper, not the test.
void add(const ServiceLog& log, const QString& when, const QString& model, const QString& part, int alarm)
{
    ServiceEntry e;
    e.time = QDateTime::fromString(when, Qt::ISODate);
    e.user = QStringLiteral("tech");
    e.port = QStringLiteral("/dev/ttyUSB0");
    e.device.model = model;
    e.device.partNumber = part;
    e.operation = QStringLiteral("set");
    e.changes.append({QStringLiteral("alarm"), 200, alarm});
    ASSERT_EQ(log.append(e), QString());
}

// Reads the cells of column c from top to bottom and expects every row to hold an item there.
QStringList column(const QTableWidget& t, int c)
{
    QStringList cells;
    for (int r = 0; r < t.rowCount(); ++r)
        cells << t.item(r, c)->text();
    return cells;
}

TEST(FrmServiceLog, ShowsNewestFirstAndFiltersByDeviceAndDate)
{
    QTemporaryDir dir;
    const ServiceLog log(dir.filePath(QStringLiteral("log.jsonl")));
    add(log, QStringLiteral("2026-12-01T08:00:00"), QStringLiteral("Axilon"), QStringLiteral("AX-1"), 210);
    add(log, QStringLiteral("2026-12-11T08:00:00"), QStringLiteral("Gorvane"), QStringLiteral("GV-2"), 220);
    add(log, QStringLiteral("2026-12-12T08:00:00"), QStringLiteral("Axilon"), QStringLiteral("AX-1"), 230);

    FrmServiceLog w(log);
    w.show();
    const QTableWidget& t = *w.table();
    // Entries are appended oldest first, yet the table lists the newest (230) on top.
    EXPECT_EQ(column(t, 6), (QStringList{"alarm 200 \u2192 230", "alarm 200 \u2192 220", "alarm 200 \u2192 210"}));
    EXPECT_TRUE(saveScreenshot(w, QStringLiteral("service-log.png")));

    // Device filter entries are labelled with model and part number joined by a space.
    w.deviceFilter()->setCurrentIndex(w.deviceFilter()->findText(QStringLiteral("Axilon AX-1")));
    EXPECT_EQ(column(t, 3), (QStringList{"Axilon AX-1", "Axilon AX-1"}));
    w.sinceFilter()->setDate(QDate(2026, 12, 2));
    // The device filter already removed the Gorvane row, and the date filter now drops the
    // earliest Axilon entry, leaving one row.
    EXPECT_EQ(column(t, 6), (QStringList{"alarm 200 \u2192 230"}));

    // A new entry shows on Reload, the filters kept.
    add(log, QStringLiteral("2026-12-13T08:00:00"), QStringLiteral("Axilon"), QStringLiteral("AX-1"), 240);
    // Rereads the log file; the new 240 entry must appear while both filters keep their settings.
    w.reload();
    EXPECT_EQ(w.deviceFilter()->currentText(), QStringLiteral("Axilon AX-1"));
    EXPECT_EQ(w.sinceFilter()->date(), QDate(2026, 12, 2));
    EXPECT_EQ(column(t, 6), (QStringList{"alarm 200 \u2192 240", "alarm 200 \u2192 230"}));
}

} // namespace
