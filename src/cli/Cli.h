#pragma once

#include "cli/Args.h"
#include "cli/Terminal.h"
#include "config/Config.h"
#include "link/Link.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>
#include <optional>

namespace orvant::cli {

// What a command prints: plain lines, or one JSON object with --json.
//
// With --json a command that is no stream prints exactly one document: what it
// found gathers in object() until the command ends, and the program prints it
// then, as the result on success or inside the failure object (beside "error"
// and "exit") on failure. A stream (live, capture) prints one object a line on
// each flush(); its failure object is its last line.
class Output {
public:
    explicit Output(bool json) : json_(json) {}
    bool json() const { return json_; }
    // Whether each flush() prints the object gathered so far (a stream, and
    // the default), or the object waits for finish() (run() says which).
    void setStream(bool stream) { stream_ = stream; }
    // A value shown as "Label: text" on a terminal and under `key` in JSON.
    void field(const QString& key, const QString& label, const QJsonValue& value);
    // A value the logic gave as `value` (a number, text, bool or null for
    // "not read") that the window shows as `text`: the value under `key`, the
    // window's exact text under the same key in "display", "Label: text" on a
    // terminal.
    void shown(const QString& key, const QString& label, const QJsonValue& value, const QString& text);
    // The window's texts, printed as the object's "display".
    QJsonObject& display() { return display_; }
    void line(const QString& text);
    QJsonObject& object() { return object_; }
    // A command whose result is a list (log --json): the document printed on
    // success is this array in place of the object.
    void setArray(const QJsonArray& array) { array_ = array; }
    // Keys that go into the JSON failure object besides "error" and "exit"
    // (such as "written": true when a value was stored but not confirmed).
    QJsonObject& failure() { return failure_; }
    // The command's non-zero exit is its answer, not a failure (diff: 1 when
    // the device differs from the file): finish() prints the result and the
    // text lines as on success, with no failure object.
    void answerWithExit() { answer_ = true; }
    // Prints what has gathered: the text lines, or with --json the object of a
    // stream. Keeps the object of any other command for finish().
    void flush();
    // The end of a command with --json: prints its one document, the result
    // for exit 0, else the failure object with `error` and `exit` and whatever
    // the command had found. Without --json it prints the lines gathered when
    // the command succeeded.
    void finish(int exit, const QString& error);

private:
    QJsonObject withDisplay() const;

    bool json_;
    bool stream_ = true;
    bool answer_ = false;
    QJsonObject object_;
    std::optional<QJsonArray> array_;
    QJsonObject display_;
    QJsonObject failure_;
    QStringList lines_;
};

// Messages on the terminal: texts go to stderr as complaints (so the JSON
// failure object carries them), questions take the answer given on the command
// line (--yes) or are declined.
class TerminalMessages : public Messages {
public:
    explicit TerminalMessages(bool agree) : agree_(agree) {}
    Answer show(const QString& text, Buttons buttons) override;
    QString last;

private:
    bool agree_;
};

// Everything a command needs: the options, the settings, an open link.
class Session {
public:
    explicit Session(const Options& options);
    ~Session();
    const Options& options() const { return options_; }
    Output& out() { return out_; }
    Link& link() { return link_; }
    TerminalMessages& messages() { return messages_; }
    const Config& config() const { return config_; }
    int setting(const char* key) const { return config_.number(key); }
    // Opens the port named by --port, --simulate or the configuration; a
    // failure has been reported on stderr.
    bool openDevice();
    // The failure text to print: the link's last state text, else `fallback`.
    QString failure(const QString& fallback) const;

private:
    Options options_;
    Output out_;
    TerminalMessages messages_;
    Config config_;
    Link link_;
    std::unique_ptr<SerialPort> port_;
    QString lastState_;
};


// Splits a command line (the program name first) into the program's options, the
// command and the command's own options and words. False (with the usage error
// printed) on bad usage; options.command is "--help" or "--version" when asked for.
bool parseArguments(const QStringList& arguments, Options& options, Args& args, const CommandSpec*& command);

// Runs orvant-cli with `arguments` (the program name first); returns the exit status.
int run(const QStringList& arguments);
QString usage();

} // namespace orvant::cli
