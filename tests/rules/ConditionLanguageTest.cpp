/*
 * Tests the condition formula language: how cutFormula splits a formula into typed items, the
 * operator and function vocabulary with its help texts, and how testCondition reports errors. Each
 * test is driven by a table of cases. The cut helper flattens items into text:type pairs so a
 * whole result compares as one string. dealFields supplies the Deal table field names that
 * testCondition checks bracketed fields against.
 */
#include "data/Schema.h"
#include "rules/ConditionLanguage.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::rules;

namespace {
// Joins the items as text:type with '|' between them, so one literal can state every item and its
// type, e.g. 'IF:1|[Car_Make]:2'; an empty item list gives an empty string.
QString cut(const QString& formula)
{
    QStringList parts;
    for (const ConditionItem& i : cutFormula(formula))
        parts << QStringLiteral("%1:%2").arg(i.text).arg(i.type);
    return parts.join(QLatin1Char('|'));
}

// Collects the Sales Deal table's field names from the schema. testCondition takes them as the
// known fields, and the cases show the match is case-sensitive: [car_make] is reported unknown.
QStringList dealFields()
{
    QStringList names;
    for (const FieldDef& f : schema::table(DbFile::Sales, u"Deal")->fields)
        names << QLatin1String(f.name);
    return names;
}
} // namespace

TEST(ConditionItems, CutsFormulasByTheCharacterRules)
{
    // Types seen in these rows: 1 operator, 2 bracketed field, 3 listed function such as {Class},
    // 4 quoted literal, 5 number, and 0 for anything else, including an unlisted brace name like
    // {Ext ract}.
    const struct {
        const char* formula;
        const char* items;
    } cases[] = {
        {"IF [Car_Make] = 'DODGE' THEN {Class} = 4",
         "IF:1|[Car_Make]:2|=:1|'DODGE':4|THEN:1|{Class}:3|=:1|4:5"},
        // Blanks inside brackets, braces and quotes do not cut; runs of blanks make no items.
        {"IF   [Warranty Catagory]   =  'A B'", "IF:1|[Warranty Catagory]:2|=:1|'A B':4"},
        {"{Ext ract} x", "{Ext ract}:0|x:0"},
        // Numbers: "0", and anything whose leading number is not 0.
        {"0 -1 12AB 1E3 &H10 00 .5 -", "0:5|-1:5|12AB:5|1E3:5|&H10:5|00:0|.5:5|-:1"},
        // Operators only in capitals.
        {"if Then THEN <= >= <> < >", "if:0|Then:0|THEN:1|<=:1|>=:1|<>:1|<:1|>:1"},
        // A quote or bracket left open swallows the rest of the formula...
        {"IF [Car_Make] = 'DODGE THEN 4", "IF:1|[Car_Make]:2|=:1"},
        {"IF [Car_Make = 'X'", "IF:1"},
        // ...unless a closing brace or bracket clears the flag, even inside quotes.
        {"IF [Car_Make] = 'DODGE THEN {Class} = 4", "IF:1|[Car_Make]:2|=:1|'DODGE THEN {Class}:0|=:1|4:5"},
        {"'a]b' c", ""},
        {"'it''s'", "'it''s':4"},
        {"[x]'y'", "[x]'y':0"},
        {"", ""},
        {"   ", ""},
        {"X", "X:0"},
    };
    // Streaming the formula names the failing row in the test output.
    for (const auto& c : cases)
        EXPECT_EQ(cut(QString::fromUtf8(c.formula)), QString::fromUtf8(c.items)) << c.formula;
    // strippedOuter drops the enclosing brackets or quotes; an item with neither gives an empty
    // string.
    EXPECT_EQ(strippedOuter(QStringLiteral("[Car_Make]")), QStringLiteral("Car_Make"));
    EXPECT_EQ(strippedOuter(QStringLiteral("'XJ6'")), QStringLiteral("XJ6"));
    EXPECT_EQ(strippedOuter(QStringLiteral("x")), QString());
}

TEST(ConditionItems, VocabularyAndDefinitions)
{
    // Both lists come back in a fixed order, which the joined strings pin down.
    EXPECT_EQ(operators().join(QLatin1Char(' ')), QStringLiteral("IF AND OR THEN + - = > < <= >= <>"));
    EXPECT_EQ(functions().join(QLatin1Char(' ')),
              QStringLiteral("{Class} {Year} {Contains} {StdAddOn} {ExcAddOn} {ExtractNumber} {ChgAddOn}"));
    EXPECT_EQ(definition(QStringLiteral("<>")), QStringLiteral("<> ... Less Than / Greater Than or Does Not Equal (x<>y)"));
    // {Year}'s help text holds a carriage return before its example line.
    EXPECT_EQ(definition(QStringLiteral("{Year}")),
              QStringLiteral("{Year} ... Returns the current Year.\rExample: IF [Car_Year] > {Year}  -1 THEN {Class} = 1"));
    // Items without help text, whether an operator like <= or a field name, still get the item
    // followed by ' ... ' with nothing after.
    EXPECT_EQ(definition(QStringLiteral("<=")), QStringLiteral("<= ... "));
    EXPECT_EQ(definition(QStringLiteral("[Car_Make]")), QStringLiteral("[Car_Make] ... "));
    EXPECT_EQ(typeName(5), QStringLiteral("Numbric Expression"));
}

TEST(ConditionTester, ReportsTheLastFailingCheckWithItsCaret)
{
    const QStringList fields = dealFields();
    // A null message marks a formula that passes, which must then carry NoErrorsMessage and leave
    // the caret at the end of the formula.
    const struct {
        const char* formula;
        const char* message;
        int caret;  // -1: the length of the formula
    } cases[] = {
        {"IF [Car_Make] = 'DODGE' THEN {Class} = 4", nullptr, -1},
        {"IF [Car_Make] = 'JAGUAR' AND [Car_VIN] {Contains} 'XJ6' THEN {Class} = 4", nullptr, -1},
        {"IF [Car_Year] > {Year} - 1 THEN {Class} = {Class} + 1", nullptr, -1},
        {"IF   [Warranty Catagory] = 'A B' THEN {StdAddOn} = 1", nullptr, -1},
        // A quote left open loses the last items; what remains may pass.
        {"IF [Car_Make] = 'DODGE THEN 4", nullptr, -1},
        {"IF {ExtractNumber} [Car_Model] > 499 THEN {Class} = 0",
         "The second item in a condition must be a {database field]!", 3},
        {"IF [Car_Make] = 'DODGE' {Class} = 4", "'THEN' operator must be present in formula", 1},
        {"if [Car_Make] = 'DODGE' THEN {Class} = 4", "All formulas must begin with the 'IF' operator!", 1},
        {"IF [Car_VIN] {Contains} 'XJ6' THEN {Class} = 4", "The third item in a condition must be an operator!", 3},
        {"IF [Car_Make] = 'DODGE' THEN {Class}", "[Functions] must be followed by an Operator", 30},
        {"IF [car_make] = 'DODGE' THEN {Class} = 4", "There following database field is unknown...\r\r[car_make]", 4},
        {"IF [Car_Make] = 'DODGE' THEN {Class} = FOUR", "Syntax error in formula...\r\rFOUR", 40},
        {"IF [Car_Make] = = 'DODGE' THEN {Class} = 4", "Operators cannot be followed by another Operator", 15},
        {"IF [Car_Make] = 'A' 'B' THEN {Class} = 4", "A 'Literal String' cannot be followed by another 'Literal String'", 17},
        {"IF [Car_Year] = 1 2 THEN {Class} = 4", "A Numbric Expression cannot be followed by another Numbric Expression", 17},
        {"IF [Car_Make] = 'A' 2 THEN {Class} = 4", "A 'Literal String' cannot be followed by a Numberic Expession", 17},
        {"IF [Car_Make] = 2 'A' THEN {Class} = 4", "A Nuberic Expression cannot be followed by another 'Literal String'", 17},
        {"IF [Car_Make] = 'A' THEN 4", "'THEN' operator must be followed by a [Function]", 21},
        {"IF [Car_Make] = 'A' AND [Car_Model] [Car_VIN] = 'B' THEN {Class} = 4",
         "[Database Fields] must be followed by an Operator", 25},
        {"IF [Car_Make] = 'A' AND [Car_VIN] {Contains} 5 THEN {Class} = 4",
         "The '{Contains}' function must be followed by a 'Literal String'", 35},
        {"IF [Car_Make] = {Contains} 'A' THEN {Class} = 4",
         "The '{Contains}' function must be preceded by a [Database Field]", 17},
        {"IF [Car_Make] = 'A' AND {ExtractNumber} 5 > 3 THEN {Class} = 4",
         "The '{ExtractNumber}' function must be followed by a [Database Field]", 25},
        // Several failures: the last check that fails is the one shown.
        {"IF [Car_Make] = 'DODGE THEN {Class} = 4", "Syntax error in formula...\r\r'DODGE THEN {Class}", 17},
        {"IF [Car_Make] = 'A' THEN {Class} = 4 4", "A Numbric Expression cannot be followed by another Numbric Expression", 36},
        {"", "All formulas must begin with the 'IF' operator!", 1},
        {"IF", "The second item in a condition must be a {database field]!", 3},
        {"IF [Car_Make]", "The third item in a condition must be an operator!", 3},
    };
    for (const auto& c : cases) {
        const TestResult r = testCondition(QString::fromUtf8(c.formula), fields);
        EXPECT_EQ(r.good, c.message == nullptr) << c.formula;
        EXPECT_EQ(r.message, c.message ? QString::fromUtf8(c.message) : NoErrorsMessage) << c.formula;
        // For most messages the caret is the 1-based start of the offending item: in '... {Class}
        // = FOUR' the F sits at 40. The missing-IF and second- and third-item messages use the
        // fixed places 1 and 3, even for an empty formula.
        EXPECT_EQ(r.caret, c.caret < 0 ? static_cast<int>(strlen(c.formula)) : c.caret) << c.formula;
    }
}
