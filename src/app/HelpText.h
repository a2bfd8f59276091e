#pragma once

#include "link/Messages.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace orvant {

// The help file orvant.txt split into topics, without any widgets: the help
// window shows entries() in its topic list, currentText() in its text box and
// calls selectEntry(), previous() and next() from its controls.
//
// File format, line by line: "[n] Title" starts chapter n (a new topic),
// "[n.m] Title" or "[n.mm] Title" a section inside the current chapter;
// a line starting with "-" is a bullet item, and the lines after it are
// indented until the next empty line. Lines before the first chapter make
// topic 0.
class HelpText {
public:
    // Topics 0 … 50; chapters past the fiftieth are left out.
    static constexpr int kMaxTopic = 50;

    static QString fileName() { return QStringLiteral("orvant.txt"); }

    // Where orvant.txt is looked for, in order: the current directory, the
    // executable's folder, the data folder of an installation next to the
    // executable (<bin>/../share/orvant) and the configured install data folder.
    static QStringList searchFolders();
    // The first folder holding a readable orvant.txt (a regular file), as a path;
    // empty if none.
    static QString find(const QStringList& folders = searchFolders());
    // find(); when there is no help file, shows missingMessage() (a warning, with
    // the exclamation mark) and returns "". A file far larger than any help text
    // is refused the same way, with the limit named.
    static QString locate(Messages& messages, const QStringList& folders = searchFolders());
    static QString missingMessage();
    // Where the technician gets help when the help file is missing.
    static QString supportLine();

    // Builds the topics from a file; false (and nothing changed) when it cannot be read.
    bool load(const QString& path);
    // Builds the topics from the file's bytes: UTF-8, or else Latin-1 (read
    // as the Windows code page, its superset).
    void parse(const QByteArray& content);
    // The line without control codes (a tab stays); every printable character,
    // non-ASCII ones included, is shown as it is.
    static QString cleanLine(const QString& line);

    // Index of the last topic.
    int topicCount() const { return static_cast<int>(topics_.size()) - 1; }
    QString topic(int index) const;

    // Topic list entries: label, four blanks, title; section titles are
    // indented by four more blanks (five for two-digit sections).
    const QStringList& entries() const { return entries_; }
    // The chapter number an entry belongs to.
    int entryChapter(int entry) const;

    int current() const { return current_; }
    QString currentText() const { return topic(current_); }

    // Shows the topic of the entry's chapter; false (and nothing changed) for
    // an entry whose chapter has no topic.
    bool selectEntry(int entry);
    bool canGoBack() const { return current_ >= 1; }
    bool canGoForward() const { return current_ < topicCount(); }
    // false when already at the first / last topic.
    bool previous();
    bool next();

private:
    void processLine(QString line);
    void addHeading(const QString& line);

    std::vector<QString> topics_{QString()};
    QStringList entries_;
    std::vector<int> entryChapters_;
    int current_ = 0;
    bool listItem_ = false;
    bool full_ = false; // the topic table is full; the rest of the file is ignored
};

} // namespace orvant
