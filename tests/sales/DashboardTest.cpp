// The sales dashboard's figures on a folder with known totals, in the core and
// through velkora-cli (text, JSON and the charts' picture).

#include "common/Error.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "sales/Dashboard.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace vk;
using sales::Dashboard;
using sales::DashboardFigures;

namespace {

// Converts the tables' doubles to Currency, so comparisons use Currency equality rather than
// floating point.
Currency money(double v)
{
    return Currency::fromDouble(v);
}

// Eight sales over four months. Status, TransID, Cancelled, Cancellation Date,
// Warranty Start, Warranty Sell, Warranty Cost, Warranty Catagory, Rep ID.
struct Sale {
    int status;
    int transId;
    int cancelled;
    // An empty text is stored as NULL, as in the last sale.
    const char* cancelDate;
    const char* start;
    double sell;
    double cost;
    const char* category;
    int rep;
};
// Seven sales have status 1. Revenue is 1000 + 1500.50 + 800 + 1200 + 2000 + 300 + 500 = 7300.50,
// and profit is the sum of sell minus cost, 2850.25. TransID 0 on three counted sales gives not
// transmitted 3. The two cancelled sales give 1200 + 500 = 1700.
const Sale kSales[] = {
    {1, 5001, 0, "", "2026-01-15", 1000.00, 600.00, "CLASSIC", 1},
    {1, 0, 0, "", "2026-01-31", 1500.50, 900.25, "PREMIER", 2},
    {1, 5002, 0, "", "2026-02-01", 800.00, 500.00, "CLASSIC", 1},
    {0, 0, 0, "", "2026-02-10", 999.00, 100.00, "POWERTRAIN", 1},  // a quote: never counted
    {1, 5003, -1, "2026-03-05", "2026-02-20", 1200.00, 700.00, "POWERTRAIN", 2},
    {1, 0, 0, "", "2026-03-31", 2000.00, 1250.00, "PREMIER", 3},  // a representative no longer on file
    {1, 0, 0, "", "2026-03-31 14:30:00", 300.00, 200.00, "", 0},  // stored with a time of day
    {1, 5004, -1, "", "2025-12-20", 500.00, 300.00, "CLASSIC", 1},  // cancelled without a date
};

// Creates a fresh set of database files and fills the sales database with two representatives and
// the sales above.
void writeSales(const QString& folder)
{
    createDatabaseFiles(folder);
    Database db(dbfile::path(folder, DbFile::Sales));
    db.exec(QStringLiteral("INSERT INTO [Employee] ([ID], [Last], [First]) VALUES (1, 'WHITFIELD', 'DANA'), "
                           "(2, 'KOWALSKI', 'MARK')"));
    for (const Sale& s : kSales)
        db.exec(QStringLiteral("INSERT INTO [Deal] ([Status], [TransID], [Cancelled], [Cancellation Date], "
                               "[Warranty Start], [Warranty Sell], [Warranty Cost], [Warranty Catagory], [Rep ID]) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {s.status, s.transId, s.cancelled,
                 *s.cancelDate ? QVariant(QString::fromLatin1(s.cancelDate)) : QVariant(),
                 QString::fromLatin1(s.start), money(s.sell).toDb(), money(s.cost).toDb(),
                 QString::fromLatin1(s.category), s.rep});
}

struct Month {
    const char* month;
    int contracts;
    double revenue;
};
struct Rep {
    const char* name;
    int contracts;
    double revenue;
    double profit;
};
struct Category {
    const char* name;
    int contracts;
};
struct PeriodCase {
    const char* what;
    const char* from;
    const char* to;
    int contracts;
    double revenue;
    double profit;
    int notTransmitted;
    int cancellations;
    double cancelled;
    std::vector<Month> months;
    std::vector<Rep> reps;
    std::vector<Category> categories;
};

// One shared table, so the core and the command-line tests check the same figures.
const std::vector<PeriodCase>& periodCases()
{
    // Every month of the period is listed, even months without sales. Representatives are listed
    // as "LAST, FIRST", as "Rep #n" when not on file, or as "(no representative)" for ID 0. The
    // expected lists run from the largest revenue or count down.
    static const std::vector<PeriodCase> cases = {
        {"every sale",
         "2025-12-01",
         "2026-03-31",
         7,
         7300.50,
         2850.25,
         3,
         2,
         1700.00,
         {{"2025-12", 1, 500.00}, {"2026-01", 2, 2500.50}, {"2026-02", 2, 2000.00}, {"2026-03", 2, 2300.00}},
         {{"KOWALSKI, MARK", 2, 2700.50, 1100.25},
          {"WHITFIELD, DANA", 3, 2300.00, 900.00},
          {"Rep #3", 1, 2000.00, 750.00},
          {"(no representative)", 1, 300.00, 100.00}},
         {{"CLASSIC", 3}, {"PREMIER", 2}, {"POWERTRAIN", 1}, {"", 1}}},
        {"one month, its last day included",
         "2026-01-01",
         "2026-01-31",
         2,
         2500.50,
         1000.25,
         1,
         0,
         0,
         {{"2026-01", 2, 2500.50}},
         {{"KOWALSKI, MARK", 1, 1500.50, 600.25}, {"WHITFIELD, DANA", 1, 1000.00, 400.00}},
         {{"CLASSIC", 1}, {"PREMIER", 1}}},
        {"a period without sales", "2024-01-01", "2024-02-29", 0, 0, 0, 0, 0, 0, {{"2024-01", 0, 0}, {"2024-02", 0, 0}}, {}, {}},
        {"edges on a sale date and a cancellation date",
         "2026-02-01",
         "2026-03-05",
         2,
         2000.00,
         800.00,
         0,
         1,
         1200.00,
         {{"2026-02", 2, 2000.00}, {"2026-03", 0, 0}},
         {{"KOWALSKI, MARK", 1, 1200.00, 500.00}, {"WHITFIELD, DANA", 1, 800.00, 300.00}},
         {{"CLASSIC", 1}, {"POWERTRAIN", 1}}},
        {"the days between, edges left out", "2026-02-02", "2026-03-04", 1, 1200.00, 500.00, 0, 0, 0,
         {{"2026-02", 1, 1200.00}, {"2026-03", 0, 0}}, {{"KOWALSKI, MARK", 1, 1200.00, 500.00}}, {{"POWERTRAIN", 1}}},
        {"one day, a sale stored with its time",
         "2026-03-31",
         "2026-03-31",
         2,
         2300.00,
         850.00,
         2,
         0,
         0,
         {{"2026-03", 2, 2300.00}},
         {{"Rep #3", 1, 2000.00, 750.00}, {"(no representative)", 1, 300.00, 100.00}},
         {{"PREMIER", 1}, {"", 1}}},
    };
    return cases;
}

// Parses ISO text; text that is not a valid day gives an invalid QDate.
QDate day(const char* text)
{
    return QDate::fromString(QLatin1String(text), Qt::ISODate);
}

// Writes the sales into the environment's folder and points the context at it, because Dashboard
// reads the folder from the context.
struct DashboardFigures_ : ::testing::Test {
    test::TestEnv env;
    void SetUp() override
    {
        writeSales(env.dbFolder());
        env.ctx->dbFolder = env.dbFolder();
    }
};

TEST_F(DashboardFigures_, TotalsOfEachPeriod)
{
    for (const PeriodCase& c : periodCases()) {
        SCOPED_TRACE(c.what);
        // Each period gets a fresh Dashboard, so no figures carry over between cases.
        const DashboardFigures f = Dashboard(*env.ctx).query(day(c.from), day(c.to));
        EXPECT_EQ(f.contracts, c.contracts);
        EXPECT_EQ(f.revenue, money(c.revenue));
        EXPECT_EQ(f.profit, money(c.profit));
        EXPECT_EQ(f.notTransmitted, c.notTransmitted);
        // The share is 0 for a period without contracts instead of a division by zero; for the
        // whole range it is 3 / 7.
        EXPECT_DOUBLE_EQ(f.notTransmittedShare(), c.contracts ? double(c.notTransmitted) / c.contracts : 0.0);
        EXPECT_EQ(f.cancellations, c.cancellations);
        EXPECT_EQ(f.cancelledAmount, money(c.cancelled));
        ASSERT_EQ(f.months.size(), c.months.size());
        for (size_t i = 0; i < c.months.size(); ++i) {
            EXPECT_EQ(f.months[i].month.toString(QStringLiteral("yyyy-MM")), QLatin1String(c.months[i].month));
            EXPECT_EQ(f.months[i].contracts, c.months[i].contracts) << c.months[i].month;
            EXPECT_EQ(f.months[i].revenue, money(c.months[i].revenue)) << c.months[i].month;
        }
        ASSERT_EQ(f.reps.size(), c.reps.size());
        for (size_t i = 0; i < c.reps.size(); ++i) {
            EXPECT_EQ(f.reps[i].name, QLatin1String(c.reps[i].name));
            EXPECT_EQ(f.reps[i].contracts, c.reps[i].contracts) << c.reps[i].name;
            EXPECT_EQ(f.reps[i].revenue, money(c.reps[i].revenue)) << c.reps[i].name;
            EXPECT_EQ(f.reps[i].profit, money(c.reps[i].profit)) << c.reps[i].name;
        }
        ASSERT_EQ(f.categories.size(), c.categories.size());
        for (size_t i = 0; i < c.categories.size(); ++i) {
            EXPECT_EQ(f.categories[i].category, QLatin1String(c.categories[i].name));
            EXPECT_EQ(f.categories[i].contracts, c.categories[i].contracts);
        }
    }
}

TEST_F(DashboardFigures_, RefusesAPeriodThatEndsBeforeItStartsAndAFolderWithoutSales)
{
    // A period that ends before it starts and a missing start date both throw Error.
    EXPECT_THROW(Dashboard(*env.ctx).query(day("2026-03-01"), day("2026-02-28")), Error);
    EXPECT_THROW(Dashboard(*env.ctx).query(QDate(), day("2026-02-28")), Error);
    // A folder where no sales database was written also throws.
    env.ctx->dbFolder = env.path(QStringLiteral("empty"));
    EXPECT_THROW(Dashboard(*env.ctx).query(day("2026-01-01"), day("2026-02-28")), Error);
}

TEST(DashboardPeriod, TheLastTwelveMonthsByDefault)
{
    // The period starts on the first of the month eleven months before today's month and ends on
    // today. A December day gives the first of January of the same year.
    const auto [from, to] = Dashboard::defaultPeriod(day("2026-12-13"));
    EXPECT_EQ(from, day("2026-01-01"));
    EXPECT_EQ(to, day("2026-12-13"));
    // A February day goes back to the first of March of the year before.
    EXPECT_EQ(Dashboard::defaultPeriod(day("2026-02-28")).first, day("2025-03-01"));
}

// velkora-cli dashboard: the same figures as JSON and text, the picture, failures.
struct DashboardCli : ::testing::Test {
    // Holds the database folder, the settings file and the picture, and is removed with the
    // fixture.
    QTemporaryDir dir;
    QString folder;
    void SetUp() override
    {
        folder = dir.filePath(QStringLiteral("db"));
        writeSales(folder);
    }
    struct Result {
        int rc;
        QString out;
        QString err;
        // Output that is not JSON gives an empty object, so the key checks then fail instead of
        // crashing.
        QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
    };
    Result run(QStringList args)
    {
        // A private settings file and a fixed --today keep the default period and the user's own
        // settings out of the results.
        args = QStringList{QStringLiteral("--settings"), dir.filePath(QStringLiteral("settings.ini")),
                           QStringLiteral("--today"), QStringLiteral("2026-03-31"), QStringLiteral("dashboard")} +
               args;
        QProcess p;
        // VK_CLI is the path of the command-line executable, supplied when the tests are built.
        p.start(QStringLiteral(VK_CLI), args);
        // A run that takes longer than 60 seconds counts as a failure.
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
};

TEST_F(DashboardCli, JsonCarriesTheFiguresOfEachPeriod)
{
    for (const PeriodCase& c : periodCases()) {
        SCOPED_TRACE(c.what);
        const Result r = run({QStringLiteral("--db"), folder, QStringLiteral("--from"), QLatin1String(c.from),
                              QStringLiteral("--to"), QLatin1String(c.to), QStringLiteral("--format"),
                              QStringLiteral("json")});
        ASSERT_EQ(r.rc, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        const QJsonObject o = r.json();
        // Ten keys without --png; the picture's path is added only when one is asked for.
        EXPECT_EQ(o.keys().size(), 10) << r.out.toStdString();  // no "png" without --png
        EXPECT_EQ(o[QStringLiteral("from")].toString(), QLatin1String(c.from));
        EXPECT_EQ(o[QStringLiteral("to")].toString(), QLatin1String(c.to));
        EXPECT_EQ(o[QStringLiteral("contracts")].toInt(), c.contracts);
        // Money values travel as text with two decimals, not as JSON numbers.
        EXPECT_EQ(o[QStringLiteral("revenue")].toString(), money(c.revenue).toFixed(2));
        EXPECT_EQ(o[QStringLiteral("profit")].toString(), money(c.profit).toFixed(2));
        const QJsonArray months = o[QStringLiteral("months")].toArray();
        ASSERT_EQ(months.size(), static_cast<qsizetype>(c.months.size()));
        for (size_t i = 0; i < c.months.size(); ++i) {
            const QJsonObject m = months[static_cast<qsizetype>(i)].toObject();
            EXPECT_EQ(m[QStringLiteral("month")].toString(), QLatin1String(c.months[i].month));
            EXPECT_EQ(m[QStringLiteral("contracts")].toInt(), c.months[i].contracts);
            EXPECT_EQ(m[QStringLiteral("revenue")].toString(), money(c.months[i].revenue).toFixed(2));
        }
        const QJsonArray reps = o[QStringLiteral("reps")].toArray();
        ASSERT_EQ(reps.size(), static_cast<qsizetype>(c.reps.size()));
        for (size_t i = 0; i < c.reps.size(); ++i) {
            const QJsonObject rep = reps[static_cast<qsizetype>(i)].toObject();
            EXPECT_EQ(rep[QStringLiteral("name")].toString(), QLatin1String(c.reps[i].name));
            EXPECT_EQ(rep[QStringLiteral("contracts")].toInt(), c.reps[i].contracts);
            EXPECT_EQ(rep[QStringLiteral("revenue")].toString(), money(c.reps[i].revenue).toFixed(2));
            EXPECT_EQ(rep[QStringLiteral("profit")].toString(), money(c.reps[i].profit).toFixed(2));
            // rep_id is a number even for the "(no representative)" and "Rep #n" entries.
            EXPECT_TRUE(rep[QStringLiteral("rep_id")].isDouble());
        }
        const QJsonArray categories = o[QStringLiteral("categories")].toArray();
        ASSERT_EQ(categories.size(), static_cast<qsizetype>(c.categories.size()));
        for (size_t i = 0; i < c.categories.size(); ++i) {
            const QJsonObject cat = categories[static_cast<qsizetype>(i)].toObject();
            EXPECT_EQ(cat[QStringLiteral("category")].toString(), QLatin1String(c.categories[i].name));
            EXPECT_EQ(cat[QStringLiteral("contracts")].toInt(), c.categories[i].contracts);
        }
        const QJsonObject nt = o[QStringLiteral("not_transmitted")].toObject();
        EXPECT_EQ(nt[QStringLiteral("count")].toInt(), c.notTransmitted);
        EXPECT_EQ(nt[QStringLiteral("of")].toInt(), c.contracts);
        EXPECT_DOUBLE_EQ(nt[QStringLiteral("share")].toDouble(),
                         c.contracts ? double(c.notTransmitted) / c.contracts : 0.0);
        const QJsonObject cancelled = o[QStringLiteral("cancellations")].toObject();
        EXPECT_EQ(cancelled[QStringLiteral("count")].toInt(), c.cancellations);
        EXPECT_EQ(cancelled[QStringLiteral("amount")].toString(), money(c.cancelled).toFixed(2));
    }
}

TEST_F(DashboardCli, TextAndTheDefaultPeriod)
{
    // --today 2026-03-31: the twelve months from April 2025.
    const Result r = run({QStringLiteral("--db"), folder});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Sales from 2025-04-01 to 2026-03-31\n"))) << r.out.toStdString();
    // With no --from or --to, the default twelve months include all seven sales, so the totals
    // match the whole range.
    EXPECT_TRUE(r.out.contains(QStringLiteral("Contracts sold: 7  revenue 7300.50  profit 2850.25\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("  KOWALSKI, MARK  2 contracts  revenue 2700.50  profit 1100.25\n")));
    // 3 of 7 is 0.4286, written with one decimal as 42.9 %.
    EXPECT_TRUE(r.out.contains(QStringLiteral("Finalized but not transmitted: 3 of 7 (42.9 %)\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("Cancellations: 2  amount 1700.00\n")));
    // Counts the month lines, each starting with two spaces, a year-month and two more spaces; all
    // twelve months are printed, even those without sales.
    EXPECT_EQ(r.out.count(QRegularExpression(QStringLiteral("^  20\\d\\d-\\d\\d  "), QRegularExpression::MultilineOption)), 12);
}

TEST_F(DashboardCli, PngHoldsTheChartsAtTheirSize)
{
    const QString png = dir.filePath(QStringLiteral("charts.png"));
    const Result r = run({QStringLiteral("--db"), folder, QStringLiteral("--from"), QStringLiteral("2025-12-01"),
                          QStringLiteral("--png"), png, QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_EQ(r.json()[QStringLiteral("png")].toString(), png);
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file starts with the PNG signature.
    EXPECT_TRUE(file.read(8).startsWith("\x89PNG"));
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    // The picture is 1200 by 800 pixels.
    EXPECT_EQ(image.size(), QSize(1200, 800));
    // Drawn, not blank: the bars' colours are there.
    bool blue = false, green = false;
    // Every second pixel in each direction is checked for an exact match with either bar colour.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            blue = blue || p == qRgb(0x25, 0x63, 0xeb);
            green = green || p == qRgb(0x16, 0xa3, 0x4a);
        }
    EXPECT_TRUE(blue && green);
}

// Refused runs exit with 1, and a start date that is not a real day exits with 2. The reason goes
// to standard error in both formats; JSON output also carries it under "error", while text output
// prints nothing on standard output.
TEST_F(DashboardCli, FailuresSayWhyAndExitOne)
{
    struct Case {
        const char* what;
        QStringList args;
        int rc;
        const char* error;
    };
    const QString missing = dir.filePath(QStringLiteral("no-such-folder/charts.png"));
    const std::vector<Case> cases = {
        {"a period backwards", {"--db", folder, "--from", "2026-03-01", "--to", "2026-02-01"}, 1, "after it ends"},
        {"no sales database", {"--db", dir.path()}, 1, "No sales database"},
        {"a picture that cannot be written", {"--db", folder, "--png", missing}, 1, "could not be written"},
        {"a date that is none", {"--db", folder, "--from", "2026-02-30"}, 2, "YYYY-MM-DD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool json : {false, true}) {
            // Each case runs once as text and once with --format json added.
            const Result r = run(json ? c.args + QStringList{QStringLiteral("--format"), QStringLiteral("json")} : c.args);
            EXPECT_EQ(r.rc, c.rc);
            EXPECT_TRUE(r.err.contains(QLatin1String(c.error))) << r.err.toStdString();
            if (json)
                EXPECT_TRUE(r.json()[QStringLiteral("error")].toString().contains(QLatin1String(c.error)))
                    << r.out.toStdString();
            else
                EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        }
    }
    // The failed run left no picture behind.
    EXPECT_FALSE(QFile::exists(missing));
}

} // namespace
