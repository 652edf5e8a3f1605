#pragma once

#include "Prompter.h"

#include <QString>
#include <deque>
#include <functional>
#include <vector>

namespace vk {

// Records every interaction and answers from queues. With an empty queue a message
// gets the cautious answer of its buttons (OK, No, Cancel or Abort), an input box
// and a file dialog are cancelled, and the error dialog answers "&Continue".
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

    const std::vector<Record>& records() const { return m_records; }
    std::vector<Record> records(Kind kind) const;
    QStringList messages() const;  // texts of the message boxes, in order
    const std::vector<ErrorReport>& errorReports() const { return m_errorReports; }
    void clear();

    // Optional echo of messages and status texts (the command line prints them).
    std::function<void(const Record&)> echo;

private:
    void add(Record r);

    std::vector<Record> m_records;
    std::vector<ErrorReport> m_errorReports;
    std::deque<MsgAnswer> m_messageAnswers;
    std::deque<QString> m_inputs;
    std::deque<QString> m_files;
    std::deque<ErrorDialogAnswer> m_errorAnswers;
};

} // namespace vk
