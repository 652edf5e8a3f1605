/*
 * Supports the command-line tool in four ways. It parses arguments into options and positionals.
 * It builds a Session that wires settings, clock, prompter and error trace into the core context,
 * and sends message boxes and error reports to the output or error stream. Error reports are
 * logged to a file, and the first description is kept. Answered boxes can also be appended to a
 * file as compact JSON lines. TerminalProgress draws a one-line bar on a terminal, and a file-wide
 * pointer to the latest active bar lets message and error output erase it first, so text never
 * lands inside the bar.
 */
#include "CliSupport.h"

#include "common/Error.h"
#include "common/ProgramFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vk::cli {

// A bare "--" ends option parsing, so later arguments stay positional even if they start with
// "--". Flags store "1", and valued options consume the next argument: "--out x y" gives out=x and
// positional y. A repeated option keeps its last value. Single-dash arguments such as "-v" count
// as positionals.
Args Args::parse(const QStringList& in, const QStringList& valued, const QStringList& flags)
{
    Args a;
    bool optionsEnded = false;
    for (int i = 0; i < in.size(); ++i) {
        const QString& s = in[i];
        if (!optionsEnded && s == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && s.startsWith(QLatin1String("--"))) {
            if (flags.contains(s)) {
                a.options[s] = QStringLiteral("1");
            } else if (valued.contains(s)) {
                if (i + 1 >= in.size())
                    throw UsageError{s + QStringLiteral(" needs a value")};
                a.options[s] = in[++i];
            } else {
                throw UsageError{QStringLiteral("unknown option ") + s};
            }
        } else {
            a.positional << s;
        }
    }
    return a;
}

bool Args::has(const QString& name) const
{
    return options.count(name) > 0;
}

QString Args::value(const QString& name, const QString& fallback) const
{
    auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

bool Args::json() const
{
    // Only "json" yields true; "text" and "line" both yield false, and any other value is a usage
    // error.
    const QString f = value(QStringLiteral("--format"), QStringLiteral("text"));
    if (f != QLatin1String("text") && f != QLatin1String("json") && f != QLatin1String("line"))
        throw UsageError{QStringLiteral("--format takes text or json")};
    return f == QLatin1String("json");
}

QString Args::required(const QString& name) const
{
    auto it = options.find(name);
    // An option given with an empty value is treated as missing.
    if (it == options.end() || it->second.isEmpty())
        throw UsageError{name + QStringLiteral(" is required")};
    return it->second;
}

Session::Session(const QString& settingsPath, const QDateTime& now, QTextStream& out, QTextStream& err,
                 bool jsonOutput)
    : clock(now), settings(settingsPath, QCoreApplication::applicationDirPath()), trace(prompter, clock),
      ctx(settings, clock, prompter, trace), err(err)
{
    // The lambda captures nothing, so each long job gets its own bar labelled with the job's
    // title; the other two arguments are ignored.
    ctx.programFolder = QCoreApplication::applicationDirPath();
    // The core's long jobs (a report's pages) show the terminal's bar.
    ctx.openProgress = [](const QString& title, const QString&, bool) {
        return std::make_unique<TerminalProgress>(title);
    };
    trace.start();
    trace.setLogFile(folders::writable(ctx.programFolder) + QStringLiteral("/Fserror.log"));
    trace.setProgramInfo(QCoreApplication::applicationFilePath(), QCoreApplication::applicationVersion());
    trace.applyMode(ErrorTrace::modeFromSettings(settings));
    trace.setSilent(true);
    // The log keeps the whole report; whoever runs the command sees the reason.
    trace.setObserver([this, &err](const ErrorReport& r) {
        TerminalProgress::clearCurrent();
        // errorsReported counts every report, but the post-increment means only the first report,
        // seen at count 0, sets firstError.
        if (errorsReported++ == 0)
            firstError = oneLine(r.description).trimmed();
        // section(' ', -1) keeps the last space-separated word, so a procedure "Sub Load" prints
        // as "Load".
        err << "velkora-cli: " << r.module << '.' << r.procedure.section(QLatin1Char(' '), -1) << ": "
            << oneLine(r.description).trimmed() << Qt::endl;
    });
    prompter.echo = [&out, &err, jsonOutput](const ScriptedPrompter::Record& r) {
        if (r.kind != ScriptedPrompter::Kind::Message)
            return;
        TerminalProgress::clearCurrent();
        // In JSON mode every message goes to err, so out carries only JSON; otherwise only boxes
        // titled "Error" go to err.
        QTextStream& s = jsonOutput || r.title == QLatin1String("Error") ? err : out;
        s << oneLine(r.text) << Qt::endl;
    };
}

void Session::logBoxesTo(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        throw Error(err::FileAccess,
                    QStringLiteral("The messages file '%1' cannot be written: %2").arg(path, file->errorString()),
                    QString(), Error::Category::File);
    boxLog = std::move(file);
    // The callback holds a raw pointer, while boxLog keeps ownership of the open file.
    QFile* log = boxLog.get();
    prompter.answered = [log](const ScriptedPrompter::Answered& a) {
        log->write(QJsonDocument(boxJson(a)).toJson(QJsonDocument::Compact) + '\n');
        // Flushing after each line keeps the file complete if the process ends abruptly.
        log->flush();
    };
}

QJsonObject boxJson(const ScriptedPrompter::Answered& a)
{
    QString icon;
    switch (a.icon) {
    case MsgIcon::Information: icon = QStringLiteral("information"); break;
    case MsgIcon::Warning: icon = QStringLiteral("warning"); break;
    case MsgIcon::Critical: icon = QStringLiteral("critical"); break;
    case MsgIcon::Question: icon = QStringLiteral("question"); break;
    case MsgIcon::None: icon = QStringLiteral("none"); break;
    }
    return {{QStringLiteral("kind"),
             a.kind == ScriptedPrompter::Kind::Input ? QStringLiteral("input") : QStringLiteral("message")},
            {QStringLiteral("title"), a.title},
            {QStringLiteral("text"), a.text},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("buttons"), QJsonArray::fromStringList(a.buttons)},
            {QStringLiteral("default"), a.defaultAnswer},
            {QStringLiteral("answer"), a.answer},
            {QStringLiteral("queued"), a.queued}};
}

void printJson(QTextStream& out, const QJsonObject& o)
{
    out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) << Qt::endl;
}

QString existingFolder(const QString& folder)
{
    const QFileInfo fi(folder);
    if (!fi.isDir())
        throw Error(err::PathNotFound, QStringLiteral("The folder '%1' does not exist.").arg(folder), QString(),
                    Error::Category::File);
    // A relative folder is resolved against the current directory, and cleanPath removes "." and
    // ".." parts.
    return QDir::cleanPath(fi.absoluteFilePath());
}

QString oneLine(QString s)
{
    // Turns CRLF first, then any lone CR, into LF, so a stray carriage return cannot jump back
    // over the progress bar's line.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

namespace {
TerminalProgress* g_currentBar = nullptr;
}

// The bar is drawn only when fd is a terminal, and only then does it become the current bar.
TerminalProgress::TerminalProgress(QString label, int fd) : m_label(std::move(label)), m_fd(fd), m_active(isatty(fd) == 1)
{
    if (m_active)
        g_currentBar = this;
}

TerminalProgress::~TerminalProgress()
{
    clear();
    // A newer bar may have taken the global pointer, so it is reset only if it still points here.
    if (g_currentBar == this)
        g_currentBar = nullptr;
}

void TerminalProgress::clearCurrent()
{
    if (g_currentBar)
        g_currentBar->clear();
}

void TerminalProgress::put(const QByteArray& bytes) const
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write may accept fewer bytes than asked, so the loop resumes from where it stopped.
        const ssize_t n = ::write(m_fd, p, static_cast<size_t>(left));
        if (n <= 0)
            return; // a terminal that went away: the bar is only a courtesy
        p += n;
        left -= n;
    }
}

void TerminalProgress::step(qint64 done, qint64 total, const QString& text)
{
    if (!m_active)
        return;
    // A finished count erases the bar instead of drawing 100%.
    if (total > 0 && done >= total) {
        clear();
        return;
    }
    int columns = 80;
    winsize ws{};
    if (ioctl(m_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        columns = ws.ws_col;
    // With done=30 and total=120: percent is 25, filled is 6 of 24, and " 30/120" is appended. A
    // total of 100 hides the count, since it would repeat the percent. A total of 0 or less draws
    // an empty bar at 0%.
    const qint64 d = total > 0 ? std::clamp(done, qint64(0), total) : 0;
    const int percent = total > 0 ? static_cast<int>(d * 100 / total) : 0;
    const int width = 24;
    const int filled = total > 0 ? static_cast<int>(d * width / total) : 0;
    QString line = m_label + QStringLiteral(" [") + QString(filled, QLatin1Char('#')) +
                   QString(width - filled, QLatin1Char('.')) + QStringLiteral("] ") +
                   QStringLiteral("%1%").arg(percent, 3);
    if (total > 1 && total != 100)
        line += QStringLiteral(" %1/%2").arg(d).arg(total);
    if (!text.isEmpty())
        line += QLatin1Char(' ') + oneLine(text).simplified();
    // One line, never wrapped: the carriage return goes back to its start.
    line.truncate(std::max(columns - 1, 10));
    // ESC[K erases the rest of the line, so a shorter line leaves no leftovers from the previous
    // one.
    const QByteArray bytes = "\r" + line.toUtf8() + "\x1b[K";
    // Identical frames are skipped so repeated steps do not rewrite the terminal.
    if (bytes == m_last)
        return;
    m_last = bytes;
    put(bytes);
    m_drawn = true;
}

void TerminalProgress::clear()
{
    if (!m_drawn)
        return;
    put("\r\x1b[K");
    m_drawn = false;
    m_last.clear();
}

} // namespace vk::cli
