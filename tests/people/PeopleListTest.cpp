/*
 * Tests the people lists, plus the person editor, age rule and customer picker, against a freshly
 * created sales database. The fixture keeps its own connection for inserting rows and checking
 * what the code under test left behind, while PeopleList and PersonEditor work through the
 * context. A list is used by calling load() first, then setSearchText, headerClick, selectId,
 * edit, addNew or deleteCurrent. Questions are answered by answers queued on the scripted prompter
 * before the call, and its records are inspected afterwards. Sort order and last record travel
 * between list instances through the settings store.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "people/CustomerPicker.h"
#include "people/PeopleList.h"
#include "people/PersonEditor.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::people;
using test::TestEnv;

namespace {

struct PeopleListFixture : ::testing::Test {
    TestEnv env;
    std::unique_ptr<Database> db;
    void SetUp() override
    {
        createDatabaseFiles(env.dbFolder());
        db = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Sales));
    }
    // last is a QVariant so that a null name can be stored; returns the new customer's ID.
    long long customer(const QVariant& last, const QString& first = QStringLiteral("PAT"),
                       const QString& city = QString())
    {
        db->exec(QStringLiteral("INSERT INTO [Customers] ([Last Name], [First Name], [City]) VALUES (?, ?, ?)"),
                 {last, first, city});
        return db->lastInsertId();
    }
    // Reads column 1 of every visible row: the last name for customers and the name for dealers
    // and lienholders, as the tests below show.
    static QStringList names(PeopleList& list)
    {
        QStringList out;
        for (int r = 0; r < list.rowCount(); ++r)
            out << list.text(r, 1);
        return out;
    }
    long long count(const char* table)
    {
        return db->scalar(QStringLiteral("SELECT count(*) FROM [%1]").arg(QLatin1String(table))).toLongLong();
    }
};

} // namespace

TEST_F(PeopleListFixture, SearchIsAPrefixOfTheLastNameWithTypedTextTakenLiterally)
{
    // The names mix case and include apostrophes, the SQL LIKE wildcards % and _, a name starting
    // with a UTF-8 multibyte letter, and quote-and-semicolon text.
    for (const char* n : {"SMITH", "smithers", "SNOW", "O'Brien", "50% OFF AUTO", "500 MOTORS", "A_B", "AXB",
                          "\xC3\x96STER", "ZZTOP", "SM'ITH"})
        customer(QString::fromUtf8(n));
    // A null last name: an empty search must still list it, making 11 + 1 = 12 rows.
    customer(QVariant(QMetaType::fromType<QString>()));  // no name at all

    struct Case {
        const char* typed;
        QStringList expected;
    };
    // Typed % and _ match only themselves. "5%" finds nothing because no name begins with those
    // two characters, and "A_" finds A_B but not AXB. Typed * and ? act as wildcards: "S*H"
    // matches the three names with S then later H, and "SN?W" matches SNOW. Matching ignores case,
    // and the last case finds nothing and changes nothing.
    const Case cases[] = {
        {"sm", {"SMITH", "smithers", "SM'ITH"}},
        {"O'BRIEN", {"O'Brien"}},
        {"o'b", {"O'Brien"}},
        {"50%", {"50% OFF AUTO"}},
        {"5%", {}},
        {"A_B", {"A_B"}},
        {"A_", {"A_B"}},
        {"_", {}},
        {"%", {}},
        {"S*H", {"SMITH", "smithers", "SM'ITH"}},
        {"SN?W", {"SNOW"}},
        {"\xC3\xB6", {"\xC3\x96STER"}},
        {"Z", {"ZZTOP"}},
        {"SMITH'; DELETE FROM Customers; --", {}},
    };
    PeopleList list(*env.ctx, PersonKind::Customer);
    ASSERT_TRUE(list.load());
    EXPECT_EQ(list.rowCount(), 12) << "an empty search lists everyone, also a record without a name";
    for (const Case& c : cases) {
        list.setSearchText(QString::fromUtf8(c.typed));
        QStringList expected;
        for (const QString& e : c.expected)
            expected << e;
        EXPECT_EQ(names(list), expected) << c.typed;
    }
    // The table still holds all 12 rows after the search text that carries a DELETE statement.
    EXPECT_EQ(count("Customers"), 12);
    list.setSearchText(QString());
    EXPECT_EQ(list.rowCount(), 12);
    EXPECT_TRUE(env.prompter.messages().isEmpty());
}

TEST_F(PeopleListFixture, SearchOfDealersLienholdersAndRepsMatchesTheirName)
{
    // The doubled quote in the SQL literal stores the name O'BRIEN MOTORS.
    db->exec(QStringLiteral("INSERT INTO [Selling Dealers] ([Name], [City], [Phone Number]) VALUES "
                            "('O''BRIEN MOTORS', 'AMES', '5155550101'), ('ACME AUTO', 'AMES', '')"));
    db->exec(QStringLiteral("INSERT INTO [Lienholders] ([Name]) VALUES ('FIRST_BANK'), ('FIRSTXBANK')"));
    db->exec(QStringLiteral("INSERT INTO [Employee] ([First], [Last], [HPhone]) VALUES ('ANN', 'LEE', '5155550102'), "
                            "('BOB', 'LANE', '')"));
    PeopleList dealers(*env.ctx, PersonKind::Dealer);
    ASSERT_TRUE(dealers.load());
    dealers.setSearchText(QStringLiteral("o'brien"));
    ASSERT_EQ(dealers.rowCount(), 1);
    EXPECT_EQ(dealers.text(0, 1), QStringLiteral("O'BRIEN MOTORS"));
    // Stored digits such as 5155550101 come back masked; the phone is column 4 for dealers and
    // column 3 for representatives.
    EXPECT_EQ(dealers.text(0, 4), QStringLiteral("(515) 555-0101")) << "the phone column shows the mask";
    PeopleList liens(*env.ctx, PersonKind::Lienholder);
    ASSERT_TRUE(liens.load());
    // Lower-case "first_" finds FIRST_BANK but not FIRSTXBANK: case is ignored and _ is literal.
    liens.setSearchText(QStringLiteral("first_"));
    EXPECT_EQ(names(liens), QStringList{QStringLiteral("FIRST_BANK")});
    PeopleList reps(*env.ctx, PersonKind::Representative);
    ASSERT_TRUE(reps.load());
    EXPECT_EQ(reps.rowCount(), 2);
    // "LE" finds LEE but not LANE, so representatives are searched by last name, while column 2
    // shows the first name.
    reps.setSearchText(QStringLiteral("LE"));
    ASSERT_EQ(reps.rowCount(), 1);
    EXPECT_EQ(reps.text(0, 2), QStringLiteral("ANN"));
    EXPECT_EQ(reps.text(0, 3), QStringLiteral("(515) 555-0102"));
}

TEST_F(PeopleListFixture, HeaderSortIsSavedAndTheLastRecordComesBack)
{
    const long long a = customer(QStringLiteral("ADAMS"), QStringLiteral("X"), QStringLiteral("ZION"));
    const long long b = customer(QStringLiteral("BAKER"), QStringLiteral("Y"), QStringLiteral("AMES"));
    const long long c = customer(QStringLiteral("CLARK"), QStringLiteral("Z"), QStringLiteral("MESA"));
    {
        PeopleList list(*env.ctx, PersonKind::Customer);
        ASSERT_TRUE(list.load());
        // Column 3 is City. The first click sorts descending, putting ZION (a) first; the second
        // click sorts ascending, giving AMES (b) first and ZION (a) last.
        list.headerClick(3);  // City: descending first
        EXPECT_EQ(list.idAt(0), a);
        list.headerClick(3);
        EXPECT_EQ(list.idAt(0), b);
        EXPECT_EQ(list.idAt(2), a);
        ASSERT_TRUE(list.selectId(c));
        // Writes the sort clause and the current record's ID under the Customers settings group.
        list.saveSettings();
    }
    EXPECT_EQ(env.settings->read(QStringLiteral("Customers"), QStringLiteral("Sorting")),
              QStringLiteral(" ORDER BY [CITY] ASC"));
    EXPECT_EQ(env.settings->read(QStringLiteral("Customers"), QStringLiteral("LastRecord")), QString::number(c));
    PeopleList again(*env.ctx, PersonKind::Customer);
    ASSERT_TRUE(again.load());
    // The clause stored in upper case comes back in the list's own spelling, so the order is
    // rebuilt from a known column and not reused as stored.
    EXPECT_EQ(again.order(), QStringLiteral(" Order By [City] Asc"));
    EXPECT_EQ(again.idAt(0), b);
    // activate() returns to the saved LastRecord c, even though the sorted list starts with b.
    again.activate();
    EXPECT_EQ(again.currentId(), c);

    // A stored clause that is not one of the list's own columns never reaches the query.
    env.settings->save(QStringLiteral("Customers"), QStringLiteral("Sorting"),
                       QStringLiteral(" ORDER BY [ID]; DROP TABLE [Customers]"));
    // The stored clause with an extra statement is cut back to the ID column ascending, and all
    // three customers are still there.
    PeopleList guarded(*env.ctx, PersonKind::Customer);
    ASSERT_TRUE(guarded.load());
    EXPECT_EQ(guarded.order(), QStringLiteral(" Order By [ID] Asc"));
    EXPECT_EQ(guarded.rowCount(), 3);
}

TEST_F(PeopleListFixture, EditAndDeleteWithoutACurrentRecordOnlyBeep)
{
    PeopleList list(*env.ctx, PersonKind::Dealer);
    ASSERT_TRUE(list.load());
    // No row is current after loading an empty dealer table; edit and delete then beep once each,
    // for two beeps and no message.
    EXPECT_EQ(list.currentRow(), -1);
    EXPECT_FALSE(list.edit());
    EXPECT_FALSE(list.deleteCurrent());
    EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Beep).size(), 2u);
    EXPECT_TRUE(env.prompter.messages().isEmpty());
}

TEST_F(PeopleListFixture, AddStoresAnEmptyRecordAtOnce)
{
    PeopleList list(*env.ctx, PersonKind::Lienholder);
    ASSERT_TRUE(list.load());
    // addNew writes the row at once, so the table holds it before any editing, and edit() returns
    // that same ID.
    const std::optional<long long> id = list.addNew();
    ASSERT_TRUE(id);
    EXPECT_EQ(count("Lienholders"), 1);
    EXPECT_EQ(list.currentId(), *id);
    EXPECT_EQ(list.editorAddCaption(), QStringLiteral("Add New Lienholder Record"));
    EXPECT_EQ(list.edit(), id);
}

// Every kind of person a sale names is deleted as the lists delete it: after the
// confirmation, the sale keeping the number and the name it copied; numbers are not
// given out again.
TEST_F(PeopleListFixture, DeletingAPersonStillUsedByASale)
{
    struct Case {
        PersonKind kind;
        const char* insert;
        const char* saleField;
        const char* confirmation;
    };
    // Each case gives the kind's table insert, the Deal column that refers to it, and the expected
    // question with the person's name in parentheses, a carriage return and the prompt.
    const Case cases[] = {
        {PersonKind::Customer, "INSERT INTO [Customers] ([Last Name], [First Name]) VALUES ('SMITH', 'PAT')",
         "Buyer ID", "(PAT SMITH)\rDelete This Record? Are You Sure?"},
        {PersonKind::Dealer, "INSERT INTO [Selling Dealers] ([Name]) VALUES ('ACME AUTO')", "Dealer ID",
         "(ACME AUTO)\rDelete This Record? Are You Sure?"},
        {PersonKind::Lienholder, "INSERT INTO [Lienholders] ([Name]) VALUES ('FIRST BANK')", "Lien ID",
         "(FIRST BANK)\rDelete This Record? Are You Sure?"},
        {PersonKind::Representative, "INSERT INTO [Employee] ([First], [Last]) VALUES ('ANN', 'LEE')", "Rep ID",
         "(ANN LEE)\rDelete This Record? Are You Sure?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.confirmation);
        // Clearing per case means the count of two messages below covers only this case's two
        // questions.
        env.prompter.clear();
        db->exec(QLatin1String(c.insert));
        const long long id = db->lastInsertId();
        db->exec(QStringLiteral("INSERT INTO [Deal] ([%1], [Buyer Last Name]) VALUES (?, 'SMITH')")
                     .arg(QLatin1String(c.saleField)),
                 {id});
        const long long sale = db->lastInsertId();
        const QString table = PersonEditor::tableName(c.kind);

        PeopleList list(*env.ctx, c.kind);
        ASSERT_TRUE(list.load());
        ASSERT_TRUE(list.selectId(id));
        // Answering No leaves the row in place; the Yes below is the second question asked.
        env.prompter.queueAnswer(QStringLiteral("No"));
        EXPECT_FALSE(list.deleteCurrent());
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM [%1] WHERE [ID] = ?").arg(table), {id}).toInt(), 1);

        env.prompter.queueAnswer(QStringLiteral("Yes"));
        EXPECT_TRUE(list.deleteCurrent());
        ASSERT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message).size(), 2u);
        const auto& asked = env.prompter.records(ScriptedPrompter::Kind::Message).back();
        EXPECT_EQ(asked.text, QLatin1String(c.confirmation));
        EXPECT_EQ(asked.title, QStringLiteral("Delete Record"));
        EXPECT_EQ(asked.icon, MsgIcon::Question);
        EXPECT_EQ(asked.buttons, MsgButtons::YesNo);
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM [%1] WHERE [ID] = ?").arg(table), {id}).toInt(), 0);
        EXPECT_EQ(list.rowCount(), 0);
        // The sale still holds the removed ID and the last name it copied; no cascade touched the
        // Deal row.
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT [%1] FROM [Deal] WHERE [ID] = ?").arg(QLatin1String(c.saleField)),
                             {sale})
                      .toLongLong(),
                  id);
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT [Buyer Last Name] FROM [Deal] WHERE [ID] = ?"), {sale}).toString(),
                  QStringLiteral("SMITH"));
        // The next record never takes the deleted number.
        db->exec(QStringLiteral("INSERT INTO [%1] DEFAULT VALUES").arg(table));
        EXPECT_GT(db->lastInsertId(), id);
    }
}

TEST_F(PeopleListFixture, DeletingACustomerDeletesTheCreditBureauData)
{
    // Two customers, each with a Bureaus row keyed by Profile#, so the check can show that only
    // the deleted customer's row goes.
    const long long id = customer(QStringLiteral("SMITH"));
    const long long other = customer(QStringLiteral("JONES"));
    db->exec(QStringLiteral("INSERT INTO [Bureaus] ([Profile#], [AppLast]) VALUES (?, 'SMITH'), (?, 'JONES')"),
             {id, other});
    QDir(env.dbFolder()).mkpath(QStringLiteral("credco"));
    QDir(env.dbFolder()).mkpath(QStringLiteral("Credit"));
    const QString old = env.dbFolder() + QStringLiteral("/credco/%1.TXT").arg(id);
    const QString report = env.dbFolder() + QStringLiteral("/Credit/%1.crf").arg(id);
    // Opening a file for writing creates it empty; the file closes at the end of each pass.
    for (const QString& f : {old, report}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    PeopleList list(*env.ctx, PersonKind::Customer);
    ASSERT_TRUE(list.load());
    ASSERT_TRUE(list.selectId(id));
    env.prompter.queueAnswer(QStringLiteral("Yes"));
    ASSERT_TRUE(list.deleteCurrent());
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(report)) << "Delete_Bureau removes only the older report file";
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM [Bureaus] WHERE [Profile#] = ?"), {id}).toInt(), 0);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM [Bureaus] WHERE [Profile#] = ?"), {other}).toInt(), 1);
    // After the delete, the current record moves to the first remaining record, JONES.
    EXPECT_EQ(list.currentId(), other) << "the list goes to the first record";
}

TEST_F(PeopleListFixture, ADeleteThatFailsIsSaidAndChangesNothing)
{
    const long long id = customer(QStringLiteral("SMITH"));
    db->exec(QStringLiteral("INSERT INTO [Bureaus] ([Profile#], [AppLast]) VALUES (?, 'SMITH')"), {id});
    // Another copy holds the write lock past this copy's (shortened) wait.
    Database::setBusyTimeout(200);
    PeopleList list(*env.ctx, PersonKind::Customer);
    ASSERT_TRUE(list.load());
    ASSERT_TRUE(list.selectId(id));
    Database other(dbfile::path(env.dbFolder(), DbFile::Sales));
    other.exec(QStringLiteral("BEGIN IMMEDIATE"));
    env.prompter.clear();
    env.prompter.queueAnswer(QStringLiteral("Yes"));
    // The delete fails, and the lock is released right after so the fixture's counts can read the
    // file.
    EXPECT_FALSE(list.deleteCurrent());
    other.exec(QStringLiteral("ROLLBACK"));
    Database::setBusyTimeout(Database::BusyTimeoutMs);
    const auto boxes = env.prompter.records(ScriptedPrompter::Kind::Message);
    ASSERT_EQ(boxes.size(), 2u);  // the question, then why nothing was deleted
    EXPECT_EQ(boxes[1].icon, MsgIcon::Critical);
    EXPECT_TRUE(boxes[1].text.startsWith(QStringLiteral("The record was not deleted."))) << boxes[1].text.toStdString();
    // Neither the customer nor the credit bureau data went.
    EXPECT_EQ(count("Customers"), 1);
    EXPECT_EQ(count("Bureaus"), 1);
    // The list keeps the record that could not be deleted as current.
    EXPECT_EQ(list.currentId(), id);
}

TEST_F(PeopleListFixture, AListThatCannotBeReadIsAnErrorNotAnEmptyList)
{
    customer(QStringLiteral("SMITH"));
    // The fixture connection is closed before the sales file is truncated to zero bytes, after
    // which load() fails for every kind.
    db.reset();
    QFile file(dbfile::path(env.dbFolder(), DbFile::Sales));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));  // zero bytes
    file.close();
    for (const PersonKind kind : {PersonKind::Customer, PersonKind::Dealer, PersonKind::Lienholder,
                                  PersonKind::Representative}) {
        PeopleList list(*env.ctx, kind);
        EXPECT_FALSE(list.load());
        // The error names the list by its lower-cased caption.
        EXPECT_TRUE(list.error().startsWith(QStringLiteral("The %1 list could not be read: ").arg(list.caption().toLower())))
            << list.error().toStdString();
        // takeNewError hands a failure out once and then returns empty. A later search that fails
        // the same way keeps error() set but does not report it as new.
        EXPECT_EQ(list.takeNewError(), list.error());
        EXPECT_TRUE(list.takeNewError().isEmpty()) << "said once";
        list.setSearchText(QStringLiteral("S"));
        EXPECT_FALSE(list.error().isEmpty());
        EXPECT_TRUE(list.takeNewError().isEmpty()) << "the same failure again is not new";
    }
}

TEST(PersonAge, WholeYearsCountFromTheBirthdayItself)
{
    struct Case {
        QDate born, on;
        int age;
    };
    // A 29 February birthday counts from 1 March in common years and on the day itself in leap
    // years; a birth date after the given date gives 0, not a negative age.
    const Case cases[] = {
        {QDate(1980, 6, 15), QDate(2026, 6, 14), 45},  // the day before the birthday
        {QDate(1980, 6, 15), QDate(2026, 6, 15), 46},  // on the birthday
        {QDate(1980, 6, 15), QDate(2026, 6, 1), 45},   // same month, earlier day
        {QDate(1980, 12, 31), QDate(2026, 1, 1), 45},
        {QDate(2000, 2, 29), QDate(2025, 2, 28), 24},  // a leap-day birthday in a common year...
        {QDate(2000, 2, 29), QDate(2025, 3, 1), 25},   // ...counts from 1 March
        {QDate(2000, 2, 29), QDate(2028, 2, 29), 28},  // and on the day in a leap year
        {QDate(2000, 2, 29), QDate(2028, 2, 28), 27},
        {QDate(2026, 12, 12), QDate(2026, 12, 12), 0},
        {QDate(2027, 1, 1), QDate(2026, 12, 12), 0},  // born after the date
    };
    for (const Case& c : cases)
        EXPECT_EQ(PersonEditor::ageOn(c.born, c.on), c.age) << c.born.toString().toStdString() << " " << c.on.toString().toStdString();
}

TEST_F(PeopleListFixture, TheCustomerEditorsAgeFollowsTheDateOfBirth)
{
    // A new customer with no date of birth shows an age of "0".
    PersonEditor editor(*env.ctx, PersonKind::Customer, QStringLiteral("frmE_Cust"));
    editor.startNew();
    EXPECT_EQ(editor.age(), QStringLiteral("0"));
    editor.setValue(QStringLiteral("DOB"), QStringLiteral("12/13/1980"));  // the clock says 12/12/2026
    EXPECT_EQ(editor.age(), QStringLiteral("45"));
    editor.setValue(QStringLiteral("DOB"), QStringLiteral("12/12/1980"));
    EXPECT_EQ(editor.age(), QStringLiteral("46"));
    // A date that does not parse, with month 13 and day 45, brings the age back to "0".
    editor.setValue(QStringLiteral("DOB"), QStringLiteral("13/45/1980"));
    EXPECT_EQ(editor.age(), QStringLiteral("0"));
}

TEST_F(PeopleListFixture, OrganizationTypeTakesOnlyItsList)
{
    // The first field of an organization record is CorpID. OrgType takes only entries from its
    // list, matched regardless of case and stored in the list's spelling; "BANK" is not in the
    // list, so the earlier value stays.
    PersonEditor org(*env.ctx, PersonKind::Organization);
    org.startNew();
    EXPECT_EQ(org.fields().front().name, QStringLiteral("CorpID"));
    org.setValue(QStringLiteral("OrgType"), QStringLiteral("lender"));
    EXPECT_EQ(org.value(QStringLiteral("OrgType")), QStringLiteral("Lender"));
    org.setValue(QStringLiteral("OrgType"), QStringLiteral("BANK"));
    EXPECT_EQ(org.value(QStringLiteral("OrgType")), QStringLiteral("Lender")) << "typing into the list is ignored";
    org.setValue(QStringLiteral("CorpID"), QStringLiteral("qf-1234"));
    org.setValue(QStringLiteral("Fax"), QStringLiteral("5155550199"));
    ASSERT_TRUE(org.write());
    const auto rows = db->rows(QStringLiteral("SELECT [CorpID], [OrgType], [Fax] FROM [Finance Company]"));
    ASSERT_EQ(rows.size(), 1u);
    // On write, CorpID is stored upper-cased and the fax number with the phone mask.
    EXPECT_EQ(rows[0].value(0).toString(), QStringLiteral("QF-1234"));
    EXPECT_EQ(rows[0].value(1).toString(), QStringLiteral("Lender"));
    EXPECT_EQ(rows[0].value(2).toString(), QStringLiteral("(515) 555-0199"));
}

TEST_F(PeopleListFixture, PickerListsByLastNameAndRefusesNoChoice)
{
    // The choices come sorted by last name: ADAMS comes first although SMITH was inserted first,
    // and is shown as "LAST, FIRST".
    customer(QStringLiteral("SMITH"), QStringLiteral("PAT"));
    const long long adams = customer(QStringLiteral("ADAMS"), QStringLiteral("ANN"));
    CustomerPicker picker(*env.ctx);
    picker.load();
    ASSERT_EQ(picker.choices().size(), 2u);
    EXPECT_EQ(picker.choices()[0].id, adams);
    EXPECT_EQ(picker.choices()[0].customer, QStringLiteral("ADAMS, ANN"));
    // Both an ID of 0 with empty text and a valid ID with the text "NONE" are refused, each with a
    // Notice message; the valid pair below passes and adds no message.
    EXPECT_FALSE(picker.ok(0, QStringLiteral("")));
    EXPECT_FALSE(picker.ok(adams, QStringLiteral("NONE")));
    ASSERT_EQ(env.prompter.messages().size(), 2);
    EXPECT_EQ(env.prompter.messages().front(),
              QStringLiteral("You must select a customer or click the 'Cancel' button to abort!"));
    EXPECT_EQ(env.prompter.records().back().title, QStringLiteral("Notice"));
    EXPECT_TRUE(picker.ok(adams, QStringLiteral("ADAMS, ANN")));
    EXPECT_EQ(env.prompter.messages().size(), 2);
}
