#pragma once

#include "link/ViewTypes.h"
#include "logger/EntryText.h"

#include <QString>

#include <array>

namespace orvant {

class Logger;

// An entry box as the logger window shows it.
struct EntryBox {
    QString text;
    bool enabled = true;
    Rgb back = colour::kWhite;
    bool operator==(const EntryBox&) const = default;
};

// What the logger window's option and trigger frames show, named after their
// controls (option arrays as the index of the selected option).
struct LoggerFormView {
    // --- "Capture Options" -----------------------------------------------------
    int CmbLoggerSRate = 0;
    int CmbLoggerCRate = 0;
    Rgb rateBack = colour::kWhite; // both lists: light yellow when capturing more often than sampling
    int OptBufType = 0;
    EntryBox TxtTailSize{QString(), false, colour::kGrey};
    EntryBox TxtTrigHold;
    int OptTrigMode = 0;

    // --- "Internal Triggers" ---------------------------------------------------
    // The level triggers: option 0 "<", 1 ">"; the box of the selected option
    // holds the level, the other is empty and disabled.
    int OptTrigR = 0;
    std::array<EntryBox, 2> TxtTrigR{};
    int OptTrigS = 0;
    std::array<EntryBox, 2> TxtTrigS{};
    bool ChkTrigS = false;
    int OptTrigT = 0;
    std::array<EntryBox, 2> TxtTrigT{};
    int OptTrigL = 0; // state trigger
    int OptTrigM = 0; // memory trigger
    std::array<EntryBox, 2> TxtTrigD{}; // 0 date, 1 time

    // --- "External Triggers": channels A, B, C ---------------------------------
    struct ChannelView {
        int OptCh = 2;   // 0 "Output", 1 "TTL In", 2 "A/D In"
        int OptTrig = 2; // 0 "Low", 1 "High", 2 "<", 3 ">"
        std::array<bool, 4> OptTrigEnabled{false, false, true, true};
        // The level in the box of the direction (0 below, 1 above), enabled while
        // the channel is an analog input.
        std::array<EntryBox, 2> TxtTrig{};
    };
    std::array<ChannelView, 3> channel{};

    // --- "Trigger Selection": rows capture, channel A, B, C; columns D .. C ----
    std::array<std::array<EntryBox, kLogicSources>, kLogicRows> logic{};
};

// The logic behind the logger window's option and trigger frames. It fills the
// view from the logger's working copy of the parameter block, and each handler
// changes the field its control stands for in the working copy and queues the
// write of the changed bytes. While the view is being filled (the updating flag)
// the handlers do nothing.
class LoggerForm {
public:
    explicit LoggerForm(Logger& logger) : logger_(logger) {}

    LoggerFormView& view() { return view_; }
    const LoggerFormView& view() const { return view_; }
    bool updating() const { return updating_; }

    // Fills every frame from the working copy.
    void ShowAll();
    void ShowOptions();
    void ShowInternalTriggers();
    void ShowExternalTriggers();
    void ShowTriggerLogic();

    // The level triggers of the internal-trigger frame.
    enum class Level { R, S, T };

    // --- handlers (the user's clicks and edits) ---------------------------------
    void CmbLoggerRate_Click(bool capture, int index);
    void OptBufType_Click(int index);
    void TxtTailSize_Change(const QString& text);
    void TxtTrigHold_Change(const QString& text);
    void OptTrigMode_Click(int index);

    void OptTrig_Click(Level which, int index);
    void TxtTrig_Change(Level which, int box, const QString& text);
    void ChkTrigS_Click(bool ticked);
    void OptTrigL_Click(int index);
    void OptTrigM_Click(int index);
    void TxtTrigD_Change(int box, const QString& text);

    void OptCh_Click(int channel, int index);
    void OptTrigCh_Click(int channel, int index);
    void TxtTrigCh_Change(int channel, int box, const QString& text);

    void TxtAct_Change(int row, int source, const QString& text);

private:
    struct Updating;
    void showLevel(Level which);
    void showChannel(int channel);
    void updateRateColours();
    // Queues one pair; when the queue refuses it, the working copy and the
    // controls go back to what the logger holds and what is still queued.
    void queue(int offset, int size, bool resetAfter = false);
    void queueLogic(int row);
    void resync();

    Logger& logger_;
    LoggerFormView view_;
    bool updating_ = false;
};

} // namespace orvant
