/*
 * Tests the rating table lookups against a program database in a temporary folder. lookupClass
 * picks a vehicle class from Classes rows. plans lists ProgramA rows for a class, category,
 * odometer, group and age, together with a readable selection text. categories and models list
 * what a group or a make offers. The free functions expiration and getAge are checked with fixed
 * dates. Rows are inserted through the fixture helpers before each query, and every query reads
 * the database directly.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "rating/RatingTables.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::rating;

namespace {

// Each test gets its own temporary folder with freshly created database files.
struct Tables : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<Database> prog;
    void SetUp() override
    {
        createDatabaseFiles(dir.path());
        prog = std::make_unique<Database>(dbfile::path(dir.path(), DbFile::Program));
    }
    // ClassA is the class returned for an ordinary category and ClassB the one for a NEW category.
    // A -1 in diesel or turbo marks a row that only applies to a vehicle with that feature.
    void classRow(const char* make, const char* model, int a, int b, int drive, int type, int diesel, int turbo,
                  int group = 1)
    {
        prog->exec(QStringLiteral("INSERT INTO [Classes] ([GroupID], [Make], [Model], [ClassA], [ClassB], [Drive], "
                                  "[Car_Trk], [Diesel], [Turbo]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {group, QString::fromLatin1(make), QString::fromLatin1(model), a, b, drive, type, diesel, turbo});
    }
    // A null code is stored as NULL. The miles range, group, year limit and deductible are the
    // fields the plan search filters and sorts on.
    void plan(int id, int cls, const char* cat, const char* code, int low, int high, int group, int yearLimit, double ded,
              double retail = 500, double cost = 250)
    {
        prog->exec(QStringLiteral("INSERT INTO [ProgramA] ([PlanID], [Class], [Cat], [Code], [MilesLow], [MilesHigh], "
                                  "[GroupID], [ModelYrLmt], [Deductible], [Menu Caption], [ProgMos], [ProgMiles], "
                                  "[Retail], [Cost]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'PLAN', 12, 12000, ?, ?)"),
                   {id, cls, QString::fromLatin1(cat), code ? QVariant(QString::fromLatin1(code)) : QVariant(), low, high,
                    group, yearLimit, ded, retail, cost});
    }
    // Runs lookupClass for group 1 with the given make, model, features and category.
    ClassResult lookup(const char* make, const char* model, bool turbo = false, bool diesel = false,
                       const char* category = "POWERTRAIN")
    {
        ClassInput in;
        in.make = QString::fromLatin1(make);
        in.model = QString::fromLatin1(model);
        in.category = QString::fromLatin1(category);
        in.turbo = turbo;
        in.diesel = diesel;
        in.group = 1;
        return lookupClass(*prog, in);
    }
};

} // namespace

TEST_F(Tables, ClassLookupLastHitWinsAndOtherRowsCatchTheRest)
{
    // The row order matters: when several rows match, the later one in the table wins.
    classRow("TOYOTA", "CAMRY", 2, 1, 0, 0, 0, 0);
    classRow("TOYOTA", "LE", 3, 2, 0, 0, 0, 0);
    classRow("TOYOTA", "CAMRY", 4, 3, 0, 0, 0, -1);  // turbo
    classRow("TOYOTA", "OTHER", 5, 4, 0, 0, 0, 0);
    classRow("FORD", "OTHER", 3, 2, 0, 0, 0, 0);
    classRow("FORD", "F-250", 4, 3, 0, 0, -1, 0);    // diesel only
    classRow("TOYOTA", "CAMRY", 9, 9, 1, 0, 0, 0);   // another drive
    const struct {
        const char* make;
        const char* model;
        bool turbo;
        bool diesel;
        const char* category;
        const char* cls;
    } cases[] = {
        {"TOYOTA", "CAMRY LE", false, false, "POWERTRAIN", "3"},  // CAMRY then LE: the later row wins
        {"TOYOTA", "camry", false, false, "POWERTRAIN", "2"},     // letter case ignored
        {"TOYOTA", "CAMRY", true, false, "POWERTRAIN", "4"},      // the turbo row after the plain one
        {"TOYOTA", "CAMRY", false, false, "NEW POWERTRAIN", "1"}, // ClassB for NEW
        {"TOYOTA", "COROLLA", false, false, "POWERTRAIN", "5"},   // OTHER
        {"FORD", "F-250", false, false, "POWERTRAIN", "3"},       // diesel row needs a diesel: OTHER
        {"FORD", "F-250", false, true, "POWERTRAIN", "4"},
        {"HONDA", "ACCORD", false, false, "POWERTRAIN", "0"},     // no rows
    };
    // Each word of the model is matched against the rows. CAMRY LE hits CAMRY (class 2) and then
    // LE (class 3), and the later row gives 3. A model with no row falls to the make's OTHER row,
    // and a make with no rows gives 0. The drive-1 CAMRY row is never chosen here.
    for (const auto& c : cases)
        EXPECT_EQ(lookup(c.make, c.model, c.turbo, c.diesel, c.category).vClass, QString::fromLatin1(c.cls))
            << c.make << " " << c.model << " " << c.category;
    // trace lists the winning row's fields, each label followed by a tab and each field ended by a
    // carriage return, with booleans as False and the conditions last. A lookup with no hit gives
    // an empty trace.
    EXPECT_EQ(lookup("TOYOTA", "CAMRY LE").trace,
              QStringLiteral("Make: \tTOYOTA\rModel: \tLE\rClassA: \t3\rClassB: \t2\rDrive: \t0\rCar_Trk: \t0\r"
                             "Diesel: \tFalse\rTurbo: \tFalse\rConds: \t"));
    EXPECT_TRUE(lookup("HONDA", "ACCORD").trace.isEmpty());
    // models lists each model of the make once, though CAMRY appears on three rows.
    EXPECT_EQ(models(*prog, QStringLiteral("TOYOTA"), 0, 0),
              (QStringList{QStringLiteral("CAMRY"), QStringLiteral("LE"), QStringLiteral("OTHER")}));
}

TEST_F(Tables, PlansByClassCategoryMilesGroupAndAge)
{
    // The group's first row has no year limit: no age filter for group 1.
    plan(101, 2, "POWERTRAIN", "P24", 0, 50000, 1, 0, 100);
    // 102 covers exactly 30000 miles, 104 has another category, 105 another class, and 201 and 202
    // another group, so only 101 to 103 can fit the first query.
    plan(102, 2, "POWERTRAIN", "P12", 30000, 30000, 1, 3, 50);
    plan(103, 2, "POWERTRAIN", "P12", 0, 60000, 1, 10, 0);
    plan(104, 2, "PREMIER", "A12", 0, 60000, 1, 10, 100);
    plan(105, 3, "POWERTRAIN", "P12", 0, 60000, 1, 10, 100);
    plan(201, 2, "POWERTRAIN", "P12", 0, 60000, 2, 5, 100);  // group 2 uses the limit
    plan(202, 2, "POWERTRAIN", "P13", 0, 60000, 2, 2, 100);
    auto ids = [](const PlanList& l) {
        std::vector<int> out;
        for (const PlanRow& r : l.rows)
            out.push_back(r.planId.toInt());
        return out;
    };
    // The arguments are class text, category, odometer, group and age. Age 8 would exclude 102,
    // whose limit is 3, if group 1 filtered by age.
    PlanList l = plans(*prog, {QStringLiteral("2"), QStringLiteral("POWERTRAIN"), 30000, 1, 8});
    EXPECT_EQ(ids(l), (std::vector<int>{103, 102, 101}));  // by code, then deductible; both bounds inclusive
    // select spells out each condition used, with two spaces before every number.
    EXPECT_EQ(l.select, QStringLiteral("{ProgramA.Class} =  2 and {ProgramA.CAT} = 'POWERTRAIN' and "
                                       "{ProgramA.MilesLow} <=  30000 and {ProgramA.MilesHigh} >=  30000 and "
                                       "{ProgramA.GroupID} =  1"));
    // ALL CATEGORIES drops the category condition. At 30001 miles, 102 (high 30000) drops out, and
    // PREMIER's 104 with code A12 sorts first.
    l = plans(*prog, {QStringLiteral("2"), QStringLiteral("ALL CATEGORIES"), 30001, 1, 8});
    EXPECT_EQ(ids(l), (std::vector<int>{104, 103, 101}));
    EXPECT_FALSE(l.select.contains(QStringLiteral("CAT")));
    // A lower-case category still matches. In group 2, age 4 keeps 201 (limit 5), drops 202 (limit
    // 2), and adds the age condition to select.
    l = plans(*prog, {QStringLiteral("2"), QStringLiteral("powertrain"), 100, 2, 4});
    EXPECT_EQ(ids(l), (std::vector<int>{201}));
    EXPECT_TRUE(l.select.endsWith(QStringLiteral(" and {ProgramA.GroupID} =  2 and {ProgramA.ModelYrLmt} >=  4")));
    // A quote in the category is a character, not SQL.
    EXPECT_TRUE(plans(*prog, {QStringLiteral("2"), QStringLiteral("X' OR '1'='1"), 100, 1, 0}).rows.empty());

    // Group 1 has both categories. Group 0 gives the same list here, and an unknown group gives
    // none.
    EXPECT_EQ(categories(*prog, 1), (QStringList{QStringLiteral("PREMIER"), QStringLiteral("POWERTRAIN")}));
    EXPECT_EQ(categories(*prog, 0), (QStringList{QStringLiteral("PREMIER"), QStringLiteral("POWERTRAIN")}));
    EXPECT_TRUE(categories(*prog, 9).isEmpty());
}

// Each row holds the sale date, term in months, factory and option flags, model year and expected
// expiry.
TEST(Expiration, MonthsYearsAndFactoryPlans)
{
    const struct {
        QDate sale;
        int term;
        bool factory;
        bool option;
        int year;
        QDate expires;
    } cases[] = {
        {QDate(2004, 3, 15), 36, false, false, 2000, QDate(2007, 3, 15)},
        {QDate(2004, 3, 15), 36, true, true, 2000, QDate(2003, 3, 15)},
        {QDate(2004, 3, 15), 36, true, false, 2000, QDate(2007, 3, 15)},
        {QDate(2004, 3, 15), 36, false, true, 2000, QDate(2007, 3, 15)},
        {QDate(2004, 1, 31), 1, false, false, 2000, QDate(2004, 2, 29)},
        {QDate(2004, 2, 29), 12, true, true, 2001, QDate(2005, 2, 28)},
    };
    // With factory and option both set, the second row runs its 36 months from model year 2000 and
    // ends three years before the sale. Either flag alone counts from the sale. Month ends clamp:
    // one month after January 31 of a leap year is February 29, and a year after February 29 is
    // February 28.
    for (const auto& c : cases)
        EXPECT_EQ(expiration(c.sale, c.term, c.factory, c.option, c.year), c.expires) << c.sale.toString().toStdString();

    QString born = QStringLiteral("3/31/1980");
    // getAge takes the birth date by reference and rewrites it with a two-digit month, as the next
    // check shows.
    EXPECT_EQ(getAge(0, born, QStringLiteral("03/01/2004"), QDate(2026, 1, 1)), QStringLiteral("24"));
    EXPECT_EQ(born, QStringLiteral("03/31/1980"));
    born = QStringLiteral("04/01/1980");
    EXPECT_EQ(getAge(0, born, QStringLiteral("03/01/2004"), QDate(2026, 1, 1)), QStringLiteral("23"));
    born = QStringLiteral("soon");
    // An unreadable birth date gives 0.
    EXPECT_EQ(getAge(0, born, QString(), QDate(2026, 1, 1)), QStringLiteral("0"));
    born = QStringLiteral("01/01/2026");
    // With first argument 1 and no as-of date, the result is 30, the number of days from the birth
    // date to the passed date.
    EXPECT_EQ(getAge(1, born, QString(), QDate(2026, 1, 31)), QStringLiteral("30"));
}
