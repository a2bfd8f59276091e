#include "device/Detector.h"

#include "device/CodeTables.h"
#include "device/DeviceMap.h"
#include "link/Link.h"
#include "link/NumberText.h"

#include <algorithm>
#include <cmath>

namespace orvant {

using namespace model;
using namespace detector;

// ---------------------------------------------------------------------------
// Settings commands

void Detector::ServicePendingCommands()
{
    static constexpr int kOrder[] = {1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    for (int i : kOrder) {
        const auto idx = static_cast<std::size_t>(i);
        if (pending_.flag[idx] == 0)
            continue;
        pending_.flag[idx] = 0;
        const int arg = pending_.arg[idx];
        switch (i) {
        case 1: DoSetCommand(arg); break;
        case 2: DoReadCommand(); break;
        case 3: serveMaskClicks(4, arg); break;
        case 4: serveMaskClicks(5, arg); break;
        case 5: serveMaskClicks(6, arg); break;
        case 11: DoODReset(); break;
        default:
            if (hooks.pendingWorkers[idx])
                hooks.pendingWorkers[idx](arg);
            break;
        }
    }
}

void Detector::GetEntryLimits(int k, int& min, int& max) const
{
    // The tooltip reads "low-high (decimal)"; before identification it only names
    // the unit, which allows nothing but 0.
    const QString& tip = view_.TxtSet[static_cast<std::size_t>(k)].toolTip;
    const auto p = tip.lastIndexOf(QLatin1Char('-')) + 1; // 1-based position, 0 when absent
    min = static_cast<int>(num::Val(tip));
    max = static_cast<int>(num::Val(tip.mid(p, 3)));
}

Detector::Outcome Detector::DoSetCommand(int k)
{
    if (k < 0 || k > 8)
        return Outcome::Ignored;
    const auto idx = static_cast<std::size_t>(k);
    const SettingEntry entry = kSettingEntries[idx];
    int min = 0;
    int max = 255;
    if (k <= 3)
        GetEntryLimits(k, min, max);

    Entry& box = view_.TxtSet[idx];
    // The leading number counts ("80 (decimal)" is 80); text that is no number at
    // all ("xyz", or an overflow such as "1e999") is refused like an out-of-range
    // value rather than read as 0, which the device would take.
    const auto typed = num::LeadingNumber(entry.hex ? QStringLiteral("&h") + box.text : box.text);
    if (box.text.isEmpty() || !typed || *typed < min || *typed > max) {
        const EntryRefusal why{box.text.isEmpty() || !typed, static_cast<double>(min), static_cast<double>(max),
                               entry.hex};
        refuse(QStringLiteral("TxtSet_%1").arg(k), why);
        return Outcome::Refused;
    }
    const int value = static_cast<int>(std::nearbyint(*typed));

    auto& label = view_.LblSet[idx];
    if (link_.WriteLoc(entry.offset, value) != kOk) {
        label = QStringLiteral("ERR");
        settings_.at(idx).reset();
        link_.ReportWriteError();
        return Outcome::WriteFailed;
    }
    label = entry.hex ? HexConv(value, 2) : QString::number(value);
    settings_.at(idx) = value;

    // The device keeps a checksum over its settings.
    if (ShowDataChecksum()) {
        link_.ReportReadError();
        return Outcome::ReadFailed;
    }
    Outcome outcome = Outcome::Done;
    if (k >= 4 && k <= 6) {
        guard_ = true;
        if (ReadMaskToChecks(entry.offset, maskBoxes(k))) {
            link_.ReportReadError();
            outcome = Outcome::ReadFailed;
        }
        guard_ = false;
    }
    BuildPartNumber();
    return outcome;
}

Detector::Outcome Detector::DoReadCommand()
{
    const QString& text = view_.TxtRead.text;
    // As for the settings: an address that is no hex number at all is refused,
    // not read as address 0.
    const auto typed = num::LeadingNumber(QStringLiteral("&h") + text);
    double address = typed.value_or(-1);
    if (typed && address < 0)
        address += 65536;
    if (text.isEmpty() || address < 0 || address > 65535) {
        refuse(QStringLiteral("TxtRead"), EntryRefusal{text.isEmpty() || !typed, 0, 65535, true});
        return Outcome::Refused;
    }
    int a = static_cast<int>(address);
    std::uint8_t value = 0;
    if (link_.ReadLoc(a, value) != kOk) {
        view_.LblRead = QStringLiteral("ERR");
        link_.ReportReadError();
        return Outcome::ReadFailed;
    }
    view_.LblRead = HexConv(value, 2);
    return Outcome::Done;
}

bool Detector::SetMaskBit(int base, int offset, int bitValue, int state)
{
    int address = base + offset;
    std::uint8_t old = 0;
    if (link_.ReadLoc(address, old) != kOk) {
        link_.ReportReadError();
        return true;
    }
    const int updated = (old & (255 - bitValue)) | (bitValue * state);
    if (link_.WriteLoc(offset, updated) != kOk) {
        link_.ReportWriteError();
        return true;
    }
    if (ShowDataChecksum()) {
        link_.ReportReadError();
        return true;
    }
    switch (offset) {
    case kOffsetCMask: return ShowSetting(kOffsetCMask, 4, true);
    case kOffsetE1Mask: return ShowSetting(kOffsetE1Mask, 5, true);
    case kOffsetE2Mask: return ShowSetting(kOffsetE2Mask, 6, true);
    default: return false;
    }
}

void Detector::serveMaskClicks(int labelIndex, int lastBit)
{
    auto& clicked = maskClicks_[static_cast<std::size_t>(labelIndex - 4)];
    if (lastBit >= 0 && lastBit <= 7)
        clicked |= 1 << lastBit;
    // One read-modify-write per bit clicked, each with its box's state now. A bit
    // leaves the set as it is served, so the boxes still waiting keep their state
    // when the others are loaded back from the device.
    for (int k = 0; k <= 7; ++k) {
        if ((clicked >> k & 1) == 0)
            continue;
        clicked &= ~(1 << k);
        DoMaskBitChange(labelIndex, k);
    }
}

bool Detector::DoMaskBitChange(int labelIndex, int k)
{
    if (k < 0 || k > 7 || labelIndex < 4 || labelIndex > 6)
        return false;
    const int offset = labelIndex == 4 ? kOffsetCMask : labelIndex == 5 ? kOffsetE1Mask : kOffsetE2Mask;
    auto& boxes = maskBoxes(labelIndex);
    const int state = boxes[static_cast<std::size_t>(k)].value != 0 ? 1 : 0;
    const bool failed = SetMaskBit(kSettingsBase, offset, 1 << k, state);
    // The label is read back either way, so it shows what the device really holds.
    if (ShowSetting(offset, labelIndex, true))
        return true; // ShowSetting has shown "??" and reset the link
    // So do the boxes (a write that failed puts its box back), except those
    // clicked again while this ran: their new state is still to be written.
    const int held = static_cast<int>(num::HexVal(view_.LblSet[static_cast<std::size_t>(labelIndex)])) & 0xFF;
    const int waiting = maskClicks_[static_cast<std::size_t>(labelIndex - 4)];
    for (int i = 0; i <= 7; ++i)
        if ((waiting >> i & 1) == 0)
            boxes[static_cast<std::size_t>(i)].value = held >> i & 1;
    BuildPartNumber();
    return failed;
}

bool Detector::DoODReset()
{
    return SetMaskBit(kSettingsBase, kOffsetE2Mask, 128, 0);
}

} // namespace orvant
