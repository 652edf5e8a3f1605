// velkora-cli restore and daily-backup killed (-9) at every flush to the disk, one
// trial per flush: the next command finds every database entirely as the archive
// has it or entirely as it was, never a mix, and no work folder is left.
#include "backup/BackupFiles.h"
#include "backup/StagedRestore.h"
#include "backup/StagingFolder.h"
#include "backup/ZipArchive.h"
#include "data/Database.h"
#include "data/DatabaseSnapshot.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "shell/StartUp.h"
#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <iostream>
#include <map>
#include <sys/stat.h>

using namespace vk;
using namespace vk::backup;

namespace {

struct CliRun {
    bool killed = false;
    int rc = -1;
    QByteArray out;
    QByteArray err;
    QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
};

bool straceWorks()
{
    QProcess p;
    p.start(QStringLiteral("strace"), {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                       QStringLiteral("-e"), QStringLiteral("trace=fsync"), QStringLiteral("true")});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Every row of every table, as text.
QString dump(const QString& path)
{
    // Opens the database with the project's own Database class; each table name goes on its own
    // line, followed by every value of every row with a '|' after it and no row breaks, so the
    // text is only good for comparing two dumps for equality.
    Database db(path);
    QString out;
    QStringList tables = db.handle().tables();
    // The table list is sorted so that two folders holding the same rows give the same text
    // whatever order handle().tables() returns.
    tables.sort();
    for (const QString& table : tables) {
        QSqlQuery q = db.exec(QStringLiteral("SELECT * FROM [%1]").arg(table));
        out += table + QLatin1Char('\n');
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                out += q.value(i).toString() + QLatin1Char('|');
    }
    return out;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, the same as an empty file; hotJournal
    // relies on that to treat a missing journal as not hot.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed ASSERT here returns only from this helper: the test marks the failure and goes on
    // without the file being written.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

unsigned modeOf(const QString& path)
{
    struct stat st {};
    // Keeps the permission bits including setuid, setgid and sticky; a failed stat gives 0, so a
    // missing file fails the mode checks in check() instead of crashing.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The content of the files of a folder that a backup holds (databases as their rows).
using Content = std::map<QString, QString>;
Content contentOf(const QString& folder)
{
    // Keys are bare file names, not paths, so folders in different places compare directly.
    // Databases are compared by their rows, and other files by their SHA-256 in hex.
    Content c;
    for (const QString& f : manualBackupFiles(folder)) {
        const QString name = QFileInfo(f).fileName();
        c[name] = StagedRestore::isDatabaseName(name)
                      ? dump(f)
                      : QString::fromLatin1(QCryptographicHash::hash(fileBytes(f), QCryptographicHash::Sha256).toHex());
    }
    return c;
}

// A journal the engine would play back at the next open. A killed run that had
// the databases locked leaves journals whose header is cleared: those are no
// longer in use, and the next write over them takes them away.
bool hotJournal(const QString& path)
{
    // Only the first 8 bytes are read. An empty or missing file, or a header of 8 zero bytes,
    // counts as not hot; any nonzero byte counts as hot.
    const QByteArray head = fileBytes(path).left(8);
    return !head.isEmpty() && head != QByteArray(head.size(), '\0');
}

// Work folders, markers and temporary files of backups and restores, and journals
// still to be played back, under a folder.
QStringList leftovers(const QString& folder)
{
    QStringList found;
    // Hidden entries are included and subfolders are searched, because the work folders and
    // markers can be hidden names at any depth.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        if (name.startsWith(QLatin1String(".vk-")) || name.startsWith(QLatin1String(".put-")) ||
            (name.endsWith(QLatin1String("-journal")) && hotJournal(it.filePath())))
            found << QDir(folder).relativeFilePath(it.filePath());
    }
    return found;
}

void setProbe(const QString& folder, const QString& value)
{
    // Each database gets one Probe row holding the value and its own file name, written in one
    // transaction. This way every database differs between the ARCHIVE and TODAY states, and
    // archiveState can read which state an archive holds from the prefix.
    for (const QString& f : manualBackupFiles(folder)) {
        if (!StagedRestore::isDatabaseName(f))
            continue;
        Database db(f);
        Database::Transaction t(db);
        db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS [Probe] ([Value] TEXT)"));
        db.exec(QStringLiteral("DELETE FROM [Probe]"));
        db.exec(QStringLiteral("INSERT INTO [Probe] ([Value]) VALUES (?)"), {value + QLatin1Char(' ') + QFileInfo(f).fileName()});
        t.commit();
    }
    // The report template is rewritten too, so the one file that is not a database also differs
    // between the two states.
    writeFile(QDir(folder).filePath(QStringLiteral("invoice.rpt")), "template of " + value.toUtf8());
}

struct RestoreCrash : ::testing::Test {
    QTemporaryDir dir;
    // Both maps are filled once in SetUp; every check() compares the database folder against them.
    Content archived;  // the archive's content
    Content today;     // the folder's content before the restore

    QString db() const { return dir.filePath(QStringLiteral("db")); }
    QString today_() const { return dir.filePath(QStringLiteral("today")); }
    QString archive() const { return dir.filePath(QStringLiteral("Backup.zip")); }
    QString ini() const { return dir.filePath(QStringLiteral("settings.ini")); }
    // The tests treat this file's presence inside the database folder as the sign that a killed
    // restore was left unfinished.
    QString marker() const { return QDir(db()).filePath(StagedRestore::markerName()); }

    void SetUp() override
    {
        // When strace is unusable, every test in the fixture is skipped, including the full-disk
        // test, which does not use strace itself.
        if (!straceWorks())
            GTEST_SKIP() << "strace cannot trace here";
        // The archive: a folder of databases and a report template.
        createDatabaseFiles(today_());
        setProbe(today_(), QStringLiteral("ARCHIVE"));
        // The archive is taken while every file carries the ARCHIVE probe; the snapshot on the
        // next line records exactly what a finished restore must produce.
        ASSERT_TRUE(backupFiles(manualBackupFiles(today_()), archive()).ok());
        archived = contentOf(today_());
        // Today's folder differs in every file; the sales database is shared with
        // the group, the finance database is the owner's only.
        setProbe(today_(), QStringLiteral("TODAY"));
        {
            Database sales(dbfile::path(today_(), DbFile::Sales));
            // An extra row in the sales database, on top of the TODAY probe, is a further
            // difference from the archive.
            sales.exec(QStringLiteral("INSERT INTO [QFS_Server] ([UserName], [CorpID]) VALUES ('TODAY MOTORS', '7')"));
        }
        ::chmod(QFile::encodeName(dbfile::path(today_(), DbFile::Sales)).constData(), 0660);
        ::chmod(QFile::encodeName(dbfile::path(today_(), DbFile::Finance)).constData(), 0600);
        // The two chmod calls give the two databases different modes, so check() can confirm that
        // a restore keeps each file's own mode rather than one default.
        today = contentOf(today_());
        ASSERT_EQ(archived.size(), today.size());
        for (const auto& [name, content] : archived)
            ASSERT_NE(content, today[name]) << name.toStdString();
    }

    // The database folder as it is before each trial.
    void resetFolder()
    {
        // Each trial starts from a fresh copy of today's folder. The mode is copied explicitly
        // with chmod, so the 0660 and 0600 files start every trial with those modes.
        QDir(db()).removeRecursively();
        QDir().mkpath(db());
        for (const QString& name : QDir(today_()).entryList(QDir::Files)) {
            const QString to = QDir(db()).filePath(name);
            ASSERT_TRUE(QFile::copy(QDir(today_()).filePath(name), to));
            ::chmod(QFile::encodeName(to).constData(), modeOf(QDir(today_()).filePath(name)));
        }
    }

    // velkora-cli, under strace killing it at the when-th call of syscall when given.
    CliRun cli(const QStringList& args, const QString& syscall = {}, int when = 0)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Configuration is kept inside the temporary folder so runs do not touch the user's own,
        // and the offscreen platform lets the CLI run without a display.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        const QStringList command = QStringList{QStringLiteral("--settings"), ini()} + args;
        // With a syscall given, strace follows every thread and child (-f) and traces only that
        // syscall. It sends SIGKILL at its when-th call, counted across the whole process tree, so
        // when=3 kills at the third fsync made anywhere.
        if (syscall.isEmpty())
            p.start(QStringLiteral(VK_CLI), command);
        else
            p.start(QStringLiteral("strace"),
                    QStringList{QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
                                QStringLiteral("trace=") + syscall, QStringLiteral("-e"),
                                QStringLiteral("inject=%1:signal=KILL:when=%2").arg(syscall).arg(when),
                                QStringLiteral(VK_CLI)} +
                        command);
        // EXPECT rather than ASSERT: a run that times out still returns a result, and the caller's
        // own checks then report it.
        EXPECT_TRUE(p.waitForFinished(120000));
        CliRun r;
        // Counted as killed when Qt sees a crash or when the exit code is 137, that is 128 plus
        // signal 9. This covers a wrapper that reports its child's death as an exit code.
        r.killed = p.exitStatus() == QProcess::CrashExit || p.exitCode() == 128 + 9;
        r.rc = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
    CliRun restore(const QString& syscall = {}, int when = 0)
    {
        // --answer OK supplies the reply to the restore's confirmation question, so the run needs
        // no input.
        return cli({QStringLiteral("restore"), QStringLiteral("--db"), db(), QStringLiteral("--from"), archive(),
                    QStringLiteral("--answer"), QStringLiteral("OK")},
                   syscall, when);
    }
    // Any command on the folder: a backup of it.
    CliRun nextCommand(const QString& syscall = {}, int when = 0)
    {
        // The backup goes to a check folder, which check() also scans for leftovers. A backup that
        // left its own temporary files would fail there too.
        return cli({QStringLiteral("backup"), QStringLiteral("--db"), db(), QStringLiteral("--to"),
                    dir.filePath(QStringLiteral("check/Backup.zip")), QStringLiteral("--format"), QStringLiteral("json")},
                   syscall, when);
    }

    // Mixed is also returned where a test does not inspect the folder's content at all (see the
    // start-up cases).
    enum class State { Archived, Today, Mixed };
    // Every file entirely the archive's or entirely today's, sound, with its mode,
    // and nothing of the restore left.
    State check(const std::string& trial)
    {
        // Every failure inside check() is labelled with the trial name, for example "fsync #7".
        SCOPED_TRACE(trial);
        const Content now = contentOf(db());
        // archived and today have the same names (asserted in SetUp), so every database in the
        // folder gets an integrity check whichever state it is in.
        for (const auto& [name, content] : archived) {
            if (StagedRestore::isDatabaseName(name)) {
                const QString path = QDir(db()).filePath(name);
                EXPECT_TRUE(dbsnapshot::integrityProblems(path).isEmpty()) << name.toStdString();
            }
            (void)content;
        }
        // Modes must be kept whether the restore went forward or was undone.
        EXPECT_EQ(modeOf(dbfile::path(db(), DbFile::Sales)), 0660u);
        EXPECT_EQ(modeOf(dbfile::path(db(), DbFile::Finance)), 0600u);
        EXPECT_EQ(leftovers(db()), QStringList());
        EXPECT_EQ(leftovers(dir.filePath(QStringLiteral("check"))), QStringList());
        // Whole-map comparison: one file from the other side makes the state Mixed, which is also
        // reported as a failure.
        if (now == archived)
            return State::Archived;
        if (now == today)
            return State::Today;
        ADD_FAILURE() << "a mix of the archive and today's files";
        return State::Mixed;
    }
};

} // namespace

TEST_F(RestoreCrash, AKilledRestoreIsFinishedOrNeverBegunAtEveryFlush)
{
    // For each syscall, k counts up from 1 and the restore is killed at the k-th call. The first k
    // that lets the restore finish means a full restore makes k-1 such calls; that number is
    // stored in points.
    int trials = 0, forward = 0, unchanged = 0, mixed = 0;
    std::map<QString, int> points;
    std::vector<std::pair<QString, int>> withMarker;
    // The engine's and the marker's flushes, and each rename that puts a file in place.
    for (const QString& call : {QStringLiteral("fdatasync"), QStringLiteral("fsync"), QStringLiteral("rename")}) {
        for (int k = 1;; ++k) {
            // A bound on the loop, in case the kill point keeps moving and the restore never
            // finishes.
            ASSERT_LT(k, 2000);
            resetFolder();
            const CliRun r = restore(call, k);
            if (!r.killed) {
                ASSERT_EQ(r.rc, 0) << r.err.constData();
                // The final uninterrupted run must leave the archive's content and nothing behind,
                // like any finished restore.
                EXPECT_EQ(check("uninterrupted"), State::Archived);
                points[call] = k - 1;
                break;
            }
            ++trials;
            const std::string trial = call.toStdString() + " #" + std::to_string(k);
            // The marker is looked at before the next command runs, because that command may
            // finish or undo the restore and remove it.
            if (QFileInfo::exists(marker()))
                withMarker.push_back({call, k});
            const CliRun next = nextCommand();
            // The command after a kill must succeed. check() then requires the folder to be wholly
            // forward or wholly unchanged.
            ASSERT_EQ(next.rc, 0) << trial << ": " << next.err.constData();
            switch (check(trial)) {
            case State::Archived: ++forward; break;
            case State::Today: ++unchanged; break;
            case State::Mixed: ++mixed; break;
            }
        }
    }
    // At least one kill must have left the marker; otherwise the recovery path was never
    // exercised.
    ASSERT_FALSE(withMarker.empty());
    std::cout << "restore killed at " << points["fdatasync"] << " fdatasync, " << points["fsync"] << " fsync and "
              << points["rename"] << " rename points: " << trials << " trials, " << forward << " finished by the next command, "
              << unchanged << " never begun, " << mixed << " mixed, " << withMarker.size()
              << " left the marker" << std::endl;
    EXPECT_EQ(mixed, 0);
    // Both outcomes must occur: some kills come after the point of no return and some before it.
    EXPECT_GT(forward, 0);
    EXPECT_GT(unchanged, 0);
}

TEST_F(RestoreCrash, TheRecoveryItselfSurvivesBeingKilled)
{
    // A restore killed half-way through its files (the marker written, some files
    // replaced), then the recovering command killed at each of its flushes.
    int k = 0;
    // Finds the smallest fsync kill point that leaves the marker and at least one file already
    // changed from today's, that is, a restore killed halfway through its files.
    for (int i = 1; i < 2000 && k == 0; ++i) {
        resetFolder();
        const CliRun r = restore(QStringLiteral("fsync"), i);
        // During the search every run must be killed; a restore that finishes first means no
        // halfway point exists at any lower index.
        ASSERT_TRUE(r.killed) << "the restore finished before any file was replaced";
        if (QFileInfo::exists(marker()) && contentOf(db()) != today)
            k = i;
    }
    ASSERT_GT(k, 0);
    int trials = 0;
    for (const QString& call : {QStringLiteral("fdatasync"), QStringLiteral("fsync")}) {
        for (int j = 1;; ++j) {
            ASSERT_LT(j, 2000);
            resetFolder();
            // The same kill point is replayed each trial to rebuild the same halfway state before
            // the recovering command is killed at its j-th call.
            ASSERT_TRUE(restore(QStringLiteral("fsync"), k).killed);
            const CliRun recovering = nextCommand(call, j);
            const std::string trial = "restore at fsync #" + std::to_string(k) + ", recovery at " +
                                      call.toStdString() + " #" + std::to_string(j);
            if (!recovering.killed) {
                ASSERT_EQ(recovering.rc, 0) << recovering.err.constData();
                EXPECT_EQ(check(trial), State::Archived);
                break;
            }
            ++trials;
            const CliRun next = nextCommand();
            ASSERT_EQ(next.rc, 0) << trial << ": " << next.err.constData();
            // Past the halfway point the only acceptable outcome is the archive, whether the
            // recovery was killed or not.
            EXPECT_EQ(check(trial), State::Archived);
        }
    }
    std::cout << "recovery killed in " << trials << " trials: every one finished by the next command" << std::endl;
}

TEST_F(RestoreCrash, WithoutItsUnpackedFilesAKilledRestoreIsUndoneAndWithoutAnyItIsReported)
{
    int k = 0;
    for (int i = 1; i < 2000 && k == 0; ++i) {
        resetFolder();
        ASSERT_TRUE(restore(QStringLiteral("fsync"), i).killed);
        if (QFileInfo::exists(marker()) && contentOf(db()) != today)
            k = i;
    }
    ASSERT_GT(k, 0);
    // Exactly one hidden .vk-restore-* folder is expected; none or several give an empty string,
    // which the assertions below catch.
    const auto workFolder = [&] {
        const QStringList names = QDir(db()).entryList({QStringLiteral(".vk-restore-*")}, QDir::Dirs | QDir::Hidden);
        return names.size() == 1 ? QDir(db()).filePath(names.first()) : QString();
    };

    // The unpacked files are gone: the saved ones go back.
    ASSERT_FALSE(workFolder().isEmpty());
    // Only the unpacked files ("new") are removed; the files saved from before stay, so the next
    // command can put them back and say it has undone the restore.
    ASSERT_TRUE(QDir(QDir(workFolder()).filePath(QStringLiteral("new"))).removeRecursively());
    CliRun next = nextCommand();
    ASSERT_EQ(next.rc, 0) << next.err.constData();
    EXPECT_TRUE(next.err.contains("it has been undone")) << next.err.constData();
    EXPECT_EQ(check("undone"), State::Today);

    // The whole work folder is gone: nothing can be done but say so, and a new
    // restore mends the folder.
    resetFolder();
    ASSERT_TRUE(restore(QStringLiteral("fsync"), k).killed);
    // With the whole work folder gone there is nothing to finish or undo with. The command must
    // fail with code Interrupted and keep the marker, and a plain new restore must then bring the
    // folder to the archive and remove the marker.
    ASSERT_TRUE(QDir(workFolder()).removeRecursively());
    next = nextCommand();
    EXPECT_EQ(next.rc, 1);
    EXPECT_EQ(next.json()[QStringLiteral("code")].toInt(), code::Interrupted);
    EXPECT_TRUE(next.json()[QStringLiteral("error")].toString().contains(QStringLiteral("restore the archive again")))
        << next.out.constData();
    EXPECT_TRUE(next.err.contains("neither completed nor undone")) << next.err.constData();
    EXPECT_TRUE(QFileInfo::exists(marker()));
    const CliRun again = restore();
    ASSERT_EQ(again.rc, 0) << again.err.constData();
    EXPECT_EQ(check("restored again"), State::Archived);
    EXPECT_FALSE(QFileInfo::exists(marker()));
}

TEST_F(RestoreCrash, AKilledDailyBackupNeverNamesAPartialArchive)
{
    const QString program = dir.filePath(QStringLiteral("program"));
    // Each trial starts with a.zip made from the current folder, b.zip as a copy of the archive
    // with the ARCHIVE probe, and a fresh settings file naming a.zip with the previous day's date.
    const auto setup = [&] {
        resetFolder();
        QDir(program).removeRecursively();
        QDir().mkpath(program);
        // Yesterday's turn wrote a.zip; b.zip is six days old.
        ASSERT_TRUE(backupFiles(manualBackupFiles(db()), QDir(program).filePath(QStringLiteral("a.zip"))).ok());
        QFile::copy(archive(), QDir(program).filePath(QStringLiteral("b.zip")));
        QFile::remove(ini());
        QSettings s(ini(), QSettings::IniFormat);
        s.setValue(QStringLiteral("Settings/BUFile"), QStringLiteral("a.zip"));
        s.setValue(QStringLiteral("Settings/BUDate"), QStringLiteral("12/01/2026"));
    };
    // The archive of a name: absent, or complete with the old or today's databases.
    enum class Archive { Absent, Old, Today, Broken };
    // Absent when the file is missing. Broken when it cannot be extracted, or its sales database
    // is missing or fails the integrity check. Otherwise Today or Old, read from the Probe prefix,
    // so b.zip as copied gives Old.
    const auto archiveState = [&](const QString& name) {
        const QString path = QDir(program).filePath(name);
        if (!QFileInfo::exists(path))
            return Archive::Absent;
        QTemporaryDir out;
        if (!ZipArchive::extract(path, out.path()).ok())
            return Archive::Broken;
        const QString sales = dbfile::path(out.path(), DbFile::Sales);
        if (!QFileInfo::exists(sales) || !dbsnapshot::integrityProblems(sales).isEmpty())
            return Archive::Broken;
        const QString probe = Database(sales).scalar(QStringLiteral("SELECT [Value] FROM [Probe]")).toString();
        return probe.startsWith(QLatin1String("TODAY")) ? Archive::Today : Archive::Old;
    };
    // --today fixes the day, so the outcome does not depend on the machine's clock.
    const auto daily = [&](const QString& syscall = {}, int when = 0) {
        return cli({QStringLiteral("daily-backup"), QStringLiteral("--db"), db(), QStringLiteral("--program-dir"), program,
                    QStringLiteral("--today"), QStringLiteral("2026-12-02"), QStringLiteral("--format"),
                    QStringLiteral("json")},
                   syscall, when);
    };
    int trials = 0, redone = 0;
    std::map<QString, int> points;
    // The flushes, and the renames that put the archive and the settings file in place.
    for (const QString& call : {QStringLiteral("fdatasync"), QStringLiteral("fsync"), QStringLiteral("rename")}) {
        for (int k = 1;; ++k) {
            ASSERT_LT(k, 2000);
            setup();
            const CliRun r = daily(call, k);
            if (!r.killed) {
                ASSERT_EQ(r.rc, 0) << r.err.constData();
                points[call] = k - 1;
                break;
            }
            ++trials;
            const std::string trial = call.toStdString() + " #" + std::to_string(k);
            SCOPED_TRACE(trial);
            {
                const QSettings s(ini(), QSettings::IniFormat);
                const QString named = s.value(QStringLiteral("Settings/BUFile")).toString();
                // The archive the settings name is complete; b.zip is never half written.
                EXPECT_NE(archiveState(QStringLiteral("b.zip")), Archive::Broken);
                if (named == QLatin1String("b.zip"))
                    EXPECT_EQ(archiveState(named), Archive::Today);
                else
                    EXPECT_EQ(named, QStringLiteral("a.zip"));
            }
            // The next close of the day finishes the turn.
            const CliRun next = daily();
            ASSERT_EQ(next.rc, 0) << next.err.constData();
            const QSettings s(ini(), QSettings::IniFormat);
            const QString named = s.value(QStringLiteral("Settings/BUFile")).toString();
            EXPECT_EQ(s.value(QStringLiteral("Settings/BUDate")).toString(), QStringLiteral("12/02/2026"));
            EXPECT_EQ(archiveState(named), Archive::Today) << named.toStdString();
            // The "ran" field tells a backup redone by this run from one the killed run had
            // already completed; only the first are counted.
            if (next.json()[QStringLiteral("ran")].toBool())
                ++redone;
            EXPECT_EQ(leftovers(program), QStringList());
        }
    }
    std::cout << "daily backup killed at " << points["fdatasync"] << " fdatasync, " << points["fsync"] << " fsync and "
              << points["rename"] << " rename points: " << trials << " trials, " << redone
              << " redone by the next close, none left a partial archive named" << std::endl;
}

TEST_F(RestoreCrash, TheProgramsStartFinishesAKilledRestoreButLeavesARunningOneAlone)
{
    // A restore killed half-way through its files.
    int k = 0;
    // Starts from the last point found, so after the first call each case goes straight to it. The
    // loop stops early if a restore finishes, and FAIL() then returns only from this lambda, not
    // from the test.
    const auto killHalfWay = [&] {
        for (int i = k ? k : 1; i < 2000; ++i) {
            resetFolder();
            if (!restore(QStringLiteral("fsync"), i).killed)
                break;
            if (QFileInfo::exists(marker()) && contentOf(db()) != today) {
                k = i;
                return;
            }
        }
        FAIL() << "no kill point left the restore half done";
    };
    const auto workFolder = [&] {
        const QStringList names = QDir(db()).entryList({QStringLiteral(".vk-restore-*")}, QDir::Dirs | QDir::Hidden);
        return names.size() == 1 ? QDir(db()).filePath(names.first()) : QString();
    };
    killHalfWay();
    const Content halfWay = contentOf(db());
    {
        // While the work folder's lock is held, its restore is running: nothing is touched.
        const StagingFolder::Lock running(workFolder());
        ASSERT_TRUE(running.acquired());
        EXPECT_EQ(StagedRestore::recover(db()).result, StagedRestore::Recovery::Result::Busy);
        EXPECT_TRUE(QFileInfo::exists(marker()));
        EXPECT_EQ(contentOf(db()), halfWay);
    }

    // The start of the program finishes it before any database is opened.
    struct Case {
        const char* what;
        std::function<void()> before;
        bool goesOn;
        State state;
        QString text;
        QString title;
    };
    std::unique_ptr<Database> holder;
    // The busy timeout is saved because one case shortens it, so the held transaction is met
    // quickly; it is put back after each case.
    const int wait = Database::busyTimeout();
    const std::vector<Case> cases = {
        {"killed", [] {}, true, State::Archived, QStringLiteral("it has now been completed"), QStringLiteral("Notice")},
        {"a database held by another copy",
         [&] {
             Database::setBusyTimeout(200);
             holder = std::make_unique<Database>(dbfile::path(db(), DbFile::Finance));
             // Holds a write transaction open on the finance database, as another running copy
             // would, so recovery cannot finish and start-up must stop with a warning.
             holder->exec(QStringLiteral("BEGIN IMMEDIATE"));
         },
         false, State::Mixed, QStringLiteral("Have all users leave the program"), QStringLiteral("WARNING")},
        {"its work folder gone", [&] { QDir(workFolder()).removeRecursively(); }, true, State::Mixed,
         QStringLiteral("restore the archive again"), QStringLiteral("WARNING")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        killHalfWay();
        c.before();
        test::TestEnv env;
        // The start-up reads the database folder from these settings, so it is pointed at the
        // half-restored folder.
        env.settings->save(QStringLiteral("Settings"), QStringLiteral("DB Path"), db());
        EXPECT_EQ(StartUp(*env.ctx).run(), c.goesOn);
        // The holder is released and the timeout put back before any ASSERT can leave the loop
        // early.
        holder.reset();
        Database::setBusyTimeout(wait);
        ASSERT_FALSE(env.prompter.messages().isEmpty());
        EXPECT_TRUE(env.prompter.messages().first().contains(c.text)) << env.prompter.messages().first().toStdString();
        EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message).front().title, c.title);
        // Only the completed case has its folder checked. The two warning cases need just the
        // marker to remain, so a later start can try again.
        if (c.state == State::Archived) {
            EXPECT_EQ(check(c.what), State::Archived);
        } else {
            EXPECT_TRUE(QFileInfo::exists(marker()));
        }
    }
}

TEST_F(RestoreCrash, OnAFullDiskARestoreIsDoneWholeOrNotAtAll)
{
    // The database folder on a small disk of its own (a tmpfs in a mount namespace),
    // from too small for the unpacked files up to big enough for the restore.
    QProcess probe;
    // A mount namespace is needed to mount a private tmpfs without affecting the system; the test
    // is skipped where unshare -m fails.
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "no mount namespace here";
    qint64 folderSize = 0;
    for (const QFileInfo& f : QDir(today_()).entryInfoList(QDir::Files))
        folderSize += f.size();
    const QString mnt = dir.filePath(QStringLiteral("mnt"));
    const QString result = dir.filePath(QStringLiteral("result"));
    QDir().mkpath(mnt);
    int trials = 0, restored = 0, refused = 0;
    // Disk sizes start 32 KB above the folder's size and grow by 16 KB. For a folder of 1,000,000
    // bytes that is 976 + 32 = 1008 KB first, with a limit of 976 × 8 = 7808 KB.
    for (qint64 kb = folderSize / 1024 + 32;; kb += 16) {
        ASSERT_LT(kb, folderSize / 1024 * 8) << "the restore never fitted";
        QDir(result).removeRecursively();
        QDir().mkpath(result);
        // The restore's state is taken out of the namespace as it is, before any other command.
        const QString script =
            QStringLiteral("mount -t tmpfs -o size=%1k tmpfs '%2' && mkdir '%2/db' && cp -a '%3/.' '%2/db/' && "
                           "XDG_CONFIG_HOME='%4' QT_QPA_PLATFORM=offscreen '%5' --settings '%6' restore --db '%2/db' "
                           "--from '%7' --answer OK --format json; echo $? > '%8/rc'; cp -a '%2/db/.' '%8/'")
                .arg(kb)
                .arg(mnt, today_(), dir.filePath(QStringLiteral("config")), QStringLiteral(VK_CLI), ini(), archive(),
                     result);
        // Inside the namespace the script mounts the tmpfs, copies today's folder with its modes,
        // runs the restore and saves its exit status. It then copies the folder out, because the
        // mount disappears when the namespace ends.
        QProcess p;
        p.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QJsonObject json = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        // The restore's status is read from the rc file, since the exit code of sh is that of the
        // final cp. The file is then removed so the result folder holds only the copied files.
        const int rc = fileBytes(QDir(result).filePath(QStringLiteral("rc"))).trimmed().toInt();
        QFile::remove(QDir(result).filePath(QStringLiteral("rc")));
        ++trials;
        const std::string trial = std::to_string(kb) + " KB";
        SCOPED_TRACE(trial);
        const Content now = contentOf(result);
        EXPECT_EQ(leftovers(result), QStringList());
        // The first size that works ends the loop, and the folder must then hold exactly the
        // archive's content.
        if (rc == 0) {
            EXPECT_EQ(now, archived);
            ++restored;
            break;
        }
        ++refused;
        // Every smaller size must be refused with CannotWrite and a disk-full message, with
        // today's folder left exactly as it was.
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(json[QStringLiteral("code")].toInt(), code::CannotWrite)
            << json[QStringLiteral("description")].toString().toStdString();
        EXPECT_TRUE(json[QStringLiteral("error")].toString().contains(QStringLiteral("No space left on device")) ||
                    json[QStringLiteral("error")].toString().contains(QStringLiteral("disk is full")))
            << json[QStringLiteral("error")].toString().toStdString();
        EXPECT_TRUE(now == today) << "the folder was changed by a restore that failed";
    }
    std::cout << "full disk: " << trials << " disk sizes, " << refused << " refused with the folder unchanged, "
              << restored << " restored" << std::endl;
    // More than two refused sizes show that the failure path ran at several sizes, not only just
    // below the one that fitted.
    EXPECT_GT(refused, 2);
}
