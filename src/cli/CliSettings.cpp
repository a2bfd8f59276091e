/*
 * Implements the set command: it parses a setting name and a typed value, identifies the device,
 * checks that the model offers the setting and that the value lies within the limits the device
 * reports, and then writes it. The SettingWrite from Detector::writeSetting drives both what is
 * printed (putSettingWrite) and the exit status (reportFailure maps each WriteOutcome to an exit
 * code). A malformed argument returns kUsage before the device is identified. A value outside the
 * limits also returns kUsage, but only after identification has supplied those limits.
 */
#include "cli/CliSettings.h"

#include "cli/Cli.h"
#include "cli/CliDevice.h"
#include "device/Detector.h"

#include <QRegularExpression>

#include <limits>

namespace orvant::cli {

namespace {

// The text the window's label shows after the write.
QString shownText(const SettingWrite& w)
{
    if (w.outcome == WriteOutcome::WriteFailed)
        return QStringLiteral("ERR");
    const auto held = w.readBack ? w.readBack : w.written;
    return held ? settingText(w.setting, *held) : QStringLiteral("??");
}

// The number typed for `s`, in the setting's base; nothing for text that is no
// number of that base (a usage error, said here).
std::optional<qint64> typedValue(Setting s, const QString& text)
{
    const SettingInfo& info = settingInfo(s);
    const bool hex = info.format == SettingFormat::Hex;
    // The patterns allow plain digits only, with no sign, prefix or spaces, so "-1" or "0x10"
    // become usage errors here instead of reaching the limit check.
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]+$"));
    if (!(hex ? hexDigits : decimal).match(text).hasMatch()) {
        usageError(QStringLiteral("set %1: \"%2\" is not a %3 number")
                       .arg(QLatin1String(info.cliName), text,
                            hex ? QStringLiteral("hexadecimal") : QStringLiteral("decimal")));
        // usageError's own return value is not used; the caller turns nullopt into kUsage.
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, hex ? 16 : 10);
    // Too many digits for any number: certainly beyond every limit.
    return ok ? value : std::numeric_limits<qint64>::max();
}

// Gives the exit status for a write after saying on stderr why it went wrong: a failed write or a
// failed confirmation is kFailed, and a refused or not-offered setting is kUsage, like a bad
// command-line value.
int reportFailure(Session& s, const SettingWrite& w)
{
    switch (w.outcome) {
    case WriteOutcome::Written: return kSuccess;
    case WriteOutcome::WriteFailed: complain(w.reason); return kFailed;
    case WriteOutcome::ConfirmFailed:
        // The device took the value; only what was read after it failed or differs.
        s.out().failure()[QStringLiteral("written")] = true;
        complain(w.readBack ? QStringLiteral("written; not confirmed: ") + w.reason
                            : QStringLiteral("written; confirming read failed: ") + w.reason);
        return kFailed;
    case WriteOutcome::Refused:
    case WriteOutcome::NotOffered: complain(w.reason); return kUsage;
    }
    // Reached only for a value outside the enum's listed cases.
    return kFailed;
}

} // namespace

// JSON words for outcomes are lower case with underscores. A value outside the enum gives an empty
// string.
QString outcomeWord(WriteOutcome outcome)
{
    switch (outcome) {
    case WriteOutcome::Written: return QStringLiteral("written");
    case WriteOutcome::Refused: return QStringLiteral("refused");
    case WriteOutcome::NotOffered: return QStringLiteral("not_offered");
    case WriteOutcome::WriteFailed: return QStringLiteral("write_failed");
    case WriteOutcome::ConfirmFailed: return QStringLiteral("confirm_failed");
    }
    return {};
}

QString limitsText(Setting setting, const SettingLimits& limits)
{
    // Hex limits are written with HexConv at two digits each. Decimal limits are written as plain
    // numbers.
    if (settingInfo(setting).format == SettingFormat::Hex)
        return QStringLiteral("%1-%2 (hex)").arg(HexConv(limits.min, 2), HexConv(limits.max, 2));
    return QStringLiteral("%1-%2 (decimal)").arg(limits.min).arg(limits.max);
}

void putSettingWrite(Output& out, const SettingWrite& w)
{
    const SettingInfo& info = settingInfo(w.setting);
    out.object()[QStringLiteral("setting")] = QLatin1String(info.cliName);
    out.object()[QStringLiteral("outcome")] = outcomeWord(w.outcome);
    out.object()[QStringLiteral("written")] = w.written.has_value();
    out.object()[QStringLiteral("requested")] = settingJson(w.setting, w.requested);
    out.object()[QStringLiteral("read_back")] = settingJson(w.setting, w.readBack);
    // The value shown follows the same read-back-first rule as shownText, so the JSON value and
    // the label's text describe the same number.
    out.shown(QLatin1String(info.key), QLatin1String(info.label), settingJson(w.setting, w.readBack ? w.readBack : w.written),
              shownText(w));
    const QString checksum = w.dataChecksum ? HexConv(*w.dataChecksum, 2) : QStringLiteral("??");
    // Checksums are identifiers the window shows in hex: they stay hex texts.
    out.shown(QStringLiteral("data_checksum"), QStringLiteral("Data checksum"),
              w.dataChecksum ? QJsonValue(checksum) : QJsonValue(QJsonValue::Null), checksum);
    out.shown(QStringLiteral("part_number"), QStringLiteral("Part number"), w.partNumber, w.partNumber);
}

int cmdSet(Session& s, const Args& a)
{
    const QStringList& args = a.positional;
    // Exactly two positional arguments are accepted; anything else is a usage error.
    if (args.size() != 2)
        return usageError(QStringLiteral("set takes a setting's name and a value: set NAME VALUE"));
    const auto setting = settingNamed(args[0]);
    if (!setting)
        return usageError(QStringLiteral("set: unknown setting ") + args[0]);
    const SettingInfo& info = settingInfo(*setting);
    const auto value = typedValue(*setting, args[1]);
    if (!value)
        return kUsage;

    // Identification comes only after every argument check, so a malformed command fails without
    // talking to the device.
    Detector d(s.link());
    if (!identify(s, d))
        return kFailed;
    const QString model = ModelCaption(d.modelCode());
    // The model code from identification decides whether the setting exists at all; a model
    // without it is a device failure (kFailed), not a usage error.
    if (!settingOffered(*setting, d.modelCode())) {
        complain(QStringLiteral("set %1: only a %2 has this setting; the device identifies as %3")
                     .arg(QLatin1String(info.cliName), ModelCaption(model::kQuorinQDX), model));
        return kFailed;
    }
    // The limits come from the identified device. With limits 0-50, "set zero 51" is refused with
    // "Refused: zero 51 is outside 0-50 (decimal) for the …" and exits 2.
    const SettingLimits limits = d.limitsOf(*setting);
    if (!limits.contains(*value)) {
        // A value outside the model's limits is a bad value on the command line.
        complain(QStringLiteral("Refused: %1 %2 is outside %3 for the %4")
                     .arg(QLatin1String(info.cliName), args[1], limitsText(*setting, limits), model));
        return kUsage;
    }
    SettingWrite written;
    {
        // What tryBegin returns lives only inside this block, so it spans the write alone and is
        // gone before anything is printed.
        const auto held = s.link().tryBegin();
        // The cast runs only after the limit check, so the value already lies inside the device's
        // limits.
        written = d.writeSetting(*setting, static_cast<int>(*value));
    }
    // What the device took stands in the failure object too, when it took it.
    if (written.written)
        putSettingWrite(s.out(), written);
    // On success the setting's object was already filled above. Otherwise reportFailure prints the
    // reason and picks the status.
    return written.ok() ? kSuccess : reportFailure(s, written);
}

QList<CommandSpec> settingsCommands()
{
    // One command entry: its name, the usage text shown in help, an empty third field, and its
    // handler.
    return {
        {QStringLiteral("set"),
         QStringLiteral("  set NAME VALUE            store a setting within the limits the device is\n"
                        "                            identified with: zero span alarm warning\n"
                        "                            (decimal), c-mask e1-mask e2-mask (hex),\n"
                        "                            vtsa-min vtsa-max (decimal, Quorin QDX only)\n"),
         {},
         cmdSet},
    };
}

} // namespace orvant::cli
