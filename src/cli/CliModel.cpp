/*
 * Runs the model-specific commands: autospan searches the span that brings the reading to a
 * target, set-delay has an Echilon measure its sonic delays, and tmod has a Gorvane adjust its
 * clock. Each handler first checks its arguments, then builds a Detector on the session's link,
 * holds the line, identifies the device and, where needed, checks the model before running one
 * detector operation. Results go through Output as text lines and JSON keys alike, and failures
 * are written by complain with the findings flushed first. The exit codes are kSuccess, kFailed,
 * kUsage and kInterrupted, and modelCommands binds each command name to its usage text, options
 * and handler.
 */
#include "cli/CliModel.h"

#include "cli/Cli.h"
#include "cli/CliDevice.h"
#include "cli/CliProgress.h"
#include "device/Detector.h"
#include "device/ServiceRecords.h"
#include "link/SaveFile.h"
#include "report/Certificate.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace orvant::cli {

namespace {

// True when the identified model matches code; otherwise it names both models and returns false,
// and each caller turns that into kFailed.
bool requireModel(const Detector& d, int code, const char* command)
{
    if (d.modelCode() == code)
        return true;
    complain(QStringLiteral("%1 is for the %2; the device identifies as %3")
                 .arg(QLatin1String(command), ModelCaption(code), ModelCaption(d.modelCode())));
    return false;
}

// A text followed by the link's complaint when there was one.
QString withReason(const QString& text, const QString& linkError)
{
    // For example, text "X" with link error "Y" gives "X (Y)"; an empty link error leaves the text
    // alone.
    return linkError.isEmpty() ? text : text + QStringLiteral(" (") + linkError + QLatin1Char(')');
}

// Absent values become JSON null, so the key is still written.
QJsonValue optionalNumber(const std::optional<int>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue optionalNumber(const std::optional<long>& v)
{
    return v ? QJsonValue(static_cast<double>(*v)) : QJsonValue(QJsonValue::Null);
}

// The text form of an optional span: the number, or "unknown" when it is absent.
QString spanText(const std::optional<int>& v)
{
    return v ? QString::number(*v) : QStringLiteral("unknown");
}

// A reading of 120 gives "120 RU"; an absent one gives "not read".
QString readingText(const std::optional<long>& v)
{
    return v ? QString::number(*v) + QStringLiteral(" RU") : QStringLiteral("not read");
}

// Why an aborted run failed, and what became of the span: written back as
// found, or which span the detector holds when that write failed too.
QString abortedText(const AutoSpanResult& run)
{
    // There are three cases: the span as found was written back; nothing needed writing back
    // (restoreFailed is false), so the held span is reported; or writing back failed, so both the
    // span as found and the span now held are reported.
    const QString text = withReason(AutoSpanText(run).trimmed(), run.linkError);
    if (run.restored)
        return text + QStringLiteral(" The span as found, %1, is written back.").arg(*run.spanFound);
    if (!run.restoreFailed)
        return text + QStringLiteral(" The span is unchanged (%1).").arg(spanText(run.spanHeld));
    return text
           + QStringLiteral(" Writing the span as found, %1, back failed too: the detector holds span %2.")
                 .arg(spanText(run.spanFound), run.spanHeld ? QString::number(*run.spanHeld)
                                                            : QStringLiteral("unknown (it could not be read)"));
}

// Why a search that ran to its end did not pass.
QString missedText(const AutoSpanResult& run)
{
    // The allowed deviation is in RU and the tolerance in percent, and both are shown so the miss
    // can be checked against the target.
    return QStringLiteral("%1: the reading is not within %2 RU of the target (span %3, reading %4 RU, target %5 RU, "
                          "tolerance %6 %)")
        .arg(AutoSpanText(run).trimmed(), QString::number(run.allowedDeviation), spanText(run.spanHeld),
             run.reading ? QString::number(*run.reading) : QStringLiteral("not read"), QString::number(run.target),
             QString::number(run.tolerancePercent));
}

// The search itself, once the device is identified and the target accepted.
int searchSpan(Session& s, Detector& d, double target, double tolerance, const QString& certificate)
{
    // Progress is shown step by step during the search and finished before any result is written.
    TerminalProgress status;
    status.show(QStringLiteral("Auto span: Searching..."));
    // The callback is called for each step the search takes and shows its span and reading.
    const AutoSpanResult run = d.autoSpan(target, tolerance, [&status](const AutoSpanStep& step) {
        status.show(QStringLiteral("Auto span: Span %1: reading %2").arg(step.span).arg(readingText(step.reading)));
    });
    status.finish();

    // The results are written whether the run passed or not.
    putAutoSpan(s.out(), run);
    // The certificate records the calibration whatever its result: a failed
    // one is a record too.
    if (!certificate.isEmpty()) {
        // Writing the certificate fails the command even when the run passed; the output is
        // flushed first so the findings still come before the error.
        const QString error = writeCertificate(certificate, calibrationRecord(run, d.identification(), s.link().portName()));
        if (!error.isEmpty()) {
            s.out().flush();
            complain(error);
            return kFailed;
        }
        s.out().field("certificate", "Certificate", certificate);
    }
    if (run.passed)
        return kSuccess;
    s.out().flush(); // the findings come before the reason, on a terminal too
    switch (run.outcome) {
    // With no step taken or the span unreadable, the span is reported as unchanged; otherwise it
    // is reported as left at the last span held. Either way the exit status is kInterrupted.
    case AutoSpanOutcome::Stopped:
        complain(QStringLiteral("Interrupted. ")
                 + (run.steps.empty() || !run.spanHeld ? QStringLiteral("Span unchanged.")
                                                       : QStringLiteral("Span left at %1.").arg(*run.spanHeld)));
        return kInterrupted;
    // An illegal start gets its own text and link error only, with none of the span-restoring
    // detail.
    case AutoSpanOutcome::IllegalStart: complain(withReason(AutoSpanText(run).trimmed(), run.linkError)); return kFailed;
    default: break;
    }
    // Aborted runs explain what became of the span; runs that ran to their end explain how far the
    // reading missed.
    complain(run.aborted() ? abortedText(run) : missedText(run));
    return kFailed;
}

} // namespace

// Lower_snake_case words for the JSON "outcome" key; a value outside the enum gives an empty
// string.
QString outcomeWord(AutoSpanOutcome outcome)
{
    switch (outcome) {
    case AutoSpanOutcome::None: return QStringLiteral("none");
    case AutoSpanOutcome::SetOkay: return QStringLiteral("set_okay");
    case AutoSpanOutcome::Closest: return QStringLiteral("closest");
    case AutoSpanOutcome::AtMaximum: return QStringLiteral("at_maximum");
    case AutoSpanOutcome::AtMinimum: return QStringLiteral("at_minimum");
    case AutoSpanOutcome::IllegalTarget: return QStringLiteral("illegal_target");
    case AutoSpanOutcome::IllegalStart: return QStringLiteral("illegal_start");
    case AutoSpanOutcome::CommError: return QStringLiteral("comm_error");
    case AutoSpanOutcome::OverRange: return QStringLiteral("over_range");
    case AutoSpanOutcome::WriteError: return QStringLiteral("write_error");
    case AutoSpanOutcome::Stopped: return QStringLiteral("stopped");
    }
    return {};
}

QString outcomeWord(ParameterOutcome outcome)
{
    switch (outcome) {
    case ParameterOutcome::Done: return QStringLiteral("done");
    case ParameterOutcome::WrongModel: return QStringLiteral("wrong_model");
    case ParameterOutcome::Refused: return QStringLiteral("refused");
    case ParameterOutcome::ReadFailed: return QStringLiteral("read_failed");
    case ParameterOutcome::WriteFailed: return QStringLiteral("write_failed");
    case ParameterOutcome::ConfirmFailed: return QStringLiteral("confirm_failed");
    }
    return {};
}

// What an auto-span run ended with, in text lines and JSON alike, whether it
// passed or not: the target, the reading reached, the span, the tolerance,
// and every step of the search.
void putAutoSpan(Output& out, const AutoSpanResult& run)
{
    // The result text keeps its leading blank for the window's display texts and is trimmed for
    // the field.
    const QString result = AutoSpanText(run);
    out.field("result", "Auto span", result.trimmed());
    out.object()[QStringLiteral("outcome")] = outcomeWord(run.outcome);
    out.field("target", "Target", run.target);
    out.shown(QStringLiteral("reading"), QStringLiteral("Reading"), optionalNumber(run.reading), readingText(run.reading));
    out.shown(QStringLiteral("span"), QStringLiteral("Span"), optionalNumber(run.spanHeld), spanText(run.spanHeld));
    out.shown(QStringLiteral("span_as_found"), QStringLiteral("Span as found"), optionalNumber(run.spanFound),
              spanText(run.spanFound));
    out.object()[QStringLiteral("reading_as_found")] = optionalNumber(run.readingFound);
    QJsonArray steps;
    for (const AutoSpanStep& step : run.steps)
        steps.append(QJsonObject{{QStringLiteral("span"), step.span}, {QStringLiteral("reading"), optionalNumber(step.reading)}});
    out.object()[QStringLiteral("steps")] = steps;
    // "restored" only means something when the run aborted, so it is written only then.
    if (run.aborted())
        out.field("restored", "Span as found written back", run.restored);
    out.field("tolerance", "Tolerance (%)", run.tolerancePercent);
    out.field("allowed_deviation", "Allowed deviation (RU)", run.allowedDeviation);
    out.field("pass", "Pass", run.passed);
    // The checksum is two hex digits, or null when it was not read.
    out.field("data_checksum", "Data checksum",
              run.dataChecksum ? QJsonValue(HexConv(*run.dataChecksum, 2)) : QJsonValue(QJsonValue::Null));
    // The window's texts: the result with its leading blank, the span label.
    out.display()[QStringLiteral("result")] = result;
    out.display()[QStringLiteral("span")] = run.spanHeld ? QString::number(*run.spanHeld) : QStringLiteral("??");
}

int cmdAutoSpan(Session& s, const Args& args)
{
    // Exactly one positional argument, the target, is required.
    if (args.positional.size() != 1)
        return usageError(QStringLiteral("autospan takes the target reading: autospan TARGET"));
    // The target is only range-checked here (0 to 65535); the model's own limits are checked after
    // identification.
    const auto target = Args::decimal(QStringLiteral("autospan TARGET"), args.positional[0], 0, 65535);
    if (!target)
        return kUsage;
    // The tolerance defaults to 10 percent and may be given from 0 to 100.
    long tolerance = 10;
    if (args.has(QStringLiteral("tolerance"))) {
        const auto t = Args::decimal(QStringLiteral("autospan --tolerance"), args.value(QStringLiteral("tolerance")), 0, 100);
        if (!t)
            return kUsage;
        tolerance = *t;
    }
    const QString certificate = args.value(QStringLiteral("certificate"));
    // The certificate path is checked before the device is touched, so an unwritable file fails at
    // once with kFailed rather than after a calibration run.
    if (args.has(QStringLiteral("certificate"))) {
        if (const QString no = whyNotWritable(certificate); !no.isEmpty()) {
            complain(certificate + QStringLiteral(": ") + no);
            return kFailed;
        }
    }

    Detector d(s.link());
    // Identification and the whole search are one hold of the line.
    const auto held = s.link().tryBegin();
    if (!identify(s, d))
        return kFailed;

    // The limits depend on the model code, so they can only be checked once the device has
    // identified.
    const SettingLimits limits = AutoSpanTargetLimits(d.modelCode());
    if (!limits.contains(*target)) {
        // A target the model does not take is a bad value on the command line.
        complain(QStringLiteral("Illegal target value. The %1 takes %2 to %3 RU.")
                     .arg(ModelCaption(d.modelCode()))
                     .arg(limits.min)
                     .arg(limits.max));
        return kUsage;
    }
    return searchSpan(s, d, static_cast<double>(*target), static_cast<double>(tolerance), certificate);
}

// The Echilon's zero written as 255 and the sonic delays it measured.
void putSonicDelay(Output& out, const SonicDelayMeasurement& m)
{
    out.object()[QStringLiteral("outcome")] = outcomeWord(m.outcome);
    // The zero value read back is preferred; the value written is the fallback when the read-back
    // is absent.
    const std::optional<int> zero = m.zero.readBack ? m.zero.readBack : m.zero.written;
    out.shown(QStringLiteral("zero"), QStringLiteral("Zero"), optionalNumber(zero),
              zero ? QString::number(*zero) : QStringLiteral("??"));
    out.field("data_checksum", "Data checksum",
              m.zero.dataChecksum ? QJsonValue(HexConv(*m.zero.dataChecksum, 2)) : QJsonValue(QJsonValue::Null));
    out.field("part_number", "Part number", m.zero.partNumber);
    out.shown(QStringLiteral("bdl"), QStringLiteral("BDL"), optionalNumber(m.bdl),
              m.bdl ? QString::number(*m.bdl) : QStringLiteral("??"));
    out.shown(QStringLiteral("bsl"), QStringLiteral("BSL"), optionalNumber(m.bsl),
              m.bsl ? QString::number(*m.bsl) : QStringLiteral("??"));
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

    const SonicDelayMeasurement m = d.measureSonicDelay();
    switch (m.outcome) {
    case ParameterOutcome::Done: break;
    case ParameterOutcome::Refused:
        complain(QStringLiteral("Refused: the zero entry does not take 255 on this device"));
        return kFailed;
    // The detector's reason is shown with an "ERR: " prefix.
    case ParameterOutcome::WriteFailed: complain(QStringLiteral("ERR: ") + m.reason); return kFailed;
    case ParameterOutcome::ConfirmFailed:
        // Only when the zero entry itself succeeded are the results printed and the failure marked
        // "written"; otherwise this falls through to a bare reason.
        if (m.zero.ok()) {
            // The value is stored; only reading the delays it made failed.
            putSonicDelay(s.out(), m);
            s.out().failure()[QStringLiteral("written")] = true;
            complain(QStringLiteral("written; reading the sonic delays measured failed: ") + m.reason);
            return kFailed;
        }
        [[fallthrough]];
    case ParameterOutcome::ReadFailed:
    case ParameterOutcome::WrongModel: complain(m.reason); return kFailed;
    }
    // Reached only on Done; every other outcome returned above.
    putSonicDelay(s.out(), m);
    return kSuccess;
}

// The Gorvane's clock adjustment: the average measured, the byte written (TMA,
// a hex text as the window and identify show it) and the deviation read back.
void putClockAdjustment(Output& out, const ClockAdjustment& a)
{
    out.object()[QStringLiteral("outcome")] = outcomeWord(a.outcome);
    // The average is null in JSON when it was not measured.
    out.field("comms_resolution", "Comms resolution (average of 10)",
              a.average ? QJsonValue(*a.average) : QJsonValue(QJsonValue::Null));
    QJsonArray samples;
    for (int sample : a.samples)
        samples.append(sample);
    out.object()[QStringLiteral("samples")] = samples;
    const QString tma = a.tma ? HexConv(*a.tma, 2) : QStringLiteral("??");
    out.shown(QStringLiteral("tma"), QStringLiteral("TMA"), a.tma ? QJsonValue(tma) : QJsonValue(QJsonValue::Null), tma);
    // TMod is written as a number in JSON and with a "%" suffix in text.
    out.shown(QStringLiteral("tmod"), QStringLiteral("TMod"),
              a.tmodPercent ? QJsonValue(*a.tmodPercent) : QJsonValue(QJsonValue::Null),
              a.tmodPercent ? QString::number(*a.tmodPercent) + QLatin1Char('%') : QStringLiteral("??"));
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

    TerminalProgress status;
    // The callback shows each comms resolution as it is measured.
    const ClockAdjustment a =
        d.adjustClock([&status](int cr) { status.show(QStringLiteral("Comms resolution (%1)").arg(cr)); });
    status.finish();
    if (a.outcome != ParameterOutcome::Done) {
        const QString tma = a.outcome == ParameterOutcome::WriteFailed ? QStringLiteral("Err") : QStringLiteral("??");
        complain(withReason(QStringLiteral("Clock adjustment failed: TMA %1, TMod ??").arg(tma), a.reason));
        return kFailed;
    }
    putClockAdjustment(s.out(), a);
    return kSuccess;
}

// Each spec gives the command name, its usage lines aligned so the help starts at column 28, its
// options as name, value placeholder and help text, and the handler.
QList<CommandSpec> modelCommands()
{
    return {
        {QStringLiteral("autospan"),
         QStringLiteral("  autospan TARGET [--tolerance PERCENT] [--certificate FILE]\n"
                        "                            search the span that makes the reading TARGET\n"
                        "                            (reading units); needs reference gas on the\n"
                        "                            sensor; passes when the reading ends within\n"
                        "                            PERCENT of TARGET (default 10, at least 1 RU);\n"
                        "                            --certificate writes a calibration certificate\n"
                        "                            (PDF for a name ending .pdf, else HTML)\n"),
         {{QStringLiteral("tolerance"), QStringLiteral("PERCENT"), QStringLiteral("the acceptance band around the target")},
          {QStringLiteral("certificate"), QStringLiteral("FILE"), QStringLiteral("write a calibration certificate")}},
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
