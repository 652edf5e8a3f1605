/*
 * Checks backup and restore of the database folder from the outside. backupFiles packs the manual
 * backup files into a zip, and StagedRestore::run unpacks an archive back over the folder. The
 * tests check that every refused or failed restore leaves the files as they were, and that a
 * database locked by another connection is refused. They also cover the texts of outcomeMessage,
 * the six-name rotation of autoBackUp, and the BackupRestore window core, whose restore waits for
 * a confirming answer. The fixture makes fresh database files for each test, with a known user
 * name and two extra files, only one of which belongs in a backup.
 */
#include "backup/AutoBackup.h"
#include "backup/BackupFiles.h"
#include "backup/BackupRestore.h"
#include "backup/StagedRestore.h"
#include "backup/ZipArchive.h"
#include "data/Database.h"
#include "data/DatabaseSnapshot.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "settings/SettingsStore.h"
#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

using namespace vk;
using namespace vk::backup;

namespace {

// A missing or unreadable file gives empty bytes, so comparing against it fails the test instead
// of throwing.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file under a folder with the SHA-256 of its content.
QMap<QString, QByteArray> folderState(const QString& folder)
{
    // Keys are paths relative to the folder, and folders map to "<dir>", so an added or removed
    // empty folder also counts as a change. Hidden includes dot-names such as the ".vk-" staging
    // entries.
    QMap<QString, QByteArray> state;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        state.insert(QDir(folder).relativeFilePath(p),
                     QFileInfo(p).isDir() ? QByteArray("<dir>")
                                          : QCryptographicHash::hash(fileBytes(p), QCryptographicHash::Sha256));
    }
    return state;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // An ASSERT in a void helper only ends the helper; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// An archive made entry by entry, with names and kinds a backup never writes.
struct RawEntry {
    QByteArray name;
    QByteArray data;
    bool symlink = false;
};
// Builds archives that backupFiles would never make, with escaping names, symlinks or arbitrary
// bytes, so the restore's refusals can be tested.
void writeRawZip(const QString& path, const QList<RawEntry>& entries)
{
    int ze = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &ze);
    ASSERT_NE(z, nullptr);
    for (const RawEntry& e : entries) {
        // The buffer is read at zip_close: keep a copy alive until then.
        void* copy = malloc(static_cast<size_t>(std::max<qsizetype>(e.data.size(), 1)));
        memcpy(copy, e.data.constData(), static_cast<size_t>(e.data.size()));
        zip_source_t* src = zip_source_buffer(z, copy, static_cast<zip_uint64_t>(e.data.size()), 1);
        const zip_int64_t i = zip_file_add(z, e.name.constData(), src, ZIP_FL_OVERWRITE);
        ASSERT_GE(i, 0);
        // Stored without compression, so the database bytes appear as they are in the zip file,
        // which the "flipped byte" case relies on to find them.
        zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
        // The Unix mode goes in the upper 16 bits of the external attributes. S_IFLNK marks the
        // entry as a symlink whose data is its target.
        if (e.symlink)
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// Every row of every table, as text: the content of a database, whatever its pages.
QString dump(const QString& path)
{
    Database db(path);
    QString out;
    for (const QString& table : db.handle().tables()) {
        // Table names are bracketed so names with spaces or reserved words still work. Values are
        // joined with '|' after each table's name.
        QSqlQuery q = db.exec(QStringLiteral("SELECT * FROM [%1]").arg(table));
        out += table + QLatin1Char('\n');
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                out += q.value(i).toString() + QLatin1Char('|');
    }
    return out;
}

QString userName(const QString& dbFolder)
{
    // setUserName leaves exactly one row in QFS_Server, so the scalar is that row's name.
    Database db(dbfile::path(dbFolder, DbFile::Sales));
    return db.scalar(QStringLiteral("SELECT [UserName] FROM [QFS_Server]")).toString();
}

void setUserName(const QString& dbFolder, const QString& name)
{
    Database db(dbfile::path(dbFolder, DbFile::Sales));
    // The delete and the insert commit together as one change.
    Database::Transaction t(db);
    db.exec(QStringLiteral("DELETE FROM [QFS_Server]"));
    db.exec(QStringLiteral("INSERT INTO [QFS_Server] ([UserName], [CorpID]) VALUES (?, '0')"), {name});
    t.commit();
}

struct BackupFixture : ::testing::Test {
    test::TestEnv env;
    QString db() const { return env.dbFolder(); }
    QString archive() const { return env.path(QStringLiteral("out/Backup.zip")); }
    void SetUp() override
    {
        // Each test starts from new database files named "ORIGINAL MOTORS". invoice.rpt is among
        // the manual backup files, and notes.txt is not, as the first test asserts.
        createDatabaseFiles(db());
        setUserName(db(), QStringLiteral("ORIGINAL MOTORS"));
        writeFile(QDir(db()).filePath(QStringLiteral("invoice.rpt")), "report template");
        writeFile(QDir(db()).filePath(QStringLiteral("notes.txt")), "not backed up");
    }
};

} // namespace

TEST_F(BackupFixture, BackupThenChangeThenRestoreBringsTheOldDataBack)
{
    // Backs up first, then changes the name and the report, so a successful restore must bring
    // back the values from before.
    const Outcome b = backupFiles(manualBackupFiles(db()), archive());
    ASSERT_TRUE(b.ok()) << b.description.toStdString();

    // Owner-only: the archive holds payment and Social Security data.
    EXPECT_EQ(QFileInfo(archive()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                                    QFile::WriteOther),
              QFileDevice::Permissions());
    QList<ZipArchive::Entry> entries;
    ASSERT_TRUE(ZipArchive::list(archive(), entries).ok());
    QStringList names;
    for (const auto& e : entries)
        names << e.name;
    names.sort(Qt::CaseInsensitive);
    QStringList expected;
    for (const QString& f : manualBackupFiles(db()))
        expected << QFileInfo(f).fileName();
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(names.contains(QStringLiteral("invoice.rpt")));
    EXPECT_FALSE(names.contains(QStringLiteral("notes.txt")));
    EXPECT_GE(names.filter(QStringLiteral(".mdb"), Qt::CaseInsensitive).size(), 4);
    // Nothing of the staging folders is left beside the archive.
    EXPECT_EQ(QDir(QFileInfo(archive()).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("Backup.zip")});

    // Both the database and a plain file change after the backup, so the restore is checked for
    // each kind.
    setUserName(db(), QStringLiteral("CHANGED AFTERWARDS"));
    writeFile(QDir(db()).filePath(QStringLiteral("invoice.rpt")), "edited template");
    // A connection kept open over the restore sees the restored content.
    Database open(dbfile::path(db(), DbFile::Sales));

    // The restore must be visible to a new connection and to the one held open above. notes.txt is
    // not in the archive and must be left alone.
    const Outcome r = StagedRestore::run(archive(), db());
    ASSERT_TRUE(r.ok()) << r.description.toStdString();
    EXPECT_EQ(userName(db()), QStringLiteral("ORIGINAL MOTORS"));
    EXPECT_EQ(open.scalar(QStringLiteral("SELECT [UserName] FROM [QFS_Server]")).toString(),
              QStringLiteral("ORIGINAL MOTORS"));
    EXPECT_EQ(fileBytes(QDir(db()).filePath(QStringLiteral("invoice.rpt"))), QByteArray("report template"));
    EXPECT_EQ(fileBytes(QDir(db()).filePath(QStringLiteral("notes.txt"))), QByteArray("not backed up"));
    // Staging entries start with ".vk-", and Hidden lets the listing include dot-names.
    EXPECT_TRUE(QDir(db()).entryList({QStringLiteral(".vk-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST_F(BackupFixture, ARestoreThatCannotBeTrustedChangesNothing)
{
    ASSERT_TRUE(backupFiles(manualBackupFiles(db()), archive()).ok());
    // The whole good archive is kept so the "truncated" case can write its first half.
    const QByteArray good = fileBytes(archive());
    QList<ZipArchive::Entry> entries;
    ASSERT_TRUE(ZipArchive::list(archive(), entries).ok());

    const QString bad = env.path(QStringLiteral("bad.zip"));
    struct Case {
        const char* what;
        std::function<void()> make;
        int code;
    };
    // The intact sales file sits beside each bad entry as a valid one, so each refusal comes from
    // the bad entry alone.
    const QByteArray sound = fileBytes(dbfile::path(db(), DbFile::Sales));
    const std::vector<Case> cases = {
        {"not a zip", [&] { writeFile(bad, "PK\x03\x04 but nothing more"); }, code::NotAnArchive},
        {"truncated", [&] { writeFile(bad, good.left(good.size() / 2)); }, code::NotAnArchive},
        {"missing", [&] { QFile::remove(bad); }, code::NotAnArchive},
        {"dot-dot", [&] { writeRawZip(bad, {{"VKP.MDB", sound}, {"../evil", "x"}}); }, code::UnsafeEntry},
        {"absolute", [&] { writeRawZip(bad, {{"VKP.MDB", sound}, {"/tmp/evil", "x"}}); }, code::UnsafeEntry},
        {"backslash", [&] { writeRawZip(bad, {{"VKP.MDB", sound}, {"..\\evil", "x"}}); }, code::UnsafeEntry},
        {"symlink", [&] { writeRawZip(bad, {{"VKP.MDB", sound}, {"link.mdb", "/etc/passwd", true}}); },
         code::UnsafeEntry},
        {"damaged database", [&] { writeRawZip(bad, {{"VKP.MDB", sound.left(sound.size() / 3) + QByteArray(5000, 'x')}}); },
         code::DamagedData},
        {"not a database", [&] { writeRawZip(bad, {{"VKP.MDB", "hello"}}); }, code::DamagedData},
        {"no database", [&] { writeRawZip(bad, {{"invoice.rpt", "other"}}); }, code::NothingToRestore},
        {"flipped byte", [&] {
             // A byte of the stored data changed: the entry's checksum fails on unpacking.
             QByteArray z;
             writeRawZip(bad, {{"VKP.MDB", sound}});
             z = fileBytes(bad);
             // The header is found past offset 0 because the zip's local file header comes before
             // the stored data.
             const qsizetype at = z.indexOf("SQLite format 3");
             ASSERT_GT(at, 0) << "stored without compression?";
             // Byte 200 past the header still lies inside the stored database. XOR with 0x55
             // always changes the byte.
             z[at + 200] = static_cast<char>(z[at + 200] ^ 0x55);
             writeFile(bad, z);
         },
         code::DamagedData},
    };
    // The current name differs from the archive's, so any restore that went through would show as
    // a changed name.
    setUserName(db(), QStringLiteral("CURRENT DATA"));
    const auto before = folderState(env.dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rewrites bad.zip, and the state is taken after that. This way the archive is
        // the only allowed difference, and an equal state afterwards means the restore wrote
        // nothing anywhere under the test folder.
        c.make();
        const auto withArchive = folderState(env.dir.path());
        const Outcome o = StagedRestore::run(bad, db());
        EXPECT_EQ(o.code, c.code) << o.description.toStdString();
        EXPECT_FALSE(o.description.isEmpty());
        auto after = folderState(env.dir.path());
        EXPECT_EQ(after, withArchive);
        EXPECT_EQ(userName(db()), QStringLiteral("CURRENT DATA"));
    }
    (void)before;
    // Neither escaping name left a file, either in the test folder or in /tmp.
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("evil"))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/evil")));
}

TEST_F(BackupFixture, AFailureHalfWayPutsBackWhatWasAlreadyReplaced)
{
    // The archive's second entry must go into "sub", which is a file in the target
    // folder: the sales database is replaced first and must be put back.
    setUserName(db(), QStringLiteral("FROM THE ARCHIVE"));
    // The archive gets the sales file while it reads "FROM THE ARCHIVE"; the current data is then
    // set back to "CURRENT DATA".
    const QByteArray fromArchive = fileBytes(dbfile::path(db(), DbFile::Sales));
    const QString zipPath = env.path(QStringLiteral("two.zip"));
    writeRawZip(zipPath, {{"VKP.MDB", fromArchive}, {"sub/report.rpt", "r"}});
    setUserName(db(), QStringLiteral("CURRENT DATA"));
    // A plain file named "sub" makes it impossible to create the folder that "sub/report.rpt"
    // needs.
    writeFile(QDir(db()).filePath(QStringLiteral("sub")), "a file, not a folder");
    const QString sales = dbfile::path(db(), DbFile::Sales);
    // The table dump and the folder listing taken here prove later that the old rows are back and
    // that no staged or leftover file remains.
    const QString before = dump(sales);
    const QStringList files = QDir(db()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    const Outcome o = StagedRestore::run(zipPath, db());
    EXPECT_EQ(o.code, code::CannotWrite) << o.description.toStdString();
    EXPECT_EQ(userName(db()), QStringLiteral("CURRENT DATA"));
    EXPECT_EQ(dump(sales), before);
    // The integrity check shows the file that was put back is a sound database, not only one with
    // matching rows.
    EXPECT_TRUE(dbsnapshot::integrityProblems(sales).isEmpty());
    EXPECT_EQ(QDir(db()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), files);
    EXPECT_EQ(fileBytes(QDir(db()).filePath(QStringLiteral("sub"))), QByteArray("a file, not a folder"));
}

TEST_F(BackupFixture, ADatabaseHeldByAnotherUserRefusesTheRestoreWithCode40)
{
    ASSERT_TRUE(backupFiles(manualBackupFiles(db()), archive()).ok());
    setUserName(db(), QStringLiteral("CURRENT DATA"));
    // A 200 ms busy timeout makes the restore give up quickly on the lock; the old timeout is set
    // back afterwards.
    const int wait = Database::busyTimeout();
    Database::setBusyTimeout(200);
    {
        Database other(dbfile::path(db(), DbFile::Sales));
        // BEGIN IMMEDIATE takes the write lock, and the update stays uncommitted, so the restore
        // cannot take over the database and must report InUse.
        other.exec(QStringLiteral("BEGIN IMMEDIATE"));
        other.exec(QStringLiteral("UPDATE [QFS_Server] SET [Contact] = 'WRITING'"));
        const Outcome o = StagedRestore::run(archive(), db());
        EXPECT_EQ(o.code, code::InUse) << o.description.toStdString();
        // Rolling back drops the pending update, so the name check below sees the data unchanged.
        other.exec(QStringLiteral("ROLLBACK"));
    }
    Database::setBusyTimeout(wait);
    EXPECT_EQ(userName(db()), QStringLiteral("CURRENT DATA"));
    // Code InUse with an empty description gives the fixed network text.
    const OutcomeMessage m = outcomeMessage(false, {code::InUse, {}}, archive());
    EXPECT_EQ(m.text, QStringLiteral("Restore Operation Unsuccessful! If You Are Running This Application Over A "
                                     "Network, Have All Users Log Of And Then Try This Operation Again!"));
}

TEST(BackupMessages, TheOutcomesReadAsTheWindowShowsThem)
{
    // Each case gives outcomeMessage's inputs and the text, title and error flag the window shows.
    struct Case {
        bool backup;
        Outcome o;
        QString text;
        QString title;
        bool error;
    };
    const QString a = QStringLiteral("/media/usb/Backup.zip");
    const std::vector<Case> cases = {
        {true, {}, QStringLiteral("Backup Operation Successful!\r\rThe backup was written to /media/usb/Backup.zip and "
                                  "can be read by your user account only.  Keep it as safe as the data it holds."),
         QStringLiteral("Done!"), false},
        {false, {}, QStringLiteral("Restore Operation Successful!"), QStringLiteral("Notice"), false},
        {true, {40, QStringLiteral("ignored")},
         QStringLiteral("Backup Operation Unsuccessful! If You Are Running This Application Over A Network, Have All "
                        "Users Log Of And Then Try This Operation Again!"),
         QStringLiteral("WARNING"), true},
        {true, {11, QStringLiteral("The disk is full.")},
         QStringLiteral("Error #11... Backup Operation Unsuccessful!\r\rThe disk is full."), QStringLiteral("WARNING"),
         true},
        {false, {13, QStringLiteral("Bad entry.")},
         QStringLiteral("Error #13... Restore Operation Unsuccessful!\r\rBad entry.\r\rNo data file was changed."),
         QStringLiteral("WARNING"), true},
        // Files were replaced and not all put back yet: the message does not say nothing changed.
        {false, {17, QStringLiteral("Disk full. Not every replaced file could be put back yet.")},
         QStringLiteral("Error #17... Restore Operation Unsuccessful!\r\rDisk full. Not every replaced file could be put "
                        "back yet."),
         QStringLiteral("WARNING"), true},
    };
    // The cases expect the following. Code 40 ignores its description. Other codes read "Error
    // #n..." followed by the description. A restore with code 13 adds that no data file changed,
    // while code 17 does not.
    for (const Case& c : cases) {
        const OutcomeMessage m = outcomeMessage(c.backup, c.o, a);
        EXPECT_EQ(m.text, c.text);
        EXPECT_EQ(m.title, c.title);
        EXPECT_EQ(m.error, c.error);
    }
}

TEST(BackupRotation, TheNextArchiveFollowsTheSixNames)
{
    // The names run a.zip to f.zip and then back to a.zip, and "F.ZIP" is matched regardless of
    // case. An empty name or any other name starts again at a.zip.
    const std::vector<std::pair<QString, QString>> cases = {
        {"a.zip", "b.zip"}, {"c.zip", "d.zip"}, {"e.zip", "f.zip"}, {"f.zip", "a.zip"},
        {"F.ZIP", "a.zip"}, {"", "a.zip"},      {"g.zip", "a.zip"}, {"backup.zip", "a.zip"}};
    for (const auto& [from, to] : cases)
        EXPECT_EQ(nextRotation(from), to) << from.toStdString();
}

TEST_F(BackupFixture, SevenDaysOfClosingWriteSixRotatingArchives)
{
    const QDir program(env.programFolder());
    QStringList written;
    for (int day = 0; day < 7; ++day) {
        // Each day closes at 17:00 with its own name, "DAY n", so each archive can be told apart
        // by its content.
        env.clock.set(QDateTime(QDate(2026, 12, 1).addDays(day), QTime(17, 0)));
        setUserName(db(), QStringLiteral("DAY %1").arg(day));
        const AutoBackupResult r = autoBackUp(*env.ctx);
        ASSERT_TRUE(r.ran);
        EXPECT_TRUE(r.written) << r.outcome.description.toStdString();
        written << r.archive;
        // Closing again the same day writes nothing.
        EXPECT_FALSE(autoBackUp(*env.ctx).ran);
    }
    // The seventh day wraps around and overwrites a.zip.
    EXPECT_EQ(written, (QStringList{"a.zip", "b.zip", "c.zip", "d.zip", "e.zip", "f.zip", "a.zip"}));
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("BUFile")), QStringLiteral("a.zip"));
    // BUDate holds the last backup day as month/day/year: day 6 is December 7.
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("BUDate")), QStringLiteral("12/07/2026"));
    EXPECT_EQ(program.entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name),
              (QStringList{"a.zip", "b.zip", "c.zip", "d.zip", "e.zip", "f.zip"}));

    // a.zip holds the seventh day, b.zip the second: restoring b.zip brings day 1 back.
    QList<ZipArchive::Entry> entries;
    ASSERT_TRUE(ZipArchive::list(program.filePath(QStringLiteral("a.zip")), entries).ok());
    QStringList names;
    for (const auto& e : entries)
        names << e.name.toLower();
    // The automatic backup holds only the two databases. Names are lower-cased because their case
    // is not compared.
    EXPECT_EQ(names, (QStringList{"vkp.mdb", "vkpmisc.mdb"}));
    ASSERT_TRUE(StagedRestore::run(program.filePath(QStringLiteral("b.zip")), db()).ok());
    EXPECT_EQ(userName(db()), QStringLiteral("DAY 1"));
}

TEST_F(BackupFixture, TheAutomaticBackupTakesOnlyTheDatabasesThatExist)
{
    // With c.zip last written, the next name is d.zip. An older d.zip is there to be replaced, and
    // only the sales database is left to back up.
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("BUFile"), QStringLiteral("c.zip"));
    writeFile(QDir(env.programFolder()).filePath(QStringLiteral("d.zip")), "an older archive");
    QFile::remove(dbfile::path(db(), DbFile::Program));
    AutoBackupResult r = autoBackUp(*env.ctx);
    EXPECT_EQ(r.archive, QStringLiteral("d.zip"));
    QList<ZipArchive::Entry> entries;
    ASSERT_TRUE(ZipArchive::list(QDir(env.programFolder()).filePath(QStringLiteral("d.zip")), entries).ok());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].name.toLower(), QStringLiteral("vkp.mdb"));

    // Without both: no archive, the older one of that name is gone, the rotation moves on.
    env.clock.set(env.clock.now().addDays(1));
    writeFile(QDir(env.programFolder()).filePath(QStringLiteral("e.zip")), "an older archive");
    QFile::remove(dbfile::path(db(), DbFile::Sales));
    // With no database left, the backup runs but writes nothing.
    r = autoBackUp(*env.ctx);
    EXPECT_TRUE(r.ran);
    EXPECT_FALSE(r.written);
    EXPECT_FALSE(QFileInfo::exists(QDir(env.programFolder()).filePath(QStringLiteral("e.zip"))));
    // The rotation still moves on to e.zip, even though no archive was written.
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("BUFile")), QStringLiteral("e.zip"));
}

TEST_F(BackupFixture, TheWindowCoreAsksBeforeARestoreAndCancelChangesNothing)
{
    // Browsing to the "out" folder sets the archive to out/Backup.zip. start() with the default
    // Backup choice writes that archive and shows no status text.
    BackupRestore w(*env.ctx);
    w.load();
    w.setBrowsed(env.path(QStringLiteral("out")));
    EXPECT_EQ(w.archive(), archive());
    EXPECT_TRUE(w.start());
    EXPECT_EQ(w.lastArchive(), archive());
    EXPECT_EQ(w.status(), QString());
    EXPECT_EQ(w.statusFrame(), QStringLiteral("Status"));
    EXPECT_EQ(w.instruction(), BackupRestore::choiceInstruction(BackupRestore::Backup));

    setUserName(db(), QStringLiteral("CURRENT DATA"));
    w.setChoice(BackupRestore::Restore);
    env.prompter.clear();
    // The confirmation prompt is answered "Cancel". start() returns false after exactly one
    // message, and the data is unchanged.
    env.prompter.queueAnswer(QStringLiteral("Cancel"));
    EXPECT_FALSE(w.start());
    ASSERT_EQ(env.prompter.messages().size(), 1);
    EXPECT_EQ(env.prompter.messages()[0],
              QStringLiteral("RESTORE DATA FILES?  ARE YOU SURE?\r\rAll data files will be overwritten!"));
    EXPECT_EQ(userName(db()), QStringLiteral("CURRENT DATA"));

    // Answering "OK" restores out/Backup.zip, which was written earlier with "ORIGINAL MOTORS".
    env.prompter.queueAnswer(QStringLiteral("OK"));
    EXPECT_TRUE(w.start());
    EXPECT_EQ(userName(db()), QStringLiteral("ORIGINAL MOTORS"));
    EXPECT_EQ(env.prompter.messages().last(), QStringLiteral("Restore Operation Successful!"));
    w.close();
    // Closing the window saves its folder as the "Backup Path" setting.
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("Backup Path")), w.folder());
}
