#pragma once

#include "link/ViewTypes.h"

#include <QString>

#include <array>

namespace orvant {

// Everything the logger's controls show, named after them: the main window's
// logger panel, and the logger window's access, status and output controls. The
// windows copy it into their widgets. Its texts are made from the logger's
// values (Logger::report(), lastAccess()).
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

} // namespace orvant
