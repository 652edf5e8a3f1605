// Check_Conditions with 200 conditions of a group on one sale.
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/ScriptedPrompter.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "rules/ConditionRunner.h"
#include "settings/SettingsStore.h"
#include "trace/ErrorTrace.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Times ConditionRunner::checkConditions for one sale whose group holds 200 conditions in five
// rule shapes, plus 20 add-ons. Setup writes temporary sales and program databases, then builds
// the context from a fixed clock, a scripted prompter, a settings file and an error trace, with
// its database folder set to the temporary one. Each pass runs the conditions from class 3 in
// group 1 and keeps the count returned. The run is marked as an error if the last pass counted
// nothing, and items processed counts 200 conditions per pass.
void BM_CheckConditions200(benchmark::State& state)
{
    QTemporaryDir dir;
    vk::createDatabaseFiles(dir.path());
    // dealId is declared outside the block so it outlives the two Database objects, which close at
    // the closing brace before the context opens the same files.
    long long dealId = 0;
    {
        vk::Database sales(vk::dbfile::path(dir.path(), vk::DbFile::Sales));
        sales.exec(QStringLiteral("INSERT INTO [Deal] ([GroupID], [Car_Make], [Car_Model], [Car_VIN], [Car_Year], "
                                  "[Car_Miles], [Warranty Catagory], [Car_Diesel]) VALUES (1, 'FORD', 'F-250 SUPER DUTY', "
                                  "'1FT7W2BT5KEC12345', 2019, 61450, 'CLASSIC', -1)"));
        dealId = sales.lastInsertId();
        for (int id = 1; id <= 20; ++id)
            sales.exec(QStringLiteral("INSERT INTO [AddOns] ([ID], [DealID], [GroupID], [Description]) VALUES (?, ?, 1, ?)"),
                       {id, dealId, QStringLiteral("ADD-ON %1").arg(id)});
        vk::Database prog(vk::dbfile::path(dir.path(), vk::DbFile::Program));
        vk::Database::Transaction tx(prog);
        const QString kinds[] = {
            QStringLiteral("IF [Car_Year] > %1 THEN {Class} = {Class} + 1"),
            QStringLiteral("IF [Car_Make] = 'FORD' AND [Car_Model] = 'MODEL%1' THEN {Class} = 4"),
            QStringLiteral("IF [Car_VIN] {Contains} 'X%1' OR [Car_Make] = 'FORD' THEN {StdAddOn} = %2"),
            QStringLiteral("IF {ExtractNumber} [Car_Model] > %1 THEN {ChgAddOn} = %2"),
            QStringLiteral("IF [Car_Year] < {Year} - 3 AND [Car_Miles] > %1 THEN {ExcAddOn} = %2"),
        };
        // Example: i = 7 uses the third shape and gives 'IF [Car_VIN] {Contains} 'X700' OR
        // [Car_Make] = 'FORD' THEN {StdAddOn} = 8', with ID 8 and priority 7.
        for (int i = 0; i < 200; ++i)
            prog.exec(QStringLiteral("INSERT INTO [Conditions] ([ID], [GroupID], [Priority], [Condition]) VALUES (?, 1, ?, ?)"),
                      {i + 1, i, kinds[i % 5].arg(i * 100).arg(i % 20 + 1)});
        tx.commit();
    }

    vk::FixedClock clock(QDateTime(QDate(2026, 12, 12), QTime(12, 0)));
    vk::ScriptedPrompter prompter;
    vk::SettingsStore settings(dir.filePath(QStringLiteral("s.ini")), dir.path());
    vk::ErrorTrace trace(prompter, clock);
    vk::AppContext ctx(settings, clock, prompter, trace);
    ctx.dbFolder = dir.path();
    int count = 0;
    for (auto _ : state) {
        // Reset each pass because both are passed as lvalues, so a class change made in one pass
        // does not carry into the next.
        QString cls = QStringLiteral("3"), group = QStringLiteral("1");
        count = vk::rules::ConditionRunner(ctx).checkConditions(cls, group, dealId, false).count;
        benchmark::DoNotOptimize(cls);
    }
    if (count == 0)
        state.SkipWithError("no condition changed the class");
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_CheckConditions200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
