/*
 * Exercises the sale editor window against a real sales database that each test builds fresh in
 * its own folder. The tests check how a stored sale is shown, how typed edits are normalized and
 * written back only when the window closes, and how a held write lock or a change saved through a
 * second connection is reported. They also cover read failures, locking of reported sales and of
 * the representative, Enter navigation and the people combos' options menu. Each test seeds rows
 * through the fixture helpers, builds a SaleEditorWindow over env.ctx and shows it with
 * showActive. It then finds child widgets by object name and reads columns back with stored(). The
 * scripted host answers password prompts and person editors, and the prompter records message
 * boxes and supplies queued input, so no dialog is clicked by hand.
 */
#include "common/WindowHost.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "people/PersonEditor.h"
#include "sales/ui/SaleEditorWindow.h"
#include "support/ScriptedHost.h"
#include "support/TestEnv.h"
#include "support/WindowTesting.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::sales;
using test::TestEnv;
using test::child;
using test::showActive;
using Host = test::ScriptedHost;

namespace {

struct SaleEditorWindowFixture : ::testing::Test {
    // Provides the database folder, the context passed to every window and the prompter the tests
    // inspect; as the first member it is built first and destroyed last, after db.
    TestEnv env;
    // Installed as env.ctx->windows in SetUp; tests set its password and person members to script
    // answers and read passwordAsked to count prompts.
    Host host;
    // The fixture's own connection to the sales file, used to seed rows and to read back what a
    // window stored; it cannot open until SetUp has created the files.
    std::unique_ptr<Database> db;

    void SetUp() override
    {
        // The files must exist before db opens them, and the host must be in the context before
        // any window is built.
        createDatabaseFiles(env.dbFolder());
        env.ctx->windows = &host;
        db = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Sales));
    }
    // Resets the busy timeout, which one test lowers to 200 ms with a static setter that would
    // otherwise carry the short wait into later tests.
    void TearDown() override { Database::setBusyTimeout(Database::BusyTimeoutMs); }
    // Builds a parameterised INSERT. For example, table Employee with fields {Last, First} gives
    // "INSERT INTO [Employee] ([Last], [First]) VALUES (?, ?)", with the values bound in order, so
    // fields and values must have the same count. It returns the new row's id from this
    // connection.
    long long insert(const QString& table, const QStringList& fields, const QVariantList& values)
    {
        // One placeholder per field keeps the values bound rather than spliced into the SQL text.
        QStringList marks;
        for (qsizetype i = 0; i < fields.size(); ++i)
            marks << QStringLiteral("?");
        db->exec(QStringLiteral("INSERT INTO [%1] ([%2]) VALUES (%3)")
                     .arg(table, fields.join(QStringLiteral("], [")), marks.join(QStringLiteral(", "))),
                 values);
        return db->lastInsertId();
    }
    // Every sale starts with make HONDA and year 2019, and any extra fields follow those two, so a
    // test that needs another year updates the row afterwards.
    long long addSale(const QStringList& fields = {}, const QVariantList& values = {})
    {
        return insert(QStringLiteral("Deal"), QStringList{QStringLiteral("Car_Make"), QStringLiteral("Car_Year")} + fields,
                      QVariantList{QStringLiteral("HONDA"), 2019} + values);
    }
    QVariant stored(long long id, const QString& field)
    {
        // The column name is spliced in brackets, while the id is bound; a missing row or a null
        // column comes back as an invalid QVariant.
        return db->scalar(QStringLiteral("SELECT [%1] FROM [Deal] WHERE [ID] = ?").arg(field), {id});
    }
    void setOrgType(const QString& type)
    {
        // Deleting first leaves exactly one finance company row, so the OrgType a window sees is
        // always the one given, including the empty string.
        db->exec(QStringLiteral("DELETE FROM [Finance Company]"));
        db->exec(QStringLiteral("INSERT INTO [Finance Company] ([OrgType]) VALUES (?)"), {type});
    }
};

void pick(QComboBox* combo, int row)
{
    // Qt emits activated only for user interaction, not for setCurrentIndex, so it is emitted by
    // hand here to look like a user choosing the row.
    combo->setCurrentIndex(row);
    Q_EMIT combo->activated(row);
}

} // namespace

TEST_F(SaleEditorWindowFixture, ShowsTheStoredSale)
{
    const long long buyer = insert(QStringLiteral("Customers"), {QStringLiteral("Last Name"), QStringLiteral("First Name"),
                                                                 QStringLiteral("Home Phone")},
                                   {QStringLiteral("O'BRIEN"), QStringLiteral("PAT"), QStringLiteral("(217) 555-0142")});
    const long long rep = insert(QStringLiteral("Employee"), {QStringLiteral("Last"), QStringLiteral("First")},
                                 {QStringLiteral("RIVERA"), QStringLiteral("JO")});
    // The assertions below expect Status 1 to show as optFinalized, Car_Drive 1 as "4WD/AWD",
    // Car_CT 0 as "CAR" and Car_Turbo -1 to check chkTurbo.
    const long long id = addSale(
        {QStringLiteral("Buyer ID"), QStringLiteral("Rep ID"), QStringLiteral("Warranty Certificate"),
         QStringLiteral("Status"), QStringLiteral("Car_VIN"), QStringLiteral("Car_Miles"), QStringLiteral("Car_Model"),
         QStringLiteral("Car_Drive"), QStringLiteral("Car_CT"), QStringLiteral("Car_Turbo"), QStringLiteral("Warranty Start"),
         QStringLiteral("Warranty Sell"), QStringLiteral("Warranty Desc"), QStringLiteral("Car_Class"),
         QStringLiteral("ClassOverride"), QStringLiteral("Warranty Catagory")},
        {buyer, rep, QStringLiteral("C-1001"), 1, QStringLiteral("1HGCM82633A004352"), 45000, QStringLiteral("ACCORD"), 1,
         0, -1, QStringLiteral("2026-11-03"), 1200.5, QStringLiteral("GOLD 36/36"), QStringLiteral("3"), 1,
         QStringLiteral("CLASSIC")});

    SaleEditorWindow w(*env.ctx, id);
    // ASSERT stops the test here, because a sale that failed to load would make every later widget
    // check meaningless.
    ASSERT_TRUE(w.isLoaded());
    showActive(w);
    EXPECT_EQ(w.objectName(), QStringLiteral("frmQuote_Edit1"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Sales Editor"));
    EXPECT_EQ(child<QLabel>(w, QStringLiteral("labHeader"))->text(), QStringLiteral(" Sales Editor"));
    EXPECT_EQ(child<QLabel>(w, QStringLiteral("labID"))->text(), QString::number(id));
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("txtWCertificate"))->text(), QStringLiteral("C-1001"));
    EXPECT_TRUE(child<QLineEdit>(w, QStringLiteral("txtWCertificate"))->isReadOnly());  // numbers come from the pool
    EXPECT_TRUE(child<QRadioButton>(w, QStringLiteral("optFinalized"))->isChecked());
    EXPECT_FALSE(child<QRadioButton>(w, QStringLiteral("optPending"))->isChecked());

    // dbcDealIDs0 holds the buyer and dbcDealIDs1 the representative; dbcDealIDs2 has no link in
    // this sale, so it shows no row. Each combo displays the first of its model's columns.
    auto* buyerCombo = child<QComboBox>(w, QStringLiteral("dbcDealIDs0"));
    EXPECT_EQ(buyerCombo->currentText(), QStringLiteral("O'BRIEN"));
    EXPECT_EQ(buyerCombo->model()->columnCount(), 3);  // last name, first name, home phone
    EXPECT_EQ(buyerCombo->model()->index(0, 2).data().toString(), QStringLiteral("(217) 555-0142"));
    EXPECT_EQ(child<QComboBox>(w, QStringLiteral("dbcDealIDs1"))->currentText(), QStringLiteral("RIVERA"));
    EXPECT_EQ(child<QComboBox>(w, QStringLiteral("dbcDealIDs2"))->currentIndex(), -1);
    EXPECT_EQ(w.focusWidget(), buyerCombo);

    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("txtVin"))->text(), QStringLiteral("1HGCM82633A004352"));
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("txtVin"))->maxLength(), 17);
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("txtOdometer"))->text(), QStringLiteral("45000"));
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("txtYear"))->text(), QStringLiteral("2019"));
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("txtMake"))->text(), QStringLiteral("HONDA"));
    EXPECT_EQ(child<QComboBox>(w, QStringLiteral("cboDrive"))->currentText(), QStringLiteral("4WD/AWD"));
    EXPECT_EQ(child<QComboBox>(w, QStringLiteral("cboType"))->currentText(), QStringLiteral("CAR"));
    EXPECT_EQ(child<QComboBox>(w, QStringLiteral("cboModel"))->currentText(), QStringLiteral("ACCORD"));
    EXPECT_TRUE(child<QCheckBox>(w, QStringLiteral("chkTurbo"))->isChecked());
    EXPECT_FALSE(child<QCheckBox>(w, QStringLiteral("chkDiesel"))->isChecked());
    EXPECT_FALSE(child<QGroupBox>(w, QStringLiteral("fraGroups"))->isVisible());  // fewer than two groups
    // cmdDate stays hidden for a sale without a TransID; the reported-sale test below expects it
    // to be shown.
    EXPECT_FALSE(child<QPushButton>(w, QStringLiteral("cmdDate"))->isVisible());

    // Tab 1 holds the warranty inputs checked next; a reported sale hides it.
    EXPECT_TRUE(child<QTabWidget>(w, QStringLiteral("tabSales"))->isTabVisible(1));
    EXPECT_EQ(child<QComboBox>(w, QStringLiteral("cboCat"))->currentText(), QStringLiteral("CLASSIC"));
    EXPECT_EQ(child<QDateEdit>(w, QStringLiteral("dteStart"))->date(), QDate(2026, 11, 3));
    EXPECT_EQ(child<QDateEdit>(w, QStringLiteral("dteStart"))->displayFormat(), QStringLiteral("MM/dd/yyyy"));
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("txtWarrPrice"))->text(), QStringLiteral("1200.5"));
    EXPECT_EQ(child<QLabel>(w, QStringLiteral("labWClass"))->text(), QStringLiteral("3"));
    EXPECT_FALSE(child<QLabel>(w, QStringLiteral("labMClass"))->isHidden());  // a class chosen by hand
    EXPECT_EQ(child<QLabel>(w, QStringLiteral("labDesc"))->text(), QStringLiteral("GOLD 36/36"));

    // A sale that is not there leaves nothing to edit.
    SaleEditorWindow missing(*env.ctx, id + 100);
    // Only one Deal row was inserted, so id + 100 matches nothing.
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_FALSE(child<QLineEdit>(missing, QStringLiteral("txtMake"))->isEnabled());
    // With nothing loaded there is nothing to store, so closing succeeds.
    EXPECT_TRUE(missing.close());
}

TEST_F(SaleEditorWindowFixture, TypedTextIsUpperCasedAndStoredWhenTheWindowCloses)
{
    const long long id = addSale({QStringLiteral("Car_VIN"), QStringLiteral("Car_Miles")},
                                 {QStringLiteral("1HGCM82633A004352"), 45000});
    {
        // The window lives in an inner block so that it is destroyed before the stored values are
        // read after it.
        SaleEditorWindow w(*env.ctx, id);
        showActive(w);
        // Without a decoder the sale's load says that it is off.
        EXPECT_EQ(env.prompter.messages(),
                  QStringList{QStringLiteral("The VIN Decoder has been deactivated! To turn it back on you must go "
                                             "to the Preferences screen.")});
        // Clearing the prompter means the message count below covers only the boxes raised by the
        // edits.
        env.prompter.clear();
        auto* make = child<QLineEdit>(w, QStringLiteral("txtMake"));
        make->setFocus();
        make->selectAll();
        // The field upper-cases each typed character, so "toyota" reads back as "TOYOTA".
        QTest::keyClicks(make, QStringLiteral("toyota"));
        EXPECT_EQ(make->text(), QStringLiteral("TOYOTA"));

        // A text its field cannot take is explained and the stored one comes back.
        auto* odometer = child<QLineEdit>(w, QStringLiteral("txtOdometer"));
        odometer->setFocus();
        odometer->selectAll();
        QTest::keyClicks(odometer, QStringLiteral("12x"));
        // Moving the focus away is what triggers the check; the rejected text is quoted
        // upper-cased, and the box takes the window title as its title.
        make->setFocus();
        const auto boxes = env.prompter.records(ScriptedPrompter::Kind::Message);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QStringLiteral("Car_Miles takes a number, not '12X'."));
        EXPECT_EQ(boxes[0].title, QStringLiteral("Sales Editor"));
        EXPECT_EQ(odometer->text(), QStringLiteral("45000"));

        // Leaving the odometer drops separators and leading zeros.
        odometer->setFocus();
        odometer->selectAll();
        QTest::keyClicks(odometer, QStringLiteral("052,300"));
        make->setFocus();
        EXPECT_EQ(odometer->text(), QStringLiteral("52300"));

        // "&Clear" by its accelerator empties the vehicle and puts the focus into the VIN.
        QTest::keyClick(&w, Qt::Key_C, Qt::AltModifier);
        TRY_EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("txtVin"))->text(), QString());
        TRY_EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(child<QLineEdit>(w, QStringLiteral("txtVin"))));

        EXPECT_EQ(stored(id, QStringLiteral("Car_Make")).toString(), QStringLiteral("HONDA"));  // not before closing
        EXPECT_TRUE(w.close());
    }
    // Closing the window wrote all three edits: the typed make, and the VIN and miles emptied by
    // Clear.
    EXPECT_EQ(stored(id, QStringLiteral("Car_Make")).toString(), QStringLiteral("TOYOTA"));
    EXPECT_EQ(stored(id, QStringLiteral("Car_VIN")).toString(), QString());
    // toInt gives 0 for both a stored zero and a null, so this holds either way.
    EXPECT_EQ(stored(id, QStringLiteral("Car_Miles")).toInt(), 0);
}

TEST_F(SaleEditorWindowFixture, AWindowWhoseSaleCannotBeStoredStaysOpenWithTheChanges)
{
    const long long id = addSale();
    // Another copy holds the write lock; this window's wait is short for the test.
    Database::setBusyTimeout(200);
    SaleEditorWindow w(*env.ctx, id);
    showActive(w);
    auto* make = child<QLineEdit>(w, QStringLiteral("txtMake"));
    make->setFocus();
    make->selectAll();
    QTest::keyClicks(make, QStringLiteral("acura"));
    // A second connection on the same file. SQLite's BEGIN IMMEDIATE takes the write lock, so the
    // window's save waits out the 200 ms timeout and fails.
    Database other(dbfile::path(env.dbFolder(), DbFile::Sales));
    other.exec(QStringLiteral("BEGIN IMMEDIATE"));
    EXPECT_FALSE(w.close());  // no answer queued: Cancel
    EXPECT_TRUE(w.isVisible());
    // The failure is reported in a box titled "Sale Not Saved" and not silently dropped.
    EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message).back().title, QStringLiteral("Sale Not Saved"));
    // The typed change is kept in the field, so nothing is lost while the lock is held.
    EXPECT_EQ(make->text(), QStringLiteral("ACURA"));
    // Once the lock is released, the same window saves the kept change on the next close.
    other.exec(QStringLiteral("ROLLBACK"));

    EXPECT_TRUE(w.close());
    EXPECT_EQ(stored(id, QStringLiteral("Car_Make")).toString(), QStringLiteral("ACURA"));
}

TEST_F(SaleEditorWindowFixture, AChangeDroppedForAnotherCopysVersionIsNeverShownAsSaved)
{
    const long long id = addSale({QStringLiteral("Car_Miles")}, {10000});
    SaleEditorWindow w(*env.ctx, id);
    showActive(w);
    auto* status = child<QLabel>(w, QStringLiteral("labSaveStatus"));
    // The status label is hidden until a save has failed.
    EXPECT_FALSE(status->isVisible());
    auto* make = child<QLineEdit>(w, QStringLiteral("txtMake"));
    make->setFocus();
    make->selectAll();
    QTest::keyClicks(make, QStringLiteral("acura"));
    // Another copy saves the same sale after this window loaded it (its own connection).
    {
        // The inner block closes this connection after its update, so it holds no lock when the
        // window later saves.
        Database other(dbfile::path(env.dbFolder(), DbFile::Sales));
        other.exec(QStringLiteral("UPDATE [Deal] SET [Car_Year] = 2021 WHERE [ID] = ?"), {id});
    }
    // Cleared so that front() below is the conflict box and not any earlier message.
    env.prompter.clear();
    // Nobody answers the conflict box: No, the cautious answer, drops this change.
    EXPECT_FALSE(w.close());
    ASSERT_FALSE(env.prompter.records(ScriptedPrompter::Kind::Message).empty());
    EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message).front().title,
              QStringLiteral("Sale Changed by Another User"));
    // The window stays with the sale as it is stored, and says the change was not saved.
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), QStringLiteral("Sale %1 not saved: changed by another copy").arg(id));
    // Guards against a wording that would read as a successful save.
    EXPECT_FALSE(status->text().contains(QLatin1String(" saved.")));
    // The window reloaded the stored row: the typed make is gone and the other copy's year is
    // shown.
    EXPECT_EQ(make->text(), QStringLiteral("HONDA"));
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("txtYear"))->text(), QStringLiteral("2021"));
    EXPECT_EQ(stored(id, QStringLiteral("Car_Make")).toString(), QStringLiteral("HONDA"));
    EXPECT_EQ(stored(id, QStringLiteral("Car_Year")).toInt(), 2021);

    // A change saved afterwards clears the status; then the window closes.
    make->setFocus();
    make->selectAll();
    QTest::keyClicks(make, QStringLiteral("lexus"));
    EXPECT_TRUE(w.close());
    EXPECT_EQ(stored(id, QStringLiteral("Car_Make")).toString(), QStringLiteral("LEXUS"));
    // A later successful save leaves the editor's save status empty.
    EXPECT_TRUE(w.editor().saveStatus().isEmpty());
}

TEST_F(SaleEditorWindowFixture, ASaleThatCannotBeReadCompletelyIsSaidSo)
{
    const long long id = addSale();
    // The program database (add-ons, groups) is a text file now.
    {
        QFile program(dbfile::path(env.dbFolder(), DbFile::Program));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Overwriting the program database with plain text makes every read from it fail, while
        // the sale row itself still comes from the sales file.
        program.write("not a database\n");
    }
    env.prompter.clear();
    SaleEditorWindow w(*env.ctx, id);
    // The sale still loads, because its own row is readable.
    ASSERT_TRUE(w.isLoaded());
    // One box for the sale, one for the group list: each an error box, none silent.
    QStringList texts;
    for (const auto& box : env.prompter.records(ScriptedPrompter::Kind::Message)) {
        // Each recorded box must be critical; the streamed text names the offending box if one is
        // not.
        EXPECT_EQ(box.icon, MsgIcon::Critical) << box.text.toStdString();
        texts << box.text;
    }
    // value(0) returns an empty string when no box matches, so the next check fails instead of
    // indexing past the end.
    const QString sale = texts.filter(QStringLiteral("Sale %1 could not be read completely:").arg(id)).value(0);
    EXPECT_TRUE(sale.contains(QStringLiteral("its add-ons could not be read"))) << texts.join(u'|').toStdString();
    // Exactly one box for the groups, so the failure is neither lost nor repeated.
    EXPECT_EQ(texts.filter(QStringLiteral("The warranty groups could not be read.")).size(), 1);
}

TEST_F(SaleEditorWindowFixture, AReportedSaleOpensLockedWithoutTheWarrantiesTab)
{
    // A finalized sale with a TransID is what this test treats as reported.
    const long long id = addSale({QStringLiteral("Status"), QStringLiteral("TransID"), QStringLiteral("Warranty Start")},
                                 {1, 4711, QStringLiteral("2026-10-01")});
    // Every input the test expects a reported sale to lock, across both tabs and both people
    // option buttons.
    const QStringList locked = {QStringLiteral("txtWCertificate"), QStringLiteral("txtVin"), QStringLiteral("txtOdometer"),
                                QStringLiteral("txtYear"),         QStringLiteral("txtMake"), QStringLiteral("txtWarrPrice"),
                                QStringLiteral("dbcDealIDs0"),     QStringLiteral("dbcDealIDs3"), QStringLiteral("cmdAction0"),
                                QStringLiteral("cmdAction2"),      QStringLiteral("cboDrive"), QStringLiteral("cboType"),
                                QStringLiteral("cboModel"),        QStringLiteral("cboCat"), QStringLiteral("dteStart"),
                                QStringLiteral("cmdClear"),        QStringLiteral("cmdCost"), QStringLiteral("chkLock"),
                                QStringLiteral("dbgPlans"),        QStringLiteral("dbgAddOns"), QStringLiteral("optPending")};
    const struct {
        const char* commandLine;
        bool editable;
    } cases[] = {{"", false}, {"/DEV", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        // Set before each window is built, so each case sees its own command line.
        env.ctx->commandLine = QString::fromLatin1(c.commandLine);
        SaleEditorWindow w(*env.ctx, id);
        showActive(w);
        for (const QString& name : locked)
            EXPECT_EQ(child<QWidget>(w, name)->isEnabled(), c.editable) << name.toStdString();
        EXPECT_FALSE(child<QTabWidget>(w, QStringLiteral("tabSales"))->isTabVisible(1));
        EXPECT_TRUE(child<QPushButton>(w, QStringLiteral("cmdDate"))->isVisible());
        EXPECT_TRUE(w.close());
    }

    // Only the sale date can still change.
    env.ctx->commandLine.clear();
    {
        SaleEditorWindow w(*env.ctx, id);
        showActive(w);
        // The queued text answers the prompt that cmdDate opens, written in the window's
        // MM/dd/yyyy form.
        env.prompter.queueInput(QStringLiteral("10/15/2026"));
        child<QPushButton>(w, QStringLiteral("cmdDate"))->click();
        EXPECT_EQ(child<QDateEdit>(w, QStringLiteral("dteStart"))->date(), QDate(2026, 10, 15));
        EXPECT_TRUE(w.close());
    }
    // The new date is stored as yyyy-MM-dd text.
    EXPECT_EQ(stored(id, QStringLiteral("Warranty Start")).toString(), QStringLiteral("2026-10-15"));
}

TEST_F(SaleEditorWindowFixture, LockRepOpensAgainOnlyWithThePassword)
{
    const long long id = addSale();
    SaleEditorWindow w(*env.ctx, id);
    showActive(w);
    auto* lock = child<QCheckBox>(w, QStringLiteral("chkLock"));
    auto* repFrame = child<QGroupBox>(w, QStringLiteral("fraIDs1"));
    EXPECT_FALSE(lock->isChecked());
    EXPECT_TRUE(repFrame->isEnabled());

    // Checking the box needs no password and disables the representative frame at once.
    lock->click();
    EXPECT_TRUE(lock->isChecked());
    EXPECT_FALSE(repFrame->isEnabled());

    // A refused password leaves the lock on, and the counter shows that only the unlock attempt
    // asked for it.
    host.password = false;
    lock->click();
    EXPECT_EQ(host.passwordAsked, 1);
    EXPECT_TRUE(lock->isChecked());
    EXPECT_FALSE(repFrame->isEnabled());
    EXPECT_FALSE(child<QComboBox>(w, QStringLiteral("dbcDealIDs1"))->isEnabled());

    // An accepted password clears the lock and enables the frame again; the counter reaches 2, one
    // for each unlock attempt.
    host.password = true;
    lock->click();
    EXPECT_EQ(host.passwordAsked, 2);
    EXPECT_FALSE(lock->isChecked());
    EXPECT_TRUE(repFrame->isEnabled());
}

TEST_F(SaleEditorWindowFixture, EnterMovesByTabPosition)
{
    // from and to are positions passed to inputAt; tab selects the page that is current before
    // Enter is pressed.
    const struct {
        const char* org;
        int year;
        const char* lockRep;
        int tab;
        int from;
        int to;
    } cases[] = {
        {"", 2019, "0", 0, 5, 9},        // a known year skips year, make and drive
        {"", 0, "0", 0, 5, 6},           //
        {"", 0, "0", 0, 8, 9},           //
        {"Lender", 0, "0", 0, 1, 4},     // no lienholder or dealer
        {"Auction", 0, "0", 0, 1, 3},    // no lienholder
        {"Dealer", 0, "0", 0, 2, 4},     // no selling dealer
        {"", 0, "0", 0, 10, 0},          // the last input of the first tab wraps
        {"", 0, "1", 0, 0, 0},           // a locked representative cannot take the focus
        {"", 0, "0", 1, 11, 12},         //
        {"", 0, "0", 1, 13, 11},         // the last input of the second tab wraps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.org << " year " << c.year << " from " << c.from);
        // Each case gets a fresh sale under its own finance company type, because that type
        // decides which people inputs Enter skips.
        setOrgType(QString::fromLatin1(c.org));
        // A complete vehicle: the model box and the warranty tab keep the focus.
        const long long id = addSale({QStringLiteral("Car_Model"), QStringLiteral("Opt20"), QStringLiteral("Car_CT"),
                                      QStringLiteral("Car_Miles")},
                                     {QStringLiteral("ACCORD"), QString::fromLatin1(c.lockRep), 0, 45000});
        // addSale always writes 2019, so the year is overwritten here to give the unknown-year
        // cases their 0.
        db->exec(QStringLiteral("UPDATE [Deal] SET [Car_Year] = ? WHERE [ID] = ?"), {c.year, id});
        SaleEditorWindow w(*env.ctx, id);
        showActive(w);
        // Widgets on a page that is not current are hidden and cannot take the focus, so the tab
        // is chosen before focusing.
        child<QTabWidget>(w, QStringLiteral("tabSales"))->setCurrentIndex(c.tab);
        QWidget* from = w.inputAt(c.from);
        from->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), from);
        QTest::keyClick(from, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), w.inputAt(c.to));
        if (c.to == 9) {  // the target's text is selected
            // Input 9 is an editable combo, and its line edit is expected to select all of the
            // model text.
            EXPECT_EQ(qobject_cast<QComboBox*>(w.inputAt(9))->lineEdit()->selectedText(), QStringLiteral("ACCORD"));
        }
        EXPECT_TRUE(w.close());
    }
}

TEST_F(SaleEditorWindowFixture, PeopleCombosChooseAddAndRemoveThroughTheOptionsMenu)
{
    // ZED is inserted first, yet ADAMS is expected at row 0, so the list is not in insertion
    // order.
    insert(QStringLiteral("Customers"), {QStringLiteral("Last Name")}, {QStringLiteral("ZED")});
    const long long adams = insert(QStringLiteral("Customers"), {QStringLiteral("Last Name")}, {QStringLiteral("ADAMS")});
    const long long id = addSale();
    SaleEditorWindow w(*env.ctx, id);
    showActive(w);
    auto* buyer = child<QComboBox>(w, QStringLiteral("dbcDealIDs0"));
    ASSERT_EQ(buyer->count(), 2);
    EXPECT_EQ(buyer->itemText(0), QStringLiteral("ADAMS"));

    // Typing does not pick a row while the list is closed.
    buyer->setFocus();
    QTest::keyClicks(buyer, QStringLiteral("z"));
    EXPECT_EQ(buyer->currentIndex(), -1);

    // A picked row is stored when the combo is left.
    pick(buyer, 0);
    child<QLineEdit>(w, QStringLiteral("txtVin"))->setFocus();
    // Leaving the combo stores the chosen customer's id and also copies the last name into the
    // sale row.
    EXPECT_EQ(stored(id, QStringLiteral("Buyer ID")).toLongLong(), adams);
    EXPECT_EQ(stored(id, QStringLiteral("Buyer Last Name")).toString(), QStringLiteral("ADAMS"));

    // "&Add New Record" puts the new customer into the sale.
    host.person = [](people::PersonEditor& p) {
        EXPECT_EQ(p.caption(), QStringLiteral("Add New Customer Record"));
        p.setValue(QStringLiteral("Last Name"), QStringLiteral("nguyen"));
        return p.done();
    };
    auto* menu = child<QMenu>(w, QStringLiteral("mnuOptions"));
    // cmdAction0 opens the options menu for the buyer combo; the popup is awaited before its
    // actions are checked.
    child<QToolButton>(w, QStringLiteral("cmdAction0"))->click();
    TRY_EXPECT_EQ(menu->isVisible(), true);
    EXPECT_TRUE(child<QAction>(w, QStringLiteral("mnuEdit"))->isEnabled());
    child<QAction>(w, QStringLiteral("mnuAdd"))->trigger();
    // Triggering an action does not close the menu, so it is hidden by hand before the next check.
    menu->hide();
    EXPECT_EQ(buyer->currentText(), QStringLiteral("NGUYEN"));
    EXPECT_EQ(buyer->count(), 3);  // the list has the new customer too
    // The new customer's id is read from the editor rather than the database, because the sale is
    // stored only when the window closes.
    const long long nguyen = w.editor().personId(PeopleIndex::Buyer);
    EXPECT_NE(nguyen, adams);

    // "&Remove Record" only unlinks; the combo says so.
    child<QToolButton>(w, QStringLiteral("cmdAction0"))->click();
    child<QAction>(w, QStringLiteral("mnuRemove"))->trigger();
    menu->hide();
    EXPECT_EQ(buyer->currentIndex(), -1);
    // With no row chosen, the combo shows NONE as its placeholder.
    EXPECT_EQ(buyer->placeholderText(), QStringLiteral("NONE"));
    EXPECT_TRUE(w.close());
    EXPECT_EQ(stored(id, QStringLiteral("Buyer ID")).toLongLong(), 0);
    // ZED, ADAMS and NGUYEN all remain, so removing unlinks the customer without deleting them.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM [Customers]")).toInt(), 3);

    // With nobody linked the menu offers only adding.
    SaleEditorWindow again(*env.ctx, id);
    showActive(again);
    // cmdAction2 belongs to the third people combo, which has nobody linked in this sale.
    child<QToolButton>(again, QStringLiteral("cmdAction2"))->click();
    EXPECT_FALSE(child<QAction>(again, QStringLiteral("mnuEdit"))->isEnabled());
    EXPECT_FALSE(child<QAction>(again, QStringLiteral("mnuRemove"))->isEnabled());
    child<QMenu>(again, QStringLiteral("mnuOptions"))->hide();
    EXPECT_TRUE(again.close());
}
