#include "cli/CliFirmware.h"

#include "cli/Cli.h"
#include "cli/CliDevice.h"
#include "device/Detector.h"
#include "link/SaveFile.h"
#include "device/Models.h"
#include "program/IntelHex.h"
#include "program/Programmer.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unistd.h>

namespace orvant::cli {

namespace {

struct Request {
    QString action;
    QString file;
    std::optional<int> from; // image indexes from --from and --to
    std::optional<int> to;
    bool force = false;
    bool verify = true; // program: compare the device with the file afterwards
    bool readTwice = false; // upload: read the window a second time and compare
};

// Reads the command line after "firmware"; false (with the usage error printed)
// on bad usage.
bool parse(const Args& args, Request& r)
{
    if (args.positional.isEmpty()) {
        usageError(QStringLiteral("firmware: an action is needed (load, program, upload or verify)"));
        return false;
    }
    r.action = args.positional[0];
    if (!QStringList{"load", "program", "upload", "verify"}.contains(r.action)) {
        usageError(QStringLiteral("firmware: unknown action ") + r.action);
        return false;
    }
    if (args.positional.size() != 2) {
        usageError(QStringLiteral("firmware ") + r.action + QStringLiteral(": one file name is needed"));
        return false;
    }
    r.file = args.positional[1];
    // An empty name would become a hidden ".hex".
    if (r.file.trimmed().isEmpty()) {
        usageError(QStringLiteral("firmware ") + r.action + QStringLiteral(": the file name is empty"));
        return false;
    }
    for (const char* end : {"from", "to"}) {
        const QString name = QLatin1String(end);
        if (!args.has(name))
            continue;
        // One to four hex digits naming an address inside the program window.
        const QString text = args.value(name);
        const auto address = readHex(text, 4);
        const long index = address ? AddressToIndex(*address) : -1;
        if (index < 0 || index >= ProgramImage::kSize) {
            usageError(QStringLiteral("firmware --%1: \"%2\" is not an address from EC00 to FBFF").arg(name, text));
            return false;
        }
        (name == QLatin1String("from") ? r.from : r.to) = static_cast<int>(index);
    }
    r.force = args.has(QStringLiteral("force"));
    if (args.has(QStringLiteral("no-verify")) && r.action != QLatin1String("program")) {
        usageError(QStringLiteral("firmware %1: --no-verify belongs to firmware program").arg(r.action));
        return false;
    }
    r.verify = !args.has(QStringLiteral("no-verify"));
    r.readTwice = args.has(QStringLiteral("read-twice"));
    if (r.readTwice && r.action != QLatin1String("upload")) {
        usageError(QStringLiteral("firmware %1: --read-twice belongs to firmware upload").arg(r.action));
        return false;
    }
    // A folder is no file name: "hex" would be added to it and a hidden ".hex"
    // written inside.
    if (r.action == QLatin1String("upload") && (QFileInfo(r.file).isDir() || r.file.endsWith(QLatin1Char('/')))) {
        usageError(QStringLiteral("firmware upload: \"%1\" is a folder; name the file to write").arg(r.file));
        return false;
    }
    return true;
}

// A command that did not succeed still shows what it found: as text lines on
// stdout, or with --json inside the one failure object.
void details(Session& s)
{
    if (s.out().json()) {
        for (auto it = s.out().object().begin(); it != s.out().object().end(); ++it)
            s.out().failure()[it.key()] = it.value();
        s.out().object() = {};
    } else {
        s.out().flush();
    }
}

// Ends the command: the status text is the last line, on stdout when the command
// did what was asked, else on stderr (after any detail lines, which still go to stdout).
int finish(Session& s, bool ok, const QString& status)
{
    s.out().object()["status"] = status;
    if (ok) {
        s.out().line(status);
        return kSuccess;
    }
    details(s);
    complain(status);
    return kFailed;
}

void showIndicators(Session& s, const LoadIndicators& raised, const ProgramImage& image)
{
    s.out().field("duplicate", "Duplicate", progtext::indicator(raised.duplicate));
    s.out().field("outside", "Outside", progtext::indicator(raised.outside));
    s.out().field("partial", "Partial", progtext::indicator(raised.partial));
    s.out().field("buffer", "Buffer", image.BufferStatus());
}

// Identifies the device as the window's polling does and accepts only the model
// the window offers the "Prog" panel for. False (with the reason printed) otherwise.
bool identify(Session& s, QString& reason)
{
    Detector detector(s.link());
    detector.setMemoryBase(s.config().memoryBase());
    detector.setAccessCode(s.config().text("DP"));
    const IdentifyResult identified = detector.identify();
    if (identified.outcome == IdentifyResult::Outcome::Failed) {
        reason = QStringLiteral("Identification failed: ") + s.failure(QStringLiteral("No device response"))
            + QStringLiteral(" (use --force to skip identification)");
        return false;
    }
    if (!identified.ok()) {
        reason = identified.reason + QStringLiteral(" (use --force to skip identification)");
        return false;
    }
    const Identification id = detector.identification();
    const QString device = ModelCaption(detector.modelCode());
    const QString version = VersionText(id.version.value_or(Identification::Version{}));
    s.out().field("model", "Model", device);
    s.out().field("model_code", "Model code", detector.modelCodeNumber());
    s.out().field("version", "Version", version);
    // The "Prog" panel is offered for the Gorvane alone.
    if (detector.modelCode() != model::kGorvane) {
        reason = QStringLiteral("Firmware programming is not offered for this device: ") + device
            + QStringLiteral(" ") + version + QStringLiteral(" (model code ")
            + QString::number(detector.modelCodeNumber()) + QStringLiteral("). Only the ")
            + ModelCaption(model::kGorvane)
            + QStringLiteral(" is programmed; use --force to skip identification.");
        return false;
    }
    return true;
}

} // namespace

CommandSpec firmwareCommand()
{
    return {QStringLiteral("firmware"), QStringLiteral(
        "  firmware load FILE        load an Intel HEX file into the program image and\n"
        "                            show the result\n"
        "  firmware program FILE     load FILE, program it into the device and verify it\n"
        "                            (--no-verify: do not)\n"
        "  firmware upload OUT.hex   read the device's program window into OUT.hex\n"
        "                            (needs the access code DP)\n"
        "      --read-twice          read it twice; refuse to write OUT.hex when the two\n"
        "                            reads differ\n"
        "  firmware verify FILE      compare the device with FILE\n"
        "      --from HHHH --to HHHH range (default MS and ME of orvant.cfg); --force\n"
        "                            skips identification\n"),
            {{QStringLiteral("from"), QStringLiteral("HHHH"), QStringLiteral("first address of the range")},
             {QStringLiteral("to"), QStringLiteral("HHHH"), QStringLiteral("last address of the range")},
             {QStringLiteral("force"), QString(), QStringLiteral("skip identification")},
             {QStringLiteral("no-verify"), QString(), QStringLiteral("program without comparing the device with the file")},
             {QStringLiteral("read-twice"), QString(), QStringLiteral("upload: read the window twice and name the addresses that differ")}},
            cmdFirmware,
            false,
            [](const Args& args) { return args.positional.value(0) == QLatin1String("upload"); }};
}

namespace {

// The range of the command: --from and --to, else MS and ME of the
// configuration read as the panel's range boxes read them. Nothing (bad usage,
// printed) when the two ends given on the command line leave nothing between them.
std::optional<ImageRange> commandRange(Session& s, const Request& r)
{
    ImageRange range;
    range.from = r.from ? *r.from : Programmer::rangeIndex(s.config().text("MS")).value_or(0);
    range.to = r.to ? *r.to : Programmer::rangeIndex(s.config().text("ME")).value_or(ProgramImage::kSize - 1);
    const QString from = progtext::address(IndexToAddress(range.from));
    const QString to = progtext::address(IndexToAddress(range.to));
    if (range.from > range.to && (r.from || r.to)) {
        usageError(QStringLiteral("firmware: the range %1 to %2 is empty (--from %1%3, --to %2%4)")
                       .arg(from, to, r.from ? QString() : QStringLiteral(" is MS of the configuration"),
                            r.to ? QString() : QStringLiteral(" is ME of the configuration")));
        return std::nullopt;
    }
    s.out().field("from", "From", from);
    s.out().field("to", "To", to);
    return range;
}

// --- JSON of the results: one builder per result type ------------------------------

QString outcomeWord(ProgOutcome outcome)
{
    switch (outcome) {
    case ProgOutcome::Done: return QStringLiteral("done");
    case ProgOutcome::NothingLoaded: return QStringLiteral("nothing_loaded");
    case ProgOutcome::NoResponse: return QStringLiteral("no_response");
    case ProgOutcome::CommsError: return QStringLiteral("comms_error");
    case ProgOutcome::Stopped: return QStringLiteral("stopped");
    }
    return {};
}

QString outcomeWord(LoadOutcome outcome)
{
    switch (outcome) {
    case LoadOutcome::Done: return QStringLiteral("done");
    case LoadOutcome::CannotOpen: return QStringLiteral("cannot_open");
    case LoadOutcome::IllegalFormat: return QStringLiteral("illegal_format");
    }
    return {};
}

// `from` and `to` as device addresses (numbers), null for none.
void putSpan(QJsonObject& o, const QString& prefix, const std::optional<AddressSpan>& span)
{
    o[prefix + QStringLiteral("from")] = span ? QJsonValue(static_cast<qint64>(span->first)) : QJsonValue();
    o[prefix + QStringLiteral("to")] = span ? QJsonValue(static_cast<qint64>(span->last)) : QJsonValue();
}

QJsonObject loadJson(const LoadResult& r)
{
    QJsonObject o{{"outcome", outcomeWord(r.outcome)},
                  {"duplicate", r.indicators.duplicate},
                  {"outside", r.indicators.outside},
                  {"partial", r.indicators.partial}};
    putSpan(o, QString(), r.loaded);
    if (!r.ok()) {
        o["reason"] = r.reason;
        o["problem"] = r.problem;
    }
    return o;
}

// What the three device commands have in common: the outcome, the addresses
// gone through and, for a failure, its reason and account.
QJsonObject deviceRunJson(const DeviceRun& r)
{
    QJsonObject o{{"outcome", outcomeWord(r.outcome)}};
    putSpan(o, QString(), r.done);
    if (!r.ok()) {
        o["reason"] = r.reason;
        o["account"] = r.account;
        o["still_programming"] = r.stillProgramming;
    }
    return o;
}

QJsonObject programJson(const ProgramResult& r)
{
    QJsonObject o = deviceRunJson(r);
    o["partly_written"] = r.partlyWritten ? QJsonValue(static_cast<qint64>(*r.partlyWritten)) : QJsonValue();
    return o;
}

QJsonObject uploadJson(const UploadResult& r)
{
    QJsonObject o = deviceRunJson(r);
    putSpan(o, QStringLiteral("non_blank_"), r.nonBlank);
    return o;
}

QJsonObject verifyJson(const VerifyResult& r)
{
    QJsonObject o = deviceRunJson(r);
    o["errors"] = r.errors;
    QJsonArray differ;
    for (const long address : r.differences)
        differ.append(static_cast<qint64>(address));
    o["differences"] = differ;
    return o;
}

// Each step's typed result under "results" (beside the window's texts).
void putResult(Session& s, const QString& step, const QJsonObject& result)
{
    QJsonObject all = s.out().object()["results"].toObject();
    all[step] = result;
    s.out().object()["results"] = all;
}

// The status of a device command that ended: the panel's words, and for a
// comms error what was and was not done.
QString commandText(const DeviceRun& r, const QString& done)
{
    if (r.outcome == ProgOutcome::CommsError && !r.account.isEmpty())
        return r.reason + QStringLiteral(": ") + r.account;
    return done;
}

// Loads the file of load, program and verify. -1 to go on, else the exit status.
int loadFile(Session& s, Programmer& prog, const Request& r, ImageRange range, TerminalProgress& bar)
{
    const LoadResult loaded = prog.load(r.file, range, s.config().number("MC") != 0);
    bar.finish();
    putResult(s, QStringLiteral("load"), loadJson(loaded));
    // The panel's words, then which file and why (a refused line by its number).
    QString text = progtext::status(loaded);
    if (!loaded.ok())
        text = (loaded.outcome == LoadOutcome::CannotOpen ? progtext::cannotOpen() : loaded.reason)
            + QStringLiteral(": ") + loaded.problem;
    if (r.action == QLatin1String("load")) {
        showIndicators(s, loaded.indicators, prog.ImageBuffer);
        return finish(s, loaded.ok(), text);
    }
    s.out().field("load", "Load", text);
    if (!loaded.ok())
        return finish(s, false, text);
    // Nothing to program or compare: saying "done" would claim work not done.
    if (!loaded.loaded)
        return finish(s, false, QStringLiteral("No data in range."));
    return -1;
}

// Verify over the loaded locations only: the words of the range around what
// was loaded cannot differ and are not read, which on a 2400 baud line saves up
// to two minutes.
VerifyResult verifyLoaded(Programmer& prog, ImageRange range)
{
    ImageRange loaded{0, -1};
    bool any = false;
    for (int i = range.from; i <= range.to; ++i) {
        if (prog.ImageBuffer[i].written) {
            loaded.from = any ? loaded.from : i & ~1;
            loaded.to = i;
            any = true;
        }
    }
    return prog.verify(prog.ImageBuffer, loaded);
}

// "EC13, F020" for the first differences, and how many more.
QString addressList(const std::vector<long>& addresses)
{
    QStringList shown;
    for (std::size_t i = 0; i < addresses.size() && i < 16; ++i)
        shown << progtext::address(addresses[i]);
    QString text = shown.join(QStringLiteral(", "));
    if (addresses.size() > 16)
        text += QStringLiteral(" and %1 more").arg(addresses.size() - 16);
    return text;
}

// A command's status text, whether it did what was asked, and whether it was
// stopped (Ctrl-C).
struct Outcome {
    QString result;
    bool ok = false;
    bool stopped = false;
};

Outcome program(Session& s, Programmer& prog, const Request& r, ImageRange range)
{
    const ProgramResult written = prog.program(prog.ImageBuffer, range);
    putResult(s, QStringLiteral("program"), programJson(written));
    Outcome o{commandText(written, progtext::status(written)), written.ok(),
              written.outcome == ProgOutcome::Stopped};
    if (!o.ok || !r.verify)
        return o;
    // As command-line flashers do: what was written is read back and
    // compared, so a device that differs from the file fails the command.
    s.out().field("program", "Program", progtext::status(written));
    const VerifyResult checked = verifyLoaded(prog, range);
    putResult(s, QStringLiteral("verify"), verifyJson(checked));
    o = {progtext::status(checked), checked.ok() && checked.errors == 0, checked.outcome == ProgOutcome::Stopped};
    s.out().field("errors", "Errors", checked.errors);
    if (o.stopped) {
        const QString verified = s.link().takeStoppedNote();
        s.link().noteStopped(QStringLiteral("every page programmed; ") + verified);
    } else if (checked.outcome == ProgOutcome::CommsError) {
        o.result += QStringLiteral(": every page programmed; ") + checked.account;
    }
    return o;
}

Outcome verify(Session& s, Programmer& prog, ImageRange range)
{
    const VerifyResult checked = prog.verify(prog.ImageBuffer, range);
    putResult(s, QStringLiteral("verify"), verifyJson(checked));
    s.out().field("errors", "Errors", checked.errors);
    return {commandText(checked, progtext::status(checked)), checked.ok() && checked.errors == 0,
            checked.outcome == ProgOutcome::Stopped};
}

// Upload, and with --read-twice a second read of the same range compared with
// the first: a word spoilt on the line carries no check, so only two reads that
// agree are the device's own bytes.
Outcome upload(Session& s, Programmer& prog, const Request& r, ImageRange range)
{
    const UploadResult read = prog.upload(range);
    prog.keep(read.read);
    putResult(s, QStringLiteral("upload"), uploadJson(read));
    const Outcome first{commandText(read, progtext::status(read)), read.ok(), read.outcome == ProgOutcome::Stopped};
    if (!first.ok || !r.readTwice)
        return first;
    s.out().field("upload", "Upload", first.result);
    const VerifyResult second = prog.verify(read.read, range);
    putResult(s, QStringLiteral("second_read"), verifyJson(second));
    const QString whole = progtext::address(IndexToAddress(range.from)) + QStringLiteral(" to ")
        + progtext::address(IndexToAddress(range.to)) + QStringLiteral(" uploaded; second read: ");
    if (second.outcome == ProgOutcome::Stopped) {
        s.link().noteStopped(whole + s.link().takeStoppedNote() + QStringLiteral("; nothing written"));
        return {first.result, first.ok, true};
    }
    QJsonArray differ;
    for (const long address : second.differences)
        differ.append(progtext::address(address));
    s.out().object()["differences"] = differ;
    // A second read that did not get through (no handshake, a failed word)
    // confirms nothing.
    if (!second.ok())
        return {second.reason + QStringLiteral(" during the second read")
                    + (second.account.isEmpty() ? QString() : QStringLiteral(": ") + second.account)
                    + QStringLiteral("; nothing written"),
                false};
    if (second.errors > 0)
        return {QStringLiteral("The two reads differ at %1 (%2); nothing written")
                    .arg(addressList(second.differences),
                         second.errors == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(second.errors)),
                false};
    return first;
}

} // namespace

namespace {

// After the device command: out of programming mode, the buffer summary, the
// uploaded image written to `outPath` (upload only), and the exit status.
int endCommand(Session& s, Programmer& prog, Outcome o, const QString& outPath, TerminalProgress& bar)
{
    if (o.stopped) {
        // Ctrl-C: the programmer has left programming mode; the caller says what
        // was done ("Interrupted: EC00 to EE3F programmed, the rest not").
        bar.keep();
        s.out().object()["status"] = o.result;
        details(s);
        return kInterrupted;
    }
    // Leaving the panel takes the device out of programming mode; so does the CLI,
    // and a device that stays in it fails the command whatever it did before.
    const bool left = prog.god().LeaveProgrammingMode();
    bar.finish();
    if (!left) {
        o.ok = false;
        o.result = GodProtocol::stillProgrammingText() + QStringLiteral(" (") + o.result + QLatin1Char(')');
    }
    s.out().field("buffer", "Buffer", prog.ImageBuffer.BufferStatus());

    if (o.ok && !outPath.isEmpty()) {
        IntelHexWriter writer;
        prog.ImageBuffer.addTo(writer);
        QString error;
        if (!writer.save(outPath, &error))
            return finish(s, false, QStringLiteral("Cannot write ") + outPath + QStringLiteral(": ") + error);
        s.out().field("file", "File", outPath);
    }
    return finish(s, o.ok, o.result);
}

} // namespace

int cmdFirmware(Session& s, const Args& args)
{
    Request r;
    if (!parse(args, r))
        return kUsage;
    const std::optional<ImageRange> range = commandRange(s, r);
    if (!range)
        return kUsage;
    Programmer prog(s.link());
    TerminalProgress bar;
    prog.progress = [&bar](const Programmer::Progress& p) { bar.update(p.text, p.done, p.total); };

    const bool isUpload = r.action == QLatin1String("upload");
    if (isUpload && !Programmer::UploadUnlocked(s.config().text("DP"))) {
        return finish(s, false,
                      QStringLiteral("Upload is not enabled: the access code (DP in ") + s.options().config
                          + QStringLiteral(") does not unlock it"));
    }
    // Where the upload goes is checked before the device is, not after the
    // minutes the upload takes on a real line.
    const QString outPath = OutputFile::isStandardOutput(r.file) ? r.file : FixFileName(r.file, QStringLiteral("hex"));
    if (isUpload) {
        if (const QString why = whyNotWritable(outPath); !why.isEmpty())
            return finish(s, false, QStringLiteral("Cannot write ") + outPath + QStringLiteral(": ") + why);
    } else if (const int code = loadFile(s, prog, r, *range, bar); code >= 0) {
        return code;
    }

    // openDevice reports its own failure.
    if (!s.link().portOpen() && !s.openDevice())
        return kFailed;
    // The whole command is one hold of the line, identification included.
    auto held = s.link().tryBegin();
    if (QString reason; !r.force && !identify(s, reason))
        return finish(s, false, reason);

    Outcome o;
    if (r.action == QLatin1String("program"))
        o = program(s, prog, r, *range);
    else if (r.action == QLatin1String("verify"))
        o = verify(s, prog, *range);
    else
        o = upload(s, prog, r, *range);
    return endCommand(s, prog, o, isUpload ? outPath : QString(), bar);
}

} // namespace orvant::cli
