// Every fault the line can throw at every byte of every transaction of each kind
// of operation, on the emulator over a virtual-time line.
//
// For each operation a clean run first records what the device holds afterwards
// and what the program shows. Then, for each output byte the device sends in that
// operation (echo, acknowledgement or reply), the byte is dropped, corrupted or
// delayed past the time-out; each acknowledgement is also answered with the
// wrong position; and the device goes silent from each byte the program sends.
// Every run is judged:
//  - a failure must be reported as the program reports it ("Error during read",
//    "Comms. error", ...), and a success must show exactly the clean run's values;
//  - no value may be shown or stored as good unless it is the device's;
//  - the device may hold only what the clean run wrote there (a write cut short
//    is fine, a byte written elsewhere or with another value is not);
//  - afterwards, with the line clean, the next transaction reads the right value
//    and the operation succeeds again.
// A corrupted reply byte of the programming protocol's word reads carries no
// check at all, so the program cannot tell it from a good one: such runs are
// counted apart as "unchecked", not hidden and not failed.

#include "VirtualLine.h"

#include "device/Detector.h"
#include "driver/DriverWizard.h"
#include "link/Link.h"
#include "link/Messages.h"
#include "logger/LoggerLink.h"
#include "program/Programmer.h"
#include "sim/SimLogger.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace orvant;
using reliability::VirtualLine;

namespace {

const SimTime kStart = SimTime{} + std::chrono::hours(24 * 400);

enum class Fault { Drop, Corrupt, Delay, WrongAck, Silent };

const char* faultName(Fault f)
{
    switch (f) {
    case Fault::Drop: return "drop";
    case Fault::Corrupt: return "corrupt";
    case Fault::Delay: return "delay";
    case Fault::WrongAck: return "wrong-ack";
    case Fault::Silent: return "silent";
    }
    return "?";
}

struct Injection {
    Fault fault = Fault::Drop;
    SimByteKind kind = SimByteKind::Any;
    int nth = 1; // the nth byte of that kind the device sends (silent: the nth byte it hears)
};

// One emulated detector on a virtual line, with every part of the program that
// talks to it.
struct Rig {
    explicit Rig(SimModel model)
        : device(model, kStart), logger(installSimLogger(device)), line(device, kStart), link(messages),
          detector(link), programmer(link), wizard(link, messages), loggerLink(link)
    {
        // Live registers and the logging engine hold still, so every value the
        // program reads has one right answer and every change is the program's.
        device.setLiveFrozen(true);
        logger->setSuspended(true);
        link.pacing = 0;
        link.setPort(&line);
        link.setPortName(QStringLiteral("COM1"), QStringLiteral("virtual"));
        link.OpenPort();
    }

    std::vector<std::uint8_t> state() const
    {
        std::vector<std::uint8_t> s;
        s.reserve(65536 + static_cast<std::size_t>(logger->memorySize()));
        for (int a = 0; a < 65536; ++a)
            s.push_back(device.peek(static_cast<std::uint16_t>(a)));
        for (int a = 0; a < logger->memorySize(); ++a)
            s.push_back(logger->memory(a));
        return s;
    }

    void arm(const Injection& in)
    {
        line.countFromHere();
        if (in.fault == Fault::Silent) {
            line.silentFromByte(in.nth);
            return;
        }
        const SimFaultAction action = in.fault == Fault::Drop      ? SimFaultAction::Drop
                                      : in.fault == Fault::Corrupt ? SimFaultAction::Corrupt
                                      : in.fault == Fault::Delay   ? SimFaultAction::Delay
                                                                   : SimFaultAction::WrongAck;
        device.addFault(SimFault::once(action, in.kind, in.nth));
    }
    void disarm()
    {
        device.clearFaults();
        device.setSilent(false);
        line.silentFromByte(0);
    }

    RecordedMessages messages;
    SimDevice device;
    std::shared_ptr<SimLogger> logger;
    VirtualLine line;
    Link link;
    Detector detector;
    Programmer programmer;
    DriverWizard wizard;
    LoggerLink loggerLink;
    std::array<std::uint8_t, 32> loggerPage{};
    bool loggerPageGood = false;
};

// What an operation said, and what it shows or keeps as the device's values.
using Shown = std::map<QString, QString>;
struct Outcome {
    bool failed = false;
    QString report;
};
struct Result {
    bool failed = false;
    QString report;
    Shown shown;
};

struct Row {
    const char* name;
    SimModel model;
    std::function<void(Rig&)> prepare; // clean steps before the fault is armed
    std::function<Outcome(Rig&)> act;
    std::function<Shown(const Rig&)> show;
    QStringList failureTexts; // how a failure may be reported
    bool uncheckedReplies = false;

    Result run(Rig& r) const
    {
        const Outcome o = act(r);
        return {o.failed, o.report, show ? show(r) : Shown{}};
    }
};

// --- the operations --------------------------------------------------------------

constexpr int kAllCaching = 2047;
constexpr int kAlarm = 2;
constexpr int kE2Mask = 6;

const QStringList kDeviceFailures = {QStringLiteral("Error during read"), QStringLiteral("Error during write")};
// "???": a sensor text marked as not read (see identification).
const QStringList kIdentifyFailures = kDeviceFailures + QStringList{QStringLiteral("???")};
const QStringList kProgFailures = {QStringLiteral("No device response"), QStringLiteral("Comms. error"),
                                   GodProtocol::stillProgrammingText()};
const QStringList kDriverFailures = {QStringLiteral("No device response"), QStringLiteral("Handshake error"),
                                     GodProtocol::stillProgrammingText()};
// The logger's line commands only say whether they worked; the operations above
// them turn that into their texts.
const QStringList kLoggerFailures = {QString()};

void identifyWithCaching(Rig& r, int caching)
{
    r.detector.setDataCaching(caching);
    ASSERT_FALSE(r.detector.IdentifyDevice());
}

Outcome identification(Rig& r)
{
    // Refresh first, so that a second run identifies again.
    r.detector.CmdRefresh_Click();
    if (r.detector.IdentifyDevice())
        return {true, r.detector.view().LblSts};
    // The Gorvane's sensor texts are the exception: a decoder whose read failed
    // leaves its default text ("???", "G??") and identification goes on. The
    // values it could not read are named, and orvant-cli fails on them.
    if (!r.detector.unreadValues().isEmpty())
        return {true, QStringLiteral("???")};
    return {false, r.detector.view().LblSts};
}

Shown identificationShown(const Rig& r)
{
    const DeviceView& v = r.detector.view();
    Shown out = {{"device", v.LblDevice},     {"version", v.LblVer},     {"code crc", v.LblFwCRC},
                 {"data crc", v.LBLCfgCRC},   {"comms res", v.LblSCIRes}, {"resolution", v.LblRes},
                 {"gas", v.LblGasCurve},      {"range", v.LblRange},      {"units", v.LblUnits},
                 {"part number", v.LblPN}};
    for (std::size_t k = 0; k < v.LblSet.size(); ++k)
        out[QStringLiteral("setting %1").arg(k)] = v.LblSet[k];
    for (std::size_t b = 0; b < 8; ++b) {
        out[QStringLiteral("c mask %1").arg(b)] = QString::number(v.ChkCFG[b].value);
        out[QStringLiteral("e1 mask %1").arg(b)] = QString::number(v.ChkEN1[b].value);
        out[QStringLiteral("e2 mask %1").arg(b)] = QString::number(v.ChkEN2[b].value);
    }
    return out;
}

// A polling tick, and whether it ran through.
Outcome tick(Rig& r)
{
    r.detector.TmrUpdate_Timer();
    // "busy" while requests were waiting, "Running" otherwise; anything else is a failure.
    const QString& sts = r.detector.view().LblSts;
    return {sts != QLatin1String("Running") && sts != QLatin1String("busy"), sts};
}

Shown liveShown(const Rig& r)
{
    const DeviceView& v = r.detector.view();
    const std::pair<const char*, const Label*> labels[] = {
        {"temperature", &v.LblTemp},   {"humidity", &v.LblRH}, {"raw", &v.LblRawSig},       {"comp", &v.LblCmpSig},
        {"trimpot", &v.LblPotSpan},    {"dac", &v.LblDACFB},   {"overexposure", &v.LblODF}, {"reading", &v.LblReading},
        {"concentration", &v.LblConc}, {"state", &v.LblState}, {"vtsa", &v.LblVTSA},        {"vis", &v.LblVIS}};
    Shown out;
    for (const auto& [name, label] : labels)
        out[QString::fromLatin1(name)] = label->text;
    return out;
}

// After a settings change the part number is built again; on the Gorvane that
// reads the sensor class and gas code, whose decoders mark what they could not
// read ("S?", "G??") and go on, as in identification.
Outcome afterSettingsChange(Rig& r, bool failed, qsizetype unreadBefore)
{
    if (failed)
        return {true, r.detector.view().LblSts};
    if (r.detector.unreadValues().size() > unreadBefore)
        return {true, QStringLiteral("???")};
    return {false, r.detector.view().LblSts};
}

Outcome alarmWrite(Rig& r)
{
    r.detector.view().TxtSet[kAlarm].text = QStringLiteral("12");
    const auto unread = r.detector.unreadValues().size();
    return afterSettingsChange(r, r.detector.DoSetCommand(kAlarm) != Detector::Outcome::Done, unread);
}

Shown alarmShown(const Rig& r)
{
    const DeviceView& v = r.detector.view();
    return {{"alarm", v.LblSet[kAlarm]}, {"data crc", v.LBLCfgCRC}, {"part number", v.LblPN}};
}

// A click on E2 mask box 3, served by the next tick as in the window.
Outcome e2MaskClick(Rig& r)
{
    r.detector.ChkEN2_Click(3, r.detector.view().ChkEN2[3].value == 0);
    const auto unread = r.detector.unreadValues().size();
    return afterSettingsChange(r, tick(r).failed, unread);
}

Shown e2MaskShown(const Rig& r)
{
    const DeviceView& v = r.detector.view();
    Shown out{{"e2 mask", v.LblSet[kE2Mask]}, {"data crc", v.LBLCfgCRC}, {"part number", v.LblPN}};
    for (std::size_t b = 0; b < 8; ++b)
        out[QStringLiteral("e2 box %1").arg(b)] = QString::number(v.ChkEN2[b].value);
    return out;
}

Outcome peek(Rig& r)
{
    r.detector.view().TxtRead.text = QStringLiteral("F605");
    const auto outcome = r.detector.DoReadCommand();
    return {outcome != Detector::Outcome::Done, r.detector.view().LblSts};
}

Shown peekShown(const Rig& r)
{
    return {{"peek", r.detector.view().LblRead}};
}

// Page 0 of the program window (EC00..EC3F).
constexpr int kProgFirst = 0;
constexpr int kProgLast = ProgramImage::kPageSize - 1;

void loadProgPage(Rig& r)
{
    for (int i = kProgFirst; i <= kProgLast; ++i)
        r.programmer.ImageBuffer.store(i, static_cast<std::uint8_t>(i * 37 + 11));
    r.programmer.RangeFrom = kProgFirst;
    r.programmer.RangeTo = kProgLast;
}

// orvant-cli takes the device out of programming mode after each command, and
// fails the command when the device does not confirm it.
Outcome leaving(GodProtocol& god, const Outcome& done)
{
    if (!god.LeaveProgrammingMode())
        return {true, GodProtocol::stillProgrammingText()};
    return done;
}

Outcome programPage(Rig& r)
{
    const QString report = r.programmer.ProgramDevice();
    return leaving(r.programmer.god(), {report != QLatin1String("Program done"), report});
}

void uploadRange(Rig& r)
{
    r.programmer.RangeFrom = kProgFirst;
    r.programmer.RangeTo = kProgLast;
}

Outcome uploadPage(Rig& r)
{
    const QString report = r.programmer.UploadDevice();
    return leaving(r.programmer.god(), {!report.startsWith(QLatin1String("Upload done")), report});
}

// Every word the upload kept stands in the image as the device's.
Shown uploadShown(const Rig& r)
{
    Shown out;
    for (int i = kProgFirst; i <= kProgLast; ++i)
        if (r.programmer.ImageBuffer[i].written)
            out[QStringLiteral("byte %1").arg(i)] = QString::number(r.programmer.ImageBuffer[i].data);
    return out;
}

Outcome driverRead(Rig& r)
{
    const QString report = r.wizard.ReadDriver();
    return leaving(r.wizard.god(), {report != QLatin1String("OK"), report});
}

Shown driverShown(const Rig& r)
{
    QString s;
    for (auto b : r.wizard.image())
        s += QString::number(b, 16) + QLatin1Char(' ');
    return {{"image", s}};
}

Outcome driverInstall(Rig& r)
{
    const QString report = r.wizard.InstallDriver();
    return leaving(r.wizard.god(), {report != QLatin1String("OK"), report});
}

constexpr int kLoggerPage = 64 * 3; // record 2

Outcome loggerPageRead(Rig& r)
{
    r.loggerPage.fill(0);
    r.loggerPageGood = !r.loggerLink.ReadLoggerPage(kLoggerPage, r.loggerPage.data());
    return {!r.loggerPageGood, QString()};
}

Shown loggerPageShown(const Rig& r)
{
    Shown out;
    if (r.loggerPageGood)
        for (std::size_t i = 0; i < r.loggerPage.size(); ++i)
            out[QStringLiteral("byte %1").arg(i)] = QString::number(r.loggerPage[i]);
    return out;
}

// The capture rates at 34 and 35 of the parameter block.
Outcome loggerPairWrite(Rig& r)
{
    return {r.loggerLink.WriteLogger(34, 0x05, 0x07), QString()};
}

std::vector<Row> rows()
{
    const auto identified = [](int caching) { return [caching](Rig& r) { identifyWithCaching(r, caching); }; };
    return {
        {"identify Axilon", SimModel::Axilon, {}, identification, identificationShown, kIdentifyFailures},
        {"identify Gorvane", SimModel::Gorvane, {}, identification, identificationShown, kIdentifyFailures},
        {"live tick Axilon", SimModel::Axilon, identified(kAllCaching), tick, liveShown, kDeviceFailures},
        {"live tick Gorvane", SimModel::Gorvane, identified(kAllCaching), tick, liveShown, kDeviceFailures},
        {"live tick Cyrilon", SimModel::Cyrilon, identified(kAllCaching), tick, liveShown, kDeviceFailures},
        {"alarm write", SimModel::Gorvane, identified(0), alarmWrite, alarmShown, kIdentifyFailures},
        {"E2 mask click", SimModel::Gorvane, identified(0), e2MaskClick, e2MaskShown, kIdentifyFailures},
        {"peek", SimModel::Gorvane, identified(0), peek, peekShown, kDeviceFailures},
        {"program page", SimModel::Gorvane, loadProgPage, programPage, {}, kProgFailures},
        {"upload page", SimModel::Gorvane, uploadRange, uploadPage, uploadShown, kProgFailures, true},
        {"driver read", SimModel::Gorvane, {}, driverRead, driverShown, kDriverFailures, true},
        {"driver install", SimModel::Gorvane, [](Rig& r) { r.wizard.ResetDriver(); }, driverInstall, {},
         kDriverFailures},
        {"logger page read", SimModel::Gorvane, {}, loggerPageRead, loggerPageShown, kLoggerFailures},
        {"logger pair write", SimModel::Gorvane, {}, loggerPairWrite, {}, kLoggerFailures},
    };
}

// --- judging a run ----------------------------------------------------------------------

enum Verdict { Reported, Tolerated, Unchecked, WrongValue, UnintendedWrite, NotRecovered, Misreported, kVerdicts };
const char* const kVerdictNames[kVerdicts] = {"reported", "tolerated", "unchecked", "wrong value",
                                              "unintended write", "not recovered", "misreported"};

struct Clean {
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
    Shown shownBefore;
    Result result;
    long written = 0;
    long taken = 0;
};

bool recovered(Rig& r, const Row& row)
{
    // The next transaction on a clean line reads the right value...
    int address = 0xFFFE;
    std::uint8_t value = 0;
    if (r.link.ReadLoc(address, value) != kOk || value != r.device.peek(0xFFFE))
        return false;
    // ...and the operation itself works again.
    return !row.act(r).failed;
}

struct Judged {
    Verdict verdict;
    QString detail;
};

// Where the device's state (its 64 KB memory, then the logger's record memory)
// runs on from `before` differently from a clean run.
struct Writes {
    long unintended = -1; // first location written that the clean run did not write so
    bool complete = true; // every location the clean run wrote holds its value
};

Writes compare(const Clean& clean, const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after)
{
    Writes w;
    for (std::size_t a = 0; a < after.size(); ++a) {
        const bool cleanWrote = clean.after[a] != clean.before[a];
        if (after[a] != before[a] && (!cleanWrote || after[a] != clean.after[a]) && w.unintended < 0)
            w.unintended = static_cast<long>(a);
        if (cleanWrote && after[a] != clean.after[a])
            w.complete = false;
    }
    return w;
}

// `value` is `clean` with one or more parts replaced by question marks.
bool marksUnread(const QString& value, const QString& clean)
{
    if (!value.contains(QLatin1Char('?')))
        return false;
    QString pattern;
    for (const QString& part : value.split(QRegularExpression(QStringLiteral("\\?+"))))
        pattern += QRegularExpression::escape(part) + QStringLiteral(".+");
    pattern.chop(2);
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(clean).hasMatch();
}

Judged judge(const Row& row, const Clean& clean, const Injection& in, Rig& r)
{
    // The emulated logger's records carry the time it was made, so each rig is
    // compared with its own starting state.
    const auto before = r.state();
    r.arm(in);
    const Result got = row.run(r);
    const auto after = r.state();
    r.disarm();

    const Writes w = compare(clean, before, after);
    if (w.unintended >= 0)
        return {UnintendedWrite, QStringLiteral("location %1 became %2 (was %3)")
                                     .arg(w.unintended)
                                     .arg(after[static_cast<std::size_t>(w.unintended)])
                                     .arg(before[static_cast<std::size_t>(w.unintended)])};
    if (!got.failed && !w.complete)
        return {Misreported, QStringLiteral("success reported, the device does not hold what a clean run wrote")};
    if (got.failed && !row.failureTexts.contains(got.report))
        return {Misreported, QStringLiteral("reported \"%1\"").arg(got.report)};

    bool unchecked = false;
    for (const auto& [name, value] : got.shown) {
        const auto good = clean.result.shown.find(name);
        if (good != clean.result.shown.end() && value == good->second)
            continue;
        // A failed run may leave a value as it was before, show it as not
        // written ("ERR"), or mark what it could not read with question marks
        // ("??", "???", the "G?" of a part number).
        const auto was = clean.shownBefore.find(name);
        const bool unchanged = was != clean.shownBefore.end() && value == was->second;
        const bool marked = good != clean.result.shown.end() && marksUnread(value, good->second);
        if (got.failed && (unchanged || marked || value == QLatin1String("ERR")))
            continue;
        if (row.uncheckedReplies && in.fault == Fault::Corrupt && in.kind == SimByteKind::Reply) {
            unchecked = true;
            continue;
        }
        return {WrongValue, QStringLiteral("%1 shows \"%2\", clean \"%3\"")
                                .arg(name, value, good != clean.result.shown.end() ? good->second : QString())};
    }
    if (!got.failed && got.shown.size() != clean.result.shown.size())
        return {WrongValue, QStringLiteral("success shows other values than a clean run")};

    if (!recovered(r, row))
        return {NotRecovered, QString()};
    if (unchecked)
        return {Unchecked, QString()};
    return {got.failed ? Reported : Tolerated, QString()};
}

std::vector<Injection> injections(const Clean& clean)
{
    // Every line byte the program sends is echoed and acknowledged; the rest of
    // what it received were replies.
    const long frames = clean.written;
    const long replies = clean.taken - 2 * clean.written;
    std::vector<Injection> out;
    for (Fault f : {Fault::Drop, Fault::Corrupt, Fault::Delay}) {
        for (long n = 1; n <= frames; ++n) {
            out.push_back({f, SimByteKind::Echo, static_cast<int>(n)});
            out.push_back({f, SimByteKind::Ack, static_cast<int>(n)});
        }
        for (long n = 1; n <= replies; ++n)
            out.push_back({f, SimByteKind::Reply, static_cast<int>(n)});
    }
    for (long n = 1; n <= frames; ++n) {
        out.push_back({Fault::WrongAck, SimByteKind::Ack, static_cast<int>(n)});
        out.push_back({Fault::Silent, SimByteKind::Any, static_cast<int>(n)});
    }
    return out;
}

using Tally = std::array<long, kVerdicts>;

void printTable(const std::vector<std::pair<QString, Tally>>& table)
{
    std::printf("\n%-20s %7s", "operation", "runs");
    for (const char* v : kVerdictNames)
        std::printf(" %9.9s", v);
    std::printf("\n");
    Tally total{};
    long totalRuns = 0;
    const auto line = [](const QString& name, long runs, const Tally& t) {
        std::printf("%-20s %7ld", qPrintable(name), runs);
        for (long n : t)
            std::printf(" %9ld", n);
        std::printf("\n");
    };
    for (const auto& [name, t] : table) {
        long runs = 0;
        for (std::size_t v = 0; v < t.size(); ++v) {
            runs += t[v];
            total[v] += t[v];
        }
        totalRuns += runs;
        line(name, runs, t);
    }
    line(QStringLiteral("total"), totalRuns, total);
    std::fflush(stdout);
}

} // namespace

TEST(FaultMatrix, EveryFaultAtEveryByteIsReportedAndRecovered)
{
    std::vector<std::pair<QString, Tally>> table;
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        Clean clean;
        {
            Rig r(row.model);
            if (row.prepare)
                row.prepare(r);
            clean.before = r.state();
            clean.shownBefore = row.show ? row.show(r) : Shown{};
            r.line.countFromHere();
            clean.result = row.run(r);
            ASSERT_FALSE(clean.result.failed) << "a clean run failed: " << qPrintable(clean.result.report);
            clean.after = r.state();
            clean.written = r.line.written();
            clean.taken = r.line.taken();
        }
        Tally tally{};
        int shownFindings = 0;
        for (const Injection& in : injections(clean)) {
            Rig r(row.model);
            if (row.prepare)
                row.prepare(r);
            const Judged j = judge(row, clean, in, r);
            ++tally[j.verdict];
            if (j.verdict >= WrongValue && shownFindings++ < 5)
                ADD_FAILURE() << row.name << ": " << faultName(in.fault) << " of "
                              << (in.kind == SimByteKind::Echo    ? "echo"
                                  : in.kind == SimByteKind::Ack   ? "ack"
                                  : in.kind == SimByteKind::Reply ? "reply"
                                                                  : "byte")
                              << " " << in.nth << ": " << kVerdictNames[j.verdict] << " " << qPrintable(j.detail);
        }
        EXPECT_EQ(tally[WrongValue] + tally[UnintendedWrite] + tally[NotRecovered] + tally[Misreported], 0);
        table.emplace_back(QString::fromLatin1(row.name), tally);
    }
    printTable(table);
}
