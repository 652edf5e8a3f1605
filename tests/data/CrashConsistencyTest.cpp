// Kill -9 at every disk flush: `upgrade`, `repair` and `compact` run in a child that
// is killed at its K-th fdatasync, for K = 1, 2, ... until a run ends without being
// killed. After each kill the databases must hold what they held before or what an
// undisturbed run gives, never a mix, and the next run must reach exactly the
// result of an undisturbed run, leaving nothing behind.
#include "CliChild.h"
#include "OldFolder.h"

#include "data/Database.h"
#include "data/DemoData.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

using namespace vk;
using namespace vk::test;

namespace {

// The four files whose combined content is compared. A file missing from a folder is skipped.
const QStringList kFiles = {QStringLiteral("VKP.MDB"), QStringLiteral("VKPMISC.MDB"), QStringLiteral("STMatrix.mdb"),
                            QStringLiteral("Finance.mdb")};

// Each entry name is prefixed with its file name, so differences() reports which file and which
// table differ.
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

QStringList filesOf(const QString& folder)
{
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    return files;
}

// True only for 0600 or 0660, modes that give other users no access.
bool secret(unsigned mode)
{
    return mode == 0600 || mode == 0660;
}

} // namespace

TEST(CrashConsistency, AnUpgradeKilledAtAnyFlushIsFinishedByTheNextRun)
{
    if (!haveTool("strace"))
        GTEST_SKIP() << "strace is not installed (scripts/deps.sh installs it)";
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("settings.ini"));
    const QString fixture = dir.filePath(QStringLiteral("fixture"));
    // Enough sales for two batches of descriptions.
    const int sales = SchemaUpgrade::DescriptionBatch + 500;
    buildOldFolder(fixture, sales);

    const QString reference = dir.filePath(QStringLiteral("reference"));
    copyFolder(fixture, reference);
    // The undisturbed run on a separate copy gives both the expected content and the expected list
    // of files.
    const ChildRun undisturbed = runCli(settings, {QStringLiteral("upgrade"), QStringLiteral("--db"), reference});
    ASSERT_EQ(undisturbed.code, 0) << undisturbed.err.toStdString();
    ASSERT_TRUE(undisturbed.out.endsWith(QStringLiteral("%1 coverage descriptions written\n").arg(sales)))
        << undisturbed.out.toStdString();
    const std::map<QString, QByteArray> expected = folderContent(reference);
    ASSERT_EQ(expected.at(QStringLiteral("VKP.MDB: integrity")), QByteArray("ok"));
    const QStringList expectedFiles = filesOf(reference);

    TestEnv env;
    const QString trial = dir.filePath(QStringLiteral("trial"));
    // Points the context at the trial folder, so SchemaUpgrade checks the folder that was killed.
    env.ctx->dbFolder = trial;
    int killPoints = 0;
    int leftUndone = 0;
    int differing = 0;
    // Each trial starts from a fresh copy of the fixture and kills one flush later than the last.
    // The first run that ends unkilled must match the reference by itself.
    for (int k = 1;; ++k) {
        ASSERT_LT(k, 2000) << "the upgrade never ended unkilled";
        copyFolder(fixture, trial);
        const ChildRun killed =
            runCliKilledAtFlush(k, settings, {QStringLiteral("upgrade"), QStringLiteral("--db"), trial});
        if (!killed.killed) {
            ASSERT_EQ(killed.code, 0) << killed.err.toStdString();
            EXPECT_TRUE(differences(folderContent(trial), expected).isEmpty());
            break;
        }
        ++killPoints;
        // A kill before the last commit leaves work that a start must see as not done.
        if (!SchemaUpgrade(*env.ctx).isCurrent())
            ++leftUndone;
        const ChildRun rerun = runCli(settings, {QStringLiteral("upgrade"), QStringLiteral("--db"), trial});
        ASSERT_EQ(rerun.code, 0) << "killed at flush " << k << ": " << rerun.err.toStdString();
        const QStringList diff = differences(folderContent(trial), expected);
        EXPECT_TRUE(diff.isEmpty()) << "killed at flush " << k << ": " << diff.join(QStringLiteral(", ")).toStdString();
        differing += !diff.isEmpty();
        EXPECT_TRUE(SchemaUpgrade(*env.ctx).isCurrent()) << "killed at flush " << k;
        // The rerun leaves no extra or missing files in the folder.
        EXPECT_EQ(filesOf(trial), expectedFiles) << "killed at flush " << k;
    }
    std::cout << "upgrade of " << sales << " sales: " << killPoints << " kill points, " << killPoints
              << " killed trials; " << leftUndone << " left work undone that the rerun finished; " << differing
              << " differ from the undisturbed result" << std::endl;
    RecordProperty("kill_points", killPoints);
    RecordProperty("left_undone", leftUndone);
    // More than 30 kill points, and at least one unfinished upgrade, show that the kills landed in
    // the middle of the work.
    EXPECT_GT(killPoints, 30);
    EXPECT_GT(leftUndone, 0);
    EXPECT_EQ(differing, 0);
}

namespace {

// The command, the name it takes, and whether a VKP.bak copy of the old file is expected
// afterwards.
struct Rebuild {
    const char* command;
    const char* name;
    bool backup;
};

void killRebuildAtEveryFlush(const Rebuild& c)
{
    if (!haveTool("strace"))
        GTEST_SKIP() << "strace is not installed (scripts/deps.sh installs it)";
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("settings.ini"));
    const QString fixture = dir.filePath(QStringLiteral("fixture"));
    createDemoDatabase(fixture);
    const QString sales = dbfile::path(fixture, DbFile::Sales);
    {
        // Room to reclaim, so that the rebuilt file differs from the old one.
        Database db(sales);
        Database::Transaction tx(db);
        // Inserts 3000 rows padded with 200 characters and deletes part of them in one
        // transaction, so the rebuilt file must come out smaller (checked in checkDone).
        for (int i = 0; i < 3000; ++i)
            db.exec(QStringLiteral("INSERT INTO [Customers] ([Last Name], [Address]) VALUES (?, ?)"),
                    {QStringLiteral("TEMP%1").arg(i), QString(200, QLatin1Char('x'))});
        db.exec(QStringLiteral("DELETE FROM [Customers] WHERE [Last Name] LIKE 'TEMP*' AND [ID] % 2 = 0"));
        tx.commit();
    }
    // A mode the dealer chose; it must survive the rebuild.
    ASSERT_EQ(::chmod(QFile::encodeName(sales).constData(), 0640), 0);
    const std::map<QString, QByteArray> original = contentOf(sales);
    ASSERT_EQ(original.at(QStringLiteral("integrity")), QByteArray("ok"));
    const qint64 originalSize = QFileInfo(sales).size();
    // The expected files are the fixture's own files, plus VKP.bak when a backup is expected.
    QStringList expectedFiles = filesOf(fixture);
    if (c.backup)
        expectedFiles << QStringLiteral("VKP.bak");
    expectedFiles.sort();

    const QString trial = dir.filePath(QStringLiteral("trial"));
    const QString trialSales = dbfile::path(trial, DbFile::Sales);
    const QStringList args = {QString::fromLatin1(c.command), QStringLiteral("--db"), trial, QString::fromLatin1(c.name)};
    // The finished state: content the same as the original, a smaller file, mode 0640, exactly the
    // expected files, and a backup identical to the original.
    auto checkDone = [&](const std::string& when) {
        EXPECT_TRUE(differences(contentOf(trialSales), original).isEmpty()) << when;
        EXPECT_LT(QFileInfo(trialSales).size(), originalSize) << when;
        EXPECT_EQ(modeOf(trialSales), 0640u) << when;
        EXPECT_EQ(filesOf(trial), expectedFiles) << when;
        if (c.backup) {
            const QString bak = QDir(trial).filePath(QStringLiteral("VKP.bak"));
            EXPECT_TRUE(differences(contentOf(bak), original).isEmpty()) << when;
            EXPECT_EQ(modeOf(bak), 0640u) << when;
        }
    };
    int killPoints = 0;
    int tempLeft = 0;
    int differing = 0;
    for (int k = 1;; ++k) {
        ASSERT_LT(k, 500) << c.command << " never ended unkilled";
        copyFolder(fixture, trial);
        const ChildRun killed = runCliKilledAtFlush(k, settings, args);
        if (!killed.killed) {
            ASSERT_EQ(killed.code, 0) << killed.err.toStdString();
            checkDone(std::string(c.command) + " undisturbed");
            break;
        }
        ++killPoints;
        const std::string when = std::string(c.command) + " killed at flush " + std::to_string(k);
        // The temporary copy a kill leaves is as private as the database.
        const QString temp = QDir(trial).filePath(QStringLiteral("temp.mdb"));
        // A kill can leave temp.mdb behind. It must be private, and the rerun must take it over so
        // it is gone afterwards.
        if (QFile::exists(temp)) {
            ++tempLeft;
            EXPECT_TRUE(secret(modeOf(temp))) << when << ": temp.mdb mode " << std::oct << modeOf(temp);
        }
        // Never lost, never mixed: the old content or the same content rebuilt.
        const QStringList diff = differences(contentOf(trialSales), original);
        EXPECT_TRUE(diff.isEmpty()) << when << ": " << diff.join(QStringLiteral(", ")).toStdString();
        differing += !diff.isEmpty();
        EXPECT_EQ(modeOf(trialSales), 0640u) << when;
        const ChildRun rerun = runCli(settings, args);
        ASSERT_EQ(rerun.code, 0) << when << ": " << rerun.err.toStdString();
        checkDone(when + ", then run again");
    }
    std::cout << c.command << ": " << killPoints << " kill points, " << killPoints << " killed trials; " << tempLeft
              << " left temp.mdb, taken over by the rerun; " << differing << " lost or mixed" << std::endl;
    // More than two kill points means the rebuild flushed several times, so kills landed between
    // its steps.
    EXPECT_GT(killPoints, 2);
    EXPECT_EQ(differing, 0);
}

} // namespace

TEST(CrashConsistency, ARepairKilledAtAnyFlushLosesNothing)
{
    // repair takes the name without its extension and must leave VKP.bak.
    killRebuildAtEveryFlush({"repair", "VKP", true});
}

TEST(CrashConsistency, ACompactionKilledAtAnyFlushLosesNothing)
{
    // compact takes the full file name and leaves no backup.
    killRebuildAtEveryFlush({"compact", "VKP.MDB", false});
}
