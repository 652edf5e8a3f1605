/*
 * Tests drive the person dialog for each kind of person with synthetic key events, then check what
 * it shows, what the editor holds and what reached the sales database. Each test gets a fresh
 * environment whose database files are created in SetUp. `db()` opens a separate connection to the
 * sales file so rows the dialog wrote can be read back. The `press`, `type` and `enter` helpers
 * deliver key events straight to one widget, and `showActive` makes a dialog the active window
 * before any focus check. Tests that go through `GuiWindowHost` act from a zero-delay timer,
 * because the host call only returns once the modal dialog has closed.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "gui/GuiWindowHost.h"
#include "people/PersonEditor.h"
#include "people/ui/PersonDialog.h"
#include "people/ui/PeopleListWindow.h"
#include "people/ui/PersonEditorWindow.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::people;
using test::TestEnv;

namespace {

struct PersonDialogFixture : ::testing::Test {
    TestEnv env;
    // Runs before every test, so each editor and dialog starts from newly created database files
    // in this test's own folder.
    void SetUp() override { createDatabaseFiles(env.dbFolder()); }
    // Each call opens a new connection that the caller owns. A temporary such as `db()->exec(...)`
    // is closed at the end of its full expression, so it holds no lock afterwards.
    std::unique_ptr<Database> db() { return std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Sales)); }
};

// `QApplication::sendEvent` delivers synchronously, so the widget has handled both the press and
// the release before this returns, with no event loop needed. `text` is the character the key
// produces.
void press(QWidget* w, int key, const QString& text = QString())
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &up);
}

// Types as the keyboard does: the key of a letter and the character it gives.
void type(QWidget* w, const QString& text)
{
    // A letter maps to `Qt::Key_A` plus its upper-case offset, while its text stays as typed. For
    // example 'b' gives 'B' - 'A' = 1, so `Qt::Key_B` with text "b", and any upper-casing must
    // come from the dialog. Other characters use their code point as the key, so '2' (0x32) is
    // `Qt::Key_2`.
    for (QChar c : text) {
        int key = c.unicode();
        if (c.isLetter())
            key = Qt::Key_A + (c.toUpper().unicode() - 'A');
        press(w, key, QString(c));
    }
}

void enter(QWidget* w)
{
    // Return carries "\r" as its text, as a real keyboard sends it.
    press(w, Qt::Key_Return, QStringLiteral("\r"));
}

// Processing events after `show` and `setActiveWindow` lets activation and initial focus settle
// before a test asks for `focusWidget()`.
void showActive(QDialog& d)
{
    d.show();
    QApplication::setActiveWindow(&d);
    QApplication::processEvents();
}

} // namespace

// After `startNew` every kind uses its "Add New ... Record" caption; after `loadRecord` the
// caption reads "Edit ...", as a later test checks.
TEST_F(PersonDialogFixture, EachKindIsItsOwnDialogWithTheFieldsOfItsTable)
{
    // `boxes` lists the expected line-edit object names in `findChildren` order, so both the set
    // of boxes and their order are checked.
    struct Case {
        PersonKind kind;
        const char* objectName;
        const char* caption;
        QStringList boxes;
    } const cases[] = {
        {PersonKind::Customer, "frmE_Cust1", "Add New Customer Record",
         {"txtLastName", "txtFirstName", "txtMiddleInitial", "txtAptNo", "txtAddress", "txtCity", "txtState",
          "txtZipCode", "txtCounty", "txtHomePhone", "txtWorkPhone"}},
        {PersonKind::Representative, "frmE_Emp1", "Add New Employee Record", {"txtFirst", "txtLast", "txtHPhone"}},
        {PersonKind::Lienholder, "frmE_Lien1", "Add New Lienholder Record",
         {"txtName", "txtAddress", "txtCity", "txtState", "txtZipCode", "txtTelephone"}},
        {PersonKind::Dealer, "frmE_Dlr1", "Add New Dealer Record",
         {"txtName", "txtAddress", "txtCity", "txtState", "txtZipCode", "txtPhoneNumber", "txtDealerID"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objectName);
        PersonEditor editor(*env.ctx, c.kind);
        editor.startNew();
        PersonDialog d(editor);
        showActive(d);
        EXPECT_EQ(d.objectName(), QLatin1String(c.objectName));
        EXPECT_EQ(d.windowTitle(), QLatin1String(c.caption));
        // The header panel shows the caption with one leading space.
        EXPECT_EQ(d.headerPanel()->text(), QLatin1Char(' ') + QLatin1String(c.caption));
        EXPECT_TRUE(d.isModal());
        // Equal minimum and maximum sizes mean the user cannot resize the dialog.
        EXPECT_EQ(d.minimumSize(), d.maximumSize());  // fixed
        QStringList names;
        for (QLineEdit* b : d.findChildren<QLineEdit*>())
            names << b->objectName();
        EXPECT_EQ(names, c.boxes);
        for (const PersonEditor::Field& f : editor.fields()) {
            QLineEdit* b = d.box(f.name);
            // A hidden field must have no box at all, not merely an invisible one.
            if (f.hidden) {
                EXPECT_EQ(b, nullptr) << f.name.toStdString();
                continue;
            }
            ASSERT_NE(b, nullptr) << f.name.toStdString();
            EXPECT_EQ(b->maxLength(), f.maxLength);
            // Any non-empty field mask becomes the same phone input mask on the box; an unmasked
            // field has no mask.
            EXPECT_EQ(b->inputMask(), f.mask.isEmpty() ? QString() : QStringLiteral("(999) 999-9999;_"));
            EXPECT_TRUE(b->font().bold());
            EXPECT_EQ(b->palette().color(QPalette::Text), QColor(0, 0, 0x80));
            EXPECT_EQ(b->palette().color(QPalette::Base), QColor(Qt::white));
            bool labelled = false;
            // A field counts as labelled only if some label both buddies this box and shows the
            // field's label text.
            for (QLabel* l : d.findChildren<QLabel*>())
                labelled = labelled || (l->buddy() == b && l->text() == f.label);
            EXPECT_TRUE(labelled) << f.name.toStdString();
        }
        EXPECT_EQ(d.doneButton()->text(), QStringLiteral("&Done"));
        // Initial focus is the box of the editor's first field.
        EXPECT_EQ(d.focusWidget(), d.box(editor.fields().front().name));
        // Rejecting closes this dialog before the next case builds its own against a new editor.
        d.reject();
    }
}

TEST_F(PersonDialogFixture, TypedLettersEndUpperCaseInTheRecord)
{
    PersonEditor editor(*env.ctx, PersonKind::Customer);
    editor.startNew();
    PersonDialog d(editor);
    showActive(d);
    type(d.box(QStringLiteral("Last Name")), QStringLiteral("o'brien"));
    type(d.box(QStringLiteral("City")), QStringLiteral("springfield"));
    // Ten digits typed into a masked box fill the mask, so the editor receives "(217) 555-0142".
    type(d.box(QStringLiteral("Home Phone")), QStringLiteral("2175550142"));
    EXPECT_EQ(d.box(QStringLiteral("Last Name"))->text(), QStringLiteral("O'BRIEN"));
    EXPECT_EQ(editor.value(QStringLiteral("Last Name")), QStringLiteral("O'BRIEN"));
    EXPECT_EQ(editor.value(QStringLiteral("City")), QStringLiteral("SPRINGFIELD"));
    EXPECT_EQ(editor.value(QStringLiteral("Home Phone")), QStringLiteral("(217) 555-0142"));

    // Enter lands on the next masked box with its whole text selected, so digits replace it.
    QLineEdit* work = d.box(QStringLiteral("Work Phone"));
    // The box is pre-filled so that Enter's selection can be seen to be replaced rather than
    // appended to.
    work->setText(QStringLiteral("(111) 111-1111"));
    enter(d.box(QStringLiteral("Home Phone")));
    ASSERT_EQ(d.focusWidget(), work);
    EXPECT_EQ(work->selectedText(), QStringLiteral("(111) 111-1111"));
    type(work, QStringLiteral("3095550300"));
    EXPECT_EQ(editor.value(QStringLiteral("Work Phone")), QStringLiteral("(309) 555-0300"));

    // A pasted lower-case text is upper-cased and cut too.
    QLineEdit* state = d.box(QStringLiteral("State"));
    // `insert` puts in text as a paste would. The test then emits `textEdited` itself, so the
    // dialog's handling of edited text runs on it.
    state->insert(QStringLiteral("il"));
    Q_EMIT state->textEdited(state->text());
    EXPECT_EQ(state->text(), QStringLiteral("IL"));
    EXPECT_EQ(editor.value(QStringLiteral("State")), QStringLiteral("IL"));

    // Done accepts the dialog and writes the record. The chosen name is the Last Name "O'BRIEN"
    // typed above.
    d.doneButton()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_GT(editor.chosenId(), 0);
    EXPECT_EQ(editor.chosenName(), QStringLiteral("O'BRIEN"));
    // Read through a separate connection, so the row must be stored in the file and not only held
    // by the editor.
    const auto rows = db()->rows(QStringLiteral("SELECT * FROM [Customers] WHERE [ID] = ?"), {editor.chosenId()});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value(QStringLiteral("City")).toString(), QStringLiteral("SPRINGFIELD"));
    EXPECT_EQ(rows[0].value(QStringLiteral("State")).toString(), QStringLiteral("IL"));
    EXPECT_EQ(rows[0].value(QStringLiteral("Home Phone")).toString(), QStringLiteral("(217) 555-0142"));
}

TEST_F(PersonDialogFixture, EnterStepsThroughTheBoxesAndWrapsToTheFirstField)
{
    for (PersonKind kind :
         {PersonKind::Customer, PersonKind::Representative, PersonKind::Lienholder, PersonKind::Dealer}) {
        PersonEditor editor(*env.ctx, kind);
        SCOPED_TRACE(PersonEditor::moduleName(kind).toStdString());
        editor.startNew();
        QStringList visible;
        // Every visible box gets text so that "whole text selected" is a real check: masked fields
        // get phone digits, the others "x".
        for (const PersonEditor::Field& f : editor.fields())
            if (!f.hidden) {
                visible << f.name;
                editor.setValue(f.name, f.mask.isEmpty() ? QStringLiteral("x") : QStringLiteral("3095550123"));
            }
        PersonDialog d(editor);
        showActive(d);
        QLineEdit* first = d.box(visible.front());
        ASSERT_EQ(d.focusWidget(), first);
        // The loop runs once per visible box, and `i % size` wraps the last step back to the
        // first. With 3 boxes, i = 1, 2, 3 expects boxes 1, 2 and 0.
        for (qsizetype i = 1; i <= visible.size(); ++i) {
            QWidget* from = d.focusWidget();
            const QString before = qobject_cast<QLineEdit*>(from)->text();
            enter(from);
            EXPECT_EQ(qobject_cast<QLineEdit*>(from)->text(), before);  // the Enter key itself is swallowed
            QLineEdit* to = d.box(visible[i % visible.size()]);
            ASSERT_EQ(d.focusWidget(), to) << visible[i % visible.size()].toStdString();
            EXPECT_EQ(to->selectedText(), to->text());
        }
        // Enter only moves focus and never accepts: the dialog stays open, its result stays
        // Rejected and nothing is chosen.
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(editor.chosenId(), 0);
        d.hide();
    }
}

TEST_F(PersonDialogFixture, TheWindowHostShowsTheDialogAndReportsDone)
{
    {
        // The scoped connection is closed at the end of the block, before the editor reads the
        // dealer.
        Database sales(dbfile::path(env.dbFolder(), DbFile::Sales));
        sales.exec(QStringLiteral("INSERT INTO [Selling Dealers] ([Name], [City], [Phone Number]) "
                                  "VALUES ('PRAIRIE AUTO', 'SPRINGFIELD', '(217) 555-0142')"));
    }
    GuiWindowHost host;
    PersonEditor editor(*env.ctx, PersonKind::Dealer);
    // `loadRecord(1)` relies on this first row in the fresh table getting ID 1.
    ASSERT_TRUE(editor.loadRecord(1));

    QString shownId, shownCity, title;
    // The timer fires inside the modal loop that `showPersonDialog` runs. An `ASSERT` failure here
    // only returns from the lambda.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<PersonDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        title = d->windowTitle();
        shownId = d->findChild<QLabel*>(QStringLiteral("labID"))->text();
        shownCity = d->box(QStringLiteral("City"))->text();
        QLineEdit* name = d->box(QStringLiteral("Name"));
        // With everything selected, the typed name replaces the old one instead of being added to
        // it.
        name->selectAll();
        type(name, QStringLiteral("prairie motors"));
        d->doneButton()->click();
    });
    // Returns true when the dialog was closed with Done.
    EXPECT_TRUE(host.showPersonDialog(editor));
    EXPECT_EQ(title, QStringLiteral("Edit Dealer Record"));
    EXPECT_EQ(shownId, QStringLiteral("1"));
    EXPECT_EQ(shownCity, QStringLiteral("SPRINGFIELD"));
    EXPECT_EQ(editor.chosenId(), 1);
    EXPECT_EQ(editor.chosenName(), QStringLiteral("PRAIRIE MOTORS"));
    EXPECT_EQ(db()->scalar(QStringLiteral("SELECT [Name] FROM [Selling Dealers] WHERE [ID] = 1")).toString(),
              QStringLiteral("PRAIRIE MOTORS"));

    // Closed another way: the record is written, nothing is chosen.
    ASSERT_TRUE(editor.loadRecord(1));
    // The dialog is closed without Done. The host then returns false and chooses nothing, yet the
    // City edit is still written: " east" lands after "SPRINGFIELD" and is upper-cased to
    // "SPRINGFIELD EAST".
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<PersonDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        type(d->box(QStringLiteral("City")), QStringLiteral(" east"));
        d->close();
    });
    EXPECT_FALSE(host.showPersonDialog(editor));
    EXPECT_EQ(editor.chosenId(), 0);
    EXPECT_EQ(db()->scalar(QStringLiteral("SELECT [City] FROM [Selling Dealers] WHERE [ID] = 1")).toString(),
              QStringLiteral("SPRINGFIELD EAST"));
}

TEST_F(PersonDialogFixture, DoneStaysOpenWhenTheWriteFailsAndIsCancelled)
{
    // The trigger makes every insert into [Lienholders] fail, so the first Done meets a failing
    // write.
    db()->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON [Lienholders] "
                              "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    PersonEditor editor(*env.ctx, PersonKind::Lienholder);
    editor.startNew();
    PersonDialog d(editor);
    showActive(d);
    type(d.box(QStringLiteral("Name")), QStringLiteral("first bank"));
    // A failed write leaves the dialog open with its text, shows exactly one message and chooses
    // nothing.
    d.doneButton()->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(env.prompter.messages().size(), 1);
    EXPECT_EQ(editor.chosenId(), 0);
    EXPECT_EQ(d.box(QStringLiteral("Name"))->text(), QStringLiteral("FIRST BANK"));
    // Once the trigger is dropped, the same Done stores the record and accepts.
    db()->exec(QStringLiteral("DROP TRIGGER refuse"));
    d.doneButton()->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(editor.chosenName(), QStringLiteral("FIRST BANK"));
}

TEST_F(PersonDialogFixture, AListOrOrganizationThatCannotBeReadIsAnErrorBox)
{
    {
        // Overwriting the sales file with plain text makes every read of it fail.
        QFile file(dbfile::path(env.dbFolder(), DbFile::Sales));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a database\n");
    }
    // Clearing first means only the messages from building the list window are counted.
    env.prompter.clear();
    // Building the window alone reads the list, so the error box appears without `show`.
    PeopleListWindow list(*env.ctx, PersonKind::Dealer);
    auto boxes = env.prompter.records(ScriptedPrompter::Kind::Message);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, MsgIcon::Critical);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Dealers"));
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("The dealers list could not be read: ")));

}

TEST_F(PersonDialogFixture, AnOrganizationThatCannotBeReadIsNotStoredAgainAsANewOne)
{
    // The sales database holds exactly one organization before the window opens.
    db()->exec(QStringLiteral("INSERT INTO [Finance Company] ([Name], [OrgType]) VALUES ('REAL MOTORS', 'Dealer')"));
    // Another copy holds the file exclusively past this copy's (shortened) wait: the
    // window cannot tell the one record from none.
    Database::setBusyTimeout(200);
    // A second connection takes an exclusive lock that outlasts the 200 ms busy wait, so the
    // window's read fails instead of waiting.
    auto other = db();
    other->exec(QStringLiteral("BEGIN EXCLUSIVE"));
    env.prompter.clear();
    {
        PersonEditorWindow org(*env.ctx, PersonKind::Organization, 0);
        // The lock is released and the shared default busy timeout restored right after
        // construction, so only the window's initial read met the lock.
        other->exec(QStringLiteral("ROLLBACK"));
        Database::setBusyTimeout(Database::BusyTimeoutMs);
        const auto boxes = env.prompter.records(ScriptedPrompter::Kind::Message);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, MsgIcon::Critical);
        EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("The organization record could not be read.")));
        // Editing and closing a window whose record could not be read must not store that record
        // as a new organization.
        org.show();
        org.editor().setValue(QStringLiteral("Name"), QStringLiteral("ACME"));
        org.close();
    }
    // Still the one organization, as it was.
    EXPECT_EQ(other->scalar(QStringLiteral("SELECT count(*) FROM [Finance Company]")).toInt(), 1);
    EXPECT_EQ(other->scalar(QStringLiteral("SELECT [Name] FROM [Finance Company]")).toString(), QStringLiteral("REAL MOTORS"));
}
