// What a killed backup or restore leaves, the modes of restored files and the
// daily backup's failures.
#include "backup/AutoBackup.h"
#include "backup/BackupFiles.h"
#include "backup/StagedRestore.h"
#include "backup/StagingFolder.h"
#include "backup/ZipArchive.h"
#include "data/Database.h"
#include "data/DatabaseSnapshot.h"
#include "data/FileModes.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "settings/SettingsStore.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vk;
using namespace vk::backup;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

unsigned modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

void setMode(const QString& path, unsigned mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);
}

// Sets the time of a folder and everything in it back by seconds.
void backdate(const QString& folder, int seconds)
{
    const auto setBack = [&](const QString& path) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        timespec times[2] = {{st.st_atime - seconds, 0}, {st.st_mtime - seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        setBack(it.next());
    setBack(folder);
}

// The work folder of a run killed with -9: its lock file is there, its lock free.
QString killedRunsFolder(const QString& parent, const QString& prefix)
{
    StagingFolder f(parent, prefix);
    writeFile(f.filePath(QStringLiteral("new/VKP.MDB")), "a copy of the sales database");
    f.keep();
    return f.name();
}

QString userName(const QString& dbFolder)
{
    Database db(dbfile::path(dbFolder, DbFile::Sales));
    return db.scalar(QStringLiteral("SELECT [UserName] FROM [QFS_Server]")).toString();
}

void setUserName(const QString& dbFolder, const QString& name)
{
    Database db(dbfile::path(dbFolder, DbFile::Sales));
    Database::Transaction t(db);
    db.exec(QStringLiteral("DELETE FROM [QFS_Server]"));
    db.exec(QStringLiteral("INSERT INTO [QFS_Server] ([UserName], [CorpID]) VALUES (?, '0')"), {name});
    t.commit();
}

struct Recovery : ::testing::Test {
    test::TestEnv env;
    QString db() const { return env.dbFolder(); }
    QString out() const { return env.path(QStringLiteral("out")); }
    void SetUp() override
    {
        createDatabaseFiles(db());
        setUserName(db(), QStringLiteral("FROM THE ARCHIVE"));
    }
    QStringList hidden(const QString& folder) const
    {
        return QDir(folder).entryList({QStringLiteral(".vk-*")}, QDir::AllEntries | QDir::Hidden, QDir::Name);
    }
};

} // namespace

TEST_F(Recovery, TheWorkFoldersOfKilledRunsAreRemovedByTheNextRunAndLiveOnesKept)
{
    QDir().mkpath(out());
    // In the database folder (restores) and beside the archive (backups): folders of
    // killed runs, of an older version (no lock file, an hour old), one of a run
    // that is still at work, a fresh one without lock and names that are not ours.
    QStringList gone, kept;
    for (const QString& where : {db(), out()}) {
        for (const QString& prefix : where == db() ? QStringList{QStringLiteral(".vk-restore-")}
                                                   : QStringList{QStringLiteral(".vk-backup-"), QStringLiteral(".vk-zip-")}) {
            gone << QDir(where).filePath(killedRunsFolder(where, prefix));
            const QString legacy = QDir(where).filePath(prefix + QStringLiteral("Ab12Cd"));
            writeFile(legacy + QStringLiteral("/old/1.old"), "the replaced sales database");
            backdate(legacy, 2 * 3600);
            gone << legacy;
            // Killed while making its folder: empty, or the lock file not yet locked.
            const QString empty = QDir(where).filePath(prefix + QStringLiteral("Empty1"));
            QDir().mkpath(empty);
            gone << empty;
            const QString unlocked = QDir(where).filePath(prefix + QStringLiteral("NewLk1"));
            writeFile(unlocked + QStringLiteral("/lock.new"), "");
            gone << unlocked;
            const QString fresh = QDir(where).filePath(prefix + QStringLiteral("Fresh1"));
            writeFile(fresh + QStringLiteral("/new/VKP.MDB"), "being unpacked");
            kept << fresh;
        }
        const QString notOurs = QDir(where).filePath(QStringLiteral(".vk-backup-notours"));
        writeFile(notOurs + QStringLiteral("/x"), "x");
        backdate(notOurs, 2 * 3600);
        kept << notOurs;
        writeFile(QDir(where).filePath(QStringLiteral(".vk-zip-File01")), "a file, not a folder");
        kept << QDir(where).filePath(QStringLiteral(".vk-zip-File01"));
    }
    StagingFolder liveRestore(db(), QStringLiteral(".vk-restore-"));
    StagingFolder liveBackup(out(), QStringLiteral(".vk-backup-"));
    kept << liveRestore.path() << liveBackup.path();

    const Outcome b = backupFiles(manualBackupFiles(db()), QDir(out()).filePath(QStringLiteral("Backup.zip")));
    ASSERT_TRUE(b.ok()) << b.description.toStdString();
    setUserName(db(), QStringLiteral("CHANGED"));
    const Outcome r = StagedRestore::run(QDir(out()).filePath(QStringLiteral("Backup.zip")), db());
    ASSERT_TRUE(r.ok()) << r.description.toStdString();
    EXPECT_EQ(userName(db()), QStringLiteral("FROM THE ARCHIVE"));

    for (const QString& f : gone)
        EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
    for (const QString& f : kept)
        EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    // The work folders of this run's own backup and restore are gone too.
    QStringList left = hidden(db()) + hidden(out());
    QStringList expected;
    for (const QString& f : kept)
        expected << QFileInfo(f).fileName();
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
    // A work folder is private: the owner's, or the owner's and the group's.
    EXPECT_EQ(modeOf(liveRestore.path()) & 0007, 0u);
    EXPECT_EQ(modeOf(liveRestore.path()) & 0700, 0700u);
}

TEST_F(Recovery, ARestoreKeepsTheModesOfTheFilesItReplacesAndGivesNewDatabasesTheFoldersMode)
{
    // The archive: the databases and one more that the folder does not have.
    const QString extra = QDir(db()).filePath(QStringLiteral("Extra.mdb"));
    {
        Database e(extra, Database::Open::Create);
        e.exec(QStringLiteral("CREATE TABLE [T] ([V] TEXT)"));
        e.exec(QStringLiteral("INSERT INTO [T] ([V]) VALUES ('extra')"));
    }
    const QString archive = QDir(out()).filePath(QStringLiteral("Backup.zip"));
    ASSERT_TRUE(backupFiles(manualBackupFiles(db()), archive).ok());
    EXPECT_EQ(modeOf(archive), 0600u);
    QFile::remove(extra);

    // Today: the sales database shared with the group, finance the owner's only, the
    // program database damaged (a garbage header) with its own mode.
    setUserName(db(), QStringLiteral("TODAY"));
    const QString sales = dbfile::path(db(), DbFile::Sales);
    const QString finance = dbfile::path(db(), DbFile::Finance);
    const QString program = dbfile::path(db(), DbFile::Program);
    setMode(sales, 0660);
    setMode(finance, 0600);
    QByteArray damaged = fileBytes(program);
    damaged.replace(0, 16, QByteArray(16, 'x'));
    writeFile(program, damaged);
    setMode(program, 0640);

    const Outcome r = StagedRestore::run(archive, db());
    ASSERT_TRUE(r.ok()) << r.description.toStdString();
    EXPECT_EQ(userName(db()), QStringLiteral("FROM THE ARCHIVE"));
    EXPECT_EQ(modeOf(sales), 0660u);
    EXPECT_EQ(modeOf(finance), 0600u);
    EXPECT_EQ(modeOf(program), 0640u);
    EXPECT_TRUE(dbsnapshot::integrityProblems(program).isEmpty());
    ASSERT_TRUE(QFileInfo::exists(extra));
    EXPECT_EQ(modeOf(extra), filemode::secretMode(db()));
    EXPECT_EQ(Database(extra).scalar(QStringLiteral("SELECT [V] FROM [T]")).toString(), QStringLiteral("extra"));
    EXPECT_EQ(hidden(db()), QStringList());
}

TEST_F(Recovery, TheDailyBackupReportsWhatFailedAndStillMovesOn)
{
    const QDir program(env.programFolder());
    const QString log = program.filePath(QStringLiteral("Fserror.log"));
    struct Case {
        const char* what;
        bool withDatabases;
    };
    // b.zip cannot be replaced or removed: a folder of that name stands in its place.
    for (const Case& c : {Case{"the archive cannot be written", true}, Case{"the older archive cannot be removed", false}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(log);
        env.settings->save(QStringLiteral("Settings"), QStringLiteral("BUFile"), QStringLiteral("a.zip"));
        env.settings->save(QStringLiteral("Settings"), QStringLiteral("BUDate"), QStringLiteral("01/01/2020"));
        writeFile(program.filePath(QStringLiteral("b.zip/inside")), "x");
        const QString moved = env.path(QStringLiteral("aside"));
        if (!c.withDatabases) {
            ASSERT_TRUE(QDir().rename(db(), moved));
        }
        const AutoBackupResult r = autoBackUp(*env.ctx);
        if (!c.withDatabases) {
            ASSERT_TRUE(QDir().rename(moved, db()));
        }
        EXPECT_TRUE(r.ran);
        EXPECT_FALSE(r.written);
        EXPECT_EQ(r.outcome.code, code::CannotWrite);
        EXPECT_FALSE(r.outcome.description.isEmpty());
        // The rotation moves on all the same; the trace has the reason.
        EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("BUFile")), QStringLiteral("b.zip"));
        EXPECT_TRUE(QString::fromUtf8(fileBytes(log)).contains(QStringLiteral("AutoBackUp"))) << fileBytes(log).constData();
        EXPECT_TRUE(QString::fromUtf8(fileBytes(log)).contains(r.outcome.description.left(20)))
            << fileBytes(log).constData();
        EXPECT_TRUE(QDir(program.filePath(QStringLiteral("b.zip"))).removeRecursively());
        EXPECT_TRUE(program.entryList({QStringLiteral(".vk-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }
}
