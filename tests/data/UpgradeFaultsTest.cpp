// The schema upgrade, repair and compaction when things go wrong: a run that was
// stopped half-way, damaged database files, read-only folders and files, and the
// permissions of the files they create or rewrite.
#include "CliChild.h"
#include "OldFolder.h"

#include "data/Database.h"
#include "data/DbMaintenance.h"
#include "data/DemoData.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "shell/ShellModels.h"
#include "shell/StartUp.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace vk;
using namespace vk::test;

namespace {

enum class Damage { ZeroBytes, HalfFile, GarbageHeader, GarbagePage, TextFile };

struct DamageCase {
    Damage damage;
    const char* name;
};

const DamageCase kDamages[] = {
    {Damage::ZeroBytes, "zero bytes"},         {Damage::HalfFile, "half a file"},
    {Damage::GarbageHeader, "garbage header"}, {Damage::GarbagePage, "garbage page"},
    {Damage::TextFile, "a text file"},
};

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

// Damages a database file the ways disks and people do. The garbage page is the
// second page: the root of the first table (Deal in the sales database).
void damage(const QString& path, Damage d)
{
    QByteArray data = bytesOf(path);
    ASSERT_GT(data.size(), 8192);
    switch (d) {
    case Damage::ZeroBytes: data.clear(); break;
    case Damage::HalfFile: data.truncate(data.size() / 2); break;
    case Damage::GarbageHeader:
        for (int i = 0; i < 100; ++i)
            data[i] = static_cast<char>(0x5a ^ i);
        break;
    case Damage::GarbagePage:
        for (int i = 4096; i < 8192; ++i)
            data[i] = static_cast<char>((i * 7919) >> 3);
        break;
    case Damage::TextFile: data = "VKP database of Lakeside Motors\nsee the backup folder\n"; break;
    }
    writeBytes(path, data);
}

QJsonObject jsonOf(const QString& out)
{
    return QJsonDocument::fromJson(out.trimmed().toUtf8()).object();
}

const QStringList kFiles = {QStringLiteral("VKP.MDB"), QStringLiteral("VKPMISC.MDB"), QStringLiteral("STMatrix.mdb"),
                            QStringLiteral("Finance.mdb")};

std::map<QString, QByteArray> folderContent(const QString& folder)
{
    std::map<QString, QByteArray> out;
    for (const QString& f : kFiles) {
        const QString path = dbfile::path(folder, f);
        if (!QFile::exists(path))
            continue;
        for (const auto& [k, v] : contentOf(path))
            out[f + QStringLiteral(": ") + k] = v;
    }
    return out;
}

} // namespace

// A run killed between two steps (or inside the description pass) leaves some steps
// done and others not; the next run sees each one by its own test.
TEST(SchemaUpgradeResume, EveryStepIsTestedOnItsOwn)
{
    const int last = schema::lastStep();
    const struct {
        const char* what;
        std::map<DbFile, int> steps;
        bool described;  // the sales have their descriptions
        bool halfDescribed;
        QStringList added;
        int descriptions;
    } cases[] = {
        {"no coverage description written",
         {{DbFile::Sales, last}, {DbFile::Program, last}, {DbFile::StateMatrix, last}},
         false, false, {}, 40},
        {"half of the descriptions written",
         {{DbFile::Sales, last}, {DbFile::Program, last}, {DbFile::StateMatrix, last}},
         false, true, {}, 20},
        {"Conditions.Draft missing",
         {{DbFile::Sales, last}, {DbFile::Program, 22}, {DbFile::StateMatrix, last}},
         true, false, {QStringLiteral("VKPMISC.MDB: Conditions.Draft")}, 0},
        {"the program database stopped before Warr_Groups",
         {{DbFile::Sales, last}, {DbFile::Program, 18}, {DbFile::StateMatrix, last}},
         true, false,
         {QStringLiteral("VKPMISC.MDB: table Warr_Groups"), QStringLiteral("VKPMISC.MDB: ProgramA.ActualRCC"),
          QStringLiteral("VKPMISC.MDB: ProgramA.ClassListCode"), QStringLiteral("VKPMISC.MDB: Conditions.Draft")},
         0},
        {"the state matrix without its codes",
         {{DbFile::Sales, last}, {DbFile::Program, last}, {DbFile::StateMatrix, 20}},
         true, false,
         {QStringLiteral("STMatrix.mdb: States.ACIN"), QStringLiteral("STMatrix.mdb: States.INS"),
          QStringLiteral("STMatrix.mdb: States.Cont-Version"), QStringLiteral("STMatrix.mdb: States.CIN")},
         0},
    };
    for (const auto& c : cases) {
        TestEnv env;
        buildFolder(env.dbFolder(), 40, c.steps);
        {
            Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
            if (c.described)
                db.exec(QStringLiteral("UPDATE [Deal] SET [Warranty Desc] = 'described'"));
            if (c.halfDescribed)
                db.exec(QStringLiteral("UPDATE [Deal] SET [Warranty Desc] = 'described' WHERE [ID] % 2 = 0"));
        }
        SchemaUpgrade up(*env.ctx);
        EXPECT_FALSE(up.isCurrent()) << c.what;
        const SchemaUpgrade::Result r = up.checkFields(false);
        EXPECT_TRUE(r.ran) << c.what;
        EXPECT_EQ(r.added, c.added) << c.what;
        EXPECT_EQ(r.descriptions, c.descriptions) << c.what;
        EXPECT_TRUE(up.isCurrent()) << c.what;
        EXPECT_FALSE(up.checkFields(false).ran) << c.what;
        Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM [Deal] WHERE [Warranty Desc] IS NULL")).toInt(), 0)
            << c.what;
    }
}

// The descriptions are written batch by batch; all of them, each once.
TEST(SchemaUpgradeResume, DescriptionsOfMoreSalesThanABatch)
{
    TestEnv env;
    const int sales = SchemaUpgrade::DescriptionBatch * 2 + 7;
    buildOldFolder(env.dbFolder(), sales);
    const SchemaUpgrade::Result r = SchemaUpgrade(*env.ctx).checkFields(false);
    EXPECT_EQ(r.descriptions, sales);
    Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM [Deal] WHERE [Warranty Desc] LIKE '*Effective: *'")).toInt(),
              sales);
    // The indexes that the old program and finance files lacked.
    Database prog(dbfile::path(env.dbFolder(), DbFile::Program));
    EXPECT_EQ(prog.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'ProgramA_GroupClass'")).toInt(), 1);
    Database fin(dbfile::path(env.dbFolder(), DbFile::Finance));
    EXPECT_EQ(fin.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Finance_DealID'")).toInt(), 1);
}

// `upgrade` on a damaged sales database, one that needs the upgrade and one that is
// current: exit 1 with the reason, nothing written to the file.
TEST(UpgradeFaults, ADamagedDatabaseIsAFailureWithItsReason)
{
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("settings.ini"));
    const QString old = dir.filePath(QStringLiteral("old"));
    buildOldFolder(old, 1500);
    const QString current = dir.filePath(QStringLiteral("current"));
    copyFolder(old, current);
    ASSERT_EQ(runCli(settings, {QStringLiteral("upgrade"), QStringLiteral("--db"), current}).code, 0);

    const QString trial = dir.filePath(QStringLiteral("trial"));
    for (const QString& base : {old, current}) {
        for (const DamageCase& d : kDamages) {
            for (const QString& file : {QStringLiteral("VKP.MDB"), QStringLiteral("VKPMISC.MDB")}) {
                if (file != QLatin1String("VKP.MDB") && d.damage != Damage::TextFile && d.damage != Damage::ZeroBytes)
                    continue;
                const std::string what = QStringLiteral("%1 of %2 in the %3 folder")
                                             .arg(QLatin1String(d.name), file, QFileInfo(base).fileName())
                                             .toStdString();
                copyFolder(base, trial);
                const QString path = dbfile::path(trial, file);
                damage(path, d.damage);
                const QByteArray damaged = bytesOf(path);
                const std::map<QString, QByteArray> others = [&] {
                    std::map<QString, QByteArray> m;
                    for (const QString& f : kFiles)
                        if (f != file)
                            m[f] = bytesOf(dbfile::path(trial, f));
                    return m;
                }();
                const ChildRun r = runCli(settings, {QStringLiteral("upgrade"), QStringLiteral("--db"), trial});
                EXPECT_EQ(r.code, 1) << what << ": " << r.out.toStdString();
                EXPECT_TRUE(r.err.contains(file)) << what << ": " << r.err.toStdString();
                EXPECT_FALSE(r.out.contains(QStringLiteral("added"))) << what << ": " << r.out.toStdString();
                EXPECT_EQ(bytesOf(path), damaged) << what;
                // Nothing is written anywhere when one of the files is damaged.
                for (const auto& [f, bytes] : others)
                    EXPECT_EQ(bytesOf(dbfile::path(trial, f)), bytes) << what << ": " << f.toStdString();
            }
        }
    }
}

// A folder or file that cannot be written: a failure when the upgrade has work to
// do, a plain "current" when it has none; the next run on the writable folder
// reaches the result of an undisturbed one.
TEST(UpgradeFaults, AReadOnlyFolderOrFileFailsOnlyWhenChangesAreNeeded)
{
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("settings.ini"));
    if (!canMountReadOnly(dir.filePath(QStringLiteral("probe"))))
        GTEST_SKIP() << "no read-only bind mount in a mount namespace on this machine";
    const QString old = dir.filePath(QStringLiteral("old"));
    buildOldFolder(old, 500);
    const QString reference = dir.filePath(QStringLiteral("reference"));
    copyFolder(old, reference);
    ASSERT_EQ(runCli(settings, {QStringLiteral("upgrade"), QStringLiteral("--db"), reference}).code, 0);
    const std::map<QString, QByteArray> upgraded = folderContent(reference);
    const std::map<QString, QByteArray> before = folderContent(old);

    const QString trial = dir.filePath(QStringLiteral("trial"));
    copyFolder(old, trial);
    ChildRun r = runCliOnReadOnlyFolder(trial, settings, {QStringLiteral("upgrade"), QStringLiteral("--db"), trial});
    EXPECT_EQ(r.code, 1) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("read-only"))) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("added"))) << r.out.toStdString();
    EXPECT_TRUE(differences(folderContent(trial), before).isEmpty());

    // The upgraded folder read-only: nothing to do, nothing to fail.
    r = runCliOnReadOnlyFolder(reference, settings, {QStringLiteral("upgrade"), QStringLiteral("--db"), reference});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("The databases are current; nothing to do.\n"));

    // One read-only file in a writable folder.
    {
        Immutable locked(dbfile::path(trial, DbFile::Sales));
        if (locked.on()) {
            r = runCli(settings, {QStringLiteral("upgrade"), QStringLiteral("--db"), trial});
            EXPECT_EQ(r.code, 1) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("VKP.MDB"))) << r.err.toStdString();
            EXPECT_FALSE(r.out.contains(QStringLiteral("added"))) << r.out.toStdString();
        }
    }
    r = runCli(settings, {QStringLiteral("upgrade"), QStringLiteral("--db"), trial});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(differences(folderContent(trial), upgraded).isEmpty());
}

// The start-up reports an upgrade that failed (through the standard handler: the
// dialog or the log, and a box in every mode) and goes on; the next start finishes it.
TEST(UpgradeFaults, TheStartReportsAFailedUpgradeAndTheNextStartFinishesIt)
{
    for (const char* mode : {"1", "2"}) {
        TestEnv env;
        buildOldFolder(env.dbFolder(), 50);
        env.settings->save(QStringLiteral("Settings"), QStringLiteral("DB Path"), env.dbFolder());
        env.settings->save(QStringLiteral("Settings"), QStringLiteral("Error Tracking"), QString::fromLatin1(mode));
        const QString prog = dbfile::path(env.dbFolder(), DbFile::Program);
        const QByteArray sound = bytesOf(prog);
        damage(prog, Damage::GarbageHeader);

        ASSERT_TRUE(StartUp(*env.ctx).run()) << mode;
        const QString log = QString::fromUtf8(bytesOf(env.programFolder() + QStringLiteral("/Fserror.log")));
        EXPECT_TRUE(log.contains(QStringLiteral("VKPMISC.MDB"))) << mode << ": " << log.toStdString();
        const auto dialogs = env.prompter.records(ScriptedPrompter::Kind::ErrorDialog);
        if (QLatin1String(mode) == QLatin1String("2")) {
            ASSERT_EQ(dialogs.size(), 1u) << mode;
            EXPECT_TRUE(dialogs[0].text.contains(QStringLiteral("VKPMISC.MDB"))) << dialogs[0].text.toStdString();
        } else {
            EXPECT_TRUE(dialogs.empty()) << mode;
        }
        // Whatever the mode, the user is told in a box.
        const QStringList boxes = env.prompter.messages();
        ASSERT_EQ(boxes.size(), 1) << mode;
        EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("The databases could not be brought up to date:"))) << mode;
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("VKPMISC.MDB"))) << boxes[0].toStdString();
        EXPECT_THROW(SchemaUpgrade(*env.ctx).isCurrent(), Error);

        writeBytes(prog, sound);
        env.prompter.clear();
        ASSERT_TRUE(StartUp(*env.ctx).run());
        EXPECT_TRUE(env.prompter.records(ScriptedPrompter::Kind::ErrorDialog).empty()) << mode;
        EXPECT_TRUE(SchemaUpgrade(*env.ctx).isCurrent()) << mode;
    }
}

// "&Verify Database" on a folder it cannot upgrade says so instead of "Databases
// Verified!", and reports the error through the trace.
TEST(UpgradeFaults, VerifyDatabaseTellsAFailure)
{
    TestEnv env;
    buildOldFolder(env.dbFolder(), 20);
    damage(dbfile::path(env.dbFolder(), DbFile::Program), Damage::TextFile);
    DefaultSettings(*env.ctx).verifyDatabase();
    const QStringList messages = env.prompter.messages();
    ASSERT_EQ(messages.size(), 1) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The databases could not be verified:"))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("VKPMISC.MDB"))) << messages[0].toStdString();
    const QString log = QString::fromUtf8(bytesOf(env.programFolder() + QStringLiteral("/Fserror.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("VKPMISC.MDB"))) << log.toStdString();
    EXPECT_EQ(env.trace->depth(), 0);
}

// `repair` and `compact` of a damaged file, a read-only folder and a read-only file:
// exit 1, the reason on standard error and in the JSON, the file as it was.
TEST(MaintenanceFaults, FailuresExitWithTheirReasonAndChangeNothing)
{
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("settings.ini"));
    const QString demo = dir.filePath(QStringLiteral("demo"));
    createDemoDatabase(demo);
    const QString trial = dir.filePath(QStringLiteral("trial"));
    const bool readOnlyMounts = canMountReadOnly(dir.filePath(QStringLiteral("probe")));

    for (const bool repair : {true, false}) {
        const QString command = repair ? QStringLiteral("repair") : QStringLiteral("compact");
        const QString name = repair ? QStringLiteral("VKP") : QStringLiteral("VKP.MDB");
        const QStringList args = {command, QStringLiteral("--db"), trial, name, QStringLiteral("--format"), QStringLiteral("json")};
        auto expectFailure = [&](const ChildRun& r, const std::string& what, const QByteArray& bytes) {
            EXPECT_EQ(r.code, 1) << what;
            const QJsonObject o = jsonOf(r.out);
            EXPECT_EQ(o.value(QStringLiteral("database")).toString(), name) << what << ": " << r.out.toStdString();
            EXPECT_FALSE(o.value(QStringLiteral("done")).toBool(true)) << what;
            EXPECT_FALSE(o.value(QStringLiteral("error")).toString().isEmpty()) << what << ": " << r.out.toStdString();
            EXPECT_TRUE(r.err.startsWith(QStringLiteral("Error # "))) << what << ": " << r.err.toStdString();
            EXPECT_EQ(bytesOf(dbfile::path(trial, DbFile::Sales)), bytes) << what;
            EXPECT_FALSE(QFile::exists(QDir(trial).filePath(QStringLiteral("temp.mdb")))) << what;
            EXPECT_FALSE(QFile::exists(QDir(trial).filePath(QStringLiteral("VKP.bak")))) << what;
        };
        for (const DamageCase& d : kDamages) {
            copyFolder(demo, trial);
            damage(dbfile::path(trial, DbFile::Sales), d.damage);
            const QByteArray bytes = bytesOf(dbfile::path(trial, DbFile::Sales));
            expectFailure(runCli(settings, args), command.toStdString() + " of " + d.name, bytes);
        }
        copyFolder(demo, trial);
        const QByteArray sound = bytesOf(dbfile::path(trial, DbFile::Sales));
        if (readOnlyMounts)
            expectFailure(runCliOnReadOnlyFolder(trial, settings, args), command.toStdString() + " in a read-only folder",
                          sound);
        Immutable locked(dbfile::path(trial, DbFile::Sales));
        if (locked.on())
            expectFailure(runCli(settings, args), command.toStdString() + " of a read-only file", sound);
    }

    // A name that is no file of the folder: the JSON carries the error too.
    const ChildRun r = runCli(settings, {QStringLiteral("compact"), QStringLiteral("--db"), demo, QStringLiteral("NONE.MDB"),
                                         QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(jsonOf(r.out).value(QStringLiteral("error")).toString().contains(QStringLiteral("NONE.MDB")));
    EXPECT_TRUE(r.err.contains(QStringLiteral("NONE.MDB")));
}

// Another copy of the program rebuilding a file of the same folder holds temp.mdb:
// this run refuses instead of sharing (or deleting) the other's copy.
TEST(MaintenanceFaults, TheTemporaryFileOfAnotherRunIsLeftAlone)
{
    TestEnv env;
    createDemoDatabase(env.dbFolder());
    const QString temp = QDir(env.dbFolder()).filePath(QStringLiteral("temp.mdb"));
    writeBytes(temp, "the other copy's rebuilt file");
    const int fd = ::open(QFile::encodeName(temp).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const QByteArray sales = bytesOf(dbfile::path(env.dbFolder(), DbFile::Sales));

    DbMaintenance m(*env.ctx);
    EXPECT_FALSE(m.compactDb(QStringLiteral("VKP.MDB")));
    EXPECT_TRUE(m.lastError().startsWith(QStringLiteral("Another copy of the program is repairing or compacting")))
        << m.lastError().toStdString();
    EXPECT_FALSE(m.fixDb(QStringLiteral("VKPMISC")));
    EXPECT_FALSE(QFile::exists(QDir(env.dbFolder()).filePath(QStringLiteral("VKPMISC.bak"))));
    EXPECT_EQ(bytesOf(temp), QByteArray("the other copy's rebuilt file"));
    EXPECT_EQ(bytesOf(dbfile::path(env.dbFolder(), DbFile::Sales)), sales);

    // Once the other run is over, its left-over file is taken over and removed.
    ::close(fd);
    EXPECT_TRUE(m.compactDb(QStringLiteral("VKP.MDB"))) << m.lastError().toStdString();
    EXPECT_TRUE(m.lastError().isEmpty());
    EXPECT_FALSE(QFile::exists(temp));
}

// New files are owner and group only (owner only in a private folder); the upgrade,
// the repair and the compaction keep the mode of the files they change, and the
// repair's backup gets the mode of the file it copies.
TEST(DatabaseFileModes, NewFilesAreSecretAndChangedFilesKeepTheirMode)
{
    TestEnv env;
    for (const auto& [folderMode, fileMode] : {std::pair{0770u, 0660u}, std::pair{0700u, 0600u}}) {
        const QString folder = env.path(QStringLiteral("new%1").arg(folderMode, 0, 8));
        QDir().mkpath(folder);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), folderMode), 0);
        ASSERT_EQ(createDatabaseFiles(folder).size(), 4);
        for (const QString& f : QDir(folder).entryList(QDir::Files))
            EXPECT_EQ(modeOf(QDir(folder).filePath(f)), fileMode) << f.toStdString() << " in a folder " << std::oct << folderMode;
    }

    buildOldFolder(env.dbFolder(), 100);
    const QString sales = dbfile::path(env.dbFolder(), DbFile::Sales);
    const QStringList before = QDir(env.dbFolder()).entryList(QDir::Files);
    for (const QString& f : before)
        ASSERT_EQ(::chmod(QFile::encodeName(QDir(env.dbFolder()).filePath(f)).constData(), 0640), 0);
    SchemaUpgrade(*env.ctx).checkFields(false);
    EXPECT_EQ(QDir(env.dbFolder()).entryList(QDir::Files), before);
    for (const QString& f : before)
        EXPECT_EQ(modeOf(QDir(env.dbFolder()).filePath(f)), 0640u) << f.toStdString();

    ASSERT_TRUE(DbMaintenance(*env.ctx).fixDb(QStringLiteral("VKP")));
    EXPECT_EQ(modeOf(sales), 0640u);
    EXPECT_EQ(modeOf(QDir(env.dbFolder()).filePath(QStringLiteral("VKP.bak"))), 0640u);
    ASSERT_TRUE(DbMaintenance(*env.ctx).compactDb(QStringLiteral("VKPMISC.MDB")));
    EXPECT_EQ(modeOf(dbfile::path(env.dbFolder(), DbFile::Program)), 0640u);
    QStringList after = QDir(env.dbFolder()).entryList(QDir::Files);
    QStringList expected = before + QStringList{QStringLiteral("VKP.bak")};
    after.sort();
    expected.sort();
    EXPECT_EQ(after, expected);
}

// Another copy holds the write lock of the sales database past the busy time-out:
// the upgrade says so and fails; once the lock is gone the next run finishes it.
TEST(UpgradeFaults, AnotherCopyHoldingTheLockFailsTheUpgradeWithItsReason)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("db"));
    buildOldFolder(folder, 20);
    const QString settings = dir.filePath(QStringLiteral("s.ini"));
    qputenv("VELKORA_BUSY_TIMEOUT", "200");
    ChildRun r;
    {
        Database other(dbfile::path(folder, DbFile::Sales));
        Database::Transaction lock(other);
        r = runCli(settings, {QStringLiteral("upgrade"), QStringLiteral("--db"), folder});
    }
    EXPECT_EQ(r.code, 1) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("in use by another copy"))) << r.err.toStdString();
    const ChildRun again = runCli(settings, {QStringLiteral("upgrade"), QStringLiteral("--db"), folder});
    qunsetenv("VELKORA_BUSY_TIMEOUT");
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    TestEnv env;
    env.ctx->dbFolder = folder;
    EXPECT_TRUE(SchemaUpgrade(*env.ctx).isCurrent());
}
