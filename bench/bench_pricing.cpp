// Closing the pricing window on a program database with 100,000 plans: every plan's
// Retail recomputed from a Pricing row of its category and term, in one transaction.
// Each run changes the amounts first, so every plan is written every time.
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "rating/Markup.h"
#include "rating/PricingStructure.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Builds a temporary program database of 100,000 ProgramA plans and 16 Pricing rows, then times
// PricingStructure::apply and Markup::shiftCosts on it. Each benchmark constructs its own Folder,
// so costs shifted by one never reach the other's data. The recompute run changes every Pricing
// amount before each apply, with the timer paused, and reports the plans changed by the last pass.
struct Folder {
    QTemporaryDir dir;
    std::unique_ptr<vk::Database> prog;

    Folder()
    {
        using namespace vk;
        createDatabaseFiles(dir.path());
        prog = std::make_unique<Database>(dbfile::path(dir.path(), DbFile::Program));
        Database::Transaction tx(*prog);
        QSqlQuery plan = prog->prepare(QStringLiteral(
            "INSERT INTO [ProgramA] ([PlanID], [Class], [Cat], [GroupID], [ProgMos], [Cost], [Retail]) "
            "VALUES (?, ?, ?, ?, ?, ?, 0)"));
        const char* cats[] = {"POWERTRAIN", "CLASSIC", "PREMIER", "NEW POWERTRAIN"};
        // Categories change every 100 plans and groups every 4,000, giving 25 groups; i = 250
        // gives class 1, PREMIER, group 1, term 36 and cost 342.5.
        for (int i = 0; i < 100000; ++i)
            prog->execPrepared(plan, {i + 1, 1 + i % 10, QLatin1String(cats[(i / 100) % 4]), 1 + (i / 4000) % 25,
                                      12 + i % 4 * 12, 250 + (i % 3000) * 0.37});
        QSqlQuery price = prog->prepare(
            QStringLiteral("INSERT INTO [Pricing] ([Plan], [Term], [Amount], [PType]) VALUES (?, ?, ?, ?)"));
        int n = 0;
        for (const char* c : cats)
            for (int term : {12, 24, 36, 48})
                prog->execPrepared(price, {QLatin1String(c), term, 100 + n, n % 3}), ++n;
        tx.commit();
    }
};

void BM_PricingRecompute100k(benchmark::State& state)
{
    Folder f;
    int round = 0;
    int changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // round alternates +1 and -1, so the amounts swing between their seeded value plus one and
        // their seeded value, and every pass differs from the one before.
        f.prog->exec(QStringLiteral("UPDATE [Pricing] SET [Amount] = [Amount] + ?"), {++round % 2 ? 1 : -1});
        state.ResumeTiming();
        const auto o = vk::rating::PricingStructure::apply(*f.prog, QStringLiteral(" Order By [Plan] Asc"));
        changed = o.plansChanged;
    }
    state.counters["plans_changed"] = changed;
}
BENCHMARK(BM_PricingRecompute100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MarkupShift100k(benchmark::State& state)
{
    Folder f;
    for (auto _ : state)
        vk::rating::Markup::shiftCosts(*f.prog, vk::Currency::fromUnits(100000));
}
BENCHMARK(BM_MarkupShift100k)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
