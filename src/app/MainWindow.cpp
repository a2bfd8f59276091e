#include "app/MainWindow.h"

#include "app/FrmHelp.h"
#include "capture/CapturePanel.h"
#include "driver/FrmGvConf.h"
#include "program/ProgPanel.h"
#include "device/DevicePanels.h"
#include "link/PortNames.h"
#include "logger/FrmDebug.h"
#include "logger/FrmLogger.h"
#include "logger/LoggerConfig.h"
#include "logger/LoggerPanel.h"
#include "logger/LoggerTick.h"
#include "profile/FrmProfile.h"
#include "report/FrmServiceLog.h"
#include "link/QtSerialPort.h"
#include "sim/SimPort.h"
#include "widgets/Twips.h"
#include "widgets/ValueLabel.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QAction>
#include <QTimer>

#include <algorithm>

namespace orvant {

namespace {

QFrame* frame(QWidget* parent, const char* name)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::StyledPanel);
    return f;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption, const QString& tip = {})
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    return b;
}

} // namespace

MainWindow::MainWindow(Messages& messages, StartOptions options, QWidget* parent)
    : QWidget(parent), messages_(messages), options_(std::move(options)), link_(messages_)
{
    setObjectName(QStringLiteral("ORVANT"));
    // On the emulator the title says so, so that nobody takes its values for a detector's.
    setWindowTitle(options_.simulate.isEmpty()
                       ? QStringLiteral("Kelvast ORVANT ")
                       : QStringLiteral("Kelvast ORVANT (emulator: %1)").arg(options_.simulate));
    link_.waitStyle = WaitStyle::PumpEvents;
    layout_.pauseForGod = [this] { PauseForGod(); };
    layout_.resumeAfterGod = [this] { ResumeAfterGod(); };
    buildControls();
    devicePanels_ = std::make_unique<DevicePanels>(
        detector_, DevicePanels::Frames{FrmDisplay, FrmMenu[0], FrmMenu[1], FrmMenu[3], FrmMenu[5]},
        [this](int twips) { return px(twips); });
    progPanel_ = new ProgPanel(link_, config_, FrmMenu[4]);
    capturePanel_ = new CapturePanel(FrmMenu[2], {config_, detector_, messages_, [this] { return guard_; },
                                                  [this](int twips) { return px(twips); }});
    CmbSample = capturePanel_->CmbSample;
    detector_.hooks.captureTick = [this] { capturePanel_->captureTick(); };
    progPanel_->setRunButton(CmdRun);
    FrmGvConf::Host wizardHost;
    wizardHost.GetDriverPath = [this] { return GetDriverPath(); };
    wizardHost.PutDriverPath = [this](const QString& path) { PutDriverPath(path); };
    wizardHost.PauseForGod = [this] { PauseForGod(); };
    wizardHost.ResumeAfterGod = [this] {
        ResumeAfterGod();
        // A driver may have been installed: the sensor texts and part number are read again.
        detector_.CmdRefresh_Click();
    };
    driverWizard_ = std::make_unique<FrmGvConf>(link_, messages_, std::move(wizardHost));
    connect(devicePanels_->CmdGvDriver, &QPushButton::clicked, driverWizard_.get(), &FrmGvConf::open);
    connect(devicePanels_->CmdAutoSpan, &QPushButton::clicked, this, &MainWindow::autoSpanClicked);
    // A long device operation inside a tick shows its progress as it goes.
    detector_.hooks.viewChanged = [this] { render(); };
    installLoggerHooks(detector_, logger_);
    loggerPanel_ = new LoggerPanel(logger_, FrmLogger);
    loggerPanel_->setBlinkTimer(TmrBlink);
    ::orvant::FrmLogger::Host loggerHost;
    loggerHost.LoggerConfig = [this](int index, int value) { LoggerConfig(index, value); };
    loggerHost.WriteCFG = [this] { return WriteCFG(); };
    loggerHost.applyConfig = [this] { logger_.setOutputOptions(loggerOutputOptions(config_)); };
    loggerHost.link = &link_;
    loggerHost.polling = [this] { return polling(); };
    loggerWindow_ = std::make_unique<::orvant::FrmLogger>(logger_, messages_, std::move(loggerHost));
    connect(loggerPanel_, &LoggerPanel::logMenuClicked, loggerWindow_.get(), &::orvant::FrmLogger::CmdLogMenu_Click);
    // The logger window sets its controls from the views on its own too.
    auto loggerChanged = logger_.windowHooks.changed;
    logger_.windowHooks.changed = [this, loggerChanged] {
        if (loggerChanged)
            loggerChanged();
        blockDeviceCommands();
    };
    link_.followOperation(this, [this] { operationChanged(); });
    installDataCharts();
    installServiceRecords();
    installProfileCommands();
    startUp();
}

void MainWindow::installDataCharts()
{
    MnuDisplay = new QMenu(this);
    MnuDisplay->setObjectName(QStringLiteral("MnuDisplay"));
    QAction* open = MnuDisplay->addAction(QStringLiteral("Open data file..."));
    open->setObjectName(QStringLiteral("MnuOpenDataFile"));
    connect(open, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open data file"), QString(),
                                                          QStringLiteral("Data files (*.txt *.csv);;All files (*)"));
        if (!path.isEmpty())
            capturePanel_->openDataChart(path);
    });
    FrmDisplay->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FrmDisplay, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { MnuDisplay->popup(FrmDisplay->mapToGlobal(at)); });
    // A download that completed is charted once its tick has ended; one written
    // to standard output or a device has no file to read back.
    auto progress = logger_.progress;
    logger_.progress = [this, progress](const Logger::Progress& p) {
        if (progress)
            progress(p);
        const QString file = logger_.lastAccess().dataFile;
        if (p.total == 0 && !file.isEmpty() && QFileInfo(file).isFile())
            QTimer::singleShot(0, this, [this, file] { capturePanel_->openDataChart(file); });
    };
}

MainWindow::~MainWindow() = default;

int MainWindow::px(int twips) const
{
    return PixelsOfTwips(this, twips);
}

void MainWindow::place(QWidget* w, const Layout::Rect& r)
{
    // Edges are rounded, not sizes, so a frame that starts where another ends
    // starts on the pixel where it ends, and the window's lower edge meets it.
    w->setGeometry(px(r.left), px(r.top), px(r.left + r.width) - px(r.left), px(r.top + r.height) - px(r.top));
}

void MainWindow::buildControls()
{
    FrmMain = new QFrame(this);
    FrmMain->setObjectName(QStringLiteral("FrmMain"));
    buildReadout();
    buildMenu();
    // The splash covers everything while the timer runs, so it is made last.
    buildSplash();
    buildTimers();
}

// The read-out and the control buttons: all that Basic mode shows.
void MainWindow::buildReadout()
{
    FrmBasic = frame(FrmMain, "FrmBasic");
    LblReading = ValueLabel(FrmBasic, QStringLiteral("LblReading"), QStringLiteral("Reading Units"));
    LblConc = ValueLabel(FrmBasic, QStringLiteral("LblConc"), QStringLiteral("Gas concentration"));
    LblState = ValueLabel(FrmBasic, QStringLiteral("LblState"), QStringLiteral("Device state"));
    LblSts = ValueLabel(FrmBasic, QStringLiteral("LblSts"), QStringLiteral("Program state"));
    QFont big = LblReading->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    LblReading->setFont(big);
    place(LblReading, {60, 60, 1560, 600});
    place(LblConc, {1680, 60, 1620, 600});
    place(LblState, {60, 720, 1560, 420});
    place(LblSts, {1680, 720, 1620, 420});

    FrmControl = frame(FrmMain, "FrmControl");
    CmdRun = button(FrmControl, "CmdRun", "Pause", "Pause data collection");
    CmdRefresh = button(FrmControl, "CmdRefresh", "Refresh", "Refresh static values");
    CmdHelp = button(FrmControl, "CmdHelp", "Help", "Display help info");
    CmdQuit = button(FrmControl, "CmdQuit", "Quit", "Terminate program");
    CmdAdvanced = button(FrmControl, "CmdAdvanced", "Advanced", "Access advanced functions");
    CmdLogger = button(FrmControl, "CmdLogger", "Log View");
    const std::array<QPushButton*, 6> controls{CmdRun, CmdRefresh, CmdHelp, CmdAdvanced, CmdLogger, CmdQuit};
    for (int i = 0; i < 6; ++i)
        place(controls[i], {60 + (i % 3) * 1090, 120 + (i / 3) * 520, 1020, 420});
}

// The logger and display frames, the six menu buttons with their panels, and
// the port list on the "Misc" panel.
void MainWindow::buildMenu()
{
    FrmLogger = frame(FrmMain, "FrmLogger");
    FrmDisplay = frame(FrmMain, "FrmDisplay");
    const std::array<const char*, 6> menuCaptions{"Config", "Calib", "Capt", "Misc", "Prog", "Spec"};
    const std::array<const char*, 6> menuTips{"Frame config", "Frame calibrate", "Frame capture",
                                              "Frame misc.",  "Frame program",   "Frame special"};
    for (int i = 0; i < Layout::kPanels; ++i) {
        CmdMenu[i] = button(FrmDisplay, QStringLiteral("CmdMenu_%1").arg(i), QString::fromLatin1(menuCaptions[i]));
        place(CmdMenu[i], {3360 + 600 * i, 360, 612, 252});
        // The menu buttons are small (612 x 252 twips): no padding, a smaller font.
        CmdMenu[i]->setStyleSheet(QStringLiteral("padding: 0px;"));
        QFont small = CmdMenu[i]->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        CmdMenu[i]->setFont(small);
        connect(CmdMenu[i], &QPushButton::clicked, this, [this, i] { openPanel(i); });
        FrmMenu[i] = frame(FrmMain, QStringLiteral("FrmMenu_%1").arg(i).toLatin1().constData());
        FrmMenu[i]->setToolTip(QString::fromLatin1(menuTips[i]));
        FrmMenu[i]->hide();
    }
    // The device models that use them enable these after identification.
    CmdMenu[4]->setEnabled(false);
    CmdMenu[5]->setEnabled(false);

    CmbPort = new QComboBox(FrmMenu[3]);
    CmbPort->setObjectName(QStringLiteral("CmbPort"));
    CmbPort->setToolTip(QStringLiteral("COM port connected to ORVANT"));
    place(CmbPort, {120, 240, 1200, 315});
    LblPortDevice = new QLabel(FrmMenu[3]);
    LblPortDevice->setObjectName(QStringLiteral("LblPortDevice"));
    QFont small = LblPortDevice->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    LblPortDevice->setFont(small);
    place(LblPortDevice, {120, 20, 4000, 220});
}

void MainWindow::buildSplash()
{
    FraSplash = frame(this, "FraSplash");
    FraSplash->setAutoFillBackground(true);
    // The version is this program's own, the one --version prints, so that a
    // technician reporting a fault never sees two.
    const std::array<QString, 5> splash{QStringLiteral("ORVANT"), QStringLiteral("Device Access Utility"),
                                        QStringLiteral("Version " ORVANT_VERSION),
                                        QStringLiteral("For the Kelvast family of fixed gas detectors"),
                                        QStringLiteral("Connecting to the detector...")};
    for (int i = 0; i < 5; ++i) {
        LblSplash[i] = new QLabel(splash[i], FraSplash);
        LblSplash[i]->setObjectName(QStringLiteral("LblSplash_%1").arg(i));
        LblSplash[i]->setAlignment(Qt::AlignCenter);
    }
    QFont title = LblSplash[0]->font();
    title.setPointSize(title.pointSize() + 14);
    title.setBold(true);
    LblSplash[0]->setFont(title);
    place(LblSplash[0], {0, 600, 7095, 700});
    for (int i = 1; i < 5; ++i)
        place(LblSplash[i], {0, 1300 + 380 * i, 7095, 360});
}

// The timers, and the clicks of the read-out's buttons and the port list.
void MainWindow::buildTimers()
{
    TmrUpdate = new QTimer(this);
    TmrUpdate->setObjectName(QStringLiteral("TmrUpdate"));
    TmrUpdate->setInterval(1000);
    TmrSplash = new QTimer(this);
    TmrSplash->setObjectName(QStringLiteral("TmrSplash"));
    TmrSplash->setInterval(3000);
    TmrSplash->setSingleShot(true);
    TmrBlink = new QTimer(this);
    TmrBlink->setObjectName(QStringLiteral("TmrBlink"));
    TmrBlink->setInterval(500);
    TmrBlink->setSingleShot(true);

    connect(TmrUpdate, &QTimer::timeout, this, &MainWindow::tick);
    connect(TmrSplash, &QTimer::timeout, this, &MainWindow::endSplash);
    connect(CmdAdvanced, &QPushButton::clicked, this, [this] {
        layout_.toggleMode();
        applyLayout();
    });
    connect(CmdLogger, &QPushButton::clicked, this, [this] {
        layout_.toggleLogger();
        applyLayout();
    });
    connect(CmdQuit, &QPushButton::clicked, this, &MainWindow::quit);
    connect(CmdHelp, &QPushButton::clicked, this, &MainWindow::showHelp);
    connect(CmdRun, &QPushButton::clicked, this, [this] {
        detector_.CmdRun_Click();
        render();
    });
    connect(CmdRefresh, &QPushButton::clicked, this, [this] { detector_.CmdRefresh_Click(); });
    connect(CmbPort, &QComboBox::activated, this, &MainWindow::changePort);
}

void MainWindow::startUp()
{
    layout_.startUp();

    guard_ = true;
    CmbPort->addItems(comPortNames());
    CmbSample->addItems({"1 sec.", "5 secs.", "10 secs.", "15 secs.", "30 secs.", "60 secs."});
    guard_ = false;

    config_.SetDefaults();
    // --user-config: a first run makes the per-user file at once, so the
    // message says what is true and the next run finds it.
    if (config_.Read(options_.configPath, messages_) == Config::ReadResult::Missing && options_.makeMissingConfig)
        Config::WriteDefaults(options_.configPath, messages_);
    applyConfig();
    startModeWord_ = config_.number("SM");
    layout_.modeWord = startModeWord_;

    // MB holds four hex digits; F600 reads as the 16-bit word -2560.
    memoryBase_ = config_.memoryBase();
    detector_.setMemoryBase(memoryBase_);
    detector_.setAccessCode(config_.text("DP"));

    // --port COMn picks that entry for this run; a device path stands in for the
    // configured entry. Neither changes CP: only a choice in the list is stored.
    if (!options_.port.isEmpty()) {
        const int entry = CmbPort->findText(options_.port, Qt::MatchFixedString);
        guard_ = true;
        if (entry >= 0)
            CmbPort->setCurrentIndex(entry);
        else
            portGivenTo_ = CmbPort->currentText();
        guard_ = false;
    }

    link_.baudRate = 2400;
    if (!options_.simulate.isEmpty()) {
        port_ = SimPort::create(options_.simulate);
        link_.setPortName(QStringLiteral("simulated ") + options_.simulate, options_.simulate);
    }
    if (!port_) {
        port_ = std::make_unique<QtSerialPort>();
        link_.setPortName(CmbPort->currentText(), portDevice(CmbPort->currentText()));
    }
    showPortDevice();
    link_.setPort(port_.get());
    link_.OpenPort();

    applyLayout();
    debugWindow_ = std::make_unique<FrmDebug>(logger_);
    if (config_.number("DB") != 0)
        debugWindow_->show();
    TmrSplash->start();
    TmrUpdate->start();
}

void MainWindow::applyConfig()
{
    guard_ = true;
    CmbPort->setCurrentIndex(config_.number("CP") - 1);
    capturePanel_->applyConfig();
    link_.pacing = config_.number("SP");
    detector_.setDataCaching(config_.number("DC"));
    progPanel_->applyConfig();
    logger_.setOutputOptions(loggerOutputOptions(config_));
    guard_ = false;
}

void MainWindow::collectConfig()
{
    config_.set("SM", layout_.modeWord);
    config_.set("DC", detector_.dataCaching());
    capturePanel_->collectConfig();
    collectLoggerConfig(logger_.outputOptions(), config_);
}

bool MainWindow::WriteCFG()
{
    collectConfig();
    return config_.Write(options_.configPath, messages_);
}

void MainWindow::applyLayout()
{
    setFixedSize(px(layout_.windowWidth), px(layout_.clientHeight()));
    place(FrmMain, layout_.frmMain);
    // Frames sit inside FrmMain, which starts above the window's top edge.
    auto inner = [](Layout::Rect r) { return Layout::Rect{r.left, r.top + 120, r.width, r.height}; };
    place(FrmBasic, inner(layout_.frmBasic));
    place(FrmControl, inner(layout_.frmControl));
    place(FrmLogger, inner(layout_.frmLogger));
    place(FrmDisplay, inner(layout_.frmDisplay));
    FrmLogger->setVisible(layout_.loggerVisible);
    for (int i = 0; i < Layout::kPanels; ++i) {
        place(FrmMenu[i], inner(layout_.frmMenu[i]));
        FrmMenu[i]->setVisible(layout_.menuVisible[i]);
    }
    place(FraSplash, layout_.fraSplash);
    FraSplash->setVisible(layout_.splashVisible);
    FraSplash->raise();
    CmdAdvanced->setText(layout_.advancedCaption);
    CmdLogger->setText(layout_.loggerCaption);
}

void MainWindow::endSplash()
{
    TmrSplash->stop();
    // SM saved with another model may name a panel this one does not have
    // (it would stand empty): the window opens on "Config" instead.
    int modeWord = startModeWord_;
    if (panelMissing(modeWord & 15))
        modeWord &= ~15;
    layout_.endSplash(modeWord);
    applyLayout();
}

void MainWindow::openPanel(int i)
{
    layout_.openPanel(i);
    applyLayout();
}

bool MainWindow::panelMissing(int i) const
{
    const bool modelPanel = i == Layout::kProgPanel || i == Layout::kProgPanel + 1;
    return modelPanel && detector_.staticValid() && !detector_.view().CmdMenuEnabled[static_cast<std::size_t>(i)];
}

void MainWindow::leaveMissingPanel()
{
    // Identification that came after the splash: the same fall-back.
    if (!layout_.splashVisible && panelMissing(layout_.visiblePanel()))
        openPanel(0);
}

void MainWindow::PauseForGod()
{
    progPanel_->PauseForGod();
}

void MainWindow::ResumeAfterGod()
{
    progPanel_->ResumeAfterGod();
}

void MainWindow::tick()
{
    detector_.TmrUpdate_Timer();
    // A logger access the tick carried out to its end lets the line go.
    loggerWindow_->endFinishedOperation();
    endFinishedAutoSpan();
    render();
    logTick();
}

void MainWindow::logTick()
{
    // For long unattended runs (scripts/soak.sh): with ORVANT_TICK_LOG naming a
    // file, every polling tick adds a line of when it ended and the program state
    // it left ("Running", "Error during read", ...), flushed at once so that a
    // crash loses nothing.
    if (!tickLog_) {
        const QString path = qEnvironmentVariable("ORVANT_TICK_LOG");
        if (path.isEmpty())
            return;
        tickLog_ = std::make_unique<OutputFile>();
        if (!tickLog_->open(path, OutputFile::Mode::Append))
            return;
    }
    if (!tickLog_->isOpen())
        return;
    if (!tickLog_->write(QString::number(QDateTime::currentMSecsSinceEpoch()).toUtf8() + ' '
                         + detector_.view().LblSts.toUtf8() + '\n')) {
        // A log that cannot be written ends; the program goes on.
        tickLog_->cancel();
    }
}

void MainWindow::render()
{
    const DeviceView& v = detector_.view();
    auto show = [](QLabel* label, const Label& value) {
        label->setText(value.text);
        SetBack(label, value.back);
    };
    show(LblReading, v.LblReading);
    show(LblConc, v.LblConc);
    show(LblState, v.LblState);
    LblSts->setText(v.LblSts);
    CmdRun->setText(v.CmdRun);
    for (int i = 0; i < Layout::kPanels; ++i)
        CmdMenu[i]->setEnabled(v.CmdMenuEnabled[i]);
    leaveMissingPanel();
    progPanel_->setUploadEnabled(v.CmdProgUploadEnabled);
    capturePanel_->render();
    if (loggerPanel_) {
        loggerPanel_->render(v.LblClockBack);
        CmdLogger->setEnabled(logger_.view().CmdLoggerEnabled);
    }
    if (loggerWindow_ && loggerWindow_->isVisible())
        loggerWindow_->render();
    if (debugWindow_ && debugWindow_->isVisible())
        debugWindow_->render();
    if (CmdCertificate)
        CmdCertificate->setEnabled(certificateReady());
    if (devicePanels_) {
        devicePanels_->render();
        // The "Spec" panel takes the height of the model panel identification showed.
        const int specHeight = devicePanels_->specPanelHeight();
        if (specHeight > 0 && specHeight != layout_.frmMenu[5].height) {
            layout_.setPanelHeight(5, specHeight);
            applyLayout();
        }
    }
    blockDeviceCommands();
}

namespace {
const QString& autoSpanOperation()
{
    static const QString name = QStringLiteral("Auto-span");
    return name;
}
} // namespace

void MainWindow::autoSpanClicked()
{
    // The panel has passed the click on; a target the detector accepted leaves
    // the auto-span controls disabled until the search ends. Paused, the search
    // waits for polling and holds nothing.
    if (!detector_.view().autoSpanEnabled && polling())
        link_.beginOperation(autoSpanOperation());
}

void MainWindow::endFinishedAutoSpan()
{
    if (link_.operation() == autoSpanOperation() && (detector_.view().autoSpanEnabled || !polling()))
        link_.endOperation();
}

void MainWindow::operationChanged()
{
    for (const Blocked& b : blocked_) {
        if (b.widget) {
            b.widget->setEnabled(b.enabled);
            b.widget->setToolTip(b.toolTip);
        }
    }
    blocked_.clear();
    blockDeviceCommands();
    // Controls that follow the device's state take it from the views again.
    if (link_.operation().isEmpty())
        render();
}

void MainWindow::blockDeviceCommands()
{
    const QString running = link_.operation();
    if (running.isEmpty())
        return;
    const QString tip = QStringLiteral("Not available: %1 is running").arg(running);
    for (QWidget* w : deviceCommands()) {
        auto known = std::find_if(blocked_.begin(), blocked_.end(), [w](const Blocked& b) { return b.widget == w; });
        if (known == blocked_.end())
            blocked_.push_back({w, w->isEnabled(), w->toolTip()});
        else if (w->isEnabled())
            known->enabled = true; // a render enabled it meanwhile: it comes back enabled
        w->setEnabled(false);
        w->setToolTip(tip);
    }
}

std::vector<QWidget*> MainWindow::deviceCommands() const
{
    // Everything that would reach the device, at once or on a later tick: a
    // click that waited would run by itself when the operation ends.
    std::vector<QWidget*> commands{CmdRefresh, CmdMenu[Layout::kProgPanel]};
    // Leaving the "Prog" panel takes the device out of programming mode.
    if (layout_.menuVisible[Layout::kProgPanel])
        commands.insert(commands.end(), CmdMenu.begin(), CmdMenu.end());
    for (int panel : {0, 1, 3, 5}) {
        for (QWidget* w : FrmMenu[static_cast<std::size_t>(panel)]->findChildren<QWidget*>()) {
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w))
                commands.push_back(w);
        }
    }
    auto add = [&commands](const std::vector<QWidget*>& more) { commands.insert(commands.end(), more.begin(), more.end()); };
    if (progPanel_)
        add(progPanel_->deviceCommands());
    if (loggerWindow_)
        add(loggerWindow_->deviceCommands());
    if (driverWizard_)
        add(driverWizard_->deviceCommands());
    return commands;
}

void MainWindow::changePort()
{
    if (guard_)
        return;
    const QString name = CmbPort->currentText();
    link_.whenFree([this, name] {
        if (options_.simulate.isEmpty())
            link_.ChangePort(name, portDevice(name));
        else
            link_.ChangePort(link_.portName(), options_.simulate);
    });
    config_.set("CP", CmbPort->currentIndex() + 1);
    showPortDevice();
}

QString MainWindow::portDevice(const QString& name) const
{
    if (!portGivenTo_.isEmpty() && name == portGivenTo_)
        return options_.port;
    return devicePathFor(name);
}

void MainWindow::showPortDevice()
{
    const QString name = CmbPort->currentText();
    QString device;
    if (!options_.simulate.isEmpty())
        device = QStringLiteral("the built-in emulator (%1)").arg(options_.simulate);
    else
        device = portDevice(name) + (name == portGivenTo_ ? QStringLiteral(" (--port)") : QString());
    CmbPort->setToolTip(QStringLiteral("COM port connected to ORVANT") + QStringLiteral("\n") + name
                        + QStringLiteral(" stands for ") + device);
    // The list right below says which COMn; the label says what it is.
    LblPortDevice->setText(LblPortDevice->fontMetrics().elidedText(device, Qt::ElideMiddle, LblPortDevice->width()));
    LblPortDevice->setToolTip(name + QStringLiteral(": ") + device);
}

void MainWindow::showHelp()
{
    // The file is looked for each time, so one copied in later is found.
    const QString path = HelpText::locate(messages_);
    if (path.isEmpty())
        return;
    if (!help_)
        help_ = std::make_unique<FrmHelp>(path);
    help_->show();
    help_->raise();
}

void MainWindow::quit()
{
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A transaction still on the line finishes first; the window closes after it.
    if (link_.busy()) {
        event->ignore();
        if (closing_)
            return;
        closing_ = true;
        // Quit never waits silently: the window says at once that it is finishing,
        // takes no more clicks, and a long operation (programming, upload, a
        // logger download, a driver transfer) stops at its next transaction.
        TmrUpdate->stop();
        LblSts->setText(QStringLiteral("Stopping..."));
        SetBack(LblSts, colour::kWarning);
        FrmMain->setEnabled(false);
        logger_.abortDownload(); // a download ends without asking whether to
        link_.requestStop();
        // Queued work runs holding the line; the close itself must come after it.
        link_.whenFree([this] { QTimer::singleShot(0, this, &QWidget::close); });
        return;
    }
    if (!unloaded_) {
        unloaded_ = true;
        TmrUpdate->stop();
        // An operation that Quit stopped says what it did and did not do.
        if (const QString note = link_.takeStoppedNote(); !note.isEmpty())
            messages_.show(QStringLiteral("Stopped: ") + note + QLatin1Char('.'));
        // With the "Prog" panel open the device may be in programming mode, where
        // it does not measure; it leaves it as when the panel is left.
        if (layout_.menuVisible[Layout::kProgPanel] && link_.portOpen()) {
            const auto held = link_.tryBegin();
            progPanel_->god().GodBye();
        }
        // The driver path goes back into the settings, and an open wizard takes
        // the device out of programming mode before the port closes.
        driverWizard_->leaveOnQuit();
        // The program ends with its main window: the help viewer goes too.
        if (help_)
            help_->close();
        link_.ClosePort();
        capturePanel_->unload(); // the capture file is closed, the chart saves its place
        WriteCFG();
    }
    event->accept();
}

} // namespace orvant
