#include "DbMaintenance.h"

#include "Database.h"
#include "DatabaseSnapshot.h"
#include "FileModes.h"
#include "Schema.h"
#include "common/AppContext.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "trace/Procedure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vk {

namespace {

const QString kModule = QStringLiteral("modVK");
const QString kTempName = QStringLiteral("temp.mdb");

sqlite3* handleOf(Database& db)
{
    const QVariant v = db.handle().driver()->handle();
    return *static_cast<sqlite3* const*>(v.constData());
}

Error dbError(const QString& text, long number = err::Database)
{
    return Error(number, text, QStringLiteral("Database"), Error::Category::Database);
}

void removeFile(const QString& path)
{
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw Error(err::FileAccess, QStringLiteral("Could not delete '%1'.").arg(QDir::toNativeSeparators(path)),
                    QString(), Error::Category::File);
}

[[noreturn]] void fileFailure(const QString& what, const QString& path, int error)
{
    throw Error(err::FileAccess,
                QStringLiteral("Could not %1 '%2': %3")
                    .arg(what, QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error))),
                QString(), Error::Category::File);
}

// The temporary file of a repair or compaction. It is created owner and group only
// and held under an advisory lock while in use, so that two copies of the program
// that rebuild files of one folder at the same time never share it; a file left by
// a run that was killed is taken over and emptied. Removed when done or failed.
class TempFile {
public:
    explicit TempFile(const QString& path) : m_path(path), m_name(QFile::encodeName(path))
    {
        const auto mode = static_cast<mode_t>(filemode::secretMode(QFileInfo(path).absolutePath()));
        for (int attempt = 0;; ++attempt) {
            m_fd = ::open(m_name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
            if (m_fd < 0)
                fileFailure(QStringLiteral("create"), m_path, errno);
            if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                closeFd();
                if (error == EWOULDBLOCK)
                    throw Error(err::DatabaseBusy,
                                QStringLiteral("Another copy of the program is repairing or compacting a database of "
                                               "this folder; please try again when it has finished."),
                                QStringLiteral("Database"), Error::Category::Database);
                fileFailure(QStringLiteral("lock"), m_path, error);
            }
            // The file locked must still be the one of that name: its last owner may
            // have removed it between the open and the lock.
            struct stat held {}, named {};
            if (::fstat(m_fd, &held) == 0 && ::stat(m_name.constData(), &named) == 0 && held.st_dev == named.st_dev &&
                held.st_ino == named.st_ino)
                break;
            closeFd();
            if (attempt == 10)
                fileFailure(QStringLiteral("lock"), m_path, EAGAIN);
        }
        if (::ftruncate(m_fd, 0) != 0 || ::fchmod(m_fd, mode) != 0) {
            const int error = errno;
            discard();
            fileFailure(QStringLiteral("prepare"), m_path, error);
        }
    }
    ~TempFile() { discard(); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const QString& path() const { return m_path; }

    // Removes the file after a successful run; a file that cannot be removed is
    // reported (the next run would take it over).
    void remove()
    {
        if (::unlink(m_name.constData()) != 0) {
            const int error = errno;
            closeFd();
            fileFailure(QStringLiteral("delete"), m_path, error);
        }
        closeFd();
    }

private:
    // On failure: the copy is removed while still locked. A file that cannot be
    // removed stays for the next run, which empties it; the failure that brought us
    // here is the one reported.
    void discard()
    {
        if (m_fd < 0)
            return;
        ::unlink(m_name.constData());
        closeFd();
    }
    void closeFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    QString m_path;
    QByteArray m_name;
    int m_fd = -1;
};

// A file without tables (a zero-byte file is an empty database to the engine) has
// nothing to rebuild; rebuilding it would report a success on a lost database.
void requireTables(Database& db)
{
    if (db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'")).toInt() == 0)
        throw dbError(QStringLiteral("'%1' holds no tables: it is empty or not one of the program's databases.")
                          .arg(QDir::toNativeSeparators(db.path())),
                      err::NotADatabase);
}

// The file must be writable before anything is copied or rebuilt (the engine opens
// a read-only file for reading and fails only at the first write).
void requireWritable(Database& db)
{
    if (sqlite3_db_readonly(handleOf(db), "main") != 0)
        throw dbError(QStringLiteral("The database file '%1' is read-only, so it cannot be rebuilt.")
                          .arg(QDir::toNativeSeparators(db.path())),
                      err::ReadOnly);
}

// Writes a compacted copy of the locked database into the (empty) temporary file and
// checks it.
void compactInto(Database& db, const QString& tempPath)
{
    db.exec(QStringLiteral("VACUUM INTO ?"), {tempPath});
    Database copy(tempPath);
    const QStringList problems = dbsnapshot::integrityProblems(copy);
    if (!problems.isEmpty())
        throw dbError(QStringLiteral("The database could not be rebuilt: %1").arg(problems.first()), err::Corrupt);
}

// Copies the locked file byte for byte to the backup name, with the file's own
// permissions, and flushes it to the disk before the file is rewritten.
void writeBackup(const QString& file, const QString& backup)
{
    removeFile(backup);
    filemode::createSecretFile(backup);
    QFile in(file);
    QFile out(backup);
    if (!in.open(QIODevice::ReadOnly))
        throw Error(err::FileAccess, QStringLiteral("Could not read '%1': %2").arg(QDir::toNativeSeparators(file), in.errorString()),
                    QString(), Error::Category::File);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(err::FileAccess,
                    QStringLiteral("Could not write '%1': %2").arg(QDir::toNativeSeparators(backup), out.errorString()),
                    QString(), Error::Category::File);
    QByteArray buf;
    while (!(buf = in.read(1 << 20)).isEmpty())
        if (out.write(buf) != buf.size())
            throw Error(err::FileAccess,
                        QStringLiteral("Could not write '%1': %2").arg(QDir::toNativeSeparators(backup), out.errorString()),
                        QString(), Error::Category::File);
    if (in.error() != QFileDevice::NoError)
        throw Error(err::FileAccess, QStringLiteral("Could not read '%1': %2").arg(QDir::toNativeSeparators(file), in.errorString()),
                    QString(), Error::Category::File);
    if (!out.flush() || ::fdatasync(out.handle()) != 0)
        fileFailure(QStringLiteral("write"), backup, errno);
    out.close();
    filemode::copyMode(file, backup);
}

// Replaces the locked database's content with the temporary file's, page by page,
// in one transaction of the engine, so that the other copies of the program that
// have the file open see the new content instead of keeping a replaced file.
void copyBack(Database& db, const QString& tempPath)
{
    Database source(tempPath);
    sqlite3* dest = handleOf(db);
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", handleOf(source), "main");
    if (!b)
        throw dbError(QString::fromUtf8(sqlite3_errmsg(dest)));
    int rc;
    int waits = 0;
    do {
        rc = sqlite3_backup_step(b, -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(50);
    } while (rc == SQLITE_OK || ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++waits < Database::BusyTimeoutMs / 50));
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw dbError(QString::fromUtf8(sqlite3_errstr(rc)));
}

} // namespace

bool DbMaintenance::run(const QString& procedure, const QString& dbName, const std::function<void(const QString&)>& work,
                        const QString& completed)
{
    Procedure proc(m_ctx.trace(), kModule, procedure, [&] { return TraceArgs().add(u"Db", dbName).text(); });
    Prompter& ui = m_ctx.prompter();
    ui.setBusy(true);
    m_lastError.clear();
    // A window that stays open has told the user why (a sale it could not save).
    if (m_ctx.closeVisibleForms && !m_ctx.closeVisibleForms()) {
        m_lastError = QStringLiteral("A window of the program could not be closed; nothing was changed.");
        ui.setBusy(false);
        return false;
    }
    const QString temp = dbfile::path(m_ctx.dbFolder, kTempName);
    try {
        work(temp);
    } catch (const Error& e) {
        m_lastError = e.description();
        ui.setBusy(false);
        ui.setStatusText(2, QString());
        ui.message(QStringLiteral("Error # ") + text::signed_(e.number()) + QStringLiteral(" was generated by ") +
                       e.source() + QLatin1Char('\r') + e.description(),
                   QStringLiteral("Error"), MsgIcon::None, MsgButtons::Ok);
        return false;
    }
    ui.setBusy(false);
    ui.setStatusText(2, QString());
    ui.message(completed, QStringLiteral("Notice"), MsgIcon::Information);
    return true;
}

bool DbMaintenance::fixDb(const QString& dbName)
{
    Prompter& ui = m_ctx.prompter();
    return run(QStringLiteral("Sub FIX_DB"), dbName, [&](const QString& tempPath) {
        const QString file = dbfile::path(m_ctx.dbFolder, dbName + QStringLiteral(".mdb"));
        const QString backup = dbfile::path(m_ctx.dbFolder, dbName + QStringLiteral(".bak"));
        const QString repairing = QStringLiteral("Repairing ") + dbName + QStringLiteral(" ...");
        ui.setStatusText(2, repairing);
        m_sink->step(0, 4, repairing);
        Database db(file);
        requireTables(db);
        requireWritable(db);
        dbsnapshot::lockExclusively(db);
        // Damage that the rebuild cannot mend shows again in the copy's own check.
        dbsnapshot::integrityProblems(db);

        const QString compacting = QStringLiteral("Compacting ") + dbName + QStringLiteral(".MDB ...");
        ui.setStatusText(2, compacting);
        m_sink->step(1, 4, compacting);
        TempFile temp(tempPath);
        compactInto(db, temp.path());
        m_sink->step(2, 4, compacting);
        writeBackup(file, backup);
        m_sink->step(3, 4, compacting);
        copyBack(db, temp.path());
        temp.remove();
        m_sink->step(4, 4, compacting);
    }, QStringLiteral("Operation Completed! ") + dbName + QStringLiteral(".MDB Repaired!"));
}

bool DbMaintenance::compactDb(const QString& dbName)
{
    Prompter& ui = m_ctx.prompter();
    return run(QStringLiteral("Sub CompactDB"), dbName, [&](const QString& tempPath) {
        Database db(dbfile::path(m_ctx.dbFolder, dbName));
        requireTables(db);
        requireWritable(db);
        dbsnapshot::lockExclusively(db);
        TempFile temp(tempPath);
        const QString compacting = QStringLiteral("Compacting ") + dbName;
        ui.setStatusText(2, compacting);
        m_sink->step(0, 2, compacting);
        compactInto(db, temp.path());
        m_sink->step(1, 2, compacting);
        copyBack(db, temp.path());
        temp.remove();
        m_sink->step(2, 2, compacting);
    }, QStringLiteral("Operation Completed! ") + dbName + QStringLiteral(" Compacted!"));
}

} // namespace vk
