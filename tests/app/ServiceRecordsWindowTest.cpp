// The window's service records against the in-process emulator: the service
// log behind the display's menu, the certificate of an auto-span and the
// tolerance the user set.
#include "app/MainWindow.h"
#include "report/FrmServiceLog.h"
#include "sim/SimPort.h"
#include "Screenshot.h"
#include "TestHome.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvant;

namespace {

// Each test gets a temporary folder for the settings, the configuration file and any saved
// records, and `messages` collects what the window reports, so tests can check that no error was
// raised.
struct RecordsFixture : ::testing::Test {
    QTemporaryDir dir;
    RecordedMessages messages;
    std::unique_ptr<MainWindow> w;

    // Each test has per-user settings of its own.
    RecordsFixture() { useSettingsIn(dir.filePath("settings")); }
    ~RecordsFixture() override
    {
        // The window goes first, while the test's settings are still in place, so anything it does
        // as it is destroyed happens before the settings location is switched back.
        w.reset();
        useTestHome();
    }
    void setting(const QString& key, const QVariant& value)
    {
        // Writes into the per-user store that the window reads, so a value set before open() is
        // seen by the new window.
        QSettings(QStringLiteral("Kelvast"), QStringLiteral("ORVANT")).setValue(key, value);
    }
    // Starts a fresh window on the named emulator model, with its configuration file in the
    // temporary folder; the single tick lets the window exchange with the emulator once before the
    // test looks at it. Calling it again replaces, and so destroys, the previous window.
    void open(const QString& model = QStringLiteral("axilon"))
    {
        StartOptions options;
        options.simulate = model;
        options.configPath = dir.filePath("orvant.cfg");
        w = std::make_unique<MainWindow>(messages, options);
        w->tick();
    }
    // The reference dynamic_cast throws std::bad_cast if the window's port is not the emulator's.
    SimDevice& device() { return dynamic_cast<SimPort&>(*w->link().port()).device(); }
    QAction* menuEntry(const char* name)
    {
        // A missing action is recorded as a failure but still returned as null, so callers assert
        // before using it.
        auto* action = w->MnuDisplay->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }
    // An auto-span to `target` with reference gas that reads half the span.
    void runAutoSpan(const char* target)
    {
        device().setReferenceGas(SimDevice::ReferenceGas{0.5, 0, {}});
        w->findChild<QLineEdit*>(QStringLiteral("TxtAutoSpan"))->setText(QString::fromLatin1(target));
        // The click starts the search, and the tick after it lets the window complete it, so the
        // span can be read back right after this call. For example, with a span of 100 and the gas
        // reading half of it (50), a target of 66 gives a span of 132, as the certificate test
        // expects.
        w->findChild<QPushButton*>(QStringLiteral("CmdAutoSpan"))->click();
        w->tick();
    }
    QString readText(const QString& path)
    {
        // A file that will not open is a test failure and yields empty text, so the later checks
        // fail on content instead of crashing.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return QString::fromUtf8(f.readAll());
    }
};

// Builds a log entry stamped now, for a fixed program, port and device, with one change of `field`
// carrying the values 100 and 120 under `operation`.
ServiceEntry entry(const QString& operation, const QString& field)
{
    ServiceEntry e;
    e.time = QDateTime::currentDateTime();
    e.program = QStringLiteral("orvant-cli");
    e.port = QStringLiteral("COM1");
    e.device.model = QStringLiteral("Axilon");
    e.device.partNumber = QStringLiteral("AX-100-CO");
    e.operation = operation;
    e.changes.append({field, 100, 120});
    return e;
}

// The value cell of the certificate row `name`.
QString certificateRow(const QString& html, const QString& name)
{
    // The name goes into the pattern as it stands, and the cell text stops at the first '<'; a row
    // that is not found gives an empty string, on which the callers' startsWith checks then fail.
    const QRegularExpression row(QStringLiteral("<th align=\"left\">%1</th><td>([^<]*)</td>").arg(name));
    return row.match(html).captured(1);
}

} // namespace

TEST_F(RecordsFixture, ServiceLogMenuShowsTheUsersLogAndReadsItAgainOnReopening)
{
    const QString logPath = dir.filePath("records/service-log.jsonl");
    // The path setting and the first entry both exist before the window opens, so the window has
    // to take both from what it finds at start.
    setting(QStringLiteral("ServiceLog/Path"), logPath);
    const ServiceLog log(logPath);
    // append returns an empty string on success.
    ASSERT_EQ(log.append(entry(QStringLiteral("set"), QStringLiteral("alarm"))), QString());
    open();
    EXPECT_EQ(w->serviceLog().path(), logPath);

    QAction* show = menuEntry("MnuServiceLog");
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->text(), "Service log...");
    // The entry sits directly on the display menu, not in a submenu.
    EXPECT_TRUE(w->MnuDisplay->actions().contains(show));
    show->trigger();
    FrmServiceLog* window = w->serviceLogWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // Exactly the one entry appended before opening.
    ASSERT_EQ(window->table()->rowCount(), 1);
    saveScreenshot(*window, QStringLiteral("service-log-from-menu.png"));

    // Another change lands in the log while the window is closed: the same
    // window shows it on the next opening, newest first.
    window->close();
    ASSERT_EQ(log.append(entry(QStringLiteral("auto_span"), QStringLiteral("span"))), QString());
    show->trigger();
    // Reopening reuses the same window object instead of making another, and rereads the file.
    EXPECT_EQ(w->serviceLogWindow(), window);
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(window->table()->rowCount(), 2);
    // Column 4 holds the operation; the later auto_span entry comes first as row 0.
    EXPECT_EQ(window->table()->item(0, 4)->text(), "auto_span");
    EXPECT_EQ(window->table()->item(1, 4)->text(), "set");
}

TEST_F(RecordsFixture, CertificateOfAnAutoSpanRecordsTheRunAsPdfAndHtml)
{
    open();
    // The certificate later reports this value as the as-found span of 100.
    device().poke(0x8E, 100);
    w->tick();
    QPushButton* save = w->CmdCertificate;
    ASSERT_NE(save, nullptr);
    // The button lives in the calibration frame.
    EXPECT_EQ(save->parentWidget(), w->findChild<QWidget*>(QStringLiteral("FraCalibrate")));
    EXPECT_EQ(save->text(), "Certificate");
    // The caption is shown whole in the room beside "Auto Span".
    const int margins = 2 * save->style()->pixelMetric(QStyle::PM_ButtonMargin);
    // The text width plus the style's button margin on both sides must fit within the button's
    // width.
    EXPECT_LE(save->fontMetrics().horizontalAdvance(save->text()) + margins, save->width());
    EXPECT_FALSE(save->isEnabled()) << "no search has run";
    runAutoSpan("19"); // refused before anything goes on the line
    EXPECT_FALSE(save->isEnabled());

    runAutoSpan("66");
    // 132 = 100 × 66 / 50: the as-found span scaled by the target over the as-found reading.
    ASSERT_EQ(device().peek(0x8E), 132);
    EXPECT_TRUE(save->isEnabled());
    saveScreenshot(*w->FrmMenu[1], QStringLiteral("calib-panel-certificate.png"));

    // An empty string means success; the format follows the file name's ending, checked here by
    // the PDF header.
    EXPECT_EQ(w->saveCertificate(dir.filePath("cert.pdf")), QString());
    QFile pdf(dir.filePath("cert.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF")) << "a PDF for a name ending in .pdf";

    EXPECT_EQ(w->saveCertificate(dir.filePath("cert.html")), QString());
    const QString html = readText(dir.filePath("cert.html"));
    // Readings in the device's units: reading units times the resolution.
    const double perUnit = w->detector().identification().resolution.value_or(1.0);
    auto reading = [&](long ru) { return QString::number(static_cast<double>(ru) * perUnit); };
    // 50 is half the span of 100 under the half-span gas; 66 is the target that was reached.
    EXPECT_TRUE(certificateRow(html, "As found").startsWith("reading " + reading(50))) << html.toStdString();
    EXPECT_TRUE(certificateRow(html, "As found").endsWith(", span 100"));
    EXPECT_TRUE(certificateRow(html, "As left").startsWith("reading " + reading(66)));
    EXPECT_TRUE(certificateRow(html, "As left").endsWith(", span 132"));
    EXPECT_TRUE(certificateRow(html, "Result").startsWith("PASS")) << certificateRow(html, "Result").toStdString();
    EXPECT_TRUE(certificateRow(html, "Result").contains("Span set okay.")) << certificateRow(html, "Result").toStdString();
    EXPECT_TRUE(messages.errors.isEmpty());

    // A folder that cannot be made: the window names the file and the reason.
    QFile blocker(dir.filePath("blocker"));
    // A plain file named blocker stands where a folder would have to be made, so creating blocker/
    // fails.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString bad = dir.filePath("blocker/cert.html");
    const QString error = w->saveCertificate(bad);
    EXPECT_TRUE(error.startsWith(bad + ": ")) << error.toStdString();
    // Longer than the path plus ": " means a non-empty reason follows.
    EXPECT_GT(error.size(), bad.size() + 2);
    // The same text that is returned is also reported exactly once as an error through messages.
    EXPECT_EQ(messages.errors, QStringList{error});
}

TEST_F(RecordsFixture, AutoSpanTakesTheUsersTolerance)
{
    struct Case {
        const char* stored; // nullptr: not set
        double percent;
    };
    // Only positive numbers are taken as given; an unset, zero, negative or non-numeric value
    // falls back to 10 %.
    const Case cases[] = {{nullptr, 10}, {"2.5", 2.5}, {"25", 25}, {"0", 10}, {"-5", 10}, {"ten", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "not set");
        // Clears the previous case's value so that cases do not leak into each other.
        QSettings(QStringLiteral("Kelvast"), QStringLiteral("ORVANT")).remove(QStringLiteral("Calibration"));
        if (c.stored)
            setting(QStringLiteral("Calibration/Tolerance"), QString::fromLatin1(c.stored));
        // A new window per case, opened after the setting is written.
        open();
        runAutoSpan("66");
        EXPECT_EQ(w->detector().autoSpanRun().tolerancePercent, c.percent);
        ASSERT_EQ(w->saveCertificate(dir.filePath("cert.html")), QString());
        // The percent is printed with QString::number, so 2.5 reads "2.5 % of the target" and 10
        // reads "10 % of the target".
        EXPECT_EQ(certificateRow(readText(dir.filePath("cert.html")), "Tolerance"),
                  QString::number(c.percent) + " % of the target");
    }
}
