// The customers list with 100,000 customers: one keystroke of the live search is one
// rebuild of the list as the window runs it (the query, the match, the rows on
// screen). Typing "SMITH" letter by letter, a name with a quote, and the search
// emptied again (every customer listed).
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/ScriptedPrompter.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "people/PeopleList.h"
#include "settings/SettingsStore.h"
#include "trace/ErrorTrace.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Builds, once per process, a temporary sales database of 100,000 customers and the application
// context around it, then times the customers' PeopleList as its search text changes. typeEach
// loads one list before the timed loop and feeds it one search text per pass, cycling through the
// texts it is given. touchScreen then reads the second column of up to 40 rows, as a window would
// display them, and records the row count. The four benchmarks cover a growing prefix, a prefix
// with a quote, a leading wildcard and an empty search.
constexpr int kCustomers = 100000;

const char* const kNames[] = {"SMITH",  "JOHNSON", "WILLIAMS", "BROWN",     "JONES",  "GARCIA",   "MILLER",
                              "DAVIS",  "O'BRIEN", "MARTINEZ", "HERNANDEZ", "LOPEZ",  "GONZALEZ", "WILSON",
                              "ANDERSON", "THOMAS", "TAYLOR",  "MOORE",     "JACKSON", "MARTIN"};

struct Folder {
    QTemporaryDir dir;
    vk::FixedClock clock{QDateTime(QDate(2026, 12, 12), QTime(12, 0))};
    vk::ScriptedPrompter prompter;
    std::unique_ptr<vk::SettingsStore> settings;
    std::unique_ptr<vk::ErrorTrace> trace;
    // Declared after clock, prompter, settings and trace, which it refers to, so it is destroyed
    // first; the unique_ptrs let the constructor make these objects after the rows are written.
    std::unique_ptr<vk::AppContext> ctx;

    Folder()
    {
        using namespace vk;
        createDatabaseFiles(dir.path());
        Database db(dbfile::path(dir.path(), DbFile::Sales));
        Database::Transaction tx(db);
        QSqlQuery q = db.prepare(QStringLiteral("INSERT INTO [Customers] ([Last Name], [First Name], [City], [State], "
                                                "[Home Phone]) VALUES (?, ?, ?, ?, ?)"));
        // Last names are a base name plus i % 997, so i = 1000 gives 'SMITH3'; the phone pads i %
        // 10000 to four digits, so i = 42 gives '(217) 555-0042'.
        for (int i = 0; i < kCustomers; ++i)
            db.execPrepared(q, {QStringLiteral("%1%2").arg(QLatin1String(kNames[i % 20])).arg(i % 997),
                                QStringLiteral("PAT"), QStringLiteral("SPRINGFIELD"), QStringLiteral("IL"),
                                QStringLiteral("(217) 555-%1").arg(i % 10000, 4, 10, QLatin1Char('0'))});
        tx.commit();
        settings = std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("s.ini")), dir.path());
        trace = std::make_unique<ErrorTrace>(prompter, clock);
        ctx = std::make_unique<AppContext>(*settings, clock, prompter, *trace);
        ctx->dbFolder = dir.path();
    }
};

Folder& folder()
{
    // Static: every benchmark here shares one folder, built by the first typeEach call outside the
    // timed loop.
    static Folder f;
    return f;
}

void touchScreen(vk::people::PeopleList& list, benchmark::State& state)
{
    const int rows = std::min(list.rowCount(), 40);
    for (int r = 0; r < rows; ++r)
        benchmark::DoNotOptimize(list.text(r, 1));
    state.counters["rows"] = list.rowCount();
}

void typeEach(benchmark::State& state, const QStringList& keystrokes)
{
    vk::people::PeopleList list(*folder().ctx, vk::people::PersonKind::Customer);
    list.load();
    size_t i = 0;
    for (auto _ : state) {
        // Texts cycle with the pass count: with the five SMITH texts, pass 5 goes back to 'S'. The
        // casts bridge the size_t counter and the qsizetype index of QStringList.
        list.setSearchText(keystrokes[static_cast<qsizetype>(i++ % static_cast<size_t>(keystrokes.size()))]);
        touchScreen(list, state);
    }
}

void BM_TypeSmith(benchmark::State& state)
{
    typeEach(state, {QStringLiteral("S"), QStringLiteral("SM"), QStringLiteral("SMI"), QStringLiteral("SMIT"),
                     QStringLiteral("SMITH")});
}
BENCHMARK(BM_TypeSmith)->Unit(benchmark::kMillisecond);

void BM_TypeOBrien(benchmark::State& state)
{
    typeEach(state, {QStringLiteral("O"), QStringLiteral("O'"), QStringLiteral("O'B"), QStringLiteral("O'BR")});
}
BENCHMARK(BM_TypeOBrien)->Unit(benchmark::kMillisecond);

void BM_WildCard(benchmark::State& state)
{
    typeEach(state, {QStringLiteral("*ON1")});
}
BENCHMARK(BM_WildCard)->Unit(benchmark::kMillisecond);

void BM_Cleared(benchmark::State& state)
{
    typeEach(state, {QString()});
}
BENCHMARK(BM_Cleared)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
