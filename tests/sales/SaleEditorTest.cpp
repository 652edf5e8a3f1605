/*
 * Tests SaleEditor, which edits one row of the Deal table in the Sales database. The fixture
 * creates the database files and installs a ScriptedHost as the window host, so password checks
 * and person dialogs follow a script. It also keeps its own Sales connection for inserting and
 * reading sales. open() calls load, then setDBs(id), then activate, in that order. The tests cover
 * starting values, checking and converting typed text, locking of reported sales, the people
 * combos, saves that meet changes made by another connection, and the Enter key order.
 */
#include "common/WindowHost.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "people/PersonEditor.h"
#include "sales/SaleEditor.h"
#include "support/ScriptedHost.h"
#include "support/TestEnv.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::sales;
using test::TestEnv;
using Host = test::ScriptedHost;

namespace {

struct SaleEditorFixture : ::testing::Test {
    TestEnv env;
    Host host;
    // The fixture's own connection is separate from the editor's, so its writes act like those of
    // another copy of the program.
    std::unique_ptr<Database> db;

    void SetUp() override
    {
        createDatabaseFiles(env.dbFolder());
        env.ctx->windows = &host;
        db = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Sales));
    }
    // The busy timeout is global, and one test shortens it, so it is set back to the default after
    // every test.
    void TearDown() override { Database::setBusyTimeout(Database::BusyTimeoutMs); }
    // Inserts a sale with a fixed certificate, make, sell price of 1200.5 and group 1, plus any
    // extra columns, and returns the new ID. One placeholder is added per extra value, so
    // extraFields must name exactly extra.size() columns.
    long long addSale(const QString& extraFields = QString(), const QVariantList& extra = {})
    {
        QString fields = QStringLiteral("[Warranty Certificate], [Car_Make], [Warranty Sell], [GroupID]");
        QString marks = QStringLiteral("?, ?, ?, ?");
        QVariantList params{QStringLiteral("N/A"), QStringLiteral("HONDA"), 1200.5, 1};
        if (!extraFields.isEmpty()) {
            fields += QStringLiteral(", ") + extraFields;
            for (int i = 0; i < extra.size(); ++i)
                marks += QStringLiteral(", ?");
            params += extra;
        }
        // Column names and placeholders are filled into the SQL text, while the values are passed
        // as bound parameters.
        db->exec(QStringLiteral("INSERT INTO [Deal] (%1) VALUES (%2)").arg(fields, marks), params);
        return db->lastInsertId();
    }
    QVariant stored(long long id, const QString& field)
    {
        // The field name goes into the brackets as written, so it must be an existing column of
        // Deal.
        return db->scalar(QStringLiteral("SELECT [%1] FROM [Deal] WHERE [ID] = ?").arg(field), {id});
    }
    // Returns the editor through unique_ptr, so a test can drop it and open the same sale again.
    std::unique_ptr<SaleEditor> open(long long id)
    {
        auto e = std::make_unique<SaleEditor>(*env.ctx);
        e->load();
        EXPECT_TRUE(e->setDBs(id));
        e->activate();
        return e;
    }
};

} // namespace

TEST_F(SaleEditorFixture, LoadingFillsTheStartingValues)
{
    Database prog(dbfile::path(env.dbFolder(), DbFile::Program));
    prog.exec(QStringLiteral("INSERT INTO [Warr_Groups] ([ID], [Caption]) VALUES (4, 'STANDARD'), (5, 'PREFERRED')"));
    // The sale's GroupID is set to 0 below, so the editor takes the group from the Warranty Group
    // setting, matched by caption; PREFERRED gives ID 5.
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Warranty Group"), QStringLiteral("PREFERRED"));
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Tax Rate"), QStringLiteral("6.5"));
    const long long id = addSale(QStringLiteral("[GroupID], [Car_Model], [Warranty ID]"), {0, QStringLiteral("ACCORD"), 77});
    db->exec(QStringLiteral("UPDATE [Deal] SET [GroupID] = 0 WHERE [ID] = ?"), {id});
    // Only add-ons that are selected and not NC are taken off the base price: 1200.50 - 150 for
    // TIRES = 1050.50. FREE is NC and UNTICKED is not selected, so neither counts.
    db->exec(QStringLiteral("INSERT INTO [AddOns] ([ID], [DealID], [GroupID], [Description], [Amount], [Selected], [NC]) "
                            "VALUES (1, ?, 5, 'TIRES', 150, -1, 0), (2, ?, 5, 'FREE', 99, -1, -1), "
                            "(3, ?, 5, 'UNTICKED', 80, 0, 0)"),
             {id, id, id});
    auto e = open(id);
    EXPECT_EQ(e->text(QStringLiteral("GroupID")), QStringLiteral("5"));
    EXPECT_EQ(e->text(QStringLiteral("TaxRate")), QStringLiteral("6.5"));
    EXPECT_EQ(e->modelText(), QStringLiteral("ACCORD"));
    EXPECT_EQ(e->pricedPlanId(), QStringLiteral("77"));
    // At ten-thousandths, 10505000 units is 1050.50.
    EXPECT_EQ(e->warrantyBasePrice(), Currency::fromUnits(10505000));  // 1200.50 - 150
    EXPECT_TRUE(e->groupsVisible());
    EXPECT_TRUE(e->warrantiesTabVisible());
    EXPECT_FALSE(e->changeDateVisible());
    EXPECT_EQ(e->saleDate(), QDate(2026, 12, 12));  // no date yet: today
    EXPECT_TRUE(e->controlsEnabled());
}

// When a cancelled sale is opened, one NOTICE box shows its cancellation date as m/d/yyyy, and "
// ... CANCELLED" is appended to the description. The second round checks that the suffix is not
// appended again once it is there.
TEST_F(SaleEditorFixture, ACancelledSaleNoticesOnceAndMarksItsDescriptionOnce)
{
    const long long id = addSale(QStringLiteral("[Cancelled], [Cancellation Date], [Warranty Desc]"),
                                 {-1, QStringLiteral("2026-11-03"), QStringLiteral("GOLD 36/36")});
    for (int round = 0; round < 2; ++round) {
        // The prompter is cleared each round, so the check sees only the boxes from that opening.
        env.prompter.clear();
        auto e = open(id);
        EXPECT_EQ(env.prompter.messages(), QStringList{QStringLiteral("This warranty was cancelled on : 11/3/2026.")});
        EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message)[0].title, QStringLiteral("NOTICE"));
        EXPECT_EQ(e->description(), QStringLiteral("GOLD 36/36 ... CANCELLED"));
        ASSERT_TRUE(e->close());
    }
    // After two opens and closes, the stored description carries the suffix exactly once.
    EXPECT_EQ(stored(id, QStringLiteral("Warranty Desc")).toString(), QStringLiteral("GOLD 36/36 ... CANCELLED"));
}

// On save, a blank numeric field is stored as 0 rather than NULL, a blank text stays empty, and
// the VIN is stored in upper case. After the save, the sell price shows "0".
TEST_F(SaleEditorFixture, SavingTurnsBlankNumbersIntoZeroAndKeepsBlankTexts)
{
    const long long id = addSale(QStringLiteral("[Car_Miles], [Car_Year]"), {45000, 2019});
    auto e = open(id);
    // When setText refuses a value, it writes the reason into why.
    QString why;
    EXPECT_TRUE(e->setText(QStringLiteral("Warranty Sell"), QString()));
    EXPECT_TRUE(e->setText(QStringLiteral("Car_Miles"), QStringLiteral("  ")));
    EXPECT_TRUE(e->setText(QStringLiteral("Car_Year"), QString()));
    EXPECT_TRUE(e->setText(QStringLiteral("Car_Make"), QString()));
    EXPECT_TRUE(e->setText(QStringLiteral("Car_VIN"), QStringLiteral("1hgcm82633a004352")));
    EXPECT_EQ(e->dbSave(), SaleEditor::SaveResult::Saved);
    EXPECT_EQ(stored(id, QStringLiteral("Warranty Sell")).toDouble(), 0.0);
    EXPECT_FALSE(stored(id, QStringLiteral("Warranty Sell")).isNull());
    EXPECT_EQ(stored(id, QStringLiteral("Car_Miles")).toInt(), 0);
    EXPECT_EQ(stored(id, QStringLiteral("Car_Year")).toInt(), 0);
    EXPECT_EQ(stored(id, QStringLiteral("Car_Make")).toString(), QString());
    EXPECT_EQ(stored(id, QStringLiteral("Car_VIN")).toString(), QStringLiteral("1HGCM82633A004352"));
    EXPECT_EQ(e->text(QStringLiteral("Warranty Sell")), QStringLiteral("0"));

    // Bad input gets a reason and changes nothing.
    const struct {
        const char* field;
        const char* text;
        const char* why;
    } refused[] = {
        {"Car_Miles", "ABC", "Car_Miles takes a number, not 'ABC'."},
        {"Warranty Sell", "12..5", "Warranty Sell takes an amount, not '12..5'."},
        {"Car_CT", "1.5", "Car_CT takes a whole number, not '1.5'."},
        {"Warranty Start", "13/45/2026", "'13/45/2026' is not a date (Warranty Start takes a date such as 12/31/2026)."},
        {"Car_VIN", "1HGCM82633A0043521", "Car_VIN takes at most 17 characters."},
        {"Car_Turbo", "MAYBE", "Car_Turbo takes Yes or No, not 'MAYBE'."},
        {"No Such Field", "1", "The sale has no field named 'No Such Field'."},
        {"ID", "5", "The sale's ID cannot be changed."},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(e->setText(QString::fromUtf8(c.field), QString::fromUtf8(c.text), &why)) << c.field;
        EXPECT_EQ(why, QString::fromUtf8(c.why));
    }
    // None of the refused entries counts as a change.
    EXPECT_FALSE(e->isModified());
    EXPECT_TRUE(e->setText(QStringLiteral("Warranty Start"), QStringLiteral("12/01/2026")));
    // Yes/No text is accepted in any case, and Yes is stored as -1.
    EXPECT_TRUE(e->setText(QStringLiteral("Car_Turbo"), QStringLiteral("yes")));
    EXPECT_EQ(e->dbSave(), SaleEditor::SaveResult::Saved);
    // Dates are stored as yyyy-MM-dd.
    EXPECT_EQ(stored(id, QStringLiteral("Warranty Start")).toString(), QStringLiteral("2026-12-01"));
    EXPECT_EQ(stored(id, QStringLiteral("Car_Turbo")).toInt(), -1);
}

// On close, a certificate made only of spaces is stored as N/A and the model is stored in upper
// case. Switching Show Cost off saves "0" to the settings.
TEST_F(SaleEditorFixture, ClosingStoresNAForABlankCertificateAndTheChosenModel)
{
    const long long id = addSale();
    auto e = open(id);
    EXPECT_TRUE(e->setText(QStringLiteral("Warranty Certificate"), QStringLiteral("  ")));
    e->setModelText(QStringLiteral("civic"));
    e->setShowCost(false);
    ASSERT_TRUE(e->close());
    EXPECT_EQ(stored(id, QStringLiteral("Warranty Certificate")).toString(), QStringLiteral("N/A"));
    EXPECT_EQ(stored(id, QStringLiteral("Car_Model")).toString(), QStringLiteral("CIVIC"));
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("Show Cost")), QStringLiteral("0"));
}

// A sale with Status 1 and a TransID counts as reported. Its controls are disabled, and setText
// and choosePerson are refused with reportedReason. Only the effective date can still change, and
// it is stored on close. The /DEV command line enables the controls again, but the warranties tab
// stays hidden.
TEST_F(SaleEditorFixture, AReportedSaleIsLockedUnlessInDeveloperMode)
{
    const long long id = addSale(QStringLiteral("[Status], [TransID], [Warranty Start]"), {1, 4711, QStringLiteral("2026-10-01")});
    {
        auto e = open(id);
        EXPECT_TRUE(e->isReported());
        EXPECT_FALSE(e->controlsEnabled());
        EXPECT_FALSE(e->repFrameEnabled());
        EXPECT_FALSE(e->warrantiesTabVisible());
        EXPECT_TRUE(e->changeDateVisible());
        QString why;
        EXPECT_FALSE(e->setText(QStringLiteral("Car_Make"), QStringLiteral("FORD"), &why));
        EXPECT_EQ(why, SaleEditor::reportedReason());
        EXPECT_FALSE(e->choosePerson(PeopleIndex::Buyer, 0));
        // Only the sale date may still change.
        env.prompter.queueInput(QStringLiteral("10/15/2026"));
        // changeSaleDate asks for the date through an input box and takes the answer queued just
        // above.
        e->changeSaleDate();
        ASSERT_EQ(env.prompter.records(ScriptedPrompter::Kind::Input).size(), 1u);
        EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Input)[0].text, QStringLiteral("Enter the new effective date?"));
        EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Input)[0].title, QStringLiteral("Change Effective Date"));
        ASSERT_TRUE(e->close());
    }
    EXPECT_EQ(stored(id, QStringLiteral("Warranty Start")).toString(), QStringLiteral("2026-10-15"));
    // The make is unchanged, so the refused setText left nothing to store.
    EXPECT_EQ(stored(id, QStringLiteral("Car_Make")).toString(), QStringLiteral("HONDA"));

    // The command line is set before the editor is opened, since its effect is checked on the
    // newly opened editor.
    env.ctx->commandLine = QStringLiteral("/DEV");
    auto dev = open(id);
    EXPECT_TRUE(dev->controlsEnabled());
    EXPECT_TRUE(dev->setText(QStringLiteral("Car_Make"), QStringLiteral("FORD")));
    EXPECT_FALSE(dev->warrantiesTabVisible());
}

// Locking the representative disables the rep frame at once, without asking for anything.
// Unlocking asks the host for the password; a wrong one keeps the lock and blocks choosing a
// representative. The lock is stored in Opt20 as "1", comes back when the sale is opened again,
// and the right password then lifts it.
TEST_F(SaleEditorFixture, LockRepNeedsThePasswordToOpenAgain)
{
    const long long id = addSale();
    auto e = open(id);
    EXPECT_TRUE(e->repFrameEnabled());
    e->setLockRep(true);
    EXPECT_TRUE(e->lockRep());
    EXPECT_FALSE(e->repFrameEnabled());
    host.password = false;
    e->setLockRep(false);
    // One check so far: turning the lock on asked for no password.
    EXPECT_EQ(host.passwordAsked, 1);
    EXPECT_TRUE(e->lockRep());
    EXPECT_FALSE(e->repFrameEnabled());
    EXPECT_FALSE(e->choosePerson(PeopleIndex::Representative, 0));
    ASSERT_TRUE(e->close());
    EXPECT_EQ(stored(id, QStringLiteral("Opt20")).toString(), QStringLiteral("1"));

    auto again = open(id);
    EXPECT_FALSE(again->repFrameEnabled());
    host.password = true;
    again->setLockRep(false);
    EXPECT_FALSE(again->lockRep());
    EXPECT_TRUE(again->repFrameEnabled());
}

// The buyer combo lists Customers sorted by last name, and choosePerson refuses an ID that does
// not exist. When the combo is left, the buyer's ID and last name are stored, and so is the
// default sale date.
TEST_F(SaleEditorFixture, PeopleCombosStoreTheChoiceAndTheBuyersName)
{
    db->exec(QStringLiteral("INSERT INTO [Customers] ([Last Name], [First Name]) VALUES ('ZED', 'A'), ('O''BRIEN', 'PAT')"));
    const long long obrien = db->lastInsertId();
    db->exec(QStringLiteral("INSERT INTO [Employee] ([Last], [First]) VALUES ('RIVERA', 'JO')"));
    const long long rep = db->lastInsertId();
    const long long id = addSale();
    auto e = open(id);

    const auto buyers = e->peopleRows(PeopleIndex::Buyer);
    ASSERT_EQ(buyers.size(), 2u);
    EXPECT_EQ(buyers[0].columns.value(0), QStringLiteral("O'BRIEN"));  // by last name
    EXPECT_EQ(buyers[0].columns.value(1), QStringLiteral("PAT"));

    // With no buyer chosen, the options menu offers no edit.
    EXPECT_FALSE(e->cmdAction(PeopleIndex::Buyer).edit);
    ASSERT_TRUE(e->choosePerson(PeopleIndex::Buyer, obrien));
    EXPECT_FALSE(e->choosePerson(PeopleIndex::Buyer, 999));
    e->personLeft(PeopleIndex::Buyer, e->personText(PeopleIndex::Buyer));
    EXPECT_EQ(stored(id, QStringLiteral("Buyer ID")).toLongLong(), obrien);
    EXPECT_EQ(stored(id, QStringLiteral("Buyer Last Name")).toString(), QStringLiteral("O'BRIEN"));
    EXPECT_EQ(stored(id, QStringLiteral("Warranty Start")).toString(), QStringLiteral("2026-12-12"));

    ASSERT_TRUE(e->choosePerson(PeopleIndex::Representative, rep));
    // cmdAction returns the menu for the given combo. The add, edit and remove that follow act on
    // the combo last passed to it.
    SaleEditor::OptionsMenu menu = e->cmdAction(PeopleIndex::Representative);
    EXPECT_TRUE(menu.edit);
    EXPECT_TRUE(menu.remove);
    // Choosing a representative is stored at once, without a call to personLeft.
    EXPECT_EQ(stored(id, QStringLiteral("Rep ID")).toLongLong(), rep);
    e->removeRecord();
    // After removal, the combo shows NONE and holds ID 0.
    EXPECT_EQ(e->personText(PeopleIndex::Representative), QStringLiteral("NONE"));
    EXPECT_EQ(e->personId(PeopleIndex::Representative), 0);

    // A combo left blank stores 0.
    e->personLeft(PeopleIndex::Buyer, QStringLiteral(" "));
    EXPECT_EQ(stored(id, QStringLiteral("Buyer ID")).toLongLong(), 0);
    EXPECT_EQ(stored(id, QStringLiteral("Buyer Last Name")).toString(), QString());
}

TEST_F(SaleEditorFixture, AddingABuyerThroughTheCompactDialogPutsItIntoTheSale)
{
    const long long id = addSale();
    auto e = open(id);
    // host.person scripts the PersonEditor dialog. addNewRecord opens it with the Add caption, the
    // names typed in lower case are stored in upper case, and the new customer becomes the buyer.
    host.person = [](people::PersonEditor& p) {
        EXPECT_EQ(p.caption(), QStringLiteral("Add New Customer Record"));
        p.setValue(QStringLiteral("Last Name"), QStringLiteral("nguyen"));
        p.setValue(QStringLiteral("First Name"), QStringLiteral("lan"));
        return p.done();
    };
    e->cmdAction(PeopleIndex::Buyer);
    e->addNewRecord();
    EXPECT_EQ(e->personText(PeopleIndex::Buyer), QStringLiteral("NGUYEN"));
    const long long customer = e->personId(PeopleIndex::Buyer);
    EXPECT_GT(customer, 0);
    ASSERT_TRUE(e->close());
    EXPECT_EQ(stored(id, QStringLiteral("Buyer ID")).toLongLong(), customer);
    EXPECT_EQ(stored(id, QStringLiteral("Buyer Last Name")).toString(), QStringLiteral("NGUYEN"));

    // Editing changes the name the combo shows.
    auto again = open(id);
    // Editing keeps the customer's ID and updates the name that the combo shows.
    host.person = [](people::PersonEditor& p) {
        EXPECT_EQ(p.caption(), QStringLiteral("Edit Customer Record"));
        p.setValue(QStringLiteral("Last Name"), QStringLiteral("NGUYEN-TRAN"));
        return p.done();
    };
    again->cmdAction(PeopleIndex::Buyer);
    again->editRecord();
    EXPECT_EQ(again->personText(PeopleIndex::Buyer), QStringLiteral("NGUYEN-TRAN"));
    EXPECT_EQ(again->personId(PeopleIndex::Buyer), customer);
}

// The editor's connection waits only the short busy timeout for the lock held by the other
// connection. close then shows a Retry/Cancel box that names the sale and says it is in use
// elsewhere. Cancel keeps the typed change in the editor. Once the lock is released, a second
// close stores the change.
TEST_F(SaleEditorFixture, AFailedSaveSaysSoAndKeepsTheChanges)
{
    const long long id = addSale();
    auto e = open(id);
    ASSERT_TRUE(e->setText(QStringLiteral("Car_Make"), QStringLiteral("TOYOTA")));
    // Another copy holds the write lock; this copy's wait is short for the test.
    Database::setBusyTimeout(200);
    Database other(dbfile::path(env.dbFolder(), DbFile::Sales));
    other.exec(QStringLiteral("BEGIN IMMEDIATE"));
    e = nullptr;  // a fresh editor connection takes the short wait
    e = open(id);
    ASSERT_TRUE(e->setText(QStringLiteral("Car_Make"), QStringLiteral("TOYOTA")));
    env.prompter.clear();
    EXPECT_FALSE(e->close());  // no answer queued: Cancel
    const auto boxes = env.prompter.records(ScriptedPrompter::Kind::Message);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Your changes to sale #%1 could not be saved.").arg(id)));
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("in use by another copy of the program")));
    EXPECT_EQ(boxes[0].buttons, MsgButtons::RetryCancel);
    EXPECT_EQ(e->text(QStringLiteral("Car_Make")), QStringLiteral("TOYOTA"));
    // ROLLBACK releases the write lock. The stored make is still the old one, so the cancelled
    // save wrote nothing.
    other.exec(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(stored(id, QStringLiteral("Car_Make")).toString(), QStringLiteral("HONDA"));

    // Once the other copy is done, closing stores the changes.
    EXPECT_TRUE(e->close());
    EXPECT_EQ(stored(id, QStringLiteral("Car_Make")).toString(), QStringLiteral("TOYOTA"));
}

// Another connection changes the sale after the editor loaded it. If the editor has its own
// changes, dbSave asks first. No drops the editor's changes and reloads the other version, giving
// Discarded. Yes writes the editor's whole record, which also puts back the make it loaded.
TEST_F(SaleEditorFixture, AnotherCopysSaveIsNotOverwrittenSilently)
{
    const long long id = addSale(QStringLiteral("[Car_Miles]"), {10000});
    for (const MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
        // Each round starts from the same stored values.
        db->exec(QStringLiteral("UPDATE [Deal] SET [Car_Make] = 'HONDA', [Car_Miles] = 10000 WHERE [ID] = ?"), {id});
        auto e = open(id);
        ASSERT_TRUE(e->setText(QStringLiteral("Car_Miles"), QStringLiteral("52000")));
        db->exec(QStringLiteral("UPDATE [Deal] SET [Car_Make] = 'ACURA' WHERE [ID] = ?"), {id});
        env.prompter.clear();
        env.prompter.queueMessageAnswer(answer);
        const SaleEditor::SaveResult r = e->dbSave();
        ASSERT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message).size(), 1u);
        EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message)[0].title,
                  QStringLiteral("Sale Changed by Another User"));
        if (answer == MsgAnswer::No) {
            // The change made here is dropped, and that is no save.
            EXPECT_EQ(r, SaleEditor::SaveResult::Discarded);
            EXPECT_EQ(e->saveStatus(), QStringLiteral("Sale %1 not saved: changed by another copy").arg(id));
            EXPECT_EQ(stored(id, QStringLiteral("Car_Miles")).toInt(), 10000);
            EXPECT_EQ(e->text(QStringLiteral("Car_Make")), QStringLiteral("ACURA"));
            EXPECT_EQ(e->text(QStringLiteral("Car_Miles")), QStringLiteral("10000"));
        } else {
            EXPECT_EQ(r, SaleEditor::SaveResult::Saved);
            EXPECT_EQ(stored(id, QStringLiteral("Car_Miles")).toInt(), 52000);
            EXPECT_EQ(stored(id, QStringLiteral("Car_Make")).toString(), QStringLiteral("HONDA"));
        }
    }

    // Without changes here, their save is simply taken over; a deleted sale is said so.
    auto e = open(id);
    db->exec(QStringLiteral("UPDATE [Deal] SET [Car_Make] = 'LEXUS' WHERE [ID] = ?"), {id});
    env.prompter.clear();
    EXPECT_EQ(e->dbSave(), SaleEditor::SaveResult::Reloaded);
    EXPECT_TRUE(env.prompter.messages().isEmpty());
    EXPECT_EQ(e->text(QStringLiteral("Car_Make")), QStringLiteral("LEXUS"));
    db->exec(QStringLiteral("DELETE FROM [Deal] WHERE [ID] = ?"), {id});
    ASSERT_TRUE(e->setText(QStringLiteral("Car_Miles"), QStringLiteral("1")));
    EXPECT_EQ(e->dbSave(), SaleEditor::SaveResult::Deleted);
    EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message).back().title, QStringLiteral("Sale Deleted"));
    // The count of 0 shows the deleted sale was not written back.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM [Deal]")).toInt(), 0);
}

// The Program database holds the add-on master list. When it cannot be read, loadProblems says so.
// Edits are still saved, but Option_String and Opt01 keep their stored values instead of being
// rebuilt from add-on rows that could not be read.
TEST_F(SaleEditorFixture, AddOnsThatCannotBeReadLeaveTheStoredChoices)
{
    const long long id = addSale(QStringLiteral("[Option_String], [Opt01]"), {QStringLiteral("TIRES - "), QStringLiteral("-1")});
    db->exec(QStringLiteral("INSERT INTO [AddOns] ([ID], [DealID], [GroupID], [Description], [Amount], [Selected], [NC]) "
                            "VALUES (1, ?, 1, 'TIRES', 150, -1, 0)"),
             {id});
    // The program database (the add-on master list) is damaged.
    {
        QFile program(dbfile::path(env.dbFolder(), DbFile::Program));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Overwriting the file with plain text leaves it unreadable as a database.
        program.write("not a database\n");
    }
    // This editor is made by hand, calling load and setDBs but not activate.
    SaleEditor e(*env.ctx);
    e.load();
    ASSERT_TRUE(e.setDBs(id));
    EXPECT_EQ(e.loadProblems(), QStringList{QStringLiteral("its add-ons could not be read")});
    ASSERT_TRUE(e.setText(QStringLiteral("Car_Make"), QStringLiteral("ford")));
    EXPECT_TRUE(e.close());
    // The change is stored; the choices the rows could not confirm are not wiped.
    EXPECT_EQ(stored(id, QStringLiteral("Car_Make")).toString(), QStringLiteral("FORD"));
    EXPECT_EQ(stored(id, QStringLiteral("Option_String")).toString(), QStringLiteral("TIRES - "));
    EXPECT_EQ(stored(id, QStringLiteral("Opt01")).toString(), QStringLiteral("-1"));
}

// With no answer queued, close takes the answer that drops the change. It returns false, and
// saveStatus and notSavedReason say why. The next close finds nothing to store, returns Unchanged
// and clears the status.
TEST_F(SaleEditorFixture, CloseAfterAnotherCopysChangeKeepsTheirVersionAndSaysSo)
{
    const long long id = addSale(QStringLiteral("[Car_Miles]"), {10000});
    auto e = open(id);
    ASSERT_TRUE(e->setText(QStringLiteral("Car_Miles"), QStringLiteral("52000")));
    // A second connection (another copy) changes the same sale after the load.
    {
        Database other(dbfile::path(env.dbFolder(), DbFile::Sales));
        other.exec(QStringLiteral("UPDATE [Deal] SET [Car_Make] = 'ACURA' WHERE [ID] = ?"), {id});
    }
    env.prompter.clear();
    EXPECT_FALSE(e->close()) << "the cautious answer drops the change: the editor stays";
    EXPECT_EQ(e->lastSaveResult(), SaleEditor::SaveResult::Discarded);
    EXPECT_EQ(e->notSavedReason(), QStringLiteral("changed by another copy"));
    EXPECT_EQ(e->saveStatus(), QStringLiteral("Sale %1 not saved: changed by another copy").arg(id));
    EXPECT_EQ(stored(id, QStringLiteral("Car_Miles")).toInt(), 10000);
    EXPECT_EQ(e->text(QStringLiteral("Car_Make")), QStringLiteral("ACURA"));
    // Closing again: nothing left to store.
    EXPECT_TRUE(e->close());
    EXPECT_EQ(e->lastSaveResult(), SaleEditor::SaveResult::Unchanged);
    EXPECT_TRUE(e->saveStatus().isEmpty());
}

// The OrgType of the single Finance Company row decides which frames are shown. Dealer hides the
// dealer frame, Lender hides both the lienholder and the dealer frames, and Auction hides the
// lienholder frame. Any other type shows them all, and the buyer and representative frames are
// always shown.
TEST_F(SaleEditorFixture, OrganizationTypeHidesPeopleFrames)
{
    const long long id = addSale();
    const struct {
        const char* type;
        bool lien;
        bool dealer;
    } cases[] = {{"Dealer", true, false}, {"Lender", false, false}, {"Auction", false, true}, {"Other", true, true}};
    for (const auto& c : cases) {
        // Emptying the table first leaves just one company row for the editor to read.
        db->exec(QStringLiteral("DELETE FROM [Finance Company]"));
        db->exec(QStringLiteral("INSERT INTO [Finance Company] ([OrgType]) VALUES (?)"), {QString::fromLatin1(c.type)});
        auto e = open(id);
        EXPECT_TRUE(e->frameVisible(PeopleIndex::Buyer));
        EXPECT_TRUE(e->frameVisible(PeopleIndex::Representative));
        EXPECT_EQ(e->frameVisible(PeopleIndex::Lienholder), c.lien) << c.type;
        EXPECT_EQ(e->frameVisible(PeopleIndex::Dealer), c.dealer) << c.type;
    }
}

// enterTarget(position, tab, org, yearKnown) is static. From position 1 on tab 0, Enter goes to 4
// for Lender, 3 for Auction and 2 for Dealer. From 2, it goes to 4 for Dealer and to 3 otherwise.
// From 5, it goes to 9 when the year is known and to 6 otherwise. Position 10 wraps to 0, and on
// tab 1, 13 goes to 11 and 11 goes to 12.
TEST(SaleEditorKeys, EnterMovesByTabPosition)
{
    const struct {
        int position;
        int tab;
        const char* org;
        bool yearKnown;
        int target;
    } cases[] = {
        {0, 0, "", false, 1},          {1, 0, "Lender", false, 4},  {1, 0, "Auction", false, 3},
        {2, 0, "Dealer", false, 4},    {2, 0, "", false, 3},        {5, 0, "", true, 9},
        {5, 0, "", false, 6},          {10, 0, "", false, 0},       {13, 1, "", false, 11},
        {11, 1, "", false, 12},        {1, 0, "Dealer", false, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaleEditor::enterTarget(c.position, c.tab, QString::fromLatin1(c.org), c.yearKnown), c.target)
            << c.position << " " << c.org;
}

TEST_F(SaleEditorFixture, ClearAndOdometerAndDates)
{
    const long long id = addSale(QStringLiteral("[Car_VIN], [Car_Miles], [Car_Class]"),
                                 {QStringLiteral("1HGCM82633A004352"), 1234, QStringLiteral("3")});
    auto e = open(id);
    const struct {
        const char* typed;
        const char* shown;
    } odometer[] = {{"45,000", "45000"}, {"007", "7"}, {"12.7", "13"}, {"0", ""}};
    // odometerLeft tidies the mileage: commas are dropped, leading zeros go, 12.7 rounds to 13,
    // and 0 is shown as blank.
    for (const auto& c : odometer) {
        ASSERT_TRUE(e->setText(QStringLiteral("Car_Miles"), QString::fromLatin1(c.typed)));
        e->odometerLeft();
        EXPECT_EQ(e->text(QStringLiteral("Car_Miles")), QString::fromLatin1(c.shown)) << c.typed;
    }
    // clearVehicle blanks the VIN and sets the class back to "0".
    e->clearVehicle();
    EXPECT_EQ(e->text(QStringLiteral("Car_VIN")), QString());
    EXPECT_EQ(e->text(QStringLiteral("Car_Class")), QStringLiteral("0"));
    // A date that is not a date, or the same date, changes nothing.
    env.prompter.queueInput(QStringLiteral("soon"));
    e->changeSaleDate();
    // Input that is not a date leaves the sale date blank.
    EXPECT_TRUE(e->text(QStringLiteral("Warranty Start")).isEmpty());
    env.prompter.queueInput(QStringLiteral("1/5/2027"));
    e->changeSaleDate();
    EXPECT_EQ(e->saleDate(), QDate(2027, 1, 5));
    ASSERT_TRUE(e->close());
    // The odometer shown blank after the 0 entry is stored as 0.
    EXPECT_EQ(stored(id, QStringLiteral("Car_Miles")).toInt(), 0);
    EXPECT_EQ(stored(id, QStringLiteral("Warranty Start")).toString(), QStringLiteral("2027-01-05"));
}
