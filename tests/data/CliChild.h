#pragma once

// Runs velkora-cli in a child process for the tests of whole commands under faults:
// plainly, killed at its K-th disk flush (strace injects SIGKILL into the K-th
// fdatasync), or with a folder mounted read-only in a mount namespace of its own.

#include "data/Database.h"
#include "data/Schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <map>
#include <sys/stat.h>

namespace vk::test {

struct ChildRun {
    int code = -1;
    bool killed = false;  // ended by a signal (the injected SIGKILL)
    QString out;
    QString err;
};

inline ChildRun runChild(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    ChildRun r;
    if (!p.waitForStarted() || !p.waitForFinished(600000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("the child did not start or did not end: ") + p.errorString();
        return r;
    }
    r.code = p.exitCode();
    // strace ends itself with the tracee's signal, or exits with 128 + signal.
    r.killed = p.exitStatus() == QProcess::CrashExit || r.code == 128 + 9;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// velkora-cli with its own settings file.
inline QStringList cliArgs(const QString& settings, const QStringList& args)
{
    return QStringList{QStringLiteral("--settings"), settings} + args;
}

inline ChildRun runCli(const QString& settings, const QStringList& args)
{
    return runChild(QStringLiteral(VK_CLI), cliArgs(settings, args));
}

inline bool haveTool(const char* name)
{
    return !QStandardPaths::findExecutable(QLatin1String(name)).isEmpty();
}

// The command killed at its k-th fdatasync (1-based); a run with fewer flushes ends
// normally.
inline ChildRun runCliKilledAtFlush(int k, const QString& settings, const QStringList& args)
{
    return runChild(QStringLiteral("strace"),
                    QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                QStringLiteral("-e"), QStringLiteral("trace=fdatasync"), QStringLiteral("-e"),
                                QStringLiteral("inject=fdatasync:signal=KILL:when=%1").arg(k),
                                QStringLiteral(VK_CLI)} +
                        cliArgs(settings, args));
}

// The command with folder mounted read-only (for it alone: a private mount
// namespace; chmod does not stop root).
inline ChildRun runCliOnReadOnlyFolder(const QString& folder, const QString& settings, const QStringList& args)
{
    return runChild(QStringLiteral("unshare"),
                    QStringList{QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                                QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && "
                                               "exec \"$@\""),
                                QStringLiteral("sh"), folder, QStringLiteral(VK_CLI)} +
                        cliArgs(settings, args));
}

// Whether this machine lets the tests mount a folder read-only in a namespace.
inline bool canMountReadOnly(const QString& scratch)
{
    QDir().mkpath(scratch);
    return runChild(QStringLiteral("unshare"),
                    {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\""), QStringLiteral("sh"),
                     scratch})
               .code == 0;
}

// Makes a file immutable for as long as the guard lives (root ignores modes).
class Immutable {
public:
    explicit Immutable(const QString& path) : m_path(path)
    {
        m_on = runChild(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}).code == 0;
    }
    ~Immutable()
    {
        if (m_on)
            runChild(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    bool on() const { return m_on; }

private:
    QString m_path;
    bool m_on = false;
};

inline void copyFolder(const QString& from, const QString& to)
{
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    for (const QString& f : QDir(from).entryList(QDir::Files | QDir::Hidden)) {
        QFile::copy(QDir(from).filePath(f), QDir(to).filePath(f));
        QFile::setPermissions(QDir(to).filePath(f), QFileInfo(QDir(from).filePath(f)).permissions());
    }
}

inline unsigned modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// The content of a database file as the program sees it: its schema (every table,
// index and their SQL) and every row of every table in key order, one hash per
// entry; "integrity" holds the engine's check. Opening the file rolls back what a
// killed writer left unfinished, as any copy of the program would.
inline std::map<QString, QByteArray> contentOf(const QString& path)
{
    std::map<QString, QByteArray> out;
    Database db(path);
    QStringList integrity;
    QSqlQuery check = db.exec(QStringLiteral("PRAGMA integrity_check"));
    while (check.next())
        integrity << check.value(0).toString();
    out[QStringLiteral("integrity")] = integrity.join(QLatin1Char('\n')).toUtf8();
    QStringList tables;
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                                             "WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name"));
        while (q.next()) {
            out[QStringLiteral("schema ") + q.value(1).toString()] =
                (q.value(0).toString() + QLatin1Char('|') + q.value(2).toString() + QLatin1Char('|') + q.value(3).toString())
                    .toUtf8();
            if (q.value(0).toString() == QLatin1String("table"))
                tables << q.value(1).toString();
        }
    }
    for (const QString& t : tables) {
        QCryptographicHash h(QCryptographicHash::Sha1);
        int rows = 0;
        QSqlQuery q = db.exec(QStringLiteral("SELECT * FROM [%1] ORDER BY rowid").arg(t));
        while (q.next()) {
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i) {
                const QVariant v = r.value(i);
                h.addData(v.isNull() ? QByteArray("\x01NULL") : v.toString().toUtf8());
                h.addData(QByteArray(1, '\x00'));
            }
            ++rows;
        }
        out[QStringLiteral("rows ") + t] = QByteArray::number(rows) + ' ' + h.result().toHex();
    }
    return out;
}

// The entries in which two contents differ.
inline QStringList differences(const std::map<QString, QByteArray>& a, const std::map<QString, QByteArray>& b)
{
    QStringList d;
    for (const auto& [k, v] : a) {
        auto it = b.find(k);
        if (it == b.end() || it->second != v)
            d << k;
    }
    for (const auto& [k, v] : b)
        if (!a.count(k))
            d << k;
    return d;
}

} // namespace vk::test
