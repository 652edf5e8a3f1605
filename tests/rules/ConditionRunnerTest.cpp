/*
 * Tests ConditionRunner, which runs a group's stored conditions against a sale in priority order,
 * changes the vehicle class, and sets Selected and NC marks on add-on rows. The fixture creates
 * the database files and inserts one Deal with three group-1 add-ons plus a group-2 row. Its
 * helpers replace the Conditions table, run checkConditions on the stored deal, and read the Sales
 * rows back. Statement text is also checked directly through cutFormula, itemValues and
 * buildStatement. The in-memory overload is run on an edited record and a vector of marks and must
 * write nothing.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "rules/ConditionRunner.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <array>

using namespace vk;
using namespace vk::rules;
using vk::Database;
using test::TestEnv;

namespace {

struct RunnerFixture : ::testing::Test {
    TestEnv env;
    // Row id of the inserted Deal; SetUp fills it, and it links the add-ons and picks the sale the
    // conditions run on.
    long long dealId = 0;

    void SetUp() override
    {
        // The database files must exist before any row can be inserted.
        createDatabaseFiles(env.dbFolder());
        vk::Database sales(dbfile::path(env.dbFolder(), DbFile::Sales));
        // Car_Turbo -1 is the stored yes. Warranty Start is stored as 2026-12-01 but appears as
        // 12/1/2026 in statements. Car_Model 'LS 1-2 TURBO' gives 12 to {ExtractNumber}.
        sales.exec(QStringLiteral("INSERT INTO [Deal] ([GroupID], [Car_Make], [Car_Model], [Car_VIN], [Car_Year], "
                                  "[Car_Turbo], [Car_Miles], [Car_Price], [Warranty Catagory], [Warranty Start], [Car_Class]) "
                                  "VALUES (1, 'TOYOTA', 'LS 1-2 TURBO', 'jt2xj6', 2019, -1, 48210, 14995.5, 'POWERTRAIN', "
                                  "'2026-12-01', '3')"));
        dealId = sales.lastInsertId();
        // Add-ons 1 to 3 of group 1 start at Selected 0 and NC 0, so addOns() begins as '1/1:0,0
        // 1/2:0,0 1/3:0,0 2/1:0,0'.
        for (int id = 1; id <= 3; ++id)
            sales.exec(QStringLiteral("INSERT INTO [AddOns] ([ID], [DealID], [GroupID], [Description], [Selected], [NC]) "
                                      "VALUES (?, ?, 1, ?, 0, 0)"),
                       {id, dealId, QStringLiteral("ADD-ON %1").arg(id)});
        // A row of another group that no condition may touch.
        sales.exec(QStringLiteral("INSERT INTO [AddOns] ([ID], [DealID], [GroupID], [Description]) VALUES (1, ?, 2, 'OTHER')"),
                   {dealId});
    }

    // Deletes every condition and inserts the given (priority, formula) pairs with IDs from 1 in
    // list order. The priority, not the list position, sets the run order.
    void conditions(const std::vector<std::pair<int, QString>>& list, int group = 1)
    {
        vk::Database prog(dbfile::path(env.dbFolder(), DbFile::Program));
        prog.exec(QStringLiteral("DELETE FROM [Conditions]"));
        int id = 0;
        for (const auto& [priority, formula] : list)
            prog.exec(QStringLiteral("INSERT INTO [Conditions] ([ID], [GroupID], [Priority], [Condition]) VALUES (?, ?, ?, ?)"),
                      {++id, group, priority, formula});
    }

    struct Run {
        QString vClass;
        int count;
        QStringList statements;
    };
    // Runs group 1 on the stored deal. checkConditions rewrites cls in place, so vClass is the
    // class after every condition; print asks for the statements to be collected and printed.
    Run run(const QString& startClass, bool print = false)
    {
        QString cls = startClass, group = QStringLiteral("1");
        const auto o = ConditionRunner(*env.ctx).checkConditions(cls, group, dealId, print);
        return {cls, o.count, o.statements};
    }

    QString addOns()
    {
        vk::Database sales(dbfile::path(env.dbFolder(), DbFile::Sales));
        QStringList out;
        for (const QSqlRecord& r : sales.rows(QStringLiteral("SELECT [ID], [GroupID], [Selected], [NC] FROM [AddOns] ORDER BY [GroupID], [ID]")))
            out << QStringLiteral("%1/%2:%3,%4").arg(r.value(1).toInt()).arg(r.value(0).toInt()).arg(r.value(2).toInt()).arg(r.value(3).toInt());
        return out.join(QLatin1Char(' '));
    }

    QSqlRecord deal()
    {
        // Reads the whole deal back as a record, the form itemValues and the in-memory
        // checkConditions take.
        vk::Database sales(dbfile::path(env.dbFolder(), DbFile::Sales));
        return sales.rows(QStringLiteral("SELECT * FROM [Deal] WHERE [ID] = ?"), {dealId})[0];
    }
};

} // namespace

TEST_F(RunnerFixture, StatementsAreBuiltFromTheSaleAndTheItems)
{
    const QSqlRecord d = deal();
    // The expected text shows the translation. Field values are double-quoted, and literals switch
    // to double quotes. {Class} becomes VClass, and {StdAddOn}, {ExcAddOn} and {ChgAddOn} become
    // StdItem, ExcItem and ChgItem. A yes/no field compared with a literal reads True or False.
    const struct {
        const char* formula;
        const char* statement;
    } cases[] = {
        {"IF [Car_Make] = 'DODGE' THEN {Class} = 4", " IF \"TOYOTA\" = \"DODGE\" THEN VClass = 4"},
        {"IF [Car_Year] > {Year} -10 THEN {Class} = {Class} + 1", " IF \"2019\" >  2026 -10 THEN VClass = VClass + 1"},
        {"IF [Car_Turbo] = 'True' THEN {ChgAddOn} = 2", " IF \"True\" = \"True\" THEN ChgItem = 2"},
        {"IF [Car_Diesel] = 'True' THEN {ExcAddOn} = 2", " IF \"False\" = \"True\" THEN ExcItem = 2"},
        {"IF [Car_Price] > 10000 THEN {StdAddOn} = 1", " IF \"14995.5\" > 10000 THEN StdItem = 1"},
        {"IF [Warranty Start] = '12/1/2026' THEN {Class} = 1", " IF \"12/1/2026\" = \"12/1/2026\" THEN VClass = 1"},
        // A field before {Contains} at position 2, and the literal after it at position 4,
        // are written as they stand.
        {"IF [Car_VIN] {Contains} 'XJ6' THEN {Class} = 4",
         " IFDealData.Recordset![Car_VIN] Instr(\"jt2xj6\", \"XJ6\") > 0'XJ6' THEN VClass = 4"},
        {"IF [Car_Make] = 'X' AND [Car_VIN] {Contains} 'XJ6' THEN {Class} = 4",
         " IF \"TOYOTA\" = \"X\" AND Instr(\"jt2xj6\", \"XJ6\") > 0 THEN VClass = 4"},
        {"IF {ExtractNumber} [Car_Model] > 499 THEN {Class} = 0", " IF  12 > 499 THEN VClass = 0"},
        {"IF [Car_Miles] > 1 AND {ExtractNumber} [Car_Model] > 11 THEN {Class} = 0",
         " IF \"48210\" > 1 AND  12 > 11 THEN VClass = 0"},
        // Items that give nothing: type 0 at positions 1 and 4 as written, elsewhere nothing.
        {"if [Car_Make] = DODGE then {Class} = 4", "if \"TOYOTA\" =DODGE VClass = 4"},
        // A field the sale does not have, or holds no value in, leaves the mark.
        {"IF [Car_Engine] = 'X' THEN {Class} = 4", " IF \"\u00A7\" = \"X\" THEN VClass = 4"},
        {"IF [No Such Field] = 'X' THEN {Class} = 4", " IF \"\u00A7\" = \"X\" THEN VClass = 4"},
        // Quotes inside a literal are written as the language escapes them.
        {"IF [Car_Make] = 'SAY \"HI\"' THEN {Class} = 4", " IF \"TOYOTA\" = \"SAY \"\"HI\"\"\" THEN VClass = 4"},
    };
    for (const auto& c : cases) {
        const auto items = cutFormula(QString::fromUtf8(c.formula));
        // 2026 is passed as the current year, so '{Year} -10' becomes ' 2026 -10' in the
        // statement.
        EXPECT_EQ(buildStatement(items, itemValues(items, d), 2026), QString::fromUtf8(c.statement)) << c.formula;
    }
}

TEST_F(RunnerFixture, ClassChangesInPriorityOrderAndIsCounted)
{
    conditions({{2, QStringLiteral("IF [Car_Make] = 'TOYOTA' THEN {Class} = {Class} + 1")},
                {1, QStringLiteral("IF [Car_Make] = 'TOYOTA' THEN {Class} = 4")}});
    // Priority 1 runs first: class 3 becomes 4, then priority 2 adds 1 for 5, and both changes
    // count.
    Run r = run(QStringLiteral("3"));
    EXPECT_EQ(r.vClass, QStringLiteral("5"));
    EXPECT_EQ(r.count, 2);

    // Setting the class it already has does not count.
    conditions({{1, QStringLiteral("IF [Car_Make] = 'TOYOTA' THEN {Class} = 3")}});
    r = run(QStringLiteral("3"));
    EXPECT_EQ(r.vClass, QStringLiteral("3"));
    EXPECT_EQ(r.count, 0);

    // Halves go to the even neighbour.
    conditions({{1, QStringLiteral("IF [Car_Make] = 'TOYOTA' THEN {Class} = {Class} + 0.5")}});
    // 3 + 0.5 = 3.5 goes to 4, while 2 + 0.5 = 2.5 goes to 2, which is no change and so no count.
    EXPECT_EQ(run(QStringLiteral("3")).vClass, QStringLiteral("4"));
    r = run(QStringLiteral("2"));
    EXPECT_EQ(r.vClass, QStringLiteral("2"));
    EXPECT_EQ(r.count, 0);

    // A value that is not a number or does not fit leaves the class.
    conditions({{1, QStringLiteral("IF [Car_Make] = 'TOYOTA' THEN {Class} = 'HIGH'")},
                {2, QStringLiteral("IF [Car_Make] = 'TOYOTA' THEN {Class} = 40000")}});
    // Neither 'HIGH' nor 40000 moves class 3, whichever of the two runs.
    EXPECT_EQ(run(QStringLiteral("3")).vClass, QStringLiteral("3"));

    // No conditions for the group: the class comes back unchanged; a blank group reads as 0.
    QString cls = QStringLiteral("7"), group = QStringLiteral("  ");
    // The group has to be a variable because checkConditions rewrites it: '  ' comes back as '0'.
    // The conditions sit in group 1, so group 0 has none, and nothing is printed even with print
    // true.
    const auto o = ConditionRunner(*env.ctx).checkConditions(cls, group, dealId, true);
    EXPECT_EQ(cls, QStringLiteral("7"));
    EXPECT_EQ(group, QStringLiteral("0"));
    EXPECT_TRUE(o.statements.isEmpty());
    EXPECT_TRUE(env.prompter.records(ScriptedPrompter::Kind::Print).empty());
}

TEST_F(RunnerFixture, AddOnMarksAreWrittenBeforeTheNextCondition)
{
    conditions({{1, QStringLiteral("IF [Warranty Catagory] = 'POWERTRAIN' THEN {StdAddOn} = 1")},
                {2, QStringLiteral("IF [Car_Turbo] = 'True' THEN {ChgAddOn} = 2")},
                {3, QStringLiteral("IF [Car_Make] = 'TOYOTA' THEN {ChgAddOn} = 3")},
                {4, QStringLiteral("IF [Car_Make] = 'TOYOTA' THEN {ExcAddOn} = 3")},
                {5, QStringLiteral("IF [Car_Make] = 'TOYOTA' THEN {StdAddOn} = 9")},
                {6, QStringLiteral("IF [Car_Make] = 'DODGE' THEN {ExcAddOn} = 1")}});
    // From the results: {StdAddOn} sets Selected and NC to -1, {ChgAddOn} sets Selected -1 and NC
    // 0, and {ExcAddOn} sets both to 0. Add-on 3 is set by priority 3 and then cleared by priority
    // 4. {StdAddOn} = 9 finds no row, the DODGE rule fails, and the group-2 row with ID 1 stays
    // 0,0.
    run(QStringLiteral("3"));
    EXPECT_EQ(addOns(), QStringLiteral("1/1:-1,-1 1/2:-1,0 1/3:0,0 2/1:0,0"));
}

TEST_F(RunnerFixture, SkippedStatementsAndRejectedOnesChangeNothing)
{
    // Only priority 5 holds, through Car_Make on the left of OR, marking add-on 2 with -1,-1; the
    // class stays 3 and nothing is counted.
    conditions({{1, QStringLiteral("IF [Car_Engine] = '' THEN {Class} = 9")},             // empty field: skipped
                {2, QStringLiteral("IF [Car_VIN] {Contains} 'XJ6' THEN {Class} = 8")},     // second item before {Contains}
                {3, QStringLiteral("IF [Car_Make] = 'X' AND [Car_VIN] {Contains} 'XJ6' THEN {Class} = 7")},
                {4, QStringLiteral("IF [Car_Make] = 'TOYOTA' then {Class} = 6")},          // lower-case then
                {5, QStringLiteral("IF [Car_Make] = 'TOYOTA' OR [Car_VIN] {Contains} 'XJ6' THEN {StdAddOn} = 2")}});
    const Run r = run(QStringLiteral("3"), true);
    EXPECT_EQ(r.vClass, QStringLiteral("3"));
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(addOns(), QStringLiteral("1/1:0,0 1/2:-1,-1 1/3:0,0 2/1:0,0"));
    // Every statement is printed, the skipped ones too.
    ASSERT_EQ(r.statements.size(), 5);
    // The skipped empty-field condition is printed all the same, with the mark where its value
    // would be.
    EXPECT_EQ(r.statements[0], QStringLiteral(" IF \"\u00A7\" = \"\" THEN VClass = 9"));
    // Each statement also reaches the prompter as one print record.
    EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Print).size(), 5u);
}

TEST_F(RunnerFixture, AQuoteInASaleValueCannotChangeTheCondition)
{
    {
        vk::Database sales(dbfile::path(env.dbFolder(), DbFile::Sales));
        // The model value holds double quotes and an OR clause of its own.
        sales.exec(QStringLiteral("UPDATE [Deal] SET [Car_Model] = ? WHERE [ID] = ?"),
                   {QStringLiteral("X\" = \"X\" OR \"1"), dealId});
    }
    conditions({{1, QStringLiteral("IF [Car_Model] = 'CAMRY' THEN {Class} = 9")}});
    const Run r = run(QStringLiteral("3"), true);
    // Every quote in the value is doubled, so the value stays one string compared with CAMRY. The
    // comparison fails and the class stays 3.
    EXPECT_EQ(r.statements[0], QStringLiteral(" IF \"X\"\" = \"\"X\"\" OR \"\"1\" = \"CAMRY\" THEN VClass = 9"));
    EXPECT_EQ(r.vClass, QStringLiteral("3"));
    EXPECT_EQ(r.count, 0);
}

TEST_F(RunnerFixture, AYesNoFieldComparesAsANumberOrAsAText)
{
    // The stored yes is -1 and the stored no is 0. The default QVariant is null, and such cases
    // call setNull on the field.
    const QVariant yes(-1), no(0), null;
    const struct {
        QVariant turbo;
        const char* formula;
        const char* statement;
        bool holds;
    } cases[] = {
        {no, "IF [Car_Turbo] = 0 THEN {Class} = 9", " IF False = 0 THEN VClass = 9", true},
        {no, "IF [Car_Turbo] = -1 THEN {Class} = 9", " IF False = -1 THEN VClass = 9", false},
        {no, "IF [Car_Turbo] = 'False' THEN {Class} = 9", " IF \"False\" = \"False\" THEN VClass = 9", true},
        {no, "IF [Car_Turbo] = 'True' THEN {Class} = 9", " IF \"False\" = \"True\" THEN VClass = 9", false},
        {yes, "IF [Car_Turbo] = -1 THEN {Class} = 9", " IF True = -1 THEN VClass = 9", true},
        {yes, "IF [Car_Turbo] = 0 THEN {Class} = 9", " IF True = 0 THEN VClass = 9", false},
        {yes, "IF [Car_Turbo] = 'True' THEN {Class} = 9", " IF \"True\" = \"True\" THEN VClass = 9", true},
        {yes, "IF [Car_Turbo] = 'False' THEN {Class} = 9", " IF \"True\" = \"False\" THEN VClass = 9", false},
        {yes, "IF [Car_Turbo] <> 0 THEN {Class} = 9", " IF True <> 0 THEN VClass = 9", true},
        {yes, "IF [Car_Turbo] = - 1 THEN {Class} = 9", " IF True = - 1 THEN VClass = 9", true},
        // The number may stand on the left of the comparison.
        {no, "IF [Car_Make] = 'TOYOTA' AND 0 = [Car_Turbo] THEN {Class} = 9",
         " IF \"TOYOTA\" = \"TOYOTA\" AND 0 = False THEN VClass = 9", true},
        // Against anything but a number the field stays a text.
        {yes, "IF [Car_Turbo] = [Car_Diesel] THEN {Class} = 9", " IF \"True\" = \"False\" THEN VClass = 9", false},
        {yes, "IF [Car_Make] = 'TOYOTA' AND [Car_Turbo] = 'True' THEN {Class} = 9",
         " IF \"TOYOTA\" = \"TOYOTA\" AND \"True\" = \"True\" THEN VClass = 9", true},
        // A yes/no field without a value leaves the condition out.
        {null, "IF [Car_Turbo] = 0 THEN {Class} = 9", " IF \"\u00A7\" = 0 THEN VClass = 9", false},
        {null, "IF [Car_Turbo] = 'False' THEN {Class} = 9", " IF \"\u00A7\" = \"False\" THEN VClass = 9", false},
    };
    for (const auto& c : cases) {
        // Each case edits a fresh copy of the deal record and uses the in-memory overload, so the
        // stored Car_Turbo is not touched.
        QSqlRecord d = deal();
        if (c.turbo.isNull())
            d.setNull(QStringLiteral("Car_Turbo"));
        else
            d.setValue(QStringLiteral("Car_Turbo"), c.turbo);
        conditions({{1, QString::fromUtf8(c.formula)}});
        QString cls = QStringLiteral("3"), group = QStringLiteral("1");
        // The empty vector only satisfies the overload; these conditions set no add-ons.
        std::vector<ConditionRunner::AddOnMark> marks;
        const auto o = ConditionRunner(*env.ctx).checkConditions(cls, group, d, marks, true);
        ASSERT_EQ(o.statements.size(), 1) << c.formula;
        EXPECT_EQ(o.statements[0], QString::fromUtf8(c.statement)) << c.formula;
        // Class 9 appears only where the comparison holds, e.g. yes against -1 or 'True' and no
        // against 0 or 'False'; both null cases leave 3.
        EXPECT_EQ(cls, c.holds ? QStringLiteral("9") : QStringLiteral("3")) << c.formula;
    }
}

TEST_F(RunnerFixture, InMemoryRunMarksTheVectorAndWritesNothing)
{
    conditions({{1, QStringLiteral("IF [Car_Make] = 'DODGE' THEN {Class} = {Class} + 2")},
                {2, QStringLiteral("IF [Car_Make] = 'DODGE' THEN {StdAddOn} = 1")},
                {3, QStringLiteral("IF [Car_Turbo] = 0 THEN {ChgAddOn} = 2")},
                {4, QStringLiteral("IF [Car_Make] = 'DODGE' THEN {ExcAddOn} = 3")},
                {5, QStringLiteral("IF [Car_Make] = 'DODGE' THEN {StdAddOn} = 7")}});  // no such row
    const QString addOnsBefore = addOns();
    const QSqlRecord stored = deal();

    // The editor's values differ from the stored sale; the conditions see the editor's.
    QSqlRecord d = stored;
    d.setValue(QStringLiteral("Car_Make"), QStringLiteral("DODGE"));
    d.setValue(QStringLiteral("Car_Turbo"), 0);
    // Each entry is id, Selected, NC. ID 2 appears twice, and no entry has ID 7, so {StdAddOn} = 7
    // marks nothing.
    std::vector<ConditionRunner::AddOnMark> marks = {{1, 0, 0}, {2, 0, 0}, {2, 0, 0}, {3, -1, -1}, {4, -1, 0}};
    QString cls = QStringLiteral("3"), group = QStringLiteral("1");
    // print is false, so no statements are collected.
    const auto o = ConditionRunner(*env.ctx).checkConditions(cls, group, d, marks, false);

    // With DODGE, priority 1 adds 2 to 3 for class 5, one counted change.
    EXPECT_EQ(cls, QStringLiteral("5"));
    EXPECT_EQ(o.count, 1);
    EXPECT_TRUE(o.statements.isEmpty());
    const std::vector<std::array<int, 3>> expected = {
        {1, -1, -1}, {2, -1, 0}, {2, 0, 0},  // the first row with a repeated ID takes the mark
        {3, 0, 0},   {4, -1, 0}};
    ASSERT_EQ(marks.size(), expected.size());
    for (size_t i = 0; i < marks.size(); ++i)
        EXPECT_EQ((std::array<int, 3>{static_cast<int>(marks[i].id), marks[i].selected, marks[i].nc}), expected[i])
            << "row " << i;

    // Neither the AddOns rows nor any column of the stored deal changed; the run used only the
    // record and the vector.
    EXPECT_EQ(addOns(), addOnsBefore);
    const QSqlRecord after = deal();
    for (int i = 0; i < stored.count(); ++i)
        EXPECT_EQ(after.value(i), stored.value(i)) << stored.fieldName(i).toStdString();
}

TEST_F(RunnerFixture, StoredRunWritesTheMarksToTheFirstRowOfAnID)
{
    {
        vk::Database sales(dbfile::path(env.dbFolder(), DbFile::Sales));
        // A second group-1 row with ID 2 goes in after the first. Add-on 3 starts at -1,-1 so the
        // {ExcAddOn} clearing can be seen.
        sales.exec(QStringLiteral("INSERT INTO [AddOns] ([ID], [DealID], [GroupID], [Description], [Selected], [NC]) "
                                  "VALUES (2, ?, 1, 'SECOND 2', 0, 0)"),
                   {dealId});
        sales.exec(QStringLiteral("UPDATE [AddOns] SET [Selected] = -1, [NC] = -1 WHERE [ID] = 3 AND [GroupID] = 1"));
    }
    conditions({{1, QStringLiteral("IF [Car_Turbo] = -1 THEN {ChgAddOn} = 2")},
                {2, QStringLiteral("IF [Car_Make] = 'TOYOTA' THEN {ExcAddOn} = 3")}});
    // Car_Turbo is -1, so {ChgAddOn} = 2 marks ADD-ON 2 with -1,0 while SECOND 2 keeps 0,0. The
    // TOYOTA rule clears add-on 3 to 0,0.
    run(QStringLiteral("3"));
    vk::Database sales(dbfile::path(env.dbFolder(), DbFile::Sales));
    QStringList rows;
    // Ordering by ID then the SQLite rowid lists rows that share an ID in insertion order, so the
    // row that got the mark comes first.
    for (const QSqlRecord& r : sales.rows(QStringLiteral("SELECT [Description], [Selected], [NC] FROM [AddOns] "
                                                         "WHERE [GroupID] = 1 ORDER BY [ID], rowid")))
        rows << QStringLiteral("%1:%2,%3").arg(r.value(0).toString()).arg(r.value(1).toInt()).arg(r.value(2).toInt());
    EXPECT_EQ(rows.join(QLatin1Char(' ')),
              QStringLiteral("ADD-ON 1:0,0 ADD-ON 2:-1,0 SECOND 2:0,0 ADD-ON 3:0,0"));
}
