#include "cli/CliModel.h"

#include "cli/Cli.h"
#include "cli/CliDevice.h"
#include "cli/CliProgress.h"
#include "device/Detector.h"
#include "link/NumberText.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace orvant::cli {

namespace {

bool requireModel(const Detector& d, int code, const char* command)
{
    if (d.modelCode() == code)
        return true;
    complain(QStringLiteral("%1 is for the %2; the device identifies as %3")
                 .arg(QLatin1String(command), ModelCaption(code), ModelCaption(d.modelCode())));
    return false;
}

// The window's text, followed by the link's complaint when there was one.
QString withReason(const QString& text, const Detector& d)
{
    const QString state = d.linkFailure();
    return state.isEmpty() ? text : text + QStringLiteral(" (") + state + QLatin1Char(')');
}

// A value as a JSON number under `key` and as the window shows it on a terminal.
void shownNumber(Output& out, const char* key, const char* label, const QJsonValue& value, const QString& shown)
{
    out.object()[QLatin1String(key)] = value;
    out.line(QLatin1String(label) + QStringLiteral(": ") + shown);
}

} // namespace

namespace {

QJsonValue optionalNumber(const std::optional<int>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QString spanText(const std::optional<int>& v)
{
    return v ? QString::number(*v) : QStringLiteral("unknown");
}

// What an auto-span run ended with, in text lines and JSON alike, whether it
// passed or not: the target, the reading reached, the span, the tolerance.
void reportAutoSpan(Output& out, const Detector& d, long tolerance, double band, bool pass)
{
    const Detector::AutoSpanRun& run = d.autoSpanRun();
    const QString& result = d.view().LblAutoSpan;
    out.field("result", "Auto span", result.trimmed());
    out.field("target", "Target", run.target);
    shownNumber(out, "reading", "Reading",
                run.reading ? QJsonValue(static_cast<double>(*run.reading)) : QJsonValue(QJsonValue::Null),
                run.reading ? QString::number(*run.reading) + QStringLiteral(" RU") : QStringLiteral("not read"));
    shownNumber(out, "span", "Span", optionalNumber(run.spanHeld), spanText(run.spanHeld));
    shownNumber(out, "span_as_found", "Span as found", optionalNumber(run.spanFound), spanText(run.spanFound));
    if (run.aborted())
        out.field("restored", "Span as found written back", run.restored);
    out.field("tolerance", "Tolerance (%)", static_cast<double>(tolerance));
    out.field("allowed_deviation", "Allowed deviation (RU)", band);
    out.field("pass", "Pass", pass);
    out.field("data_checksum", "Data checksum", d.view().LBLCfgCRC);
    out.object()[QStringLiteral("display")] =
        QJsonObject{{"result", result}, {"span", d.view().LblSet[1]}, {"reading", d.view().LblReading.text}};
}

// Why an aborted run failed, and what became of the span: written back as
// found, or which span the detector holds when that write failed too.
QString abortedText(const Detector& d)
{
    const Detector::AutoSpanRun& run = d.autoSpanRun();
    QString text = withReason(d.view().LblAutoSpan.trimmed(), d);
    if (run.restored)
        return text + QStringLiteral(" The span as found, %1, is written back.").arg(*run.spanFound);
    if (!run.restoreFailed)
        return text + QStringLiteral(" The span is unchanged (%1).").arg(spanText(run.spanHeld));
    return text
           + QStringLiteral(" Writing the span as found, %1, back failed too: the detector holds span %2.")
                 .arg(spanText(run.spanFound), run.spanHeld ? QString::number(*run.spanHeld)
                                                            : QStringLiteral("unknown (it could not be read)"));
}

// The search itself, once the device is identified and the target accepted.
int searchSpan(Session& s, Detector& d, long tolerance)
{
    DeviceView& v = d.view();
    TerminalProgress status;
    d.hooks.viewChanged = [&] { status.show(QStringLiteral("Auto span: ") + v.LblAutoSpan.trimmed()); };
    d.ServicePendingCommands(); // the search, as the next tick would run it
    status.finish();

    const Detector::AutoSpanRun& run = d.autoSpanRun();
    using End = Detector::AutoSpanRun::End;
    // The acceptance band of a bump test, in reading units, never under 1 RU.
    const double band = std::max(1.0, static_cast<double>(tolerance) / 100.0 * run.target);
    const bool reached = run.reading && std::fabs(static_cast<double>(*run.reading) - run.target) <= band;
    const bool pass = reached && !run.aborted() && run.end != End::Stopped && run.end != End::IllegalStart;
    reportAutoSpan(s.out(), d, tolerance, band, pass);
    if (pass)
        return kSuccess;
    s.out().flush(); // the findings come before the reason, on a terminal too
    if (run.end == End::Stopped) {
        complain(QStringLiteral("Interrupted. ") + v.LblAutoSpan.trimmed().mid(QStringLiteral("Stopped. ").size()));
        return kInterrupted;
    }
    if (run.aborted() || run.end == End::IllegalStart) {
        complain(run.end == End::IllegalStart ? withReason(v.LblAutoSpan.trimmed(), d) : abortedText(d));
        return kFailed;
    }
    complain(QStringLiteral("%1: the reading is not within %2 RU of the target (span %3, reading %4 RU, target %5 RU, "
                            "tolerance %6 %)")
                 .arg(v.LblAutoSpan.trimmed(), QString::number(band), spanText(run.spanHeld),
                      run.reading ? QString::number(*run.reading) : QStringLiteral("not read"),
                      QString::number(run.target))
                 .arg(tolerance));
    return kFailed;
}

} // namespace

int cmdAutoSpan(Session& s, const Args& args)
{
    if (args.positional.size() != 1)
        return usageError(QStringLiteral("autospan takes the target reading: autospan TARGET"));
    const auto target = Args::decimal(QStringLiteral("autospan TARGET"), args.positional[0], 0, 65535);
    if (!target)
        return kUsage;
    long tolerance = 10;
    if (args.has(QStringLiteral("tolerance"))) {
        const auto t = Args::decimal(QStringLiteral("autospan --tolerance"), args.value(QStringLiteral("tolerance")), 0, 100);
        if (!t)
            return kUsage;
        tolerance = *t;
    }

    Detector d(s.link());
    // Identification and the whole search are one hold of the line.
    const auto held = s.link().tryBegin();
    if (!identify(s, d))
        return kFailed;

    DeviceView& v = d.view();
    v.TxtAutoSpan.text = QString::number(*target);
    d.CmdAutoSpan_Click();
    if (!d.pending().isSet(12)) {
        // A target the model does not take is a bad value on the command line.
        int min = 0;
        int max = 0;
        Detector::AutoSpanTargetLimits(d.modelCode(), min, max);
        complain(v.LblAutoSpan.trimmed()
                 + QStringLiteral(" The %1 takes %2 to %3 RU.").arg(v.LblDevice).arg(min).arg(max));
        return kUsage;
    }
    return searchSpan(s, d, tolerance);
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
    // The device has measured its delays on taking the 255: read what it found.
    d.ShowSonicDelay();
    const DeviceView& v = d.view();
    shownNumber(s.out(), "zero", "Zero", optionalNumber(d.settingValue(0)), v.LblSet[0]);
    s.out().field("data_checksum", "Data checksum", v.LBLCfgCRC);
    s.out().field("part_number", "Part number", v.LblPN);
    shownNumber(s.out(), "bdl", "BDL", optionalNumber(d.sonicBdl()), v.LblSonicBDL);
    shownNumber(s.out(), "bsl", "BSL", optionalNumber(d.sonicBsl()), v.LblSonicBSL);
    s.out().object()[QStringLiteral("display")] =
        QJsonObject{{"zero", v.LblSet[0]}, {"bdl", v.LblSonicBDL}, {"bsl", v.LblSonicBSL}};
    if (!d.sonicBdl() || !d.sonicBsl()) {
        s.out().failure()[QStringLiteral("written")] = true;
        complain(QStringLiteral("written; reading the sonic delays measured failed: Error during read"));
        return kFailed;
    }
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
    shownNumber(out, "tmod", "TMod", d.tmodPercent() ? QJsonValue(*d.tmodPercent()) : QJsonValue(QJsonValue::Null),
                v.LblTMod);
    out.object()[QStringLiteral("display")] = QJsonObject{{"tma", v.LblTMA}, {"tmod", v.LblTMod}};
    return kSuccess;
}

QList<CommandSpec> modelCommands()
{
    return {
        {QStringLiteral("autospan"),
         QStringLiteral("  autospan TARGET [--tolerance PERCENT]\n"
                        "                            search the span that makes the reading TARGET\n"
                        "                            (reading units); needs reference gas on the\n"
                        "                            sensor; passes when the reading ends within\n"
                        "                            PERCENT of TARGET (default 10, at least 1 RU)\n"),
         {{QStringLiteral("tolerance"), QStringLiteral("PERCENT"), QStringLiteral("the acceptance band around the target")}},
         cmdAutoSpan},
        {QStringLiteral("set-delay"),
         QStringLiteral("  set-delay                 Echilon: have the device measure its sonic delays\n"),
         {},
         cmdSetDelay},
        {QStringLiteral("tmod"),
         QStringLiteral("  tmod                      Gorvane: measure the system clock and store its\n"
                        "                            adjustment (TMA)\n"),
         {},
         cmdTMod},
    };
}

} // namespace orvant::cli
