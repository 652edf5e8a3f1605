// One quote of the Sales Editor on a program database with 100,000 plans, 20,000
// class rows and 200 conditions in the sale's group: GetWarranty (class lookup,
// conditions, plan list) and Set_Price, as a click in the category list runs them.
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/ScriptedPrompter.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "rating/RatingTables.h"
#include "rules/ConditionRunner.h"
#include "sales/SaleEditor.h"
#include "settings/SettingsStore.h"
#include "trace/ErrorTrace.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Seeds a temporary program database with 100,000 plans, 20,001 class rows, 200 conditions and two
// add-ons in group 1, plus one sale of a 2020 Toyota Camry at 45,000 miles, and builds an
// application context on it. BM_Quote drives a SaleEditor through its setup calls once. Then, on
// each pass, it sets a category, runs getWarranty and setPrice, and reports the plan rows shown.
// The other three benchmarks time the class lookup, the plan query and the condition check on
// their own, against one shared folder.
struct Folder {
    QTemporaryDir dir;
    vk::FixedClock clock{QDateTime(QDate(2026, 12, 12), QTime(12, 0))};
    vk::ScriptedPrompter prompter;
    std::unique_ptr<vk::SettingsStore> settings;
    std::unique_ptr<vk::ErrorTrace> trace;
    std::unique_ptr<vk::AppContext> ctx;
    long long sale = 0;

    Folder()
    {
        using namespace vk;
        createDatabaseFiles(dir.path());
        {
            // Program rows are written in an inner block so this connection and its transaction
            // close before the sales file is opened and the context is built.
            Database prog(dbfile::path(dir.path(), DbFile::Program));
            Database::Transaction tx(prog);
            prog.exec(QStringLiteral("INSERT INTO [Warr_Groups] ([ID], [Caption]) VALUES (1, 'STANDARD')"));
            QSqlQuery plan = prog.prepare(QStringLiteral(
                "INSERT INTO [ProgramA] ([PlanID], [Class], [Cat], [Code], [MilesLow], [MilesHigh], [GroupID], "
                "[ModelYrLmt], [Deductible], [Menu Caption], [ProgMos], [ProgMiles], [Retail], [Cost], [Factory]) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, 10, ?, ?, ?, ?, ?, ?, 0)"));
            const char* cats[] = {"POWERTRAIN", "CLASSIC", "PREMIER", "NEW POWERTRAIN"};
            for (int i = 0; i < 100000; ++i) {
                const int band = i % 10;
                // Each run of ten consecutive plans shares a class and spans ten 20,000-mile
                // bands. For example, i = 2 covers 40,000 to 59,999 miles, which holds the sale's
                // 45,000, with class 1, POWERTRAIN, deductible 100, 36 months and retail 502.
                prog.execPrepared(plan, {i + 1, 1 + (i / 10) % 10, QLatin1String(cats[(i / 100) % 4]),
                                         QStringLiteral("C%1").arg(i % 500), band * 20000, band * 20000 + 19999,
                                         1 + (i / 4000) % 25, (i % 3) * 50, QStringLiteral("PLAN %1").arg(i), 12 + i % 4 * 12,
                                         12000, 500 + i % 700, 250 + i % 300});
            }
            QSqlQuery cls = prog.prepare(QStringLiteral(
                "INSERT INTO [Classes] ([GroupID], [Make], [Model], [ClassA], [ClassB], [Drive], [Car_Trk], [Diesel], "
                "[Turbo]) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0)"));
            for (int i = 0; i < 20000; ++i)
                prog.execPrepared(cls, {1 + i % 25, QStringLiteral("MAKE%1").arg(i % 200), QStringLiteral("MODEL%1").arg(i),
                                        1 + i % 10, 1 + i % 10, i % 2, i % 3});
            // The one class row matching the sale's make, model, group 1 and zero drive and
            // Car_Trk values; the 20,000 generated rows use MAKEn and MODELn names instead.
            prog.exec(QStringLiteral("INSERT INTO [Classes] ([GroupID], [Make], [Model], [ClassA], [ClassB], [Drive], "
                                     "[Car_Trk]) VALUES (1, 'TOYOTA', 'CAMRY', 3, 2, 0, 0)"));
            QSqlQuery cond = prog.prepare(QStringLiteral(
                "INSERT INTO [Conditions] ([ID], [GroupID], [Priority], [Condition]) VALUES (?, 1, ?, ?)"));
            // Even i get the Car_Year rule and odd i the DODGE rule, at priorities 1 to 200.
            for (int i = 0; i < 200; ++i)
                prog.execPrepared(cond, {i + 1, i + 1,
                                         i % 2 ? QStringLiteral("IF [Car_Make] = 'DODGE' AND [Car_Miles] > 90000 THEN {Class} = {Class} + 1")
                                               : QStringLiteral("IF [Car_Year] < 2005 THEN {ExcAddOn} = 1")});
            prog.exec(QStringLiteral("INSERT INTO [AddOnMaster] ([ID], [GroupID], [Description], [Amount], [Cost]) "
                                     "VALUES (1, 1, 'TIRES', 150, 50), (2, 1, 'RENTAL', 80, 30)"));
            tx.commit();
        }
        Database sales(dbfile::path(dir.path(), DbFile::Sales));
        sales.exec(QStringLiteral("INSERT INTO [Deal] ([Car_Make], [Car_Model], [Car_Year], [Car_Drive], [Car_CT], "
                                  "[Car_Miles], [GroupID], [Warranty ID], [Warranty Start]) VALUES "
                                  "('TOYOTA', 'CAMRY', 2020, 0, 0, 45000, 1, 0, '2026-12-01')"));
        sale = sales.lastInsertId();
        settings = std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("s.ini")), dir.path());
        trace = std::make_unique<ErrorTrace>(prompter, clock);
        ctx = std::make_unique<AppContext>(*settings, clock, prompter, *trace);
        ctx->dbFolder = dir.path();
    }
};

void BM_Quote(benchmark::State& state)
{
    // BM_Quote builds its own folder, not the shared one, so the editor's setup and passes run on
    // fresh data.
    Folder f;
    vk::sales::SaleEditor editor(*f.ctx);
    editor.setWriteThrough(false);
    editor.load();
    editor.setDBs(f.sale);
    editor.activate();
    editor.setWarrantiesShowing(true);
    editor.getAddOns();
    int n = 0;
    for (auto _ : state) {
        // n alternates the category: pass 0 picks CLASSIC and pass 1 POWERTRAIN, so each pass
        // quotes a different category from the one before.
        editor.setCategoryText(n++ % 2 ? QStringLiteral("POWERTRAIN") : QStringLiteral("CLASSIC"));
        editor.getWarranty();
        editor.setPrice();
        state.counters["plans"] = static_cast<double>(editor.planRows().size());
    }
    f.prompter.clear();
}
BENCHMARK(BM_Quote)->Unit(benchmark::kMillisecond);

// The parts of a quote on their own.
Folder& shared()
{
    // Built on first use, outside any timed loop, and shared by the three part benchmarks below.
    static Folder f;
    return f;
}

void BM_ClassLookup(benchmark::State& state)
{
    // Each part benchmark opens its own connection to the shared program file.
    vk::Database program(vk::dbfile::path(shared().dir.path(), vk::DbFile::Program));
    // Make and model match the seeded TOYOTA CAMRY class row.
    vk::rating::ClassInput in{QStringLiteral("TOYOTA"), QStringLiteral("CAMRY"), QStringLiteral("POWERTRAIN"), 0, 0,
                              false, false, 1};
    for (auto _ : state)
        benchmark::DoNotOptimize(vk::rating::lookupClass(program, in));
}
BENCHMARK(BM_ClassLookup)->Unit(benchmark::kMillisecond);

void BM_PlanQuery(benchmark::State& state)
{
    vk::Database program(vk::dbfile::path(shared().dir.path(), vk::DbFile::Program));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            vk::rating::plans(program, {QStringLiteral("3"), QStringLiteral("POWERTRAIN"), 45000, 1, 6}));
}
BENCHMARK(BM_PlanQuery)->Unit(benchmark::kMillisecond);

void BM_Conditions(benchmark::State& state)
{
    Folder& f = shared();
    vk::Database sales(vk::dbfile::path(f.dir.path(), vk::DbFile::Sales));
    // The sale is read once, before the loop, so the passes time only the condition check on that
    // record.
    const QSqlRecord deal = sales.rows(QStringLiteral("SELECT * FROM [Deal]")).front();
    for (auto _ : state) {
        QString cls = QStringLiteral("3");
        QString group = QStringLiteral("1");
        // Rebuilt each pass together with cls and group, which are passed as lvalues, so no pass
        // starts from a change left by the one before.
        std::vector<vk::rules::ConditionRunner::AddOnMark> marks{{1, 0, 0}, {2, 0, 0}};
        benchmark::DoNotOptimize(vk::rules::ConditionRunner(*f.ctx).checkConditions(cls, group, deal, marks, false));
    }
}
BENCHMARK(BM_Conditions)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
