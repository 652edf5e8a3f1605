#include "ScriptedPrompter.h"

namespace vk {

namespace {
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
} // namespace

void ScriptedPrompter::add(Record r)
{
    if (echo)
        echo(r);
    m_records.push_back(std::move(r));
}

MsgAnswer ScriptedPrompter::message(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons)
{
    add({Kind::Message, text, title, icon, buttons});
    if (m_messageAnswers.empty())
        return cautiousAnswer(buttons);
    MsgAnswer a = m_messageAnswers.front();
    m_messageAnswers.pop_front();
    return a;
}

QString ScriptedPrompter::inputBox(const QString& prompt, const QString& title, const QString&)
{
    add({Kind::Input, prompt, title});
    if (m_inputs.empty())
        return {};
    QString s = m_inputs.front();
    m_inputs.pop_front();
    return s;
}

QString ScriptedPrompter::openFile(const QString& title, const QString& initialFolder, const QString&,
                                   const QString&)
{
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
