#include "app/HelpText.h"

#include "link/TextFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

#ifndef ORVANT_DATA_DIR
#define ORVANT_DATA_DIR "/usr/local/share/orvant"
#endif

namespace orvant {

namespace {

const QString kBreak = QStringLiteral("\n");
const QString kIndent = QStringLiteral("    ");

bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// A heading number "n", "n.m" or "n.mm": the chapter and, for a section, the
// section number and how many digits it was written with.
struct HeadingNumber {
    int chapter = 0;
    int section = 0;
    int sectionDigits = 0; // 0 for a chapter heading
};

HeadingNumber readHeadingNumber(QStringView text)
{
    HeadingNumber result;
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long chapter = 0;
    for (; i < text.size() && isAsciiDigit(text[i]); ++i)
        chapter = std::min(chapter * 10 + (text[i].unicode() - u'0'), 1000000000LL);
    result.chapter = static_cast<int>(negative ? -chapter : chapter);

    QString fraction;
    if (i < text.size() && text[i] == u'.') {
        for (++i; i < text.size() && isAsciiDigit(text[i]); ++i)
            fraction += text[i];
    }
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    // One fraction digit is a section m, two are a section mm; anything
    // further down is below the resolution of the numbering and dropped.
    if (!fraction.isEmpty()) {
        result.sectionDigits = fraction.size() == 1 ? 1 : 2;
        result.section = fraction.left(2).toInt();
    }
    return result;
}

// The characters of the Windows code page 1252 at 0x80 to 0x9F, where Latin-1
// has control codes; the five codes the page leaves unused stay as they are.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decode(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        // Not UTF-8: a help file saved in Latin-1 or the Windows code page,
        // read as the Windows page, which is Latin-1 with printable characters
        // (the trademark sign, quotes, dashes, the bullet) at 0x80 to 0x9F.
        text = QString::fromLatin1(bytes);
        for (QChar& c : text)
            if (c.unicode() >= 0x80 && c.unicode() <= 0x9F)
                c = QChar(kCp1252High[c.unicode() - 0x80]);
    }
    return text;
}

} // namespace

QStringList HelpText::searchFolders()
{
    QStringList folders{QDir::currentPath()};
    if (QCoreApplication::instance()) {
        const QString appDir = QCoreApplication::applicationDirPath();
        folders << appDir << QDir::cleanPath(appDir + QStringLiteral("/../share/orvant"));
    }
    folders << QStringLiteral(ORVANT_DATA_DIR);
    folders.removeDuplicates();
    return folders;
}

QString HelpText::find(const QStringList& folders)
{
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(fileName());
        // Only a regular file: opening a FIFO of that name would block.
        if (!QFileInfo(path).isFile())
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return path;
    }
    return QString();
}

QString HelpText::locate(Messages& messages, const QStringList& folders)
{
    const QString path = find(folders);
    if (path.isEmpty()) {
        messages.warn(missingMessage());
        return path;
    }
    if (const QString why = whyNotReadable(path, filelimit::kHelp); !why.isEmpty()) {
        messages.warn(QStringLiteral("No help available - cannot read file: ") + path + QStringLiteral(" (") + why
                      + QStringLiteral(")") + kBreak + supportLine());
        return QString();
    }
    return path;
}

QString HelpText::supportLine()
{
    return QStringLiteral("Kelvast technical support: www.kelvast.com/support, telephone +44 1632 960418.");
}

QString HelpText::missingMessage()
{
    return QStringLiteral("No help available - cannot find file: ") + fileName() + kBreak + supportLine();
}

bool HelpText::load(const QString& path)
{
    QByteArray content;
    if (!readWholeFile(path, filelimit::kHelp, content))
        return false;
    parse(content);
    return true;
}

QString HelpText::cleanLine(const QString& line)
{
    // Every printable character stays, accented letters and signs included;
    // control codes (a stray form feed, DEL) would only show as boxes.
    QString clean;
    clean.reserve(line.size());
    for (const QChar c : line)
        if (c == u'\t' || c.category() != QChar::Other_Control)
            clean += c;
    return clean;
}

void HelpText::parse(const QByteArray& content)
{
    topics_.assign(1, QString());
    entries_.clear();
    entryChapters_.clear();
    current_ = 0;
    listItem_ = false;
    full_ = false;

    QStringList lines = decode(content).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the break that ends the last line
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        processLine(line);
        if (full_)
            break;
    }
}

void HelpText::processLine(QString line)
{
    if (line.isEmpty())
        listItem_ = false;
    line = cleanLine(line);

    if (!line.startsWith(u'[')) {
        if (line.startsWith(u'-')) {
            line.prepend(QStringLiteral("  "));
            listItem_ = true;
        } else if (listItem_) {
            line.prepend(kIndent);
        }
        topics_.back() += line + kBreak;
        return;
    }
    addHeading(line);
}

void HelpText::addHeading(const QString& line)
{
    // Positions as in the file: "[" is position 1; without any "]" the number
    // is the one character at position 2.
    const qsizetype close = line.lastIndexOf(u']');
    const qsizetype p = close >= 0 ? close + 1 : 3;
    const QString numberText = line.mid(1, std::max<qsizetype>(p - 2, 0));
    QString title = line.mid(p);

    const HeadingNumber number = readHeadingNumber(numberText);
    QString label = QString::number(number.chapter);
    if (number.sectionDigits > 0) {
        title.prepend(kIndent);
        if (number.sectionDigits == 2)
            title.prepend(u' ');
        label += QStringLiteral(".") + QString::number(number.section);
    } else {
        if (topicCount() == kMaxTopic) {
            full_ = true;
            return;
        }
        QString& previous = topics_.back();
        while (previous.endsWith(u'\n') || previous.endsWith(u'\r'))
            previous.chop(1);
        topics_.emplace_back();
    }

    const QString entry = label + kIndent + title;
    entries_ << entry;
    entryChapters_.push_back(number.chapter);
    topics_.back() += entry + kBreak;
}

QString HelpText::topic(int index) const
{
    if (index < 0 || index > topicCount())
        return QString();
    return topics_[static_cast<std::size_t>(index)];
}

int HelpText::entryChapter(int entry) const
{
    if (entry < 0 || entry >= static_cast<int>(entryChapters_.size()))
        return -1;
    return entryChapters_[static_cast<std::size_t>(entry)];
}

bool HelpText::selectEntry(int entry)
{
    const int chapter = entryChapter(entry);
    if (chapter < 0 || chapter > topicCount())
        return false;
    current_ = chapter;
    return true;
}

bool HelpText::previous()
{
    if (!canGoBack())
        return false;
    --current_;
    return true;
}

bool HelpText::next()
{
    if (!canGoForward())
        return false;
    ++current_;
    return true;
}

} // namespace orvant
