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
// Identification

bool Detector::IdentifyDevice()
{
    if (staticValid_)
        return false;
    if (ReadStaticValues())
        return true;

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
            const bool unlocked = accessCode_ == QLatin1String("tamarind");
            view_.CmdGvDriverEnabled = unlocked;
            view_.CmdProgUploadEnabled = unlocked;
        }
        break;
    case kQuorinQDX:
        view_.CmdMenuEnabled[5] = true;
        if (ShowSetting(8, 7, false) || ShowSetting(9, 8, false))
            return true;
        view_.specPanel = SpecPanel::QDX;
        break;
    case kEchilon:
        view_.CmdMenuEnabled[5] = true;
        view_.specPanel = SpecPanel::Sonic;
        ShowSonicDelay();
        break;
    default:
        break;
    }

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
    for (int i = 0; i <= 4; ++i)
        view_.LblYGrat[static_cast<std::size_t>(5 - i)] = QString::number(50 * i * view_.chartScale);
    view_.CmdChartEnabled = true;

    staticValid_ = true;
    return false;
}

void Detector::unread(const QString& what)
{
    if (!unread_.contains(what))
        unread_ << what;
}

bool Detector::ReadStaticValues()
{
    unread_.clear();
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    int address = 0xFFFE;
    int address2 = 0xFFFF;
    if (link_.ReadLoc(address, high) != kOk || link_.ReadLoc(address2, low) != kOk) {
        view_.LblDevice = QStringLiteral("??");
        link_.ReportReadError();
        return true;
    }
    base_ = 256 * high + low;

    std::uint8_t code = 0;
    address = base_ + 2;
    if (link_.ReadLoc(address, code) != kOk) {
        view_.LblDevice = QStringLiteral("??");
        link_.ReportReadError();
        return true;
    }
    modelCode_ = code;
    view_.LblDevice = ModelCaption(modelCode_);

    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    address = base_ + 3;
    address2 = base_ + 4;
    if (link_.ReadLoc(address, major) != kOk || link_.ReadLoc(address2, minor) != kOk) {
        view_.LblVer = QStringLiteral("??");
        link_.ReportReadError();
        return true;
    }
    view_.LblVer = QStringLiteral("%1.%2.%3").arg(major).arg(minor >> 4).arg(minor & 15);
    // Version 1.0.0 of the Gorvane predates its sensor driver block.
    if (modelCode_ == kGorvane && major == 1 && minor == 0)
        modelCode_ = kEarlyGorvane;

    if (ShowCodeChecksum() || ShowDataChecksum()) {
        link_.ReportReadError();
        return true;
    }

    resolution_.reset();
    range_.reset();
    commsResolution_.reset();
    settings_ = {};
    tma_.reset();
    tmodPercent_.reset();
    sonicBdl_.reset();
    sonicBsl_.reset();
    if (HasDriverBlock(modelCode_)) {
        // A failed decoder leaves its default text ("???") and identification goes on.
        int resolutionCode = 0;
        if (GetGasName(link_, view_.LblGasCurve))
            unread(QStringLiteral("gas"));
        if (GetResolution(link_, view_.LblRes, &resolutionCode))
            unread(QStringLiteral("resolution"));
        else
            resolution_ = RangeCodeValue(resolutionCode);
        int rangeCode = 0;
        if (GetRange(link_, view_.LblRange, &rangeCode))
            unread(QStringLiteral("range"));
        else
            range_ = RangeCodeValue(rangeCode);
        if (GetUnits(link_, view_.LblUnits))
            unread(QStringLiteral("units"));
    } else {
        std::uint8_t curveCode = 0;
        address = base_ + 7;
        if (link_.ReadLoc(address, curveCode) != kOk) {
            view_.LblGasCurve = QStringLiteral("??");
            link_.ReportReadError();
            return true;
        }
        const GasCurve curve = GasCurveTexts(curveCode, modelCode_ == kBexilon);
        view_.LblRes = curve.resolution;
        resolution_ = CurveResolution(curve.resolution);
        view_.LblGasCurve = curve.gas;
        view_.LblRange = curve.range;
        range_ = CurveResolution(curve.range); // the table's own plain numbers ("20000", "---")
        view_.LblUnits = curve.units;
    }

    int commsResolution = 0;
    if (ShowCommsResolution(commsResolution)) {
        link_.ReportReadError();
        return true;
    }

    for (int i = 0; i < 8; ++i) {
        const auto b = static_cast<std::size_t>(i);
        const auto& cCaption = MaskCaptions(Mask::C)[b];
        const auto& e1Caption = MaskCaptions(Mask::E1)[b];
        const auto& e2Caption = MaskCaptions(Mask::E2)[b];
        view_.ChkCFG[b].visible = cCaption != QLatin1String("(Invisible)") && MaskBitShown(Mask::C, i, modelCode_);
        view_.ChkEN1[b].visible = e1Caption != QLatin1String("(Invisible)") && MaskBitShown(Mask::E1, i, modelCode_);
        view_.ChkEN2[b].visible = e2Caption != QLatin1String("(Invisible)") && MaskBitShown(Mask::E2, i, modelCode_);
    }

    // On a failure here the guard stays raised until an identification succeeds,
    // so the half-loaded boxes cannot be sent back to the device.
    guard_ = true;
    if (ShowSetting(kOffsetCMask, 4, true) || ShowSetting(kOffsetE1Mask, 5, true) || ShowSetting(kOffsetE2Mask, 6, true))
        return true;
    if (ReadMaskToChecks(kOffsetCMask, view_.ChkCFG) || ReadMaskToChecks(kOffsetE1Mask, view_.ChkEN1)
        || ReadMaskToChecks(kOffsetE2Mask, view_.ChkEN2)) {
        link_.ReportReadError();
        return true;
    }
    guard_ = false;

    showEntryLimits();

    if (ShowSetting(1, 0, false) || ShowSetting(2, 1, false) || ShowSetting(6, 2, false) || ShowSetting(5, 3, false))
        return true;

    BuildPartNumber();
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
    result = (value & bitValue) != 0;
    return false;
}

bool Detector::ShowCodeChecksum()
{
    int high = base_ + 5;
    int low = base_ + 6;
    std::uint8_t h = 0;
    std::uint8_t l = 0;
    if (link_.ReadLoc(high, h) != kOk || link_.ReadLoc(low, l) != kOk) {
        view_.LblFwCRC = QStringLiteral("??");
        return true;
    }
    view_.LblFwCRC = HexConv(256 * h + l, 4);
    return false;
}

bool Detector::ShowDataChecksum()
{
    int address = kSettingsBase + kOffsetDataChecksum;
    std::uint8_t value = 0;
    if (link_.ReadLoc(address, value) != kOk) {
        view_.LBLCfgCRC = QStringLiteral("??");
        return true;
    }
    view_.LBLCfgCRC = HexConv(value, 2);
    return false;
}

bool Detector::ShowCommsResolution(int& value)
{
    // The Gorvane keeps it elsewhere in its register map.
    int address = kRegisterBase + (modelCode_ == kGorvane ? 76 : 65);
    std::uint8_t v = 0;
    if (link_.ReadLoc(address, v) != kOk) {
        view_.LblSCIRes = QStringLiteral("??");
        commsResolution_.reset();
        return true;
    }
    value = v;
    commsResolution_ = v;
    view_.LblSCIRes = QString::number(v);
    return false;
}

void Detector::BuildPartNumber()
{
    PartNumberInputs in;
    in.modelCode = modelCode_;
    in.cMask = static_cast<int>(num::Val(QStringLiteral("&h") + view_.LblSet[4])) & 0xFF;
    in.e1Mask = static_cast<int>(num::Val(QStringLiteral("&h") + view_.LblSet[5])) & 0xFF;
    in.e2Mask = static_cast<int>(num::Val(QStringLiteral("&h") + view_.LblSet[6])) & 0xFF;
    in.alarm = num::Val(view_.LblSet[2]);
    in.warning = num::Val(view_.LblSet[3]);

    const bool numbered = modelCode_ == kAxilon || modelCode_ == kBexilon || modelCode_ == kCyrilon
                          || HasDriverBlock(modelCode_);
    if (numbered) {
        if (HasDriverBlock(modelCode_)) {
            QString sensorClass;
            QString gas;
            if (GetClass(link_, sensorClass))
                unread(QStringLiteral("sensor class"));
            if (GetGasCode(link_, gas))
                unread(QStringLiteral("gas code"));
            in.sensorField = sensorClass + QLatin1Char('-') + gas + QLatin1Char('-');
        } else {
            int address = base_ + 7;
            std::uint8_t curve = 0;
            if (link_.ReadLoc(address, curve) != kOk) {
                link_.ReportReadError();
                unread(QStringLiteral("gas curve"));
                curve = 0;
            }
            in.sensorField = CurveSensorField(curve);
        }
    }
    view_.LblPN = PartNumber(in);
}

bool Detector::ShowSysClk()
{
    int address = kAddressTMA;
    std::uint8_t tma = 0;
    const bool tmaFailed = link_.ReadLoc(address, tma) != kOk;
    int commsResolution = 0;
    const bool crFailed = ShowCommsResolution(commsResolution);
    tma_.reset();
    tmodPercent_.reset();
    if (tmaFailed || crFailed) {
        view_.LblTMA = QStringLiteral("??");
        view_.LblTMod = QStringLiteral("??");
        return true;
    }
    // How far the device clock runs from nominal, as a percentage rounded down to
    // one decimal.
    const double tmod = 1.0 - (1024.0 / 114.0) * commsResolution / (1024.0 + tma);
    const double tenths = std::floor(tmod * 1000.0);
    view_.LblTMA = HexConv(tma, 2);
    view_.LblTMod = QString::number(tenths / 10.0) + QLatin1Char('%');
    tma_ = tma;
    tmodPercent_ = tenths / 10.0;
    return false;
}

void Detector::ShowSonicDelay()
{
    int address = kAddressBDL;
    std::uint8_t bdl = 0;
    sonicBdl_.reset();
    sonicBsl_.reset();
    if (link_.ReadLoc(address, bdl) != kOk) {
        view_.LblSonicBDL = QStringLiteral("??");
        unread(QStringLiteral("sonic delay"));
        return;
    }
    view_.LblSonicBDL = QString::number(bdl);
    sonicBdl_ = bdl;
    int high = kAddressBSL;
    int low = kAddressBSL + 1;
    std::uint8_t h = 0;
    std::uint8_t l = 0;
    if (link_.ReadLoc(high, h) != kOk || link_.ReadLoc(low, l) != kOk) {
        view_.LblSonicBSL = QStringLiteral("??");
        unread(QStringLiteral("sonic delay"));
        return;
    }
    view_.LblSonicBSL = QString::number(256 * h + l);
    sonicBsl_ = 256 * h + l;
}

} // namespace orvant
