#include "CliSupport.h"

#include "common/Error.h"
#include "common/ProgramFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace vk::cli {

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
    const QString f = value(QStringLiteral("--format"), QStringLiteral("text"));
    if (f != QLatin1String("text") && f != QLatin1String("json") && f != QLatin1String("line"))
        throw UsageError{QStringLiteral("--format takes text or json")};
    return f == QLatin1String("json");
}

QString Args::required(const QString& name) const
{
    auto it = options.find(name);
    if (it == options.end() || it->second.isEmpty())
        throw UsageError{name + QStringLiteral(" is required")};
    return it->second;
}

Session::Session(const QString& settingsPath, const QDateTime& now, QTextStream& out, QTextStream& err,
                 bool jsonOutput)
    : clock(now), settings(settingsPath, QCoreApplication::applicationDirPath()), trace(prompter, clock),
      ctx(settings, clock, prompter, trace), err(err)
{
    ctx.programFolder = QCoreApplication::applicationDirPath();
    trace.start();
    trace.setLogFile(folders::writable(ctx.programFolder) + QStringLiteral("/Fserror.log"));
    trace.setProgramInfo(QCoreApplication::applicationFilePath(), QCoreApplication::applicationVersion());
    trace.applyMode(ErrorTrace::modeFromSettings(settings));
    trace.setSilent(true);
    // The log keeps the whole report; whoever runs the command sees the reason.
    trace.setObserver([this, &err](const ErrorReport& r) {
        if (errorsReported++ == 0)
            firstError = oneLine(r.description).trimmed();
        err << "velkora-cli: " << r.module << '.' << r.procedure.section(QLatin1Char(' '), -1) << ": "
            << oneLine(r.description).trimmed() << Qt::endl;
    });
    prompter.echo = [&out, &err, jsonOutput](const ScriptedPrompter::Record& r) {
        if (r.kind != ScriptedPrompter::Kind::Message)
            return;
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
    QFile* log = boxLog.get();
    prompter.answered = [log](const ScriptedPrompter::Answered& a) {
        log->write(QJsonDocument(boxJson(a)).toJson(QJsonDocument::Compact) + '\n');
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
    return QDir::cleanPath(fi.absoluteFilePath());
}

QString oneLine(QString s)
{
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

} // namespace vk::cli
