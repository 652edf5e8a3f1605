/*
 * Runs the engine's whole-file operations on an open Database. It mixes bound statements sent
 * through Database::exec with calls to the engine's C interface on the raw connection, which
 * page-by-page copying needs. Errors from those C calls are raised here in the same Database
 * category.
 */
#include "DatabaseSnapshot.h"

#include "Database.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <sqlite3.h>

namespace vk::dbsnapshot {

namespace {

sqlite3* handleOf(Database& db)
{
    const QVariant v = db.handle().driver()->handle();
    // The driver hands over its connection as a QVariant holding a sqlite3 pointer; this reads
    // that pointer straight out of it, so it holds only for the SQLite driver.
    return *static_cast<sqlite3* const*>(v.constData());
}

Error dbError(const QString& text, long number = err::Database)
{
    return Error(number, text, QStringLiteral("Database"), Error::Category::Database);
}

} // namespace

void snapshot(Database& db, const QString& path)
{
    db.exec(QStringLiteral("VACUUM INTO ?"), {path});
}

QStringList integrityProblems(const QString& path)
{
    Database db(path);
    return integrityProblems(db);
}

QStringList integrityProblems(Database& db)
{
    QStringList problems;
    QSqlQuery q = db.exec(QStringLiteral("PRAGMA integrity_check"));
    // The check returns one row per problem, or a single "ok" row for a sound file, so filtering
    // out "ok" leaves an empty list exactly when nothing was found.
    while (q.next()) {
        const QString line = q.value(0).toString();
        if (line != QLatin1String("ok"))
            problems << line;
    }
    return problems;
}

void lockExclusively(Database& db)
{
    // In exclusive locking mode the connection keeps every lock it takes; the empty BEGIN
    // EXCLUSIVE/COMMIT takes the write lock once, and it then stays held.
    db.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    db.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    db.exec(QStringLiteral("COMMIT"));
}

void copyInto(Database& db, const QString& sourcePath)
{
    Database source(sourcePath);
    sqlite3* dest = handleOf(db);
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", handleOf(source), "main");
    if (!b)
        throw dbError(QString::fromUtf8(sqlite3_errmsg(dest)));
    // All pages in one step: one write transaction on the destination.
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    // Busy and locked both mean another connection holds the file; any result other than DONE is
    // reported with the engine's text for that code.
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        throw dbError(QStringLiteral("The database is in use by another copy of the program."), err::DatabaseBusy);
    if (rc != SQLITE_DONE)
        throw dbError(QString::fromUtf8(sqlite3_errstr(rc)));
}

} // namespace vk::dbsnapshot
