/*
 * Identifies the connected detector over the link and fills the window's labels from what it read.
 * identify runs IdentifyDevice, which calls ReadStaticValues (identification block, checksums,
 * sensor, comms resolution, masks, settings, part number) and then the model panel; each step
 * returns true on a failed read and the chain stops there. Read values go into identification_,
 * while idStop_ and sonicFailed_ record what failed so IdentificationCaptions can turn the whole
 * state into label texts. Sensor values that could not be read are collected in unread_ without
 * stopping, which makes the result Incomplete. Once every step succeeds, staticValid_ is set and
 * later calls to IdentifyDevice read nothing.
 */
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
// Identification

IdentifyResult Detector::identify()
{
    IdentifyResult result;
    linkFailure_.clear();
    // IdentifyDevice returns true on failure; linkFailure_ is cleared first so a text left from an
    // earlier attempt is not reported as this one's reason.
    if (IdentifyDevice()) {
        result.outcome = IdentifyResult::Outcome::Failed;
        result.reason = linkFailure_.isEmpty() ? QStringLiteral("Error during read") : linkFailure_;
        return result;
    }
    if (!unread_.isEmpty()) {
        // The window carries on with "???" and "G??" where a sensor value could
        // not be read; a caller that needs the device's own codes must not.
        result.outcome = IdentifyResult::Outcome::Incomplete;
        result.reason = QStringLiteral("Identification incomplete: could not read the ") + unread_.join(QStringLiteral(", "));
        return result;
    }
    result.outcome = IdentifyResult::Outcome::Identified;
    return result;
}

Identification Detector::identification() const
{
    // The settings as the settings labels hold them now, so a value stored
    // after identification is the one given.
    Identification id = identification_;
    // The pointers are in label-index order, the index each setting is given to ShowSetting (masks
    // 4 to 6, VTSA limits 7 and 8); the loop bound must stay equal to this array's length.
    std::optional<int>* settings[] = {&id.zero,  &id.span,   &id.alarm,   &id.warning, &id.cMask,
                                      &id.e1Mask, &id.e2Mask, &id.vtsaMin, &id.vtsaMax};
    for (int k = 0; k < 9; ++k)
        *settings[k] = settingValue(k);
    return id;
}

void Detector::showIdentification()
{
    // A text left empty leaves its label unchanged, so labels for values not reached in this
    // attempt keep what they showed before.
    const IdentificationTexts t = IdentificationCaptions(identification_, idStop_, sonicFailed_);
    const std::pair<QString*, const std::optional<QString>*> labels[] = {
        {&view_.LblDevice, &t.device},
        {&view_.LblVer, &t.version},
        {&view_.LblFwCRC, &t.codeChecksum},
        {&view_.LBLCfgCRC, &t.dataChecksum},
        {&view_.LblGasCurve, &t.gas},
        {&view_.LblRes, &t.resolution},
        {&view_.LblRange, &t.range},
        {&view_.LblUnits, &t.units},
        {&view_.LblSCIRes, &t.commsResolution},
        {&view_.LblPN, &t.partNumber},
        {&view_.LblTMA, &t.tma},
        {&view_.LblTMod, &t.tmod},
        {&view_.LblSonicBDL, &t.sonicBdl},
        {&view_.LblSonicBSL, &t.sonicBsl},
    };
    for (const auto& [label, text] : labels)
        if (*text)
            *label = **text;
}

bool Detector::IdentifyDevice()
{
    // Returns false at once after a full identification has succeeded, without touching the link.
    if (staticValid_)
        return false;
    if (ReadStaticValues())
        return true;
    if (showModelPanel())
        return true;

    // CachingAvailability gives one bit per caching check box, bit i for box i; a box with its bit
    // clear is hidden and its caching bit cleared. Example: 0x005 shows boxes 0 and 2 only.
    const int available = CachingAvailability(modelCode_);
    for (int i = 0; i < 11; ++i) {
        auto& box = view_.ChkIO[static_cast<std::size_t>(i)];
        if ((available >> i & 1) != 0) {
            box.visible = true;
        } else {
            setCachingBit(i, false);
            box.visible = false;
        }
    }

    view_.chartScale = ChartScale(modelCode_);
    // The graticule runs from the top: index 5 is 0 and index 1 is the largest. Example:
    // chartScale 2 gives 0, 100, 200, 300, 400 from index 5 down to 1; index 0 is not written.
    for (int i = 0; i <= 4; ++i)
        view_.LblYGrat[static_cast<std::size_t>(5 - i)] = QString::number(50 * i * view_.chartScale);
    view_.CmdChartEnabled = true;

    // Set only after every read above succeeded, and before serviceDevice reads identification().
    staticValid_ = true;
    // Service log entries name the detector as it was before their change.
    link_.setServiceDevice(serviceDevice(identification()));
    return false;
}

bool Detector::showModelPanel()
{
    // modelCode_ is the adjusted code, so an early Gorvane does not match kGorvane and falls to
    // default with no model panel.
    switch (modelCode_) {
    case kGorvane:
        view_.CmdMenuEnabled[4] = true;
        view_.CmdMenuEnabled[5] = true;
        if (ShowSysClk()) {
            link_.ReportReadError();
            return true;
        }
        view_.specPanel = SpecPanel::Gorvane;
        {
            const bool unlocked = accessUnlocked();
            view_.CmdGvDriverEnabled = unlocked;
            view_.CmdProgUploadEnabled = unlocked;
        }
        break;
    case kQuorinQDX:
        view_.CmdMenuEnabled[5] = true;
        // The VTSA limits at offsets 8 and 9 fill labels 7 and 8; ShowSetting reports its own read
        // error, so nothing more is reported here.
        if (ShowSetting(8, 7, false) || ShowSetting(9, 8, false))
            return true;
        view_.specPanel = SpecPanel::QDX;
        break;
    case kEchilon:
        view_.CmdMenuEnabled[5] = true;
        view_.specPanel = SpecPanel::Sonic;
        // Sonic delay failures never stop identification: they only add to unread_, which makes
        // the result Incomplete.
        ShowSonicDelay();
        break;
    default:
        break;
    }
    return false;
}

void Detector::unread(const QString& what)
{
    // Each name is kept once, in the order it first failed.
    if (!unread_.contains(what))
        unread_ << what;
}

bool Detector::failIdentification(IdentifyStop stop)
{
    idStop_ = stop;
    showIdentification();
    link_.ReportReadError();
    return true;
}

bool Detector::ReadStaticValues()
{
    // State from any earlier attempt is cleared first, so unread_, the stop and the read values
    // reflect only this attempt.
    unread_.clear();
    identification_ = {};
    idStop_ = IdentifyStop::None;
    sonicFailed_ = {};
    if (readIdentificationBlock())
        return true;
    if (ShowCodeChecksum())
        return failIdentification(IdentifyStop::CodeChecksum);
    if (ShowDataChecksum())
        return failIdentification(IdentifyStop::DataChecksum);
    // readSensor returns true only when the gas-curve byte of a model without a driver block
    // cannot be read; driver-block failures go to unread_ instead.
    if (readSensor())
        return failIdentification(IdentifyStop::GasCurve);
    int commsResolution = 0;
    // ShowCommsResolution has already set its label, so the error is reported without setting
    // idStop_ or calling showIdentification.
    if (ShowCommsResolution(commsResolution)) {
        link_.ReportReadError();
        return true;
    }
    // Writes every label from the identification block and sensor at once.
    showIdentification();
    if (readMasks())
        return true;

    showEntryLimits();

    // Zero, span, alarm and warning: settings offsets 1, 2, 6 and 5 into labels 0 to 3; the ||
    // chain stops at the first failed read.
    if (ShowSetting(1, 0, false) || ShowSetting(2, 1, false) || ShowSetting(6, 2, false) || ShowSetting(5, 3, false))
        return true;

    // Runs last because it uses the masks, alarm and warning read above.
    BuildPartNumber();
    return false;
}

bool Detector::readIdentificationBlock()
{
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    // The identification block's base is a big-endian 16-bit pointer in the last two addresses.
    // Example: bytes 0x80 and 0x10 give base_ 0x8010, so the model code comes from 0x8012.
    int address = 0xFFFE;
    int address2 = 0xFFFF;
    if (link_.ReadLoc(address, high) != kOk || link_.ReadLoc(address2, low) != kOk)
        return failIdentification(IdentifyStop::Device);
    base_ = 256 * high + low;

    std::uint8_t code = 0;
    address = base_ + 2;
    if (link_.ReadLoc(address, code) != kOk)
        return failIdentification(IdentifyStop::Device);
    modelCode_ = code;
    identification_.model = modelCode_;

    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    address = base_ + 3;
    address2 = base_ + 4;
    if (link_.ReadLoc(address, major) != kOk || link_.ReadLoc(address2, minor) != kOk)
        return failIdentification(IdentifyStop::Version);
    // Byte B+4 holds minor in its high nibble and patch in its low. Example: 0x71 gives minor 7,
    // patch 1.
    identification_.version = Identification::Version{major, minor >> 4, minor & 15};
    // Version 1.0.0 of the Gorvane predates its sensor driver block.
    if (modelCode_ == kGorvane && major == 1 && minor == 0)
        modelCode_ = kEarlyGorvane;
    // Stored again after the early-Gorvane adjustment; the earlier store lets a failed version
    // read still show the device's name.
    identification_.model = modelCode_;
    return false;
}

bool Detector::readSensor()
{
    Identification& id = identification_;
    if (HasDriverBlock(modelCode_)) {
        // A failed decoder leaves its default text ("???") and identification goes on.
        QString text;
        // Each driver-block getter returns true on failure; text is reused for all four, and only
        // a successful call stores its value.
        if (GetGasName(link_, text))
            unread(QStringLiteral("gas"));
        else
            id.gas = text;
        int code = 0;
        if (GetResolution(link_, text, &code)) {
            unread(QStringLiteral("resolution"));
        } else {
            // Both the code and its value are kept: the code gives the label through
            // FormatRangeCode, and the value is what identificationJson writes.
            id.resolutionCode = code;
            id.resolution = RangeCodeValue(code);
        }
        if (GetRange(link_, text, &code)) {
            unread(QStringLiteral("range"));
        } else {
            id.rangeCode = code;
            id.range = RangeCodeValue(code);
        }
        if (GetUnits(link_, text))
            unread(QStringLiteral("units"));
        else
            id.units = text;
        return false;
    }
    std::uint8_t curveCode = 0;
    int address = base_ + 7;
    // A failed curve read returns true, which ReadStaticValues turns into a GasCurve stop.
    if (link_.ReadLoc(address, curveCode) != kOk)
        return true;
    const GasCurve curve = GasCurveTexts(curveCode, modelCode_ == kBexilon);
    id.gasCurve = curveCode;
    id.gas = curve.gas;
    id.units = curve.units;
    // The table's own plain numbers ("20000"); an undefined curve has none ("---").
    id.resolution = CurveResolution(curve.resolution);
    id.range = CurveResolution(curve.range);
    return false;
}

bool Detector::readMasks()
{
    for (int i = 0; i < 8; ++i) {
        const auto b = static_cast<std::size_t>(i);
        const auto& cCaption = MaskCaptions(Mask::C)[b];
        const auto& e1Caption = MaskCaptions(Mask::E1)[b];
        const auto& e2Caption = MaskCaptions(Mask::E2)[b];
        // A check box shows only when its caption is not the "(Invisible)" marker and MaskBitShown
        // allows that bit for this model.
        view_.ChkCFG[b].visible = cCaption != QLatin1String("(Invisible)") && MaskBitShown(Mask::C, i, modelCode_);
        view_.ChkEN1[b].visible = e1Caption != QLatin1String("(Invisible)") && MaskBitShown(Mask::E1, i, modelCode_);
        view_.ChkEN2[b].visible = e2Caption != QLatin1String("(Invisible)") && MaskBitShown(Mask::E2, i, modelCode_);
    }

    // On a failure here the guard stays raised until an identification succeeds,
    // so the half-loaded boxes cannot be sent back to the device.
    guard_ = true;
    // The three mask labels show hex; ReadMaskToChecks then reads the same bytes again to set the
    // boxes bit by bit.
    if (ShowSetting(kOffsetCMask, 4, true) || ShowSetting(kOffsetE1Mask, 5, true) || ShowSetting(kOffsetE2Mask, 6, true))
        return true;
    if (ReadMaskToChecks(kOffsetCMask, view_.ChkCFG) || ReadMaskToChecks(kOffsetE1Mask, view_.ChkEN1)
        || ReadMaskToChecks(kOffsetE2Mask, view_.ChkEN2)) {
        link_.ReportReadError();
        return true;
    }
    guard_ = false;
    return false;
}

bool Detector::ShowSetting(int offset, int labelIndex, bool hex)
{
    auto& label = view_.LblSet[static_cast<std::size_t>(labelIndex)];
    int address = kSettingsBase + offset;
    std::uint8_t value = 0;
    settings_.at(static_cast<std::size_t>(labelIndex)).reset();
    if (link_.ReadLoc(address, value) != kOk) {
        label = QStringLiteral("??");
        link_.ReportReadError();
        return true;
    }
    label = hex ? HexConv(value, 2) : QString::number(value);
    settings_.at(static_cast<std::size_t>(labelIndex)) = value;
    return false;
}

bool Detector::ReadMaskToChecks(int offset, std::array<CheckBox, 8>& boxes)
{
    int address = kSettingsBase + offset;
    std::uint8_t value = 0;
    if (link_.ReadLoc(address, value) != kOk)
        return true;
    for (int i = 0; i < 8; ++i)
        boxes[static_cast<std::size_t>(i)].value = (value >> i & 1) != 0 ? 1 : 0;
    return false;
}

int Detector::BitIndex(int bitValue)
{
    // Gives the floor of log2: 8 gives 3, 12 also gives 3, and 1 or less gives 0.
    int index = 0;
    while (bitValue > 1) {
        bitValue /= 2;
        ++index;
    }
    return index;
}

bool Detector::TestMaskBit(int base, int offset, int bitValue, bool& result)
{
    int address = base + offset;
    std::uint8_t value = 0;
    if (link_.ReadLoc(address, value) != kOk)
        return true;
    // result is written only after a successful read.
    result = (value & bitValue) != 0;
    return false;
}

bool Detector::ShowCodeChecksum()
{
    int high = base_ + 5;
    int low = base_ + 6;
    std::uint8_t h = 0;
    std::uint8_t l = 0;
    identification_.codeChecksum.reset();
    if (link_.ReadLoc(high, h) != kOk || link_.ReadLoc(low, l) != kOk) {
        view_.LblFwCRC = *IdentificationCaptions(identification_, IdentifyStop::CodeChecksum).codeChecksum;
        return true;
    }
    identification_.codeChecksum = 256 * h + l;
    view_.LblFwCRC = *IdentificationCaptions(identification_, IdentifyStop::None).codeChecksum;
    return false;
}

bool Detector::ShowDataChecksum()
{
    int address = kSettingsBase + kOffsetDataChecksum;
    std::uint8_t value = 0;
    identification_.dataChecksum.reset();
    const bool failed = link_.ReadLoc(address, value) != kOk;
    if (!failed)
        identification_.dataChecksum = value;
    view_.LBLCfgCRC =
        *IdentificationCaptions(identification_, failed ? IdentifyStop::DataChecksum : IdentifyStop::None).dataChecksum;
    return failed;
}

bool Detector::ShowCommsResolution(int& value)
{
    // The Gorvane keeps it elsewhere in its register map.
    int address = kRegisterBase + (modelCode_ == kGorvane ? 76 : 65);
    std::uint8_t v = 0;
    identification_.commsResolution.reset();
    const bool failed = link_.ReadLoc(address, v) != kOk;
    if (!failed) {
        value = v;
        identification_.commsResolution = v;
    }
    view_.LblSCIRes = *IdentificationCaptions(identification_, failed ? IdentifyStop::CommsResolution : IdentifyStop::None)
                           .commsResolution;
    return failed;
}

QString Detector::sensorField()
{
    // With a driver block the field is the class and the gas code, each followed by a dash; a
    // failed getter is recorded in unread_ and its text still used.
    if (HasDriverBlock(modelCode_)) {
        QString sensorClass;
        QString gas;
        if (GetClass(link_, sensorClass))
            unread(QStringLiteral("sensor class"));
        if (GetGasCode(link_, gas))
            unread(QStringLiteral("gas code"));
        return sensorClass + QLatin1Char('-') + gas + QLatin1Char('-');
    }
    int address = base_ + 7;
    std::uint8_t curve = 0;
    // A failed curve read here is reported and counts as curve 0, but the part number is still
    // built and identification goes on.
    if (link_.ReadLoc(address, curve) != kOk) {
        link_.ReportReadError();
        unread(QStringLiteral("gas curve"));
        curve = 0;
    }
    return CurveSensorField(curve);
}

void Detector::BuildPartNumber()
{
    // A setting whose label shows "??" or "ERR" counts as 0, as the window
    // has always read it.
    PartNumberInputs in;
    in.modelCode = modelCode_;
    in.cMask = settingValue(4).value_or(0);
    in.e1Mask = settingValue(5).value_or(0);
    in.e2Mask = settingValue(6).value_or(0);
    in.alarm = settingValue(2).value_or(0);
    in.warning = settingValue(3).value_or(0);
    // Only these models get a sensor field; the others skip the sensor reads altogether.
    const bool numbered = modelCode_ == kAxilon || modelCode_ == kBexilon || modelCode_ == kCyrilon
                          || HasDriverBlock(modelCode_);
    if (numbered)
        in.sensorField = sensorField();
    identification_.partNumber = PartNumber(in);
    view_.LblPN = *IdentificationCaptions(identification_, IdentifyStop::None).partNumber;
}

bool Detector::ShowSysClk()
{
    int address = kAddressTMA;
    std::uint8_t tma = 0;
    const bool tmaFailed = link_.ReadLoc(address, tma) != kOk;
    int commsResolution = 0;
    const bool crFailed = ShowCommsResolution(commsResolution);
    identification_.tma.reset();
    identification_.tmodPercent.reset();
    if (!tmaFailed && !crFailed) {
        // How far the device clock runs from nominal, as a percentage rounded down
        // to one decimal.
        const double tmod = 1.0 - (1024.0 / 114.0) * commsResolution / (1024.0 + tma);
        identification_.tma = tma;
        identification_.tmodPercent = std::floor(tmod * 1000.0) / 10.0;
    }
    const IdentificationTexts t =
        IdentificationCaptions(identification_, tmaFailed || crFailed ? IdentifyStop::ModelValues : IdentifyStop::None);
    view_.LblTMA = *t.tma;
    view_.LblTMod = *t.tmod;
    return tmaFailed || crFailed;
}

void Detector::ShowSonicDelay()
{
    int address = kAddressBDL;
    std::uint8_t bdl = 0;
    identification_.sonicBdl.reset();
    identification_.sonicBsl.reset();
    sonicFailed_ = {};
    // BSL is 16 bits, high byte at kAddressBSL and low at the next address. It is read only after
    // BDL succeeded, so a BDL failure leaves BSL neither read nor marked failed, and its label
    // keeps its text.
    int high = kAddressBSL;
    int low = kAddressBSL + 1;
    std::uint8_t h = 0;
    std::uint8_t l = 0;
    if (link_.ReadLoc(address, bdl) != kOk) {
        sonicFailed_.bdl = true;
        unread(QStringLiteral("sonic delay"));
    } else {
        identification_.sonicBdl = bdl;
        if (link_.ReadLoc(high, h) != kOk || link_.ReadLoc(low, l) != kOk) {
            sonicFailed_.bsl = true;
            unread(QStringLiteral("sonic delay"));
        } else {
            identification_.sonicBsl = 256 * h + l;
        }
    }
    const IdentificationTexts t = IdentificationCaptions(identification_, IdentifyStop::None, sonicFailed_);
    if (t.sonicBdl)
        view_.LblSonicBDL = *t.sonicBdl;
    if (t.sonicBsl)
        view_.LblSonicBSL = *t.sonicBsl;
}

} // namespace orvant
