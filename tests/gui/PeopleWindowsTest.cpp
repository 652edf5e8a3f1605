/*
 * Drives the people and credit windows through simulated keys and clicks against a freshly created
 * sales database, then checks widget state along with what reached the database or the settings
 * store. Each test gets its own PeopleWindows fixture, so the environment and database files are
 * rebuilt in SetUp before any window exists. Keystrokes go through press, type and enter, which
 * deliver events synchronously, so their effects can be checked on the very next line. Messages
 * the windows show are recorded by env.prompter, and queued answers stand in for the user's
 * replies to confirmations.
 */
#include "credit/ui/CreditOptionsDialog.h"
#include "credit/ui/CreditRequestWindow.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "people/ui/CustomerPickerDialog.h"
#include "people/ui/PeopleListWindow.h"
#include "people/ui/PersonEditorWindow.h"
#include "people/ui/PersonForm.h"
#include "people/ui/RepresentativesWindow.h"
#include "support/TestEnv.h"
#include "support/WindowTesting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::people;
using test::TestEnv;

namespace {

// env supplies the database folder, the context passed to every window, the settings and the
// prompter; db is the test's own connection, used to seed rows and read results back.
struct PeopleWindows : ::testing::Test {
    TestEnv env;
    std::unique_ptr<Database> db;
    void SetUp() override
    {
        // The files must exist before the Database opens the Sales file.
        createDatabaseFiles(env.dbFolder());
        db = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Sales));
    }
};

// Sends a press and its release with no modifiers; text is what a line edit inserts, so an empty
// text, as for Backspace, edits without typing anything.
void press(QWidget* w, int key, const QString& text = QString())
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &up);
}

// Each character is one key press. Letters map to the key of their upper-case form, e.g. 's' gives
// Qt::Key_A + ('S' - 'A') = Qt::Key_S with text "s"; other characters, such as the apostrophe, use
// their Unicode value as the key.
void type(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        int key = c.unicode();
        if (c.isLetter())
            key = Qt::Key_A + (c.toUpper().unicode() - 'A');
        press(w, key, QString(c));
    }
}

void enter(QWidget* w)
{
    // The tests use this to check where each window moves focus on Enter.
    press(w, Qt::Key_Return, QStringLiteral("\r"));
}

// Reads column c of every model row as text, in model order, so a whole filtered result can be
// compared in one check.
QStringList column(QTableView* grid, int c)
{
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, c).data().toString();
    return out;
}

} // namespace

TEST_F(PeopleWindows, CustomerListSearchesAsTheUserTypesAndHandsTheEditorItsRecord)
{
    // The later checks expect these rows to get IDs 1 to 4 in insert order, O'Brien being 3; only
    // SMITH has a phone number, used to check its formatting. The doubled quote stores O'Brien.
    db->exec(QStringLiteral("INSERT INTO [Customers] ([Last Name], [First Name], [City], [Home Phone]) VALUES "
                            "('SMITH', 'PAT', 'AMES', '5155550101'), ('SNOW', 'AL', 'MESA', ''), "
                            "('O''Brien', 'JO', 'AMES', ''), ('SMALL', 'BO', 'AMES', '')"));
    PeopleListWindow w(*env.ctx, PersonKind::Customer);
    long long opened = 0;
    QString caption;
    // Replacing openEditor captures the ID and caption the window hands on, in place of opening an
    // editor.
    w.openEditor = [&](long long id, const QString& c) {
        opened = id;
        caption = c;
    };
    test::showActive(w);
    EXPECT_EQ(w.objectName(), QStringLiteral("frmCustomers"));
    EXPECT_EQ(w.Command1->text(), QStringLiteral("&Add New Customer"));
    EXPECT_EQ(w.findChild<QGroupBox*>(QStringLiteral("fraGrid"))->title(), QStringLiteral("Select A Customer"));
    EXPECT_EQ(w.SSDBGrid1->model()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Home Phone"));
    EXPECT_EQ(w.SSDBGrid1->model()->rowCount(), 4);
    EXPECT_EQ(w.focusWidget(), w.Text1);

    // Lower-case input is shown upper case and filters by last-name prefix: "SM" keeps SMITH and
    // SMALL but drops SNOW. Column 5 formats the stored ten digits as (515) 555-0101.
    type(w.Text1, QStringLiteral("sm"));
    EXPECT_EQ(w.Text1->text(), QStringLiteral("SM"));
    EXPECT_EQ(column(w.SSDBGrid1, 1), (QStringList{QStringLiteral("SMITH"), QStringLiteral("SMALL")}));
    EXPECT_EQ(w.SSDBGrid1->model()->index(0, 5).data().toString(), QStringLiteral("(515) 555-0101"));
    // Two Backspaces clear "SM"; the apostrophe in "o'b" must survive the search, and the result
    // still matches the mixed-case O'Brien.
    press(w.Text1, Qt::Key_Backspace);
    press(w.Text1, Qt::Key_Backspace);
    type(w.Text1, QStringLiteral("o'b"));
    EXPECT_EQ(column(w.SSDBGrid1, 1), QStringList{QStringLiteral("O'Brien")});

    // With one row left, the editor is handed O'Brien's ID 3 and the edit caption.
    w.Command3->click();
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(caption, QStringLiteral("Edit Customer Record"));

    // Command4 clears the search and restores all four rows; row 1 is SNOW, and the confirmation
    // names the person first name first.
    w.Command4->click();
    EXPECT_TRUE(w.Text1->text().isEmpty());
    EXPECT_EQ(w.SSDBGrid1->model()->rowCount(), 4);
    w.SSDBGrid1->selectRow(1);
    env.prompter.queueAnswer(QStringLiteral("Yes"));
    w.Command2->click();
    EXPECT_EQ(env.prompter.messages().back(), QStringLiteral("(AL SNOW)\rDelete This Record? Are You Sure?"));
    EXPECT_EQ(column(w.SSDBGrid1, 1),
              (QStringList{QStringLiteral("SMITH"), QStringLiteral("O'Brien"), QStringLiteral("SMALL")}));

    // Adding inserts a row before the editor opens: the count goes from 3 back to 4 and the new ID
    // is 5, which close then records as LastRecord.
    w.Command1->click();
    EXPECT_EQ(caption, QStringLiteral("Add New Customer Record"));
    EXPECT_EQ(opened, 5);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM [Customers]")).toInt(), 4);
    w.close();
    EXPECT_EQ(env.settings->read(QStringLiteral("Customers"), QStringLiteral("LastRecord")), QStringLiteral("5"));
}

TEST_F(PeopleWindows, CustomerEditorShowsTheAgeAndWritesUpperCaseOnClose)
{
    db->exec(QStringLiteral("INSERT INTO [Customers] ([Last Name], [First Name], [DOB]) VALUES ('SMITH', 'PAT', "
                            "'1980-12-13')"));
    {
        PersonEditorWindow w(*env.ctx, PersonKind::Customer, 1, QStringLiteral("Edit Customer Record"));
        test::showActive(w);
        EXPECT_EQ(w.objectName(), QStringLiteral("frmE_Cust"));
        EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("panHeader"))->text(), QStringLiteral(" Customer Editor"));
        ASSERT_NE(w.form()->ageLabel(), nullptr);
        EXPECT_EQ(w.form()->ageLabel()->text(), QStringLiteral("45"));  // the birthday is tomorrow
        QLineEdit* dob = w.form()->box(QStringLiteral("DOB"));
        ASSERT_NE(dob, nullptr);
        // Retyping the date as the digits 12121980 makes the birthday today, and the age label
        // follows the text as it changes, before anything is saved.
        dob->selectAll();
        type(dob, QStringLiteral("12121980"));
        EXPECT_EQ(w.form()->ageLabel()->text(), QStringLiteral("46"));
        // The lower-case city is stored upper case once Done is clicked and the window is
        // destroyed at the closing brace.
        QLineEdit* city = w.form()->box(QStringLiteral("City"));
        city->setFocus();
        type(city, QStringLiteral("des moines"));
        ASSERT_NE(w.doneButton(), nullptr);
        w.doneButton()->click();
    }
    const auto rows = db->rows(QStringLiteral("SELECT [City], [DOB] FROM [Customers] WHERE [ID] = 1"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value(0).toString(), QStringLiteral("DES MOINES"));
    // Only the first ten characters are compared, so anything stored after the date part is
    // ignored.
    EXPECT_EQ(rows[0].value(1).toString().left(10), QStringLiteral("1980-12-12"));
}

TEST_F(PeopleWindows, OrganizationEnterWrapsToTheCorporateIdAndTheStateIsSaved)
{
    {
        // ID 0 starts an organization with no record yet; closing it writes a Finance Company row
        // holding the CorpID.
        PersonEditorWindow w(*env.ctx, PersonKind::Organization, 0);
        test::showActive(w);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Organization"));
        QLineEdit* corp = w.form()->box(QStringLiteral("CorpID"));
        ASSERT_NE(corp, nullptr);
        EXPECT_EQ(w.focusWidget(), corp);
        type(corp, QStringLiteral("qf-77"));
        QLineEdit* state = w.form()->box(QStringLiteral("State"));
        state->setFocus();
        type(state, QStringLiteral("ia"));
        QLineEdit* fax = w.form()->box(QStringLiteral("Fax"));
        fax->setFocus();
        // Enter in Fax wraps focus back to CorpID and selects its text, which by then reads upper
        // case.
        enter(fax);
        EXPECT_EQ(w.focusWidget(), corp);
        EXPECT_EQ(corp->selectedText(), QStringLiteral("QF-77"));
        w.close();
    }
    // The State typed into the form is also stored in the settings under Settings/State.
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("State")), QStringLiteral("IA"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT [CorpID] FROM [Finance Company]")).toString(), QStringLiteral("QF-77"));
}

TEST_F(PeopleWindows, RepresentativesWriteOnRowChangeAndDropAnEditAtClose)
{
    // Two employees, ANN then BOB, in ID order.
    db->exec(QStringLiteral("INSERT INTO [Employee] ([First], [Last]) VALUES ('ANN', 'LEE'), ('BOB', 'LANE')"));
    {
        RepresentativesWindow w(*env.ctx);
        test::showActive(w);
        QLineEdit* first = w.form()->box(QStringLiteral("First"));
        EXPECT_EQ(first->text(), QStringLiteral("ANN"));
        first->setFocus();
        first->selectAll();
        type(first, QStringLiteral("anne"));
        w.grid()->selectRow(1);  // the edit is written before the row changes
        EXPECT_EQ(first->text(), QStringLiteral("BOB"));
        first->setFocus();
        first->selectAll();
        type(first, QStringLiteral("robert"));  // never followed by a row change
        w.close();
    }
    // Only the first edit is saved: ANNE is written on the row change, while the text typed into
    // BOB's row is dropped at close.
    const auto rows = db->rows(QStringLiteral("SELECT [First] FROM [Employee] ORDER BY [ID]"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].value(0).toString(), QStringLiteral("ANNE"));
    EXPECT_EQ(rows[1].value(0).toString(), QStringLiteral("BOB"));
}

TEST_F(PeopleWindows, PickerKeepsItsNoticeUntilACustomerIsChosen)
{
    db->exec(QStringLiteral("INSERT INTO [Customers] ([Last Name], [First Name]) VALUES ('SMITH', 'PAT')"));
    CustomerPickerDialog d(*env.ctx);
    // exec runs its own event loop and blocks, so the clicks are queued on a zero timer to run
    // inside it. OK with no choice shows a notice and keeps the dialog open; after index 0 is
    // chosen, OK accepts.
    QTimer::singleShot(0, &d, [&] {
        d.okButton->click();  // "NONE"
        EXPECT_TRUE(d.isVisible());
        d.dbcCustomer->setCurrentIndex(0);
        d.okButton->click();
    });
    EXPECT_EQ(d.exec(), QDialog::Accepted);
    EXPECT_EQ(d.chosenId(), 1);
    // Exactly one message, so the second OK showed nothing.
    EXPECT_EQ(env.prompter.messages(),
              QStringList{QStringLiteral("You must select a customer or click the 'Cancel' button to abort!")});
}

TEST_F(PeopleWindows, CreditWindowSendsToAFakeProgramAndShowsItsReport)
{
    db->exec(QStringLiteral("INSERT INTO [Customers] ([Last Name], [First Name], [Address], [City], [State], "
                            "[Zip Code], [Social Security]) VALUES ('SMITH', 'PAT', '12 ELM ST', 'AMES', 'IA', "
                            "'50010', '123456789')"));
    // Reports are expected in the Credit folder, named by customer ID with a .crf suffix.
    QDir(env.dbFolder()).mkpath(QStringLiteral("Credit"));
    {
        // A shell script named cv6req stands in for the credit program: it takes field 30 of the
        // '|'-separated cv6.req as the report path, writes one line to a .tmp file and renames it,
        // so the test never sees a half-written report.
        QFile f(env.dbFolder() + QStringLiteral("/cv6req"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nreport=\"$(cut -d'|' -f30 cv6.req)\"\n"
                "printf 'EQUIFAX REPORT FOR SMITH\\n' > \"$report.tmp\" && mv \"$report.tmp\" \"$report\"\n");
        f.close();
        // Owner execute permission lets the window run the script.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    credit::CreditRequestWindow w(*env.ctx);
    // Customer 1 is loaded before showing; the address label joins street, city, state and zip.
    w.setApplicant(1);
    test::showActive(w);
    EXPECT_EQ(w.labPID->text(), QStringLiteral("1"));
    EXPECT_EQ(w.labAddress->text(), QStringLiteral("<< 12 ELM ST AMES, IA 50010 >>"));
    // Until Joint is chosen the spouse frame stays disabled, and no report image is shown yet.
    EXPECT_FALSE(w.fraSpouse->isEnabled());
    EXPECT_FALSE(w.imgReport->isVisible());

    // Enter from the applicant's Social Security number skips the spouse's row.
    auto* ssn = qobject_cast<QLineEdit*>(w.control(QStringLiteral("mskSS0")));
    ssn->setFocus();
    enter(ssn);
    EXPECT_EQ(w.focusWidget(), w.control(QStringLiteral("txtStNo")));
    w.optJoint->click();
    EXPECT_TRUE(w.fraSpouse->isEnabled());
    EXPECT_EQ(w.focusWidget(), w.control(QStringLiteral("txtFirst1")));
    w.optIndividual->click();

    // Send with no bureau checked only warns; once chkBureau[0] is checked it sends with no
    // further message.
    w.cmdSend->click();
    EXPECT_EQ(env.prompter.messages(), QStringList{QStringLiteral("You must select at least one credit report!")});
    w.chkBureau[0]->click();
    w.cmdSend->click();
    EXPECT_EQ(env.prompter.messages().size(), 1);
    const QString report = env.dbFolder() + QStringLiteral("/Credit/1.crf");
    // The report appears asynchronously, so the test polls for the file for up to 20 seconds.
    QDeadlineTimer deadline(20000);
    while (!QFileInfo::exists(report) && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(report));

    // Tab 1 shows the report text and its file date, with Print and Delete enabled.
    w.tabs()->setCurrentIndex(1);
    EXPECT_EQ(w.rtfReport->toPlainText(), QStringLiteral("EQUIFAX REPORT FOR SMITH\n"));
    EXPECT_TRUE(w.labFileDate->text().startsWith(QStringLiteral("File Date : ")));
    EXPECT_TRUE(w.cmdPrint->isEnabled());
    EXPECT_TRUE(w.cmdDelete->isEnabled());
    env.prompter.queueAnswer(QStringLiteral("Yes"));
    bool closed = false;
    // closeToBackground is replaced to detect whether deleting closes the window; deleteInfo(0)
    // with a Yes answer removes the file and resets the report controls while the window stays
    // open.
    w.closeToBackground = [&] { closed = true; };
    w.deleteInfo(0);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(QFileInfo::exists(report));
    EXPECT_FALSE(w.cmdPrint->isEnabled());
    EXPECT_EQ(w.labFileDate->text(), QStringLiteral("File Date : N/A"));
    w.close();
    // Auto Print was never turned on, so closing saves it as 0.
    EXPECT_EQ(env.settings->read(QStringLiteral("Credit"), QStringLiteral("Auto Print")), QStringLiteral("0"));
}

TEST_F(PeopleWindows, OptionsDialogSavesTheNineSettingsHoweverItCloses)
{
    // The dialog starts from the Credit settings: chkAddress[0] checked, chkFraud[1] not.
    credit::CreditOptionsDialog d(*env.ctx);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Custom Credit Query Specifications"));
    EXPECT_TRUE(d.chkAddress[0]->isChecked());
    EXPECT_FALSE(d.chkFraud[1]->isChecked());
    d.chkFraud[1]->setChecked(true);
    d.dbcRisk[2]->setCurrentIndex(d.dbcRisk[2]->findData(QStringLiteral("DAS")));
    // Even a reject writes the settings: FD-TU and RS-EFX take the edits, and the untouched
    // CGA-XPN is saved as 1.
    d.reject();
    EXPECT_EQ(env.settings->read(QStringLiteral("Credit"), QStringLiteral("FD-TU")), QStringLiteral("1"));
    EXPECT_EQ(env.settings->read(QStringLiteral("Credit"), QStringLiteral("RS-EFX")), QStringLiteral("DAS"));
    EXPECT_EQ(env.settings->read(QStringLiteral("Credit"), QStringLiteral("CGA-XPN")), QStringLiteral("1"));
}
