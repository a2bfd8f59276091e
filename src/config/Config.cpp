/*
 * Keeps the program's configuration as a fixed table of two-letter keys, each with a kind (a
 * number within a range, text, a four-character address, or a hex mode word) and a default. It
 * reads and writes this table as KEY=VALUE lines. SetDefaults fills every entry from the table.
 * Read lays the file's lines over the current values and stops at the first bad line, so the lines
 * before it stay applied. Write emits all entries in table order with CR LF endings through
 * SaveFile. Key lookups are case-insensitive linear scans, and the typed getters and setters
 * refuse a key of the other kind.
 */
#include "config/Config.h"

#include "link/NumberText.h"
#include "link/SaveFile.h"
#include "link/TextFile.h"

#include "link/Link.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <limits>

namespace orvant {

namespace {

using K = Config::Kind;

// File order. Entry 23 (DP) is the access code that unlocks the Gorvane
// driver wizard and Upload.
constexpr std::array<Config::EntrySpec, Config::kCount> kTable{{
    {"CP", K::Number, 1, 8, 1, nullptr},
    {"SP", K::Number, 1, 500, 10, nullptr},
    {"SR", K::Number, 1, 6, 1, nullptr},
    {"SA", K::Number, 0, 1, 1, nullptr},
    {"FU", K::Number, 0, 1, 1, nullptr},
    {"FR", K::Number, 0, 1, 1, nullptr},
    {"FC", K::Number, 0, 1, 1, nullptr},
    {"FT", K::Number, 0, 1, 1, nullptr},
    {"FD", K::Number, 0, 1, 1, nullptr},
    {"FS", K::Number, 0, 1, 1, nullptr},
    {"FM", K::Number, 0, 1, 0, nullptr},
    {"FN", K::Text, 0, 0, 0, "AXCapture.txt"},
    {"FX", K::Text, 0, 0, 0, ","},
    {"CU", K::Number, 0, 1, 0, nullptr},
    {"CR", K::Number, 0, 1, 1, nullptr},
    {"CC", K::Number, 0, 1, 0, nullptr},
    {"CT", K::Number, 0, 1, 1, nullptr},
    {"MB", K::Address, 0, 0, 0, "F600"},
    {"MS", K::Address, 0, 0, 0, "EC00"},
    {"ME", K::Address, 0, 0, 0, "F9FF"},
    {"PF", K::Text, 0, 0, 0, "Gorvane.hex"},
    {"DC", K::Number, 0, 2047, 2047, nullptr},
    {"DP", K::Text, 0, 0, 0, "Gdycjmuyg"},
    {"DB", K::Number, 0, 1, 0, nullptr},
    {"LM", K::Number, 0, 1, 0, nullptr},
    {"LC", K::Number, 0, 1, 1, nullptr},
    {"LX", K::Text, 0, 0, 0, ","},
    {"LN", K::Text, 0, 0, 0, "AXLoggerData.txt"},
    {"LD", K::Number, 0, 1, 1, nullptr},
    {"LT", K::Number, 0, 1, 1, nullptr},
    {"LR", K::Number, 0, 1, 1, nullptr},
    {"LS", K::Number, 0, 1, 1, nullptr},
    {"LL", K::Number, 0, 1, 1, nullptr},
    {"SF", K::Text, 0, 0, 0, "SensorData.hex"},
    {"LP", K::Number, 0, 1, 0, nullptr},
    {"LE", K::Number, 0, 1, 0, nullptr},
    {"MC", K::Number, 0, 1, 1, nullptr},
    {"SM", K::ModeWord, 0, 0, 0, nullptr},
    {"CM", K::Number, 0, 1, 0, nullptr},
}};

// Logger window option index -> key.
constexpr std::array<const char*, 9> kLoggerKeys{"LC", "LD", "LR", "LS", "LT", "LL", "LM", "LP", "LE"};

// Only space and tab are skipped before a number; a value that starts with any other whitespace
// reads as 0.
bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Files written by this program are UTF-8; an older file in the Windows
// code page is taken byte for byte rather than garbled.
QString decode(const QByteArray& bytes)
{
    // The decoder is kept as an object so hasError can report any invalid UTF-8 sequence. In that
    // case the whole file is reread as Latin-1, one character per byte.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return text;
}

} // namespace

Config::Config() { SetDefaults(); }

// index must lie in 0..kCount-1; nothing here checks it.
const Config::EntrySpec& Config::spec(int index) { return kTable[index]; }

void Config::SetDefaults()
{
    for (int i = 0; i < kCount; ++i) {
        const EntrySpec& s = kTable[i];
        // Every entry gets both fields: text entries take the table's number (0), and number
        // entries get a null text.
        values_[i].number = s.defaultNumber;
        values_[i].text = s.defaultText ? QString::fromLatin1(s.defaultText) : QString();
    }
}

int Config::indexOf(QAnyStringView key)
{
    // Matching ignores case, so "cp" finds CP. An unknown key gives -1.
    const QString wanted = key.toString();
    for (int i = 0; i < kCount; ++i) {
        if (wanted.compare(QLatin1StringView(kTable[i].key), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Parses the way "  -12.7abc" gives -12: it skips blanks, reads one sign, takes ASCII digits and
// stops at the first other character. Text with no leading digits gives 0.
long long Config::LeadingInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Only the digits before the decimal point count; the fraction is cut off.
    constexpr long long kLimit = std::numeric_limits<long long>::max() / 10 - 10;
    long long value = 0;
    // The ASCII test keeps digits from other scripts, which isDigit accepts, from being read as
    // numbers.
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
        if (value < kLimit)
            value = value * 10 + (text[i].unicode() - u'0');
    }
    return negative ? -value : value;
}

QString Config::missingMessage()
{
    return QStringLiteral("No config file found. Restoring default values.");
}

QString Config::refusedMessage(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + reason
        + QStringLiteral(".\nRestoring default values.");
}

QString Config::errorMessage(const QString& line)
{
    return QStringLiteral("Error in config file: <") + line + QStringLiteral(">\nRestoring default values.");
}

// A rejected value leaves the entry unchanged. Number values go through LeadingInteger and a range
// check, so "12abc" for SP is taken as 12, while 0 for CP is refused. Text must be non-empty. An
// address must be exactly four characters; they are not checked for hex digits.
bool Config::accept(int index, const QString& valueText)
{
    const EntrySpec& s = kTable[index];
    switch (s.kind) {
    case Kind::Number: {
        const long long n = LeadingInteger(valueText);
        if (n < s.min || n > s.max)
            return false;
        values_[index].number = static_cast<int>(n);
        return true;
    }
    case Kind::Text:
        if (valueText.isEmpty())
            return false;
        values_[index].text = valueText;
        return true;
    case Kind::Address:
        if (valueText.size() != 4)
            return false;
        values_[index].text = valueText;
        return true;
    case Kind::ModeWord: {
        // Read the way every hexadecimal entry of the program is read, so a
        // four-digit value with the top bit set is negative (and below 32).
        const double n = num::HexVal(valueText);
        if (n >= 32)
            return false;
        values_[index].number = static_cast<int>(n);
        return true;
    }
    }
    return false;
}

// reportMissing only silences the missing-file case; a refused path is always reported.
Config::ReadResult Config::Read(const QString& path, Messages& messages, bool reportMissing)
{
    QByteArray bytes;
    QString why;
    if (!readWholeFile(path, filelimit::kConfig, bytes, &why)) {
        const QFileInfo info(path);
        if (!info.exists() || (info.isFile() && !info.isReadable())) {
            // A file that is there but may not be read keeps the message, and
            // says which file and why on a line of its own.
            if (reportMissing)
                messages.show(info.exists() ? missingMessage() + QStringLiteral("\n") + path + QStringLiteral(": ") + why
                                            : missingMessage());
            return ReadResult::Missing;
        }
        // There is something by that name, but not a settings file: a folder, a
        // device, a FIFO, or a file far too large to be one.
        messages.show(refusedMessage(path, why));
        return ReadResult::Refused;
    }

    // Lines may end in CR LF, LF or a lone CR.
    for (const QString& line : splitLines(decode(bytes))) {
        if (line.isEmpty())
            continue;
        // The third character (normally "=") is not looked at.
        bool good = line.size() > 3;
        // Requiring more than three characters means a key, a separator and at least one value
        // character, so "CP=" is a bad line.
        if (good) {
            // The key is the first two characters and the value is everything after the third.
            const int index = indexOf(QStringView(line).left(2));
            good = index >= 0 && accept(index, line.mid(3));
        }
        // The first bad line ends reading; later lines are not looked at.
        if (!good) {
            messages.show(errorMessage(line));
            return ReadResult::Faulty;
        }
    }
    return ReadResult::Read;
}

// Numbers are written in decimal, the mode word as two-digit hex through HexConv, and text and
// addresses as stored.
QString Config::valueText(int index) const
{
    switch (kTable[index].kind) {
    case Kind::Number:
        return QString::number(values_[index].number);
    case Kind::ModeWord:
        return HexConv(values_[index].number, 2);
    case Kind::Text:
    case Kind::Address:
        break;
    }
    return values_[index].text;
}

bool Config::Write(const QString& path, Messages& messages) const
{
    QByteArray content;
    // Keys are written as their ASCII bytes and values as UTF-8, which is the encoding decode
    // tries first when reading back.
    for (int i = 0; i < kCount; ++i) {
        content += kTable[i].key;
        content += '=';
        content += valueText(i).toUtf8();
        content += "\r\n";
    }

    QString reason;
    const bool saved = SaveFile(path, content, &reason);
    if (!saved) {
        messages.show(QStringLiteral("Cannot save the settings to ") + path + QStringLiteral(":\n") + reason
                      + QStringLiteral("\nThe previous file, if any, is unchanged."));
    }
    return saved;
}

// Saves a newly constructed Config, so only the table's defaults are written, whatever values any
// other object holds.
bool Config::WriteDefaults(const QString& path, Messages& messages)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        messages.show(QStringLiteral("Cannot save the settings to ") + path
                      + QStringLiteral(":\nthe folder cannot be made: ") + folder);
        return false;
    }
    return Config().Write(path, messages);
}

QString Config::userConfigPath()
{
    // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config. For example,
    // XDG_CONFIG_HOME=/tmp/cfg gives /tmp/cfg/orvant/orvant.cfg.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/orvant/orvant.cfg"));
}

int Config::number(QAnyStringView key) const
{
    const int i = indexOf(key);
    // An unknown key, or one that holdsNumber rejects, reads as 0.
    return i >= 0 && holdsNumber(i) ? values_[i].number : 0;
}

QString Config::text(QAnyStringView key) const
{
    const int i = indexOf(key);
    return i >= 0 && !holdsNumber(i) ? values_[i].text : QString();
}

// Unlike accept, no range check is made; any int is stored.
bool Config::set(QAnyStringView key, int value)
{
    const int i = indexOf(key);
    if (i < 0 || !holdsNumber(i))
        return false;
    values_[i].number = value;
    return true;
}

bool Config::set(QAnyStringView key, const QString& value)
{
    const int i = indexOf(key);
    // Line breaks are refused because each entry must stay on one KEY=VALUE line when written. No
    // emptiness or length check is made, unlike accept.
    if (i < 0 || holdsNumber(i) || value.contains(u'\n') || value.contains(u'\r'))
        return false;
    values_[i].text = value;
    return true;
}

void Config::collect(QAnyStringView key, const QString& value)
{
    // An empty value keeps the current text instead of clearing it.
    if (!value.isEmpty())
        set(key, value);
}

void Config::LoggerConfig(int index, int value)
{
    // The window's option index picks a key from kLoggerKeys: 0 gives LC and 8 gives LE. Any other
    // index is ignored.
    if (index >= 0 && index < static_cast<int>(kLoggerKeys.size()))
        set(kLoggerKeys[index], value);
}

// MB is read through HexVal. An empty MB, or a value outside int, returns the fixed fallback
// instead.
int Config::memoryBase() const
{
    const QString mb = text("MB");
    if (mb.isEmpty())
        return -2560;
    const double base = num::HexVal(mb);
    if (base < std::numeric_limits<int>::min() || base > std::numeric_limits<int>::max())
        return -2560;
    return static_cast<int>(base);
}

} // namespace orvant
