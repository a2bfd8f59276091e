// The logger window's capture options and triggers over the working copy of the
// parameter block.
#include "logger/LoggerForm.h"

#include "logger/Logger.h"
#include "logger/ParamText.h"

#include <algorithm>

namespace orvant {

namespace {

// Maps channel number 0, 1 or 2 to that channel's field in the block. Callers check the number
// before indexing.
constexpr std::array<int, 3> kChannelOffsets{lpb::CIOA, lpb::CIOB, lpb::CIOC};

// Channel configuration bits (the first byte of CIOA, CIOB, CIOC).
constexpr int kOutput = 128; // set together with kTtl for an output
// Set alone, it marks a TTL input; with neither bit set, the channel is an analog input, as
// OptCh_Click writes them.
constexpr int kTtl = 64;
constexpr int kAbove = 32;   // TTL high / analog above the level

// Zero-pads to at least width digits, e.g. digits(7, 3) gives "007". A wider value keeps all its
// digits.
QString digits(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Invalid text always warns, even in a disabled box. Valid text is white when enabled and grey
// when not.
EntryBox entryFor(bool valid, bool enabled, const QString& text)
{
    return {text, enabled, valid ? (enabled ? colour::kWhite : colour::kGrey) : colour::kWarning};
}

} // namespace

// Sets the flag for its lifetime and then restores the earlier value rather than clearing it.
// Nested guards, such as ShowAll over ShowOptions, therefore keep updating_ set until the
// outermost one ends. Every handler returns early while the flag is set, so filling the view never
// writes back to the block.
struct LoggerForm::Updating {
    explicit Updating(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~Updating() { flag_ = was_; }
    bool& flag_;
    bool was_;
};

// ---------------------------------------------------------------------------
// Filling from the block

void LoggerForm::ShowAll()
{
    Updating u(updating_);
    ShowOptions();
    ShowExternalTriggers();
    ShowInternalTriggers();
    ShowTriggerLogic();
}

void LoggerForm::ShowOptions()
{
    Updating u(updating_);
    const ParamBlock& b = logger_.LPB();
    // A stored buffer type of 3 is shown as linear, because the option group has only three
    // choices.
    const int type = b.bufferType() == 3 ? lpb::kLinear : b.bufferType();
    view_.OptBufType = type;
    view_.TxtTailSize = type == lpb::kTail ? EntryBox{digits(b[lpb::TSZ], 2), true, colour::kWhite}
                                           : EntryBox{QString(), false, colour::kGrey};
    // Bit 4 of FLG is the trigger mode, the same bit OptTrigMode_Click sets and clears.
    view_.OptTrigMode = b.LPBTestMask(lpb::FLG, 4) ? 1 : 0;
    view_.CmbLoggerSRate = RateIndex(b.LPBWord(lpb::SMR));
    view_.CmbLoggerCRate = RateIndex(b.LPBWord(lpb::CPR));
    // Runs after both rate indices are set, so the warning compares the pair just read.
    updateRateColours();
    view_.TxtTrigHold = {digits(b[lpb::THT], 3), true, colour::kWhite};
}

void LoggerForm::updateRateColours()
{
    // Capturing more often than sampling repeats samples: both lists warn.
    view_.rateBack = view_.CmbLoggerCRate < view_.CmbLoggerSRate ? colour::kWarning : colour::kWhite;
}

void LoggerForm::showLevel(Level which)
{
    const ParamBlock& b = logger_.LPB();
    // Temperature has its own decoder; R and S are both words, read from RU and SIG.
    const LevelTrigger t = which == Level::T ? TemperatureTrigger(b) : WordTrigger(b, which == Level::R ? lpb::RU : lpb::SIG);
    const int index = t.above ? 1 : 0;
    int& option = which == Level::R ? view_.OptTrigR : which == Level::S ? view_.OptTrigS : view_.OptTrigT;
    auto& boxes = which == Level::R ? view_.TxtTrigR : which == Level::S ? view_.TxtTrigS : view_.TxtTrigT;
    option = index;
    // The direction picks which of the two boxes shows the level, and the other box is blanked and
    // disabled. For example, an above trigger fills box 1 and greys box 0.
    boxes[static_cast<std::size_t>(index)] = {t.level, true, colour::kWhite};
    boxes[static_cast<std::size_t>(1 - index)] = {QString(), false, colour::kGrey};
}

void LoggerForm::ShowInternalTriggers()
{
    Updating u(updating_);
    const ParamBlock& b = logger_.LPB();
    showLevel(Level::R);
    showLevel(Level::S);
    showLevel(Level::T);
    view_.ChkTrigS = b.LPBTestMask(lpb::FLG, 64);
    view_.OptTrigL = StateTriggerIndex(b);
    view_.OptTrigM = MemoryTriggerIndex(b);
    view_.TxtTrigD[0] = {DateTriggerText(b), true, colour::kWhite};
    view_.TxtTrigD[1] = {TimeTriggerText(b), true, colour::kWhite};
}

void LoggerForm::showChannel(int channel)
{
    const int offset = kChannelOffsets[static_cast<std::size_t>(channel)];
    const Channel c = ChannelAt(logger_.LPB(), offset);
    auto& v = view_.channel[static_cast<std::size_t>(channel)];
    v.OptCh = c.mode;
    const bool ttl = c.mode == 1;
    const bool analog = c.mode == 2;
    // A TTL input triggers on its state, an analog input on its level; an output
    // has no trigger direction.
    v.OptTrig = ttl || c.mode == 0 ? (c.high ? 1 : 0) : (c.high ? 3 : 2);
    // Options 0 and 1 serve TTL and options 2 and 3 serve analog. For an output, all four stay
    // disabled, though the index still follows the high bit.
    v.OptTrigEnabled = {ttl, ttl, analog, analog};
    const int box = c.high ? 1 : 0;
    // Only an analog input has an editable level box.
    v.TxtTrig[static_cast<std::size_t>(box)] = {c.level, analog, analog ? colour::kWhite : colour::kGrey};
    v.TxtTrig[static_cast<std::size_t>(1 - box)] = {QString(), false, colour::kGrey};
}

void LoggerForm::ShowExternalTriggers()
{
    Updating u(updating_);
    for (int ch = 0; ch < 3; ++ch)
        showChannel(ch);
}

void LoggerForm::ShowTriggerLogic()
{
    Updating u(updating_);
    for (int row = 0; row < kLogicRows; ++row) {
        const auto entries = LogicEntries(logger_.LPB(), LogicRowOffset(row));
        for (int i = 0; i < kLogicSources; ++i) {
            // Sources that a row does not support are shown greyed and cannot be edited.
            const bool enabled = LogicEntrySupported(row, i);
            view_.logic[static_cast<std::size_t>(row)][static_cast<std::size_t>(i)] =
                entryFor(true, enabled, QString::number(entries[static_cast<std::size_t>(i)]));
        }
    }
}

// ---------------------------------------------------------------------------
// Writing

void LoggerForm::resync()
{
    // When QueueLPBWrite returns true, the working copy is resynced and every section is redrawn
    // from it.
    logger_.resyncWorkingCopy();
    ShowAll();
}

void LoggerForm::queue(int offset, int size, bool resetAfter)
{
    if (logger_.QueueLPBWrite(offset, size, resetAfter))
        resync();
}

void LoggerForm::queueLogic(int row)
{
    // Three bytes go out as the pair before the field's first byte and the pair
    // of its last two.
    const int o = LogicRowOffset(row);
    queue(o, 1);
    queue(o + 1, 2);
}

// ---------------------------------------------------------------------------
// Capture options

void LoggerForm::CmbLoggerRate_Click(bool capture, int index)
{
    // Indices outside the rate table are ignored, such as a combo box reporting -1 for no
    // selection.
    if (updating_ || index < 0 || index >= static_cast<int>(kRates.size()))
        return;
    const int offset = capture ? lpb::CPR : lpb::SMR;
    (capture ? view_.CmbLoggerCRate : view_.CmbLoggerSRate) = index;
    // Rates are stored as a two-byte count of seconds from the rate table.
    logger_.LPB().store(2, offset, kRates[static_cast<std::size_t>(index)].seconds);
    updateRateColours();
    queue(offset, 2);
}

void LoggerForm::OptBufType_Click(int index)
{
    if (updating_ || index < 0 || index > 2)
        return;
    ParamBlock& b = logger_.LPB();
    // The low two bits of FLG hold the buffer type, and the other bits are kept. For example, FLG
    // 0x47 with index 1 gives 0x44 + 1 = 0x45.
    b.set(lpb::FLG, (b[lpb::FLG] & 0xFC) + index);
    view_.OptBufType = index;
    view_.TxtTailSize = index == lpb::kTail ? EntryBox{digits(b[lpb::TSZ], 2), true, colour::kWhite}
                                            : EntryBox{QString(), false, colour::kGrey};
    // The logger takes a new buffer type when it restarts.
    queue(lpb::FLG, 1, true);
}

void LoggerForm::TxtTailSize_Change(const QString& text)
{
    if (updating_)
        return;
    EntryBox& e = view_.TxtTailSize;
    e.text = text;
    // A disabled box takes the text but stays grey and writes nothing.
    if (!e.enabled) {
        e.back = colour::kGrey;
        return;
    }
    // Only a value accepted by TailSizeEntry reaches the block; otherwise the box turns to the
    // warning colour and nothing is queued.
    const auto v = TailSizeEntry(text);
    e.back = v ? colour::kWhite : colour::kWarning;
    if (!v)
        return;
    logger_.LPB().set(lpb::TSZ, *v);
    queue(lpb::TSZ, 1);
}

void LoggerForm::TxtTrigHold_Change(const QString& text)
{
    if (updating_)
        return;
    EntryBox& e = view_.TxtTrigHold;
    e.text = text;
    // The same pattern as the tail size, except that the hold box is always enabled.
    const auto v = HoldTimeEntry(text);
    e.back = v ? colour::kWhite : colour::kWarning;
    if (!v)
        return;
    logger_.LPB().set(lpb::THT, *v);
    queue(lpb::THT, 1);
}

void LoggerForm::OptTrigMode_Click(int index)
{
    if (updating_ || index < 0 || index > 1)
        return;
    view_.OptTrigMode = index;
    if (index == 1)
        logger_.LPB().LPBSetMask(lpb::FLG, 4);
    else
        logger_.LPB().LPBClearMask(lpb::FLG, 4);
    queue(lpb::FLG, 1);
}

// ---------------------------------------------------------------------------
// Internal triggers

void LoggerForm::OptTrig_Click(Level which, int index)
{
    if (updating_ || index < 0 || index > 1)
        return;
    // Temperature uses TMP; R and S use the same word fields that showLevel reads.
    const int offset = which == Level::R ? lpb::RU : which == Level::S ? lpb::SIG : lpb::TMP;
    // The direction is the top bit of the field's first byte.
    if (index == 1)
        logger_.LPB().LPBSetMask(offset, 128);
    else
        logger_.LPB().LPBClearMask(offset, 128);
    {
        // The redraw runs with updating_ set, as every Show method does, so any handler called
        // meanwhile returns without writing.
        Updating u(updating_);
        showLevel(which);
    }
    queue(offset, 1);
}

void LoggerForm::TxtTrig_Change(Level which, int box, const QString& text)
{
    if (updating_ || box < 0 || box > 1)
        return;
    auto& boxes = which == Level::R ? view_.TxtTrigR : which == Level::S ? view_.TxtTrigS : view_.TxtTrigT;
    EntryBox& e = boxes[static_cast<std::size_t>(box)];
    e.text = text;
    // Only the enabled box of the pair, the one on the current direction's side, writes to the
    // block.
    if (!e.enabled)
        return;
    ParamBlock& b = logger_.LPB();
    if (which == Level::T) {
        const auto field = TemperatureEntry(text);
        e.back = field ? colour::kWhite : colour::kWarning;
        if (!field)
            return;
        // The direction bit is kept, and the entered temperature field fills the rest of the byte.
        b.set(lpb::TMP, (b[lpb::TMP] & 128) + *field);
        queue(lpb::TMP, 1);
        return;
    }
    const int offset = which == Level::R ? lpb::RU : lpb::SIG;
    const auto level = WordLevelEntry(text);
    e.back = level ? colour::kWhite : colour::kWarning;
    if (!level)
        return;
    // The high part of the level shares the first byte with the direction bit, and the low byte
    // follows. For example, level 1000 above gives 128 + 3 = 131, then 232.
    b.set(offset, (b[offset] & 128) + *level / 256);
    b.set(offset + 1, *level % 256);
    queue(offset, 2);
}

void LoggerForm::ChkTrigS_Click(bool ticked)
{
    if (updating_)
        return;
    view_.ChkTrigS = ticked;
    if (ticked)
        logger_.LPB().LPBSetMask(lpb::FLG, 64);
    else
        logger_.LPB().LPBClearMask(lpb::FLG, 64);
    queue(lpb::FLG, 1);
}

void LoggerForm::OptTrigL_Click(int index)
{
    if (updating_ || index < 0 || index > 4)
        return;
    ParamBlock& b = logger_.LPB();
    // The low three bits of TRG hold the state trigger. For example, TRG 0x1D with index 2 gives
    // 0x18 + 2 = 0x1A.
    b.set(lpb::TRG, (b[lpb::TRG] & 0xF8) + index);
    view_.OptTrigL = index;
    queue(lpb::TRG, 1);
}

void LoggerForm::OptTrigM_Click(int index)
{
    if (updating_ || index < 0 || index > 2)
        return;
    ParamBlock& b = logger_.LPB();
    // Bits 3 and 4 of TRG hold the memory trigger. For example, TRG 0x1A with index 2 gives 0x02 +
    // 16 = 0x12.
    b.set(lpb::TRG, (b[lpb::TRG] & 0xE7) + 8 * index);
    view_.OptTrigM = index;
    queue(lpb::TRG, 1);
}

void LoggerForm::TxtTrigD_Change(int box, const QString& text)
{
    if (updating_ || box < 0 || box > 1)
        return;
    EntryBox& e = view_.TxtTrigD[static_cast<std::size_t>(box)];
    e.text = text;
    // Box 0 is the date and box 1 is the time; each parses to a two-byte word stored at its own
    // field.
    const auto word = box == 0 ? DateEntry(text) : TimeEntry(text);
    e.back = word ? colour::kWhite : colour::kWarning;
    if (!word)
        return;
    const int offset = box == 0 ? lpb::DAT : lpb::TIM;
    logger_.LPB().store(2, offset, *word);
    queue(offset, 2);
}

// ---------------------------------------------------------------------------
// External triggers

void LoggerForm::OptCh_Click(int channel, int index)
{
    if (updating_ || channel < 0 || channel > 2 || index < 0 || index > 2)
        return;
    const int offset = kChannelOffsets[static_cast<std::size_t>(channel)];
    ParamBlock& b = logger_.LPB();
    // Index 0 is an output (both bits set), 1 is a TTL input (kTtl only), and 2 is an analog input
    // (neither bit).
    if (index == 0) {
        b.LPBSetMask(offset, kOutput | kTtl);
    } else if (index == 1) {
        b.LPBSetMask(offset, kTtl);
        b.LPBClearMask(offset, kOutput);
    } else {
        b.LPBClearMask(offset, kOutput | kTtl);
    }
    {
        Updating u(updating_);
        showChannel(channel);
    }
    queue(offset, 1);
}

void LoggerForm::OptTrigCh_Click(int channel, int index)
{
    if (updating_ || channel < 0 || channel > 2 || index < 0 || index > 3)
        return;
    const int offset = kChannelOffsets[static_cast<std::size_t>(channel)];
    // The odd options are TTL high and analog above, matching how showChannel maps the kAbove bit
    // back to an option.
    if (index == 1 || index == 3)
        logger_.LPB().LPBSetMask(offset, kAbove);
    else
        logger_.LPB().LPBClearMask(offset, kAbove);
    {
        Updating u(updating_);
        showChannel(channel);
    }
    queue(offset, 1);
}

void LoggerForm::TxtTrigCh_Change(int channel, int box, const QString& text)
{
    if (updating_ || channel < 0 || channel > 2 || box < 0 || box > 1)
        return;
    EntryBox& e = view_.channel[static_cast<std::size_t>(channel)].TxtTrig[static_cast<std::size_t>(box)];
    e.text = text;
    // As with the internal triggers, only the box on the current direction's side writes, and only
    // while the channel is analog.
    if (!e.enabled)
        return;
    const auto level = VoltsEntry(text);
    e.back = level ? colour::kWhite : colour::kWarning;
    if (!level)
        return;
    const int offset = kChannelOffsets[static_cast<std::size_t>(channel)];
    // The level byte sits directly after the channel's configuration byte.
    logger_.LPB().set(offset + 1, *level);
    queue(offset + 1, 1);
}

// ---------------------------------------------------------------------------
// Trigger selection

void LoggerForm::TxtAct_Change(int row, int source, const QString& text)
{
    if (updating_ || row < 0 || row >= kLogicRows || source < 0 || source >= kLogicSources)
        return;
    EntryBox& e = view_.logic[static_cast<std::size_t>(row)][static_cast<std::size_t>(source)];
    const auto entry = LogicEntry(text);
    // The box keeps its enabled state; only the text and colour follow the new entry.
    e = entryFor(entry.has_value(), e.enabled, text);
    if (!entry)
        return;
    const int o = LogicRowOffset(row);
    ParamBlock& b = logger_.LPB();
    // The three-byte logic field is read, changed for this one source, and stored back whole.
    b.store(3, o, SetLogicEntry(b.LPBLogic(o), source, *entry));
    // The whole row field is queued through queueLogic's two writes.
    queueLogic(row);
}

} // namespace orvant
