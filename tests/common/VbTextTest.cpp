/*
 * Checks the helpers in the text namespace: val, which reads the leading number of a text;
 * conversions of booleans, signed and plain numbers and dates to text; and like, the pattern
 * matcher with an optional escape character.
 */
#include "common/VbText.h"

#include <gtest/gtest.h>

using namespace vk;

TEST(Val, ReadsTheLeadingNumberOfAText)
{
    struct Case {
        const char* text;
        double expected;
    };
    // val skips spaces anywhere in the number ("1 2 3" is 123, "3 1/2" is 31) and stops at the
    // first character that cannot continue it, so "1.2.3" gives 1.2 and "12AB" gives 12. A leading
    // letter, a doubled sign or bad hex digits give 0. Exponents take E or D ("2D2" is 200), and a
    // bare "1E" is 1. &H and &O read hex and octal, so "&H1F" is 31.
    const Case cases[] = {
        {"", 0},          {"N/A", 0},        {"000123", 123},   {"  42  ", 42},     {"1 2 3", 123},
        {"12AB", 12},     {"-7.5x", -7.5},   {"+3", 3},         {".5", 0.5},        {"1e3", 1000},
        {"2D2", 200},     {"1E", 1},         {"&H1F", 31},      {"&O17", 15},       {"&HZZ", 0},
        {"--5", 0},       {"4.", 4},         {"LS 1-2", 0},     {"3 1/2", 31},      {"1.2.3", 1.2},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(text::val(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(TextConversions, BooleansNumbersAndDates)
{
    // True in both tested cases and -1 are true; "0", empty and unknown text are false.
    EXPECT_TRUE(text::toBool(u"True"));
    EXPECT_TRUE(text::toBool(u"true"));
    EXPECT_TRUE(text::toBool(u"-1"));
    EXPECT_FALSE(text::toBool(u"False"));
    EXPECT_FALSE(text::toBool(u"0"));
    EXPECT_FALSE(text::toBool(u""));
    EXPECT_FALSE(text::toBool(u"maybe"));

    // A non-negative number gets a leading space where the minus sign would go.
    EXPECT_EQ(text::signed_(3), QStringLiteral(" 3"));
    EXPECT_EQ(text::signed_(0), QStringLiteral(" 0"));
    EXPECT_EQ(text::signed_(-3), QStringLiteral("-3"));

    EXPECT_EQ(text::number(100.0), QStringLiteral("100"));
    EXPECT_EQ(text::number(1234.5), QStringLiteral("1234.5"));
    EXPECT_EQ(text::number(0.1 + 0.2), QStringLiteral("0.3"));  // fifteen significant digits
    EXPECT_EQ(text::number(-0.25), QStringLiteral("-0.25"));

    // Dates print as month/day/year without leading zeros, whether they come from a QDate, an ISO
    // date or date-time, or a slash date; unreadable text and a null variant give an empty string.
    EXPECT_EQ(text::getStringDate(QDate(2026, 1, 5)), QStringLiteral("1/5/2026"));
    EXPECT_EQ(text::getStringDate(QStringLiteral("2024-11-30")), QStringLiteral("11/30/2024"));
    EXPECT_EQ(text::getStringDate(QStringLiteral("2024-02-09 13:00:00")), QStringLiteral("2/9/2024"));
    EXPECT_EQ(text::getStringDate(QStringLiteral("03/07/2021")), QStringLiteral("3/7/2021"));
    EXPECT_EQ(text::getStringDate(QStringLiteral("soon")), QString());
    EXPECT_EQ(text::getStringDate(QVariant()), QString());
}

// Like with an escape character: the escaped character matches only itself; without
// one the query language's patterns keep their wild cards.
TEST(Like, AnEscapedCharacterMatchesOnlyItself)
{
    const struct {
        const char* pattern;
        const char* value;
        bool escaped;
        bool expected;
    } cases[] = {
        {"100\\%*", "100%", true, true},  {"100\\%*", "1000", true, false}, {"100%", "1000", false, true},
        {"A\\_B", "A_B", true, true},     {"A\\_B", "AXB", true, false},    {"A_B", "AXB", false, true},
        {"A\\?C", "AXC", true, false},    {"A\\?C", "A?C", true, true},     {"B\\\\*", "B\\S", true, true},
        {"a*B", "AXYB", true, true},      {"\\*", "*", true, true},         {"\\*", "X", true, false},
        {"ab\\", "ab\\", true, true},
    };
    // Besides *, the query language's % and _ act as wild cards when unescaped. Matching ignores
    // case ("a*B" against "AXYB"), an escaped backslash matches one backslash, and an escape at
    // the very end of the pattern matches itself. An empty QChar means no escape character.
    for (const auto& c : cases)
        EXPECT_EQ(text::like(QString::fromUtf8(c.pattern), QString::fromUtf8(c.value), c.escaped ? QChar(u'\\') : QChar()),
                  c.expected)
            << c.pattern << " / " << c.value;
}
