/*
 * GUI tests that drive the rating and rules editor windows over a temporary database folder. They
 * check what each window shows, what it writes back to the database and settings, and what it
 * passes to the window host, prompter and printer hook. Before each fixture test, the program
 * database is opened, tester requests are routed into a recording host, and two plans and three
 * conditions are seeded (two in group 1, one in group 2). Tests work the widgets through QTest key
 * clicks, direct signal emission or method calls, then read results back with SQL. A separate test
 * opens every editor over the demo database and can save screenshots of them.
 */
#include "common/WindowHost.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/DemoData.h"
#include "data/SchemaUpgrade.h"
#include "print/PrintReport.h"
#include "rating/ui/AddOnsWindow.h"
#include "rating/ui/ClassesWindow.h"
#include "rating/ui/MarkupWindow.h"
#include "rating/ui/PricingWindow.h"
#include "rating/ui/StatesWindow.h"
#include "rules/ConditionTester.h"
#include "rules/ui/ConditionsWindow.h"
#include "settings/SettingsStore.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace vk;

namespace {

// Records the tester windows the editor asks for instead of showing them.
struct RecordingHost : WindowHost {
    // One entry per showConditionTester call, in call order, so the size counts how many times the
    // tester was run.
    QStringList captions;
    // Only the caption is kept; the tester itself is never shown.
    void showConditionTester(rules::ConditionTester& t) override { captions << t.caption(); }
};

// Each test gets a fresh environment, host and program database, so edits in one test do not reach
// another.
struct Windows : ::testing::Test {
    test::TestEnv env;
    RecordingHost host;
    std::unique_ptr<vk::Database> prog;

    void SetUp() override
    {
        // The files must exist before the program database is opened from them below.
        createDatabaseFiles(env.dbFolder());
        // Set before any window is built, so every tester request goes to the recording host
        // instead of a real window.
        env.ctx->windows = &host;
        prog = std::make_unique<vk::Database>(dbfile::path(env.dbFolder(), DbFile::Program));
        // Plan 1 (POWERTRAIN, 36 months, cost 400) is the one the pricing test later expects to
        // receive a retail price.
        prog->exec(QStringLiteral("INSERT INTO [ProgramA] ([PlanID], [GroupID], [Cat], [ProgMos], [Cost]) VALUES "
                                  "(1, 1, 'POWERTRAIN', 36, 400), (2, 2, 'PREMIER', 24, 500)"));
        // Doubled single quotes are SQL escapes, so the stored formula reads 'FORD'. The
        // priorities 0 and 1 inside group 1 set the order that the up button test swaps.
        prog->exec(QStringLiteral("INSERT INTO [Conditions] ([ID], [GroupID], [Priority], [Condition]) VALUES "
                                  "(1, 1, 0, 'IF [Car_Make] = ''FORD'' THEN {Class} = 2'), "
                                  "(2, 1, 1, 'IF [Car_Make] = ''AUDI'' THEN {Class} = 3'), "
                                  "(3, 2, 0, 'IF [Car_Make] = ''KIA'' THEN {Class} = 1')"));
    }
    // Reads the stored formula by ID, to check what the editor saved rather than what it displays.
    QString formulaOf(int id)
    {
        return prog->scalar(QStringLiteral("SELECT [Condition] FROM [Conditions] WHERE [ID] = ?"), {id}).toString();
    }
    // Returns the first exact match or nullptr, so callers can assert that a list holds an entry
    // before using it.
    static QListWidgetItem* item(QListWidget* l, const QString& text)
    {
        const auto found = l->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
};

} // namespace

TEST_F(Windows, ConditionsEditorEditsInsertsTestsAndReorders)
{
    rules::ConditionsWindow w(*env.ctx);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Warranty Conditions Editor"));
    // The count of 3 is the three seeded conditions across both groups.
    EXPECT_EQ(w.labGrid->text(), QStringLiteral("Warranty Conditions  [3] Records"));
    ASSERT_EQ(w.dbgConditions->rowCount(), 3);
    EXPECT_FALSE(w.Command15->isEnabled());  // "&Renumber" only with a group shown
    ASSERT_NE(item(w.lstPaster[0], QStringLiteral("Car_Year")), nullptr);
    ASSERT_NE(item(w.lstPaster[2], QStringLiteral("AND")), nullptr);

    // Typing upper-cases; a double click on a field inserts it at the caret.
    w.txtFormula->setFocus();
    // Puts the caret at the end, so the typed text appends to the first condition's formula.
    w.txtFormula->setCursorPosition(w.txtFormula->text().size());
    QTest::keyClicks(w.txtFormula, QStringLiteral(" and "));
    EXPECT_TRUE(w.txtFormula->text().endsWith(QLatin1String(" AND ")));
    w.txtFormula->setCursorPosition(w.txtFormula->text().size());
    // Emits the signal directly instead of simulating a mouse double click on the item.
    w.lstPaster[0]->itemDoubleClicked(item(w.lstPaster[0], QStringLiteral("Car_Year")));
    // The field arrives in brackets with a trailing space, right after the " AND " typed above.
    EXPECT_EQ(w.txtFormula->text(), QStringLiteral("IF [Car_Make] = 'FORD' THEN {Class} = 2 AND [Car_Year] "));
    EXPECT_EQ(w.txtFormula->cursorPosition(), w.txtFormula->text().size());
    // The tester rejects it: the editor says it would be kept as a draft.
    EXPECT_TRUE(w.labDraft->text().startsWith(QLatin1String("DRAFT")));

    // Test runs the tester on the formula box's text.
    w.test();
    // Exactly one tester request, captioned with the ID of the condition being edited.
    ASSERT_EQ(host.captions.size(), 1);
    EXPECT_EQ(host.captions[0], QStringLiteral("Condition Tester ... ID#1"));

    // Moving to another condition stores it, as a draft.
    w.dbgConditions->setCurrentCell(1, 0);
    // Leaving row 0 stored the edited formula even though the tester rejected it, and the grid
    // marks that row DRAFT in column 5.
    EXPECT_EQ(formulaOf(1), QStringLiteral("IF [Car_Make] = 'FORD' THEN {Class} = 2 AND [Car_Year] "));
    EXPECT_EQ(w.dbgConditions->item(0, 5)->text(), QStringLiteral("DRAFT"));
    EXPECT_EQ(w.labID->text(), QStringLiteral("2"));

    // The up button swaps condition 2 with the one above it and stays on it.
    w.cmdUp->click();
    // The priorities swap: condition 2 goes from 1 to 0, and condition 1 goes from 0 to 1.
    EXPECT_EQ(prog->scalar(QStringLiteral("SELECT [Priority] FROM [Conditions] WHERE [ID] = 2")).toInt(), 0);
    EXPECT_EQ(prog->scalar(QStringLiteral("SELECT [Priority] FROM [Conditions] WHERE [ID] = 1")).toInt(), 1);
    EXPECT_EQ(w.labID->text(), QStringLiteral("2"));
    EXPECT_EQ(w.dbgConditions->item(w.dbgConditions->currentRow(), 0)->text(), QStringLiteral("2"));

    // Showing one group enables "&Renumber".
    w.cboGF->setCurrentIndex(w.cboGF->findText(QStringLiteral("2")));
    // setCurrentIndex does not emit activated, so the test emits it to run the group filter as a
    // user pick would.
    w.cboGF->activated(w.cboGF->currentIndex());
    // Group 2 holds only condition 3.
    EXPECT_EQ(w.labGrid->text(), QStringLiteral("Warranty Conditions  [1] Records"));
    EXPECT_TRUE(w.Command15->isEnabled());

    // A locked condition takes no inserted item: a beep.
    w.SSCheck1->setChecked(true);
    EXPECT_FALSE(w.txtFormula->isEnabled());
    // Beeps are counted before the insert, so the check is relative to whatever earlier steps
    // produced.
    const size_t beeps = env.prompter.records(ScriptedPrompter::Kind::Beep).size();
    w.insertItem(1, QStringLiteral("{Year}"));
    EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Beep).size(), beeps + 1);
    w.close();
    // Condition 3 is the only row shown, so the checkbox locked it; the stored value for locked is
    // -1.
    EXPECT_EQ(prog->scalar(QStringLiteral("SELECT [Locked] FROM [Conditions] WHERE [ID] = 3")).toInt(), -1);
    // Closing the window saves its width under the Settings section.
    EXPECT_TRUE(env.settings->contains(QStringLiteral("Settings"), QStringLiteral("Cond Width")));
}

TEST_F(Windows, ConditionsPrintWritesTheListThroughTheReportEngine)
{
    rules::ConditionsWindow w(*env.ctx);
    const QString pdf = env.path(QStringLiteral("conditions.pdf"));
    // print with a file path returns that same path once the PDF is written.
    EXPECT_EQ(w.print(pdf), pdf);
    // More than 1000 bytes is a rough sign that the page content was rendered, not just an empty
    // file.
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
    const QString tpl = w.editor().printTemplate();
    EXPECT_TRUE(tpl.contains(QLatin1String("Conditions : Page {page}")));
    // The braces of a formula are not placeholders.
    EXPECT_TRUE(tpl.contains(QLatin1String("&#123;Class&#125; = 2")));

    // To the printer: its PDF place, then the program's printer.
    env.ctx->dbFolder = env.dbFolder();
    QStringList printed;
    bool printerWorks = true;
    // The hook records each path and title it receives and returns printerWorks, which stands for
    // whether printing succeeded.
    print::setPrinterHook([&](const QString& path, const QString& title) {
        printed << path + QLatin1Char('|') + title;
        return printerWorks;
    });
    // With no path, the PDF goes under the Printed folder of the database folder set just above,
    // and then to the hook.
    const QString toPrinter = w.print();
    ASSERT_FALSE(toPrinter.isEmpty());
    EXPECT_TRUE(toPrinter.startsWith(QDir(env.dbFolder()).filePath(QStringLiteral("Printed"))));
    EXPECT_EQ(printed, QStringList{toPrinter + QStringLiteral("|Conditions")});
    printerWorks = false;
    // When the hook reports failure, print returns an empty path and the prompter shows error 482.
    EXPECT_TRUE(w.print().isEmpty());
    EXPECT_TRUE(env.prompter.messages().last().startsWith(QLatin1String("Error # 482")));
    // Clears the hook so later tests do not print through this lambda.
    print::setPrinterHook({});
}

TEST_F(Windows, ClassesGridAddsEditsFiltersAndKeepsItsSize)
{
    // The saved order sorts by Model ascending, so A4 comes before ZEPHYR and AUDI is row 0.
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Class Order"), QStringLiteral("Order By [Model] Asc"));
    // ZEPHYR's Drive 1, Car_Trk 1 and Turbo -1 appear in row 1 as 4WD/AWD, TRUCK and YES.
    prog->exec(QStringLiteral("INSERT INTO [Classes] ([GroupID], [Make], [Model], [ClassA], [Drive], [Car_Trk], [Turbo]) "
                              "VALUES (1, 'FORD', 'ZEPHYR', 3, 1, 1, -1), (1, 'AUDI', 'A4', 2, 0, 0, 0)"));
    rating::ClassesWindow w(*env.ctx);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Vehicle Classes"));
    EXPECT_EQ(w.captionLabel()->text(), QStringLiteral("Vehicle Classes  [2] Records"));
    auto* m = w.view()->model();
    EXPECT_EQ(m->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Class Used"));
    EXPECT_EQ(m->index(0, 2).data().toString(), QStringLiteral("A4"));  // the saved order
    EXPECT_EQ(m->index(1, 5).data().toString(), QStringLiteral("4WD/AWD"));
    EXPECT_EQ(m->index(1, 6).data().toString(), QStringLiteral("TRUCK"));
    EXPECT_EQ(m->index(1, 8).data().toString(), QStringLiteral("YES"));

    // Typed text is stored in capitals.
    ASSERT_TRUE(m->setData(m->index(0, 2), QStringLiteral("a6 quattro"), Qt::EditRole));
    // Row 0 is the AUDI row, so its Model is where the upper-cased text lands.
    EXPECT_EQ(prog->scalar(QStringLiteral("SELECT [Model] FROM [Classes] WHERE [Make] = 'AUDI'")).toString(),
              QStringLiteral("A6 QUATTRO"));

    // The filter row narrows the grid; "Clear" shows all again.
    QTest::keyClicks(w.txtMake, QStringLiteral("fo"));
    // The filter box upper-cases typed text, and "FO" leaves only the FORD row.
    EXPECT_EQ(w.txtMake->text(), QStringLiteral("FO"));
    EXPECT_EQ(w.captionLabel()->text(), QStringLiteral("Vehicle Classes  [1] Records"));
    w.cboTurbo->setCurrentIndex(1);  // NO
    // Emitted directly, as with the group filter. FORD's Turbo is YES, so adding a NO filter
    // leaves no rows.
    w.cboTurbo->activated(1);
    EXPECT_EQ(w.captionLabel()->text(), QStringLiteral("Vehicle Classes  [0] Records"));
    w.cmdClear->click();
    EXPECT_EQ(w.captionLabel()->text(), QStringLiteral("Vehicle Classes  [2] Records"));

    // "&Copy && Paste" and "&Add".
    w.view()->setCurrentIndex(m->index(1, 0));
    // After Clear, row 1 is ZEPHYR, so copying it gives two ZEPHYR rows.
    w.copyPaste();
    EXPECT_EQ(prog->scalar(QStringLiteral("SELECT COUNT(*) FROM [Classes] WHERE [Model] = 'ZEPHYR'")).toInt(), 2);
    // Two seeded rows, the copy and the new blank row make 4.
    w.addButton()->click();
    EXPECT_EQ(w.captionLabel()->text(), QStringLiteral("Vehicle Classes  [4] Records"));
    // The queued Yes answers the delete confirmation; one row goes, leaving 3.
    env.prompter.queueAnswer(QStringLiteral("Yes"));
    w.deleteButton()->click();
    EXPECT_EQ(prog->scalar(QStringLiteral("SELECT COUNT(*) FROM [Classes]")).toInt(), 3);

    // A known size before closing, so the saved width is positive.
    w.resize(700, 500);
    w.close();
    EXPECT_GT(env.settings->readInt(QStringLiteral("Settings"), QStringLiteral("Class Width")), 0);
}

TEST_F(Windows, AddOnsCellGoesToTheClipboardAndPricingClosesIntoRetail)
{
    prog->exec(QStringLiteral("INSERT INTO [AddOnMaster] ([ID], [GroupID], [Description], [Amount], [Cost]) "
                              "VALUES (4, 1, 'TURBO', 150, 60)"));
    {
        // The inner scope destroys the add-ons window before the pricing window is opened.
        rating::AddOnsWindow w(*env.ctx);
        w.show();
        // Column 4 holds the description, which is copied in quotes; column 3 holds the amount,
        // which is copied bare.
        w.view()->setCurrentIndex(w.view()->model()->index(0, 4));
        EXPECT_EQ(w.labPasted->text(), QStringLiteral("<< 'TURBO'  ...   PASTED TO CLIPBOARD >>"));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("'TURBO'"));
        w.view()->setCurrentIndex(w.view()->model()->index(0, 3));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("150"));
    }
    // Only POWERTRAIN at 36 months has a pricing row, so only plan 1 can change on close.
    prog->exec(QStringLiteral("INSERT INTO [Pricing] ([Plan], [Term], [Amount], [PType]) VALUES ('POWERTRAIN', 36, 100, 0)"));
    rating::PricingWindow p(*env.ctx);
    p.show();
    // isVisibleTo ignores whether the window itself is shown and checks the button's own
    // visibility.
    EXPECT_FALSE(p.cmdRebuild->isVisibleTo(&p));  // developer mode only
    EXPECT_EQ(p.view()->model()->index(0, 3).data().toString(), QStringLiteral("Markup"));
    p.close();
    EXPECT_TRUE(p.lastOutcome().ok);
    EXPECT_EQ(p.lastOutcome().plansChanged, 1);
    // Closing wrote 500 into Retail, which equals plan 1's cost of 400 plus the pricing amount of
    // 100.
    EXPECT_EQ(prog->scalar(QStringLiteral("SELECT [Retail] FROM [ProgramA] WHERE [PlanID] = 1")).toDouble(), 500);
}

// Every editor on the demo folder; with VK_SHOT_DIR set each window is also saved as
// a picture there, to look at.
TEST(DemoWindows, EveryEditorOnTheDemoFolder)
{
    // Not a fixture test: it builds its own environment and fills it with demo data instead of the
    // seeded rows.
    test::TestEnv env;
    createDemoDatabase(env.dbFolder());
    env.ctx->dbFolder = env.dbFolder();
    const QString shots = qEnvironmentVariable("VK_SHOT_DIR");
    // processEvents lets the window lay out before grab. A picture is saved only when VK_SHOT_DIR
    // is set; the window is shown either way.
    auto shoot = [&](QWidget& w, const char* name) {
        w.show();
        QCoreApplication::processEvents();
        if (!shots.isEmpty())
            w.grab().save(QDir(shots).filePath(QLatin1String(name) + QStringLiteral(".png")));
    };

    rating::StatesWindow states(*env.ctx);
    shoot(states, "frmStates");
    // The full row count is the baseline for the find and filter checks that follow.
    const int all = states.grid().rowCount();
    ASSERT_GT(all, 1);
    // In find mode, typing moves the current row to a state starting with TX without hiding any
    // rows.
    QTest::keyClicks(states.txtState, QStringLiteral("tx"));
    ASSERT_GE(states.view()->currentIndex().row(), 0);
    EXPECT_TRUE(states.grid().value(states.view()->currentIndex().row(), QStringLiteral("State")).toString().startsWith(
        QLatin1String("TX")));
    EXPECT_EQ(states.grid().rowCount(), all);  // Find hides nothing
    // Choosing the filter option hides every state that does not start with TX.
    states.optFilter->setChecked(true);
    ASSERT_GT(states.grid().rowCount(), 0);
    EXPECT_LT(states.grid().rowCount(), all);
    for (int r = 0; r < states.grid().rowCount(); ++r)
        EXPECT_TRUE(states.grid().value(r, QStringLiteral("State")).toString().startsWith(QLatin1String("TX")));
    states.cmdClear->click();
    EXPECT_EQ(states.grid().rowCount(), all);
    states.close();
    // After the filter option was chosen, closing the window leaves "1" as the saved search
    // setting.
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("State Search")), QStringLiteral("1"));

    rating::MarkupWindow markup(*env.ctx);
    // Choosing operation 1 rewrites the cost label.
    markup.cboOperation->setCurrentIndex(1);
    EXPECT_EQ(markup.labCost->text(), QStringLiteral("from the cost..."));
    shoot(markup, "frmMarkup");

    rules::ConditionsWindow conditions(*env.ctx);
    shoot(conditions, "frmConditions");
    EXPECT_GT(conditions.dbgConditions->rowCount(), 0);
    rating::ClassesWindow classes(*env.ctx);
    shoot(classes, "frmClasses");
    rating::AddOnsWindow addOns(*env.ctx);
    // Selecting a column 4 cell copies it to the clipboard, as in the add-ons test above.
    addOns.view()->setCurrentIndex(addOns.view()->model()->index(0, 4));
    shoot(addOns, "frmAddOns");
    EXPECT_TRUE(addOns.labPasted->text().endsWith(QLatin1String("PASTED TO CLIPBOARD >>")));
    rating::PricingWindow pricing(*env.ctx);
    shoot(pricing, "frmPricing");
    EXPECT_EQ(pricing.windowTitle(), QStringLiteral("Warranty Pricing Structure"));
}
