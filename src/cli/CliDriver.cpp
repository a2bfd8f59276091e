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
    if (detector.IdentifyDevice()) {
        reason = QStringLiteral("Identification failed: ") + s.failure(QStringLiteral("No device response"));
        return false;
    }
    if (const QString gap = identificationGap(detector); !gap.isEmpty()) {
        reason = gap;
        return false;
    }
    const DeviceView& v = detector.view();
    s.out().field("model", "Model", v.LblDevice);
    s.out().field("model_code", "Model code", detector.modelCodeNumber());
    s.out().field("version", "Version", v.LblVer);
    if (detector.modelCode() != model::kGorvane) {
        reason = QStringLiteral("The sensor driver wizard is not offered for this device: ") + v.LblDevice
            + QStringLiteral(" ") + v.LblVer + QStringLiteral(" (model code ") + QString::number(detector.modelCodeNumber())
            + QStringLiteral("). Only the ") + ModelCaption(model::kGorvane)
            + QStringLiteral("'s sensor driver is edited and installed.");
        return false;
    }
    if (!v.CmdGvDriverEnabled) {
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
    return detector.IdentifyDevice() ? QString() : detector.view().LblPN;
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

// A driver file that did not load: the wizard's message, then the file and,
// when it could not be opened, why.
QString loadFailure(const DriverWizard& w, const QString& loaded, const QString& file)
{
    if (loaded.startsWith(drivertext::cannotOpen()) && !w.fileProblem().isEmpty())
        return drivertext::cannotOpen() + QStringLiteral(": ") + w.fileProblem();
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
    if (bad == 0 && stored == computed) {
        s.out().object()["status"] = drivertext::ok();
        return kSuccess;
    }
    s.out().flush();
    QString why = QStringLiteral("Check: %1 bad").arg(bad);
    if (stored != computed)
        why += QStringLiteral(", ") + drivertext::badChecksum();
    return fail(s, why);
}

int readOrInstall(Session& s, bool install, const QString& file)
{
    RecordedMessages quiet;
    DriverWizard w(s.link(), quiet);
    if (install) {
        const QString loaded = w.LoadDriverFile(file);
        if (loaded != drivertext::ok())
            return fail(s, loadFailure(w, loaded, file));
        if (StoredChecksum(w.image()) != CalcChecksum(w.image())) {
            if (!s.options().yes)
                return fail(s, drivertext::badChecksum() + QStringLiteral(" in ") + DriverFileName(file)
                                   + QStringLiteral(" (--yes installs it with the checksum corrected)"));
            w.UpdateChecksum();
        }
        s.out().field("checksum", "Checksum", checksumText(StoredChecksum(w.image())));
    }

    // Nothing is read from the device that could not be saved.
    if (!install && !OutputFile::isStandardOutput(file) && QFileInfo::exists(DriverFileName(file)) && !s.options().yes)
        return fail(s, DriverFileName(file) + QStringLiteral(" exists; not overwritten (--yes overwrites it)"));

    // openDevice reports its own failure.
    if (!s.link().portOpen() && !s.openDevice())
        return kFailed;
    // Identification and the transfer are one hold of the line.
    auto held = s.link().tryBegin();
    QString reason;
    if (!identify(s, reason))
        return fail(s, reason);

    TerminalProgress bar;
    w.progress = [&bar](const QString& text, int done, int total) { bar.update(text, done, total); };
    const QString result = install ? w.InstallDriver() : w.ReadDriver();
    // Leaving the wizard takes the device out of programming mode; so does the CLI,
    // and a device that stays in it fails the command whatever it did before.
    const bool left = w.god().LeaveProgrammingMode();
    bar.finish();
    if (result != drivertext::ok())
        return transferFailed(s, w);
    if (!left)
        return fail(s, GodProtocol::stillProgrammingText() + QStringLiteral(" (the transfer itself was complete)"));

    if (install) {
        const QString pn = partNumber(s);
        if (!pn.isEmpty())
            s.out().field("part_number", "Part number", pn);
        s.out().object()["status"] = result;
        s.out().line(result);
        return kSuccess;
    }

    const std::uint16_t stored = StoredChecksum(w.image());
    const bool good = stored == CalcChecksum(w.image());
    s.out().field("checksum", "Checksum", checksumText(stored));
    s.out().object()["checksum_good"] = good;
    if (!good)
        complain(drivertext::badChecksum() + QStringLiteral(" (the file holds the device's bytes as they are)"));
    const QString saved = SaveDriverFile(file, w.image(), s.messages());
    if (saved.isEmpty())
        return fail(s, DriverFileName(file) + QStringLiteral(" exists; not overwritten (--yes overwrites it)"));
    if (saved != drivertext::ok())
        return fail(s, saved.split(QLatin1Char('\n')).join(QStringLiteral(": ")));
    s.out().field("file", "File", DriverFileName(file));
    s.out().object()["status"] = result;
    s.out().line(result);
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

} // namespace

int cmdDriver(Session& s, const Args& args)
{
    const QStringList& words = args.positional;
    if (words.isEmpty())
        return usageError(QStringLiteral("driver: an action is needed (read, install or check)"));
    const QString& action = words[0];
    if (action != QLatin1String("read") && action != QLatin1String("install") && action != QLatin1String("check"))
        return usageError(QStringLiteral("driver: unknown action ") + action);
    if (words.size() != 2)
        return usageError(QStringLiteral("driver ") + action + QStringLiteral(": one file name is needed"));
    if (action == QLatin1String("check"))
        return check(s, words[1]);
    return readOrInstall(s, action == QLatin1String("install"), words[1]);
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
    const LinTable t = GenerateTable(inputs);
    if (!t.error.isEmpty())
        return fail(s, t.error);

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
         QStringLiteral("  driver read OUT.pch       read the Gorvane's sensor driver into OUT.pch (needs the access code DP)\n"
                        "  driver install IN.pch     install the sensor driver IN.pch into the device (needs DP)\n"
                        "  driver check IN.pch       the driver's parameter table with the wizard's Check texts\n"),
         {},
         cmdDriver,
         false,
         [](const Args& args) { return args.positional.value(0) == QLatin1String("read"); }},
        {QStringLiteral("lintable"),
         QStringLiteral("  lintable --step S IN:CONC ...\n"
                        "                            linearisation table for up to 11 points (gross input:concentration)\n"),
         {{QStringLiteral("step"), QStringLiteral("S"), QStringLiteral("output step, 20 to 500")}},
         cmdLinTable},
    };
}

} // namespace orvant::cli
