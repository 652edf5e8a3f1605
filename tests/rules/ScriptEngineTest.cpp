/*
 * Tests the script engine through two wrappers and a statement table. test() wraps a condition in
 * an If statement that sets VClass to 1. value() assigns an expression to VClass and writes the
 * result with its kind. Each case builds a fresh engine, so variables never carry over between
 * cases. The tables fix the comparison rules: a string literal against a numeric literal is read
 * as a number, a computed value against a string is compared as text, and And/Or evaluate both
 * sides bitwise.
 */
#include "rules/ScriptEngine.h"

#include <gtest/gtest.h>

using namespace vk::rules;

namespace {
// Runs "If <test> Then VClass = 1" with VClass 0: "1" when the test holds, "0" when
// not, "error: ..." when the statement was rejected or failed.
QString test(const QString& condition)
{
    ScriptEngine e;
    e.setVariable(QStringLiteral("VClass"), ScriptValue::fromInt(0));
    // On failure the result is "error: " plus the engine's message, so cases can expect the exact
    // error text.
    if (!e.execute(QStringLiteral("If ") + condition + QStringLiteral(" Then VClass = 1")))
        return QStringLiteral("error: ") + e.error();
    // VClass stays "0" unless the If body ran.
    return e.variable(QStringLiteral("VClass")).toText();
}

// Runs "VClass = <expression>" and gives the result written as a constant.
QString value(const QString& expression)
{
    ScriptEngine e;
    // VClass starts at 3, so "VClass + 1" gives 4.
    e.setVariable(QStringLiteral("VClass"), ScriptValue::fromInt(3));
    if (!e.execute(QStringLiteral("VClass = ") + expression))
        return QStringLiteral("error: ") + e.error();
    const ScriptValue v = e.variable(QStringLiteral("VClass"));
    // The kind is written out, so a string shows in quotes and a double carries a "double "
    // prefix, which tells "double 8" from the integer 8.
    switch (v.kind) {
    case ScriptValue::Kind::String: return QLatin1Char('"') + v.text + QLatin1Char('"');
    case ScriptValue::Kind::Double: return QStringLiteral("double ") + v.toText();
    case ScriptValue::Kind::Empty: return QStringLiteral("Empty");
    default: return v.toText();
    }
}
} // namespace

// True is -1. Bitwise, 1 And 2 is 0, while 1 Or 2 is 3, which is non-zero and so holds.
TEST(ScriptEngine, ComparisonsFollowTheLanguageRules)
{
    const struct {
        const char* condition;
        const char* result;
    } cases[] = {
        {"3 > 2", "1"},
        {"2 >= 2 And 2 <= 2", "1"},
        {"1 <> 1", "0"},
        {"\"TOYOTA\" = \"TOYOTA\"", "1"},
        {"\"TOYOTA\" = \"toyota\"", "0"},             // letter case counts
        {"\"B\" > \"A\"", "1"},
        {"\"a\" > \"B\"", "1"},                        // by character code
        // Both sides literals: the string is read as a number.
        {"\"2001\" > 1998", "1"},
        {"\"10\" > 9", "1"},
        {"\"3.5\" = 3.5", "1"},
        {"1998 < \"2001\"", "1"},
        {"\"ABC\" > 5", "error: Type mismatch"},
        {"\"\" = 0", "error: Type mismatch"},
        {"\"12AB\" > 3", "error: Type mismatch"},
        // A computed value against a string literal: compared as texts.
        {"\"2001\" > 2026 -1", "0"},                   // "2001" against "2025"
        {"\"9\" > 10 - 0", "1"},                       // "9" against "10"
        {"\"5\" = -(-5)", "1"},
        {"Instr(\"XJ6 SPORT\", \"XJ6\") > 0", "1"},
        {"Instr(\"xj6\", \"XJ6\") > 0", "0"},          // case-sensitive
        // A variable is not a literal either.
        {"VClass = \"0\"", "1"},
        {"VClass < \"A\"", "1"},
        // Chains compare left to right.
        {"1 < 2 = True", "1"},
        {"3 > 2 > 1", "0"},                             // True (-1) > 1 is false
        // And/Or evaluate both sides and work bitwise.
        {"1 = 1 Or \"X\" > 1", "error: Type mismatch"},
        {"1 And 2", "0"},
        {"1 Or 2", "1"},
        {"True And 1 = 1", "1"},
        {"\"TOYOTA\" = \"DODGE\" Or \"A\" = \"A\" And \"B\" = \"C\"", "0"},  // And before Or
        {"Empty = 0", "1"},
        {"Empty = \"\"", "1"},
        {"Nothing = 0", "error: Syntax error: Expected expression"},
    };
    // Streaming the condition names the failing row.
    for (const auto& c : cases)
        EXPECT_EQ(test(QString::fromUtf8(c.condition)), QString::fromUtf8(c.result)) << c.condition;
}

// A string plus a number gives a double, while two strings concatenate. &H10 + &O10 is 16 + 8 =
// 24. Integer overflow turns into a double. Instr gives a 1-based position: an empty needle in
// "abc" gives 1, but in an empty string it gives 0. True + True is -1 + -1 = -2.
TEST(ScriptEngine, ArithmeticAndConstants)
{
    const struct {
        const char* expr;
        const char* result;
    } cases[] = {
        {"\"5\" + 3", "double 8"},
        {"\"5\" + \"3\"", "\"53\""},
        {"3 + 2 - 1", "4"},
        {"VClass + 1", "4"},
        {"VClass + 0.5", "double 3.5"},
        {"007", "7"},
        {"1.50", "double 1.5"},
        {"2E3", "double 2000"},
        {"-3 - -2", "-1"},
        {"\"A\" - 1", "error: Type mismatch"},
        {R"("say ""hi""")", R"("say "hi"")"},
        {"&H10 + &O10", "24"},
        {"2147483647 + 1", "double 2147483648"},
        {"Instr(\"abc\", \"\")", "1"},
        {"Instr(\"\", \"\")", "0"},
        {"Instr(\"abc\", \"c\")", "3"},
        {"Instr(123, 2)", "2"},
        {"True + True", "-2"},
        {"Empty", "Empty"},
        {"Empty + \"x\"", "\"x\""},
        {"(1 + 2) - (3 - 4)", "4"},
        {"True", "True"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value(QString::fromUtf8(c.expr)), QString::fromUtf8(c.result)) << c.expr;
}

// A rejected statement sets an error and assigns nothing, so VClass stays 3; an accepted one
// leaves the error empty. Keywords are case-insensitive, Else is not accepted, a trailing comment
// is ignored, and the empty statement is accepted.
TEST(ScriptEngine, StatementsAreAcceptedOrRejectedWhole)
{
    const struct {
        const char* statement;
        bool ok;
        // Expected text of VClass after execute.
        const char* vclass;  // VClass afterwards (starts as 3)
    } cases[] = {
        {"IF \"TOYOTA\" = \"TOYOTA\" THEN VClass = VClass + 1", true, "4"},
        {"if \"A\" = \"B\" then vclass = 9", true, "3"},
        {"VClass =  5", true, "5"},
        {"StdItem = 2", true, "3"},
        {"IF \"A\" = \"A\" VClass = 4", false, "3"},           // no Then
        {"IF \"A\" = \"A\" THEN", false, "3"},
        {"IF \"A\" = \"A\" THEN VClass = 4 Else VClass = 5", false, "3"},
        {"IF \"A\" = \"A\" THEN VClass = 4 +", false, "3"},
        {"DealData.Recordset!Car_Make = 4", false, "3"},
        {"IF  \"A\" = \"A\" THEN VClass = \"A\" - 1", false, "3"},  // failure: no assignment
        {"IF \"unterminated = 1 THEN VClass = 2", false, "3"},
        {"IF 12AB > 3 THEN VClass = 2", false, "3"},
        {"IF 1 = 1 THEN VClass = 2 ' a comment", true, "2"},
        {"IF \u00A7 = 1 THEN VClass = 2", false, "3"},
        {"IF DODGE = \"\" THEN VClass = 6", true, "6"},          // an unknown name is Empty
        {"VClass = Instr(\"a\")", false, "3"},
        {"", true, "3"},
        {"If = 1", false, "3"},
        {"True = 1", false, "3"},
    };
    for (const auto& c : cases) {
        ScriptEngine e;
        e.setVariable(QStringLiteral("VClass"), ScriptValue::fromInt(3));
        EXPECT_EQ(e.execute(QString::fromUtf8(c.statement)), c.ok) << c.statement << " " << e.error().toStdString();
        // The error text is empty exactly when execute succeeded.
        EXPECT_EQ(e.error().isEmpty(), c.ok) << c.statement;
        // The variable is read back as "vclass", so variable names match regardless of letter
        // case.
        EXPECT_EQ(e.variable(QStringLiteral("vclass")).toText(), QString::fromUtf8(c.vclass)) << c.statement;
    }
    ScriptEngine e;
    e.setVariable(QStringLiteral("VClass"), ScriptValue::fromInt(3));
    // reset drops the variables, so VClass reads as Empty.
    e.reset();
    EXPECT_EQ(e.variable(QStringLiteral("VClass")).kind, ScriptValue::Kind::Empty);
}
