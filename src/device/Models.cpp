/*
 * Answers per-model questions from a model code. These cover captions, which models have wide
 * registers or a driver block, the chart scale, which caching boxes and mask checkboxes are
 * offered, and tooltip texts. The three mask bytes (C, E1, E2) are read bit by bit, both to decide
 * checkbox visibility and to build the part number. PartNumber writes the model prefix, the sensor
 * field and the alarm and warning levels, then OptionFields appends the option fields. Each field
 * ends in "-", and the last "-" is then removed.
 */
#include "device/Models.h"

#include "device/Settings.h"

#include <cmath>
#include <initializer_list>

namespace orvant {

namespace {

bool isOneOf(int code, std::initializer_list<int> codes)
{
    for (int c : codes)
        if (c == code)
            return true;
    return false;
}

bool bit(int mask, int i)
{
    // Bits are counted from 0 at the least significant end, so bit(12, 2) and bit(12, 3) are true.
    return (mask & (1 << i)) != 0;
}

} // namespace

using namespace model;

double ModelCodeNumber(int modelCode)
{
    // Only the early Gorvane gets a non-integer number; every other code is returned as itself.
    return modelCode == kEarlyGorvane ? 0.8 : modelCode;
}

QString ModelCaption(int modelCode)
{
    switch (modelCode) {
    case kAxilon: return QStringLiteral("Axilon");
    case kBexilon: return QStringLiteral("Bexilon");
    case kDexilon: return QStringLiteral("Dexilon");
    case kCyrilon: return QStringLiteral("Cyrilon");
    case kGorvane:
    case kEarlyGorvane: return QStringLiteral("Gorvane");
    case kQuorinQDX: return QStringLiteral("Quorin QDX");
    case kEchilon: return QStringLiteral("Echilon");
    default: return QStringLiteral("(Unknown)");
    }
}

bool HasDriverBlock(int modelCode)
{
    return isOneOf(modelCode, {kGorvane, kEchilon});
}

bool WideRegisters(int modelCode)
{
    return isOneOf(modelCode, {kGorvane, kEarlyGorvane, kEchilon, kCyrilon});
}

int ChartScale(int modelCode)
{
    // The wide register models scale by 4; all others scale by 1.
    return WideRegisters(modelCode) ? 4 : 1;
}

int CachingAvailability(int modelCode)
{
    switch (modelCode) {
    // Bit i stands for caching box i in CachingCaptions order. For example, 509 sets bits 0 and
    // 2..8: every box but RH, and neither VTSA nor VIS.
    case kAxilon: return 509;
    case kBexilon: return 493;
    case kDexilon: return 461;
    case kCyrilon: return 413;
    case kGorvane: return 461;
    // 1997 adds bits 9 and 10 (VTSA, VIS) to the Gorvane's 461.
    case kQuorinQDX: return 1997;
    // The Echilon is the one model with a humidity reading: box 1 "RH" is
    // offered besides those of the Gorvane.
    case kEchilon: return 463;
    // An unknown model is offered all eleven boxes.
    default: return 2047;
    }
}

const std::array<QString, 8>& MaskCaptions(Mask mask)
{
    static const std::array<QString, 8> c = {
        QStringLiteral("Alarm on error"), QStringLiteral("(Invisible)"),    QStringLiteral("TTL norm. hi"),
        QStringLiteral("TTL latching"),   QStringLiteral("Relay NC"),       QStringLiteral("Relay latching"),
        QStringLiteral("Warning state"),  QStringLiteral("Horn enable"),
    };
    static const std::array<QString, 8> e1 = {
        QStringLiteral("(Invisible)"),      QStringLiteral("Warning trig TTL"), QStringLiteral("Warning trig. relay"),
        QStringLiteral("Alarm trig TTL"),   QStringLiteral("Alarm trig relay"), QStringLiteral("Span with trimpot"),
        QStringLiteral("TTL operation"),    QStringLiteral("TTL without DAC"),
    };
    static const std::array<QString, 8> e2 = {
        QStringLiteral("Step function"), QStringLiteral("Hysteresis"), QStringLiteral("Remote temp."),
        QStringLiteral("10-bit DAC"),    QStringLiteral("Averaging"),  QStringLiteral("OD detect"),
        QStringLiteral("OD sensitive"),  QStringLiteral("(Invisible)"),
    };
    // The bits captioned "(Invisible)" (C 1, E1 0, E2 7) are the ones MaskBitShown returns false
    // for on every model.
    switch (mask) {
    case Mask::C: return c;
    case Mask::E1: return e1;
    case Mask::E2: return e2;
    }
    return c;
}

// m is the model code; any bit index not listed in a case is hidden.
bool MaskBitShown(Mask mask, int bitIndex, int m)
{
    switch (mask) {
    case Mask::C:
        switch (bitIndex) {
        case 0: return m != kQuorinQDX;
        case 2:
        case 3: return isOneOf(m, {kAxilon, kBexilon, kGorvane, kEchilon});
        case 4:
        case 5: return isOneOf(m, {kAxilon, kGorvane, kEchilon});
        case 6: return !isOneOf(m, {kCyrilon, kQuorinQDX});
        case 7: return isOneOf(m, {kCyrilon, kGorvane, kEchilon});
        default: return false;
        }
    case Mask::E1:
        switch (bitIndex) {
        case 1:
        case 3:
        case 6:
        case 7: return isOneOf(m, {kAxilon, kBexilon, kGorvane, kEchilon});
        case 2:
        case 4: return isOneOf(m, {kAxilon, kGorvane, kEchilon});
        case 5: return isOneOf(m, {kAxilon, kCyrilon});
        default: return false;
        }
    case Mask::E2:
        switch (bitIndex) {
        case 0:
        case 1: return isOneOf(m, {kBexilon, kGorvane, kEchilon});
        case 2:
        case 3:
        case 4: return isOneOf(m, {kGorvane, kEchilon});
        case 5:
        // OD detect and OD sensitive are shown on every model except the Cyrilon and the Echilon.
        case 6: return !isOneOf(m, {kCyrilon, kEchilon});
        default: return false;
        }
    }
    return false;
}

const std::array<QString, 11>& CachingCaptions()
{
    static const std::array<QString, 11> captions = {
        QStringLiteral("Temp"),    QStringLiteral("RH"),    QStringLiteral("Raw"),         QStringLiteral("Comp"),
        QStringLiteral("Pot"),     QStringLiteral("DAC"),   QStringLiteral("ODF"),         QStringLiteral("Reading"),
        QStringLiteral("State"),   QStringLiteral("Enable VTSA"), QStringLiteral("Enable VIS"),
    };
    return captions;
}

const std::array<QString, 9>& DesignEntryTooltips()
{
    // Built once, on first call; an entry index that no setting uses keeps an empty tooltip.
    static const std::array<QString, 9> tips = [] {
        std::array<QString, 9> t;
        for (const SettingInfo& info : settingTable())
            t[static_cast<std::size_t>(info.entry)] = QString::fromLatin1(info.unitTip);
        return t;
    }();
    return tips;
}

std::array<QString, 4> EntryLimitTooltips(int m)
{
    // Each level's limits for model m go into the slot of that level's design entry.
    const Setting levels[] = {Setting::Zero, Setting::Span, Setting::Alarm, Setting::Warning};
    std::array<QString, 4> tips;
    for (Setting s : levels)
        tips[static_cast<std::size_t>(settingInfo(s).entry)] = limitsTooltip(settingLimits(s, m));
    return tips;
}

QString CurveSensorField(int curveCode)
{
    static const QString letters = QStringLiteral("HMPC");
    // Codes 1..4 pick H, M, P, C, so 2 gives "GM-"; 0, negative or larger codes give "G?-".
    if (curveCode <= 0 || curveCode > letters.size())
        return QStringLiteral("G?-");
    return QStringLiteral("G") + letters[curveCode - 1] + QLatin1Char('-');
}

namespace {

// The fields after the levels: output, hysteresis, relay, status, error, OD
// sensitivity and the fixed unknowns, each ending with "-".
QString OptionFields(int m, int c, int e1, int e2)
{
    QString pn;
    // The Cyrilon always gets output 5. With E1 bit 6 set, C bits 2 and 3 give 1..4 (both clear
    // gives 4, both set gives 3). With E1 bit 7 set instead, the output is 0; otherwise it is 5,
    // or 6 with E2 bit 0.
    int output = 5;
    if (m != kCyrilon) {
        if (bit(e1, 6))
            output = (bit(c, 2) ? 1 : 2) + (bit(c, 3) ? 2 : 0);
        else if (bit(e1, 7))
            output = 0;
        else
            output = 5 + (bit(e2, 0) ? 1 : 0);
    }
    pn += QStringLiteral("O") + QString::number(output) + QLatin1Char('-');

    if (isOneOf(m, {kBexilon, kGorvane, kEchilon}))
        pn += QStringLiteral("H") + QString::number(bit(e2, 1) ? 1 : 0) + QLatin1Char('-');

    if (isOneOf(m, {kAxilon, kCyrilon, kGorvane, kEchilon}))
        pn += QStringLiteral("R") + QString::number((bit(c, 4) ? 1 : 2) + (bit(c, 5) ? 2 : 0)) + QLatin1Char('-');

    // The Axilon's status is shown as unknown, and models not listed get no S field.
    if (isOneOf(m, {kCyrilon, kGorvane, kEchilon}))
        pn += bit(c, 7) ? QStringLiteral("S1-") : QStringLiteral("S0-");
    else if (m == kAxilon)
        pn += QStringLiteral("S?-");

    pn += bit(c, 0) ? QStringLiteral("E2-") : QStringLiteral("E1-");

    if (isOneOf(m, {kBexilon, kAxilon, kGorvane, kEchilon})) {
        // With E2 bit 5 clear the field is X0; with it set, bit 6 chooses X1 or X2.
        const QChar x = !bit(e2, 5) ? u'0' : (bit(e2, 6) ? u'1' : u'2');
        pn += QStringLiteral("X") + x + QLatin1Char('-');
    }

    pn += QStringLiteral("I?-");

    if (isOneOf(m, {kCyrilon, kAxilon, kGorvane, kEchilon}))
        pn += QStringLiteral("P?-");

    if (m == kBexilon)
        pn += QStringLiteral("K?-");

    return pn;
}

} // namespace

QString PartNumber(const PartNumberInputs& in)
{
    const int m = in.modelCode;
    QString pn;
    switch (m) {
    case kAxilon: pn = QStringLiteral(" AX-"); break;
    case kBexilon: pn = QStringLiteral(" BX-"); break;
    case kCyrilon: pn = QStringLiteral(" CY-"); break;
    case kGorvane:
    case kEchilon: pn = QStringLiteral(" GV-"); break;
    // The Dexilon, the Quorin QDX and the early Gorvane get no part number.
    default: return QStringLiteral("(Undefined device)");
    }
    const int c = in.cMask;
    const int e1 = in.e1Mask;
    const int e2 = in.e2Mask;
    const bool driverBlock = HasDriverBlock(m);

    pn += in.sensorField;

    // Alarm and warning levels; the driver block models count in finer units, and
    // the part number states them in the coarse units of the older models.
    long alarm = static_cast<long>(std::floor(in.alarm));
    long warning = static_cast<long>(std::floor(in.warning));
    if (driverBlock) {
        // For example, an alarm of 250 and a warning of 50 become 100 and 20, padded to "100" and
        // "20".
        alarm = static_cast<long>(std::floor(in.alarm * 0.4));
        warning = static_cast<long>(std::floor(in.warning * 0.4));
    }
    const QString alarmText = QStringLiteral("%1").arg(alarm, 3, 10, QLatin1Char('0'));
    const QString warningText = QStringLiteral("%1").arg(warning, 2, 10, QLatin1Char('0'));
    if (m == kCyrilon) {
        pn += alarmText + QLatin1Char('-') + warningText + QLatin1Char('-');
    } else {
        // The letter after a level says which outputs it drives (A none .. D both).
        const int a = (bit(e1, 3) ? 1 : 0) + (bit(e1, 4) ? 2 : 0);
        const int w = bit(c, 6) ? (bit(e1, 1) ? 1 : 0) + (bit(e1, 2) ? 2 : 0) : 0;
        pn += alarmText + QChar(u'A' + a) + QLatin1Char('-') + warningText + QChar(u'A' + w) + QLatin1Char('-');
    }

    // E1 bit 5 ("Span with trimpot") chooses C2 or C0.
    if (isOneOf(m, {kCyrilon, kAxilon}))
        pn += bit(e1, 5) ? QStringLiteral("C2-") : QStringLiteral("C0-");

    pn += OptionFields(m, c, e1, e2);

    // For example, an Axilon with all masks 0, sensor field "GH-", alarm 100 and warning 20 gives
    // " AX-GH-100A-20A-C0-O5-R2-S?-E1-X0-I?-P?".
    if (pn.endsWith(QLatin1Char('-')))
        pn.chop(1);
    return pn;
}

} // namespace orvant
