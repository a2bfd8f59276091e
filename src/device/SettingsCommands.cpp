#include "device/Detector.h"
#include "device/ServiceRecords.h"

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
    for (Pending request : kPendingOrder) {
        const auto argument = pending_.take(request);
        if (!argument)
            continue;
        const int arg = *argument;
        switch (request) {
        case Pending::Store: DoSetCommand(arg); break;
        case Pending::Peek: DoReadCommand(); break;
        case Pending::CMaskBit: serveMaskClicks(Mask::C, arg); break;
        case Pending::E1MaskBit: serveMaskClicks(Mask::E1, arg); break;
        case Pending::E2MaskBit: serveMaskClicks(Mask::E2, arg); break;
        case Pending::ResetOverexposure: DoODReset(); break;
        default:
            if (auto& work = hooks.worker(request))
                work(arg);
            break;
        }
    }
}

SettingLimits Detector::limitsOf(Setting s) const
{
    return limitsModel_ ? settingLimits(s, *limitsModel_) : settingLimitsUnidentified(s);
}

void Detector::showEntryLimits()
{
    limitsModel_ = modelCode_;
    const auto limits = EntryLimitTooltips(modelCode_);
    for (std::size_t k = 0; k < limits.size(); ++k)
        view_.TxtSet[k].toolTip = limits[k];
}

void Detector::GetEntryLimits(int k, int& min, int& max) const
{
    const auto s = settingAtEntry(k);
    const SettingLimits limits = s ? limitsOf(*s) : SettingLimits{};
    min = limits.min;
    max = limits.max;
}

Detector::Outcome Detector::DoSetCommand(int k)
{
    const auto s = settingAtEntry(k);
    if (!s)
        return Outcome::Ignored;
    const SettingInfo& info = settingInfo(*s);
    const bool hex = info.format == SettingFormat::Hex;
    const SettingLimits limits = limitsOf(*s);

    // The leading number counts ("80 (decimal)" is 80); text that is no number at
    // all ("xyz", or an overflow such as "1e999") is refused like an out-of-range
    // value rather than read as 0, which the device would take.
    const Entry& box = view_.TxtSet[static_cast<std::size_t>(k)];
    const auto typed = num::LeadingNumber(hex ? QStringLiteral("&h") + box.text : box.text);
    if (box.text.isEmpty() || !typed || *typed < limits.min || *typed > limits.max) {
        refuse(QStringLiteral("TxtSet_%1").arg(k), EntryRefusal{box.text.isEmpty() || !typed,
                                                                static_cast<double>(limits.min),
                                                                static_cast<double>(limits.max), hex});
        return Outcome::Refused;
    }
    const SettingWrite w = writeSetting(*s, static_cast<int>(std::nearbyint(*typed)));
    switch (w.outcome) {
    case WriteOutcome::Written: return Outcome::Done;
    case WriteOutcome::Refused: return Outcome::Refused;
    case WriteOutcome::NotOffered: return Outcome::Ignored;
    case WriteOutcome::WriteFailed: return Outcome::WriteFailed;
    case WriteOutcome::ConfirmFailed: return Outcome::ReadFailed;
    }
    return Outcome::Ignored;
}

void Detector::showStored(Setting s, std::optional<int> value, const QString& shown)
{
    const auto entry = static_cast<std::size_t>(settingInfo(s).entry);
    view_.LblSet[entry] = shown;
    settings_.at(entry) = value;
}

std::optional<int> Detector::readDataChecksum()
{
    // The device keeps a checksum over its settings and updates it on every write.
    int address = kSettingsBase + kOffsetDataChecksum;
    std::uint8_t value = 0;
    if (link_.ReadLoc(address, value) != kOk) {
        view_.LBLCfgCRC = QStringLiteral("??");
        return std::nullopt;
    }
    view_.LBLCfgCRC = HexConv(value, 2);
    return value;
}

SettingWrite Detector::writeSetting(Setting s, int value)
{
    const std::optional<int> before = settingValue(s);
    SettingWrite w = storeSetting(s, value);
    if (w.outcome != WriteOutcome::Refused && w.outcome != WriteOutcome::NotOffered)
        logSettingWrite(w, before);
    return w;
}

// A value sent to the device goes into the service log, confirmed or not: a
// zero or span set by hand is a calibration and keeps its as found / as left.
void Detector::logSettingWrite(const SettingWrite& w, const std::optional<int>& before)
{
    ServiceRecord record = link_.serviceRecord(QStringLiteral("set"));
    const SettingInfo& info = settingInfo(w.setting);
    record.change(QLatin1String(info.key), settingJson(w.setting, before),
                  settingJson(w.setting, w.readBack ? w.readBack : w.written));
    record.details()[QStringLiteral("requested")] = settingJson(w.setting, w.requested);
    if (w.dataChecksum)
        record.details()[QStringLiteral("data_checksum")] = HexConv(*w.dataChecksum, 2);
    if (w.setting == Setting::Zero || w.setting == Setting::Span)
        record.details()[QStringLiteral("calibration")] = QJsonObject{
            {"method", "Settings"}, {"as_found", settingJson(w.setting, before)},
            {"as_left", settingJson(w.setting, w.readBack ? w.readBack : w.written)}};
    link_.logService(record, w.ok() ? ServiceEntry::Outcome::Done : ServiceEntry::Outcome::Failed, w.reason);
    // The next entry names the detector as this write left it.
    ServiceEntry::Device device = link_.serviceDevice();
    if (w.dataChecksum)
        device.dataChecksum = HexConv(*w.dataChecksum, 2);
    if (!w.partNumber.isEmpty())
        device.partNumber = w.partNumber.trimmed();
    link_.setServiceDevice(device);
}

SettingWrite Detector::storeSetting(Setting s, int value)
{
    const SettingInfo& info = settingInfo(s);
    SettingWrite w;
    w.setting = s;
    w.requested = value;
    w.limits = limitsOf(s);
    if (!settingOffered(s, modelCode_)) {
        w.outcome = WriteOutcome::NotOffered;
        w.reason = QStringLiteral("Only the %1 has this setting").arg(ModelCaption(model::kQuorinQDX));
        return w;
    }
    if (!w.limits.contains(value)) {
        w.reason = outOfRangeText(s, w.limits);
        return w;
    }
    if (link_.WriteLoc(info.offset, value) != kOk) {
        showStored(s, std::nullopt, QStringLiteral("ERR"));
        link_.ReportWriteError();
        w.outcome = WriteOutcome::WriteFailed;
        w.reason = QStringLiteral("Error during write");
        return w;
    }
    w.written = value;
    showStored(s, value, settingText(s, value));
    confirmSetting(w);
    return w;
}

// After a write the device's checksum and the setting itself are read back; a
// mask's boxes are loaded from what the device holds, under the guard so that
// loading them is not taken for clicks.
void Detector::confirmSetting(SettingWrite& w)
{
    const SettingInfo& info = settingInfo(w.setting);
    w.dataChecksum = readDataChecksum();
    if (!w.dataChecksum) {
        link_.ReportReadError();
        w.outcome = WriteOutcome::ConfirmFailed;
        w.reason = QStringLiteral("Error during read");
        return;
    }
    w.outcome = WriteOutcome::Written;
    guard_ = true;
    int address = kSettingsBase + info.offset;
    std::uint8_t held = 0;
    if (link_.ReadLoc(address, held) != kOk) {
        link_.ReportReadError();
        w.outcome = WriteOutcome::ConfirmFailed;
        w.reason = QStringLiteral("Error during read");
    } else {
        w.readBack = held;
        if (info.format == SettingFormat::Hex) {
            auto& boxes = maskBoxes(info.entry);
            for (int i = 0; i < 8; ++i)
                boxes[static_cast<std::size_t>(i)].value = held >> i & 1;
        }
        if (held != *w.written) {
            // The device echoed the value but keeps another: show what it keeps.
            showStored(w.setting, held, settingText(w.setting, held));
            w.outcome = WriteOutcome::ConfirmFailed;
            w.reason = QStringLiteral("Written %1, the device holds %2")
                           .arg(settingText(w.setting, *w.written), settingText(w.setting, held));
        }
    }
    guard_ = false;
    BuildPartNumber();
    w.partNumber = view_.LblPN;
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

namespace {

int maskOffset(Mask mask)
{
    return settingInfo(maskSetting(mask)).offset;
}

std::optional<Mask> maskAtOffset(int offset)
{
    for (Mask mask : {Mask::C, Mask::E1, Mask::E2})
        if (maskOffset(mask) == offset)
            return mask;
    return std::nullopt;
}

} // namespace

MaskBitWrite Detector::setMaskBit(Mask mask, int bitValue, int state)
{
    const MaskBitWrite w = changeMaskBit(mask, bitValue, state);
    if (!w.before)
        return w; // the mask could not be read: nothing was written
    const Setting s = maskSetting(mask);
    ServiceRecord record = link_.serviceRecord(QStringLiteral("mask"));
    record.change(QLatin1String(settingInfo(s).key), settingJson(s, w.before), settingJson(s, w.held ? w.held : w.written));
    record.details()[QStringLiteral("bit")] = w.bit;
    record.details()[QStringLiteral("state")] = w.state;
    link_.logService(record, w.ok() ? ServiceEntry::Outcome::Done : ServiceEntry::Outcome::Failed, w.reason);
    if (w.dataChecksum) {
        ServiceEntry::Device device = link_.serviceDevice();
        device.dataChecksum = HexConv(*w.dataChecksum, 2);
        link_.setServiceDevice(device);
    }
    return w;
}

// Read-modify-write of one bit, then the data checksum and the mask's label
// read back.
MaskBitWrite Detector::changeMaskBit(Mask mask, int bitValue, int state)
{
    MaskBitWrite w;
    w.mask = mask;
    w.bit = BitIndex(bitValue);
    w.state = state != 0;
    const Setting s = maskSetting(mask);
    const int offset = maskOffset(mask);
    int address = kSettingsBase + offset;
    std::uint8_t old = 0;
    if (link_.ReadLoc(address, old) != kOk) {
        link_.ReportReadError();
        w.outcome = WriteOutcome::WriteFailed; // nothing written: the old value is not known
        w.reason = QStringLiteral("Error during read");
        return w;
    }
    w.before = old;
    const int updated = (old & (255 - bitValue)) | (bitValue * state);
    if (link_.WriteLoc(offset, updated) != kOk) {
        link_.ReportWriteError();
        w.outcome = WriteOutcome::WriteFailed;
        w.reason = QStringLiteral("Error during write");
        return w;
    }
    w.written = updated;
    w.outcome = WriteOutcome::ConfirmFailed;
    w.reason = QStringLiteral("Error during read");
    w.dataChecksum = readDataChecksum();
    if (!w.dataChecksum) {
        link_.ReportReadError();
        return w;
    }
    if (ShowSetting(offset, settingInfo(s).entry, true))
        return w;
    w.held = settingValue(s);
    if (w.held == w.written) {
        w.outcome = WriteOutcome::Written;
        w.reason.clear();
    } else {
        w.reason = QStringLiteral("Written %1, the device holds %2").arg(HexConv(updated, 2), HexConv(*w.held, 2));
    }
    return w;
}

bool Detector::SetMaskBit(int base, int offset, int bitValue, int state)
{
    const auto mask = maskAtOffset(offset);
    if (base != kSettingsBase || !mask)
        return true;
    const MaskBitWrite w = setMaskBit(*mask, bitValue, state);
    return w.outcome == WriteOutcome::WriteFailed || !w.held;
}

void Detector::serveMaskClicks(Mask mask, int lastBit)
{
    auto& clicked = maskClicks_[static_cast<std::size_t>(mask)];
    if (lastBit >= 0 && lastBit <= 7)
        clicked |= 1 << lastBit;
    // One read-modify-write per bit clicked, each with its box's state now. A bit
    // leaves the set as it is served, so the boxes still waiting keep their state
    // when the others are loaded back from the device.
    for (int k = 0; k <= 7; ++k) {
        if ((clicked >> k & 1) == 0)
            continue;
        clicked &= ~(1 << k);
        DoMaskBitChange(settingInfo(maskSetting(mask)).entry, k);
    }
}

MaskBitWrite Detector::writeMaskBit(Mask mask, int bit, bool state)
{
    if (bit < 0 || bit > 7) {
        MaskBitWrite refused;
        refused.mask = mask;
        refused.bit = bit;
        refused.state = state;
        refused.reason = QStringLiteral("Out of range: 0-7");
        return refused;
    }
    const Setting s = maskSetting(mask);
    const int entry = settingInfo(s).entry;
    MaskBitWrite w = setMaskBit(mask, 1 << bit, state ? 1 : 0);
    // The label is read back either way, so it shows what the device really holds.
    if (ShowSetting(maskOffset(mask), entry, true)) {
        w.held.reset();
        if (w.outcome == WriteOutcome::Written) {
            w.outcome = WriteOutcome::ConfirmFailed;
            w.reason = QStringLiteral("Error during read");
        }
        return w; // ShowSetting has shown "??" and reset the link
    }
    w.held = settingValue(s);
    // So do the boxes (a write that failed puts its box back), except those
    // clicked again while this ran: their new state is still to be written.
    auto& boxes = maskBoxes(entry);
    const int waiting = maskClicks_[static_cast<std::size_t>(mask)];
    for (int i = 0; i <= 7; ++i)
        if ((waiting >> i & 1) == 0)
            boxes[static_cast<std::size_t>(i)].value = *w.held >> i & 1;
    BuildPartNumber();
    return w;
}

bool Detector::DoMaskBitChange(int labelIndex, int k)
{
    if (k < 0 || k > 7 || labelIndex < 4 || labelIndex > 6)
        return false;
    const Mask mask = labelIndex == 4 ? Mask::C : labelIndex == 5 ? Mask::E1 : Mask::E2;
    const bool state = maskBoxes(labelIndex)[static_cast<std::size_t>(k)].value != 0;
    const MaskBitWrite w = writeMaskBit(mask, k, state);
    return !w.ok();
}

MaskBitWrite Detector::resetOverexposure()
{
    // Bit 7 of enable mask 2 is the overexposure detect flag.
    return setMaskBit(Mask::E2, 128, 0);
}

bool Detector::DoODReset()
{
    const MaskBitWrite w = resetOverexposure();
    return w.outcome == WriteOutcome::WriteFailed || !w.held;
}

} // namespace orvant
