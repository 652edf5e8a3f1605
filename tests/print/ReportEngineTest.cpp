/*
 * Tests the report pipeline in stages. TemplateParser turns template text into sections, groups,
 * page settings and typed placeholders. ReportRenderer fills a parsed template from ReportRows to
 * produce HTML. Margins and ReportDataSource convert units and sort keys. ReportEngine runs a
 * ReportJob against a real sales database and writes a PDF, which the tests read back with the
 * external pdftotext tool; those tests skip when the tool is missing. Two local helpers reduce a
 * Section to its placeholders or to a text skeleton, so expectations compare as plain strings.
 */
#include "common/Error.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "print/ReportDataSource.h"
#include "print/ReportEngine.h"
#include "print/ReportRenderer.h"
#include "print/TemplateParser.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::print;

namespace {

using K = TemplatePart::Kind;
using F = TemplatePart::Format;

// Keeps only the non-text parts of a section, in template order, so each placeholder's kind,
// field, format and argument can be checked.
std::vector<TemplatePart> placeholders(const Section& s)
{
    std::vector<TemplatePart> out;
    for (const TemplatePart& p : s)
        if (p.kind != K::Text)
            out.push_back(p);
    return out;
}

// Flattens a section into one string with each placeholder replaced by '#'. For example, a section
// parsed from "<p>a {count}</p>" gives "<p>a #</p>", which shows the text kept around
// placeholders.
QString textOf(const Section& s)
{
    QString out;
    for (const TemplatePart& p : s)
        out += p.kind == K::Text ? p.text : QStringLiteral("#");
    return out;
}

} // namespace

TEST(TemplateParserTest, PlaceholdersAndFormats)
{
    struct Case {
        const char* text;
        K kind;
        const char* field;
        F format;
        const char* arg;
    };
    // Each row is wrapped in "<p>a ...</p>" and must parse to exactly one placeholder in the
    // report header. A date with no pattern gets MM/dd/yyyy. A third segment is taken as written,
    // colons included: "{now:date:hh:mm}" gives "hh:mm".
    const Case cases[] = {
        {"{Deal.Buyer Last Name}", K::Field, "Deal.Buyer Last Name", F::None, ""},
        {"{Deal.Warranty Sell:currency}", K::Field, "Deal.Warranty Sell", F::Currency, ""},
        {"{Deal.Warranty Start:date}", K::Field, "Deal.Warranty Start", F::Date, "MM/dd/yyyy"},
        {"{Deal.Warranty Start:date:MMMM d, yyyy}", K::Field, "Deal.Warranty Start", F::Date, "MMMM d, yyyy"},
        {"{Deal.Car_Miles:number:1}", K::Field, "Deal.Car_Miles", F::Number, "1"},
        {"{Selling Dealers.Name:upper}", K::Field, "Selling Dealers.Name", F::Upper, ""},
        {"{sum:Deal.Warranty Sell:currency}", K::Sum, "Deal.Warranty Sell", F::Currency, ""},
        {"{count}", K::Count, "", F::None, ""},
        {"{title}", K::Title, "", F::None, ""},
        {"{today:date}", K::Today, "", F::Date, "MM/dd/yyyy"},
        {"{now:date:hh:mm}", K::Now, "", F::Date, "hh:mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ReportTemplate t = TemplateParser::parse(QStringLiteral("<p>a ") + QString::fromUtf8(c.text) + "</p>");
        const auto ps = placeholders(t.reportHeader);
        ASSERT_EQ(ps.size(), 1u);
        EXPECT_EQ(ps[0].kind, c.kind);
        EXPECT_EQ(ps[0].field, QString::fromUtf8(c.field));
        EXPECT_EQ(ps[0].format, c.format);
        EXPECT_EQ(ps[0].formatArg, QString::fromUtf8(c.arg));
        EXPECT_EQ(textOf(t.reportHeader), QStringLiteral("<p>a #</p>"));
    }
    // "{{" is a literal brace; a brace before a blank (style sheets) stays text.
    const ReportTemplate t = TemplateParser::parse(QStringLiteral("<style>td { color: red }</style>{{x}"));
    EXPECT_TRUE(placeholders(t.reportHeader).empty());
    // Only one brace of "{{" survives, and the "}" after x stays text because no placeholder was
    // opened.
    EXPECT_EQ(textOf(t.reportHeader), QStringLiteral("<style>td { color: red }</style>{x}"));
}

TEST(TemplateParserTest, SectionsGroupsAndPage)
{
    // Directives live in HTML comments. An ordinary comment is not a directive and drops out of
    // the text entirely.
    const ReportTemplate t = TemplateParser::parse(QStringLiteral(
        "<!--page size=Legal orientation=landscape left=720 right=1in top=36pt bottom=0-->\n"
        "<!--pageheader-->Page {page} of {pages}<!--/pageheader-->\n"
        "<!--pagefooter-->{title}<!--/pagefooter-->\n"
        "<h1>Head</h1>\n"
        "<!-- an ordinary comment -->"
        "<!--group Deal.Rep ID-->G{Employee.Last}\n"
        "<!--group {Deal.Warranty Plan}-->P\n"
        "<!--detail--><p>{Deal.ID}</p><!--/detail-->\n"
        "PF{count}<!--/group-->GF{sum:Deal.Warranty Sell}<!--/group-->\n"
        "Total {count}"));
    // Legal in landscape is 14 in × 1440 = 20160 twips wide and 8.5 in × 1440 = 12240 high.
    // Margins accept bare twips (720), inches (1in = 1440) and points (36pt × 20 = 720).
    EXPECT_EQ(t.page.widthTwips, 20160);
    EXPECT_EQ(t.page.heightTwips, 12240);
    EXPECT_EQ(t.page.leftTwips, 720);
    EXPECT_EQ(t.page.rightTwips, 1440);
    EXPECT_EQ(t.page.topTwips, 720);
    EXPECT_EQ(t.page.bottomTwips, 0);
    EXPECT_EQ(textOf(t.pageHeader), QStringLiteral("Page # of #"));
    EXPECT_EQ(textOf(t.pageFooter), QStringLiteral("#"));
    // The newlines that end the three directive lines stay in the report header; only the
    // directives themselves are removed.
    EXPECT_EQ(textOf(t.reportHeader), QStringLiteral("\n\n\n<h1>Head</h1>\n"));
    ASSERT_EQ(t.groups.size(), 2u);
    EXPECT_EQ(t.groups[0].field, QStringLiteral("Deal.Rep ID"));
    // The outer group's header runs up to the nested group directive. The inner footer begins with
    // the newline after the detail close.
    EXPECT_EQ(textOf(t.groups[0].header), QStringLiteral("G#\n"));
    EXPECT_EQ(textOf(t.groups[0].footer), QStringLiteral("GF#"));
    EXPECT_EQ(t.groups[1].field, QStringLiteral("Deal.Warranty Plan"));
    EXPECT_EQ(textOf(t.groups[1].footer), QStringLiteral("\nPF#"));
    EXPECT_TRUE(t.hasDetail);
    EXPECT_EQ(textOf(t.detail), QStringLiteral("<p>#</p>"));
    EXPECT_EQ(textOf(t.reportFooter), QStringLiteral("\nTotal #"));
    // fields() collects table fields from placeholders and group directives alike; page, pages,
    // title and count add none. Sorting makes the comparison independent of collection order.
    QStringList fields = t.fields();
    fields.sort();
    EXPECT_EQ(fields, (QStringList{QStringLiteral("Deal.ID"), QStringLiteral("Deal.Rep ID"),
                                   QStringLiteral("Deal.Warranty Plan"), QStringLiteral("Deal.Warranty Sell"),
                                   QStringLiteral("Employee.Last")}));
}

TEST(TemplateParserTest, ErrorsNameTheLine)
{
    struct Case {
        const char* text;
        int line;
        const char* says;
    };
    // An unclosed section is reported at the last line (3), while its message points back to the
    // opening line (2). Each case checks only a fragment of the message.
    const Case cases[] = {
        {"a\n<!--detail-->\nb", 3, "\"detail\" opened on line 2 is not closed"},
        {"a\n\n<!--details-->", 3, "unknown section"},
        {"<!--detail-->x<!--/group-->", 1, "not closed"},
        {"x\n<!--/detail-->", 2, "closes no open section"},
        {"<!--group Deal.Rep ID-->\nno detail\n<!--/group-->", 3, "holds no detail"},
        {"<!--detail-->a<!--/detail--><!--detail-->b<!--/detail-->", 1, "only one group or detail"},
        {"<!--detail--><!--group Deal.ID-->", 1, "cannot stand inside"},
        {"\n{Deal.ID", 2, "not closed with }"},
        {"{Nowhere.ID}", 1, "unknown table"},
        {"{Deal.ID:money}", 1, "unknown format"},
        {"{Deal.ID:number:x}", 1, "decimals"},
        {"{pagecount}", 1, "unknown placeholder"},
        {"\n\n{page}", 3, "page header or footer"},
        {"<!--page size=Tabloid-->", 1, "unknown page size"},
        {"<!--page left=7000 right=7000-->", 1, "no room"},
        {"<!--detail", 1, "comment not closed"},
        {"<!--group-->", 1, "needs a field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            TemplateParser::parse(QString::fromUtf8(c.text));
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.line(), c.line);
            // The description must start with "Line N: ", using the same number that line()
            // returns.
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("Line %1: ").arg(c.line))) << e.what();
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.says))) << e.what();
        }
    }
}

TEST(ReportRendererTest, FormatsValues)
{
    struct Case {
        QVariant value;
        F format;
        const char* arg;
        const char* expected;
    };
    // Currency rounds to two places with thousands separators (1234567.125 gives $1,234,567.13)
    // and puts the minus sign before "$". Date accepts ISO text or a QDate, and returns non-date
    // text unchanged. Number takes its decimal count from the argument. A null value formats as
    // empty.
    const Case cases[] = {
        {1234.5, F::Currency, "", "$1,234.50"},
        {1234567.125, F::Currency, "", "$1,234,567.13"},
        {-5, F::Currency, "", "-$5.00"},
        {0, F::Currency, "", "$0.00"},
        {QStringLiteral("2026-01-15"), F::Date, "MM/dd/yyyy", "01/15/2026"},
        {QStringLiteral("2026-01-15 00:00:00"), F::Date, "MMMM d, yyyy", "January 15, 2026"},
        {QDate(2026, 3, 4), F::Date, "yyyy-MM-dd", "2026-03-04"},
        {QStringLiteral("not a date"), F::Date, "MM/dd/yyyy", "not a date"},
        {12345.678, F::Number, "1", "12,345.7"},
        {42, F::Number, "0", "42"},
        {QStringLiteral("smith"), F::Upper, "", "SMITH"},
        {QVariant(), F::Currency, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReportRenderer::formatValue(c.value, c.format, QString::fromUtf8(c.arg)),
                  QString::fromUtf8(c.expected))
            << c.expected;
}

TEST(ReportRendererTest, FillsGroupsTotalsCountsAndEscapes)
{
    // {count} is the running number inside the detail, the group's count in the group footer, and
    // the report's count after the group. Sums follow the same scopes.
    const ReportTemplate t = TemplateParser::parse(QStringLiteral(
        "[{title} {today:date}]"
        "<!--group Deal.Rep ID-->(rep {Deal.Rep ID}: "
        "<!--detail-->{count}.{Deal.Buyer Last Name}={Deal.Warranty Sell:currency};<!--/detail-->"
        " n={count} s={sum:Deal.Warranty Sell:currency})<!--/group-->"
        "[all {count} {sum:Deal.Warranty Sell:currency}]"));
    ReportRows rows;
    rows.setColumns({QStringLiteral("Deal.Rep ID"), QStringLiteral("Deal.Buyer Last Name"), QStringLiteral("Deal.Warranty Sell")});
    // Rows arrive already in group order, and a group breaks when Rep ID changes from 1 to 2. The
    // title and the second name hold HTML characters that must come out escaped. Group 1 sums
    // 100.25 + 1000 = 1100.25; adding 5 gives the total of 1105.25.
    rows.rows = {{1, QStringLiteral("Ames"), 100.25}, {1, QStringLiteral("<B> & CO"), 1000}, {2, QStringLiteral("Cole"), 5}};
    const ReportRenderer r(t, rows, QStringLiteral("Sales & <Co>"), QDateTime(QDate(2026, 12, 12), QTime(10, 30)));
    EXPECT_EQ(r.bodyHtml(), QStringLiteral("[Sales &amp; &lt;Co&gt; 12/12/2026]"
                                           "(rep 1: 1.Ames=$100.25;2.&lt;B&gt; &amp; CO=$1,000.00; n=2 s=$1,100.25)"
                                           "(rep 2: 1.Cole=$5.00; n=1 s=$5.00)"
                                           "[all 3 $1,105.25]"));

    // No records: headers and footers print once, totals are zero, fields blank.
    ReportRows none;
    // With no rows the group and detail never print, leaving the report header and footer with
    // count 0 and sum $0.00.
    none.setColumns(rows.columns);
    EXPECT_EQ(ReportRenderer(t, none, QStringLiteral("T"), QDateTime(QDate(2026, 1, 2), QTime())).bodyHtml(),
              QStringLiteral("[T 01/02/2026][all 0 $0.00]"));
}

TEST(ReportJobTest, MarginsInTwipsAndPoints)
{
    // The expected twips are inches × 1440 plus one: 0.5 gives 721, 0 gives 1, 1.25 gives 1801.
    // points divides by 20, so 721 twips is 36.05.
    EXPECT_EQ(Margins::twipsFromInches(0.5), 721);
    EXPECT_EQ(Margins::twipsFromInches(0), 1);
    EXPECT_EQ(Margins::twipsFromInches(1.25), 1801);
    EXPECT_DOUBLE_EQ(Margins::points(1440), 72.0);
    EXPECT_DOUBLE_EQ(Margins::points(721), 36.05);
    // sortField drops the braces and a leading '+', keeps '-' as a prefix, and turns blank input
    // into an empty string.
    EXPECT_EQ(ReportDataSource::sortField(QStringLiteral("+{Deal.Warranty Start}")), QStringLiteral("Deal.Warranty Start"));
    EXPECT_EQ(ReportDataSource::sortField(QStringLiteral("-{Customers.Last Name}")), QStringLiteral("-Customers.Last Name"));
    EXPECT_EQ(ReportDataSource::sortField(QStringLiteral(" ")), QString());
}

namespace {

// A database folder with three sales of two reps, and helpers to run a report over it.
class ReportEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from fresh database files, then adds two reps, three customers and
        // three sales.
        createDatabaseFiles(env.dbFolder());
        db = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Sales));
        db->exec(QStringLiteral("INSERT INTO [Employee] ([ID], [Last], [First]) VALUES (1, 'Reyes', 'Ana'), (2, 'Okafor', 'Ben')"));
        // Customer 1's name, which holds '<', '>' and '&', is bound as a parameter; later checks
        // look for it as literal text in the PDF.
        db->exec(QStringLiteral("INSERT INTO [Customers] ([ID], [Last Name], [First Name], [State]) VALUES (?, ?, ?, ?)"),
                 {1, QStringLiteral("<B> & CO"), QStringLiteral("Bo"), QStringLiteral("TX")});
        db->exec(QStringLiteral("INSERT INTO [Customers] ([ID], [Last Name], [First Name], [State]) VALUES (2, 'Ames', 'Al', 'OK'), (3, 'Cole', 'Cy', 'TX')"));
        // Sales 1 and 2 belong to rep 1 (Reyes) and sale 3 to rep 2 (Okafor). The dates straddle a
        // year boundary so selections can split them.
        addSale(1, 1, 1, 1234.5, QDate(2026, 1, 15));
        addSale(2, 2, 1, 800, QDate(2025, 12, 1));
        addSale(3, 3, 2, 99.99, QDate(2026, 2, 1));
    }

    void addSale(int id, int buyer, int rep, double sell, QDate start)
    {
        db->exec(QStringLiteral("INSERT INTO [Deal] ([ID], [Buyer ID], [Rep ID], [Warranty Sell], [Warranty Start]) "
                                "VALUES (?, ?, ?, ?, ?)"),
                 {id, buyer, rep, sell, start});
    }

    // Truncates and rewrites report.rep, so each job() call points at the latest template text.
    QString writeTemplate(const QString& text)
    {
        const QString path = env.path(QStringLiteral("report.rep"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        return path;
    }

    ReportJob job(const QString& tpl)
    {
        ReportJob j;
        j.templatePath = writeTemplate(tpl);
        j.title = QStringLiteral("Velkora Custom Report");
        j.dbFolder = env.dbFolder();
        j.outputPath = env.path(QStringLiteral("out.pdf"));
        return j;
    }

    // The text of a PDF page by page (pdftotext -layout).
    static QStringList pdfPages(const QString& pdf, const QStringList& extra = {})
    {
        // "-" sends the text to standard output, and the extra options come before the file names.
        // The output splits on the form feed after each page; the empty piece after the last one
        // is dropped.
        QProcess p;
        p.start(QStringLiteral("pdftotext"), QStringList{QStringLiteral("-layout")} + extra + QStringList{pdf, QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(30000));
        QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        return pages;
    }

    // GTEST_SKIP only returns from this helper, so every caller must check IsSkipped() and return
    // itself.
    void SetUp2()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }

    test::TestEnv env;
    std::unique_ptr<Database> db;
};

// Shared by the one-page and two-page tests: Letter with one-inch sides, page header and footer,
// one group per rep name holding a sales table, and group and report totals.
const char* kSalesTemplate =
    "<!--page size=Letter left=1440 right=1440 top=720 bottom=720-->\n"
    "<!--pageheader--><p>{title} printed {today:date}</p><!--/pageheader-->\n"
    "<!--pagefooter--><p align=\"right\">Page {page} of {pages}</p><!--/pagefooter-->\n"
    "<h2>Warranty Sales</h2>\n"
    "<!--group Employee.Last-->\n<p><b>Rep {Employee.Last:upper}</b></p><table width=\"100%\">\n"
    "<!--detail--><tr><td>{Deal.ID}</td><td>{Customers.Last Name}</td><td>{Deal.Warranty Start:date}</td>"
    "<td align=\"right\">{Deal.Warranty Sell:currency}</td></tr><!--/detail-->\n"
    "</table><p>Sales: {count} Total: {sum:Deal.Warranty Sell:currency}</p><!--/group-->\n"
    "<p>Report total: {count} sales, {sum:Deal.Warranty Sell:currency}</p>\n";

} // namespace

TEST_F(ReportEngineTest, RendersThreeSalesToPdf)
{
    SetUp2();
    if (IsSkipped())
        return;
    ReportEngine engine(*env.ctx);
    const ReportResult r = engine.run(job(QString::fromUtf8(kSalesTemplate)));
    EXPECT_EQ(r.records, 3);
    EXPECT_EQ(r.pages, 1);
    const QStringList pages = pdfPages(env.path(QStringLiteral("out.pdf")));
    ASSERT_EQ(pages.size(), 1);
    const QString text = pages[0].simplified();
    // Groups come in the order of their field (Okafor before Reyes); sales by ID within.
    EXPECT_TRUE(text.contains(QStringLiteral("Velkora Custom Report printed 12/12/2026"))) << text.toStdString();
    // The whitespace-collapsed text must match in this exact order. Reyes sums 1234.50 + 800.00 =
    // 2034.50, and adding 99.99 gives the report total of 2134.49.
    const QRegularExpression order(QStringLiteral(
        "Rep OKAFOR 3 Cole 02/01/2026 \\$99\\.99 Sales: 1 Total: \\$99\\.99 "
        "Rep REYES 1 <B> & CO 01/15/2026 \\$1,234\\.50 2 Ames 12/01/2025 \\$800\\.00 Sales: 2 Total: \\$2,034\\.50 "
        "Report total: 3 sales, \\$2,134\\.49"));
    EXPECT_TRUE(order.match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of 1"))) << text.toStdString();
}

TEST_F(ReportEngineTest, SelectionSortAndMargins)
{
    SetUp2();
    if (IsSkipped())
        return;
    ReportJob j = job(QStringLiteral("<!--detail--><p>Sale {Deal.ID} {Customers.Last Name}</p><!--/detail-->"));
    // A ready-made condition with bound values. It keeps sales 1 and 3 (TX, started in 2026) and
    // drops sale 2 (OK, started in 2025).
    j.selection = {QStringLiteral("[Deal].[Warranty Start] >= ? AND [Customers].[State] = ?"),
                   {QDate(2026, 1, 1), QStringLiteral("TX")}, {}};
    // A leading '-' sorts descending, so sale 3 prints before sale 1.
    j.sortField = QStringLiteral("-{Deal.ID}");
    j.margins = Margins{2880, 1440, 1440, 1440};
    ReportEngine engine(*env.ctx);
    EXPECT_EQ(engine.run(j).records, 2);
    const QString text = pdfPages(j.outputPath).join(QString()).simplified();
    EXPECT_EQ(text, QStringLiteral("Sale 3 Cole Sale 1 <B> & CO"));

    // The first word starts at the left margin: 2880 twips = 144 points.
    const QString bbox = pdfPages(j.outputPath, {QStringLiteral("-bbox")}).join(QString());
    // -bbox lists each word with coordinates in points. The first word should be near x = 2880 /
    // 20 = 144 and y = 1440 / 20 = 72, with a wider tolerance for y.
    const auto m = QRegularExpression(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"")).match(bbox);
    ASSERT_TRUE(m.hasMatch()) << bbox.toStdString();
    EXPECT_NEAR(m.captured(1).toDouble(), 144.0, 1.0);
    EXPECT_NEAR(m.captured(2).toDouble(), 72.0, 4.0);
}

TEST_F(ReportEngineTest, PageNumbersOnATwoPageReport)
{
    SetUp2();
    if (IsSkipped())
        return;
    // Adding 57 sales of $10 for rep 1 forces a second page, and the total becomes 2134.49 + 570 =
    // 2704.49.
    for (int id = 4; id <= 60; ++id)
        addSale(id, 2, 1, 10, QDate(2026, 3, 1));
    ReportEngine engine(*env.ctx);
    const ReportResult r = engine.run(job(QString::fromUtf8(kSalesTemplate)));
    EXPECT_EQ(r.records, 60);
    ASSERT_EQ(r.pages, 2);
    const QStringList pages = pdfPages(env.path(QStringLiteral("out.pdf")));
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Page 1 of 2")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Page 2 of 2")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Velkora Custom Report printed")));
    EXPECT_TRUE(pages[1].simplified().contains(QStringLiteral("Report total: 60 sales, $2,704.49"))) << pages[1].toStdString();
}

TEST_F(ReportEngineTest, FailuresAreErrorsNotCrashes)
{
    // This test reads no PDF, so it skips the pdftotext check. Each job below must raise an Error
    // rather than crash.
    ReportEngine engine(*env.ctx);
    ReportJob missing = job(QStringLiteral("x"));
    missing.templatePath = env.path(QStringLiteral("none.rep"));
    EXPECT_THROW(engine.run(missing), Error);
    EXPECT_THROW(engine.run(job(QStringLiteral("{Deal.No Such Field}"))), Error);
    EXPECT_THROW(engine.run(job(QStringLiteral("<!--detail-->"))), Error);
    ReportJob badWhere = job(QStringLiteral("{Deal.ID}"));
    badWhere.selection.where = QStringLiteral("[Deal].[Nope] = ?");
    badWhere.selection.params = {1};
    EXPECT_THROW(engine.run(badWhere), Error);
    ReportJob printer = job(QStringLiteral("{Deal.ID}"));
    printer.destination = ReportJob::Destination::Printer;
    EXPECT_THROW(engine.run(printer), Error);
}
