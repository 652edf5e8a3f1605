/*
 * Tests PersonEditor, the editor behind the add and edit dialogs for four kinds of people records,
 * against a freshly created Sales database. Each test drives an editor through startNew or
 * loadRecord, then setValue and leaveField, then write or done. It checks both what the editor
 * reports and the rows actually stored. The fixture opens a new Database for every query, so each
 * check reads the stored table separately from the editor. KindCase rows let the same checks run
 * over each kind's table, name field, name length and phone field.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "people/PersonEditor.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::people;
using test::TestEnv;

namespace {

// Each test gets its own TestEnv, and SetUp creates the database files in its folder before any
// editor is built.
struct PeopleFixture : ::testing::Test {
    TestEnv env;
    void SetUp() override { createDatabaseFiles(env.dbFolder()); }
    // Returns a new connection on every call; count and row hold it only for their one statement.
    std::unique_ptr<Database> db() { return std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Sales)); }
    long long count(const QString& table)
    {
        return db()->scalar(QStringLiteral("SELECT count(*) FROM [%1]").arg(table)).toLongLong();
    }
    QSqlRecord row(const QString& table, long long id)
    {
        const auto rows = db()->rows(QStringLiteral("SELECT * FROM [%1] WHERE [ID] = ?").arg(table), {id});
        // An id with no row yields an empty QSqlRecord, so value() lookups on it return invalid
        // QVariants that fail the comparisons.
        return rows.empty() ? QSqlRecord() : rows.front();
    }
    long long insertCustomer(const QString& last)
    {
        // The connection is kept in d so that lastInsertId is read from the same object that ran
        // the insert.
        auto d = db();
        // Every row gets the same first name, phone, DOB, Social Security, gender and customer
        // number, and only the last name varies, so edit tests can tell which stored columns an
        // update touched.
        d->exec(QStringLiteral("INSERT INTO [Customers] ([Last Name], [First Name], [Home Phone], [DOB], "
                               "[Social Security], [Gender], [Customer_No]) VALUES (?, 'PAT', '2175550101', "
                               "'1979-04-12', '123-45-6789', 'M', 'C1001')"),
                {last});
        return d->lastInsertId();
    }
};

// nameLength is the length the editor is expected to cut the name field to; noun is the word used
// in the dialog captions.
struct KindCase {
    PersonKind kind;
    const char* table;
    const char* noun;
    const char* nameField;
    int nameLength;
    const char* phoneField;
};

// One entry per PersonKind tested; the name lengths 40, 25, 50 and 50 are the limits the
// truncation test checks against.
const KindCase kKinds[] = {
    {PersonKind::Customer, "Customers", "Customer", "Last Name", 40, "Home Phone"},
    {PersonKind::Representative, "Employee", "Employee", "Last", 25, "HPhone"},
    {PersonKind::Lienholder, "Lienholders", "Lienholder", "Name", 50, "Telephone"},
    {PersonKind::Dealer, "Selling Dealers", "Dealer", "Name", 50, "Phone Number"},
};

} // namespace

TEST_F(PeopleFixture, FieldsAreTheTablesFieldsWithTheirLengths)
{
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.table);
        PersonEditor e(*env.ctx, k.kind);
        const TableDef* t = schema::table(DbFile::Sales, QLatin1String(k.table));
        ASSERT_NE(t, nullptr);
        // Every editor field must exist in its table's schema definition, and a field whose schema
        // size is positive must carry that size as maxLength.
        for (const PersonEditor::Field& f : e.fields()) {
            const FieldDef* def = schema::field(*t, f.name);
            ASSERT_NE(def, nullptr) << f.name.toStdString();
            if (def->size > 0) {
                EXPECT_EQ(f.maxLength, def->size) << f.name.toStdString();
            }
            // A masked field's maxLength is the mask's length, so "(###) ###-####" gives 14, not
            // the ten digits it holds.
            if (!f.mask.isEmpty()) {
                EXPECT_EQ(f.maxLength, f.mask.size());
            }
        }
    }
    PersonEditor customer(*env.ctx, PersonKind::Customer);
    QStringList shown, hidden;
    // Splits the customer fields by the hidden flag while keeping their order, which the next
    // checks compare exactly.
    for (const PersonEditor::Field& f : customer.fields())
        (f.hidden ? hidden : shown) << f.name;
    EXPECT_EQ(shown.front(), QStringLiteral("Last Name"));
    EXPECT_EQ(hidden,
              (QStringList{QStringLiteral("DOB"), QStringLiteral("Social Security"), QStringLiteral("Gender")}));
    EXPECT_EQ(customer.field(QStringLiteral("Work Phone"))->label, QStringLiteral("Business Phone"));
    EXPECT_EQ(customer.field(QStringLiteral("Home Phone"))->mask, QStringLiteral("(###) ###-####"));
    // The representative editor leads with First, while the customer editor's first shown field is
    // Last Name.
    EXPECT_EQ(PersonEditor(*env.ctx, PersonKind::Representative).fields().front().name, QStringLiteral("First"));
    EXPECT_EQ(PersonEditor(*env.ctx, PersonKind::Dealer).field(QStringLiteral("DealerID"))->label,
              QStringLiteral("Dealer I.D."));
}

TEST_F(PeopleFixture, ANewRecordOfEachKindIsStoredUpperCasedCutAndChosen)
{
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.table);
        PersonEditor e(*env.ctx, k.kind);
        e.startNew();
        EXPECT_TRUE(e.isNew());
        EXPECT_EQ(e.id(), 0);
        // caption is the window title; header is the same text with one leading space.
        EXPECT_EQ(e.caption(), QStringLiteral("Add New %1 Record").arg(QLatin1String(k.noun)));
        EXPECT_EQ(e.header(), QStringLiteral(" Add New %1 Record").arg(QLatin1String(k.noun)));
        // The string is longer than every name length in kKinds, as the next line asserts, so
        // truncation is exercised for each kind.
        const QString longName = QStringLiteral("o'brien & sons of springfield and decatur and peoria ltd");
        ASSERT_GT(longName.size(), k.nameLength);
        e.setValue(QLatin1String(k.nameField), longName);
        // The mask is filled from the typed digits, so the spaced "217 555 0142" becomes "(217)
        // 555-0142".
        e.setValue(QLatin1String(k.phoneField), QStringLiteral("217 555 0142"));
        // setValue upper-cases and then cuts, so for Customers the expected name is the first 40
        // characters of the upper-cased string.
        const QString expectedName = longName.toUpper().left(k.nameLength);
        EXPECT_EQ(e.value(QLatin1String(k.nameField)), expectedName);

        // done both saves and chooses: afterwards the editor is no longer new, holds the inserted
        // id, and reports that id and the name as its choice.
        ASSERT_TRUE(e.done());
        EXPECT_FALSE(e.isNew());
        EXPECT_GT(e.id(), 0);
        EXPECT_EQ(e.chosenId(), e.id());
        EXPECT_EQ(e.chosenName(), expectedName);
        EXPECT_EQ(count(QLatin1String(k.table)), 1);
        const QSqlRecord r = row(QLatin1String(k.table), e.id());
        EXPECT_EQ(r.value(QLatin1String(k.nameField)).toString(), expectedName);
        EXPECT_EQ(r.value(QLatin1String(k.phoneField)).toString(), QStringLiteral("(217) 555-0142"));
    }
    // A successful save of any kind raises no prompt.
    EXPECT_TRUE(env.prompter.messages().isEmpty());
}

TEST_F(PeopleFixture, EditLoadsTheRecordAndUpdatesOnlyIt)
{
    const long long other = insertCustomer(QStringLiteral("GARCIA"));
    const long long id = insertCustomer(QStringLiteral("O'BRIEN"));
    PersonEditor e(*env.ctx, PersonKind::Customer);
    // loadRecord returns true when the id exists and switches the editor to edit mode, with "Edit
    // ... Record" as caption.
    ASSERT_TRUE(e.loadRecord(id));
    EXPECT_FALSE(e.isNew());
    EXPECT_EQ(e.id(), id);
    EXPECT_EQ(e.caption(), QStringLiteral("Edit Customer Record"));
    EXPECT_EQ(e.value(QStringLiteral("Last Name")), QStringLiteral("O'BRIEN"));
    // Loading formats stored values for the dialog: the ten stored digits come back masked, and
    // the stored 1979-04-12 comes back as 04/12/1979.
    EXPECT_EQ(e.value(QStringLiteral("Home Phone")), QStringLiteral("(217) 555-0101"));
    EXPECT_EQ(e.value(QStringLiteral("DOB")), QStringLiteral("04/12/1979"));
    EXPECT_EQ(e.value(QStringLiteral("Gender")), QStringLiteral("M"));

    e.setValue(QStringLiteral("First Name"), QStringLiteral("patrick"));
    e.setValue(QStringLiteral("City"), QStringLiteral("springfield"));
    ASSERT_TRUE(e.done());
    EXPECT_EQ(e.chosenId(), id);
    EXPECT_EQ(e.chosenName(), QStringLiteral("O'BRIEN"));
    EXPECT_EQ(count(QStringLiteral("Customers")), 2);

    // Only the two fields set here change; Home Phone, though shown masked after loading, keeps
    // its stored unmasked digits, so values not set through setValue are not written back.
    const QSqlRecord r = row(QStringLiteral("Customers"), id);
    EXPECT_EQ(r.value(QStringLiteral("First Name")).toString(), QStringLiteral("PATRICK"));
    EXPECT_EQ(r.value(QStringLiteral("City")).toString(), QStringLiteral("SPRINGFIELD"));
    // The boxes the dialog hides or does not have keep their stored values.
    EXPECT_EQ(r.value(QStringLiteral("Home Phone")).toString(), QStringLiteral("2175550101"));
    EXPECT_EQ(r.value(QStringLiteral("DOB")).toString(), QStringLiteral("1979-04-12"));
    EXPECT_EQ(r.value(QStringLiteral("Social Security")).toString(), QStringLiteral("123-45-6789"));
    EXPECT_EQ(r.value(QStringLiteral("Gender")).toString(), QStringLiteral("M"));
    EXPECT_EQ(r.value(QStringLiteral("Customer_No")).toString(), QStringLiteral("C1001"));
    // The other customer's row must be untouched, showing that the update is limited to the loaded
    // id.
    const QSqlRecord o = row(QStringLiteral("Customers"), other);
    EXPECT_EQ(o.value(QStringLiteral("Last Name")).toString(), QStringLiteral("GARCIA"));
    EXPECT_EQ(o.value(QStringLiteral("First Name")).toString(), QStringLiteral("PAT"));

    // Hidden fields that are set are stored in the table's own form.
    ASSERT_TRUE(e.loadRecord(id));
    // The dialog form 01/02/1980 is converted back to 1980-01-02 on write, and the lower-case
    // gender is stored upper-cased.
    e.setValue(QStringLiteral("DOB"), QStringLiteral("01/02/1980"));
    e.setValue(QStringLiteral("Gender"), QStringLiteral("f"));
    ASSERT_TRUE(e.write());
    EXPECT_EQ(row(QStringLiteral("Customers"), id).value(QStringLiteral("DOB")).toString(),
              QStringLiteral("1980-01-02"));
    EXPECT_EQ(row(QStringLiteral("Customers"), id).value(QStringLiteral("Gender")).toString(), QStringLiteral("F"));
    // write saves without choosing, so chosenId stays 0 even though the record exists; only done
    // sets it.
    EXPECT_EQ(e.chosenId(), 0);  // written, not chosen
}

TEST_F(PeopleFixture, AMissingRecordIsNotLoaded)
{
    insertCustomer(QStringLiteral("GARCIA"));
    PersonEditor e(*env.ctx, PersonKind::Customer);
    e.startNew();
    e.setValue(QStringLiteral("Last Name"), QStringLiteral("kept"));
    // A failed load leaves the editor as it was: still new, same caption, and still holding the
    // value typed before it.
    EXPECT_FALSE(e.loadRecord(999));
    EXPECT_TRUE(e.isNew());
    EXPECT_EQ(e.caption(), QStringLiteral("Add New Customer Record"));
    EXPECT_EQ(e.value(QStringLiteral("Last Name")), QStringLiteral("KEPT"));
    // No dealer rows exist in this fixture, so id 1 is missing for that kind as well.
    EXPECT_FALSE(PersonEditor(*env.ctx, PersonKind::Dealer).loadRecord(1));
}

TEST_F(PeopleFixture, ABlankNewRecordIsNotStored)
{
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.table);
        PersonEditor e(*env.ctx, k.kind);
        e.startNew();
        // A phone holding only the empty mask counts as blank, so write succeeds without
        // inserting.
        e.setValue(QLatin1String(k.phoneField), QStringLiteral("(___) ___-____"));
        EXPECT_TRUE(e.write());
        // A name that is set and then replaced by spaces is blank again; the earlier "x" must not
        // linger.
        e.setValue(QLatin1String(k.nameField), QStringLiteral("x"));
        e.setValue(QLatin1String(k.nameField), QStringLiteral("   "));
        EXPECT_TRUE(e.write());
        EXPECT_EQ(count(QLatin1String(k.table)), 0);
        // "&Done" on it chooses no record.
        EXPECT_TRUE(e.done());
        EXPECT_EQ(e.chosenId(), 0);
        EXPECT_EQ(count(QLatin1String(k.table)), 0);
    }
    // Written once, a record is updated, never inserted again.
    PersonEditor e(*env.ctx, PersonKind::Dealer);
    e.startNew();
    e.setValue(QStringLiteral("Name"), QStringLiteral("prairie auto"));
    ASSERT_TRUE(e.write());
    e.setValue(QStringLiteral("City"), QStringLiteral("decatur"));
    // This save through done updates the row that write inserted, so the table still has one
    // dealer and it carries the city set after the write.
    ASSERT_TRUE(e.done());
    EXPECT_EQ(count(QStringLiteral("Selling Dealers")), 1);
    EXPECT_EQ(row(QStringLiteral("Selling Dealers"), e.chosenId()).value(QStringLiteral("City")).toString(),
              QStringLiteral("DECATUR"));
}

TEST_F(PeopleFixture, LeavingACustomerBoxTrimsUnlessShorterThanTwo)
{
    // Each case pairs typed text with the value left after leaving Last Name: a value is trimmed
    // only when it is at least two characters long, so " " and "" stay as typed while " a" becomes
    // "A".
    struct Case {
        const char* typed;
        const char* left;
    } const cases[] = {
        {"  smith  ", "SMITH"}, {" a", "A"}, {"a ", "A"}, {" ", " "}, {"", ""}, {"mc donald", "MC DONALD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        PersonEditor e(*env.ctx, PersonKind::Customer);
        e.startNew();
        e.setValue(QStringLiteral("Last Name"), QLatin1String(c.typed));
        e.leaveField(QStringLiteral("Last Name"));
        EXPECT_EQ(e.value(QStringLiteral("Last Name")), QLatin1String(c.left));
    }
    PersonEditor customer(*env.ctx, PersonKind::Customer);
    customer.startNew();
    customer.setValue(QStringLiteral("City"), QStringLiteral(" peoria "));
    customer.setValue(QStringLiteral("Last Name"), QStringLiteral(" o'brien "));
    // Leaving one box trims only that box; the Last Name typed with blanks keeps them until its
    // own leaveField.
    customer.leaveField(QStringLiteral("City"));
    EXPECT_EQ(customer.value(QStringLiteral("City")), QStringLiteral("PEORIA"));
    EXPECT_EQ(customer.value(QStringLiteral("Last Name")), QStringLiteral(" O'BRIEN "));  // not left yet
    customer.leaveField(QStringLiteral("Last Name"));
    ASSERT_TRUE(customer.done());
    // chosenName reports the trimmed name, so done stores the value as it was left.
    EXPECT_EQ(customer.chosenName(), QStringLiteral("O'BRIEN"));

    // The other editors keep the blanks.
    PersonEditor dealer(*env.ctx, PersonKind::Dealer);
    // The dealer editor upper-cases but does not trim on leave.
    dealer.startNew();
    dealer.setValue(QStringLiteral("Name"), QStringLiteral(" acme "));
    dealer.leaveField(QStringLiteral("Name"));
    EXPECT_EQ(dealer.value(QStringLiteral("Name")), QStringLiteral(" ACME "));
}

TEST_F(PeopleFixture, MaskedBoxesStoreTheirMaskedText)
{
    // typed goes into the representative's HPhone box; stored is what both the editor and the
    // Employee row hold afterwards. A box of only mask characters or punctuation stores as empty,
    // a partly typed mask keeps its underscores, and digits past the tenth are dropped, so
    // "21755501429999" gives "(217) 555-0142".
    struct Case {
        const char* typed;
        const char* stored;
    } const cases[] = {
        {"", ""},
        {"(___) ___-____", ""},
        {"() -", ""},
        {"2175550142", "(217) 555-0142"},
        {"(217) 555-0142", "(217) 555-0142"},
        {"217-555-0142", "(217) 555-0142"},
        {"(217) 555-____", "(217) 555-____"},
        {"(___) 555-0142", "(___) 555-0142"},
        {"21755501429999", "(217) 555-0142"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        PersonEditor e(*env.ctx, PersonKind::Representative);
        e.startNew();
        e.setValue(QStringLiteral("Last"), QStringLiteral("reyes"));
        e.setValue(QStringLiteral("HPhone"), QLatin1String(c.typed));
        EXPECT_EQ(e.value(QStringLiteral("HPhone")), QLatin1String(c.stored));
        ASSERT_TRUE(e.done());
        const QVariant stored = row(QStringLiteral("Employee"), e.id()).value(QStringLiteral("HPhone"));
        EXPECT_EQ(stored.toString(), QLatin1String(c.stored));
        // An empty result is stored as an empty string, not as NULL.
        EXPECT_FALSE(stored.isNull());
    }
    // applyMask fills each # with the next digit, so nine digits fit the Social Security mask
    // exactly.
    EXPECT_EQ(PersonEditor::applyMask(QStringLiteral("###-##-####"), QStringLiteral("123456789")),
              QStringLiteral("123-45-6789"));
}

TEST_F(PeopleFixture, AFailedWriteAsksRetryOrCancelAndCancelKeepsTheTable)
{
    // The database itself refuses the statement, as a full disk or a damaged file would.
    db()->exec(QStringLiteral("CREATE TRIGGER refuse_insert BEFORE INSERT ON [Customers] "
                              "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    PersonEditor e(*env.ctx, PersonKind::Customer);
    e.startNew();
    e.setValue(QStringLiteral("Last Name"), QStringLiteral("whitfield"));
    // The Social Security number typed here ends in 4321, the string later searched for in the
    // traces, the message and the log.
    e.setValue(QStringLiteral("Social Security"), QStringLiteral("987-65-4321"));

    std::vector<TraceEntry> traceAtMessage;
    // echo runs when the prompter shows a record, so this copies the trace as it stands at the
    // moment the error box appears.
    env.prompter.echo = [&](const ScriptedPrompter::Record&) { traceAtMessage = env.trace->entries(); };
    EXPECT_FALSE(e.done());  // the scripted prompter answers Cancel
    ASSERT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message).size(), 1u);
    const ScriptedPrompter::Record m = env.prompter.records(ScriptedPrompter::Kind::Message).front();
    // The box offers Retry and Cancel with a warning icon and the dialog caption as its title. Its
    // text names the record kind and the database's own error, capitalised and ending in a period,
    // but does not include the SQL statement.
    EXPECT_EQ(m.buttons, MsgButtons::RetryCancel);
    EXPECT_EQ(m.icon, MsgIcon::Warning);
    EXPECT_EQ(m.title, QStringLiteral("Add New Customer Record"));
    EXPECT_TRUE(m.text.startsWith(QStringLiteral("The customer record could not be saved.\nDisk I/O error.\n")))
        << m.text.toStdString();
    EXPECT_FALSE(m.text.contains(QStringLiteral("INSERT")));
    EXPECT_EQ(count(QStringLiteral("Customers")), 0);
    EXPECT_EQ(e.chosenId(), 0);
    // After Cancel the editor stays new, so a later done tries the insert again.
    EXPECT_TRUE(e.isNew());

    // The Social Security number is in no trace argument, message or log.
    ASSERT_FALSE(traceAtMessage.empty());
    bool saving = false;
    for (const TraceEntry& t : traceAtMessage) {
        // At least one entry must come from the module and procedure that save the record;
        // otherwise the search for the number below would pass without covering the save.
        saving = saving ||
                 (t.module == QStringLiteral("frmE_Cust1") && t.procedure == QStringLiteral("Function Save_Record"));
        EXPECT_FALSE(t.arguments.contains(QStringLiteral("4321"))) << t.arguments.toStdString();
    }
    EXPECT_TRUE(saving);
    EXPECT_FALSE(m.text.contains(QStringLiteral("4321")));
    // The error log is checked only if it was written at all.
    QFile log(env.programFolder() + QStringLiteral("/Fserror.log"));
    if (log.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(log.readAll().contains("4321"));
    }

    // Retry after the cause is gone stores the record.
    env.prompter.clear();
    // The queued Retry answers the next box, and the new echo drops the trigger just as that box
    // appears, so the retried insert succeeds.
    env.prompter.queueMessageAnswer(MsgAnswer::Retry);
    env.prompter.echo = [&](const ScriptedPrompter::Record&) {
        db()->exec(QStringLiteral("DROP TRIGGER refuse_insert"));
    };
    ASSERT_TRUE(e.done());
    // The only message is the one shown before the retry; the successful retry raises none.
    EXPECT_EQ(env.prompter.messages().size(), 1);
    EXPECT_EQ(count(QStringLiteral("Customers")), 1);
    // The stored Social Security number keeps its typed form, hyphens included.
    EXPECT_EQ(row(QStringLiteral("Customers"), e.chosenId()).value(QStringLiteral("Social Security")).toString(),
              QStringLiteral("987-65-4321"));
}

TEST_F(PeopleFixture, AFailedUpdateLeavesTheStoredRecordAsItWas)
{
    const long long id = insertCustomer(QStringLiteral("GARCIA"));
    db()->exec(QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON [Customers] "
                              "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
    PersonEditor e(*env.ctx, PersonKind::Customer);
    ASSERT_TRUE(e.loadRecord(id));
    e.setValue(QStringLiteral("Last Name"), QStringLiteral("garcia-lopez"));
    // write and done each fail and each show a box, giving two messages; the second one is done's.
    EXPECT_FALSE(e.write());
    EXPECT_FALSE(e.done());
    ASSERT_EQ(env.prompter.messages().size(), 2);
    EXPECT_TRUE(env.prompter.messages()[1].endsWith(
        QStringLiteral("Choose Retry to try again, or Cancel to leave the saved record as it was.")));
    EXPECT_EQ(row(QStringLiteral("Customers"), id).value(QStringLiteral("Last Name")).toString(),
              QStringLiteral("GARCIA"));
    // The dialog keeps the rejected edit, so a Retry can try it again.
    EXPECT_EQ(e.value(QStringLiteral("Last Name")), QStringLiteral("GARCIA-LOPEZ"));  // still in the dialog

    // A record another copy deleted meanwhile is a failure too, not a silent loss.
    db()->exec(QStringLiteral("DROP TRIGGER refuse_update"));
    // The row is deleted through a separate connection; an update that then matches no row must be
    // reported as a failure.
    db()->exec(QStringLiteral("DELETE FROM [Customers] WHERE [ID] = ?"), {id});
    env.prompter.clear();
    EXPECT_FALSE(e.done());
    // The vanished row gives exactly one box, from done.
    EXPECT_EQ(env.prompter.messages().size(), 1);
}
