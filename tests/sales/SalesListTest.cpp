/*
 * Checks the sales list against a fresh set of database files per test, covering filtering, header
 * sorting, the saved sort order, finalizing, deleting, new-sale defaults, ID reuse and grid
 * widths. The fixture writes rows straight into the Deal table and reads back what the list shows
 * or what the table stores. Each test loads a SalesList on the shared test context, drives it
 * through its public calls, then compares the visible IDs in row order. The context's prompter and
 * settings are scripted: message boxes and beeps are recorded, and answers must be queued before a
 * call that asks.
 */
#include "data/Database.h"
#include "data/DbMaintenance.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "sales/ListSort.h"
#include "sales/SalesList.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <string>

using namespace vk;
using namespace vk::sales;
using test::TestEnv;

namespace {

// Holds the few Deal fields these tests vary; every other column keeps the table's default.
struct Sale {
    const char* buyer;  // nullptr: no buyer's name
    int status;
    long long transId;
    bool cancelled;
    long long rep;
    const char* certificate;
};

// Each test gets its own TestEnv, so database files and settings start empty, and db is opened on
// the Sales file only.
struct SalesListFixture : ::testing::Test {
    TestEnv env;
    std::unique_ptr<Database> db;

    void SetUp() override
    {
        // The files must exist before the Database handle opens the Sales path.
        createDatabaseFiles(env.dbFolder());
        db = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Sales));
    }
    long long add(const Sale& s)
    {
        // A null buyer is bound as a null QVariant, so the column holds NULL rather than empty
        // text. A cancelled sale is stored as -1, otherwise 0. The certificate is always bound as
        // text.
        db->exec(QStringLiteral("INSERT INTO [Deal] ([Buyer Last Name], [Status], [TransID], [Cancelled], [Rep ID], "
                                "[Warranty Certificate]) VALUES (?, ?, ?, ?, ?, ?)"),
                 {s.buyer ? QVariant(QString::fromUtf8(s.buyer)) : QVariant(), s.status, s.transId, s.cancelled ? -1 : 0,
                  s.rep, QString::fromUtf8(s.certificate)});
        return db->lastInsertId();
    }
    // Keeps the list's row order, so every comparison checks order as well as membership.
    static std::vector<long long> ids(const SalesList& l)
    {
        std::vector<long long> out;
        for (int r = 0; r < l.rowCount(); ++r)
            out.push_back(l.idAt(r));
        return out;
    }
    // The field name is spliced into the SQL in brackets, while the ID is a parameter. The
    // deletion checks rely on an invalid QVariant when no row has that ID.
    QVariant stored(long long id, const char* field)
    {
        return db->scalar(QStringLiteral("SELECT [%1] FROM [Deal] WHERE [ID] = ?").arg(QLatin1String(field)), {id});
    }
};

} // namespace

// The five rows are chosen so that each status picks a different subset. A Status 0 row counts as
// pending, a Status 1 row with TransID 0 as finalized, and a nonzero TransID as transmitted; the
// cancelled flag narrows status 4.
TEST_F(SalesListFixture, FiltersByStatusNameRepAndTransId)
{
    const long long pending = add({"SMITH", 0, 0, false, 3, "N/A"});
    const long long finalized = add({"O'BRIEN", 1, 0, false, 4, "1001"});
    const long long reported = add({"SMYTHE", 1, 5001, false, 3, "1002"});
    const long long cancelled = add({"JONES", 1, 5002, true, 0, "1003"});
    const long long noName = add({nullptr, 0, 0, false, 0, "N/A"});

    SalesList list(*env.ctx);
    ASSERT_TRUE(list.load());
    // With no filter and no saved order, rows come in ID order, which is insertion order here.
    EXPECT_EQ(ids(list), (std::vector<long long>{pending, finalized, reported, cancelled, noName}));
    EXPECT_EQ(list.countText(), QStringLiteral("Records = 5"));

    // Status 3 holds both transmitted rows, cancelled or not, while status 4 holds only the
    // cancelled one.
    const struct {
        int status;
        std::vector<long long> expected;
    } byStatus[] = {
        {0, {pending, finalized, reported, cancelled, noName}},
        {1, {pending, noName}},
        {2, {finalized}},
        {3, {reported, cancelled}},
        {4, {cancelled}},
    };
    // Columns 4 and 5 swap places: column 4 shows in every status but 4, and column 5 only in
    // status 4.
    for (const auto& c : byStatus) {
        list.chooseStatus(c.status);
        EXPECT_EQ(ids(list), c.expected) << "status " << c.status;
        EXPECT_EQ(list.columnVisible(4), c.status != 4);
        EXPECT_EQ(list.columnVisible(5), c.status == 4);
    }

    // Back to all statuses, so the name cases below see every row.
    list.chooseStatus(0);
    // Matching is by prefix without regard to case. "*" stands for any leading text, so "*TH"
    // finds SMITH and SMYTHE. The quote in the typed text is an ordinary character. The row with
    // no buyer's name shows only while the box is empty.
    const struct {
        const char* name;
        std::vector<long long> expected;
    } byName[] = {
        {"SM", {pending, reported}},
        {"sm", {pending, reported}},
        {"O'BRIEN", {finalized}},
        {"o'b", {finalized}},
        {"*TH", {pending, reported}},
        {"SMI?H", {}},  // "?" is no wild card of the list's filter
        {"' OR 1=1 --", {}},
        {"", {pending, finalized, reported, cancelled, noName}},
    };
    for (const auto& c : byName) {
        list.setCustomerName(QString::fromUtf8(c.name));
        EXPECT_EQ(ids(list), c.expected) << c.name;
    }
    // The last case typed an empty name, so the box ends empty.
    EXPECT_EQ(list.customerName(), QString());

    // A Rep-ID of 0 or text that is not a number does not filter.
    for (const char* rep : {"0", "ABC", ""}) {
        // Each of these leaves all five rows.
        list.setRepId(QString::fromLatin1(rep));
        EXPECT_EQ(list.rowCount(), 5) << rep;
    }
    // Rep 3 owns only the pending and transmitted rows.
    list.setRepId(QStringLiteral("3"));
    EXPECT_EQ(ids(list), (std::vector<long long>{pending, reported}));
    list.setRepId(QString());

    // A Trans-ID switches the status to "Finalized and Transmitted".
    list.setTransId(QStringLiteral("5001"));
    // Setting the Trans-ID moves the status to 3, so only transmitted rows can match.
    EXPECT_EQ(list.status(), 3);
    EXPECT_EQ(ids(list), (std::vector<long long>{reported}));
    // Surrounding spaces are trimmed. 5002 is the cancelled row, which status 3 also holds.
    list.setTransId(QStringLiteral(" 5002 "));
    EXPECT_EQ(ids(list), (std::vector<long long>{cancelled}));
    // Text that is more than a number matches nothing, instead of being ignored as the Rep-ID is.
    list.setTransId(QStringLiteral("5001 OR 1=1"));
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.countText(), QStringLiteral("Records = 0"));
    // Choosing a status empties the Trans-ID box.
    list.chooseStatus(0);
    EXPECT_TRUE(list.transId().isEmpty());
    EXPECT_EQ(list.rowCount(), 5);

    list.setCustomerName(QStringLiteral("SM"));
    list.setRepId(QStringLiteral("3"));
    list.chooseStatus(1);
    // Resets status, name and rep in one call, so all five rows come back.
    list.clearFilters();
    EXPECT_EQ(list.status(), 0);
    EXPECT_TRUE(list.customerName().isEmpty());
    EXPECT_TRUE(list.repId().isEmpty());
    EXPECT_EQ(list.rowCount(), 5);

    // The query holds the typed values only as parameters.
    list.setCustomerName(QStringLiteral("O'BRIEN"));
    // recordSource is the SQL text, and it never holds the typed name. The name goes in as a
    // parameter with a trailing "*", which turns it into a prefix pattern.
    EXPECT_FALSE(list.recordSource().contains(QStringLiteral("BRIEN")));
    EXPECT_TRUE(list.parameters().contains(QStringLiteral("O'BRIEN*")));
}

// Column 7 is Buyer Last Name. Descending gives CRUZ, BAKER, ADAMS (c, a, b), and the second click
// flips that to b, a, c.
TEST_F(SalesListFixture, HeaderSortTogglesAndTheOrderSurvivesReopening)
{
    const long long a = add({"BAKER", 0, 0, false, 0, "N/A"});
    const long long b = add({"ADAMS", 0, 0, false, 0, "N/A"});
    const long long c = add({"CRUZ", 0, 0, false, 0, "N/A"});
    {
        SalesList list(*env.ctx);
        ASSERT_TRUE(list.load());
        list.headerClick(7);  // Buyer Last Name: the first click sorts descending
        EXPECT_EQ(ids(list), (std::vector<long long>{c, a, b}));
        EXPECT_TRUE(list.recordSource().endsWith(QStringLiteral(" ORDER BY [Buyer Last Name] Desc")));
        list.headerClick(7);
        EXPECT_EQ(ids(list), (std::vector<long long>{b, a, c}));
        // The third click returns to descending, and row 1 then holds BAKER, whose ID is a.
        list.headerClick(7);
        list.setCurrentRow(1);
        // Writes the sort clause upper-cased and the ID of the current row, as the next two checks
        // show.
        list.saveSettings();
    }
    EXPECT_EQ(env.settings->read(QStringLiteral("Sales"), QStringLiteral("Sorting")),
              QStringLiteral(" ORDER BY [BUYER LAST NAME] DESC"));
    EXPECT_EQ(env.settings->read(QStringLiteral("Sales"), QStringLiteral("LastRecord")), QString::number(a));

    // load alone does not restore the saved row; activate is what brings back both the order and
    // row 1.
    SalesList again(*env.ctx);
    ASSERT_TRUE(again.load());
    again.activate();
    EXPECT_EQ(ids(again), (std::vector<long long>{c, a, b}));
    EXPECT_EQ(again.currentRow(), 1);
}

// A stored order is used only when it is a single ascending or descending sort on one of the
// list's columns. A trailing statement, a second sort term, a field the list lacks, an expression
// or plain text all fall back to ID order.
TEST_F(SalesListFixture, AStoredOrderThatIsNotAColumnSortFallsBackToTheDefault)
{
    const long long a = add({"BAKER", 0, 0, false, 0, "N/A"});
    const long long b = add({"ADAMS", 0, 0, false, 0, "N/A"});
    // The first entry carries a DELETE statement, and the count check below proves it never ran.
    for (const char* stored : {" Order By [ID] Asc; DELETE FROM [Deal]", " ORDER BY [Buyer Last Name] Desc, (SELECT 1)",
                               " ORDER BY [Cancellation Reason] Asc", " ORDER BY Val([Car_Year]) Asc", "garbage"}) {
        env.settings->save(QStringLiteral("Sales"), QStringLiteral("Sorting"), QString::fromLatin1(stored));
        SalesList list(*env.ctx);
        ASSERT_TRUE(list.load());
        EXPECT_EQ(ids(list), (std::vector<long long>{a, b})) << stored;
        EXPECT_TRUE(list.recordSource().endsWith(QStringLiteral(" Order By [ID] Asc"))) << stored;
    }
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM [Deal]")).toInt(), 2);
    // A valid clause in lower case is accepted and rewritten in the list's own casing, as the
    // recordSource check shows.
    env.settings->save(QStringLiteral("Sales"), QStringLiteral("Sorting"), QStringLiteral(" order by [buyer last name] asc"));
    SalesList list(*env.ctx);
    ASSERT_TRUE(list.load());
    EXPECT_EQ(ids(list), (std::vector<long long>{b, a}));
    EXPECT_TRUE(list.recordSource().endsWith(QStringLiteral(" Order By [Buyer Last Name] Asc")));
}

TEST(ListSort, TrimedSelectionAndSortOrder)
{
    // trimedSelection strips a trailing ORDER BY of any case, and turns a bare table name into
    // "Select * From <name>". sortOrder returns that clause upper-cased with a leading space, or
    // empty text when there is none.
    const struct {
        const char* in;
        const char* trimmed;
        const char* order;
    } cases[] = {
        {"Select * from [Deal] Where [Status] = 0 Order By [ID] Asc", "Select * from [Deal] Where [Status] = 0",
         " ORDER BY [ID] ASC"},
        {"Customers", "Select * From Customers", ""},
        {"select [ID] from [Deal] ORDER BY [Car_Make] Desc", "select [ID] from [Deal]", " ORDER BY [CAR_MAKE] DESC"},
        {"Employee order by [Last] asc", "Select * From Employee", " ORDER BY [LAST] ASC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listsort::trimedSelection(QString::fromLatin1(c.in)), QString::fromLatin1(c.trimmed)) << c.in;
        EXPECT_EQ(listsort::sortOrder(QString::fromLatin1(c.in)), QString::fromLatin1(c.order)) << c.in;
    }
}

// Finalizing needs a certificate other than "N/A". Un-marking needs nothing. Once a TransID is
// set, the toggle is disabled either way.
TEST_F(SalesListFixture, MarkingFinalizedFollowsTheCertificateAndTransmissionRules)
{
    const long long noCert = add({"A", 0, 0, false, 0, "N/A"});
    const long long withCert = add({"B", 0, 0, false, 0, "100234"});
    const long long finalized = add({"C", 1, 0, false, 0, "100235"});
    const long long reported = add({"D", 1, 7001, false, 0, "100236"});
    SalesList list(*env.ctx);
    ASSERT_TRUE(list.load());

    // The refusal shows a message and leaves Status at 0; the caption still offers marking.
    ASSERT_TRUE(list.selectId(noCert));
    EXPECT_EQ(list.finalizeCaption(), QStringLiteral("Mark as Finalized"));
    EXPECT_FALSE(list.markFinalized());
    EXPECT_EQ(env.prompter.messages(), QStringList{QStringLiteral("A Warranty Cannot Be Finalized Without A Certificate#!")});
    EXPECT_EQ(stored(noCert, "Status").toInt(), 0);

    env.prompter.clear();
    ASSERT_TRUE(list.selectId(withCert));
    EXPECT_TRUE(list.markFinalized());
    EXPECT_EQ(stored(withCert, "Status").toInt(), 1);
    // Status is now 1, so the same action would un-mark.
    EXPECT_EQ(list.finalizeCaption(), QStringLiteral("Un-Mark as Finalized"));

    // Un-marking asks nothing.
    ASSERT_TRUE(list.selectId(finalized));
    EXPECT_TRUE(list.markFinalized());
    EXPECT_EQ(stored(finalized, "Status").toInt(), 0);
    EXPECT_TRUE(env.prompter.messages().isEmpty());

    // Status 1 with TransID 7001 counts as transmitted, so markFinalized fails and Status stays 1.
    ASSERT_TRUE(list.selectId(reported));
    EXPECT_FALSE(list.finalizeEnabled());
    EXPECT_FALSE(list.markFinalized());
    EXPECT_EQ(stored(reported, "Status").toInt(), 1);
    // The sale finalized above has TransID 0, so it can still be toggled.
    ASSERT_TRUE(list.selectId(withCert));
    EXPECT_TRUE(list.finalizeEnabled());
}

// Deleting asks a yes/no question that names the buyer in parentheses before a CRLF. A transmitted
// sale is refused with a message instead.
TEST_F(SalesListFixture, DeletingAsksWithTheBuyersNameAndRefusesTransmittedSales)
{
    const long long keep = add({"FIRST", 0, 0, false, 0, "N/A"});
    const long long victim = add({"O'BRIEN", 0, 0, false, 0, "N/A"});
    const long long reported = add({"SENT", 1, 9001, false, 0, "1"});
    SalesList list(*env.ctx);
    ASSERT_TRUE(list.load());

    ASSERT_TRUE(list.selectId(victim));
    EXPECT_FALSE(list.deleteCurrent());  // no answer queued: No
    ASSERT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message).size(), 1u);
    const auto box = env.prompter.records(ScriptedPrompter::Kind::Message)[0];
    EXPECT_EQ(box.text, QStringLiteral("(O'BRIEN)\r\nDelete This Record? Are You Sure?"));
    EXPECT_EQ(box.title, QStringLiteral("Delete Record"));
    EXPECT_EQ(box.icon, MsgIcon::Question);
    EXPECT_EQ(box.buttons, MsgButtons::YesNo);
    EXPECT_TRUE(stored(victim, "ID").isValid());

    // Only a queued Yes lets the delete go through.
    env.prompter.queueMessageAnswer(MsgAnswer::Yes);
    EXPECT_TRUE(list.deleteCurrent());
    EXPECT_FALSE(stored(victim, "ID").isValid());
    // After the delete, the list reloads and selects row 0, which holds the remaining older sale.
    EXPECT_EQ(list.currentRow(), 0);
    EXPECT_EQ(list.idAt(0), keep);

    env.prompter.clear();
    ASSERT_TRUE(list.selectId(reported));
    // Refused before any question: the one recorded message is the refusal.
    EXPECT_FALSE(list.deleteCurrent());
    EXPECT_EQ(env.prompter.messages(),
              QStringList{QStringLiteral("This record cannot be deleted because it has already been transmitted to the Host!")});
    EXPECT_TRUE(stored(reported, "ID").isValid());
}

// With zero rows, edit and delete each beep once and open no message box, hence two beeps.
TEST_F(SalesListFixture, WithoutARowEditAndDeleteOnlyBeep)
{
    SalesList list(*env.ctx);
    ASSERT_TRUE(list.load());
    EXPECT_EQ(list.countText(), QStringLiteral("Records = 0"));
    EXPECT_FALSE(list.edit().has_value());
    EXPECT_FALSE(list.deleteCurrent());
    EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Beep).size(), 2u);
    EXPECT_TRUE(env.prompter.messages().isEmpty());
}

// The group comes from the Program file's Warr_Groups, found by the caption in settings
// ("PREFERRED" gives ID 7). The deductible comes straight from settings.
TEST_F(SalesListFixture, ANewSaleTakesItsStartingValues)
{
    Database prog(dbfile::path(env.dbFolder(), DbFile::Program));
    prog.exec(QStringLiteral("INSERT INTO [Warr_Groups] ([ID], [Caption]) VALUES (1, 'STANDARD'), (7, 'PREFERRED')"));
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Warranty Group"), QStringLiteral("PREFERRED"));
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Warranty Ded"), QStringLiteral("250"));
    SalesList list(*env.ctx);
    ASSERT_TRUE(list.load());
    // The new Deal row gets the starting values checked below; the certificate starts as "N/A".
    const std::optional<long long> id = list.addNewSale();
    ASSERT_TRUE(id.has_value());
    const auto row = db->rows(QStringLiteral("SELECT [Warranty Certificate], [FCID], [Cancelled], [Warranty Catagory], "
                                             "[GroupID], [Warranty Deductible], [Car_CT], [Car_Drive], [Status], [TransID] "
                                             "FROM [Deal] WHERE [ID] = ?"),
                              {*id});
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].value(0).toString(), QStringLiteral("N/A"));
    EXPECT_EQ(row[0].value(1).toInt(), 1);
    EXPECT_EQ(row[0].value(2).toInt(), 0);
    EXPECT_EQ(row[0].value(3).toString(), QString());
    // The category is an empty string, not NULL.
    EXPECT_FALSE(row[0].value(3).isNull());
    EXPECT_EQ(row[0].value(4).toInt(), 7);
    EXPECT_EQ(row[0].value(5).toInt(), 250);
    EXPECT_EQ(row[0].value(6).toInt(), 3);
    EXPECT_EQ(row[0].value(7).toInt(), 0);
    EXPECT_EQ(row[0].value(8).toInt(), 0);
    EXPECT_EQ(row[0].value(9).toInt(), 0);
}

// The deleted sale's AddOns and Finance rows are left behind. A reused ID would inherit them, so
// each new ID must exceed the largest one ever handed out.
TEST_F(SalesListFixture, SaleIdsAreNeverGivenOutAgain)
{
    add({"OLD", 0, 0, false, 0, "N/A"});
    const long long newest = add({"NEWEST", 0, 0, false, 0, "N/A"});
    // The deleted sale's add-on rows and payment details stay behind.
    db->exec(QStringLiteral("INSERT INTO [AddOns] ([ID], [DealID], [GroupID], [Description], [Selected]) VALUES "
                            "(1, ?, 1, 'TIRES', -1)"),
             {newest});
    {
        // The Finance table lives in its own database file, and this handle closes at the end of
        // the block.
        Database fin(dbfile::path(env.dbFolder(), DbFile::Finance));
        fin.exec(QStringLiteral("INSERT INTO [Finance] ([DealID], [Vendor]) VALUES (?, 'APFC')"), {newest});
    }
    SalesList list(*env.ctx);
    ASSERT_TRUE(list.load());
    ASSERT_TRUE(list.selectId(newest));
    env.prompter.queueMessageAnswer(MsgAnswer::Yes);
    ASSERT_TRUE(list.deleteCurrent());
    // Deleting the sale leaves its add-on row in place, so the count is still 1.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM [AddOns] WHERE [DealID] = ?"), {newest}).toInt(), 1);

    // Also after the file was compacted and repaired.
    db.reset();
    // The Sales handle is closed just before this, so maintenance can compact and repair the file
    // without an open connection.
    DbMaintenance maintenance(*env.ctx);
    ASSERT_TRUE(maintenance.compactDb(QStringLiteral("VKP.MDB")));
    ASSERT_TRUE(maintenance.fixDb(QStringLiteral("VKP")));
    db = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Sales));

    SalesList again(*env.ctx);
    ASSERT_TRUE(again.load());
    const std::optional<long long> id = again.addNewSale();
    ASSERT_TRUE(id.has_value());
    // Even after compacting, the next ID is still above the deleted one.
    EXPECT_GT(*id, newest);
    // The new sale has no rows left over from the deleted one.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM [AddOns] WHERE [DealID] = ?"), {*id}).toInt(), 0);
}

// With nothing saved, every width reads as 0. The widths are kept under Settings as "Grid Column
// <n>": column 12 gets 500 + 12 × 10 = 620.
TEST_F(SalesListFixture, GridWidthsAreSavedPerColumn)
{
    SalesList list(*env.ctx);
    ASSERT_TRUE(list.load());
    std::array<int, SaleColumnCount> zero{};
    EXPECT_EQ(list.gridLayout(), zero);
    std::array<int, SaleColumnCount> widths{};
    for (int c = 0; c < SaleColumnCount; ++c)
        widths[static_cast<size_t>(c)] = 500 + c * 10;
    list.saveGridLayout(widths);
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("Grid Column 12")), QStringLiteral("620"));
    // A new SalesList reads the widths back without being loaded.
    EXPECT_EQ(SalesList(*env.ctx).gridLayout(), widths);
}

// Case folding also covers non-ASCII letters ("öz" finds ÖZTÜRK). "}" and "_" stand for
// themselves, so "M_B" misses MCBRIDE. "Z" misses ÖZTÜRK because only a prefix is matched.
TEST_F(SalesListFixture, NamePrefixIgnoresLetterCaseAlsoBeyondAscii)
{
    const long long lower = add({"mcdonald", 0, 0, false, 0, "N/A"});
    const long long upper = add({"MCBRIDE", 0, 0, false, 0, "N/A"});
    const long long umlaut = add({"ÖZTÜRK", 0, 0, false, 0, "N/A"});
    const long long brace = add({"MC}", 0, 0, false, 0, "N/A"});
    SalesList list(*env.ctx);
    ASSERT_TRUE(list.load());
    const struct {
        const char* typed;
        std::vector<long long> expected;
    } cases[] = {
        {"MC", {lower, upper, brace}}, {"mcd", {lower}}, {"öz", {umlaut}}, {"ÖZT", {umlaut}},
        {"MC}", {brace}},              {"M_B", {}},      {"Z", {}},
    };
    for (const auto& c : cases) {
        list.setCustomerName(QString::fromUtf8(c.typed));
        EXPECT_EQ(ids(list), c.expected) << c.typed;
    }
}

// Every column sorts by what its field holds: a number by its value (a text that is
// not a number by its leading number, "N/A" as 0), a date as a date whatever form
// it was stored in, a text without regard to letter case.
TEST_F(SalesListFixture, EveryColumnSortsByItsFieldsType)
{
    // There is one case per list column, and the size check below enforces that count. ID has no
    // values, so its case only empties the table. Numbers sort by value, so "9" comes before "10"
    // in the certificate column.
    const struct {
        const char* field;
        std::vector<QVariant> values;  // in ascending order
    } cases[] = {
        {"ID", {}},
        {"Warranty Start", {QStringLiteral("12/31/1999"), QStringLiteral("2026-11-30"), QStringLiteral("1/5/2027")}},
        {"Status", {0, 1}},
        {"Warranty Certificate", {QStringLiteral("N/A"), QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("100200")}},
        {"TransID", {QStringLiteral("X"), 7, 12}},
        {"CTransID", {QStringLiteral("X"), 8, 30}},
        {"TransDate", {QStringLiteral("2026-01-15"), QStringLiteral("2/1/2026"), QStringLiteral("2026-10-01")}},
        {"Buyer Last Name", {QStringLiteral("adams"), QStringLiteral("BAKER"), QStringLiteral("cruz")}},
        {"Car_Year", {QStringLiteral("N/A"), 999, 2005}},
        {"Car_Make", {QStringLiteral("audi"), QStringLiteral("BMW"), QStringLiteral("chevrolet")}},
        {"Car_Model", {QStringLiteral("3"), QStringLiteral("a4"), QStringLiteral("B200")}},
        {"Car_VIN", {QStringLiteral("1hg"), QStringLiteral("2T1"), QStringLiteral("jn8")}},
        {"Rep ID", {QStringLiteral("NONE"), 2, 10}},
    };
    ASSERT_EQ(std::size(cases), static_cast<size_t>(SaleColumnCount));
    for (const auto& c : cases) {
        db->exec(QStringLiteral("DELETE FROM [Deal]"));
        // Stored in reverse order, so that the order of the IDs is never the answer.
        std::vector<long long> ascending(c.values.size());
        // Inserting from last to first gives the largest value the smallest ID. An order that fell
        // back to ID sorting would then come out reversed and fail.
        for (size_t i = c.values.size(); i-- > 0;) {
            db->exec(QStringLiteral("INSERT INTO [Deal] ([%1]) VALUES (?)").arg(QLatin1String(c.field)), {c.values[i]});
            ascending[i] = db->lastInsertId();
        }
        if (c.values.empty())
            continue;
        // The sort is saved to settings before each new list loads, which exercises the restore
        // path in both directions.
        for (const bool desc : {false, true}) {
            env.settings->save(QStringLiteral("Sales"), QStringLiteral("Sorting"),
                               QStringLiteral(" ORDER BY [%1] %2").arg(QLatin1String(c.field), desc ? "Desc" : "Asc"));
            SalesList list(*env.ctx);
            ASSERT_TRUE(list.load()) << c.field;
            std::vector<long long> expected = ascending;
            if (desc)
                std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(ids(list), expected) << c.field << (desc ? " Desc" : " Asc");
        }
    }
}

// The name filter's one wild card is "*"; every other character of the typed name,
// also "?", "%", "_", brackets and the backslash, stands for itself.
TEST_F(SalesListFixture, TheNameFilterTakesOnlyTheStarAsAWildCard)
{
    // Maps each inserted name to its ID. The names are inserted in this order, so the expected
    // lists below follow ID order.
    std::map<std::string, long long> id;
    for (const char* name : {"100%", "1000", "A_B", "AXB", "A?C", "ABC", "[X]", "X", "B\\S", "BXS", "#1", "11"})
        id[name] = add({name, 0, 0, false, 0, "N/A"});
    SalesList list(*env.ctx);
    ASSERT_TRUE(list.load());
    // "[" finds "[X]" by prefix, and "B\" finds only "B\S". "#" finds "#1" but not "11". "A*B"
    // takes A_B, AXB and ABC, since only a prefix has to match. "*%" ends in a literal "%", so it
    // finds only "100%".
    const struct {
        const char* typed;
        std::vector<std::string> expected;
    } cases[] = {
        {"100%", {"100%"}},     {"A_B", {"A_B"}},         {"A?C", {"A?C"}},        {"[X]", {"[X]"}},
        {"[", {"[X]"}},         {"B\\", {"B\\S"}},        {"#", {"#1"}},           {"%", {}},
        {"_", {}},              {"?", {}},                {"A*B", {"A_B", "AXB", "ABC"}}, {"*%", {"100%"}},
        {"1*0", {"100%", "1000"}},
    };
    for (const auto& c : cases) {
        list.setCustomerName(QString::fromUtf8(c.typed));
        std::vector<long long> expected;
        for (const std::string& n : c.expected)
            expected.push_back(id.at(n));
        EXPECT_EQ(ids(list), expected) << c.typed;
    }
}
