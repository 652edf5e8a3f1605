/*
 * Tests the margin conversions and ContractPrint, which picks a sale's contract template from the
 * state matrix, keeps that template's margins in a Forms row, and runs the report to the screen or
 * the printer. The fixture fills the Sales, StateMatrix and Pool files. open() follows the call
 * order ContractPrint needs: load, then setDeal, then activate with a group and a plan code.
 * runReport is replaced by a lambda that records each ReportRequest and returns reportError, so
 * tests can count runs, inspect their arguments and make a report fail. A print to the printer
 * takes a certificate from the pool and sets the sale's Status.
 */
#include "print/ContractPrint.h"
#include "support/TestEnv.h"

#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "settings/SettingKeys.h"

#include <gtest/gtest.h>

using namespace vk;
using namespace vk::print;

namespace {

// Margins are typed in inches and converted at 1440 twips per inch; the report value is one more
// than the form value, so "0.50" gives 721 and 720, and blank or unreadable text gives 1 and 0.
TEST(PrintMargins, InchesToTwips)
{
    const struct {
        const char* inches;
        int report;
        int form;
    } cases[] = {{"0.50", 721, 720}, {"", 1, 0}, {"0", 1, 0}, {"1", 1441, 1440}, {" 0.25", 361, 360}, {"abc", 1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(reportMarginTwips(QLatin1String(c.inches)), c.report) << c.inches;
        EXPECT_EQ(formMarginTwips(QLatin1String(c.inches)), c.form) << c.inches;
    }
}

// The contract of one sale: the template by group, plan type and the buyer's state,
// its Forms row, and the certificate at the first print to the printer.
struct ContractPrintTest : ::testing::Test {
    test::TestEnv env;
    // One entry per report run, in order; a print of n copies adds n entries.
    std::vector<ReportRequest> runs;
    // Returned by every recorded run; a nonzero value makes the report fail.
    long reportError = 0;
    long long sale = 0;

    void SetUp() override
    {
        createDatabaseFiles(env.dbFolder());
        Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
        // Customer 1's state has matrix rows; customer 2's state has none.
        db.exec(QStringLiteral("INSERT INTO [Customers] ([ID], [Last Name], [State]) VALUES (1, 'O''BRIEN', 'OH'), "
                               "(2, 'SMITH', 'ZZ')"));
        // The sale starts with a blank certificate and Status 0, so tests can see when a number is
        // issued and when the sale is finalized.
        db.exec(QStringLiteral("INSERT INTO [Deal] ([Buyer ID], [Warranty Certificate], [Status]) VALUES (1, '', 0)"));
        sale = db.lastInsertId();
        Database matrix(dbfile::path(env.dbFolder(), DbFile::StateMatrix));
        // Group 1 has two OH templates told apart by plan type; group 2's row lets the tests show
        // that the group also selects the template.
        matrix.exec(QStringLiteral("INSERT INTO [States] ([GroupID], [State], [FileName], [PlanType]) VALUES "
                                   "(1, 'OH', 'OhContract', 0), (1, 'OH', 'OhFactory', 1), (2, 'OH', 'Other', 0)"));
        Database pool(dbfile::path(env.dbFolder(), DbFile::Pool), Database::Open::Create);
        schema::create(pool, DbFile::Pool, schema::lastStep());
        // The pool holds numbers 100 to 199; with LastCertificate at '0' the first number issued
        // is 100, shown as 000100.
        pool.exec(QStringLiteral("INSERT INTO [CertificatePool] ([Issued], [Start], [End], [Type]) VALUES "
                                 "('2026-01-05', 100, 199, 'Internet')"));
        pool.exec(QStringLiteral("INSERT INTO [General] ([LastCertificate]) VALUES ('0')"));
    }
    std::unique_ptr<ContractPrint> open(long long group = 1, const QString& planCode = QStringLiteral("G24"))
    {
        auto p = std::make_unique<ContractPrint>(*env.ctx);
        p->runReport = [this](const ReportRequest& r) {
            runs.push_back(r);
            return reportError;
        };
        p->load();
        // setDeal must find the sale before activate can work on it.
        EXPECT_TRUE(p->setDeal(sale));
        p->activate(group, planCode);
        return p;
    }
    QVariant deal(const char* field)
    {
        Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
        // Reads one Deal column of the fixture's sale through a fresh connection, so it sees what
        // ContractPrint committed.
        return db.scalar(QStringLiteral("SELECT [%1] FROM [Deal] WHERE [ID] = ?").arg(QLatin1String(field)), {sale});
    }
};

TEST_F(ContractPrintTest, TheTemplateComesFromTheStateMatrixAndItsFormsRow)
{
    auto p = open();
    // Activating already writes N/A over the blank certificate on the sale itself.
    EXPECT_EQ(p->certificate(), QStringLiteral("N/A"));  // a blank certificate is stored as N/A
    EXPECT_EQ(deal("Warranty Certificate").toString(), QStringLiteral("N/A"));
    EXPECT_EQ(p->fileLabel(), QStringLiteral("OHCONTRACT.RPT"));
    // Plan code "4G24" selects plan type 1 and so the factory template, where "G24" selects type
    // 0.
    auto factory = open(1, QStringLiteral("4G24"));
    EXPECT_EQ(factory->fileLabel(), QStringLiteral("OHFACTORY.RPT"));

    // A buyer whose state has no row keeps the last contract.
    Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
    db.exec(QStringLiteral("UPDATE [Deal] SET [Buyer ID] = 2"));
    // Buyer 2's state, ZZ, has no matrix row.
    EXPECT_EQ(open()->fileLabel(), QStringLiteral("OHFACTORY.RPT"));

    // One Forms row per file, created on first use; margins kept there.
    p->setTopMargin(QStringLiteral("0.50"));
    p->setLeftMargin(QString());
    // A blank margin is kept as "0".
    EXPECT_EQ(p->leftMargin(), QStringLiteral("0"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM [Forms] WHERE [FileName] = 'OHCONTRACT.RPT'")).toInt(), 1);
    db.exec(QStringLiteral("UPDATE [Deal] SET [Buyer ID] = 1"));
    // The margin is read back from the Forms row as a number, so "0.50" becomes "0.5".
    EXPECT_EQ(open()->topMargin(), QStringLiteral("0.5"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM [Forms]")).toInt(), 2);
}

TEST_F(ContractPrintTest, TheScreenTakesNoNumberAndThePrinterTakesOneAndFinalizes)
{
    auto p = open();
    p->setTopMargin(QStringLiteral("0.50"));
    EXPECT_EQ(p->printToScreen(), 0);
    ASSERT_EQ(runs.size(), 1u);
    // Destination "0" is the screen and "1" the printer; the selection formula limits the report
    // to this sale's Deal row.
    EXPECT_EQ(runs[0].destination, QStringLiteral("0"));
    EXPECT_EQ(runs[0].selection, QStringLiteral("{Deal.ID} = %1").arg(sale));
    EXPECT_EQ(runs[0].fileName, env.dbFolder() + QStringLiteral("/OHCONTRACT.RPT"));
    EXPECT_EQ(runs[0].menuCaption, QStringLiteral("OHCONTRACT.RPT"));
    EXPECT_EQ(runs[0].top, QStringLiteral("0.50"));
    EXPECT_EQ(deal("Warranty Certificate").toString(), QStringLiteral("N/A"));

    p->setCopies(QStringLiteral("2"));
    p->setPrinterOption(static_cast<int>(ContractPrint::Section::Warranty));
    EXPECT_TRUE(p->printToPrinter());
    // Two copies add two runs to the one screen run, three in all.
    EXPECT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[2].destination, QStringLiteral("1"));
    // The first number from the pool, zero-padded to six digits, is stored on the sale, and Status
    // becomes 1.
    EXPECT_EQ(p->certificate(), QStringLiteral("000100"));
    EXPECT_EQ(deal("Warranty Certificate").toString(), QStringLiteral("000100"));
    EXPECT_EQ(deal("Status").toInt(), 1);
    // A reprint keeps the number.
    EXPECT_TRUE(p->printToPrinter());
    EXPECT_EQ(p->certificate(), QStringLiteral("000100"));

    p->setCopies(QStringLiteral("0"));
    // Copies below one are raised to one.
    EXPECT_EQ(p->copies(), QStringLiteral("1"));
    p->close();
    // close stores the copies and the printer option in the Settings section.
    EXPECT_EQ(env.settings->read(settings::Settings, QStringLiteral("Print Copies")), QStringLiteral("1"));
    EXPECT_EQ(env.settings->read(settings::Settings, QStringLiteral("Printer Option")), QStringLiteral("0"));
}

TEST_F(ContractPrintTest, AFailedPrintDoesNotFinalizeAndAnEmptyPoolStopsIt)
{
    reportError = 20545;
    auto p = open();
    p->setPrinterOption(static_cast<int>(ContractPrint::Section::Warranty));
    // A nonzero report result makes printToPrinter fail and leaves Status at 0.
    EXPECT_FALSE(p->printToPrinter());
    EXPECT_EQ(deal("Status").toInt(), 0);
    // The number stays recorded on the sale: it was issued to it.
    EXPECT_EQ(deal("Warranty Certificate").toString(), QStringLiteral("000100"));

    Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
    db.exec(QStringLiteral("UPDATE [Deal] SET [Warranty Certificate] = 'N/A'"));
    Database pool(dbfile::path(env.dbFolder(), DbFile::Pool));
    // With LastCertificate at the pool's End of 199 no number is left, so the print stops before
    // any report runs.
    pool.exec(QStringLiteral("UPDATE [General] SET [LastCertificate] = '199'"));
    reportError = 0;
    runs.clear();
    auto q = open();
    EXPECT_FALSE(q->printToPrinter());
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message).back().text,
              QStringLiteral("You have run out of certificates and you will have to obtain more before printing any more "
                             "warranties!"));
    EXPECT_EQ(q->certificate(), QStringLiteral("N/A"));
    EXPECT_EQ(deal("Status").toInt(), 0);
}

TEST_F(ContractPrintTest, APrintThatCannotFinishSaysWhatWasPrintedAndWhatWasNot)
{
    const auto lastMessage = [&] {
        const auto m = env.prompter.records(ScriptedPrompter::Kind::Message);
        return m.empty() ? ScriptedPrompter::Record{} : m.back();
    };
    // The pool cannot be written: nothing prints, and the box says why.
    auto p = open();
    p->setPrinterOption(static_cast<int>(ContractPrint::Section::Warranty));
    // A 200 ms busy timeout makes the lock contention below fail quickly; the setting is static,
    // so it is restored at the end.
    Database::setBusyTimeout(200);
    {
        Database holder(dbfile::path(env.dbFolder(), DbFile::Pool));
        // BEGIN IMMEDIATE holds the pool's write lock, so no certificate can be taken.
        holder.exec(QStringLiteral("BEGIN IMMEDIATE"));
        EXPECT_FALSE(p->printToPrinter());
        holder.exec(QStringLiteral("ROLLBACK"));
    }
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(lastMessage().title, QStringLiteral("Error"));
    EXPECT_TRUE(lastMessage().text.contains(QStringLiteral("in use by another copy")))
        << lastMessage().text.toStdString();
    EXPECT_EQ(deal("Warranty Certificate").toString(), QStringLiteral("N/A"));

    // Printed with its number, but the sale cannot be marked finalized: said with the
    // number, so that nobody takes the sale for an unprinted one.
    std::unique_ptr<Database> holder;
    // This runReport takes the Sales write lock while the report runs, so the certificate is
    // already stored but Status cannot be set afterwards.
    p->runReport = [&](const ReportRequest& r) {
        runs.push_back(r);
        holder = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Sales));
        holder->exec(QStringLiteral("BEGIN IMMEDIATE"));
        return 0L;
    };
    EXPECT_FALSE(p->printToPrinter());
    holder->exec(QStringLiteral("ROLLBACK"));
    holder.reset();
    // Restores the default so later tests wait normally for locks.
    Database::setBusyTimeout(Database::BusyTimeoutMs);
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(lastMessage().title, QStringLiteral("Error"));
    EXPECT_TRUE(lastMessage().text.contains(QStringLiteral("printed with certificate 000100")))
        << lastMessage().text.toStdString();
    EXPECT_TRUE(lastMessage().text.contains(QStringLiteral("finalized")));
    EXPECT_EQ(deal("Warranty Certificate").toString(), QStringLiteral("000100"));
    EXPECT_EQ(deal("Status").toInt(), 0);
}

TEST_F(ContractPrintTest, CopiesStayWithinTheBox)
{
    auto p = open();
    // Copies are clamped to 1 through 99 when set.
    const std::pair<const char*, const char*> cases[] = {{"2", "2"}, {"99", "99"}, {"100", "99"}, {"100000", "99"},
                                                         {"0", "1"}, {"-3", "1"}};
    for (const auto& [typed, kept] : cases) {
        p->setCopies(QLatin1String(typed));
        EXPECT_EQ(p->copies(), QLatin1String(kept)) << typed;
    }
    // Also a stored setting from elsewhere.
    env.settings->save(settings::Settings, QStringLiteral("Print Copies"), QStringLiteral("100000"));
    // load clamps a stored setting in the same way.
    p->load();
    EXPECT_EQ(p->copies(), QStringLiteral("99"));
    p->setPrinterOption(static_cast<int>(ContractPrint::Section::Warranty));
    EXPECT_TRUE(p->printToPrinter());
    // Each copy is one report run, so 99 copies give 99 runs.
    EXPECT_EQ(runs.size(), 99u);
}

} // namespace
