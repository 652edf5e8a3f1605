/*
 * Tests the conditions editor against a freshly created program database. Each test seeds
 * [Conditions] rows directly through the fixture, drives a ConditionsEditor built on the shared
 * test context, and then checks both the editor's rows and what was stored in the table. The
 * scripted prompter supplies the user's answers: add, renumber, find and remove take the inputs
 * and answers queued before them. Its message and beep records show each refusal. One test also
 * runs ConditionRunner on a sales deal to show that a draft is stored but skipped when conditions
 * are run.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "rules/ConditionRunner.h"
#include "rules/ConditionsEditor.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace vk;
using namespace vk::rules;
using test::TestEnv;

namespace {

// Default formula for seeded rows; the tests treat it as one the tester accepts, and later steps
// compare stored formulas against it.
const QString kGood = QStringLiteral("IF [Car_Make] = 'TOYOTA' THEN {Class} = 4");

// Each test gets its own TestEnv, so rows never leak between tests; prog reads the same program
// database that the editor writes through env.ctx.
struct EditorFixture : ::testing::Test {
    TestEnv env;
    // Held by pointer because the database can only be opened after SetUp has created the files.
    std::unique_ptr<vk::Database> prog;

    void SetUp() override
    {
        createDatabaseFiles(env.dbFolder());
        prog = std::make_unique<vk::Database>(dbfile::path(env.dbFolder(), DbFile::Program));
    }
    // Inserts with an explicit ID, bypassing the editor; locked is stored as given, and the tests
    // use -1 for locked and 0 for unlocked.
    void condition(int id, int group, int priority, const QString& formula = kGood, int locked = 0)
    {
        prog->exec(QStringLiteral("INSERT INTO [Conditions] ([ID], [GroupID], [Priority], [Locked], [Condition]) "
                                  "VALUES (?, ?, ?, ?, ?)"),
                   {id, group, priority, locked, formula});
    }
    // "ID:priority" of a group's conditions by priority.
    QString order(int group)
    {
        QStringList out;
        // Ordering by ID after Priority keeps the string stable when two rows share a priority.
        for (const QSqlRecord& r : prog->rows(QStringLiteral("SELECT [ID], [Priority] FROM [Conditions] WHERE "
                                                             "[GroupID] = ? ORDER BY [Priority], [ID]"),
                                              {group}))
            out << QStringLiteral("%1:%2").arg(r.value(0).toInt()).arg(r.value(1).toInt());
        // An empty group gives an empty string; otherwise entries are separated by single spaces,
        // as in "1:0 3:1 2:2".
        return out.join(QLatin1Char(' '));
    }
};

} // namespace

// The expected order is (3: group 1, priority 1), (2: group 1, priority 5), (1: group 2, priority
// 0), so the group sorts first and priority second.
TEST_F(EditorFixture, ListsByGroupAndPriorityWithItsCaption)
{
    condition(1, 2, 0);
    condition(2, 1, 5);
    condition(3, 1, 1);
    ConditionsEditor e(*env.ctx);
    // With no arguments every group is shown, hence three rows.
    e.setFilters();
    ASSERT_EQ(e.rowCount(), 3);
    EXPECT_EQ(e.rows()[0].id, 3);
    EXPECT_EQ(e.rows()[1].id, 2);
    EXPECT_EQ(e.rows()[2].id, 1);
    // The caption counts the rows shown, so it drops to [1] once only group 2 is shown; the two
    // spaces before the bracket are part of the text.
    EXPECT_EQ(e.caption(), QStringLiteral("Warranty Conditions  [3] Records"));
    e.setShowGroup(QStringLiteral("2"));
    EXPECT_EQ(e.caption(), QStringLiteral("Warranty Conditions  [1] Records"));
    EXPECT_TRUE(e.fieldList().contains(QStringLiteral("Car_Make")));
    const QStringList fields = e.fieldList();
    // The field list must be sorted without regard to letter case.
    EXPECT_TRUE(std::is_sorted(fields.begin(), fields.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    }));
}

// The prompt asks for the group. The new row takes the group's highest priority plus one, or 0 in
// an empty group, and the ID after 7.
TEST_F(EditorFixture, AddGivesTheNextPriorityOfItsGroup)
{
    condition(7, 1, 3);
    ConditionsEditor e(*env.ctx);
    e.setFilters();
    env.prompter.queueInput(QStringLiteral("4"));
    // add returns the new row's index, or -1 when nothing was added.
    const int row = e.add();
    ASSERT_GE(row, 0);
    EXPECT_EQ(e.currentRow()->groupId, 4);
    EXPECT_EQ(e.currentRow()->priority, 0);  // a group without conditions starts at 0
    EXPECT_EQ(e.currentRow()->id, 8);
    // A new condition holds a single space rather than an empty formula.
    EXPECT_EQ(e.currentRow()->formula, QStringLiteral(" "));
    env.prompter.queueInput(QStringLiteral("4"));
    e.add();
    EXPECT_EQ(e.currentRow()->priority, 1);
    env.prompter.queueInput(QStringLiteral("1"));
    // Group 1 already holds priority 3, so the new row gets 4.
    e.add();
    EXPECT_EQ(e.currentRow()->priority, 4);
    // A blank answer adds nothing.
    env.prompter.queueInput(QString());
    EXPECT_EQ(e.add(), -1);
    // One seeded row plus three adds; the blank answer inserted nothing.
    EXPECT_EQ(prog->scalar(QStringLiteral("SELECT COUNT(*) FROM [Conditions]")).toInt(), 4);
}

// Moving up swaps the priority number with the row above. A refusal shows a message and beeps
// without touching the table.
TEST_F(EditorFixture, PriorityButtonsSwapAndRefuseAtTheEnds)
{
    condition(1, 1, 0);
    condition(2, 1, 1);
    condition(3, 1, 2);
    condition(4, 2, 5);  // a group whose priorities start at 5
    ConditionsEditor e(*env.ctx);
    // Shows only group 1 without calling setFilters first.
    e.setShowGroup(QStringLiteral("1"));

    // indexOfId maps a condition ID to its row index in the grid.
    e.setCurrent(e.indexOfId(3));
    // Condition 3 at priority 2 trades with condition 2 at priority 1.
    EXPECT_TRUE(e.moveUp());
    EXPECT_EQ(order(1), QStringLiteral("1:0 3:1 2:2"));
    EXPECT_EQ(e.currentRow()->id, 3);  // the grid stays on the condition moved

    EXPECT_TRUE(e.moveUp());
    EXPECT_EQ(order(1), QStringLiteral("3:0 1:1 2:2"));
    // At priority 0 a further move up is refused.
    EXPECT_FALSE(e.moveUp());
    EXPECT_EQ(env.prompter.messages().last(), QStringLiteral("This condition is already at the lowest priority!"));
    EXPECT_EQ(order(1), QStringLiteral("3:0 1:1 2:2"));

    e.setCurrent(e.indexOfId(2));
    EXPECT_FALSE(e.moveDown());
    EXPECT_EQ(env.prompter.messages().last(), QStringLiteral("This condition is already at the highest priority!"));
    // One beep for each of the two refusals.
    EXPECT_EQ(env.prompter.records(vk::ScriptedPrompter::Kind::Beep).size(), 2u);

    e.setShowGroup(QStringLiteral("2"));
    e.setCurrent(e.indexOfId(4));
    // Even as the first row shown, a condition at priority 5 moves up to 4; a move up is refused
    // only at priority 0, and other groups are untouched.
    EXPECT_TRUE(e.moveUp());  // to 4, which no other condition holds
    EXPECT_EQ(order(2), QStringLiteral("4:4"));
    EXPECT_EQ(order(1), QStringLiteral("3:0 1:1 2:2"));
}

// Renumbering assigns consecutive priorities from the number entered, following the current order,
// and only in the group shown.
TEST_F(EditorFixture, RenumberFollowsTheOrderShown)
{
    condition(1, 1, 7);
    condition(2, 1, 3);
    condition(3, 1, 5);
    condition(4, 2, 9);
    ConditionsEditor e(*env.ctx);
    e.setFilters();
    // The single answer is queued before both calls, and the second call numbers from 10.
    env.prompter.queueInput(QStringLiteral("10"));
    EXPECT_FALSE(e.renumber());  // only with a group shown
    e.setShowGroup(QStringLiteral("1"));
    EXPECT_TRUE(e.renumber());
    // The shown order by priority was 3, 5, 7 (IDs 2, 3, 1), so they become 10, 11, 12.
    EXPECT_EQ(order(1), QStringLiteral("2:10 3:11 1:12"));
    EXPECT_EQ(order(2), QStringLiteral("4:9"));
}

TEST_F(EditorFixture, LockAllCoversEveryGroupAndLockedFormulasTakeNoInsert)
{
    condition(1, 1, 0);
    condition(2, 2, 0);
    ConditionsEditor e(*env.ctx);
    e.setShowGroup(QStringLiteral("1"));
    // Locking applies to every group even though only group 1 is shown.
    e.lockUnlock(true);
    EXPECT_EQ(prog->scalar(QStringLiteral("SELECT COUNT(*) FROM [Conditions] WHERE [Locked] = -1")).toInt(), 2);
    EXPECT_FALSE(e.editable());
    // insert writes the caret position back through this reference.
    int caret = 0;
    // A locked condition refuses the insert with one beep and leaves the pending formula
    // unchanged.
    EXPECT_FALSE(e.insert(QStringLiteral("[Car_Make]"), 0, caret));
    EXPECT_EQ(env.prompter.records(vk::ScriptedPrompter::Kind::Beep).size(), 1u);
    EXPECT_EQ(e.edit().formula, kGood);

    e.lockUnlock(false);
    EXPECT_EQ(prog->scalar(QStringLiteral("SELECT COUNT(*) FROM [Conditions] WHERE [Locked] = 0")).toInt(), 2);
    ASSERT_TRUE(e.editable());
    // Position 3 falls just after "IF ", so "[Car_Year] " lands before the existing field; the
    // caret then ends at the end of the whole formula.
    EXPECT_TRUE(e.insert(ConditionsEditor::itemText(0, QStringLiteral("Car_Year")), 3, caret));
    EXPECT_EQ(e.edit().formula, QStringLiteral("IF [Car_Year] [Car_Make] = 'TOYOTA' THEN {Class} = 4"));
    EXPECT_EQ(caret, e.edit().formula.size());
}

// Edits stay pending in edit() until stored. undo restores the stored values, and moving to
// another row stores the pending edits of the row being left.
TEST_F(EditorFixture, PendingEditsAreStoredOnMovingAndUndone)
{
    condition(1, 1, 0);
    condition(2, 1, 1);
    ConditionsEditor e(*env.ctx);
    e.setFilters();
    e.setFormula(QStringLiteral("IF [Car_Make] = 'FORD' THEN {Class} = 2"));
    e.undo();
    EXPECT_EQ(e.edit().formula, kGood);
    e.setFormula(QStringLiteral("IF [Car_Make] = 'FORD' THEN {Class} = 2"));
    e.setNotes(QString(300, QLatin1Char('N')));
    // Leaving row 0 writes its pending formula and notes to ID 1.
    e.setCurrent(1);
    EXPECT_EQ(prog->scalar(QStringLiteral("SELECT [Condition] FROM [Conditions] WHERE [ID] = 1")).toString(),
              QStringLiteral("IF [Car_Make] = 'FORD' THEN {Class} = 2"));
    // The 300-character note is stored cut to 225 characters.
    EXPECT_EQ(prog->scalar(QStringLiteral("SELECT [Notes] FROM [Conditions] WHERE [ID] = 1")).toString().size(), 225);
}

// Find asks for the text and matches it regardless of letter case, starting after the current row.
TEST_F(EditorFixture, FindMovesToTheNextFormulaHoldingTheText)
{
    condition(1, 1, 0, QStringLiteral("IF [Car_Make] = 'FORD' THEN {Class} = 2"));
    condition(2, 1, 1, kGood);
    condition(3, 1, 2, QStringLiteral("IF [Car_Model] = 'FOCUS' THEN {Class} = 3"));
    ConditionsEditor e(*env.ctx);
    e.setFilters();
    env.prompter.queueInput(QStringLiteral("fo"));
    // From row 0, row 1 holds no "fo" and row 2 ('FOCUS') matches; row 0's own 'FORD' is skipped.
    EXPECT_EQ(e.find(), 2);
    EXPECT_EQ(e.remembered(), QStringLiteral("fo"));
    env.prompter.queueInput(QStringLiteral("fo"));
    // From row 2 the search wraps around to row 0.
    EXPECT_EQ(e.find(), 0);  // from the end it wraps to the top
}

TEST_F(EditorFixture, DraftsAreKeptButNeverRunUntilTheyPass)
{
    // Condition 1 sets the class to 7 and condition 2 adds 1, so a full run starting from "2"
    // gives 8.
    condition(1, 1, 0, QStringLiteral("IF [Car_Make] = 'TOYOTA' THEN {Class} = 7"));
    condition(2, 1, 1, QStringLiteral("IF [Car_Make] = 'TOYOTA' THEN {Class} = {Class} + 1"));
    vk::Database sales(dbfile::path(env.dbFolder(), DbFile::Sales));
    sales.exec(QStringLiteral("INSERT INTO [Deal] ([GroupID], [Car_Make]) VALUES (1, 'TOYOTA')"));
    const long long deal = sales.lastInsertId();
    auto run = [&] {
        QString cls = QStringLiteral("2"), group = QStringLiteral("1");
        // Runs every condition of group 1 on the inserted deal and returns the class it ends with.
        ConditionRunner(*env.ctx).checkConditions(cls, group, deal, false);
        return cls;
    };
    EXPECT_EQ(run(), QStringLiteral("8"));

    // The tester rejects the stray word; the statement built from it would still set the class.
    const QString bad = QStringLiteral("IF [Car_Make] = 'TOYOTA' THEN {Class} = 9 OOPS");
    const auto items = cutFormula(bad);
    const QSqlRecord record = sales.rows(QStringLiteral("SELECT * FROM [Deal] WHERE [ID] = ?"), {deal})[0];
    // The statement builder alone does not reject the stray word; only the tester marks the
    // formula as a draft.
    ASSERT_TRUE(buildStatement(items, itemValues(items, record), 2026).contains(QLatin1String("VClass = 9")));

    ConditionsEditor e(*env.ctx);
    e.setFilters();
    e.setCurrent(0);
    e.setFormula(bad);
    EXPECT_TRUE(e.editIsDraft());
    // A draft formula is still stored as written.
    ASSERT_TRUE(e.store());
    EXPECT_TRUE(e.rows()[0].draft);
    EXPECT_EQ(prog->scalar(QStringLiteral("SELECT [Condition] FROM [Conditions] WHERE [ID] = 1")).toString(), bad);
    // With condition 1 a draft, only the increment runs: 2 + 1 = 3.
    EXPECT_EQ(run(), QStringLiteral("3"));  // only the second condition ran

    // Notes alone do not change the state.
    e.setNotes(QStringLiteral("WORK IN PROGRESS"));
    ASSERT_TRUE(e.store());
    // Changing only the notes leaves the draft flag as it was.
    EXPECT_TRUE(e.rows()[0].draft);

    // Mended, it runs again.
    e.setFormula(QStringLiteral("IF [Car_Make] = 'TOYOTA' THEN {Class} = 7"));
    EXPECT_FALSE(e.editIsDraft());
    ASSERT_TRUE(e.store());
    EXPECT_FALSE(e.rows()[0].draft);
    EXPECT_EQ(run(), QStringLiteral("8"));

    // A new condition is a draft until it holds a formula.
    env.prompter.queueInput(QStringLiteral("1"));
    ASSERT_GE(e.add(), 0);
    // The new row's formula is the single space, which counts as a draft.
    EXPECT_TRUE(e.currentRow()->draft);
}

// setConditionFormula reports found, locked and stored separately, together with the tester's
// verdict; nothing is written unless the formula passes and the row is unlocked.
TEST_F(EditorFixture, SetFormulaRefusesWhatTheTesterRejectsAndLockedConditions)
{
    condition(1, 1, 0);
    condition(2, 1, 1, kGood, -1);
    ConditionsEditor e(*env.ctx);
    auto o = e.setConditionFormula(1, QStringLiteral("IF [No Such Field] = 1 THEN {Class} = 2"));
    EXPECT_TRUE(o.found);
    EXPECT_FALSE(o.stored);
    EXPECT_FALSE(o.test.good);
    EXPECT_FALSE(o.test.message.isEmpty());
    // The rejected formula left the stored formula unchanged.
    EXPECT_EQ(prog->scalar(QStringLiteral("SELECT [Condition] FROM [Conditions] WHERE [ID] = 1")).toString(), kGood);

    o = e.setConditionFormula(1, QStringLiteral("IF [Car_Make] = 'FORD' THEN {Class} = 2"));
    EXPECT_TRUE(o.stored);
    EXPECT_EQ(o.test.message, NoErrorsMessage);
    EXPECT_EQ(prog->scalar(QStringLiteral("SELECT [Condition] FROM [Conditions] WHERE [ID] = 1")).toString(),
              QStringLiteral("IF [Car_Make] = 'FORD' THEN {Class} = 2"));

    o = e.setConditionFormula(2, QStringLiteral("IF [Car_Make] = 'FORD' THEN {Class} = 2"));
    EXPECT_TRUE(o.locked);
    EXPECT_FALSE(o.stored);
    // An unknown ID reports found as false.
    EXPECT_FALSE(e.setConditionFormula(99, kGood).found);
}

// remove asks for confirmation; "No" keeps the row, and "Yes" deletes the current row and moves to
// the row before it.
TEST_F(EditorFixture, DeleteAsksFirst)
{
    condition(1, 1, 0);
    condition(2, 1, 1);
    ConditionsEditor e(*env.ctx);
    e.setFilters();
    e.setCurrent(1);
    env.prompter.queueAnswer(QStringLiteral("No"));
    EXPECT_FALSE(e.remove());
    env.prompter.queueAnswer(QStringLiteral("Yes"));
    EXPECT_TRUE(e.remove());
    // Row 1 was ID 2, so only ID 1 remains.
    EXPECT_EQ(order(1), QStringLiteral("1:0"));
    EXPECT_EQ(e.current(), 0);
    EXPECT_EQ(env.prompter.messages().last(), QStringLiteral("Delete this record?"));
}
