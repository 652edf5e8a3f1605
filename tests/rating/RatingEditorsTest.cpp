/*
 * Checks the rating editors against a program database created fresh for each test.
 * PricingStructure recomputes plan retail prices from the Pricing rows and can rebuild that table,
 * Markup shifts every plan's cost, and the grid helpers load, filter, find, sort and edit the
 * Classes table. Each fixture test creates the database files, opens the program file directly to
 * seed rows, runs the editor through env.ctx and reads results back by SQL. Failures are forced
 * with a trigger, and user answers come from the scripted prompter, queued before the call that
 * asks for them.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "rating/GridEditors.h"
#include "rating/Markup.h"
#include "rating/PricingStructure.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace vk;
using namespace vk::rating;
using test::TestEnv;

namespace {

// Holds a test environment and a second connection to its program file. SetUp must run
// createDatabaseFiles before opening the file, so each test starts on freshly created tables.
struct Editors : ::testing::Test {
    TestEnv env;
    std::unique_ptr<Database> prog;

    void SetUp() override
    {
        createDatabaseFiles(env.dbFolder());
        prog = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Program));
    }
    // Seeds one ProgramA row in group 1. Retail defaults to 1 so that a recomputed price can be
    // told apart from an untouched one.
    void plan(int id, const char* cat, int months, double cost, double retail = 1)
    {
        prog->exec(QStringLiteral("INSERT INTO [ProgramA] ([PlanID], [Cat], [ProgMos], [Cost], [Retail], [GroupID]) "
                                  "VALUES (?, ?, ?, ?, ?, 1)"),
                   {id, QString::fromLatin1(cat), months, cost, retail});
    }
    // Adds a Pricing row keyed by category text and term in months. The type decides how the
    // amount turns into a retail price.
    void price(const char* cat, int term, double amount, int type)
    {
        prog->exec(QStringLiteral("INSERT INTO [Pricing] ([Plan], [Term], [Amount], [PType]) VALUES (?, ?, ?, ?)"),
                   {QString::fromLatin1(cat), term, amount, type});
    }
    // Reads a plan's stored retail back through Currency and formats it to four decimals, so
    // comparisons are exact strings such as 650.0000.
    QString retailOf(int planId)
    {
        return Currency::fromVariant(prog->scalar(QStringLiteral("SELECT [Retail] FROM [ProgramA] WHERE [PlanID] = ?"),
                                                  {planId}))
            .toFixed(4);
    }
    // Gives the same four-decimal reading for the cost column, which the Markup tests use.
    QString costOf(int planId)
    {
        return Currency::fromVariant(
                   prog->scalar(QStringLiteral("SELECT [Cost] FROM [ProgramA] WHERE [PlanID] = ?"), {planId}))
            .toFixed(4);
    }
    // A statement that fails when it reaches one plan: the run breaks off half-way.
    void failOnPlan(int planId, const char* column)
    {
        // The trigger fires only when the named column of that one plan is updated. By then other
        // plans in the same run may already be written, so the tests can check that none of those
        // writes is kept.
        prog->exec(QStringLiteral("CREATE TRIGGER [fail] BEFORE UPDATE OF [%1] ON [ProgramA] WHEN OLD.[PlanID] = %2 "
                                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                       .arg(QLatin1String(column))
                       .arg(planId));
    }
};

} // namespace

// Each row holds a type, an amount, a cost and the expected retail. A markup adds the amount to
// the cost (400 + 250 = 650), a flat amount replaces the cost (999), and a percentage takes that
// share of the cost (150 % of 400 = 600).
TEST(PricingRetail, EachTypeWithRounding)
{
    struct Case {
        int type;
        const char* amount;
        const char* cost;
        const char* retail;
    } cases[] = {
        {PricingStructure::Markup, "250", "400", "650.0000"},
        {PricingStructure::Flat, "999", "400", "999.0000"},
        {PricingStructure::Percent, "150", "400", "600.0000"},
        {7, "150", "400", "600.0000"},  // any other type is a percentage
        // 33.3333 % of 100.01 = 33.33663..., to four decimals
        {PricingStructure::Percent, "33.3333", "100.01", "33.3366"},
        // 12.5 % of 0.0003 = 0.0000375: half of the last unit rounds away from zero
        {PricingStructure::Percent, "12.5", "0.0003", "0.0000"},
        {PricingStructure::Percent, "50", "0.0003", "0.0002"},
        {PricingStructure::Percent, "50", "-0.0003", "-0.0002"},
        {PricingStructure::Markup, "-25.5", "100", "74.5000"},
    };
    for (const Case& c : cases) {
        Currency amount, cost;
        // A row whose text fails to parse stops the test rather than pricing a default Currency.
        ASSERT_TRUE(Currency::parse(QString::fromLatin1(c.amount), amount));
        ASSERT_TRUE(Currency::parse(QString::fromLatin1(c.cost), cost));
        // Half of the last unit rounds away from zero for both signs. 50 % of 0.0003 is 0.00015,
        // which gives 0.0002, and the negative case gives -0.0002. The 0.0000375 case is under
        // half a unit, so it drops to 0.0000.
        EXPECT_EQ(PricingStructure::retail(c.type, amount, cost).toFixed(4).toStdString(), c.retail)
            << c.type << " " << c.amount << " " << c.cost;
    }
}

TEST_F(Editors, PricingRecomputesMatchingPlansAndLeavesTheRest)
{
    plan(1, "POWERTRAIN", 36, 400, 1);
    plan(2, "powertrain", 36, 100, 1);  // categories match without regard to case
    plan(3, "POWERTRAIN", 24, 400, 777);  // no Pricing row for this term
    plan(4, "PREMIER", 36, 500, 888);
    price("POWERTRAIN", 36, 250, PricingStructure::Markup);
    price("PREMIER", 12, 5, PricingStructure::Flat);

    // apply prices each plan whose category matches a Pricing row, ignoring case, and whose months
    // equal that row's term. Plans 1 and 2 get 400 + 250 and 100 + 250. Plan 3 has term 24, and
    // plan 4's category has only a 12-month row, so both keep their retail.
    const PricingStructure::Outcome o = PricingStructure(*env.ctx).apply();
    EXPECT_TRUE(o.ok);
    // pricingRows counts the rows in the Pricing table, including the PREMIER row that matched no
    // plan. plansPriced and plansChanged count plans.
    EXPECT_EQ(o.pricingRows, 2);
    EXPECT_EQ(o.plansPriced, 2);
    EXPECT_EQ(o.plansChanged, 2);
    EXPECT_EQ(retailOf(1), "650.0000");
    EXPECT_EQ(retailOf(2), "350.0000");
    EXPECT_EQ(retailOf(3), "777.0000");
    EXPECT_EQ(retailOf(4), "888.0000");
}

TEST_F(Editors, PricingLaterRowInShownOrderWins)
{
    plan(1, "POWERTRAIN", 36, 400);
    price("POWERTRAIN", 36, 999, PricingStructure::Flat);
    price("POWERTRAIN", 36, 150, PricingStructure::Percent);
    // Shown by amount descending, the percent row (150) comes last and wins.
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Price Order"), QStringLiteral("Order By [Amount] Desc"));
    // The Price Order setting decides the order in which rows are applied, and each matching row
    // overwrites the previous result. Descending applies Flat 999 and then Percent 150, ending at
    // 150 % of 400 = 600.
    PricingStructure(*env.ctx).apply();
    EXPECT_EQ(retailOf(1), "600.0000");
    // Ascending reverses that order, so the flat 999 is applied last and stays.
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Price Order"), QStringLiteral("Order By [Amount] Asc"));
    PricingStructure(*env.ctx).apply();
    EXPECT_EQ(retailOf(1), "999.0000");
}

TEST_F(Editors, EmptyPricingTableChangesNothing)
{
    plan(1, "POWERTRAIN", 36, 400, 123.45);
    // With no Pricing rows nothing is priced, yet the outcome is still ok and the stored 123.45
    // stays.
    const PricingStructure::Outcome o = PricingStructure(*env.ctx).apply();
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.pricingRows, 0);
    EXPECT_EQ(o.plansChanged, 0);
    EXPECT_EQ(retailOf(1), "123.4500");
}

TEST_F(Editors, PricingFailureHalfWayLeavesEveryPlanAndTellsTheUser)
{
    for (int id = 1; id <= 6; ++id)
        plan(id, "POWERTRAIN", 36, 100 * id, 5);
    price("POWERTRAIN", 36, 10, PricingStructure::Markup);
    // Plan 4 is one of six plans that all match the markup row, so the abort comes in the middle
    // of the run.
    failOnPlan(4, "Retail");

    // The trigger's error text reaches the outcome. Every retail stays at 5, so any updates made
    // before the abort are not kept.
    const PricingStructure::Outcome o = PricingStructure(*env.ctx).apply();
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.error.contains(QLatin1String("disk full"))) << o.error.toStdString();
    for (int id = 1; id <= 6; ++id)
        EXPECT_EQ(retailOf(id), "5.0000") << id;
    // Exactly one message is shown for the failure.
    ASSERT_EQ(env.prompter.messages().size(), 1);
    EXPECT_TRUE(env.prompter.messages()[0].startsWith(
        QLatin1String("The retail prices could not be recomputed, so no plan was changed.")));
}

TEST_F(Editors, MarkupAddsAndSubtractsOnEveryPlan)
{
    plan(1, "POWERTRAIN", 36, 400);
    plan(2, "PREMIER", 12, 0.5);
    // planCount counts every plan, whatever its category or term.
    Markup markup(*env.ctx);
    EXPECT_EQ(markup.planCount(), 2);
    std::vector<std::pair<int, int>> steps;
    // The callback receives (done, total). Only the first execute passes it, and its last call is
    // (2, 2).
    auto progress = [&](int done, int total) { steps.emplace_back(done, total); };
    // execute(false, amount) adds the amount to every cost. Two calls of 10 take 400 to 420 and
    // 0.5 to 20.5.
    EXPECT_TRUE(markup.execute(false, QStringLiteral("10"), progress).ok);
    EXPECT_TRUE(markup.execute(false, QStringLiteral("10")).ok);
    EXPECT_EQ(costOf(1), "420.0000");
    EXPECT_EQ(costOf(2), "20.5000");
    EXPECT_EQ(steps.back(), std::make_pair(2, 2));
    // execute(true, ...) subtracts instead: 420 - 20.75 = 399.25 and 20.5 - 20.75 = -0.25, so a
    // cost may go below zero.
    EXPECT_TRUE(markup.execute(true, QStringLiteral("20.75")).ok);
    EXPECT_EQ(costOf(1), "399.2500");
    EXPECT_EQ(costOf(2), "-0.2500");
    // Retail prices are left for the pricing window.
    EXPECT_EQ(retailOf(1), "1.0000");
    // Each successful execute shows the same confirmation, three times in all.
    EXPECT_EQ(env.prompter.messages().count(QStringLiteral("The costs have been adjusted accordingly!")), 3);
}

TEST_F(Editors, MarkupFailureHalfWayRollsBack)
{
    for (int id = 1; id <= 5; ++id)
        plan(id, "POWERTRAIN", 36, 100);
    // The trigger aborts the update of plan 3's cost, which sits among five plans that all start
    // at 100.
    failOnPlan(3, "Cost");
    // After the failure every cost is still 100, and one failure message is shown in place of the
    // confirmation.
    const Markup::Outcome o = Markup(*env.ctx).execute(false, QStringLiteral("10"));
    EXPECT_FALSE(o.ok);
    for (int id = 1; id <= 5; ++id)
        EXPECT_EQ(costOf(id), "100.0000") << id;
    ASSERT_EQ(env.prompter.messages().size(), 1);
    EXPECT_TRUE(env.prompter.messages()[0].startsWith(QLatin1String("The costs could not be adjusted")));
}

TEST_F(Editors, RebuildMakesOneRowPerCategoryAndTerm)
{
    int id = 0;
    // Builds twelve plans, three categories by four terms, each with cost 100.
    for (const char* cat : {"POWERTRAIN", "CLASSIC", "PREMIER"})
        for (int term : {12, 24, 36, 48})
            plan(++id, cat, term, 100);
    // A stale row that matches no plan. Afterwards the table holds only the twelve new rows, so
    // the rebuild clears the old contents.
    price("OLD", 1, 1, 0);
    // Answers are consumed in order: OK at the warning, then the amount 25, then price type 1,
    // which every new row takes.
    env.prompter.queueAnswer(QStringLiteral("OK"));
    env.prompter.queueAnswer(QStringLiteral("25"));
    env.prompter.queueAnswer(QStringLiteral("1"));
    // rebuildTable returns the number of rows written, one for each distinct category and term.
    EXPECT_EQ(PricingStructure(*env.ctx).rebuildTable(), 12);
    EXPECT_EQ(prog->scalar(QStringLiteral("SELECT COUNT(*) FROM [Pricing] WHERE [Amount] = 25 AND [PType] = 1")).toInt(),
              12);
    EXPECT_EQ(prog->scalar(QStringLiteral("SELECT COUNT(*) FROM [Pricing]")).toInt(), 12);
    EXPECT_EQ(env.prompter.messages().last(), QStringLiteral("Table Rebuilt!"));

    // Cancel at the warning keeps the table.
    env.prompter.queueAnswer(QStringLiteral("Cancel"));
    // Cancel at the warning makes rebuildTable return -1 and write nothing.
    EXPECT_EQ(PricingStructure(*env.ctx).rebuildTable(), -1);
    EXPECT_EQ(prog->scalar(QStringLiteral("SELECT COUNT(*) FROM [Pricing]")).toInt(), 12);
}

TEST_F(Editors, OrderSettingIsTakenOnlyAsAColumnAndDirection)
{
    // Three makes whose first row shows which order was applied.
    for (const char* make : {"FORD", "AUDI", "TOYOTA"})
        prog->exec(QStringLiteral("INSERT INTO [Classes] ([Make], [Model]) VALUES (?, 'X')"), {QString::fromLatin1(make)});
    struct Case {
        const char* stored;
        const char* clause;
        const char* first;
    } cases[] = {
        {"Order By [Make] Desc", " Order By [Make] Desc", "TOYOTA"},
        {"order by [make] asc", " Order By [Make] Asc", "AUDI"},
        {"ORDER BY [ClassA] DESC", " Order By [ClassA] Desc", "FORD"},
        // Anything else is not SQL to run: the default order.
        {"Order By [Make] Asc; DELETE FROM [Classes]", " Order By [Make] Asc", "AUDI"},
        {"Order By (SELECT 1)", " Order By [Make] Asc", "AUDI"},
        {"Order By [Nope] Asc", " Order By [Make] Asc", "AUDI"},
        {"Order By [Make] Asc, [Model]", " Order By [Make] Asc", "AUDI"},
        {"", " Order By [Make] Asc", "AUDI"},
    };
    // The stored Class Order is read as one bracketed column and a direction, and its spelling is
    // normalised. A second statement, a subquery, a column the table lacks, a second column or an
    // empty value all fall back to Make ascending.
    for (const Case& c : cases) {
        env.settings->save(QStringLiteral("Settings"), QStringLiteral("Class Order"), QString::fromLatin1(c.stored));
        auto grid = classesGrid(*env.ctx);
        grid->load();
        EXPECT_EQ(grid->orderClause().toStdString(), c.clause) << c.stored;
        ASSERT_EQ(grid->rowCount(), 3) << c.stored;
        EXPECT_EQ(grid->value(0, QStringLiteral("Make")).toString().toStdString(), c.first) << c.stored;
    }
}

TEST_F(Editors, GridEditsFiltersFindsAndSortsClasses)
{
    // Starts from an empty Classes table, so the row indexes below are positions among the rows
    // this test adds.
    auto grid = classesGrid(*env.ctx);
    grid->load();
    // addRow writes the given fields, fills the rest from the table's defaults and returns the new
    // row's index. Diesel -1 is the value yesNoName shows as YES.
    const int a = grid->addRow({{QStringLiteral("Make"), QStringLiteral("FORD")},
                                {QStringLiteral("Model"), QStringLiteral("F150")},
                                {QStringLiteral("Diesel"), -1}});
    ASSERT_EQ(a, 0);
    EXPECT_EQ(grid->value(0, QStringLiteral("ClassA")).toInt(), 0);  // the table's default
    ASSERT_TRUE(grid->setValue(0, grid->columnOf(QStringLiteral("ClassA")), 4));
    // copyRow duplicates row 0, ClassA 4 included, and returns index 1. The copy is then turned
    // into a non-diesel FIAT.
    const int b = grid->copyRow(0);
    ASSERT_EQ(b, 1);
    ASSERT_TRUE(grid->setValue(1, grid->columnOf(QStringLiteral("Make")), QStringLiteral("FIAT")));
    ASSERT_TRUE(grid->setValue(1, grid->columnOf(QStringLiteral("Diesel")), 0));
    // A make containing a quote, used below to show that filter text is matched as a value.
    grid->addRow({{QStringLiteral("Make"), QStringLiteral("O'BRIEN")}, {QStringLiteral("Drive"), 1}});

    // Reloading puts the rows in the default Make ascending order: FIAT, FORD, O'BRIEN.
    grid->load();
    EXPECT_EQ(grid->rowCount(), 3);
    ClassFilter f;
    f.make = QStringLiteral("f");
    // Make f keeps FIAT and FORD, so the match ignores letter case.
    grid->setFilter(classCriteria(f));
    EXPECT_EQ(grid->rowCount(), 2);
    f.diesel = 2;  // YES
    grid->setFilter(classCriteria(f));
    // Diesel YES leaves only the FORD row, and its ClassA 4 shows it is the original row rather
    // than the copy.
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->value(0, QStringLiteral("ClassA")).toInt(), 4);
    f = {};
    f.make = QStringLiteral("O'B");
    f.drive = 2;  // 4WD/AWD
    // The filter's drive value 2 finds the row stored with Drive 1, the code driveName shows as
    // 4WD/AWD. The quote in O'B is matched as a plain character.
    grid->setFilter(classCriteria(f));
    EXPECT_EQ(grid->rowCount(), 1);
    // An empty filter brings all three rows back and clears filtered().
    grid->setFilter(classCriteria(ClassFilter{}));
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_FALSE(grid->filtered());

    // Find moves without hiding rows.
    EXPECT_EQ(grid->find({{QStringLiteral("Make"), Criterion::Op::StartsWith, QStringLiteral("fo")}}), 1);
    EXPECT_EQ(grid->find({{QStringLiteral("Make"), Criterion::Op::StartsWith, QStringLiteral("zz")}}), -1);

    // Header clicks alternate the shared direction, starting descending, and save.
    grid->sortBy(grid->columnOf(QStringLiteral("Make")));
    EXPECT_EQ(grid->value(0, QStringLiteral("Make")).toString(), QStringLiteral("O'BRIEN"));
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("Class Order")),
              QStringLiteral(" ORDER BY [Make] Desc"));
    grid->sortBy(grid->columnOf(QStringLiteral("Make")));
    EXPECT_EQ(grid->value(0, QStringLiteral("Make")).toString(), QStringLiteral("FIAT"));

    // deleteRow removes FIAT from the table itself, as the reload with two rows shows.
    ASSERT_TRUE(grid->deleteRow(0));
    grid->load();
    EXPECT_EQ(grid->rowCount(), 2);
}

TEST(GridText, ClipboardValueAndNames)
{
    // Text is wrapped in single quotes, while 45.5 and the string 0 are written bare. A null
    // string becomes an empty quoted pair.
    EXPECT_EQ(clipboardValue(QStringLiteral("ROADSIDE")), QStringLiteral("'ROADSIDE'"));
    EXPECT_EQ(clipboardValue(45.5), QStringLiteral("45.5"));
    EXPECT_EQ(clipboardValue(QStringLiteral("0")), QStringLiteral("0"));
    EXPECT_EQ(clipboardValue(QString()), QStringLiteral("''"));
    EXPECT_EQ(pastedLabel(QStringLiteral("'X'")), QStringLiteral("<< 'X'  ...   PASTED TO CLIPBOARD >>"));
    // Code-to-name helpers: drive 1, type 2, yes/no -1, plan type 1 and price type 2. currencyText
    // gives two decimals for a number and an empty string for a null QVariant.
    EXPECT_EQ(driveName(1), QStringLiteral("4WD/AWD"));
    EXPECT_EQ(carTrkName(2), QStringLiteral("VAN"));
    EXPECT_EQ(yesNoName(-1), QStringLiteral("YES"));
    EXPECT_EQ(planTypeName(1), QStringLiteral("Factory"));
    EXPECT_EQ(priceTypeName(2), QStringLiteral("Percent"));
    EXPECT_EQ(currencyText(150), QStringLiteral("150.00"));
    EXPECT_EQ(currencyText(QVariant()), QString());
}

TEST(StateSearch, CriteriaFromTheSearchRow)
{
    StateFilter f;
    // An empty filter yields no criteria.
    EXPECT_TRUE(stateCriteria(f).empty());
    // The plan type name is turned back into its code, Factory being 1.
    f.planType = QStringLiteral("Factory");
    auto c = stateCriteria(f);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].field, QStringLiteral("PlanType"));
    EXPECT_EQ(c[0].value.toInt(), 1);
    f.state = QStringLiteral("TX");
    f.groupId = QStringLiteral("2");
    // With three fields set, GroupID comes first and the second criterion is a StartsWith match.
    c = stateCriteria(f);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].field, QStringLiteral("GroupID"));
    EXPECT_EQ(c[1].op, Criterion::Op::StartsWith);
}
