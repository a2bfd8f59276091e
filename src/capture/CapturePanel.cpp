/*
 * Builds and runs the capture side of the main window: it lays out the capture and chart controls
 * in twips, writes each option change straight into the config, and keeps a Capture session and an
 * FrmChart in step with the controls. While no capture runs, every option change is copied into
 * the session; starting a capture takes a last copy, and showState then locks the options until it
 * stops. captureTick feeds the detector's shown values to the session, starts the flash timer on
 * each written line, shows errors and hands samples to the chart. The host's guard flag lets code
 * fill the controls without their handlers writing back to the config.
 */
#include "capture/CapturePanel.h"

#include "capture/CaptureConfig.h"
#include "config/Config.h"
#include "device/Detector.h"
#include "widgets/Twips.h"
#include "widgets/ValueLabel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace orvant {

namespace {

// Caption and tooltip of one check box, both as UTF-8 literals.
struct Caption {
    const char* text;
    const char* tip;
};
// By ChkCap index.
constexpr std::array<Caption, kCaptureColumns> kColumnCaptions{{
    {"Temp.", "Log temperature"},
    {"Raw Sig.", "Log raw sensor signal"},
    {"Reading", "Log reading units"},
    {"Cmp. Sig.", "Log compensated sensor signal"},
    {"Date/Time", "Log date & time"},
    {"Samp. #", "Log ascending sample nos."},
}};
// By ChkChart index.
constexpr std::array<Caption, kCaptureChannels> kTraceCaptions{{
    {"Rdg.", "Chart the reading"},
    {"Raw", "Chart the raw sensor signal"},
    {"Comp.", "Chart the compensated sensor signal"},
    {"Temp.", "Chart the temperature"},
}};

// Makes a named check box on the frame; the parent owns it through Qt's object tree.
QCheckBox* checkBox(QWidget* parent, const QString& name, const Caption& c)
{
    auto* box = new QCheckBox(QString::fromUtf8(c.text), parent);
    box->setObjectName(name);
    box->setToolTip(QString::fromUtf8(c.tip));
    return box;
}

// Makes a named radio button and adds it to the group, which by default keeps only one of its
// buttons checked.
QRadioButton* radio(QWidget* parent, const QString& name, const char* text, const char* tip, QButtonGroup* group)
{
    auto* b = new QRadioButton(QString::fromUtf8(text), parent);
    b->setObjectName(name);
    b->setToolTip(QString::fromUtf8(tip));
    group->addButton(b);
    return b;
}

} // namespace

// build runs first because the chart host's callbacks and CaptureIdle use the controls and the
// timer. The callbacks capture this and read the boxes at call time, so the chart sees the trace
// and roll boxes as they are when it asks.
CapturePanel::CapturePanel(QFrame* frame, Host host) : QObject(frame), host_(std::move(host)), frame_(frame)
{
    build(frame);
    ChartHost chartHost;
    chartHost.traceShown = [this](int i) { return ChkChart[static_cast<std::size_t>(i)]->isChecked(); };
    chartHost.roll = [this] { return ChkRoll->isChecked(); };
    chartHost.GetChartRes = [this] { return host_.detector.GetChartRes(); };
    chartHost.GetAlarmValue = [this] { return host_.detector.GetAlarmValue(); };
    chartHost.ChartView = [this](bool shown) { chartShown_ = shown; };
    chartHost.messages = &host_.messages;
    // Shows the idle button text and status and unlocks the options before any capture can start.
    CaptureIdle();
    // chart_ stays null until here, which is why the trace box handler tests it before repainting.
    chart_ = std::make_unique<FrmChart>(chartHost);
}

CapturePanel::~CapturePanel() = default;

// Positions are given in twips; host_.px converts them to pixels.
void CapturePanel::place(QWidget* w, int left, int top, int width, int height) const
{
    PlaceInTwips(w, host_.px, left, top, width, height);
}

void CapturePanel::build(QFrame* frame)
{
    buildCaptureOptions(frame);
    buildCaptureButton(frame);
    buildChartOptions(frame);

    // A 200 ms single shot: each written line restarts it, and its timeout ends the status flash.
    TmrFlash = new QTimer(this);
    TmrFlash->setObjectName(QStringLiteral("TmrFlash"));
    TmrFlash->setInterval(200);
    TmrFlash->setSingleShot(true);

    // Wiring comes after every control exists, since each connect dereferences its control.
    wireOptions();
    wireButtons();
}

void CapturePanel::buildCaptureOptions(QFrame* frame)
{
    CmbSample = new QComboBox(frame);
    CmbSample->setObjectName(QStringLiteral("CmbSample"));
    CmbSample->setToolTip(QStringLiteral("Select capture interval"));
    place(CmbSample, 120, 120, 1140, 315);
    // OptSample[1] is Averages and OptSample[0] Peaks, so the index matches the stored flag (1 for
    // averages).
    auto* sampleGroup = new QButtonGroup(this);
    OptSample[1] = radio(frame, QStringLiteral("OptSample_1"), "Averages", "Capture average readings", sampleGroup);
    OptSample[0] = radio(frame, QStringLiteral("OptSample_0"), "Peaks", "Capture peak readings", sampleGroup);
    place(OptSample[1], 1440, 120, 1200, 315);
    place(OptSample[0], 2760, 120, 1200, 315);

    for (int i = 0; i < kCaptureColumns; ++i)
        ChkCap[i] = checkBox(frame, QStringLiteral("ChkCap_%1").arg(i), kColumnCaptions[static_cast<std::size_t>(i)]);
    // Two rows in the file's column order: Samp. #, Reading, Raw Sig. / Cmp. Sig., Temp., Date/Time.
    const std::array<int, kCaptureColumns> order{kColSample, kColReading, kColRaw, kColComp, kColTemp, kColTime};
    // Placement n walks the order list while the boxes keep their ChkCap index, so config keys
    // still line up: n % 3 picks the column, 1320 twips apart, and n / 3 the row, 300 apart; n = 4
    // places Temp. at left 1440, top 780.
    for (int n = 0; n < kCaptureColumns; ++n)
        place(ChkCap[static_cast<std::size_t>(order[static_cast<std::size_t>(n)])], 120 + (n % 3) * 1320,
              480 + (n / 3) * 300, 1260, 285);

    auto* fileLabel = new QLabel(QStringLiteral("File:"), frame);
    place(fileLabel, 120, 1110, 480, 315);
    TxtCapFile = new QLineEdit(frame);
    TxtCapFile->setObjectName(QStringLiteral("TxtCapFile"));
    TxtCapFile->setToolTip(QStringLiteral("Specify log file name"));
    place(TxtCapFile, 600, 1110, 2300, 315);
    auto* delimiterLabel = new QLabel(QStringLiteral("Delim.:"), frame);
    place(delimiterLabel, 2920, 1110, 680, 315); // "Delim.:" whole, clear of its box
    TxtDelimiter = new QLineEdit(frame);
    TxtDelimiter->setObjectName(QStringLiteral("TxtDelimiter"));
    TxtDelimiter->setToolTip(QStringLiteral("Log file delimiter character"));
    place(TxtDelimiter, 3600, 1110, 360, 315);
    fileLabel->setBuddy(TxtCapFile);
    delimiterLabel->setBuddy(TxtDelimiter);

    auto* typeGroup = new QButtonGroup(this);
    OptCapType[0] = radio(frame, QStringLiteral("OptCapType_0"), "New", "Start new file each session", typeGroup);
    OptCapType[1] =
        radio(frame, QStringLiteral("OptCapType_1"), "Append", "Append to existing file each session", typeGroup);
    place(OptCapType[0], 120, 1470, 1200, 285);
    place(OptCapType[1], 1440, 1470, 1200, 285);
}

void CapturePanel::buildCaptureButton(QFrame* frame)
{
    CmdCapture = new QPushButton(QStringLiteral("Start Capture"), frame);
    CmdCapture->setObjectName(QStringLiteral("CmdCapture"));
    CmdCapture->setToolTip(QStringLiteral("Start/End datalogging session"));
    place(CmdCapture, 120, 1830, 1560, 345);
    LblCapture = ValueLabel(frame, QStringLiteral("LblCapture"), QStringLiteral("Datalogging status"));
    place(LblCapture, 1800, 1830, 2160, 345);
}

void CapturePanel::buildChartOptions(QFrame* frame)
{
    // The chart's options, to the right of a rule.
    auto* rule = new QFrame(frame);
    rule->setFrameShape(QFrame::VLine);
    rule->setFrameShadow(QFrame::Sunken);
    place(rule, 4140, 120, 60, 2055);
    // Four trace boxes in two columns: i % 2 picks the column and i / 2 the row, so Comp. (i = 2)
    // starts the second row at top 420.
    for (int i = 0; i < kCaptureChannels; ++i) {
        ChkChart[i] = checkBox(frame, QStringLiteral("ChkChart_%1").arg(i), kTraceCaptions[static_cast<std::size_t>(i)]);
        place(ChkChart[i], 4320 + (i % 2) * 1320, 120 + (i / 2) * 300, 1260, 285);
    }
    ChkRoll = new QCheckBox(QStringLiteral("Roll chart when full"), frame);
    ChkRoll->setObjectName(QStringLiteral("ChkRoll"));
    ChkRoll->setToolTip(QStringLiteral("Roll chart when full"));
    place(ChkRoll, 4320, 780, 2640, 285);
    CmdChart[0] = new QPushButton(QStringLiteral("Display Chart"), frame);
    CmdChart[0]->setObjectName(QStringLiteral("CmdChart_0"));
    CmdChart[0]->setToolTip(QStringLiteral("Display chart graph"));
    CmdChart[1] = new QPushButton(QStringLiteral("Restart Chart"), frame);
    CmdChart[1]->setObjectName(QStringLiteral("CmdChart_1"));
    CmdChart[1]->setToolTip(QStringLiteral("Re-initialize chart data"));
    place(CmdChart[0], 4320, 1260, 2640, 345);
    place(CmdChart[1], 4320, 1830, 2640, 345);
    // Identification enables the chart buttons.
    CmdChart[0]->setEnabled(false);
    CmdChart[1]->setEnabled(false);
}

void CapturePanel::wireOptions()
{
    // Every option writes its setting as it changes, unless code is filling the controls.
    using namespace capture_keys;
    // config is a reference to host_.config, so every lambda writes the live config object.
    auto& config = host_.config;
    connect(CmbSample, &QComboBox::currentIndexChanged, this, [this, &config](int index) {
        // An index of -1 comes when the list has no current item and is not stored; the stored
        // value is index + 1, matching what CaptureOptionsFromConfig subtracts.
        if (host_.guard() || index < 0)
            return;
        config.set(kInterval, index + 1);
        optionChanged();
    });
    // Only the Averages button is connected: checking either button of the pair toggles it, on for
    // Averages and off for Peaks.
    connect(OptSample[1], &QRadioButton::toggled, this, [this, &config](bool on) {
        if (host_.guard())
            return;
        config.set(kAverages, on ? 1 : 0);
        optionChanged();
    });
    for (int i = 0; i < kCaptureColumns; ++i)
        connect(ChkCap[i], &QCheckBox::toggled, this, [this, &config, i](bool on) {
            if (host_.guard())
                return;
            // kColumns shares ChkCap's index order, so box i writes key i.
            config.set(kColumns[static_cast<std::size_t>(i)], on ? 1 : 0);
            optionChanged();
        });
    // An empty box is not stored (orvant.cfg could not read it back); the text
    // before it stays, and an empty delimiter captures with one blank.
    connect(TxtCapFile, &QLineEdit::textChanged, this, [this, &config](const QString& text) {
        if (host_.guard())
            return;
        config.collect(kFileName, text);
        optionChanged();
    });
    connect(TxtDelimiter, &QLineEdit::textChanged, this, [this, &config](const QString& text) {
        if (host_.guard())
            return;
        config.collect(kDelimiter, text);
        optionChanged();
    });
    // As with the sample pair, only Append is connected; checking New toggles it off and stores 0.
    connect(OptCapType[1], &QRadioButton::toggled, this, [this, &config](bool on) {
        if (host_.guard())
            return;
        config.set(kAppend, on ? 1 : 0);
        optionChanged();
    });
    // Trace boxes are not part of the capture options; a change only repaints the live chart,
    // whose traceShown callback reads the boxes.
    for (int i = 0; i < kCaptureChannels; ++i)
        connect(ChkChart[i], &QCheckBox::toggled, this, [this, &config, i](bool on) {
            if (host_.guard())
                return;
            config.set(kTraces[static_cast<std::size_t>(i)], on ? 1 : 0);
            if (chart_)
                chart_->PicChart->update();
        });
    // No repaint here: the chart reads the box through its roll callback when it next needs it.
    connect(ChkRoll, &QCheckBox::toggled, this, [this, &config](bool on) {
        if (!host_.guard())
            config.set(kRoll, on ? 1 : 0);
    });
}

void CapturePanel::wireButtons()
{
    connect(CmdCapture, &QPushButton::clicked, this, &CapturePanel::CmdCapture_Click);
    // show, raise and activateWindow together also bring an already open chart to the front.
    connect(CmdChart[0], &QPushButton::clicked, this, [this] {
        chart_->show();
        chart_->raise();
        chart_->activateWindow();
    });
    connect(CmdChart[1], &QPushButton::clicked, this, [this] { chart_->RestartChart(); });
    // The timeout ends the session's flash and redraws the status from the session.
    connect(TmrFlash, &QTimer::timeout, this, [this] {
        capture_.flashEnd();
        showState();
    });
}

// The caller raises the guard flag, so the setCurrentIndex, setChecked and setText calls below
// write nothing back; optionChanged at the end then copies the filled controls into the session
// once.
void CapturePanel::applyConfig()
{
    using namespace capture_keys;
    const Config& config = host_.config;
    const CaptureOptions o = CaptureOptionsFromConfig(config);
    CmbSample->setCurrentIndex(o.intervalIndex);
    // Checking one button of an exclusive group unchecks the other, so one call sets the pair.
    OptSample[o.averages ? 1 : 0]->setChecked(true);
    for (std::size_t i = 0; i < ChkCap.size(); ++i)
        ChkCap[i]->setChecked(o.columns[i]);
    OptCapType[o.append ? 1 : 0]->setChecked(true);
    TxtCapFile->setText(o.fileName);
    TxtDelimiter->setText(o.delimiter);
    for (std::size_t i = 0; i < ChkChart.size(); ++i)
        ChkChart[i]->setChecked(config.number(kTraces[i]) != 0);
    ChkRoll->setChecked(config.number(kRoll) != 0);
    optionChanged();
}

void CapturePanel::collectConfig()
{
    // Stores the two text boxes again with collect, the only options not written by set; as in
    // wireOptions, an empty box leaves the stored text.
    host_.config.collect(capture_keys::kFileName, TxtCapFile->text());
    host_.config.collect(capture_keys::kDelimiter, TxtDelimiter->text());
}

CaptureOptions CapturePanel::optionsFromControls() const
{
    CaptureOptions o;
    // A list with no current item gives -1, which is taken as the first interval.
    o.intervalIndex = std::max(0, CmbSample->currentIndex());
    // Averages unless Peaks is checked, so with neither button checked the session gets averages.
    o.averages = !OptSample[0]->isChecked();
    for (std::size_t i = 0; i < ChkCap.size(); ++i)
        o.columns[i] = ChkCap[i]->isChecked();
    o.append = OptCapType[1]->isChecked();
    o.fileName = TxtCapFile->text();
    o.delimiter = TxtDelimiter->text();
    return o;
}

void CapturePanel::optionChanged()
{
    // During a capture the session keeps the options it started with; showState has the controls
    // disabled then as well.
    if (!capture_.active())
        capture_.setOptions(optionsFromControls());
}

// Toggles the session: a running capture stops through CaptureIdle, otherwise the latest control
// values are copied in and a start is tried. A non-empty result from start is shown as a message
// after showState has redrawn the button and status.
void CapturePanel::CmdCapture_Click()
{
    if (capture_.active()) {
        CaptureIdle();
        return;
    }
    capture_.setOptions(optionsFromControls());
    const QString failed = capture_.start();
    showState();
    if (!failed.isEmpty())
        host_.messages.show(failed);
}

// Stopping the timer drops any pending flash end, so no timeout fires after the stop; showState
// then shows whatever the stopped session reports.
void CapturePanel::CaptureIdle()
{
    TmrFlash->stop();
    capture_.stop();
    showState();
}

void CapturePanel::showState()
{
    // Button text, status text and status background all come from the session, so they change
    // only through it.
    CmdCapture->setText(capture_.CmdCapture());
    LblCapture->setText(capture_.LblCapture());
    SetBack(LblCapture, capture_.LblCaptureBack());
    const bool idle = !capture_.active();
    // Only the capture options lock while a capture runs; the trace, roll and chart controls stay
    // usable.
    for (QWidget* w : std::initializer_list<QWidget*>{TxtCapFile, CmbSample, TxtDelimiter, OptCapType[0],
                                                      OptCapType[1], OptSample[0], OptSample[1]})
        w->setEnabled(idle);
    for (QCheckBox* box : ChkCap)
        box->setEnabled(idle);
}

void CapturePanel::captureTick()
{
    // The step's written line, error text and optional sample are each handled on their own below.
    const Capture::Step step = capture_.step(ChannelsFrom(host_.detector.shownValues()));
    // A written line starts, or restarts, the 200 ms flash.
    if (!step.line.isEmpty())
        TmrFlash->start();
    showState();
    if (!step.error.isEmpty()) {
        // An error cancels the flash before the message is shown.
        TmrFlash->stop();
        host_.messages.show(step.error);
    }
    // The chart gets the sample whenever the step yields one, whether or not a line was written.
    if (step.sample)
        chart_->UpdateChart(*step.sample, step.time);
}

// Reads the file with the column layout held in the config; on failure, reason carries the
// reader's explanation into the message.
FrmDataChart* CapturePanel::openDataChart(const QString& path)
{
    QString reason;
    auto series = ReadSampleFile(path, &reason, SampleColumnsFrom(host_.config));
    if (!series) {
        host_.messages.show(QStringLiteral("Cannot open data file.\n") + reason);
        return nullptr;
    }
    FrmDataChart::Host host;
    // The data chart's traces follow the live panel's trace boxes, read at each call.
    host.traceShown = [this](int i) { return ChkChart[static_cast<std::size_t>(i)]->isChecked(); };
    host.GetChartRes = [this] { return host_.detector.GetChartRes(); };
    host.messages = &host_.messages;
    // A window of its own that goes with the main window.
    auto* window = new FrmDataChart(std::move(*series), path, std::move(host), frame_->window());
    window->show();
    window->raise();
    return window;
}

// Called after each tick: both chart buttons follow the view's enable flag, and the view's Y
// graticule sets the chart's value scale.
void CapturePanel::render()
{
    const DeviceView& v = host_.detector.view();
    CmdChart[0]->setEnabled(v.CmdChartEnabled);
    CmdChart[1]->setEnabled(v.CmdChartEnabled);
    chart_->setValueScale(v.LblYGrat);
}

// Stops any capture first; the chart is closed only if its ChartView callback last reported it
// shown.
void CapturePanel::unload()
{
    CaptureIdle();
    if (chartShown_)
        chart_->close();
}

} // namespace orvant
