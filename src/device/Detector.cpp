#include "device/Detector.h"

#include "device/CodeTables.h"
#include "device/DeviceMap.h"
#include "link/Link.h"
#include "link/NumberText.h"

namespace orvant {

using namespace model;
using namespace detector;

namespace {

void call(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

} // namespace


Detector::Detector(Link& link) : link_(link), previousStatus_(link.statusText)
{
    // Link failures land in the program-state label; whoever listened before
    // still hears them.
    link_.statusText = [this, previous = previousStatus_](const QString& text) {
        view_.LblSts = text;
        linkFailure_ = text;
        if (previous)
            previous(text);
    };

    const auto& tips = DesignEntryTooltips();
    for (std::size_t k = 0; k < tips.size(); ++k)
        view_.TxtSet[k].toolTip = tips[k];
    view_.TxtRead.toolTip = QStringLiteral("Hex address (16-bit)");
    const Mask masks[] = {Mask::C, Mask::E1, Mask::E2};
    for (Mask mask : masks) {
        const auto& captions = MaskCaptions(mask);
        auto& boxes = mask == Mask::C ? view_.ChkCFG : mask == Mask::E1 ? view_.ChkEN1 : view_.ChkEN2;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            boxes[i].visible = captions[i] != QLatin1String("(Invisible)");
    }
    setDataCaching(0);

    // The detector's own requests; the logger's come with the logger.
    hooks.worker(Pending::AutoSpan) = [this](int) { StartAutoSpan(); };
    hooks.worker(Pending::SonicDelay) = [this](int) { DoSonicDelay(); };
    hooks.worker(Pending::ClockAdjustment) = [this](int) { DoSetTMod(); };
}

Detector::~Detector()
{
    // A detector made for one command (orvant-cli) is gone before the link is.
    link_.statusText = previousStatus_;
}

void Detector::setDataCaching(int word)
{
    dataCaching_ = word & 0x7FF;
    for (int i = 0; i < 11; ++i)
        view_.ChkIO[static_cast<std::size_t>(i)].value = caching(i) ? 1 : 0;
}

void Detector::setCachingBit(int box, bool on)
{
    dataCaching_ &= ~(1 << box);
    if (on)
        dataCaching_ |= 1 << box;
    view_.ChkIO[static_cast<std::size_t>(box)].value = on ? 1 : 0;
}

double Detector::GetAlarmValue() const
{
    // 0 where the label shows "??" or "ERR", as the chart always took it.
    return settingValue(Setting::Alarm).value_or(0);
}

std::vector<QString> Detector::takeRefusedEntries()
{
    std::vector<QString> out;
    out.swap(refused_);
    return out;
}

void Detector::refuse(const QString& controlName, const EntryRefusal& why)
{
    // The window flashes the box light red for half a second and says why;
    // nothing is written.
    refused_.push_back(controlName);
    refusals_[controlName] = why;
}

EntryRefusal Detector::refusalOf(const QString& controlName) const
{
    const auto found = refusals_.find(controlName);
    return found == refusals_.end() ? EntryRefusal{} : found->second;
}

// ---------------------------------------------------------------------------
// Window events

void Detector::CmdRun_Click()
{
    view_.CmdRun = view_.CmdRun == QLatin1String("Pause") ? QStringLiteral("Resume") : QStringLiteral("Pause");
}

std::array<CheckBox, 8>& Detector::maskBoxes(int labelIndex)
{
    switch (labelIndex) {
    case 5: return view_.ChkEN1;
    case 6: return view_.ChkEN2;
    default: return view_.ChkCFG;
    }
}

void Detector::recordMaskClick(int mask, Pending request, int k)
{
    // The pending record holds one argument per request, so a second click on
    // the same mask within one tick would replace the first. The bits clicked
    // are kept here as well, and the tick serves every one of them.
    maskClicks_[static_cast<std::size_t>(mask)] |= 1 << k;
    pending_.raise(request, k);
}

// While identification loads the boxes the guard is raised, so the clicks that
// loading causes (or a technician's click that lands in one of its waits) are not
// taken for requests.
void Detector::ChkCFG_Click(int k, bool checked)
{
    if (k < 0 || k > 7)
        return;
    view_.ChkCFG[static_cast<std::size_t>(k)].value = checked ? 1 : 0;
    if (!guard_)
        recordMaskClick(0, Pending::CMaskBit, k);
}

void Detector::ChkEN1_Click(int k, bool checked)
{
    if (k < 0 || k > 7)
        return;
    view_.ChkEN1[static_cast<std::size_t>(k)].value = checked ? 1 : 0;
    if (!guard_)
        recordMaskClick(1, Pending::E1MaskBit, k);
}

void Detector::ChkEN2_Click(int k, bool checked)
{
    if (k < 0 || k > 7)
        return;
    view_.ChkEN2[static_cast<std::size_t>(k)].value = checked ? 1 : 0;
    if (!guard_)
        recordMaskClick(2, Pending::E2MaskBit, k);
}

void Detector::ChkIO_Click(int i, bool checked)
{
    if (i < 0 || i > 10)
        return;
    setCachingBit(i, checked);
}

// ---------------------------------------------------------------------------
// The polling tick

void Detector::TmrUpdate_Timer()
{
    // Waits inside a tick let window events run, so a second tick (or a click that
    // starts a direct operation) can arrive while this one is on the line.
    const auto held = link_.tryBegin();
    if (!held)
        return;

    if (!link_.portOpen()) {
        view_.LblSts = QStringLiteral("Off-line");
        view_.LblState.back = colour::kGrey;
        return;
    }
    ShowRunColours();
    if (paused()) {
        view_.LblSts = QStringLiteral("Paused");
        return;
    }
    view_.LblSts = CountPendingRequests() != 0 ? QStringLiteral("busy") : QStringLiteral("Running");

    call(hooks.serviceLoggerRequests);
    ServicePendingCommands();
    const bool loggerPresent = hooks.loggerPresent && hooks.loggerPresent();
    if (!loggerPresent && loggerAttempts_ < 10) {
        ++loggerAttempts_;
        call(hooks.initLogger);
    }
    call(hooks.refreshLoggerStatus);

    if (IdentifyDevice())
        return;
    const bool liveFailed = ReadLiveValues();
    ServicePendingCommands();
    if (!liveFailed)
        call(hooks.captureTick);
}

void Detector::ShowRunColours()
{
    const bool running = !paused();
    view_.LblClockBack = running ? colour::kLive : colour::kGrey;
    const std::pair<Label*, int> labels[] = {
        {&view_.LblReading, 7}, {&view_.LblConc, 7},    {&view_.LblTemp, 0},   {&view_.LblRH, 1},
        {&view_.LblRawSig, 2},  {&view_.LblCmpSig, 3},  {&view_.LblPotSpan, 4}, {&view_.LblDACFB, 5},
        {&view_.LblODF, 6},     {&view_.LblVTSA, 9},    {&view_.LblVIS, 10},
    };
    for (const auto& [label, box] : labels)
        label->back = !caching(box) ? colour::kNotPolled : (running ? colour::kLive : colour::kGrey);
    // While running, the state label takes the colour of the state it shows.
    if (!caching(8))
        view_.LblState.back = colour::kNotPolled;
    else if (!running)
        view_.LblState.back = colour::kGrey;
}

} // namespace orvant
