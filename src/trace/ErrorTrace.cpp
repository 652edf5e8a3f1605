/*
 * Keeps a call trace that push() and pop() maintain, and turns an error into a report. Depending
 * on the tracking mode, the report may be shown in a dialog, appended to a log file as a text
 * block, and handed to an observer. The mode comes from the "Error Tracking" setting: a missing
 * key means on without display, 1 means the same, 2 means on with display, and blank or any other
 * value means off. Text written to the log is flattened to one line and passed through
 * secret::maskText first. report() returns the action the caller should take.
 */
#include "ErrorTrace.h"

#include "SecretMask.h"
#include "common/Clock.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cstdlib>

namespace vk {

namespace {
QString oneLine(const QString& s)
{
    QString out = s;
    out.replace(QLatin1String("\r\n"), QLatin1String(" "));
    // "\r\n" is replaced before the lone characters, so a CRLF pair becomes one blank, not two.
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return secret::maskText(out);
}

QString stamp(const QDateTime& t)
{
    // Month/day/year with a 24-hour time, e.g. 03/07/2024 14:05:09.
    return t.toString(QStringLiteral("MM/dd/yyyy hh:mm:ss"));
}
} // namespace

ErrorTrace::ErrorTrace(Prompter& prompter, const Clock& clock) : m_prompter(prompter), m_clock(clock)
{
}

void ErrorTrace::start()
{
    m_trace.clear();
    m_overflow = 0;
    // The trace always begins with this depth-0 root entry. pop() never removes it, because it
    // only pops while more than one entry remains.
    m_trace.push_back({0, QStringLiteral("Velkora"), QStringLiteral("Start"), QStringLiteral("()")});
    m_started = true;
}

void ErrorTrace::setProgramInfo(const QString& programPath, const QString& version)
{
    m_programPath = programPath;
    m_version = version;
}

TrackingMode ErrorTrace::modeOf(const QString* stored)
{
    // A null pointer means the setting does not exist, and then tracking is on without display. An
    // existing but blank value turns tracking off.
    if (!stored)
        return TrackingMode::OnNoDisplay;
    const double v = text::val(*stored);
    if (stored->trimmed().isEmpty())
        return TrackingMode::Off;
    // Only a value of exactly 1 or 2 selects a tracking mode. For example, "2" gives OnDisplay,
    // while "3" or "abc" falls through to Off.
    if (v == 1.0)
        return TrackingMode::OnNoDisplay;
    if (v == 2.0)
        return TrackingMode::OnDisplay;
    return TrackingMode::Off;
}

TrackingMode ErrorTrace::modeFromSettings(const SettingsStore& settings)
{
    const QString section = QStringLiteral("Settings");
    const QString key = QStringLiteral("Error Tracking");
    // contains() is checked first to tell a missing key apart from a stored empty value, since
    // modeOf treats the two differently.
    if (!settings.contains(section, key))
        return modeOf(nullptr);
    const QString v = settings.read(section, key, QString());
    return modeOf(&v);
}

void ErrorTrace::applyMode(TrackingMode mode)
{
    switch (mode) {
    case TrackingMode::Off:
        m_writeToDisk = false;
        m_silent = true;
        break;
    case TrackingMode::OnNoDisplay:
        m_writeToDisk = true;
        m_silent = true;
        break;
    case TrackingMode::OnDisplay:
        m_writeToDisk = true;
        m_silent = false;
        break;
    }
}

void ErrorTrace::push(const QString& module, const QString& procedure, const QString& arguments)
{
    if (!m_started)
        start();
    // The trace holds at most MaxDepth + 1 entries, counting the root. Deeper calls are only
    // counted, so each matching pop() consumes a count instead of removing a real entry.
    if (static_cast<int>(m_trace.size()) > MaxDepth) {
        ++m_overflow;
        return;
    }
    m_trace.push_back({static_cast<int>(m_trace.size()), module, procedure, arguments});
}

void ErrorTrace::pop(const QString&, const QString&, const QString&)
{
    if (m_overflow > 0) {
        --m_overflow;
        return;
    }
    if (m_trace.size() > 1)
        m_trace.pop_back();
}

int ErrorTrace::report(const QString& module, const QString& procedure, const Error& error)
{
    // A report raised while another is being handled (from the dialog's own event
    // processing) is not shown again; the procedure leaves.
    if (m_reporting)
        return action::Leave;
    m_reporting = true;

    ErrorReport r;
    r.when = m_clock.now();
    r.category = error.categoryText();
    // The program name is the executable's base name. Without an application object, a fixed name
    // is used instead.
    const QString program = QCoreApplication::instance()
                                ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                                : QStringLiteral("Velkora");
    // A source that is empty or equal to the program name, in any letter case, is marked local;
    // any other source is marked remote.
    if (error.source().isEmpty() || error.source().compare(program, Qt::CaseInsensitive) == 0)
        r.source = program + QStringLiteral(" (local)");
    else
        r.source = error.source() + QStringLiteral(" (remote)");
    r.module = module;
    r.procedure = procedure;
    r.line = error.line();
    r.number = error.number();
    r.description = secret::maskText(error.description());
    // The report keeps its own copy of the trace as it stands at this moment.
    r.trace = m_trace;

    int code = action::Leave;
    QString comment;
    // In silent mode no dialog is shown, the user comment stays empty and the caller is told to
    // leave the procedure.
    if (!m_silent) {
        const ErrorDialogAnswer a = m_prompter.errorDialog(r);
        comment = a.comment;
        code = a.breakTo ? action::EndProgram : action::Leave;
    }
    if (m_writeToDisk)
        appendToLog(formatBlock(r, comment));
    if (m_observer)
        m_observer(r);
    // The flag is cleared only on this path, after logging and the observer have run.
    m_reporting = false;
    return code;
}

void ErrorTrace::endProgram()
{
    if (m_endProgram)
        m_endProgram();
    // std::_Exit ends the process at once with a failure status. It runs no static destructors or
    // atexit handlers, so anything that must be saved belongs in the m_endProgram callback.
    std::_Exit(EXIT_FAILURE);
}

QString ErrorTrace::formatBlock(const ErrorReport& r, const QString& userSaid) const
{
    QString b;
    QTextStream s(&b);
    const QFileInfo program(m_programPath);
    // Each block opens and closes with the same time stamp and uses CRLF line endings throughout.
    s << stamp(r.when) << "  ***** Velkora error capture started *****\r\n";
    s << QString(65, QLatin1Char('*')) << "\r\n";
    s << "Program folder: " << program.absolutePath() << "  File: " << program.fileName()
      << "  Version: " << m_version << "\r\n";
    s << "Error Information\r\n";
    s << "Error #1\r\n";
    s << "Category      " << oneLine(r.category) << "\r\n";
    s << "Source        " << oneLine(r.source) << "\r\n";
    s << "Module        " << oneLine(r.module) << "\r\n";
    s << "Procedure     " << oneLine(r.procedure) << "\r\n";
    s << "Line Number   " << r.line << "\r\n";
    s << "Error No.     " << r.number << "\r\n";
    s << "Description   " << oneLine(r.description) << "\r\n";
    s << "\r\n";
    s << "Call Tree & Arguments\r\n";
    for (const TraceEntry& e : r.trace)
        s << "  [" << e.depth << "] " << oneLine(e.module) << " : " << oneLine(e.procedure) << " "
          << oneLine(e.arguments) << "\r\n";
    s << "User Said\r\n";
    // Each comment line is marked so that no line of the user's text can read as a
    // time stamp or an item label of the block.
    const QString comment = secret::maskText(userSaid);
    if (!comment.isEmpty()) {
        QString c = comment;
        // All line breaks in the comment are first brought to "\n", so CRLF, a lone CR and LF each
        // split the comment exactly once. An empty comment leaves nothing under "User Said".
        c.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        c.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        for (const QString& line : c.split(QLatin1Char('\n')))
            s << "> " << line << "\r\n";
    }
    s << stamp(r.when) << "  ***** Velkora error capture stopped *****\r\n";
    s.flush();
    return b;
}

void ErrorTrace::appendToLog(const QString& block) const
{
    // An empty log path disables writing even when tracking is on.
    if (m_logFile.isEmpty())
        return;
    QFile f(m_logFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;  // the report is lost without a message
    // The block is written as UTF-8 at the end of the file. QFile closes the file when it goes out
    // of scope.
    f.write(block.toUtf8());
}

} // namespace vk
