/*
 * Turns the orvant-sim command-line text for a device byte fault into a SimFault, or reports why
 * it cannot. The spec is split on colons and the first field picks the action. wrong-ack takes
 * only a WHEN and is fixed to acknowledgements. drop, corrupt and delay take KIND and WHEN, and
 * delay may also take a trailing millisecond count. Every rejection goes through one helper that
 * fills the optional error text and returns nothing.
 */
#include "sim/SimFault.h"

#include <QStringList>

namespace orvant {

namespace {

// Writes the reason only when the caller gave somewhere to put it, so a caller may pass null and
// just test the result.
std::optional<SimFault> fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

std::optional<SimByteKind> kindFromText(const QString& t)
{
    if (t == QLatin1String("echo")) return SimByteKind::Echo;
    if (t == QLatin1String("ack")) return SimByteKind::Ack;
    if (t == QLatin1String("reply")) return SimByteKind::Reply;
    if (t == QLatin1String("write")) return SimByteKind::WriteReply;
    if (t == QLatin1String("any")) return SimByteKind::Any;
    return std::nullopt;
}

// "N" -> one-shot on the Nth byte; "pX" -> probability X.
bool parseWhen(const QString& t, SimFault& f)
{
    bool ok = false;
    if (t.startsWith(QLatin1Char('p'))) {
        const double p = t.mid(1).toDouble(&ok);
        // The negated test also turns away NaN, which fails both comparisons. "p0" and "p1.5" are
        // rejected, while "p1" is accepted.
        if (!ok || !(p > 0.0 && p <= 1.0))
            return false;
        // Setting nth to 0 is what makes the fault random; the default nth of 1 would leave it
        // one-shot.
        f.nth = 0;
        f.probability = p;
        return true;
    }
    const int n = t.toInt(&ok);
    if (!ok || n < 1)
        return false;
    f.nth = n;
    return true;
}

} // namespace

std::optional<SimFault> parseSimFault(const QString& spec, QString* error)
{
    // split returns at least one element, so front() always has something to read; an empty spec
    // ends up as an unknown fault.
    const QStringList parts = spec.split(QLatin1Char(':'));
    const QString& action = parts.front();
    SimFault f;

    if (action == QLatin1String("wrong-ack")) {
        if (parts.size() != 2)
            return fail(error, QStringLiteral("wrong-ack takes one field: wrong-ack:WHEN"));
        f.action = SimFaultAction::WrongAck;
        f.kind = SimByteKind::Ack;
        if (!parseWhen(parts[1], f))
            return fail(error, QStringLiteral("bad WHEN '%1' (N >= 1 or p0..1)").arg(parts[1]));
        return f;
    }

    if (action == QLatin1String("drop"))
        f.action = SimFaultAction::Drop;
    else if (action == QLatin1String("corrupt"))
        f.action = SimFaultAction::Corrupt;
    else if (action == QLatin1String("delay"))
        f.action = SimFaultAction::Delay;
    else
        return fail(error, QStringLiteral("unknown fault '%1'").arg(action));

    // Only delay may carry a fourth field, so "delay:ack:3:250" is accepted and "drop:ack:3:250"
    // is rejected.
    const qsizetype maxParts = f.action == SimFaultAction::Delay ? 4 : 3;
    if (parts.size() < 3 || parts.size() > maxParts)
        return fail(error, QStringLiteral("'%1' needs the form %2:KIND:WHEN%3")
                               .arg(spec, action,
                                    f.action == SimFaultAction::Delay ? QStringLiteral("[:MS]")
                                                                      : QString()));
    const auto kind = kindFromText(parts[1]);
    if (!kind)
        return fail(error, QStringLiteral("bad KIND '%1' (echo, ack, reply, write or any)").arg(parts[1]));
    f.kind = *kind;
    if (!parseWhen(parts[2], f))
        return fail(error, QStringLiteral("bad WHEN '%1' (N >= 1 or p0..1)").arg(parts[2]));
    // Without an MS field the delay keeps the SimFault default.
    if (parts.size() == 4) {
        bool ok = false;
        const int ms = parts[3].toInt(&ok);
        if (!ok || ms < 1 || ms > 60000)
            return fail(error, QStringLiteral("bad delay '%1' (1..60000 ms)").arg(parts[3]));
        f.delay = std::chrono::milliseconds(ms);
    }
    return f;
}

} // namespace orvant
