// Renders a grouped report of 1,000 sales to a PDF: template, query, fill, layout and
// painting. VK_REPORT_KEEP=path keeps the PDF of the last run there.

#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/ScriptedPrompter.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "print/ReportEngine.h"
#include "settings/SettingsStore.h"
#include "trace/ErrorTrace.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace vk;

// Renders a grouped sales report to PDF. This template, written to a file by the fixture, has a
// page header and footer, one group per Employee.Last with a detail row per sale, and counts and
// sums per group and for the whole report. A temporary sales database holds 5 reps and 1,000
// sales, and a ReportJob points the engine at the template, the database folder and an output
// path. BM_Report1000Sales runs the engine three times on the same job and reports the page and
// record counts of the last run. It also copies that run's PDF to VK_REPORT_KEEP when the variable
// is set. main starts a QGuiApplication, offscreen unless a platform is already chosen.
const char* kTemplate =
    "<!--page size=Letter left=720 right=720 top=720 bottom=720-->\n"
    "<!--pageheader--><table width=\"100%\"><tr><td><b>{title}</b></td>"
    "<td align=\"right\">{today:date}</td></tr></table><hr><!--/pageheader-->\n"
    "<!--pagefooter--><hr><p align=\"center\">Page {page} of {pages}</p><!--/pagefooter-->\n"
    "<h2>Warranty Sales by Sales Rep</h2>\n"
    "<!--group Employee.Last-->\n"
    "<h3>{Employee.First} {Employee.Last:upper}</h3>\n"
    "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\">\n"
    "<tr><th align=\"left\">Sale</th><th align=\"left\">Buyer</th><th align=\"left\">State</th>"
    "<th align=\"left\">Start</th><th align=\"right\">Sell</th></tr>\n"
    "<!--detail--><tr><td>{Deal.ID}</td><td>{Customers.Last Name}, {Customers.First Name}</td>"
    "<td>{Customers.State}</td><td>{Deal.Warranty Start:date}</td>"
    "<td align=\"right\">{Deal.Warranty Sell:currency}</td></tr>\n<!--/detail-->"
    "</table>\n<p><b>{count} sales, {sum:Deal.Warranty Sell:currency}</b></p>\n"
    "<!--/group-->\n"
    "<p><b>Report total: {count} sales, {sum:Deal.Warranty Sell:currency}</b></p>\n";

struct Fixture {
    QTemporaryDir dir;
    FixedClock clock{QDateTime(QDate(2026, 12, 12), QTime(12, 0))};
    ScriptedPrompter prompter;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<ErrorTrace> trace;
    std::unique_ptr<AppContext> ctx;
    print::ReportJob job;

    Fixture()
    {
        // The database sits in a 'db' subfolder, apart from the settings file and the template
        // that are written into the same temporary directory.
        const QString db = dir.filePath(QStringLiteral("db"));
        createDatabaseFiles(db);
        settings = std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("settings.ini")), dir.path());
        trace = std::make_unique<ErrorTrace>(prompter, clock);
        ctx = std::make_unique<AppContext>(*settings, clock, prompter, *trace);
        Database sales(dbfile::path(db, DbFile::Sales));
        Database::Transaction t(sales);
        const char* reps[] = {"Reyes", "Okafor", "Lindqvist", "Moreau", "Tanaka"};
        for (int i = 0; i < 5; ++i)
            sales.exec(QStringLiteral("INSERT INTO [Employee] ([ID], [Last], [First]) VALUES (?, ?, 'Pat')"),
                       {i + 1, QString::fromLatin1(reps[i])});
        for (int i = 1; i <= 1000; ++i) {
            sales.exec(QStringLiteral("INSERT INTO [Customers] ([ID], [Last Name], [First Name], [State]) "
                                      "VALUES (?, ?, 'Sam', 'TX')"),
                       {i, QStringLiteral("Buyer %1").arg(i)});
            // Rep ID cycles 1 to 5, so each rep gets 200 sales; i = 7 goes to rep 3 (Lindqvist)
            // with sell 508.75 and start 2026-01-08.
            sales.exec(QStringLiteral("INSERT INTO [Deal] ([ID], [Buyer ID], [Rep ID], [Warranty Sell], "
                                      "[Warranty Start]) VALUES (?, ?, ?, ?, ?)"),
                       {i, i, i % 5 + 1, 500 + i * 1.25, QDate(2026, 1, 1).addDays(i % 300)});
        }
        t.commit();
        QFile f(dir.filePath(QStringLiteral("sales.rep")));
        f.open(QIODevice::WriteOnly);
        f.write(kTemplate);
        f.close();
        // job.dbFolder names the 'db' subfolder the rows were written to.
        job.templatePath = f.fileName();
        job.title = QStringLiteral("Velkora Custom Report");
        job.dbFolder = db;
        job.outputPath = dir.filePath(QStringLiteral("out.pdf"));
    }
};

void BM_Report1000Sales(benchmark::State& state)
{
    Fixture fx;
    print::ReportEngine engine(*fx.ctx);
    print::ReportResult r;
    // The engine is made once; each pass reruns the whole job to the same output path, and r keeps
    // the last pass's result.
    for (auto _ : state)
        r = engine.run(fx.job);
    state.counters["pages"] = r.pages;
    state.counters["sales"] = r.records;
    const QByteArray keep = qgetenv("VK_REPORT_KEEP");
    if (!keep.isEmpty()) {
        // Removed first because QFile::copy does not overwrite an existing file.
        QFile::remove(QString::fromLocal8Bit(keep));
        QFile::copy(fx.job.outputPath, QString::fromLocal8Bit(keep));
    }
}
BENCHMARK(BM_Report1000Sales)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen lets QGuiApplication start without a display; a platform already set in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
