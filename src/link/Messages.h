#pragma once

#include <QString>
#include <QStringList>

namespace orvant {

// Every modal message of the program goes through this, so that logic can be
// tested with scripted answers and the CLI can answer from its options.
class Messages {
public:
    enum class Buttons { Ok, OkCancel, YesNo };
    enum class Answer { Ok, Cancel, Yes, No };
    virtual ~Messages() = default;
    virtual Answer show(const QString& text, Buttons buttons = Buttons::Ok) = 0;
    // A message with the exclamation mark: something is missing that the
    // technician has to put right. OK only.
    virtual void warn(const QString& text) { show(text); }
    // A message with the error icon: an operation failed (a port that will
    // not open). OK only.
    virtual void error(const QString& text) { show(text); }
};

// Keeps every text shown and gives one fixed answer to questions.
class RecordedMessages : public Messages {
public:
    explicit RecordedMessages(bool agree = true) : agree_(agree) {}
    Answer show(const QString& text, Buttons buttons = Buttons::Ok) override
    {
        texts.append(text);
        switch (buttons) {
        case Buttons::Ok: return Answer::Ok;
        case Buttons::OkCancel: return agree_ ? Answer::Ok : Answer::Cancel;
        case Buttons::YesNo: return agree_ ? Answer::Yes : Answer::No;
        }
        return Answer::Ok;
    }
    void warn(const QString& text) override
    {
        texts.append(text);
        warnings.append(text);
    }
    void error(const QString& text) override
    {
        texts.append(text);
        errors.append(text);
    }
    QStringList texts;
    QStringList warnings; // the texts shown with the exclamation mark
    QStringList errors;   // the texts shown with the error icon

private:
    bool agree_;
};

} // namespace orvant
