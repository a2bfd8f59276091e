#pragma once

#include "device/DeviceView.h"
#include "logger/LoggerLink.h"
#include "logger/LoggerRecord.h"
#include "logger/ParamBlock.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace orvant {

class Link;
class Messages;
struct PendingCommands;
class DataFile;

// Everything the logger's controls show, named after them: the main window's
// logger panel, and the logger window's access, status and output controls. The
// windows copy it into their widgets; orvant-cli prints the same texts.
struct LoggerView {
    // --- the main window's logger panel ---------------------------------------
    Label LblLoggerSts{QString(), colour::kLive}; // "Active", "Suspended" or "??"
    QString LblClock;                          // the logger's clock ("5/7/05 01:08:22 PM" or "??")
    Rgb LblClockBack = colour::kLive;          // light red for a moment when setting the clock failed
    QString LblLogVer;                         // "2.1.3" or "??"
    QString LblLogMem;                         // "32K" or "??"
    bool CmdLoggerEnabled = true;              // "Log View": off while connecting and when no logger answers
    bool TmrBlink = false;                     // the window starts TmrBlink, which calls TmrBlink_Timer
    std::array<bool, 6> CmdLogMenuEnabled{true, true, true, true, true, true};

    // --- the logger window: access frame ----------------------------------------
    std::array<QString, 7> CmdAccess{QStringLiteral("Erase Memory"),   QStringLiteral("Download"),
                                     QStringLiteral("Soft Reset"),     QStringLiteral("Sync Clocks"),
                                     QStringLiteral("Pause"),          QStringLiteral("Stop Operation"),
                                     QStringLiteral("Restore Defaults")};
    std::array<bool, 7> CmdAccessEnabled{true, true, true, true, true, true, true};
    Label LblAccessSts{QString(), colour::kLive};
    bool ChkPromptEnabled = true;
    bool ChkFastEraseEnabled = true;
    bool CmdStatusRefreshEnabled = true;

    // Output options.
    QString TxtLoggerFile = QStringLiteral("AXLoggerData.txt");
    QString TxtLFDelimiter = QStringLiteral(",");
    int OptFileMode = 0; // 0 new file, 1 append
    std::array<bool, 6> ChkLoggerFile{true, true, true, true, true, true};
    bool ChkFastErase = false;
    bool ChkPrompt = false; // "No prompts"
    bool outputOptionsEnabled = true;

    // --- the logger window: status frame (index as LblStatus(k); 4 unused) --------
    std::array<Label, 12> LblStatus{};

    // --- the debug window ------------------------------------------------------------
    QString LblLPB;                        // the parameter-block dump
    std::array<bool, 11> ChkCacheLog{};    // registers to read after each status refresh
    std::array<QString, 11> LblLogReg;     // their values ("ERR" when a read failed)
    QString LblLogMCURD;
    QString LblDumpRec;
    std::array<QString, 5> LblDebugStatus; // Curcnt, Lrec, Frec, StEndDiff, NextCapDiff
};

// The logger controller's working registers as the debug window shows them.
struct LoggerRegister {
    const char* name;
    int address;
    int bytes;
    enum Shown { Decimal, Hex, Time } shown;
};
extern const std::array<LoggerRegister, 11> kLoggerRegisters;

// A record's first eight bytes.
struct RecordHeader {
    int cells = 0;
    PackedDT start{};
    int interval = 0;
};

// What ReadLoggerStatus finds.
struct LoggerStatus {
    int bufferType = 0; // LPB(0) AND 3
    bool full = false;
    bool triggered = false;
    int lastRecord = 0;
    int current = 0;
    int currentCells = 0;
    long samples = 0;
    double memoryAvailable = 100.0;
    int first = 0; // first and last record to download, in memory order
    int last = 0;
    RecordHeader firstHeader; // read when there are samples
    RecordHeader lastHeader;
    int unsettled = -1; // a record whose header never read the same twice (the status failed)
    // first..last hold data. Records with a bad cell count count no samples, so
    // there may be records to download (and report) with samples 0.
    bool hasRecords = false;
    // The records first..last in ring order.
    int recordCount() const { return hasRecords ? (last - first + lastRecord + 1) % (lastRecord + 1) + 1 : 0; }
};

// The data logger as the program drives it: the main window's side (connection,
// parameter-block mirror and write queue, clock, status refresh, the request
// service of the polling tick) and the logic of the logger window's long
// operations (status, download, erase, restore, reset).
//
// Conventions: operations named like the window's private operations return
// true when they failed. Everything runs on the caller's thread and expects the
// caller to hold the line: the polling tick does (the hooks of the Detector call
// in here), and orvant-cli takes it for the whole command.
//
// Driving it from a window: button handlers call the *_Click operations and
// GetControl, which only record a request; the next polling tick carries it out
// (ServiceLoggerRequests and the pending services). After every tick and from the
// progress callback the window copies view() into its controls.
class Logger {
public:
    Logger(Link& link, Messages& messages, PendingCommands& pending);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    LoggerView& view() { return view_; }
    const LoggerView& view() const { return view_; }
    LoggerLink& io() { return io_; }

    // A step of a long operation: the text it shows and how far it has got. The
    // operation's last step has a total of 0: it has ended.
    struct Progress {
        QString text;
        long done = 0;
        long total = 0;
    };
    std::function<void(const Progress&)> progress;

    // What the windows built on this logic hook in. All may be empty.
    struct WindowHooks {
        std::function<void()> showControls;    // refill option and trigger frames from LPB()
        std::function<void()> DebugDumpLPB;    // after each parameter-block write
        std::function<void()> DebugUpdateRegs; // after each status refresh while the debug window shows
        std::function<bool()> debugVisible;
        std::function<void()> changed;         // the view changed in the middle of an operation
    };
    WindowHooks windowHooks;

    // The computer's clock (tests set their own).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    // Pending-command numbers of the logger services.
    enum Pending { kClockSet = 15, kLPBWrite = 16, kRamRead = 17, kPause = 18, kRecordDump = 19 };
    // Logger request numbers (GetControl).
    enum Request { kUserReset = 1, kDownload = 2, kErase = 3, kRefreshStatus = 4, kRestore = 5 };

    // ===== the main window's side =================================================
    bool LoggerPresent() const { return present_; }
    // The main window's Refresh: connect again on the following ticks.
    void forgetConnection() { present_ = false; }
    // Connect, then fill the working copy (InitControls).
    void InitLogger();
    // True when no logger answered (or its block or status could not be read).
    bool ConnectLogger();
    bool ReadLoggerLPB();
    void RefreshLoggerStatus();
    void TmrBlink_Timer();

    // The logger window was closed: the next logger menu click initialises it again.
    void LoggerUnloaded() { windowUnloaded_ = true; }
    bool windowUnloaded() const { return windowUnloaded_; }
    void clearWindowUnloaded() { windowUnloaded_ = false; }

    // Requests from the logger window, carried out one per tick (lowest first).
    void GetControl(int index, int value);
    bool ChkControlRequest(int index) const;
    void ServiceLoggerRequests();

    // The parameter-block mirror (as the logger holds it, as far as we know).
    const ParamBlock& mirror() const { return mirror_; }
    bool TransferLoggerPars(ParamBlock& out) const
    {
        out = mirror_;
        return present_;
    }

    // Writes two bytes now and, inside the block, updates the mirror.
    bool WriteLoggerLPB(int address, int data1, int data2);

    // The write queue of 32 slots; writes are made in the order they were queued.
    // True when refused: an address whose pair is not inside the block, or a full
    // queue ("Write buffer overflow").
    bool WriteLPB(int address, int data1, int data2, bool resetAfter);
    bool LPBWritePending() const;
    void ServiceLPBWrites();
    // Failed slots: counted, then freed.
    int ChkWriteLPB();
    static constexpr int kQueueSlots = 32;
    struct QueueSlot {
        int state = 0; // 0 free, 1 waiting, 2 failed
        int address = 0;
        int data1 = 0;
        int data2 = 0;
        bool resetAfter = false;
        long order = 0; // when it was queued
    };
    const std::array<QueueSlot, kQueueSlots + 1>& queue() const { return queue_; } // 1..32

    void SyncLoggerClock();
    bool ServiceLoggerClock(); // true when setting the clock failed
    void UserPauseLogger();
    void ServiceLoggerPause(int what); // 1 suspend, 2 resume
    void DebugLoggerMUCRD(int address);
    void ServiceLoggerRAMRead(int address);
    // Refused (true) for a record below 0 or beyond LastRecord.
    bool ReqDebugRecDump(int record);
    void ServiceRecordDump(int record);
    // The dump text of 64 record bytes read at `address`.
    static QString RecordDumpText(int address, const RecordBytes& bytes);
    // Runs the logger's pending service `flag` (15..19) with its argument.
    void ServicePending(int flag, int argument);

    // ===== the logger window's side ================================================
    // The working copy of the parameter block that the window edits.
    ParamBlock& LPB() { return working_; }
    const ParamBlock& LPB() const { return working_; }
    void InitControls();
    // The working copy becomes what the logger holds plus the writes still
    // queued: after a write failed or was refused, the controls show the truth.
    void resyncWorkingCopy();
    // Queues the write of a changed field (pairs of bytes; one pair per call).
    bool QueueLPBWrite(int offset, int size, bool resetAfter);
    // Stores a field in the working copy and writes it now.
    bool WriteLoggerParam(int size, int offset, long value);

    // The last record number from the memory size label: 510 for "32K"; 0 when
    // the size is unknown or too small.
    int LastRecord() const;
    // A record number typed or passed in: a decimal number from 0 to LastRecord,
    // else nothing.
    std::optional<int> recordNumber(const QString& text) const;

    void CmdAccess_Click(int index);
    void ReqStatusRefresh();
    void RefreshStatus();
    void ShowTriggerStatus();
    void ShowLoggerBufferStatus();
    bool ReadLoggerStatus(LoggerStatus& status);
    // A word read has no check of its own: the header counts when two reads in a
    // row give the same four words (a failed or differing read uses up one of
    // kRecordAttempts).
    bool ReadRecordHeader(int record, RecordHeader& header);
    // "Unable to access logger." and, when it is known, why the last status read
    // failed.
    QString unableToAccessText() const;

    // The long operations. Each clears a stop request as it starts and checks it
    // between records; the result is also in LblAccessSts and lastAccess().
    void DownloadLogData();
    bool downloading() const { return downloading_; }
    // The logger window closes: a running download ends after the record in
    // hand, without asking, its file handled as for a stopped download.
    void abortDownload();
    void EraseLogData();
    void RestoreLogger();
    void UserResetLogger();
    // `cells` (when given) receives the record's cell count as its pages hold it.
    bool DownloadRecord(int record, long& sampleNumber, DataFile* file, bool& writeFailed, int* cells = nullptr);

    // The debug window: reads the ticked registers (view().ChkCacheLog) into
    // view().LblLogReg; a register whose read fails shows "ERR".
    void DebugUpdateRegs();
    // "Dump record" with the text of TxtDumpRec: refused (true, and "Bad record
    // number" at once) unless it is a record number up to LastRecord.
    bool CmdDebugDump_Click(const QString& text);
    // "MCU RD" with the text of TxtLogMCURD: refused (true) unless it is a
    // hexadecimal address; the byte arrives in LblLogMCURD on the next tick.
    bool CmdLogRamRead_Click(const QString& text);

    bool PauseForAccess();
    bool ResumeAfterAccess();
    void FinishAccess();
    void EnableAccess(bool enabled);
    void ShowAccessError(const QString& text);
    void ClearAccessStatus();

    struct AccessResult {
        bool ok = false;            // did what was asked, completely
        bool interrupted = false;   // ended by a stop request
        bool leftSuspended = false; // the logger's state read back after the operation
        bool stateKnown = true;     // false: that read failed (leftSuspended is then true: it may be)
        QList<int> skipped;         // records that could not be read or erased
        QList<int> badRecords;      // records downloaded with a cell count of 0 or above 14
        QString text;               // the final status text
        QString dataFile;           // a download that completed: the file it wrote
    };
    const AccessResult& lastAccess() const { return result_; }

    static constexpr int kRecordAttempts = 4;
    static constexpr int kConnectTries = 3;
    static constexpr int kBlockRereads = 5; // extra connect rounds for a failing block read

private:
    void setAccessStatus(const QString& text, Rgb back = colour::kLive);
    void report(const QString& text, long done, long total);
    void changed();
    void showResult(bool ok, const QString& text, Rgb back = colour::kLive);
    void setStatusLabel(int k, const QString& text, Rgb back);
    void showDebugStatus(const LoggerStatus* st, const std::optional<QDateTime>& lastCapture);
    bool debugVisible() const { return windowHooks.debugVisible && windowHooks.debugVisible(); }
    bool readControllerWord(int address, int& value);
    bool readHeaderOnce(int record, std::array<int, 4>& words);
    bool readHeaderChecked(int record, RecordHeader& header, bool& unsettled);
    // first, last and samples, from the buffer type, the current record and headers.
    bool readLoggerRange(LoggerStatus& st, const std::function<bool(int, RecordHeader&)>& headerOf);
    QString memorySizeReason() const;
    // Reads the logger's status byte into the result: the state it is left in.
    void readBackState();
    struct DownloadRun {
        long read = 0;    // records read or skipped
        long samples = 0; // sample lines written
        bool cancelled = false;
        bool writeFailed = false;
    };
    DownloadRun downloadRecords(const LoggerStatus& st, DataFile& file);
    bool stopDownloadNow();
    // Ends the data file and gives the final text; ok when every sample is in it.
    QString downloadText(const LoggerStatus& st, const DownloadRun& run, DataFile& file, bool& ok);

    Link& link_;
    Messages& messages_;
    PendingCommands& pending_;
    LoggerLink io_;
    LoggerView view_;
    ParamBlock mirror_;
    ParamBlock working_;
    bool present_ = false;
    std::array<QueueSlot, kQueueSlots + 1> queue_{};
    long queued_ = 0;
    std::array<int, 11> requestActive_{};
    bool suspendedByAccess_ = false;
    bool downloading_ = false;
    bool abortDownload_ = false;
    bool windowUnloaded_ = false;
    std::optional<QDateTime> nextCapture_; // found by the last ShowTriggerStatus
    // What failed when the memory size was read at connect time.
    enum class SizeRead { Read, NoPointer, NoSizeByte } sizeRead_ = SizeRead::Read;
    QString statusReason_; // why the last ReadLoggerStatus failed, when known
    AccessResult result_;
};

} // namespace orvant
