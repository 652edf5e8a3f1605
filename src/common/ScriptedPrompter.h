#pragma once

#include "Prompter.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace vk {

// Records every interaction and answers from queues. With empty queues a message
// gets the cautious answer of its buttons (OK, No, Cancel or Abort), an input box
// its default text, a file dialog is cancelled and the error dialog answers "&Continue".
class ScriptedPrompter final : public Prompter {
public:
    enum class Kind { Message, Input, OpenFile, Beep, Busy, Status, ErrorDialog, Print };
    struct Record {
        Kind kind;
        QString text;
        QString title;
        MsgIcon icon = MsgIcon::None;
        MsgButtons buttons = MsgButtons::Ok;
        int panel = 0;
        bool flag = false;
    };
    // How a message box or input box was answered. Captions are written without "&".
    struct Answered {
        Kind kind;  // Message or Input
        QString text;
        QString title;
        MsgIcon icon = MsgIcon::None;
        QStringList buttons;    // an input box: "OK", "Cancel"
        QString defaultAnswer;  // what the box gets with empty queues (an input box: its default text)
        QString answer;         // the caption or text returned
        bool queued = false;    // the answer came from a queue
    };

    MsgAnswer message(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons) override;
    QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
    QString openFile(const QString& title, const QString& initialFolder, const QString& fileName,
                     const QString& filter) override;
    void beep() override;
    void setBusy(bool busy) override;
    void setStatusText(int panel, const QString& text) override;
    ErrorDialogAnswer errorDialog(const ErrorReport& report) override;
    void print(const QString& text) override;

    void queueMessageAnswer(MsgAnswer a) { m_messageAnswers.push_back(a); }
    void queueInput(const QString& text) { m_inputs.push_back(text); }
    void queueFile(const QString& path) { m_files.push_back(path); }
    void queueErrorAnswer(ErrorDialogAnswer a) { m_errorAnswers.push_back(std::move(a)); }
    // One queue for message boxes and input boxes, in the order they come: a button
    // caption without "&" (any case) or the text typed into an input box. A caption
    // that is not one of the shown message box's buttons stays in front. The typed
    // queues above go first.
    void queueAnswer(const QString& answer) { m_answers.push_back(answer); }
    qsizetype pendingAnswers() const { return static_cast<qsizetype>(m_answers.size()); }

    // "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No".
    static QString caption(MsgAnswer a);
    // The captions of the buttons in the order they stand.
    static QStringList captions(MsgButtons b);

    const std::vector<Record>& records() const { return m_records; }
    std::vector<Record> records(Kind kind) const;
    QStringList messages() const;  // texts of the message boxes, in order
    const std::vector<ErrorReport>& errorReports() const { return m_errorReports; }
    void clear();

    // Optional echo of messages and status texts (the command line prints them).
    std::function<void(const Record&)> echo;
    // Optional report of every answered message box and input box.
    std::function<void(const Answered&)> answered;

private:
    void add(Record r);

    std::vector<Record> m_records;
    std::vector<ErrorReport> m_errorReports;
    std::deque<MsgAnswer> m_messageAnswers;
    std::deque<QString> m_inputs;
    std::deque<QString> m_files;
    std::deque<ErrorDialogAnswer> m_errorAnswers;
    std::deque<QString> m_answers;
};

} // namespace vk
