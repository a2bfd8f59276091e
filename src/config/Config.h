#pragma once

#include "link/Messages.h"

#include <QString>
#include <QAnyStringView>

#include <array>

namespace orvant {

// The settings table behind orvant.cfg: 39 entries with two-letter keys, kept
// in the order of the lines of the file. Each entry holds a number or a text.
//
// The main window sets the defaults, reads the file over them and pushes the
// entries into its controls; at shut-down it collects the texts back from the
// controls and writes the file. orvant-cli only reads.
class Config {
public:
    static constexpr int kCount = 39;

    enum class Kind {
        Number,   // decimal number, accepted within [min, max]
        Text,     // any non-empty text
        Address,  // four hexadecimal digits kept as text (MB, MS, ME); length-checked only
        ModeWord, // SM: read and written in hexadecimal, accepted below 32, held as a number
    };

    enum class ReadResult {
        Read,    // the whole file was read
        Missing, // the file could not be opened; the table is unchanged
        Faulty,  // a bad line stopped the reading; lines before it were taken
        Refused, // not a regular file, or far too large for one; the table is unchanged
    };

    struct EntrySpec {
        const char* key;
        Kind kind;
        int min;             // Number only
        int max;             // Number only
        int defaultNumber;   // Number and ModeWord
        const char* defaultText; // Text and Address
    };

    Config();

    // Every entry := its default.
    void SetDefaults();

    // Reads `path` over the table. A file that cannot be opened shows the
    // "No config file found" message (unless reportMissing is false) and leaves
    // the table as it is; so does anything that is not a regular file or is far
    // larger than a settings file, with a message naming the reason. A bad line
    // shows the "Error in config file" message and ends the reading: entries read
    // before it keep their new values. Lines end in CR LF, LF or a lone CR.
    ReadResult Read(const QString& path, Messages& messages, bool reportMissing = true);

    // Writes all 39 lines "KEY=value" with CR LF. The file is written to a
    // temporary file beside it and renamed into place, so a failure leaves the
    // old file as it was; where no temporary file can be made beside it (a
    // read-only folder) but the file itself is writable, it is written in place
    // and its size checked. A failure is shown through `messages` and false is
    // returned.
    bool Write(const QString& path, Messages& messages) const;

    // Writes a file holding every default, through Write; its folder is made
    // first when it is not there (the per-user folder on a first run).
    static bool WriteDefaults(const QString& path, Messages& messages);

    // The settings file of a program started from the desktop menu, which must
    // not write into whatever folder the menu started it in:
    // $XDG_CONFIG_HOME/orvant/orvant.cfg, or ~/.config/orvant/orvant.cfg when that
    // variable is unset, empty or not an absolute path.
    static QString userConfigPath();

    // --- entries by key (keys are compared without regard to case) ----------
    // number() of a text entry and text() of a number entry are 0 and "".
    int number(QAnyStringView key) const;
    QString text(QAnyStringView key) const;
    // false for an unknown key, a value of the wrong kind, or a text holding a
    // line break (it would not survive the file).
    bool set(QAnyStringView key, int value);
    bool set(QAnyStringView key, const QString& value);
    // Takes a control's text back into its entry, but only when it is not empty.
    void collect(QAnyStringView key, const QString& value);

    // --- entries by position (0 … 38, file order) ----------------------------
    static int indexOf(QAnyStringView key); // -1 when the key is not in the table
    static const EntrySpec& spec(int index);
    static QString key(int index) { return QString::fromLatin1(spec(index).key); }
    static Kind kind(int index) { return spec(index).kind; }
    static bool holdsNumber(int index) { return kind(index) == Kind::Number || kind(index) == Kind::ModeWord; }
    int numberAt(int index) const { return values_[index].number; }
    const QString& textAt(int index) const { return values_[index].text; }
    // The value as the file shows it (SM in hexadecimal).
    QString valueText(int index) const;

    // --- operations the other windows call by name ---------------------------
    // Logger window options: 0 LC, 1 LD, 2 LR, 3 LS, 4 LT, 5 LL, 6 LM, 7 LP,
    // 8 LE; any other index is ignored.
    void LoggerConfig(int index, int value);
    QString GetDriverPath() const { return text("SF"); }
    void PutDriverPath(const QString& path) { set("SF", path); }

    // MB read as a hexadecimal number; -2560 (0xF600) when MB is empty.
    int memoryBase() const;

    // --- texts and number reading shared with the callers -------------------
    static QString missingMessage();
    static QString errorMessage(const QString& line);
    static QString refusedMessage(const QString& path, const QString& reason);
    // Integer part of the decimal number at the start of the text (leading
    // blanks allowed); 0 when the text does not start with a number.
    // Saturates far outside the int range.
    static long long LeadingInteger(QStringView text);

private:
    struct Value {
        int number = 0;
        QString text;
    };
    // Checks one value text against its entry and stores it; false when it is
    // not accepted.
    bool accept(int index, const QString& valueText);

    std::array<Value, kCount> values_;
};

} // namespace orvant
