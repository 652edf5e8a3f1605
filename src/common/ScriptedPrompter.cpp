/*
 * Keeps a log of every prompt call as a Record and answers the dialogs from FIFO queues, falling
 * back to fixed answers when a queue is empty. A message box first takes the typed message-answer
 * queue, then the shared caption queue matched against its own buttons. An input box first takes
 * the input queue, then the front of the shared queue. The optional echo callback sees each record
 * as it is logged, and answered reports each message or input result with its fallback and its
 * source. The query methods and clear read or reset the log; clear leaves the queues and callbacks
 * as they are.
 */
#include "ScriptedPrompter.h"

#include <vector>

namespace vk {

namespace {
// The fallback for each button set is its least committing button. The return after the switch
// covers values outside the enum.
MsgAnswer cautiousAnswer(MsgButtons b)
{
    switch (b) {
    case MsgButtons::Ok:
    case MsgButtons::OkCancel: return MsgAnswer::Ok;
    case MsgButtons::YesNo: return MsgAnswer::No;
    case MsgButtons::YesNoCancel:
    case MsgButtons::RetryCancel: return MsgAnswer::Cancel;
    case MsgButtons::AbortRetryIgnore: return MsgAnswer::Abort;
    }
    return MsgAnswer::Ok;
}

// Button answers in the order they are shown; captions() and the caption matching in message()
// both walk this order.
std::vector<MsgAnswer> buttonsOf(MsgButtons b)
{
    switch (b) {
    case MsgButtons::Ok: return {MsgAnswer::Ok};
    case MsgButtons::OkCancel: return {MsgAnswer::Ok, MsgAnswer::Cancel};
    case MsgButtons::YesNo: return {MsgAnswer::Yes, MsgAnswer::No};
    case MsgButtons::YesNoCancel: return {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Cancel};
    case MsgButtons::RetryCancel: return {MsgAnswer::Retry, MsgAnswer::Cancel};
    case MsgButtons::AbortRetryIgnore: return {MsgAnswer::Abort, MsgAnswer::Retry, MsgAnswer::Ignore};
    }
    return {MsgAnswer::Ok};
}
} // namespace

QString ScriptedPrompter::caption(MsgAnswer a)
{
    switch (a) {
    case MsgAnswer::Ok: return QStringLiteral("OK");
    case MsgAnswer::Cancel: return QStringLiteral("Cancel");
    case MsgAnswer::Abort: return QStringLiteral("Abort");
    case MsgAnswer::Retry: return QStringLiteral("Retry");
    case MsgAnswer::Ignore: return QStringLiteral("Ignore");
    case MsgAnswer::Yes: return QStringLiteral("Yes");
    case MsgAnswer::No: return QStringLiteral("No");
    }
    return {};
}

QStringList ScriptedPrompter::captions(MsgButtons b)
{
    QStringList out;
    for (MsgAnswer a : buttonsOf(b))
        out << caption(a);
    return out;
}

void ScriptedPrompter::add(Record r)
{
    // The echo sees the record before it is stored, so a callback that reads records() does not
    // yet find it.
    if (echo)
        echo(r);
    m_records.push_back(std::move(r));
}

MsgAnswer ScriptedPrompter::message(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons)
{
    // The box is logged before an answer is chosen, so it is recorded even when nothing is queued.
    add({Kind::Message, text, title, icon, buttons});
    const MsgAnswer cautious = cautiousAnswer(buttons);
    MsgAnswer a = cautious;
    bool queued = false;
    // A typed answer is returned as given, without a check against the buttons, so Yes can come
    // back from an OK box.
    if (!m_messageAnswers.empty()) {
        a = m_messageAnswers.front();
        m_messageAnswers.pop_front();
        queued = true;
    } else if (!m_answers.empty()) {
        // Only a caption naming one of this box's buttons is taken. Otherwise it stays at the
        // front and the cautious answer is used: with "yes" queued, an OkCancel box returns Ok and
        // "yes" waits for the next box.
        for (MsgAnswer b : buttonsOf(buttons)) {
            if (caption(b).compare(m_answers.front(), Qt::CaseInsensitive) == 0) {
                a = b;
                m_answers.pop_front();
                queued = true;
                break;
            }
        }
    }
    if (answered)
        answered({Kind::Message, text, title, icon, captions(buttons), caption(cautious), caption(a), queued});
    return a;
}

QString ScriptedPrompter::inputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    add({Kind::Input, prompt, title});
    QString s = defaultText;
    // queued only turns false when both queues are empty. The shared queue's front is taken as
    // typed text even if it was queued as a button caption.
    bool queued = true;
    if (!m_inputs.empty()) {
        s = m_inputs.front();
        m_inputs.pop_front();
    } else if (!m_answers.empty()) {
        s = m_answers.front();
        m_answers.pop_front();
    } else {
        queued = false;
    }
    if (answered)
        answered({Kind::Input, prompt, title, MsgIcon::None, {QStringLiteral("OK"), QStringLiteral("Cancel")},
                  defaultText, s, queued});
    return s;
}

QString ScriptedPrompter::openFile(const QString& title, const QString& initialFolder, const QString&,
                                   const QString&)
{
    // The initial folder is logged as the text; the file name and filter are ignored. An empty
    // queue returns an empty path, the same as a cancel.
    add({Kind::OpenFile, initialFolder, title});
    if (m_files.empty())
        return {};
    QString s = m_files.front();
    m_files.pop_front();
    return s;
}

void ScriptedPrompter::beep()
{
    add({Kind::Beep, {}, {}});
}

void ScriptedPrompter::setBusy(bool busy)
{
    Record r{Kind::Busy, {}, {}};
    r.flag = busy;
    add(r);
}

void ScriptedPrompter::setStatusText(int panel, const QString& text)
{
    Record r{Kind::Status, text, {}};
    r.panel = panel;
    add(r);
}

ErrorDialogAnswer ScriptedPrompter::errorDialog(const ErrorReport& report)
{
    // The report is kept whole in errorReports, while the log holds only its description. With no
    // queued answer a default-constructed ErrorDialogAnswer is returned.
    m_errorReports.push_back(report);
    add({Kind::ErrorDialog, report.description, QStringLiteral("Program Error Intercepted")});
    if (m_errorAnswers.empty())
        return {};
    ErrorDialogAnswer a = m_errorAnswers.front();
    m_errorAnswers.pop_front();
    return a;
}

void ScriptedPrompter::print(const QString& text)
{
    add({Kind::Print, text, {}});
}

// Returns copies of the matching records in logging order.
std::vector<ScriptedPrompter::Record> ScriptedPrompter::records(Kind kind) const
{
    std::vector<Record> out;
    for (const auto& r : m_records)
        if (r.kind == kind)
            out.push_back(r);
    return out;
}

QStringList ScriptedPrompter::messages() const
{
    QStringList out;
    for (const auto& r : m_records)
        if (r.kind == Kind::Message)
            out << r.text;
    return out;
}

void ScriptedPrompter::clear()
{
    m_records.clear();
    m_errorReports.clear();
}

} // namespace vk
