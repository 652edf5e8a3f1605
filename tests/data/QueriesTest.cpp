// The queries other parts of the program run against the sales and program
// databases, on a small fixture.
#include "common/Currency.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vk;

namespace {
struct SalesFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<Database> db;

    void SetUp() override
    {
        // All database files are created, but only the sales file is opened.
        createDatabaseFiles(dir.path());
        db = std::make_unique<Database>(dbfile::path(dir.path(), DbFile::Sales));
        // Buyer, status, transmission, selection, cancellation, certificate, start.
        const QVariantList rows[] = {
            {"O'BRIEN", 0, 0, 0, 0, QVariant(), "N/A", QDate(2026, 12, 1)},
            {"GARCIA", 1, 0, -1, 0, QVariant(), "000017", QDate(2026, 11, 2)},
            {"NGUYEN", 1, 0, 0, 0, QVariant(), "000009", QDate(2026, 10, 5)},
            {"JOHNSON", 1, 5001, -1, -1, "SOLD VEHICLE", "000120", QDate(2026, 9, 1)},
            {"SCHMIDT", 1, 5002, 0, 0, "", "000100", QDate(2026, 8, 1)},
            {"O'NEIL", 1, 5003, 0, -1, "CUSTOMER REQUEST", "000011", QDate(2026, 7, 1)},
        };
        // Rows are inserted in order, so GARCIA is sale 2, the one the add-ons below refer to.
        for (const QVariantList& r : rows)
            db->exec(QStringLiteral("INSERT INTO [Deal] ([Buyer Last Name], [Status], [TransID], [Selected], [Cancelled], "
                                    "[Cancellation Reason], [Warranty Certificate], [Warranty Start]) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                     r);
        // Add-ons of sale 2: chosen, chosen at no charge, not chosen, other group.
        const QVariantList addOns[] = {
            {2, 1, "ROADSIDE", 45.1, 15.05, -1, 0}, {2, 1, "RENTAL", 95.2, 35.1, -1, 0},
            {2, 1, "SEALS", 125, 45, -1, -1},       {2, 1, "TURBO", 150, 60, 0, 0},
            {2, 2, "OTHER GROUP", 999, 999, -1, 0},
        };
        for (const QVariantList& a : addOns)
            db->exec(QStringLiteral("INSERT INTO [AddOns] ([DealID], [GroupID], [Description], [Amount], [Cost], [Selected], "
                                    "[NC]) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     a);
    }
    // Returns the buyer names in the order the query yields them, so the tests compare order as
    // well as membership.
    QStringList buyers(const QString& sql, const QVariantList& params = {})
    {
        QStringList out;
        for (const QSqlRecord& r : db->rows(sql, params))
            out << r.value(QStringLiteral("Buyer Last Name")).toString();
        return out;
    }
};
} // namespace

TEST_F(SalesFixture, SaleListsAndStatusFilters)
{
    EXPECT_EQ(buyers(QStringLiteral("Select * from [Deal] where [ID] = ?"), {2}), QStringList{QStringLiteral("GARCIA")});
    // Only the sold, untransmitted sales match. Ascending start date puts NGUYEN (5 October)
    // before GARCIA (2 November).
    EXPECT_EQ(buyers(QStringLiteral("Select * from [Deal] Where [TransID] = 0 and [Status] = 1 order by [Warranty Start] asc")),
              (QStringList{QStringLiteral("NGUYEN"), QStringLiteral("GARCIA")}));
    EXPECT_EQ(buyers(QStringLiteral("Select * From [Deal] Where [Selected] = -1")),
              (QStringList{QStringLiteral("GARCIA"), QStringLiteral("JOHNSON")}));
    EXPECT_EQ(db->scalar(QStringLiteral("Select Count(ID) as [Total] from [Deal] Where [Selected] = -1")).toInt(), 2);

    // Status filters: a cancelled, transmitted sale is in both of the last two.
    EXPECT_EQ(buyers(QStringLiteral("Select * from [Deal] Where [Status] = 0")), QStringList{QStringLiteral("O'BRIEN")});
    // Transmitted sales have TransID above 0: JOHNSON, SCHMIDT and O'NEIL. Of these, JOHNSON and
    // O'NEIL are cancelled (-1).
    EXPECT_EQ(buyers(QStringLiteral("Select * from [Deal] Where [Status] = 1 and [TransID] > 0")),
              (QStringList{QStringLiteral("JOHNSON"), QStringLiteral("SCHMIDT"), QStringLiteral("O'NEIL")}));
    EXPECT_EQ(buyers(QStringLiteral("Select * from [Deal] Where [Status] = 1 and [TransID] > 0 and [Cancelled] = -1")),
              (QStringList{QStringLiteral("JOHNSON"), QStringLiteral("O'NEIL")}));

    // Buyer filters with a quote in the name, by equality and by pattern.
    EXPECT_EQ(buyers(QStringLiteral("Select * from [Deal] Where [Buyer Last Name] = ?"), {QStringLiteral("o'brien")}),
              QStringList{QStringLiteral("O'BRIEN")});
    EXPECT_EQ(buyers(QStringLiteral("Select * from [Deal] Where [Buyer Last Name] Like ? Order By [Buyer Last Name] Desc"),
                     {QStringLiteral("O'*")}),
              (QStringList{QStringLiteral("O'NEIL"), QStringLiteral("O'BRIEN")}));
    // The range is half-open. It counts JOHNSON (1 September), NGUYEN and GARCIA, and leaves out
    // O'BRIEN, whose 1 December equals the upper bound.
    EXPECT_EQ(db->scalar(QStringLiteral("Select count(*) from [Deal] Where [Warranty Start] >= ? and [Warranty Start] < ?"),
                         {QDate(2026, 9, 1), QDate(2026, 12, 1)}).toInt(),
              3);
}

TEST_F(SalesFixture, CertificateOrderAndCancellationReasons)
{
    // "N/A" sorts as 0: first in ascending order; the largest number comes last.
    const QStringList certs = [&] {
        QStringList out;
        for (const QSqlRecord& r : db->rows(QStringLiteral("Select * From [Deal] order by Val([Warranty Certificate]) Asc")))
            out << r.value(QStringLiteral("Warranty Certificate")).toString();
        return out;
    }();
    EXPECT_EQ(certs.first(), QStringLiteral("N/A"));
    EXPECT_EQ(certs.last(), QStringLiteral("000120"));
    EXPECT_EQ(certs[1], QStringLiteral("000009"));

    QStringList reasons;
    // NULL sorts first, then the empty string, then the other reasons alphabetically. The three
    // NULL rows collapse into one.
    for (const QSqlRecord& r : db->rows(QStringLiteral("Select DISTINCT [Cancellation Reason] From [Deal] Group By "
                                                       "[Cancellation Reason] Order By [Cancellation Reason] Asc")))
        reasons << (r.value(0).isNull() ? QStringLiteral("<null>") : r.value(0).toString());
    // SCHMIDT's empty reason reads back as an empty string, distinct from NULL.
    EXPECT_EQ(reasons, (QStringList{QStringLiteral("<null>"), QString(), QStringLiteral("CUSTOMER REQUEST"),
                                    QStringLiteral("SOLD VEHICLE")}));
}

TEST_F(SalesFixture, AddOnTotalsLeaveOutNoChargeAndUnselectedRows)
{
    // For sale 2, group 1, charged and selected: ROADSIDE 45.1 + RENTAL 95.2 = 140.3, and costs
    // 15.05 + 35.1 = 50.15. SEALS is no-charge, TURBO is unselected, and OTHER GROUP is group 2.
    const QString where = QStringLiteral(" from [AddOns] where [DealID] = ? and [NC] = 0 and [Selected] <> 0 and [GroupID] = ?");
    EXPECT_EQ(Currency::fromVariant(db->scalar(QStringLiteral("Select Sum([Amount]) as [TotalAmt]") + where, {2, 1})).toString(),
              QStringLiteral("140.3"));
    EXPECT_EQ(Currency::fromVariant(db->scalar(QStringLiteral("Select Sum([Cost]) as [TotalCost]") + where, {2, 1})).toString(),
              QStringLiteral("50.15"));
    // Sale 99 has no add-ons, and SUM over no rows is NULL, not 0.
    EXPECT_TRUE(db->scalar(QStringLiteral("Select Sum([Amount])") + where, {99, 1}).isNull());
}

// Column names with blanks, a hyphen or # work inside brackets. Column names ([CAT] against [Cat])
// and text comparisons ('premier', 'il') ignore case.
TEST(ProgramQueries, NamesWithBlanksAndHyphensWork)
{
    QTemporaryDir dir;
    createDatabaseFiles(dir.path());
    Database prog(dbfile::path(dir.path(), DbFile::Program));
    prog.exec(QStringLiteral("INSERT INTO [ProgramA] ([PlanID], [Menu Caption], [CAT]) VALUES (1, ?, 'PREMIER')"),
              {QStringLiteral("PREMIER 36 MOS")});
    EXPECT_EQ(prog.scalar(QStringLiteral("SELECT [Menu Caption] FROM [ProgramA] WHERE [Cat] = 'premier'")).toString(),
              QStringLiteral("PREMIER 36 MOS"));
    Database states(dbfile::path(dir.path(), DbFile::StateMatrix));
    states.exec(QStringLiteral("INSERT INTO [States] ([GroupID], [State], [Cont-Version]) VALUES (1, 'IL', '2026-IL')"));
    EXPECT_EQ(states.scalar(QStringLiteral("SELECT [Cont-Version] FROM [States] WHERE [State] = ?"), {QStringLiteral("il")}).toString(),
              QStringLiteral("2026-IL"));
    Database fin(dbfile::path(dir.path(), DbFile::Finance));
    fin.exec(QStringLiteral("INSERT INTO [Finance] ([DealID], [Card#], [Routing#], [ChkAcct#]) VALUES (1, ?, ?, ?)"),
             {QStringLiteral("4111"), QStringLiteral("071000013"), QStringLiteral("12345")});
    EXPECT_EQ(fin.scalar(QStringLiteral("SELECT [Routing#] FROM [Finance] WHERE [DealID] = 1")).toString(),
              QStringLiteral("071000013"));
}
