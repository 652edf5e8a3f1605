// The sales list with 100,000 sales: opening it (load and activation), typing a
// customer name prefix, a status filter, and a header sort. Each iteration is one
// rebuild as the window runs it on a change of its filter row.
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/ScriptedPrompter.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "sales/SalesList.h"
#include "settings/SettingsStore.h"
#include "trace/ErrorTrace.h"

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Builds, once per process, a temporary sales database of 100,000 deals and an application
// context, then times the SalesList the way its window uses it. BM_OpenList constructs, loads and
// activates a new list on every pass. The other three load one list before the timed loop and
// change a single thing per pass: the customer name, the status or the sort header. After each
// rebuild, touchScreen reads column 7 of up to 40 rows and the count text, and records the row
// count.
constexpr int kSales = 100000;

const char* const kNames[] = {"SMITH",  "JOHNSON", "WILLIAMS", "BROWN",   "JONES",  "GARCIA", "MILLER",
                              "DAVIS",  "O'BRIEN", "MARTINEZ", "HERNANDEZ", "LOPEZ", "GONZALEZ", "WILSON",
                              "ANDERSON", "THOMAS", "TAYLOR",  "MOORE",   "JACKSON", "MARTIN"};

struct Folder {
    QTemporaryDir dir;
    vk::FixedClock clock{QDateTime(QDate(2026, 12, 12), QTime(12, 0))};
    vk::ScriptedPrompter prompter;
    std::unique_ptr<vk::SettingsStore> settings;
    std::unique_ptr<vk::ErrorTrace> trace;
    std::unique_ptr<vk::AppContext> ctx;

    Folder()
    {
        using namespace vk;
        createDatabaseFiles(dir.path());
        Database db(dbfile::path(dir.path(), DbFile::Sales));
        Database::Transaction tx(db);
        QSqlQuery q = db.prepare(QStringLiteral(
            "INSERT INTO [Deal] ([Buyer Last Name], [Status], [TransID], [Rep ID], [Warranty Certificate], "
            "[Warranty Start], [Car_Year], [Car_Make], [Car_Model], [Car_VIN]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        const QDate start(2019, 1, 1);
        for (int i = 0; i < kSales; ++i) {
            // A third of the sales get status 0 and the rest 1; TransID is set only on
            // even-numbered status-1 sales, so i = 2 gives 5002 while i = 1 and i = 3 give 0.
            const int status = i % 3 == 0 ? 0 : 1;
            // Example: i = 100 gives last name 'SMITH3', rep 5, certificate '100100', start
            // 2019-01-01 plus 100 days and model year 2005.
            db.execPrepared(q, {QStringLiteral("%1%2").arg(QLatin1String(kNames[i % 20])).arg(i % 97),
                                status, status == 1 && i % 2 == 0 ? 5000 + i : 0, 1 + i % 12,
                                QString::number(100000 + i), start.addDays(i % 2000), 2005 + i % 20,
                                QStringLiteral("HONDA"), QStringLiteral("ACCORD"),
                                QStringLiteral("1HGCM82633A%1").arg(i % 1000000, 6, 10, QLatin1Char('0'))});
        }
        tx.commit();
        settings = std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("s.ini")), dir.path());
        trace = std::make_unique<ErrorTrace>(prompter, clock);
        ctx = std::make_unique<AppContext>(*settings, clock, prompter, *trace);
        ctx->dbFolder = dir.path();
        // Saved after the rows and context exist and before any list is built from that context.
        settings->save(QStringLiteral("Sales"), QStringLiteral("LastRecord"), QStringLiteral("99999"));
    }
};

Folder& folder()
{
    // Static: all four benchmarks share one folder, built by the first call outside any timed
    // loop.
    static Folder f;
    return f;
}

// What the window shows of a rebuilt list: its count and the rows on screen.
void touchScreen(vk::sales::SalesList& list, benchmark::State& state)
{
    const int rows = std::min(list.rowCount(), 40);
    for (int r = 0; r < rows; ++r)
        benchmark::DoNotOptimize(list.value(r, 7));
    benchmark::DoNotOptimize(list.countText());
    state.counters["rows"] = list.rowCount();
}

void BM_OpenList(benchmark::State& state)
{
    Folder& f = folder();
    for (auto _ : state) {
        // Constructed inside the loop so each pass times a full open: construction, load and
        // activate.
        vk::sales::SalesList list(*f.ctx);
        list.load();
        list.activate();
        touchScreen(list, state);
    }
}
BENCHMARK(BM_OpenList)->Unit(benchmark::kMillisecond);

void BM_CustomerPrefix(benchmark::State& state)
{
    Folder& f = folder();
    vk::sales::SalesList list(*f.ctx);
    list.load();
    // The prefixes cycle with the pass count, one per pass, and one of them contains a quote.
    const QString prefixes[] = {QStringLiteral("S"), QStringLiteral("SM"), QStringLiteral("SMITH1"), QStringLiteral("O'B")};
    size_t i = 0;
    for (auto _ : state) {
        list.setCustomerName(prefixes[i++ % 4]);
        touchScreen(list, state);
    }
}
BENCHMARK(BM_CustomerPrefix)->Unit(benchmark::kMillisecond);

void BM_StatusFilter(benchmark::State& state)
{
    Folder& f = folder();
    vk::sales::SalesList list(*f.ctx);
    list.load();
    int i = 0;
    for (auto _ : state) {
        // Status choices cycle 0 to 4 across passes.
        list.chooseStatus(i++ % 5);
        touchScreen(list, state);
    }
}
BENCHMARK(BM_StatusFilter)->Unit(benchmark::kMillisecond);

void BM_HeaderSort(benchmark::State& state)
{
    Folder& f = folder();
    vk::sales::SalesList list(*f.ctx);
    list.load();
    for (auto _ : state) {
        // Clicks the same header every pass, the column touchScreen reads.
        list.headerClick(7);
        touchScreen(list, state);
    }
}
BENCHMARK(BM_HeaderSort)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
