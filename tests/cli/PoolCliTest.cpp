/*
 * Runs the velkora-cli pool command as a child process against a temporary database folder and
 * checks its exit code, its text and JSON output, and the files it leaves behind. Each test starts
 * from SetUp's folder, where one certificate block (100 to 199, Phone) still sits in the sales
 * database's CertificatePool table beside two deals and one QFS_Server row. The first pool run
 * moves that block into the separate pool file. Settings live in s.ini in the same temporary
 * directory, and every run pins --today to 2026-03-20 so issue dates in the output are fixed.
 * Later tests add a local SOAP test server, a read-only mount and strace to make the program fail
 * at chosen points.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "settings/SettingsStore.h"
#include "support/FileDamage.h"
#include "support/SoapTestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vk;
using vk::test::SoapTestServer;

namespace {

// velkora-cli pool through the real program on a folder whose blocks still sit in
// the sales database.
struct PoolCli : ::testing::Test {
    // Owns every file a test makes; the directory and everything under it are removed when the
    // fixture is destroyed.
    QTemporaryDir dir;
    // The database folder, a db subfolder of dir that createDatabaseFiles fills in SetUp.
    QString folder;

    void SetUp() override
    {
        folder = dir.filePath(QStringLiteral("db"));
        createDatabaseFiles(folder);
        Database sales(dbfile::path(folder, DbFile::Sales));
        // The block starts out in the sales database, the place the program moves it from on its
        // first pool run; the tests expect the same figures from it before and after the move.
        sales.exec(QStringLiteral("INSERT INTO [CertificatePool] ([Issued], [Start], [End], [Type]) VALUES "
                                  "('2025-03-01', 100, 199, 'Phone')"));
        // One deal already carries certificate 000150, inside the block, and one carries N/A; the
        // expected next number and high-water mark in the tests are fixed by these rows.
        sales.exec(QStringLiteral("INSERT INTO [Deal] ([Warranty Certificate]) VALUES ('000150'), ('N/A')"));
        // Supplies the identity sent with a block request: CorpID goes out as UserID and UserName
        // as UserName, as RequestTakesABlockFromTheServer checks.
        sales.exec(QStringLiteral("INSERT INTO [QFS_Server] ([CorpID], [UserName]) VALUES ('123', 'SMITH MOTORS')"));
    }
    // One file shared by every run and by SettingsStore, so a host saved here is the host the
    // program reads.
    QString settingsPath() const { return dir.filePath(QStringLiteral("s.ini")); }
    struct Run {
        int rc = -1;
        QString out;
        QString err;
    };
    // The same leading arguments pool() uses, plus extra, for runs that start the program some
    // other way (under a mount helper or strace); the subcommand pool comes last, so extra holds
    // only its options.
    QStringList cliArgs(const QStringList& extra) const
    {
        return QStringList{QStringLiteral("--settings"), settingsPath(), QStringLiteral("--today"),
                           QStringLiteral("2026-03-20"), QStringLiteral("pool")} +
               extra;
    }
    // The error log of the program the tests run (beside it, in its folder).
    static QString errorLog()
    {
        // VK_CLI is the path the tests start the program from, so its folder is where Fserror.log
        // is looked for.
        QFile f(QFileInfo(QStringLiteral(VK_CLI)).absolutePath() + QStringLiteral("/Fserror.log"));
        // A log that does not exist or cannot be opened reads as an empty string, so a contains()
        // check on it simply fails.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    Run pool(const QStringList& extra)
    {
        QProcess p;
        p.start(QStringLiteral(VK_CLI), QStringList{QStringLiteral("--settings"), settingsPath(), QStringLiteral("--today"),
                                                    QStringLiteral("2026-03-20"), QStringLiteral("pool")} +
                                            extra);
        // EXPECT rather than ASSERT: a run that does not finish within 60 seconds is flagged, yet
        // the test still gets whatever exit code and output there are to read.
        EXPECT_TRUE(p.waitForFinished(60000));
        // Standard output and standard error are kept apart, so tests can check that messages go
        // to stderr while the JSON alone goes to stdout.
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
};

} // namespace

TEST_F(PoolCli, MovesThePoolOnFirstUseAndPrintsItsNumbers)
{
    // First run: the block is moved out of the sales database and the pool is printed; the
    // expected figures agree with remaining being last minus next (199 - 152 = 47).
    const Run r = pool({QStringLiteral("--db"), folder, QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(),
              "{\"blocks\":[{\"start\":100,\"end\":199,\"type\":\"Phone\",\"issued\":\"2025-03-01\"}],"
              "\"next\":\"000152\",\"last\":199,\"remaining\":47,\"high_water\":151}\n");
    // The move leaves the pool file in place and the sales table empty.
    EXPECT_TRUE(QFileInfo::exists(dbfile::path(folder, DbFile::Pool)));
    Database sales(dbfile::path(folder, DbFile::Sales));
    EXPECT_EQ(sales.scalar(QStringLiteral("SELECT count(*) FROM [CertificatePool]")).toInt(), 0);

    // A second run in text format reads the block from the pool file alone, since the sales table
    // is now empty, and shows the same figures.
    const Run text = pool({QStringLiteral("--db"), folder});
    ASSERT_EQ(text.rc, 0);
    EXPECT_TRUE(text.out.contains(QStringLiteral("2025-03-01         100         199  Phone"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("Next certificate:  000152\n")));
    EXPECT_TRUE(text.out.contains(QStringLiteral("Remaining:         47\n")));
}

TEST_F(PoolCli, RequestTakesABlockFromTheServer)
{
    // Every request gets the same reply: block 1000 to 1999 and a message, with no error.
    SoapTestServer server([](const SoapTestServer::Request&, int) {
        return SoapTestServer::Response{
            200, SoapTestServer::reply("RequestCertificates", {{"BlockStart", "1000"},
                                                               {"BlockEnd", "1999"},
                                                               {"ServerMSG", "Block 1000 - 1999 issued."},
                                                               {"ServerERROR", ""},
                                                               {"ServerERRORNum", "0"}})};
    });
    {
        // The store exists only inside this block, so it is gone before the program opens the same
        // settings file and finds the server's host there.
        SettingsStore settings(settingsPath(), dir.path());
        settings.save(QStringLiteral("Options"), QStringLiteral("Service Host"), server.host());
    }
    const Run r = pool({QStringLiteral("--db"), folder, QStringLiteral("--request"), QStringLiteral("--format"),
                        QStringLiteral("json")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    // The new block is listed after the old one, typed Internet and issued on --today; next stays
    // at 000152 while last and remaining grow (1999 - 152 = 1847).
    EXPECT_EQ(r.out.toStdString(),
              "{\"blocks\":[{\"start\":100,\"end\":199,\"type\":\"Phone\",\"issued\":\"2025-03-01\"},"
              "{\"start\":1000,\"end\":1999,\"type\":\"Internet\",\"issued\":\"2026-03-20\"}],"
              "\"next\":\"000152\",\"last\":1999,\"remaining\":1847,\"high_water\":151}\n");
    // The server's message is passed on to standard error, leaving stdout as the JSON alone.
    EXPECT_TRUE(r.err.contains(QStringLiteral("Block 1000 - 1999 issued.")));
    const auto requests = server.requests();
    // Exactly one request, carrying the QFS_Server identity from SetUp.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].element("UserName"), QByteArray("SMITH MOTORS"));
    EXPECT_EQ(requests[0].element("UserID"), QByteArray("123"));
}

TEST_F(PoolCli, NeedsAFolderWithASalesDatabase)
{
    // No --db at all is a usage error (2); a folder that is missing, or one that holds no sales
    // database, is a run failure (1).
    EXPECT_EQ(pool({}).rc, 2);
    EXPECT_EQ(pool({QStringLiteral("--db"), dir.filePath(QStringLiteral("missing"))}).rc, 1);
    EXPECT_EQ(pool({QStringLiteral("--db"), dir.path()}).rc, 1);
}

TEST_F(PoolCli, ADamagedPoolIsAnErrorNotAnEmptyPool)
{
    // One good run creates the pool file, which is then kept as vkcp.good and restored before each
    // damage case.
    ASSERT_EQ(pool({QStringLiteral("--db"), folder}).rc, 0);
    const QString file = dbfile::path(folder, DbFile::Pool);
    const QString good = dir.filePath(QStringLiteral("vkcp.good"));
    ASSERT_TRUE(QFile::copy(file, good));
    for (const test::DamageCase& c : test::damageCases()) {
        SCOPED_TRACE(c.name);
        // QFile::copy does not overwrite an existing file, so the damaged one is removed first.
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(good, file));
        // Each case damages the CertificatePool table in its own way; every one must be reported
        // as an error naming vkcp.sfx, never shown as an empty pool.
        ASSERT_TRUE(test::damageFile(file, c.damage, QStringLiteral("CertificatePool")));
        const Run text = pool({QStringLiteral("--db"), folder});
        EXPECT_EQ(text.rc, 1);
        EXPECT_TRUE(text.err.contains(QStringLiteral("vkcp.sfx"))) << text.err.toStdString();
        EXPECT_FALSE(text.out.contains(QStringLiteral("(no blocks)")));
        const Run json = pool({QStringLiteral("--db"), folder, QStringLiteral("--format"), QStringLiteral("json")});
        EXPECT_EQ(json.rc, 1);
        // In JSON the failure is an error member and no blocks member at all.
        const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
        EXPECT_TRUE(o.value(QStringLiteral("error")).toString().contains(QStringLiteral("vkcp.sfx")))
            << json.out.toStdString();
        EXPECT_FALSE(o.contains(QStringLiteral("blocks")));
    }
}

TEST_F(PoolCli, ABlockTheServerIssuedIsStoredOrReportedWithItsNumbers)
{
    if (!test::canMount())
        GTEST_SKIP() << "no mount namespaces here (unshare -m)";
    // The first run moves the block, so the pool file exists before it is mounted read-only.
    ASSERT_EQ(pool({QStringLiteral("--db"), folder}).rc, 0);
    // The server lambda reads start and end by reference, so assigning them later changes the next
    // reply.
    QByteArray start = "424200", end = "424299";
    SoapTestServer server([&](const SoapTestServer::Request&, int) {
        return SoapTestServer::Response{
            200, SoapTestServer::reply("RequestCertificates", {{"BlockStart", start},
                                                               {"BlockEnd", end},
                                                               {"ServerMSG", "Certificate block issued."},
                                                               {"ServerERROR", ""},
                                                               {"ServerERRORNum", "0"}})};
    });
    {
        SettingsStore settings(settingsPath(), dir.path());
        settings.save(QStringLiteral("Options"), QStringLiteral("Service Host"), server.host());
    }
    const QString poolFile = dbfile::path(folder, DbFile::Pool);
    const QStringList request{QStringLiteral("--db"), folder, QStringLiteral("--request"), QStringLiteral("--format"),
                              QStringLiteral("json")};

    // The pool file cannot be written: exit 1, the block's numbers in the message, the
    // JSON's error and the error log, so that the dealer can enter the block by hand.
    const test::Mounted ro = test::runMounted(test::readOnlyMount(poolFile), QStringLiteral(VK_CLI), cliArgs(request));
    EXPECT_EQ(ro.rc, 1) << ro.err.toStdString();
    EXPECT_TRUE(ro.err.contains(QStringLiteral("block 424200 to 424299"))) << ro.err.toStdString();
    EXPECT_TRUE(ro.err.contains(QStringLiteral("read-only"))) << ro.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(ro.out.toUtf8()).object();
    EXPECT_TRUE(o.value(QStringLiteral("error")).toString().contains(QStringLiteral("block 424200 to 424299")))
        << ro.out.toStdString();
    // The JSON still reports the pool as it was, ending at 199.
    EXPECT_EQ(o.value(QStringLiteral("last")).toInt(), 199);
    EXPECT_TRUE(errorLog().contains(QStringLiteral("block 424200 to 424299")));
    {
        // Opened in its own block, so the database is closed again before the next run.
        Database db(poolFile);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM [CertificatePool] WHERE [Start] = 424200")).toInt(),
                  0);
    }

    // A block whose end lies below its start is refused: nothing stored.
    start = "500";
    end = "100";
    // The server now answers with an end below the start; the refusal names both numbers and the
    // reason.
    const Run bad = pool(request);
    EXPECT_EQ(bad.rc, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("block 500 to 100"))) << bad.err.toStdString();
    EXPECT_TRUE(bad.err.contains(QStringLiteral("end lies below its start"))) << bad.err.toStdString();
    {
        Database db(poolFile);
        // Still only the block moved from the sales database: neither the read-only attempt nor
        // the reversed block added a row.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM [CertificatePool]")).toInt(), 1);
    }

    // A pool that can be written keeps it.
    start = "424200";
    end = "424299";
    // With the server back at 424200 to 424299 and the pool writable, the same request succeeds
    // and the pool ends at 424299.
    const Run ok = pool(request);
    ASSERT_EQ(ok.rc, 0) << ok.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(ok.out.toUtf8()).object().value(QStringLiteral("last")).toInt(), 424299);
}

TEST_F(PoolCli, AMoveKilledAtAnyDiskFlushIsFinishedByTheNextRunWithNothingLost)
{
    // strace injects the kills below; where it is missing the test is skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        GTEST_SKIP() << "strace is not installed";
    {
        Database sales(dbfile::path(folder, DbFile::Sales));
        // A second block, so the move carries two rows.
        sales.exec(QStringLiteral("INSERT INTO [CertificatePool] ([Issued], [Start], [End], [Type]) VALUES "
                                  "('2025-06-01', 300, 399, 'Internet')"));
    }
    const QString start = dir.filePath(QStringLiteral("start"));
    // The prepared folder is kept under another name as the unchanged starting point of every run.
    ASSERT_TRUE(QDir().rename(folder, start));
    // Replaces folder with a copy of the starting point (cp -a keeps modes and times) and returns
    // true when the copy succeeded.
    const auto fresh = [&] {
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), folder});
        return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), start, folder}) == 0;
    };
    const QStringList json{QStringLiteral("--db"), folder, QStringLiteral("--format"), QStringLiteral("json")};
    ASSERT_TRUE(fresh());
    // An uninterrupted run gives the reference output that every resumed run must match.
    const Run whole = pool(json);
    ASSERT_EQ(whole.rc, 0) << whole.err.toStdString();

    // The run killed at its k-th disk flush, for every flush it makes; then the next
    // run, which must reach exactly what the uninterrupted run reached.
    int kills = 0;
    for (int k = 1; k < 100; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(fresh());
        QProcess p;
        // strace follows child processes (-f), discards its own trace and sends SIGKILL to the
        // program at its k-th fdatasync call.
        const QStringList strace{QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                 QStringLiteral("-e"), QStringLiteral("inject=fdatasync:signal=KILL:when=%1").arg(k),
                                 QStringLiteral(VK_CLI)};
        p.start(QStringLiteral("strace"), strace + cliArgs(json));
        ASSERT_TRUE(p.waitForFinished(60000));
        // A run that exits normally with 0 and no Killed on stderr got through all its fdatasync
        // calls before a k-th one, so every flush has been tried and the loop stops.
        if (p.exitCode() == 0 && p.exitStatus() == QProcess::NormalExit &&
            !QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("Killed")))
            break;
        ++kills;
        // A plain next run must finish the move: the reference output, an empty sales table, and
        // no file beside vkcp.sfx whose name starts with it.
        const Run next = pool(json);
        EXPECT_EQ(next.rc, 0) << next.err.toStdString();
        EXPECT_EQ(next.out, whole.out);
        Database sales(dbfile::path(folder, DbFile::Sales));
        EXPECT_EQ(sales.scalar(QStringLiteral("SELECT count(*) FROM [CertificatePool]")).toInt(), 0);
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("vkcp.sfx*")}, QDir::Files), QStringList{"vkcp.sfx"});
    }
    // At least four flush points must have been interrupted; the count is recorded in the test
    // report as kill_points.
    EXPECT_GE(kills, 4);
    RecordProperty("kill_points", kills);
}
