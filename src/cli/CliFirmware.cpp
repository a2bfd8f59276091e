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
    QString from;
    QString to;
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
        (name == QLatin1String("from") ? r.from : r.to) = HexConv(*address, 4);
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

void showIndicators(Session& s, const Programmer& p)
{
    const ProgView& v = p.view();
    s.out().field("duplicate", "Duplicate", v.LblProgDup);
    s.out().field("outside", "Outside", v.LblProgOut);
    s.out().field("partial", "Partial", v.LblProgPart);
    s.out().field("buffer", "Buffer", v.LblBufSts);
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
// configuration. False (bad usage, printed) when the two ends given on the
// command line leave nothing between them.
bool setRange(Session& s, Programmer& prog, const Request& r)
{
    prog.TxtRange_Change(0, r.from.isEmpty() ? s.config().text("MS") : r.from);
    prog.TxtRange_Change(1, r.to.isEmpty() ? s.config().text("ME") : r.to);
    if (prog.RangeFrom > prog.RangeTo && (!r.from.isEmpty() || !r.to.isEmpty())) {
        const QString from = HexConv(IndexToAddress(prog.RangeFrom), 4);
        const QString to = HexConv(IndexToAddress(prog.RangeTo), 4);
        usageError(QStringLiteral("firmware: the range %1 to %2 is empty (--from %1%3, --to %2%4)")
                       .arg(from, to, r.from.isEmpty() ? QStringLiteral(" is MS of the configuration") : QString(),
                            r.to.isEmpty() ? QStringLiteral(" is ME of the configuration") : QString()));
        return false;
    }
    s.out().field("from", "From", HexConv(IndexToAddress(prog.RangeFrom), 4));
    s.out().field("to", "To", HexConv(IndexToAddress(prog.RangeTo), 4));
    return true;
}

// Loads the file of load, program and verify. -1 to go on, else the exit status.
int loadFile(Session& s, Programmer& prog, const Request& r, TerminalProgress& bar)
{
    QString loaded = prog.LoadHexFile(r.file);
    bar.finish();
    prog.ShowBufferStatus();
    // The panel's words, then which file and why (a refused line by its number).
    if (!prog.fileProblem().isEmpty())
        loaded = (loaded.startsWith(progtext::cannotOpen()) ? progtext::cannotOpen() : loaded) + QStringLiteral(": ")
            + prog.fileProblem();
    if (r.action == QLatin1String("load")) {
        showIndicators(s, prog);
        return finish(s, loaded.startsWith(QLatin1String("File load done.")), loaded);
    }
    s.out().field("load", "Load", loaded);
    if (!loaded.startsWith(QLatin1String("File load done.")))
        return finish(s, false, loaded);
    // Nothing to program or compare: saying "done" would claim work not done.
    if (loaded.endsWith(QLatin1String("No data in range.")))
        return finish(s, false, QStringLiteral("No data in range."));
    return -1;
}

// Verify over the loaded locations only: the words of the range around what
// was loaded cannot differ and are not read, which on a 2400 baud line saves up
// to two minutes.
QString verifyLoaded(Programmer& prog)
{
    const int from = prog.RangeFrom;
    const int to = prog.RangeTo;
    int lowest = -1;
    int highest = -1;
    for (int i = from; i <= to; ++i) {
        if (prog.ImageBuffer[i].written) {
            lowest = lowest < 0 ? i : lowest;
            highest = i;
        }
    }
    prog.RangeFrom = lowest & ~1;
    prog.RangeTo = highest;
    const QString result = prog.VerifyDevice();
    prog.RangeFrom = from;
    prog.RangeTo = to;
    return result;
}

// "EC13, F020" for the first differences, and how many more.
QString addressList(const std::vector<int>& indexes)
{
    QStringList shown;
    for (std::size_t i = 0; i < indexes.size() && i < 16; ++i)
        shown << HexConv(IndexToAddress(indexes[i]), 4);
    QString text = shown.join(QStringLiteral(", "));
    if (indexes.size() > 16)
        text += QStringLiteral(" and %1 more").arg(indexes.size() - 16);
    return text;
}

// A command's result and whether it did what was asked.
struct Outcome {
    QString result;
    bool ok = false;
};

Outcome program(Session& s, Programmer& prog, const Request& r)
{
    Outcome o{prog.ProgramDevice(), false};
    o.ok = o.result == progtext::programDone();
    if (!o.ok || !r.verify)
        return o;
    // As command-line flashers do: what was written is read back and
    // compared, so a device that differs from the file fails the command.
    s.out().field("program", "Program", o.result);
    o.result = verifyLoaded(prog);
    o.ok = o.result.startsWith(QLatin1String("Verify done.")) && prog.verifyErrors() == 0;
    s.out().field("errors", "Errors", prog.verifyErrors());
    if (prog.stopped()) {
        const QString verified = s.link().takeStoppedNote();
        s.link().noteStopped(QStringLiteral("every page programmed; ") + verified);
    } else if (o.result == progtext::commsError()) {
        o.result += QStringLiteral(": every page programmed; ") + prog.account();
    }
    return o;
}

// Upload, and with --read-twice a second read of the same range compared with
// the first: a word spoilt on the line carries no check, so only two reads that
// agree are the device's own bytes.
Outcome upload(Session& s, Programmer& prog, const Request& r)
{
    Outcome o{prog.UploadDevice(), false};
    o.ok = o.result.startsWith(QLatin1String("Upload done."));
    if (!o.ok || !r.readTwice)
        return o;
    s.out().field("upload", "Upload", o.result);
    const QString first = o.result;
    const QString second = prog.VerifyDevice();
    const QString whole = HexConv(IndexToAddress(prog.RangeFrom), 4) + QStringLiteral(" to ")
        + HexConv(IndexToAddress(prog.RangeTo), 4) + QStringLiteral(" uploaded; second read: ");
    if (prog.stopped()) {
        s.link().noteStopped(whole + s.link().takeStoppedNote() + QStringLiteral("; nothing written"));
        return o;
    }
    QJsonArray differ;
    for (const int i : prog.differences())
        differ.append(HexConv(IndexToAddress(i), 4));
    s.out().object()["differences"] = differ;
    if (second == progtext::commsError())
        return {second + QStringLiteral(" during the second read: ") + prog.account() + QStringLiteral("; nothing written"),
                false};
    if (prog.verifyErrors() > 0)
        return {QStringLiteral("The two reads differ at %1 (%2); nothing written")
                    .arg(addressList(prog.differences()),
                         prog.verifyErrors() == 1 ? QStringLiteral("1 byte")
                                                  : QStringLiteral("%1 bytes").arg(prog.verifyErrors())),
                false};
    return {first, true};
}

} // namespace

int cmdFirmware(Session& s, const Args& args)
{
    Request r;
    if (!parse(args, r))
        return kUsage;
    Programmer prog(s.link());
    if (!setRange(s, prog, r))
        return kUsage;
    TerminalProgress bar;
    prog.progress = [&bar](const Programmer::Progress& p) { bar.update(p.text, p.done, p.total); };
    prog.view().ChkBufClr = s.config().number("MC") != 0;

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
    } else if (const int code = loadFile(s, prog, r, bar); code >= 0) {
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
    if (r.action == QLatin1String("program")) {
        o = program(s, prog, r);
    } else if (r.action == QLatin1String("verify")) {
        o.result = prog.VerifyDevice();
        o.ok = o.result.startsWith(QLatin1String("Verify done.")) && prog.verifyErrors() == 0;
        s.out().field("errors", "Errors", prog.verifyErrors());
    } else {
        o = upload(s, prog, r);
    }
    if (prog.stopped()) {
        // Ctrl-C: the programmer has left programming mode; the caller says what
        // was done ("Interrupted: EC00 to EE3F programmed, the rest not").
        bar.keep();
        s.out().object()["status"] = o.result;
        details(s);
        return kInterrupted;
    }
    // A command that failed part way says how far it got, as a stop does.
    if (o.result == progtext::commsError() && !prog.account().isEmpty())
        o.result += QStringLiteral(": ") + prog.account();
    // Leaving the panel takes the device out of programming mode; so does the CLI,
    // and a device that stays in it fails the command whatever it did before.
    const bool left = prog.god().LeaveProgrammingMode();
    bar.finish();
    if (!left) {
        o.ok = false;
        o.result = GodProtocol::stillProgrammingText() + QStringLiteral(" (") + o.result + QLatin1Char(')');
    }
    prog.ShowBufferStatus();
    s.out().field("buffer", "Buffer", prog.view().LblBufSts);

    if (o.ok && isUpload) {
        IntelHexWriter writer;
        prog.ImageBuffer.addTo(writer);
        QString error;
        if (!writer.save(outPath, &error))
            return finish(s, false, QStringLiteral("Cannot write ") + outPath + QStringLiteral(": ") + error);
        s.out().field("file", "File", outPath);
    }
    return finish(s, o.ok, o.result);
}

} // namespace orvant::cli
