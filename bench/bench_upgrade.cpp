// Schema upgrade of a sales database with 100,000 sales that have no coverage
// description yet: Check_Fields runs every step, then UpdateDescriptions writes
// 100,000 descriptions.
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/ScriptedPrompter.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "settings/SettingsStore.h"
#include "trace/ErrorTrace.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Rows written by makeTemplate; every benchmark checks the count of descriptions against it.
constexpr int kSales = 100000;

// Creates the three database files with schema::create given 0, then fills Deal with kSales rows
// in one transaction; returns the folder it was given.
QString makeTemplate(const QString& folder)
{
    using namespace vk;
    for (DbFile f : {DbFile::Sales, DbFile::Program, DbFile::StateMatrix}) {
        // Open::Create makes each file; the Database closes at the end of each loop pass.
        Database db(dbfile::path(folder, f), Database::Open::Create);
        schema::create(db, f, 0);
    }
    Database db(dbfile::path(folder, DbFile::Sales));
    Database::Transaction tx(db);
    QSqlQuery q = db.prepare(QStringLiteral(
        "INSERT INTO [Deal] ([Status], [Warranty Catagory], [Warranty Plan], [Warranty Deductible], "
        "[Warranty PlanCode], [Car_Class], [Warranty Start], [Warranty Expiration], [Warranty Sell], [Warranty Cost]) "
        "VALUES (1, 'POWERTRAIN', 'POWERTRAIN 24 MOS/24,000 MILES', 100, 'PT124', ?, ?, ?, ?, ?)"));
    const QDate start(2019, 1, 1);
    // Row i gets Car_Class "1" to "5" in turn (i = 7 gives "3"), a start date of 2019-01-01 plus i
    // mod 2000 days, an expiration 730 days after that, sell 1295.5 + i mod 300, and cost 640.25 +
    // i mod 100. No description is written.
    for (int i = 0; i < kSales; ++i)
        db.execPrepared(q, {QString::number(1 + i % 5), start.addDays(i % 2000), start.addDays(i % 2000 + 730),
                            1295.5 + i % 300, 640.25 + i % 100});
    tx.commit();
    return folder;
}

void BM_CheckFieldsAndDescriptions(benchmark::State& state)
{
    // The template is built once, before any timing.
    QTemporaryDir dir;
    const QString templ = dir.filePath(QStringLiteral("template"));
    QDir().mkpath(templ);
    makeTemplate(templ);

    vk::FixedClock clock(QDateTime(QDate(2026, 12, 12), QTime(12, 0)));
    vk::ScriptedPrompter prompter;
    vk::SettingsStore settings(dir.filePath(QStringLiteral("s.ini")), dir.path());
    vk::ErrorTrace trace(prompter, clock);
    vk::AppContext ctx(settings, clock, prompter, trace);
    // Gives each iteration its own folder (run0, run1, ...), so the copies below never meet an
    // existing file, which QFile::copy would refuse to overwrite.
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = dir.filePath(QStringLiteral("run%1").arg(run++));
        QDir().mkpath(folder);
        for (const QString& f : QDir(templ).entryList(QDir::Files))
            QFile::copy(templ + QLatin1Char('/') + f, folder + QLatin1Char('/') + f);
        // The context points at the fresh copy before timing resumes, because checkFields changes
        // the files it upgrades.
        ctx.dbFolder = folder;
        state.ResumeTiming();

        const auto r = vk::SchemaUpgrade(ctx).checkFields(false);
        // The result's descriptions count must equal the number of rows without a description.
        if (r.descriptions != kSales)
            state.SkipWithError("not every description was written");
    }
    // Reported as items per second: iterations times kSales.
    state.SetItemsProcessed(state.iterations() * kSales);
}
BENCHMARK(BM_CheckFieldsAndDescriptions)->Unit(benchmark::kMillisecond)->Iterations(3);

// UpdateDescriptions alone, on a current sales database.
void BM_UpdateDescriptions(benchmark::State& state)
{
    QTemporaryDir dir;
    vk::FixedClock clock(QDateTime(QDate(2026, 12, 12), QTime(12, 0)));
    vk::ScriptedPrompter prompter;
    vk::SettingsStore settings(dir.filePath(QStringLiteral("s.ini")), dir.path());
    vk::ErrorTrace trace(prompter, clock);
    vk::AppContext ctx(settings, clock, prompter, trace);
    // The context and the template share one folder, upgraded once, untimed, at the next steps.
    ctx.dbFolder = dir.path();
    makeTemplate(dir.path());
    vk::SchemaUpgrade(ctx).checkFields(false);
    for (auto _ : state) {
        state.PauseTiming();
        {
            vk::Database db(vk::dbfile::path(dir.path(), vk::DbFile::Sales));
            // Clears every description, so each timed run writes all kSales of them again.
            db.exec(QStringLiteral("UPDATE [Deal] SET [Warranty Desc] = NULL"));
        }
        state.ResumeTiming();
        if (vk::SchemaUpgrade(ctx).updateDescriptions() != kSales)
            state.SkipWithError("not every description was written");
    }
    state.SetItemsProcessed(state.iterations() * kSales);
}
BENCHMARK(BM_UpdateDescriptions)->Unit(benchmark::kMillisecond)->Iterations(3);

// The test of every step that each start runs on a current folder: the schema of
// each file and one pass over the sales for one without a description.
void BM_IsCurrent(benchmark::State& state)
{
    QTemporaryDir dir;
    vk::FixedClock clock(QDateTime(QDate(2026, 12, 12), QTime(12, 0)));
    vk::ScriptedPrompter prompter;
    vk::SettingsStore settings(dir.filePath(QStringLiteral("s.ini")), dir.path());
    vk::ErrorTrace trace(prompter, clock);
    vk::AppContext ctx(settings, clock, prompter, trace);
    ctx.dbFolder = dir.path();
    makeTemplate(dir.path());
    vk::SchemaUpgrade(ctx).checkFields(false);
    // Nothing is paused: each of the 10 iterations times isCurrent alone on the already upgraded
    // folder.
    for (auto _ : state)
        if (!vk::SchemaUpgrade(ctx).isCurrent())
            state.SkipWithError("the upgraded folder is not current");
}
BENCHMARK(BM_IsCurrent)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
