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

// Ends a Peek or Poke that did not finish: interrupted (Ctrl-C) or failed.
int transferFailed(Session& s, const DriverWizard& w)
{
    if (!Link::interrupted())
        return fail(s, w.transferText(), kFailed);
    // "Stopped before page 46: pages 44 to 45 installed, 46 to 47 not": said as
    // every command says a Ctrl-C.
    QString text = w.transferText();
    if (text.startsWith(QLatin1String("Stopped")))
        text.replace(0, 7, QStringLiteral("Interrupted"));
    return fail(s, text, kInterrupted);
}

// A driver file that did not load: the wizard's message, then the file and why
// (it could not be opened, or which line was refused and what is wrong with it).
QString loadFailure(const DriverWizard& w, const QString& loaded, const QString& file)
{
    if (!w.fileProblem().isEmpty())
        return (loaded.startsWith(drivertext::cannotOpen()) ? drivertext::cannotOpen() : loaded) + QStringLiteral(": ")
            + w.fileProblem();
    return loaded + QStringLiteral(": ") + DriverFileName(file);
}

QString checksumText(std::uint16_t value)
{
    return HexConv(value, 4);
}

int check(Session& s, const QString& file)
{
    RecordedMessages quiet;
    Link idle(quiet);
    DriverWizard w(idle, quiet);
    const QString loaded = w.LoadDriverFile(file);
    if (loaded != drivertext::ok())
        return fail(s, loadFailure(w, loaded, file));
    const std::uint16_t stored = StoredChecksum(w.image());
    const std::uint16_t computed = CalcChecksum(w.image());
    w.ShowDriverImage(); // the grid, as the window shows it after Import, and Check
    const DriverView& v = w.view();

    s.out().field("file", "File", DriverFileName(file));
    s.out().object()["checksum"] = checksumText(computed);
    s.out().object()["stored_checksum"] = checksumText(stored);
    s.out().object()["checksum_good"] = stored == computed;
    s.out().line(QStringLiteral("Checksum: ") + checksumText(stored)
                 + (stored == computed ? QString()
                                       : QStringLiteral(" (") + drivertext::badChecksum() + QStringLiteral(", should be ")
                                             + checksumText(computed) + QStringLiteral(")")));
    int bad = 0;
    QJsonArray rows;
    for (int r = 0; r < driver::kRows; ++r) {
        const auto k = static_cast<std::size_t>(r);
        const ParRow& row = ParTable()[k];
        const bool good = v.LblPar[k].back == colour::kGood;
        bad += good ? 0 : 1;
        // A value is a number; an option register is a bit pattern shown in hex
        // and stays a hex text. The grid's own text is under "display".
        const QString& shown = v.TxtPar[k].text;
        const auto number = BoxValue(shown, false);
        const QJsonValue value = HexRow(r) ? QJsonValue(shown)
                                 : number  ? QJsonValue(static_cast<qint64>(*number))
                                           : QJsonValue(QJsonValue::Null);
        rows.append(QJsonObject{{"row", r},
                                {"label", row.shortLabel},
                                {"name", row.name},
                                {"value", value},
                                {"check", v.LblPar[k].text},
                                {"good", good},
                                {"display", QJsonObject{{"value", shown}}}});
        s.out().line(row.shortLabel.leftJustified(7) + QLatin1Char(' ') + row.name.leftJustified(18)
                     + v.TxtPar[k].text.rightJustified(4) + QStringLiteral("  ") + v.LblPar[k].text);
    }
    s.out().object()["rows"] = rows;
    const std::array<const char*, 2> keys{"temp_comp", "linearization"};
    const std::array<const char*, 2> titles{"Temp Comp", "Linearization"};
    for (std::size_t g = 0; g < 2; ++g) {
        const bool good = v.LblGraph[g].back == colour::kGood;
        bad += good ? 0 : 1;
        s.out().object()[QLatin1String(keys[g])] = QJsonObject{{"status", v.LblGraph[g].text}, {"good", good}};
        s.out().line(QLatin1String(titles[g]) + QStringLiteral(": ") + v.LblGraph[g].text);
    }
    const bool whole = w.fileCoverage().complete();
    s.out().object()["complete"] = whole;
    if (!whole) {
        s.out().object()["missing"] = MissingText(w.fileCoverage());
        s.out().line(QStringLiteral("Incomplete: no data for ") + MissingText(w.fileCoverage()));
    }
    if (bad == 0 && stored == computed && whole) {
        s.out().object()["status"] = drivertext::ok();
        return kSuccess;
    }
    s.out().flush();
    QString why = QStringLiteral("Check: %1 bad").arg(bad);
    if (stored != computed)
        why += QStringLiteral(", ") + drivertext::badChecksum();
    if (!whole)
        why += QStringLiteral(", incomplete (no data for ") + MissingText(w.fileCoverage()) + QLatin1Char(')');
    return fail(s, why);
}

// A driver file fit to install: whole, with a good checksum (--yes corrects a
// bad one) and passing the wizard's Check (--ignore-check installs it anyway,
// saying what is wrong). Empty when it is; otherwise why not.
QString installable(Session& s, DriverWizard& w, const QString& file, bool ignoreCheck)
{
    const QString loaded = w.LoadDriverFile(file);
    if (loaded != drivertext::ok())
        return loadFailure(w, loaded, file);
    const QString name = DriverFileName(file);
    // A file cut short at a record boundary reads without fault; its missing
    // bytes would go into the detector as 0xFF.
    if (!w.fileCoverage().complete())
        return IncompleteText(file, w.fileCoverage()) + QStringLiteral("; nothing installed");
    if (StoredChecksum(w.image()) != CalcChecksum(w.image())) {
        if (!s.options().yes)
            return drivertext::badChecksum() + QStringLiteral(" in ") + name
                + QStringLiteral(" (--yes installs it with the checksum corrected)");
        w.UpdateChecksum();
    }
    QStringList findings;
    QJsonArray json;
    for (const CheckFinding& f : CheckImage(w.image())) {
        findings << f.text;
        json.append(f.text);
    }
    if (findings.isEmpty())
        return QString();
    if (!ignoreCheck)
        return QStringLiteral("Check: ") + findings.join(QStringLiteral(", ")) + QStringLiteral(" in ") + name
            + QStringLiteral("; nothing installed (--ignore-check installs it anyway)");
    s.out().object()["check"] = json;
    complain(QStringLiteral("Installing despite Check: ") + findings.join(QStringLiteral(", ")));
    return QString();
}

// Runs one transfer (a read or an install) on the identified device: the
// identification and the transfer are one hold of the line, with a progress
// line on a terminal. Leaving the wizard takes the device out of programming
// mode; so does the CLI, and a device that stays in it fails the command
// whatever it did before. -1 when all went well, else the exit status after
// the failure has been reported.
int runTransfer(Session& s, DriverWizard& w, bool install)
{
    if (!s.link().portOpen() && !s.openDevice())
        return kFailed; // openDevice reports its own failure
    auto held = s.link().tryBegin();
    if (QString reason; !identify(s, reason))
        return fail(s, reason);
    TerminalProgress bar;
    w.progress = [&bar](const QString& text, int done, int total) { bar.update(text, done, total); };
    const QString result = install ? w.InstallDriver() : w.ReadDriver();
    const bool left = w.god().LeaveProgrammingMode();
    bar.finish();
    if (result != drivertext::ok())
        return transferFailed(s, w);
    if (!left)
        return fail(s, GodProtocol::stillProgrammingText() + QStringLiteral(" (the transfer itself was complete)"));
    return -1;
}

int installDriver(Session& s, const QString& file, bool ignoreCheck)
{
    RecordedMessages quiet;
    DriverWizard w(s.link(), quiet);
    // Everything about the file is settled before the device is touched.
    if (const QString why = installable(s, w, file, ignoreCheck); !why.isEmpty())
        return fail(s, why);
    s.out().field("checksum", "Checksum", checksumText(StoredChecksum(w.image())));

    if (const int code = runTransfer(s, w, true); code >= 0)
        return code;
    if (const QString pn = partNumber(s); !pn.isEmpty())
        s.out().field("part_number", "Part number", pn);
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
    if (const int code = runTransfer(s, w, false); code >= 0)
        return code;

    const std::uint16_t stored = StoredChecksum(w.image());
    const bool good = stored == CalcChecksum(w.image());
    s.out().field("checksum", "Checksum", checksumText(stored));
    s.out().object()["checksum_good"] = good;
    s.out().object()["reads"] = w.readsTaken();
    // A bad checksum is kept only when two reads agreed on every byte.
    if (!good)
        complain(drivertext::badChecksum()
                 + QStringLiteral(" (read %1 times, the same twice: the file holds the device's bytes as they are)")
                       .arg(w.readsTaken()));
    const QString saved = SaveDriverFile(file, w.image(), s.messages());
    if (saved.isEmpty())
        return fail(s, DriverFileName(file) + QStringLiteral(" exists; not overwritten (--yes overwrites it)"));
    if (saved != drivertext::ok())
        return fail(s, saved.split(QLatin1Char('\n')).join(QStringLiteral(": ")));
    s.out().field("file", "File", DriverFileName(file));
    s.out().object()["status"] = drivertext::ok();
    s.out().line(drivertext::ok());
    return kSuccess;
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
    if (t.error == QLatin1String("Illegal output step value"))
        return usageError(QStringLiteral("lintable --step %1: %2 (%3 to %4)")
                              .arg(stepText, t.error)
                              .arg(lingen::kStepMin)
                              .arg(lingen::kStepMax));
    if (!t.error.isEmpty())
        return usageError(QStringLiteral("lintable: ") + t.error);
    if (const auto fault = FirstByteFault(t))
        return usageError(byteFaultText(*fault, stepText, args.positional));

    QJsonArray lines;
    for (const QString& line : t.text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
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
