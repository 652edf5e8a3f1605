/*
 * Tests the report templates copied into a newly created demo database folder. Each template must
 * parse, name only fields the databases hold, and render the demo sale to a PDF. The contract and
 * the two invoice templates must also print text equal to a stored golden file. SetUp marks two
 * demo deals as sold in batch kBatch and cancels the first under kCancelBatch. Every render goes
 * through render(), which builds a ReportJob over the demo folder. Text checks run pdftotext
 * through pdfText() and are skipped when havePdfTools() finds no pdftotext on the path.
 */
#include "common/Error.h"
#include "data/Database.h"
#include "data/DemoData.h"
#include "data/Schema.h"
#include "print/ReportDataSource.h"
#include "print/ReportEngine.h"
#include "print/TemplateParser.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::print;

// The templates shipped in data/reports, as a demo database folder receives them.
// VK_REPORT_OUT=DIR keeps the rendered PDFs and their text there (to look at them);
// VK_UPDATE_GOLDEN=1 rewrites the golden text files from this run.

namespace {

// Every test loops over these names, and file() resolves each one inside the demo folder, so a
// name the folder lacks fails the first test.
const char* const kTemplates[] = {
    "CONTRACT.rpt", "fincont.rpt", "inspect.rpt", "coupon.rpt", "plans.rpt", "apfc.rpt", "mepco.rpt", "spp.rpt",
    "invoice.rpx", "cancel.rpx", "Sales by representative.rep", "Monthly sales.rep",
};

// The TransID that sell() gives both sales; the invoice golden case selects on it and expects 2
// records.
constexpr int kBatch = 50012;
// The CTransID set only on the first sale; the cancel golden case selects on it and expects 1
// record.
constexpr int kCancelBatch = 50044;

class TemplatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The demo folder must exist before the Sales database inside it can be opened.
        createDemoDatabase(env.dbFolder());
        db = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Sales));
        // The tests assume the demo holds deals with the IDs firstSale and firstSale + 1, the
        // second of which every test renders.
        firstSale = db->scalar(QStringLiteral("SELECT min([ID]) FROM [Deal]")).toInt();
        // The demo's two quotes, rated, printed and sent in one batch; the first later cancelled.
        sell(firstSale, QStringLiteral("100244"), QStringLiteral("POWERTRAIN"), QStringLiteral("POWERTRAIN 12/12"),
             QStringLiteral("1PT1212"), 12, 12000, QDate(2027, 12, 1), 410, 795);
        sell(firstSale + 1, QStringLiteral("100245"), QStringLiteral("PREMIER"), QStringLiteral("PREMIER 36/36"),
             QStringLiteral("1PR3636"), 36, 36000, QDate(2029, 12, 3), 1085.5, 1895);
        // Only the first sale is cancelled, so both sales keep TransID kBatch and a selection on
        // kCancelBatch finds one record.
        db->exec(QStringLiteral("UPDATE [Deal] SET [Cancelled] = -1, [Cancellation Date] = ?, "
                                "[Cancellation Reason] = 'VEHICLE REPOSSESSED', [CTransID] = ? WHERE [ID] = ?"),
                 {QDate(2026, 12, 10), kCancelBatch, firstSale});
    }

    // Marks the deal with the given ID as sold (Status 1) in batch kBatch. It fills in the
    // warranty certificate, plan, term, miles, expiration, cost and price, plus a fixed contract
    // version and option string. The bound list follows the placeholders in order, and id binds
    // the final WHERE.
    void sell(int id, const QString& cert, const QString& category, const QString& plan, const QString& code,
              int months, int miles, QDate expires, double cost, double price)
    {
        db->exec(QStringLiteral(
                     "UPDATE [Deal] SET [Status] = 1, [TransID] = ?, [TransDate] = ?, [Warranty Certificate] = ?, "
                     "[Warranty Catagory] = ?, [Warranty Plan] = ?, [Warranty PlanCode] = ?, [Warranty Term] = ?, "
                     "[Warranty Miles] = ?, [Warranty Expiration] = ?, [Warranty Cost] = ?, [Warranty Sell] = ?, "
                     "[Cont-Version] = '2026-US', [Option_String] = 'SEALS & GASKETS; ROADSIDE ASSISTANCE' "
                     "WHERE [ID] = ?"),
                 {kBatch, QDate(2026, 12, 11), cert, category, plan, code, months, miles, expires, cost, price, id});
    }

    // Templates, the shipped contract PDF and the databases all live in the demo folder.
    QString file(const char* name) const { return QDir(env.dbFolder()).filePath(QString::fromUtf8(name)); }

    // Renders one template over the rows matched by a where clause with one bound value and writes
    // the PDF to env.path(pdf). Reusing a name overwrites the earlier output. The ReportResult
    // carries the record and page counts that the tests check.
    ReportResult render(const char* tpl, const QString& where, const QVariant& value, const QString& pdf)
    {
        ReportJob job;
        job.templatePath = file(tpl);
        // The where clause, its single bound value, and an empty third member.
        job.selection = {where, {value}, {}};
        job.title = QStringLiteral("Velkora Custom Report");
        job.dbFolder = env.dbFolder();
        job.outputPath = env.path(pdf);
        ReportEngine engine(*env.ctx);
        return engine.run(job);
    }

    // pdftotext -layout with the runs of blanks shortened to one and blank lines dropped,
    // so the comparison holds the words and their lines, not the font's exact widths.
    static QString pdfText(const QString& pdf)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        // If pdftotext does not finish within 30 seconds, the expectation fails, but whatever
        // output was read is still returned.
        EXPECT_TRUE(p.waitForFinished(30000));
        QStringList out;
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            // simplified() trims and collapses whitespace, so "  TOTAL    1,895.00 " becomes
            // "TOTAL 1,895.00".
            const QString l = line.simplified();
            if (!l.isEmpty())
                out << l;
        }
        // The text always ends with one newline, including the text written to and compared with
        // the golden files.
        return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }

    // A copy of a rendered PDF in VK_REPORT_OUT, when it is set.
    void keep(const QString& pdf, const QString& as) const
    {
        const QString dir = qEnvironmentVariable("VK_REPORT_OUT");
        // With the variable unset or empty, nothing is copied.
        if (dir.isEmpty())
            return;
        // QFile::copy does not overwrite an existing file, so the previous copy is removed first.
        QFile::remove(QDir(dir).filePath(as));
        QFile::copy(env.path(pdf), QDir(dir).filePath(as));
    }

    static bool havePdfTools() { return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(); }

    test::TestEnv env;
    std::unique_ptr<Database> db;
    int firstSale = 0;
};

} // namespace

TEST_F(TemplatesTest, DemoFolderHoldsEveryTemplateWithFieldsOfTheSalesDatabase)
{
    for (const char* name : kTemplates) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(QFile::exists(file(name)));
        const ReportTemplate tpl = TemplateParser::parseFile(file(name));
        // Reading the fields checks every table and field name against the database.
        ReportDataSource source(*db, dbfile::path(env.dbFolder(), DbFile::Program));
        // An empty selection is enough here, because reading checks every field name; a throw
        // means the template names a table or field the databases lack.
        EXPECT_NO_THROW(source.read(tpl.fields(), {}, {}));
        EXPECT_FALSE(tpl.fields().isEmpty());
        // The demo folder's copies can be edited and replaced by the dealer.
        EXPECT_TRUE(QFileInfo(file(name)).isWritable());
    }
    // Every state matrix row prints the shipped contract and its coverage section.
    Database matrix(dbfile::path(env.dbFolder(), DbFile::StateMatrix));
    // No row may name a file other than CONTRACT. The next check makes sure the table is not
    // empty, so this zero count means something.
    EXPECT_EQ(matrix.scalar(QStringLiteral("SELECT count(*) FROM [States] WHERE [FileName] <> 'CONTRACT'")).toInt(), 0);
    EXPECT_GT(matrix.scalar(QStringLiteral("SELECT count(*) FROM [States]")).toInt(), 0);
    QFile pdf(file("CONTRACT.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    // A PDF header marker at the start and the %%EOF trailer at the end.
    EXPECT_TRUE(bytes.startsWith("%PDF-1."));
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    if (havePdfTools()) {
        EXPECT_TRUE(pdfText(file("CONTRACT.pdf")).contains(QStringLiteral("COVERAGE SECTION")));
    }
}

TEST_F(TemplatesTest, EveryTemplateRendersTheDemoSale)
{
    // The plans form lists the plans of the sale's group and class, one record each.
    const QString plansOfSale = QStringLiteral(" AND [ProgramA].[GroupID] = [Deal].[GroupID] AND [ProgramA].[Class] = "
                                               "[Deal].[Car_Class]");
    // The second sale's group and class decide how many ProgramA rows plans.rpt prints.
    const auto deal = db->rows(QStringLiteral("SELECT [GroupID], [Car_Class] FROM [Deal] WHERE [ID] = ?"), {firstSale + 1});
    ASSERT_EQ(deal.size(), 1u);
    Database program(dbfile::path(env.dbFolder(), DbFile::Program));
    const int plans = program
                          .scalar(QStringLiteral("SELECT count(*) FROM [ProgramA] WHERE [GroupID] = ? AND [Class] = ?"),
                                  {deal[0].value(0), deal[0].value(1)})
                          .toInt();
    // At least two plans, so that the records check can tell one record per plan from a single
    // record.
    ASSERT_GE(plans, 2);
    for (const char* name : kTemplates) {
        SCOPED_TRACE(name);
        const bool isPlans = QLatin1String(name) == QLatin1String("plans.rpt");
        // Only plans.rpt gets the extra conditions joining ProgramA to the sale; every other
        // template expects exactly one record.
        const ReportResult r = render(name, QStringLiteral("[Deal].[ID] = ?") + (isPlans ? plansOfSale : QString()),
                                      firstSale + 1, QStringLiteral("one.pdf"));
        EXPECT_EQ(r.records, isPlans ? plans : 1);
        EXPECT_GE(r.pages, 1);
        // The copy is named after the template's base name, for example "Sales by
        // representative.pdf".
        keep(QStringLiteral("one.pdf"), QFileInfo(QString::fromUtf8(name)).completeBaseName() + QStringLiteral(".pdf"));
        if (havePdfTools()) {
            const QString text = pdfText(env.path(QStringLiteral("one.pdf")));
            // A placeholder left unfilled or a brace of a broken one would print.
            EXPECT_FALSE(text.contains(QLatin1Char('{'))) << text.toStdString();
            // Every template must print the text GARCIA from the demo data of this sale.
            EXPECT_TRUE(text.contains(QStringLiteral("GARCIA"))) << text.toStdString();
        }
    }
}

TEST_F(TemplatesTest, ContractAndInvoicesMatchTheirGoldenText)
{
    if (!havePdfTools())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    struct Case {
        const char* tpl;
        const char* where;
        int value;  // 0: the second demo sale
        const char* golden;
        int records;
        int pages;
    };
    const Case cases[] = {
        {"CONTRACT.rpt", "[Deal].[ID] = ?", 0, "CONTRACT.txt", 1, 1},
        {"invoice.rpx", "[Deal].[TransID] = ?", kBatch, "invoice.txt", 2, 1},
        {"cancel.rpx", "[Deal].[CTransID] = ?", kCancelBatch, "cancel.txt", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tpl);
        // The PDF name comes from the golden name, so "invoice.txt" becomes "invoice.pdf".
        const QString pdf = QString::fromUtf8(c.golden).replace(QStringLiteral(".txt"), QStringLiteral(".pdf"));
        const ReportResult r = render(c.tpl, QString::fromUtf8(c.where), c.value ? c.value : firstSale + 1, pdf);
        EXPECT_EQ(r.records, c.records);
        EXPECT_EQ(r.pages, c.pages);
        const QString text = pdfText(env.path(pdf));
        // VK_GOLDEN_DIR must be a string literal so that it joins "/" at compile time.
        const QString goldenPath = QStringLiteral(VK_GOLDEN_DIR "/") + QString::fromUtf8(c.golden);
        keep(pdf, pdf);
        // In update mode the golden file is rewritten and the comparison is skipped, so the text
        // check cannot fail in that run.
        if (qEnvironmentVariableIntValue("VK_UPDATE_GOLDEN") == 1) {
            QFile out(goldenPath);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(text.toUtf8());
            continue;
        }
        QFile golden(goldenPath);
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << goldenPath.toStdString();
        // Comparing std::string values makes gtest print both texts when they differ.
        EXPECT_EQ(text.toStdString(), QString::fromUtf8(golden.readAll()).toStdString());
    }
}

// The organization's own sale: without a selling dealer under an organization of the
// type "Dealer", every template names the organization where it names the selling
// dealer (its name, address, city, telephone, account); a sale with a selling dealer
// keeps it; under a "Lender" such a sale has no dealer on paper.
TEST_F(TemplatesTest, OrganizationIsTheSellingDealerOfASaleWithoutOne)
{
    if (!havePdfTools())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // With no WHERE clause, every Finance Company row gets these organization details.
    db->exec(QStringLiteral("UPDATE [Finance Company] SET [Name] = 'LINCOLN LAND AUTO MALL', [Address] = "
                            "'77 STATEHOUSE RD', [City] = 'CHATHAM', [State] = 'IL', [Zip Code] = '62629', "
                            "[Phone] = '(217) 555-0999', [CorpID] = 'ORG-7731'"));
    // org, dealer and fieldOf are parallel: when a template names fieldOf[i], it prints org[i] or
    // dealer[i].
    const QStringList org = {QStringLiteral("LINCOLN LAND AUTO MALL"), QStringLiteral("77 STATEHOUSE RD"),
                             QStringLiteral("CHATHAM, IL"), QStringLiteral("(217) 555-0999"),
                             QStringLiteral("ORG-7731")};
    const QStringList dealer = {QStringLiteral("CAPITAL CITY MOTORS"), QStringLiteral("2700 S DIRKSEN PKWY"),
                                QStringLiteral("SPRINGFIELD, IL"), QStringLiteral("(217) 555-0160"),
                                QStringLiteral("D1002")};
    const QStringList fieldOf = {QStringLiteral("Selling Dealers.Name"), QStringLiteral("Selling Dealers.Address"),
                                 QStringLiteral("Selling Dealers.City"), QStringLiteral("Selling Dealers.Phone Number"),
                                 QStringLiteral("Selling Dealers.DealerID")};
    struct Case {
        const char* what;
        const char* orgType;
        QVariant dealerId;
        const QStringList* shown;   // the dealer block printed
        const QStringList* absent;  // what must not print
    };
    // Dealer ID 0, an ID with no dealer record, an existing dealer, and a lender with no dealer.
    // The organization type and dealer ID persist across cases, so each case sets both.
    const Case cases[] = {
        {"no dealer, organization is a dealer", "Dealer", 0, &org, &dealer},
        {"a dealer ID without a record", "Dealer", 999, &org, &dealer},
        {"a selling dealer", "Dealer", 2, &dealer, &org},
        {"no dealer, organization is a lender", "Lender", 0, nullptr, &org},
    };
    const QString plansOfSale = QStringLiteral(" AND [ProgramA].[GroupID] = [Deal].[GroupID] AND [ProgramA].[Class] = "
                                               "[Deal].[Car_Class]");
    const int sale = firstSale + 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db->exec(QStringLiteral("UPDATE [Finance Company] SET [OrgType] = ?"), {QString::fromLatin1(c.orgType)});
        db->exec(QStringLiteral("UPDATE [Deal] SET [Dealer ID] = ? WHERE [ID] = ?"), {c.dealerId, sale});
        for (const char* name : kTemplates) {
            SCOPED_TRACE(name);
            const QStringList fields = TemplateParser::parseFile(file(name)).fields();
            const bool isPlans = QLatin1String(name) == QLatin1String("plans.rpt");
            const ReportResult r = render(name, QStringLiteral("[Deal].[ID] = ?") + (isPlans ? plansOfSale : QString()),
                                          sale, QStringLiteral("dealer.pdf"));
            EXPECT_GE(r.records, 1);
            const QString text = pdfText(env.path(QStringLiteral("dealer.pdf")));
            for (int i = 0; i < fieldOf.size(); ++i) {
                // Only the fields a template names are checked; a template without dealer fields
                // gets only the brace check.
                if (!fields.contains(fieldOf[i]))
                    continue;
                if (c.shown) {
                    // Each message prints the expected string followed by the whole text.
                    EXPECT_TRUE(text.contains((*c.shown)[i])) << (*c.shown)[i].toStdString() << "\n" << text.toStdString();
                }
                // absent is set in every case, so it is dereferenced without a null check.
                EXPECT_FALSE(text.contains((*c.absent)[i])) << (*c.absent)[i].toStdString() << "\n" << text.toStdString();
            }
            EXPECT_FALSE(text.contains(QLatin1Char('{'))) << text.toStdString();
        }
        // The contract's section 5 and its signature line.
        render("CONTRACT.rpt", QStringLiteral("[Deal].[ID] = ?"), sale, QStringLiteral("contract.pdf"));
        const QString contract = pdfText(env.path(QStringLiteral("contract.pdf")));
        if (c.shown) {
            EXPECT_TRUE(contract.contains(QStringLiteral("MARK KOWALSKI for ") + (*c.shown)[0])) << contract.toStdString();
            // pdfText joins lines with "\n", so the name must open the line right after the
            // section 5 heading.
            EXPECT_TRUE(contract.contains(QStringLiteral("5. SELLING DEALER 6. LIENHOLDER\n") + (*c.shown)[0]))
                << contract.toStdString();
        } else {
            // Under a lender with no dealer, the signature line must not name the organization.
            EXPECT_FALSE(contract.contains(QStringLiteral("MARK KOWALSKI for ") + org[0])) << contract.toStdString();
        }
    }
    // A selection on the dealer's name finds the organization's own sale (a dealer's own
    // template selecting by dealer).
    db->exec(QStringLiteral("UPDATE [Finance Company] SET [OrgType] = 'Dealer'"));
    // Dealer ID 0 under a Dealer organization is the organization's own sale again.
    db->exec(QStringLiteral("UPDATE [Deal] SET [Dealer ID] = 0 WHERE [ID] = ?"), {sale});
    // Only the Sales database is passed, since both fields read here come from it.
    ReportDataSource source(*db);
    const ReportRows rows = source.read({QStringLiteral("Deal.ID"), QStringLiteral("Selling Dealers.DealerID")},
                                        {QStringLiteral("[Selling Dealers].[Name] = ?"), {org[0]}, {}});
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0].value(0).toInt(), sale);
    // For the organization's own sale, the DealerID column reads the organization's CorpID,
    // ORG-7731.
    EXPECT_EQ(rows.rows[0].value(1).toString(), org[4]);
}
