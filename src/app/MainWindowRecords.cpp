// The window's side of the service records: the per-user service log behind
// the display's menu, the calibration certificate of an auto-span and the
// tolerance the window's auto-span accepts.
#include "app/MainWindow.h"
#include "device/DevicePanels.h"
#include "device/PendingCommands.h"
#include "device/ServiceRecords.h"
#include "report/Certificate.h"
#include "report/FrmServiceLog.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QMenu>
#include <QPushButton>
#include <QSettings>

namespace orvant {

namespace {
constexpr double kDefaultTolerance = 10;
} // namespace

double MainWindow::autoSpanTolerance()
{
    bool ok = false;
    const double percent = QSettings(QStringLiteral("Kelvast"), QStringLiteral("ORVANT"))
                               .value(QStringLiteral("Calibration/Tolerance"))
                               .toDouble(&ok);
    // A band of nothing (or of more than the target) would make every search
    // fail (or pass): such a value is taken for a slip and the default holds.
    return ok && percent > 0 && percent <= 100 ? percent : kDefaultTolerance;
}

void MainWindow::installServiceRecords()
{
    // What the window changes on a detector goes into the same per-user log
    // as the command line's changes.
    serviceLog_ = ServiceLog();
    // Every change the window makes to a detector is recorded through its link.
    link_.setServiceLog(serviceLog_);

    QAction* open = MnuDisplay->addAction(QStringLiteral("Service log..."));
    open->setObjectName(QStringLiteral("MnuServiceLog"));
    connect(open, &QAction::triggered, this, &MainWindow::showServiceLog);

    // Right of "Auto Span", inside the search's frame: the certificate is the
    // search's own paper.
    QPushButton* autoSpan = devicePanels_->CmdAutoSpan;
    QWidget* frame = devicePanels_->FraCalibrate;
    CmdCertificate = new QPushButton(QStringLiteral("Certificate"), frame);
    CmdCertificate->setObjectName(QStringLiteral("CmdCertificate"));
    CmdCertificate->setToolTip(QStringLiteral("Save certificate of the last auto-span"));
    const int left = autoSpan->geometry().right() + 1 + px(60);
    CmdCertificate->setGeometry(left, autoSpan->y(), frame->width() - px(60) - left, autoSpan->height());
    CmdCertificate->setEnabled(false);
    connect(CmdCertificate, &QPushButton::clicked, this, &MainWindow::certificateClicked);

    // The search of an accepted click, with the band the user chose.
    detector_.hooks.worker(Pending::AutoSpan) = [this](int) {
        (void)detector_.autoSpan(detector_.autoSpanTarget(), autoSpanTolerance());
        detector_.view().autoSpanEnabled = true;
    };
}

void MainWindow::showServiceLog()
{
    if (!serviceLogWindow_)
        serviceLogWindow_ = std::make_unique<FrmServiceLog>(serviceLog_, this);
    else
        serviceLogWindow_->reload();
    serviceLogWindow_->show();
    serviceLogWindow_->raise();
    serviceLogWindow_->activateWindow();
}

bool MainWindow::certificateReady() const
{
    // A target refused before anything went on the line leaves nothing to certify;
    // while a search runs its controls are disabled.
    const AutoSpanOutcome outcome = detector_.autoSpanRun().outcome;
    return outcome != AutoSpanOutcome::None && outcome != AutoSpanOutcome::IllegalTarget
           && detector_.view().autoSpanEnabled;
}

QString MainWindow::saveCertificate(const QString& path)
{
    const CalibrationRecord record = calibrationRecord(detector_.autoSpanRun(), detector_.identification(), link_.portName());
    const QString error = writeCertificate(path, record);
    if (!error.isEmpty())
        messages_.error(error);
    return error;
}

void MainWindow::certificateClicked()
{
    if (!certificateReady())
        return;
    const QString pdf = QStringLiteral("PDF files (*.pdf)");
    const QString html = QStringLiteral("HTML files (*.html)");
    QString filter = pdf;
    const QString proposed = QDir::home().filePath(
        QStringLiteral("calibration-%1.pdf").arg(QDate::currentDate().toString(Qt::ISODate)));
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save certificate"), proposed,
                                                pdf + QStringLiteral(";;") + html, &filter);
    if (path.isEmpty())
        return;
    // A name typed without an extension takes the one of the chosen type.
    if (QFileInfo(path).suffix().isEmpty())
        path += filter == html ? QStringLiteral(".html") : QStringLiteral(".pdf");
    (void)saveCertificate(path);
}

} // namespace orvant
