#include "Cli.h"

#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/ScriptedPrompter.h"
#include "data/Database.h"
#include "data/DbMaintenance.h"
#include "data/DemoData.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "shell/SettingsStore.h"
#include "trace/ErrorTrace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <functional>
#include <map>
#include <optional>

namespace vk::cli {

namespace {

const char* const kUsage =
    "Usage: velkora-cli [--settings FILE] COMMAND ...\n"
    "Commands:\n"
    "  demo-db FOLDER                 write a demo database folder to sell from\n"
    "  upgrade --db FOLDER            bring the databases to the current schema\n"
    "  repair --db FOLDER NAME        check and rebuild NAME.mdb (VKP, VKPMISC, STMATRIX)\n"
    "  compact --db FOLDER NAME       compact the file NAME (VKP.MDB, vkpmisc.mdb, stmatrix.mdb)\n"
    "  info --db FOLDER               summary of a database folder\n";

struct UsageError {
    QString text;
};

// Options and positional arguments of one command.
struct Args {
    std::map<QString, QString> options;
    QStringList positional;

    static Args parse(const QStringList& in, const QStringList& valued)
    {
        Args a;
        for (int i = 0; i < in.size(); ++i) {
            const QString& s = in[i];
            if (s.startsWith(QLatin1String("--"))) {
                if (valued.contains(s)) {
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
    QString required(const QString& name) const
    {
        auto it = options.find(name);
        if (it == options.end() || it->second.isEmpty())
            throw UsageError{name + QStringLiteral(" is required")};
        return it->second;
    }
};

// The services of one run: settings of the main program, the system clock, a
// prompter that prints what the windows would show, and the error trace.
struct Session {
    SystemClock clock;
    ScriptedPrompter prompter;
    SettingsStore settings;
    ErrorTrace trace;
    AppContext ctx;

    Session(const QString& settingsPath, QTextStream& out, QTextStream& err)
        : settings(settingsPath, QCoreApplication::applicationDirPath()), trace(prompter, clock),
          ctx(settings, clock, prompter, trace)
    {
        ctx.programFolder = QCoreApplication::applicationDirPath();
        trace.start();
        trace.setLogFile(ctx.programFolder + QStringLiteral("/Fserror.log"));
        trace.setProgramInfo(QCoreApplication::applicationFilePath(), QCoreApplication::applicationVersion());
        trace.applyMode(ErrorTrace::modeFromSettings(settings));
        trace.setSilent(true);
        prompter.echo = [&out, &err](const ScriptedPrompter::Record& r) {
            if (r.kind != ScriptedPrompter::Kind::Message)
                return;
            QTextStream& s = r.title == QLatin1String("Error") ? err : out;
            QString text = r.text;
            text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            s << text << Qt::endl;
        };
    }
};

QString existingFolder(const QString& folder)
{
    const QFileInfo fi(folder);
    if (!fi.isDir())
        throw Error(err::PathNotFound, QStringLiteral("The folder '%1' does not exist.").arg(folder), QString(),
                    Error::Category::File);
    return QDir::cleanPath(fi.absoluteFilePath());
}

int cmdDemoDb(const Args& a, Session&, QTextStream& out)
{
    if (a.positional.size() != 1)
        throw UsageError{QStringLiteral("demo-db takes one folder")};
    const QString folder = QDir::cleanPath(QFileInfo(a.positional[0]).absoluteFilePath());
    const DemoSummary s = createDemoDatabase(folder);
    out << "Demo database written to " << QDir::toNativeSeparators(folder) << ": " << s.plans << " plans, " << s.classes
        << " class rows, " << s.states << " state matrix rows, " << s.customers << " customers, " << s.sales << " sales"
        << Qt::endl;
    return 0;
}

int cmdUpgrade(const Args& a, Session& s, QTextStream& out)
{
    if (!a.positional.isEmpty())
        throw UsageError{QStringLiteral("upgrade takes no further arguments")};
    s.ctx.dbFolder = existingFolder(a.required(QStringLiteral("--db")));
    if (!QFileInfo::exists(dbfile::path(s.ctx.dbFolder, DbFile::Sales)))
        throw Error(err::FileNotFound, QStringLiteral("No sales database (VKP.MDB) in '%1'.").arg(s.ctx.dbFolder),
                    QString(), Error::Category::File);
    const SchemaUpgrade::Result r = SchemaUpgrade(s.ctx).checkFields(false);
    if (!r.ran) {
        out << "The databases are current; nothing to do." << Qt::endl;
        return 0;
    }
    for (const QString& line : r.added)
        out << "added " << line << Qt::endl;
    out << r.added.size() << " tables and fields added, " << r.descriptions << " coverage descriptions written"
        << Qt::endl;
    return 0;
}

int cmdMaintenance(const Args& a, Session& s, bool repair)
{
    if (a.positional.size() != 1)
        throw UsageError{(repair ? QStringLiteral("repair") : QStringLiteral("compact")) +
                         QStringLiteral(" takes one database name")};
    s.ctx.dbFolder = existingFolder(a.required(QStringLiteral("--db")));
    const QString name = a.positional[0];
    const QString file = repair ? name + QStringLiteral(".mdb") : name;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        !QFileInfo::exists(dbfile::path(s.ctx.dbFolder, file)))
        throw Error(err::FileNotFound, QStringLiteral("No database file '%1' in '%2'.").arg(file, s.ctx.dbFolder),
                    QString(), Error::Category::File);
    DbMaintenance m(s.ctx);
    return (repair ? m.fixDb(name) : m.compactDb(name)) ? 0 : 1;
}

int cmdInfo(const Args& a, Session& s, QTextStream& out)
{
    s.ctx.dbFolder = existingFolder(a.required(QStringLiteral("--db")));
    out << "Database folder: " << QDir::toNativeSeparators(s.ctx.dbFolder) << Qt::endl;
    for (const TableDef& t : schema::tables()) {
        const QString path = dbfile::path(s.ctx.dbFolder, t.file);
        if (!QFileInfo::exists(path))
            continue;
        Database db(path);
        if (!db.hasTable(QLatin1String(t.name)))
            continue;
        const long long n =
            db.scalar(QStringLiteral("SELECT count(*) FROM [%1]").arg(QLatin1String(t.name))).toLongLong();
        out << "  " << dbfile::name(t.file) << " " << t.name << ": " << n << Qt::endl;
    }
    return 0;
}

} // namespace

int run(const QStringList& argsIn, QTextStream& out, QTextStream& err)
{
    QStringList args = argsIn;
    QString settingsPath = SettingsStore::defaultPath(QStringLiteral("velkora"));
    try {
        while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
            const QString opt = args.takeFirst();
            if (opt == QLatin1String("--help")) {
                out << kUsage;
                return 0;
            }
            if (opt == QLatin1String("--settings") && !args.isEmpty())
                settingsPath = args.takeFirst();
            else
                throw UsageError{QStringLiteral("unknown option ") + opt};
        }
        if (args.isEmpty())
            throw UsageError{QStringLiteral("no command given")};
        const QString command = args.takeFirst();
        Session session(settingsPath, out, err);
        if (command == QLatin1String("demo-db"))
            return cmdDemoDb(Args::parse(args, {}), session, out);
        if (command == QLatin1String("upgrade"))
            return cmdUpgrade(Args::parse(args, {QStringLiteral("--db")}), session, out);
        if (command == QLatin1String("repair"))
            return cmdMaintenance(Args::parse(args, {QStringLiteral("--db")}), session, true);
        if (command == QLatin1String("compact"))
            return cmdMaintenance(Args::parse(args, {QStringLiteral("--db")}), session, false);
        if (command == QLatin1String("info"))
            return cmdInfo(Args::parse(args, {QStringLiteral("--db")}), session, out);
        throw UsageError{QStringLiteral("unknown command ") + command};
    } catch (const UsageError& e) {
        err << "velkora-cli: " << e.text << "\n" << kUsage;
        err.flush();
        return 2;
    } catch (const Error& e) {
        err << "velkora-cli: " << e.description() << Qt::endl;
        return 1;
    }
}

} // namespace vk::cli
