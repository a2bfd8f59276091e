#include "cli/CliModel.h"

#include "cli/Cli.h"
#include "cli/CliDevice.h"
#include "cli/CliProgress.h"
#include "device/Detector.h"
#include "link/NumberText.h"

#include <QJsonObject>

namespace orvant::cli {

namespace {

bool requireModel(const Detector& d, int code, const char* command)
{
    if (d.modelCode() == code)
        return true;
    complain(QStringLiteral("%1 is for the %2; the device identifies as %3")
                 .arg(QLatin1String(command), ModelCaption(code), d.view().LblDevice));
    return false;
}

// The window's text, followed by the link's complaint when there was one.
QString withReason(const QString& text, const Detector& d)
{
    const QString& state = d.view().LblSts;
    return state.startsWith(QLatin1String("Error")) ? text + QStringLiteral(" (") + state + QLatin1Char(')') : text;
}

// A value as a JSON number under `key` and as the window shows it on a terminal.
void shownNumber(Output& out, const char* key, const char* label, const QJsonValue& value, const QString& shown)
{
    out.object()[QLatin1String(key)] = value;
    out.line(QLatin1String(label) + QStringLiteral(": ") + shown);
}

QJsonValue numberOrNull(const QString& shown)
{
    bool ok = false;
    const double v = shown.section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    return ok ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

} // namespace

int cmdAutoSpan(Session& s, const Args& args)
{
    if (args.positional.size() != 1)
        return usageError(QStringLiteral("autospan takes the target reading: autospan TARGET"));
    const auto target = Args::decimal(QStringLiteral("autospan TARGET"), args.positional[0], 0, 65535);
    if (!target)
        return kUsage;

    Detector d(s.link());
    // Identification and the whole search are one hold of the line.
    const auto held = s.link().tryBegin();
    if (!identify(s, d))
        return kFailed;

    DeviceView& v = d.view();
    v.TxtAutoSpan.text = QString::number(*target);
    d.CmdAutoSpan_Click();
    if (!d.pending().isSet(12)) {
        int min = 0;
        int max = 0;
        Detector::AutoSpanTargetLimits(d.modelCode(), min, max);
        complain(v.LblAutoSpan.trimmed()
                 + QStringLiteral(" The %1 takes %2 to %3 RU.").arg(v.LblDevice).arg(min).arg(max));
        return kFailed;
    }

    TerminalProgress status;
    d.hooks.viewChanged = [&] {
        status.show(QStringLiteral("Auto span: ") + v.LblAutoSpan.trimmed());
    };
    d.ServicePendingCommands(); // the search, as the next tick would run it
    status.finish();

    const QString result = v.LblAutoSpan;
    const QString span = v.LblSet[1];
    if (result.startsWith(QLatin1String(" Stopped."))) {
        complain(QStringLiteral("Interrupted. ") + result.trimmed().mid(QStringLiteral("Stopped. ").size()));
        return kInterrupted;
    }
    if (result.startsWith(QLatin1String(" Span at"))) {
        complain(QStringLiteral("%1: the reading does not reach the target (span %2, reading %3, target %4 RU)")
                     .arg(result.trimmed(), span, v.LblReading.text)
                     .arg(*target));
        return kFailed;
    }
    if (!result.endsWith(QLatin1String("set okay."))) {
        complain(withReason(result.trimmed(), d));
        return kFailed;
    }

    Output& out = s.out();
    out.field("result", "Auto span", result.trimmed());
    out.field("target", "Target", static_cast<double>(*target));
    shownNumber(out, "span", "Span", numberOrNull(span), span);
    shownNumber(out, "reading", "Reading", numberOrNull(v.LblReading.text), v.LblReading.text);
    out.field("data_checksum", "Data checksum", v.LBLCfgCRC);
    out.object()[QStringLiteral("display")] =
        QJsonObject{{"result", result}, {"span", span}, {"reading", v.LblReading.text}};
    return kSuccess;
}

int cmdSetDelay(Session& s, const Args& args)
{
    if (!args.positional.isEmpty())
        return usageError(QStringLiteral("set-delay takes no arguments"));
    Detector d(s.link());
    const auto held = s.link().tryBegin();
    if (!identify(s, d))
        return kFailed;
    if (!requireModel(d, model::kEchilon, "set-delay"))
        return kFailed;

    // "Set Delay" fills the zero entry with 255 and asks for its set command,
    // which the CLI carries out at once to see how it went.
    d.CmdSonicDelay_Click();
    d.ServicePendingCommands();
    d.pending().flag[1] = 0;
    switch (d.DoSetCommand(d.pending().arg[1])) {
    case Detector::Outcome::Done: break;
    case Detector::Outcome::Refused:
        complain(QStringLiteral("Refused: the zero entry does not take 255 on this device"));
        return kFailed;
    case Detector::Outcome::WriteFailed: complain(QStringLiteral("ERR: Error during write")); return kFailed;
    case Detector::Outcome::ReadFailed:
    case Detector::Outcome::Ignored: complain(QStringLiteral("Error during read")); return kFailed;
    }
    const DeviceView& v = d.view();
    s.out().field("zero", "Zero", v.LblSet[0]);
    s.out().field("data_checksum", "Data checksum", v.LBLCfgCRC);
    s.out().field("part_number", "Part number", v.LblPN);
    return kSuccess;
}

int cmdTMod(Session& s, const Args& args)
{
    if (!args.positional.isEmpty())
        return usageError(QStringLiteral("tmod takes no arguments"));
    Detector d(s.link());
    const auto held = s.link().tryBegin();
    if (!identify(s, d))
        return kFailed;
    if (!requireModel(d, model::kGorvane, "tmod"))
        return kFailed;

    const DeviceView& v = d.view();
    TerminalProgress status;
    d.hooks.viewChanged = [&] { status.show(QStringLiteral("Comms resolution ") + v.LblTMod); };
    const bool failed = d.DoSetTMod();
    status.finish();
    if (failed) {
        complain(withReason(QStringLiteral("Clock adjustment failed: TMA %1, TMod %2").arg(v.LblTMA, v.LblTMod), d));
        return kFailed;
    }
    Output& out = s.out();
    out.field("comms_resolution", "Comms resolution (average of 10)", d.tmodAverage());
    out.field("tma", "TMA", v.LblTMA);
    shownNumber(out, "tmod", "TMod", numberOrNull(QString(v.LblTMod).remove(QLatin1Char('%'))), v.LblTMod);
    out.object()[QStringLiteral("display")] = QJsonObject{{"tma", v.LblTMA}, {"tmod", v.LblTMod}};
    return kSuccess;
}

QList<CommandSpec> modelCommands()
{
    return {
        {QStringLiteral("autospan"),
         QStringLiteral("  autospan TARGET           search the span that makes the reading TARGET (reading units);\n"
                        "                            needs reference gas on the sensor\n"),
         {},
         cmdAutoSpan},
        {QStringLiteral("set-delay"),
         QStringLiteral("  set-delay                 Echilon: have the device measure its sonic delays\n"),
         {},
         cmdSetDelay},
        {QStringLiteral("tmod"),
         QStringLiteral("  tmod                      Gorvane: measure the system clock and store its adjustment (TMA)\n"),
         {},
         cmdTMod},
    };
}

} // namespace orvant::cli
