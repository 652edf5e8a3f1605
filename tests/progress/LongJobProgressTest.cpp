// The long jobs report their progress to the end, and the ones that can stop
// leave nothing half done when they do.

#include "../data/OldFolder.h"
#include "../server/TransmitFixture.h"
#include "support/TestEnv.h"

#include "backup/BackupFiles.h"
#include "backup/BackupRestore.h"
#include "backup/StagedRestore.h"
#include "common/Progress.h"
#include "data/Database.h"
#include "data/DbMaintenance.h"
#include "data/DemoData.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "rating/PricingStructure.h"
#include "server/CertificatePool.h"
#include "server/Transmission.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>
#include <vector>

using namespace vk;

namespace {

// Records every step; says "stop" from the n-th question on (0: never), or once
// the job has reported that it is half way (stopPastHalf).
struct RecordingSink final : ProgressSink {
    struct Step {
        qint64 done, total;
        QString text;
    };
    std::vector<Step> steps;
    int stopAt = 0;
    bool stopPastHalf = false;
    mutable int asked = 0;

    void step(qint64 done, qint64 total, const QString& text) override { steps.push_back({done, total, text}); }
    bool cancelled() const override
    {
        ++asked;
        if (stopPastHalf)
            return !steps.empty() && 2 * steps.back().done >= steps.back().total;
        return stopAt > 0 && asked >= stopAt;
    }
};

// Every step within its total, never going back, and the last one at the end.
void expectRunsToTheEnd(const RecordingSink& s, const char* job)
{
    SCOPED_TRACE(job);
    ASSERT_FALSE(s.steps.empty());
    double last = 0;
    for (const auto& st : s.steps) {
        ASSERT_GT(st.total, 0);
        EXPECT_GE(st.done, 0);
        EXPECT_LE(st.done, st.total);
        const double at = double(st.done) / double(st.total);
        EXPECT_GE(at, last) << st.done << " of " << st.total << " after " << last;
        last = at;
    }
    EXPECT_EQ(s.steps.back().done, s.steps.back().total);
}

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

// Every file and folder under a folder (hidden ones too) with its content's hash.
QMap<QString, QByteArray> folderState(const QString& folder)
{
    QMap<QString, QByteArray> state;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        state.insert(QDir(folder).relativeFilePath(p), QFileInfo(p).isDir() ? QByteArray("<dir>") : fileHash(p));
    }
    return state;
}

// A job that can be stopped: what it starts from, the run, and whether the run
// said it was stopped.
struct CancellableJob {
    const char* name;
    std::function<void(test::TestEnv&)> setUp;
    // Runs the job; true when it reports that it was stopped.
    std::function<bool(test::TestEnv&, RecordingSink&)> run;
};

QString archiveOf(test::TestEnv& env)
{
    return env.path(QStringLiteral("archives/Backup.zip"));
}

const std::vector<CancellableJob>& cancellableJobs()
{
    static const std::vector<CancellableJob> jobs = {
        {"backup",
         [](test::TestEnv& env) {
             createDemoDatabase(env.dbFolder());
             QDir().mkpath(env.path(QStringLiteral("archives")));
         },
         [](test::TestEnv& env, RecordingSink& sink) {
             return backup::backupDatabaseFolder(*env.ctx, archiveOf(env), backup::Progress(sink)).code ==
                    backup::code::Cancelled;
         }},
        {"restore",
         [](test::TestEnv& env) {
             createDemoDatabase(env.dbFolder());
             QDir().mkpath(env.path(QStringLiteral("archives")));
             ASSERT_TRUE(backup::backupFiles(backup::manualBackupFiles(env.dbFolder()), archiveOf(env)).ok());
             // The folder moves on after the backup: a restore would change it back.
             Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
             db.exec(QStringLiteral("DELETE FROM [Customers]"));
             db.exec(QStringLiteral("VACUUM"));
         },
         [](test::TestEnv& env, RecordingSink& sink) {
             env.prompter.queueAnswer(QStringLiteral("OK"));
             const auto o = backup::restoreDatabaseFolder(*env.ctx, archiveOf(env), backup::Progress(sink));
             return o && o->code == backup::code::Cancelled;
         }},
        {"pricing",
         [](test::TestEnv& env) {
             createDemoDatabase(env.dbFolder());
             // A price for every plan that differs from the one it has.
             Database db(dbfile::path(env.dbFolder(), DbFile::Program));
             db.exec(QStringLiteral("DELETE FROM [Pricing]"));
             db.exec(QStringLiteral("INSERT INTO [Pricing] ([Plan], [Term], [Amount], [PType]) SELECT DISTINCT [Cat], "
                                    "[ProgMos], 1234.5, 0 FROM [ProgramA] WHERE [Cat] IS NOT NULL"));
         },
         [](test::TestEnv& env, RecordingSink& sink) {
             rating::PricingStructure p(*env.ctx);
             p.setProgressSink(sink);
             return p.apply(true).cancelled;
         }},
    };
    return jobs;
}

TEST(LongJobProgress, CancellableJobsRunToTheEndAndStopWithNothingHalfDone)
{
    for (const CancellableJob& job : cancellableJobs()) {
        SCOPED_TRACE(job.name);
        // The whole run: to 100 %, and it changes the files (so that "as before"
        // below means something). It tells how often the job asks whether to stop.
        int questions = 0;
        {
            test::TestEnv env;
            job.setUp(env);
            const auto before = folderState(env.dir.path());
            RecordingSink sink;
            sink.stopAt = 1 << 30;
            EXPECT_FALSE(job.run(env, sink));
            expectRunsToTheEnd(sink, job.name);
            EXPECT_NE(folderState(env.dir.path()), before);
            questions = sink.asked;
        }
        ASSERT_GE(questions, 2) << "the job never asks whether to stop";
        // At the first question, at the middle one, and once the job said it is half
        // way (a backup in the middle of writing its archive, a restore with its
        // files unpacked).
        for (const int stopAt : {1, questions / 2, 0}) {
            SCOPED_TRACE(stopAt);
            test::TestEnv env;
            job.setUp(env);
            const auto before = folderState(env.dir.path());
            RecordingSink sink;
            sink.stopAt = stopAt;
            sink.stopPastHalf = stopAt == 0;
            EXPECT_TRUE(job.run(env, sink));
            // Every file as it was, no work file left, no archive written.
            EXPECT_EQ(folderState(env.dir.path()), before);
            if (!sink.steps.empty()) {
                EXPECT_LT(sink.steps.back().done, sink.steps.back().total);
            }
        }
    }
}

TEST(LongJobProgress, CancelledBackupKeepsAnOlderArchive)
{
    test::TestEnv env;
    createDemoDatabase(env.dbFolder());
    QDir().mkpath(env.path(QStringLiteral("archives")));
    ASSERT_TRUE(backup::backupFiles(backup::manualBackupFiles(env.dbFolder()), archiveOf(env)).ok());
    const QByteArray older = fileHash(archiveOf(env));
    Database(dbfile::path(env.dbFolder(), DbFile::Sales)).exec(QStringLiteral("DELETE FROM [Customers]"));
    RecordingSink sink;
    sink.stopAt = 3;
    const backup::Outcome o = backup::backupDatabaseFolder(*env.ctx, archiveOf(env), backup::Progress(sink));
    EXPECT_EQ(o.code, backup::code::Cancelled);
    EXPECT_EQ(fileHash(archiveOf(env)), older);
    EXPECT_EQ(QDir(env.path(QStringLiteral("archives"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Backup.zip")});
    // The user hears that it stopped, not that it failed.
    ASSERT_FALSE(env.prompter.messages().empty());
    EXPECT_EQ(env.prompter.messages().back(), QStringLiteral("Backup cancelled. No archive was written."));
}

// The jobs that only report: upgrade, repair and compaction run to 100 %.
TEST(LongJobProgress, UpgradeRepairAndCompactionRunToTheEnd)
{
    {
        test::TestEnv env;
        test::buildFolder(env.dbFolder(), 40, {{DbFile::Sales, 0}, {DbFile::Program, 0}, {DbFile::StateMatrix, 0}});
        RecordingSink sink;
        SchemaUpgrade upgrade(*env.ctx);
        upgrade.setProgressSink(sink);
        const SchemaUpgrade::Result r = upgrade.checkFields(false);
        EXPECT_TRUE(r.ran);
        expectRunsToTheEnd(sink, "upgrade");
        // One step for each upgrade step, then the descriptions and the indexes.
        EXPECT_GE(sink.steps.size(), 3u);
        // A current folder runs nothing and reports nothing.
        RecordingSink again;
        upgrade.setProgressSink(again);
        EXPECT_FALSE(upgrade.checkFields(false).ran);
        EXPECT_TRUE(again.steps.empty());
    }
    for (const bool repair : {true, false}) {
        test::TestEnv env;
        createDemoDatabase(env.dbFolder());
        RecordingSink sink;
        DbMaintenance m(*env.ctx);
        m.setProgressSink(sink);
        EXPECT_TRUE(repair ? m.fixDb(QStringLiteral("VKP")) : m.compactDb(QStringLiteral("VKP.MDB")));
        expectRunsToTheEnd(sink, repair ? "repair" : "compact");
        EXPECT_EQ(sink.steps.front().text,
                  repair ? QStringLiteral("Repairing VKP ...") : QStringLiteral("Compacting VKP.MDB"));
    }
}

// A folder of three finalized sales and the administrator's server.
struct TransmitWorld {
    test::TestEnv env;
    test::FakeAdministrator admin;
    test::SoapTestServer server{[this](const test::SoapTestServer::Request& r, int) { return admin.answer(r); }};

    TransmitWorld()
    {
        test::writeTransmitFolder(env.dbFolder());
        server::CertificatePool(*env.ctx).movePool();
        env.settings->save(settings::Options, QStringLiteral("Service Host"), server.host());
        env.settings->save(settings::Settings, QStringLiteral("Internet Connection"), QStringLiteral("0"));
        env.settings->save(settings::Settings, QStringLiteral("Invoice Print"), QStringLiteral("0"));
    }
    // ID, TransID, Selected of every sale.
    std::vector<std::tuple<long long, long long, int>> deals()
    {
        Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
        std::vector<std::tuple<long long, long long, int>> out;
        QSqlQuery q = db.exec(QStringLiteral("SELECT [ID], [TransID], [Selected] FROM [Deal] ORDER BY [ID]"));
        while (q.next())
            out.emplace_back(q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toInt());
        return out;
    }
    int requests(const QByteArray& method)
    {
        int n = 0;
        for (const auto& r : server.requests())
            n += r.envelopeMethod() == method ? 1 : 0;
        return n;
    }
    server::TransmitResult send(RecordingSink& sink)
    {
        server::Transmission t(*env.ctx);
        t.load();
        t.setProgressSink(&sink);
        return t.send();
    }
};

// Record N of M to the end; a stop between two records keeps what was confirmed
// confirmed and marked, and leaves every other sale as it was, still selected.
TEST(LongJobProgress, TransmissionCountsRecordsAndStopsBetweenThem)
{
    {
        TransmitWorld w;
        RecordingSink sink;
        const server::TransmitResult r = w.send(sink);
        EXPECT_TRUE(r.completed);
        expectRunsToTheEnd(sink, "transmission");
        ASSERT_GE(sink.steps.size(), 6u);
        EXPECT_EQ(sink.steps.front().text, QStringLiteral("Sending record 1 of 3"));
        EXPECT_EQ(sink.steps[3].text, QStringLiteral("Confirming record 1 of 3"));
    }
    // The questions: before each of the 3 sales sent, then before each of the 3
    // confirmations.
    struct Case {
        int stopAt;
        size_t confirmed;
        int saleRequests;
    };
    for (const Case c : {Case{1, 0, 0}, Case{2, 0, 1}, Case{4, 0, 3}, Case{5, 1, 3}, Case{6, 2, 3}}) {
        SCOPED_TRACE(c.stopAt);
        TransmitWorld w;
        const auto before = w.deals();
        RecordingSink sink;
        sink.stopAt = c.stopAt;
        const server::TransmitResult r = w.send(sink);
        EXPECT_FALSE(r.completed);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(r.confirmed.size(), c.confirmed);
        EXPECT_EQ(w.requests("WarrantySale"), c.saleRequests);
        EXPECT_EQ(w.requests("SaleConfirmation"), static_cast<int>(c.confirmed));
        // Each sale either confirmed and marked, or as it was before the run.
        const auto after = w.deals();
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            const long long id = std::get<0>(after[i]);
            if (std::find(r.confirmed.begin(), r.confirmed.end(), id) != r.confirmed.end()) {
                EXPECT_EQ(std::get<1>(after[i]), 5001);
                EXPECT_EQ(std::get<2>(after[i]), 0);
            } else {
                EXPECT_EQ(after[i], before[i]);
            }
        }
    }
}

} // namespace
