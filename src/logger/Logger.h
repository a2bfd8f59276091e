#pragma once

#include "link/ViewTypes.h"
#include "logger/AccessResult.h"
#include "logger/LoggerConfig.h"
#include "logger/LoggerLink.h"
#include "logger/LoggerRecord.h"
#include "logger/LoggerReport.h"
#include "logger/LoggerStatus.h"
#include "logger/LoggerView.h"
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
//
// What it reads is kept as values in report() and lastAccess(); the view's
// texts are made from them (showPanel, showStatusFrame).
//
// Where the members live: Logger.cpp the connection, the panel's refresh, the
// requests and pending services, the parameter-block mirror and its queue, the
// clock and the debug reads; LoggerStatusFrame.cpp the status frame (buffer
// status, record headers, triggers) and the debug registers;
// LoggerOperations.cpp the working copy, the access frame and the long
// operations (download, erase, restore, reset).
class Logger {
public:
    Logger(Link& link, Messages& messages, PendingCommands& pending);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    LoggerView& view() { return view_; }
    const LoggerView& view() const { return view_; }
    LoggerLink& io() { return io_; }
    // What the logger told the panel and the status frame, as values.
    const LoggerReport& report() const { return report_; }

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
    // The output options the window's access frame holds.
    LoggerOutputOptions outputOptions() const;
    void setOutputOptions(const LoggerOutputOptions& options);
    // The long operations with their arguments, for a caller without the
    // window's controls: the download into `options`' file with its columns;
    // the erase of every record or (fast) of the first; the restore, asking
    // first unless `noPrompts`; the reset.
    [[nodiscard]] const AccessResult& download(const LoggerOutputOptions& options);
    [[nodiscard]] const AccessResult& erase(bool fast);
    [[nodiscard]] const AccessResult& restore(bool noPrompts);
    [[nodiscard]] const AccessResult& reset();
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

    const AccessResult& lastAccess() const { return result_; }

    static constexpr int kRecordAttempts = 4;
    static constexpr int kConnectTries = 3;
    static constexpr int kBlockRereads = 5; // extra connect rounds for a failing block read

private:
    void setAccessStatus(const QString& text, Rgb back = colour::kLive);
    void report(const QString& text, long done, long total);
    void changed();
    // The view's panel labels and status frame from report_ (the one place
    // their texts are made).
    void showPanel();
    void showStatusFrame();
    // The end of a long operation: its outcome, the state read back, the access
    // controls and the output options enabled again, the progress ended.
    void logOperation();
    void finishOperation(AccessOutcome outcome);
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
        bool stopped = false; // cancelled by a stop request
        bool writeFailed = false;
    };
    DownloadRun downloadRecords(const LoggerStatus& st, DataFile& file);
    bool stopDownloadNow();
    // Ends the data file and gives the final text and the outcome (Done when
    // every sample is in it); counts what was done into the result.
    AccessOutcome endDownload(const LoggerStatus& st, const DownloadRun& run, DataFile& file, QString& text);

    Link& link_;
    QString serviceOperation_; // the service log's name of the operation running (erase, restore)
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
    LoggerReport report_;
};

} // namespace orvant
