/*
 * Checks the Currency value type, which parses text into an integer count of ten-thousandths and
 * prints it in its shortest form or with a fixed number of decimals. It also builds values from
 * variants, so sums of stored amounts stay exact.
 */
#include "common/Currency.h"

#include <gtest/gtest.h>

using vk::Currency;

TEST(Currency, ParsesAndPrintsExactly)
{
    struct Case {
        const char* in;
        int64_t units;
        const char* shortest;
        const char* fixed2;
    };
    // Units are ten-thousandths: 1234.5 is 12345000, and 0.00005 rounds up to one unit, printed as
    // 0.0001. The sign and separator in "$1,234.56" are skipped, and toFixed(2) rounds, so
    // -12.3456 gives -12.35.
    const Case cases[] = {
        {"0", 0, "0", "0.00"},
        {"1234.5", 12345000, "1234.5", "1234.50"},
        {"$1,234.56", 12345600, "1234.56", "1234.56"},
        {"-12.3456", -123456, "-12.3456", "-12.35"},
        {"0.00005", 1, "0.0001", "0.00"},
        {"0.1", 1000, "0.1", "0.10"},
        {"922337203685.4775", 9223372036854775, "922337203685.4775", "922337203685.48"},
    };
    for (const Case& c : cases) {
        Currency v;
        ASSERT_TRUE(Currency::parse(QString::fromUtf8(c.in), v)) << c.in;
        EXPECT_EQ(v.units(), c.units) << c.in;
        EXPECT_EQ(v.toString(), QString::fromUtf8(c.shortest)) << c.in;
        EXPECT_EQ(v.toFixed(2), QString::fromUtf8(c.fixed2)) << c.in;
    }
    Currency v;
    // Empty text, a trailing letter and a lone point are rejected.
    EXPECT_FALSE(Currency::parse(u"", v));
    EXPECT_FALSE(Currency::parse(u"12a", v));
    EXPECT_FALSE(Currency::parse(u".", v));
}

TEST(Currency, SumsOfStoredAmountsShowNoBinaryError)
{
    // Ten stored amounts of 0.1 read back through doubles.
    Currency sum;
    double asDouble = 0;
    for (int i = 0; i < 10; ++i) {
        // Each 0.1 becomes exactly 1000 units, so ten of them make 10000 while the double sum
        // misses 1.0.
        sum += Currency::fromVariant(QVariant(0.1));
        asDouble += 0.1;
    }
    EXPECT_NE(asDouble, 1.0);
    EXPECT_EQ(sum, Currency::fromUnits(10000));
    // The inexact double sum still rounds to 10000 units and prints as 1.
    EXPECT_EQ(Currency::fromVariant(QVariant(asDouble)).toString(), QStringLiteral("1"));
    EXPECT_EQ(Currency::fromVariant(QVariant()).units(), 0);
    EXPECT_EQ(Currency::fromVariant(QVariant(QStringLiteral("19.99"))).units(), 199900);
    EXPECT_EQ(Currency::fromVariant(QVariant(qlonglong(7))).units(), 70000);
    EXPECT_EQ((Currency::fromUnits(10000) * 1.5).toString(), QStringLiteral("1.5"));
    // 10000 units divided by three leaves 3333 units.
    EXPECT_EQ((Currency::fromUnits(10000) / 3).toString(), QStringLiteral("0.3333"));
}
