#include "cli/CliDriver.h"

#include "cli/Cli.h"
#include "cli/CliDevice.h"
#include "cli/CliFirmware.h"
#include "device/Detector.h"
#include "device/Models.h"
#include "driver/DriverFile.h"
#include "driver/DriverWizard.h"
#include "driver/LinGen.h"
#include "link/SaveFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <functional>
#include <optional>

namespace orvant::cli {

namespace {

// Identifies the device as the window's polling does and accepts it only when the
// window would enable its "Driver Wizard" button. False (with the reason) otherwise.
bool identify(Session& s, QString& reason)
{
    Detector detector(s.link());
    detector.setMemoryBase(s.config().memoryBase());
    detector.setAccessCode(s.config().text("DP"));
    const IdentifyResult identified = detector.identify();
    if (identified.outcome == IdentifyResult::Outcome::Failed) {
        reason = QStringLiteral("Identification failed: ") + s.failure(QStringLiteral("No device response"));
        return false;
    }
    if (!identified.ok()) {
        reason = identified.reason;
        return false;
    }
    const Identification id = detector.identification();
    const QString device = ModelCaption(detector.modelCode());
    const QString version = VersionText(id.version.value_or(Identification::Version{}));
    s.out().field("model", "Model", device);
    s.out().field("model_code", "Model code", detector.modelCodeNumber());
    s.out().field("version", "Version", version);
    if (detector.modelCode() != model::kGorvane) {
        reason = QStringLiteral("The sensor driver wizard is not offered for this device: ") + device
            + QStringLiteral(" ") + version + QStringLiteral(" (model code ") + QString::number(detector.modelCodeNumber())
            + QStringLiteral("). Only the ") + ModelCaption(model::kGorvane)
            + QStringLiteral("'s sensor driver is edited and installed.");
        return false;
    }
    if (!detector.accessUnlocked()) {
        reason = QStringLiteral("The sensor driver wizard is not enabled: the access code (DP in ") + s.options().config
            + QStringLiteral(") does not unlock it");
        return false;
    }
    return true;
}

// The part number the device reports now, or empty when it cannot be read.
QString partNumber(Session& s)
{
    Detector detector(s.link());
    detector.setMemoryBase(s.config().memoryBase());
    detector.setAccessCode(s.config().text("DP"));
    if (detector.identify().outcome == IdentifyResult::Outcome::Failed)
        return QString();
    return detector.identification().partNumber.value_or(QString());
}

int fail(Session& s, const QString& text, int code = kFailed)
{
    s.out().object()["status"] = text;
    complain(text);
    return code;
}

QString checksumText(std::uint16_t value)
{
    return HexConv(value, 4);
}

// --- enums as the words scripts see ----------------------------------------------

QString rowKindWord(RowKind kind)
{
    switch (kind) {
    case RowKind::Code:
        return QStringLiteral("code");
    case RowKind::Range:
        return QStringLiteral("range");
    case RowKind::OptionRegister:
        return QStringLiteral("option_register");
    case RowKind::Number:
        break;
    }
    return QStringLiteral("number");
}

QString rowStateWord(RowState state)
{
    switch (state) {
    case RowState::BadCode:
        return QStringLiteral("bad_code");
    case RowState::BadValue:
        return QStringLiteral("bad_value");
    case RowState::Good:
        break;
    }
    return QStringLiteral("good");
}

QString tableStateWord(TableState state)
{
    switch (state) {
    case TableState::BadYCount:
        return QStringLiteral("bad_y_count");
    case TableState::BadSize:
        return QStringLiteral("bad_size");
    case TableState::BadXStep:
        return QStringLiteral("bad_x_step");
    case TableState::BadStep:
        return QStringLiteral("bad_step");
    case TableState::Valid:
        break;
    }
    return QStringLiteral("valid");
}

QString readOutcomeWord(ReadOutcome outcome)
{
    switch (outcome) {
    case ReadOutcome::Read:
        return QStringLiteral("read");
    case ReadOutcome::HandshakeError:
        return QStringLiteral("handshake_error");
    case ReadOutcome::Unconfirmed:
        return QStringLiteral("unconfirmed");
    case ReadOutcome::Stopped:
        return QStringLiteral("stopped");
    case ReadOutcome::NoResponse:
        break;
    }
    return QStringLiteral("no_response");
}

QString installOutcomeWord(InstallOutcome outcome)
{
    switch (outcome) {
    case InstallOutcome::Installed:
        return QStringLiteral("installed");
    case InstallOutcome::BadChecksum:
        return QStringLiteral("bad_checksum");
    case InstallOutcome::CheckFailed:
        return QStringLiteral("check_failed");
    case InstallOutcome::HandshakeError:
        return QStringLiteral("handshake_error");
    case InstallOutcome::Stopped:
        return QStringLiteral("stopped");
    case InstallOutcome::NoResponse:
        break;
    }
    return QStringLiteral("no_response");
}

// --- one JSON builder per result -----------------------------------------------------

// The text the grid's entry box shows for the row's byte.
QString boxText(const RowResult& r)
{
    return r.value ? RowBoxText(r.row, static_cast<int>(*r.value)) : QString();
}

// One row of Check. An option register is a bit pattern and stays the hex text
// the grid shows; every other value is a number. The grid's texts are under "display".
QJsonObject rowJson(const RowResult& r)
{
    const ParRow& row = ParTable()[static_cast<std::size_t>(r.row)];
    const QJsonValue value = !r.value                                ? QJsonValue(QJsonValue::Null)
                             : r.kind == RowKind::OptionRegister ? QJsonValue(boxText(r))
                                                                 : QJsonValue(static_cast<qint64>(*r.value));
    QJsonObject o{{"row", r.row},
                  {"label", row.shortLabel},
                  {"name", row.name},
                  {"kind", rowKindWord(r.kind)},
                  {"value", value},
                  {"state", rowStateWord(r.state)},
                  {"good", r.good()},
                  {"check", RowCheckText(r)},
                  {"display", QJsonObject{{"value", boxText(r)}, {"check", RowCheckText(r)}}}};
    if (r.kind == RowKind::Code)
        o["codes"] = r.codes;
    if (r.range)
        o["range"] = *r.range;
    return o;
}

// One table's check: its state and the bytes it was judged by.
QJsonObject tableJson(const TableCheck& t)
{
    const QString text = TableStatusText(t);
    QJsonObject o{{"status", text}, {"state", tableStateWord(t.state)}, {"good", t.valid()}};
    if (t.graph == 0) {
        o["y_count"] = t.yCount;
        o["y_step"] = t.yStep;
        o["x_count"] = t.xCount;
        o["x_step"] = t.xStep;
    } else {
        o["step"] = t.step;
        o["steps"] = t.valid() ? QJsonValue(t.steps) : QJsonValue(QJsonValue::Null);
    }
    o["display"] = QJsonObject{{"status", text}};
    return o;
}

// The whole Check of an image. Checksums are hex texts, as the window shows them.
QJsonObject driverCheckJson(const DriverCheck& c)
{
    QJsonArray rows;
    for (const RowResult& r : c.rows)
        rows.append(rowJson(r));
    return QJsonObject{{"checksum", checksumText(c.checksum)},
                       {"stored_checksum", checksumText(c.storedChecksum)},
                       {"checksum_good", c.checksumGood()},
                       {"bad_rows", c.badRows()},
                       {"rows", rows},
                       {"temp_comp", tableJson(c.tables[0])},
                       {"linearization", tableJson(c.tables[1])}};
}

QJsonObject readJson(const ReadResult& r)
{
    QJsonObject o{{"outcome", readOutcomeWord(r.outcome)},
                  {"reads", r.reads},
                  {"failed_page", r.failedPage ? QJsonValue(*r.failedPage) : QJsonValue(QJsonValue::Null)}};
    if (r.ok()) {
        o["checksum"] = checksumText(StoredChecksum(r.image));
        o["checksum_good"] = r.checksumGood();
    }
    return o;
}

QJsonObject installJson(const InstallResult& r)
{
    return QJsonObject{{"outcome", installOutcomeWord(r.outcome)},
                       {"pages_installed", r.pagesInstalled},
                       {"failed_page", r.failedPage ? QJsonValue(*r.failedPage) : QJsonValue(QJsonValue::Null)}};
}

void merge(Session& s, const QJsonObject& o)
{
    for (auto it = o.begin(); it != o.end(); ++it)
        s.out().object()[it.key()] = it.value();
}

// --- the commands ----------------------------------------------------------------------

// A driver file that did not load: the wizard's message, then the file and why
// (it could not be opened, or which line was refused and what is wrong with it).
QString loadFailure(const DriverFileLoad& load, const QString& file)
{
    if (load.problem.isEmpty())
        return load.reason + QStringLiteral(": ") + DriverFileName(file);
    return (load.outcome == DriverLoadOutcome::CannotOpen ? drivertext::cannotOpen() : load.reason) + QStringLiteral(": ")
        + load.problem;
}

// The parameter table as text, one line a row, then the tables.
void printCheck(Session& s, const DriverCheck& c)
{
    s.out().line(QStringLiteral("Checksum: ") + checksumText(c.storedChecksum)
                 + (c.checksumGood() ? QString()
                                     : QStringLiteral(" (") + drivertext::badChecksum() + QStringLiteral(", should be ")
                                           + checksumText(c.checksum) + QStringLiteral(")")));
    for (const RowResult& r : c.rows) {
        const ParRow& row = ParTable()[static_cast<std::size_t>(r.row)];
        s.out().line(row.shortLabel.leftJustified(7) + QLatin1Char(' ') + row.name.leftJustified(18)
                     + boxText(r).rightJustified(4) + QStringLiteral("  ") + RowCheckText(r));
    }
    s.out().line(QStringLiteral("Temp Comp: ") + TableStatusText(c.tables[0]));
    s.out().line(QStringLiteral("Linearization: ") + TableStatusText(c.tables[1]));
}

int check(Session& s, const QString& file)
{
    const DriverFileLoad load = LoadDriver(file);
    if (!load.ok())
        return fail(s, loadFailure(load, file));
    const DriverCheck c = CheckDriver(load.image);
    s.out().field("file", "File", DriverFileName(file));
    merge(s, driverCheckJson(c));
    printCheck(s, c);
    const bool whole = load.coverage.complete();
    s.out().object()["complete"] = whole;
    if (!whole) {
        s.out().object()["missing"] = MissingText(load.coverage);
        s.out().line(QStringLiteral("Incomplete: no data for ") + MissingText(load.coverage));
    }
    if (c.good() && c.checksumGood() && whole) {
        s.out().object()["status"] = drivertext::ok();
        return kSuccess;
    }
    s.out().flush();
    QString why = QStringLiteral("Check: %1 bad").arg(c.badRows() + c.badTables());
    if (!c.checksumGood())
        why += QStringLiteral(", ") + drivertext::badChecksum();
    if (!whole)
        why += QStringLiteral(", incomplete (no data for ") + MissingText(load.coverage) + QLatin1Char(')');
    return fail(s, why);
}

// A driver file fit to install: whole, with a good checksum (--yes corrects a
// bad one) and passing the wizard's Check (--ignore-check installs it anyway,
// saying what is wrong). The image to install, or why not.
std::optional<DriverImage> installable(Session& s, const QString& file, bool ignoreCheck, QString& why)
{
    const DriverFileLoad load = LoadDriver(file);
    if (!load.ok()) {
        why = loadFailure(load, file);
        return std::nullopt;
    }
    const QString name = DriverFileName(file);
    // A file cut short at a record boundary reads without fault; its missing
    // bytes would go into the detector as 0xFF.
    if (!load.coverage.complete()) {
        why = IncompleteText(file, load.coverage) + QStringLiteral("; nothing installed");
        return std::nullopt;
    }
    DriverImage image = load.image;
    if (s.options().yes)
        WriteChecksum(image);
    const auto refused = InstallRefusal(image, {true, !ignoreCheck});
    if (refused)
        merge(s, installJson(*refused));
    if (refused && refused->outcome == InstallOutcome::BadChecksum) {
        why = refused->reason + QStringLiteral(" in ") + name
            + QStringLiteral(" (--yes installs it with the checksum corrected)");
        return std::nullopt;
    }
    if (refused) {
        why = refused->reason + QStringLiteral(" in ") + name
            + QStringLiteral("; nothing installed (--ignore-check installs it anyway)");
        return std::nullopt;
    }
    const std::vector<CheckFinding> findings = CheckImage(image);
    if (!findings.empty()) {
        QStringList texts;
        QJsonArray json;
        for (const CheckFinding& f : findings) {
            texts << f.text;
            json.append(f.text);
        }
        s.out().object()["check"] = json;
        complain(QStringLiteral("Installing despite Check: ") + texts.join(QStringLiteral(", ")));
    }
    return image;
}

// How a Peek or Poke ended, for the report after its progress line.
struct TransferEnd {
    bool ok = false;
    bool install = false;
    bool stopped = false;   // a stop request was honoured between pages
    QString reason;         // the wizard's status text
    std::optional<int> page; // where it failed or stopped
    int pagesDone = 0;
};

TransferEnd ended(const ReadResult& r)
{
    return {r.ok(), false, r.outcome == ReadOutcome::Stopped, r.reason, r.failedPage, 0};
}

TransferEnd ended(const InstallResult& r)
{
    return {r.ok(), true, r.outcome == InstallOutcome::Stopped, r.reason, r.failedPage, r.pagesInstalled};
}

// Ends a Peek or Poke that did not finish: interrupted (Ctrl-C) or failed.
// A stop is said as every command says a Ctrl-C: "Interrupted before page 46:
// pages 44 to 45 installed, 46 to 47 not".
int transferFailed(Session& s, const TransferEnd& end)
{
    if (!Link::interrupted())
        return fail(s, end.reason, kFailed);
    if (!end.stopped || !end.page)
        return fail(s, end.reason, kInterrupted);
    return fail(s,
                QStringLiteral("Interrupted before page %1").arg(*end.page)
                    + TransferSummary(end.install, *end.page, end.pagesDone),
                kInterrupted);
}

// Runs one transfer (a read or an install) on the identified device: the
// identification and the transfer are one hold of the line, with a progress
// line on a terminal. Leaving the wizard takes the device out of programming
// mode; so does the CLI, and a device that stays in it fails the command
// whatever it did before. -1 when all went well, else the exit status after
// the failure has been reported.
int runTransfer(Session& s, DriverWizard& w, const std::function<TransferEnd()>& transfer)
{
    if (!s.link().portOpen() && !s.openDevice())
        return kFailed; // openDevice reports its own failure
    auto held = s.link().tryBegin();
    if (QString reason; !identify(s, reason))
        return fail(s, reason);
    TerminalProgress bar;
    w.progress = [&bar](const QString& text, int done, int total) { bar.update(text, done, total); };
    const TransferEnd end = transfer();
    const bool left = w.god().LeaveProgrammingMode();
    bar.finish();
    if (!end.ok)
        return transferFailed(s, end);
    if (!left)
        return fail(s, GodProtocol::stillProgrammingText() + QStringLiteral(" (the transfer itself was complete)"));
    return -1;
}

int installDriver(Session& s, const QString& file, bool ignoreCheck)
{
    RecordedMessages quiet;
    DriverWizard w(s.link(), quiet);
    // Everything about the file is settled before the device is touched.
    QString why;
    const auto image = installable(s, file, ignoreCheck, why);
    if (!image)
        return fail(s, why);
    s.out().field("checksum", "Checksum", checksumText(StoredChecksum(*image)));

    const int code = runTransfer(s, w, [&] {
        const InstallResult r = w.install(*image, {true, !ignoreCheck});
        merge(s, installJson(r));
        return ended(r);
    });
    if (code >= 0)
        return code;
    if (const QString pn = partNumber(s); !pn.isEmpty())
        s.out().field("part_number", "Part number", pn);
    s.out().object()["status"] = drivertext::ok();
    s.out().line(drivertext::ok());
    return kSuccess;
}

// Saves what a read gave; the exit status after reporting.
int saveRead(Session& s, const QString& file, const ReadResult& r)
{
    s.out().line(QStringLiteral("Checksum: ") + checksumText(StoredChecksum(r.image)));
    // A bad checksum is kept only when two reads agreed on every byte.
    if (!r.checksumGood())
        complain(drivertext::badChecksum()
                 + QStringLiteral(" (read %1 times, the same twice: the file holds the device's bytes as they are)")
                       .arg(r.reads));
    const DriverFileSave saved = SaveDriver(file, r.image, s.messages());
    if (saved.outcome == SaveOutcome::Declined)
        return fail(s, DriverFileName(file) + QStringLiteral(" exists; not overwritten (--yes overwrites it)"));
    if (saved.outcome == SaveOutcome::CannotWrite)
        return fail(s, drivertext::cannotWrite() + QStringLiteral(": ") + saved.reason);
    s.out().field("file", "File", DriverFileName(file));
    s.out().object()["status"] = drivertext::ok();
    s.out().line(drivertext::ok());
    return kSuccess;
}

int readDriver(Session& s, const QString& file)
{
    // Nothing is read from the device that could not be saved.
    if (!OutputFile::isStandardOutput(file) && QFileInfo::exists(DriverFileName(file)) && !s.options().yes)
        return fail(s, DriverFileName(file) + QStringLiteral(" exists; not overwritten (--yes overwrites it)"));
    RecordedMessages quiet;
    DriverWizard w(s.link(), quiet);
    ReadResult read;
    const int code = runTransfer(s, w, [&] {
        read = w.read();
        merge(s, readJson(read));
        return ended(read);
    });
    if (code >= 0)
        return code;
    return saveRead(s, file, read);
}

// One calibration point "IN:CONC": a whole gross input and a concentration.
bool readPoint(const QString& text, QString& in, QString& conc)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2 || !readDecimal(parts[0], -999999, 999999) || !number.match(parts[1]).hasMatch()
        || parts[1].size() > 12)
        return false;
    in = parts[0];
    conc = parts[1];
    return true;
}

// Why a table cannot go into the driver, naming the option or the point.
QString byteFaultText(const LinByteFault& f, const QString& stepText, const QStringList& points)
{
    const QString fits = QStringLiteral(", which does not fit a byte (0 to 255)");
    const QString point = QStringLiteral("lintable: point %1 \"%2\": ").arg(f.point).arg(points.value(f.point));
    switch (f.what) {
    case LinByteFault::What::Step:
        return QStringLiteral("lintable --step %1: the table's step byte would hold %2").arg(stepText).arg(f.value) + fits;
    case LinByteFault::What::Offset:
        return point + QStringLiteral("the offset (its gross input) would be %1").arg(f.value) + fits;
    case LinByteFault::What::Value:
        break;
    }
    return point + QStringLiteral("its concentration gives the table value %1 at %2").arg(f.value).arg(f.x) + fits;
}

} // namespace

int cmdDriver(Session& s, const Args& args)
{
    const QStringList& words = args.positional;
    if (words.isEmpty())
        return usageError(QStringLiteral("driver: an action is needed (read, install or check)"));
    const QString& action = words[0];
    if (action != QLatin1String("read") && action != QLatin1String("install") && action != QLatin1String("check"))
        return usageError(QStringLiteral("driver: unknown action ") + action);
    if (words.size() != 2 || words[1].trimmed().isEmpty())
        return usageError(QStringLiteral("driver ") + action + QStringLiteral(": one file name is needed"));
    const bool ignoreCheck = args.has(QStringLiteral("ignore-check"));
    if (ignoreCheck && action != QLatin1String("install"))
        return usageError(QStringLiteral("driver %1: --ignore-check belongs to driver install").arg(action));
    if (action == QLatin1String("check"))
        return check(s, words[1]);
    if (action == QLatin1String("install"))
        return installDriver(s, words[1], ignoreCheck);
    return readDriver(s, words[1]);
}

int cmdLinTable(Session& s, const Args& args)
{
    if (!args.has(QStringLiteral("step")))
        return usageError(QStringLiteral("lintable: --step S is needed (the output step, 20 to 500)"));
    const QString stepText = args.value(QStringLiteral("step"));
    if (!readDecimal(stepText, -999999, 999999))
        return usageError(QStringLiteral("--step: \"%1\" is not a whole number").arg(stepText));
    if (args.positional.isEmpty() || args.positional.size() > lingen::kPoints)
        return usageError(QStringLiteral("lintable: give one to %1 points IN:CONC").arg(lingen::kPoints));

    LinInputs inputs;
    inputs.outStep = stepText;
    for (int i = 0; i < args.positional.size(); ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!readPoint(args.positional[i], inputs.in[k], inputs.conc[k]))
            return usageError(QStringLiteral("lintable: point %1 \"%2\" is not IN:CONC (a whole gross input, a concentration)")
                                  .arg(i)
                                  .arg(args.positional[i]));
    }
    // Every value comes from the command line: one the generator refuses, or
    // one a byte of the driver cannot hold, is bad usage.
    const LinTable t = GenerateTable(inputs);
    if (t.fault == LinFault::IllegalStep)
        return usageError(QStringLiteral("lintable --step %1: %2 (%3 to %4)")
                              .arg(stepText, t.error)
                              .arg(lingen::kStepMin)
                              .arg(lingen::kStepMax));
    if (t.fault != LinFault::None)
        return usageError(QStringLiteral("lintable: ") + t.error);
    if (const auto fault = FirstByteFault(t))
        return usageError(byteFaultText(*fault, stepText, args.positional));

    QJsonArray lines;
    for (const QString& line : t.lines) {
        lines.append(line);
        s.out().line(line);
    }
    QJsonArray rows;
    for (const LinRow& row : t.rows)
        rows.append(QJsonObject{{"x", row.X}, {"concentration", row.c}, {"value", row.v}});
    s.out().object()["step"] = t.step;
    s.out().object()["offset"] = t.offset;
    s.out().object()["lines"] = lines;
    s.out().object()["rows"] = rows;
    return kSuccess;
}

QList<CommandSpec> driverCommands()
{
    return {
        {QStringLiteral("driver"),
         QStringLiteral("  driver read OUT.pch       read the Gorvane's sensor driver into OUT.pch\n"
                        "                            (needs the access code DP)\n"
                        "  driver install IN.pch     install the sensor driver IN.pch into the device\n"
                        "                            (needs DP)\n"
                        "      --ignore-check        install a driver that the wizard's Check reports bad\n"
                        "  driver check IN.pch       the driver's parameter table with the wizard's\n"
                        "                            Check texts\n"),
         {{QStringLiteral("ignore-check"), QString(), QStringLiteral("install a driver that Check reports bad")}},
         cmdDriver,
         false,
         [](const Args& args) { return args.positional.value(0) == QLatin1String("read"); }},
        {QStringLiteral("lintable"),
         QStringLiteral("  lintable --step S IN:CONC ...\n"
                        "                            linearisation table for up to 11 points\n"
                        "                            (gross input:concentration)\n"),
         {{QStringLiteral("step"), QStringLiteral("S"), QStringLiteral("output step, 20 to 500")}},
         cmdLinTable},
    };
}

} // namespace orvant::cli
