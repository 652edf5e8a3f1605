// Sending 1,000 finalized sales to a loopback administrator: one WarrantySale and
// one SaleConfirmation per sale, each record stamped as it is confirmed. The pool
// holds enough numbers, so no block request (and its one-second pause) is part of
// the run.
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/Currency.h"
#include "common/ScriptedPrompter.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "server/CertificatePool.h"
#include "server/Transmission.h"
#include "settings/SettingsStore.h"
#include "support/SoapTestServer.h"
#include "trace/ErrorTrace.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kSales = 1000;

// Fixture built once per benchmark run. Members are constructed in declaration order, so the clock
// and prompter exist before the constructor body builds the trace and context from them, and
// `next` is set before the server's handler can use it.
struct Folder {
    QTemporaryDir dir;
    // A fixed clock, so every time the send writes comes from the same moment, whenever the
    // benchmark runs.
    vk::FixedClock clock{QDateTime(QDate(2026, 12, 12), QTime(12, 0))};
    vk::ScriptedPrompter prompter;
    std::unique_ptr<vk::SettingsStore> settings;
    std::unique_ptr<vk::ErrorTrace> trace;
    std::unique_ptr<vk::AppContext> ctx;
    // TransID counter for the handler. It starts at 1 and is never reset, so later iterations
    // receive higher numbers than earlier ones.
    std::atomic<int> next{1};
    // Request handler, dispatching on the SOAP method name of the envelope; the int argument is
    // not used.
    vk::test::SoapTestServer server{[this](const vk::test::SoapTestServer::Request& r, int) {
        using S = vk::test::SoapTestServer;
        const QByteArray m = r.envelopeMethod();
        if (m == "WarrantySale") {
            const QByteArray incoming = r.element("TransID");
            // A sale arriving with TransID "0" gets the next counter value (the first such sale 1,
            // the next 2, and so on); any other TransID is echoed back unchanged.
            const QByteArray trans = incoming == "0" ? QByteArray::number(next++) : incoming;
            return S::Response{200, S::reply(m, {{"TransID", trans}, {"ServerMSG", "Received"}, {"ServerERROR", ""},
                                                 {"ServerERRORNum", "0"}, {"EndUserMSG", ""}})};
        }
        if (m == "SaleConfirmation")
            return S::Response{200, S::reply(m, {{"Confirmed", "YES"}, {"ServerMSG", "Confirmed"}})};
        // Any other method gets a reply with Update "NO" and an empty file date and remote file.
        return S::Response{200, S::reply(m, {{"Update", "NO"}, {"FileDate", ""}, {"RemoteFile", ""}, {"ServerERROR", ""},
                                             {"ServerERRORNum", "0"}})};
    }};

    Folder()
    {
        using namespace vk;
        settings = std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("settings.ini")), dir.path());
        trace = std::make_unique<ErrorTrace>(prompter, clock);
        ctx = std::make_unique<AppContext>(*settings, clock, prompter, *trace);
        // The database folder must be set here, before createDatabaseFiles uses it.
        ctx->dbFolder = dir.filePath(QStringLiteral("db"));
        ctx->programFolder = dir.path();
        // Points the service host at the loopback server, so the Transmission talks to nothing
        // else.
        settings->save(QStringLiteral("Options"), QStringLiteral("Service Host"), server.host());
        settings->save(QStringLiteral("Settings"), QStringLiteral("Internet Connection"), QStringLiteral("0"));
        settings->save(QStringLiteral("Settings"), QStringLiteral("Invoice Print"), QStringLiteral("0"));
        createDatabaseFiles(ctx->dbFolder);
        server::CertificatePool pool(*ctx);
        pool.movePool();
        // The certificate numbers given to the deals below, 100000 to 100999, all lie inside this
        // block.
        pool.saveBlock(100000, 999999, QStringLiteral("Manual"));
        Database db(dbfile::path(ctx->dbFolder, DbFile::Sales));
        // All inserts go into one transaction, committed once the loop ends.
        Database::Transaction tx(db);
        // The doubled quote in 'O''BRIEN' escapes the apostrophe in SQL.
        db.exec(QStringLiteral("INSERT INTO [QFS_Server] ([UserName], [CorpID]) VALUES ('BENCH MOTORS', '77')"));
        db.exec(QStringLiteral("INSERT INTO [Customers] ([ID], [Last Name], [First Name], [City], [State]) VALUES "
                               "(1, 'O''BRIEN', 'PAT', 'AKRON', 'OH')"));
        db.exec(QStringLiteral("INSERT INTO [Selling Dealers] ([ID], [Name]) VALUES (1, 'SMITH & SONS AUTO')"));
        QSqlQuery deal = db.prepare(QStringLiteral(
            "INSERT INTO [Deal] ([Status], [Buyer ID], [Buyer Last Name], [Dealer ID], [Car_VIN], [Car_Year], "
            "[Car_Make], [Car_Model], [Car_Miles], [Car_Price], [Warranty Start], [Warranty Certificate], "
            "[Warranty Sell], [Warranty Cost]) VALUES (1, 1, 'O''BRIEN', 1, ?, 2018, 'HONDA', 'ACCORD', ?, ?, ?, ?, "
            "1295, 400)"));
        // Deal i gets a VIN ending in i padded to six digits (i = 7 gives 1HGCR2F35HA000007),
        // miles 30000 + i, price 15000, a start date of 1 January 2026 plus i mod 300 days, and
        // certificate 100000 + i. Buyer 1 and dealer 1 refer to the rows above.
        for (int i = 0; i < kSales; ++i)
            db.execPrepared(deal, {QStringLiteral("1HGCR2F35HA%1").arg(i, 6, 10, QLatin1Char('0')), 30000 + i,
                                   Currency::fromDouble(15000).toDb(), QDate(2026, 1, 1).addDays(i % 300),
                                   QStringLiteral("%1").arg(100000 + i, 6, 10, QLatin1Char('0'))});
        tx.commit();
    }
    // Undoes what a send changed so each iteration sends every deal again: TransID back to 0,
    // which the handler treats as new, no TransDate, and Selected set to -1 on every row.
    void reset()
    {
        vk::Database db(vk::dbfile::path(ctx->dbFolder, vk::DbFile::Sales));
        db.exec(QStringLiteral("UPDATE [Deal] SET [TransID] = 0, [TransDate] = NULL, [Selected] = -1"));
    }
};

void BM_Transmit1000(benchmark::State& state)
{
    // Built outside the loop, so the database setup is never timed.
    Folder f;
    for (auto _ : state) {
        // The reset and the load are paused, so only send is measured.
        state.PauseTiming();
        f.reset();
        // A new Transmission for each iteration, loaded after the reset so it sees every deal
        // unsent.
        vk::server::Transmission t(*f.ctx);
        t.load();
        state.ResumeTiming();
        const vk::server::TransmitResult r = t.send();
        // Fewer than kSales confirmations marks the run as an error instead of reporting its time.
        if (r.confirmed.size() != static_cast<size_t>(kSales))
            state.SkipWithError("not every sale was confirmed");
    }
    // kIsRate divides the total by elapsed seconds: 3 iterations give 3000 sales over the time
    // measured.
    state.counters["sales_per_s"] =
        benchmark::Counter(static_cast<double>(kSales) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Real time rather than the CPU time of the calling thread, so waiting for the server's replies
// counts.
BENCHMARK(BM_Transmit1000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Exists for the whole run, before any benchmark creates Qt objects.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
