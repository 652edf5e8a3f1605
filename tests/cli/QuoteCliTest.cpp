/*
 * Runs velkora-cli's quote command as a child process against a fresh database folder holding one
 * warranty group, one TOYOTA CAMRY class row, two POWERTRAIN plans, one add-on and one sale, and
 * checks the single JSON line it prints. SetUp fills the Program and Sales files and keeps the
 * sale's ID. quote() adds the fixed settings, --today, database and sale arguments, so each test
 * passes only its extra options. Tests use the fixture's own Sales handle both to edit the sale
 * between runs, steering which plans appear, and to see whether a run wrote anything back.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vk;

namespace {

// velkora-cli quote through the real program on a small rating database.
struct QuoteCli : ::testing::Test {
    // Holds the db folder and the s.ini settings file; QTemporaryDir removes it when the fixture
    // is destroyed, so each test starts from empty files.
    QTemporaryDir dir;
    QString folder;
    std::unique_ptr<Database> db;
    // Row ID of the one Deal inserted in SetUp, passed as --sale; stays 0 until SetUp runs.
    long long sale = 0;

    void SetUp() override
    {
        folder = dir.filePath(QStringLiteral("db"));
        createDatabaseFiles(folder);
        // A local handle is enough for the Program file, because the tests only read it back
        // through the CLI.
        Database prog(dbfile::path(folder, DbFile::Program));
        prog.exec(QStringLiteral("INSERT INTO [Warr_Groups] ([ID], [Caption]) VALUES (1, 'STANDARD')"));
        // With GroupID 1 and Drive, Car_Trk, Diesel and Turbo all 0, the row holds the same values
        // as the sale inserted below (group 1, Car_Drive 0, Car_CT 0); the first test expects
        // class "2" from it.
        prog.exec(QStringLiteral("INSERT INTO [Classes] ([GroupID], [Make], [Model], [ClassA], [ClassB], [Drive], "
                                 "[Car_Trk], [Diesel], [Turbo]) VALUES (1, 'TOYOTA', 'CAMRY', 2, 1, 0, 0, 0, 0)"));
        // Two class-2 plans for group 1, both covering 0 to 100,000 miles with ModelYrLmt 4. Plan
        // 102 is 12 months at Retail 660 / Cost 340; plan 103 is 24 months at Retail 900 / Cost
        // 500.
        prog.exec(QStringLiteral("INSERT INTO [ProgramA] ([PlanID], [Class], [Cat], [Code], [MilesLow], [MilesHigh], "
                                 "[GroupID], [ModelYrLmt], [Deductible], [Menu Caption], [ProgMos], [ProgMiles], [Retail], "
                                 "[Cost], [Factory], [ClassListCode], [ActualRCC]) VALUES "
                                 "(102, 2, 'POWERTRAIN', 'P12', 0, 100000, 1, 4, 50, 'POWERTRAIN 12 MOS/12,000 MI', 12, "
                                 "12000, 660, 340, 0, 'CL2', 'RC12'), "
                                 "(103, 2, 'POWERTRAIN', 'P24', 0, 100000, 1, 4, 100, 'POWERTRAIN 24 MOS', 24, 24000, 900, "
                                 "500, 0, 'CL2', 'RC24')"));
        // After a --save run the first test expects one AddOns row for the sale.
        prog.exec(QStringLiteral("INSERT INTO [AddOnMaster] ([ID], [GroupID], [Description], [Amount], [Cost]) VALUES "
                                 "(1, 1, 'TIRES', 150, 50)"));
        // Kept open for the whole test so a test can change the sale and then read back what the
        // child process stored.
        db = std::make_unique<Database>(dbfile::path(folder, DbFile::Sales));
        // Warranty ID 0 means no plan on the sale yet. Warranty Start 2026-03-15 is the date the
        // 12-month plan's expiration of 2027-03-15 is checked against.
        db->exec(QStringLiteral("INSERT INTO [Deal] ([Car_Make], [Car_Model], [Car_Year], [Car_Drive], [Car_CT], "
                                "[Car_Miles], [GroupID], [Warranty ID], [Warranty Start]) VALUES "
                                "('TOYOTA', 'CAMRY', 2024, 0, 0, 30000, 1, 0, '2026-03-15')"));
        sale = db->lastInsertId();
    }
    // rc and raw are optional outputs for the exit code and the raw stdout. A reply that does not
    // parse yields an empty object, so later field checks fail rather than crash.
    QJsonObject quote(QStringList extra, int* rc = nullptr, QByteArray* raw = nullptr)
    {
        // --today pins the date, so the vehicle's age and the expiration do not depend on when the
        // test runs. With 2026-03-20 and Car_Year 2024 the age is 2, which is the "ModelYrLmt >=
        // 2" term the first test expects.
        QStringList args{QStringLiteral("--settings"), dir.filePath(QStringLiteral("s.ini")), QStringLiteral("--today"),
                         QStringLiteral("2026-03-20"), QStringLiteral("quote"), QStringLiteral("--db"), folder,
                         QStringLiteral("--sale"), QString::number(sale), QStringLiteral("--format"), QStringLiteral("json")};
        QProcess p;
        p.start(QStringLiteral(VK_CLI), args + extra);
        EXPECT_TRUE(p.waitForFinished(60000));
        if (rc)
            *rc = p.exitCode();
        const QByteArray out = p.readAllStandardOutput();
        // Exactly one newline: the JSON format prints one line. This is an EXPECT, so the test
        // goes on to parse whatever came out.
        EXPECT_EQ(out.count('\n'), 1) << out.toStdString();
        if (raw)
            *raw = out;
        return QJsonDocument::fromJson(out).object();
    }
};

} // namespace

// Without --plan the reply lists both plans and fills the sale from the first, plan 102, yet
// leaves the database as it was until --save is given.
TEST_F(QuoteCli, QuotesWithoutStoringUnlessAsked)
{
    int rc = 0;
    QJsonObject o = quote({}, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(o[QStringLiteral("class")].toString(), QStringLiteral("2"));
    EXPECT_FALSE(o[QStringLiteral("override")].toBool());
    EXPECT_EQ(o[QStringLiteral("changes")].toInt(), 0);
    // The trace separates label and value with a tab and entries with a carriage return, so both
    // characters must match exactly.
    EXPECT_TRUE(o[QStringLiteral("class_trace")].toString().startsWith(QStringLiteral("Make: \tTOYOTA\rModel: \tCAMRY\r")));
    EXPECT_TRUE(o[QStringLiteral("class_trace")].toString().endsWith(QStringLiteral("Conds: \t0")));
    EXPECT_EQ(o[QStringLiteral("category")].toString(), QStringLiteral("POWERTRAIN"));
    EXPECT_EQ(o[QStringLiteral("caption")].toString(), QStringLiteral("Available Plans (2)"));
    // Compared character for character, so the doubled spaces before the numbers are part of the
    // expected text.
    EXPECT_EQ(o[QStringLiteral("select")].toString(),
              QStringLiteral("{ProgramA.Class} =  2 and {ProgramA.CAT} = 'POWERTRAIN' and {ProgramA.MilesLow} <=  30000 "
                             "and {ProgramA.MilesHigh} >=  30000 and {ProgramA.GroupID} =  1 and "
                             "{ProgramA.ModelYrLmt} >=  2"));
    const QJsonArray plans = o[QStringLiteral("plans")].toArray();
    ASSERT_EQ(plans.size(), 2);
    const QJsonObject first = plans[0].toObject();
    EXPECT_EQ(first[QStringLiteral("PlanID")].toInt(), 102);
    EXPECT_EQ(first[QStringLiteral("Deductible")].toString(), QStringLiteral("50.00"));
    EXPECT_EQ(first[QStringLiteral("Retail")].toString(), QStringLiteral("660.00"));
    EXPECT_EQ(first[QStringLiteral("Cost")].toString(), QStringLiteral("340.00"));
    const QJsonObject s = o[QStringLiteral("sale")].toObject();
    EXPECT_EQ(s.size(), 44);
    EXPECT_EQ(s[QStringLiteral("Warranty ID")].toInt(), 102);
    EXPECT_EQ(s[QStringLiteral("Warranty Sell")].toString(), QStringLiteral("660.00"));
    EXPECT_EQ(s[QStringLiteral("Warranty Cost")].toString(), QStringLiteral("340.00"));
    EXPECT_EQ(s[QStringLiteral("Warranty PlanCode")].toString(), QStringLiteral("P12"));
    // Warranty Start 2026-03-15 plus plan 102's 12 months gives 2027-03-15.
    EXPECT_EQ(s[QStringLiteral("Warranty Expiration")].toString(), QStringLiteral("2027-03-15"));
    EXPECT_EQ(s[QStringLiteral("Opt01")].toString(), QStringLiteral("0"));
    EXPECT_TRUE(o[QStringLiteral("printable")].toBool());
    EXPECT_EQ(o[QStringLiteral("missing")].toString(), QString());
    // Nothing was written.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT [Warranty ID] FROM [Deal] WHERE [ID] = ?"), {sale}).toInt(), 0);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM [AddOns]")).toInt(), 0);

    // A plan chosen and a profit; stored this time.
    o = quote({QStringLiteral("--plan"), QStringLiteral("103"), QStringLiteral("--profit"), QStringLiteral("250"),
               QStringLiteral("--save")},
              &rc);
    ASSERT_EQ(rc, 0);
    // 750 is plan 103's Cost 500 plus the profit of 250, not the plan's Retail of 900.
    EXPECT_EQ(o[QStringLiteral("sale")].toObject()[QStringLiteral("Warranty Sell")].toString(), QStringLiteral("750.00"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT [Warranty ID] FROM [Deal] WHERE [ID] = ?"), {sale}).toInt(), 103);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT [Warranty Sell] FROM [Deal] WHERE [ID] = ?"), {sale}).toDouble(), 750.0);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM [AddOns] WHERE [DealID] = ?"), {sale}).toInt(), 1);
}

// A zero odometer leaves the quote with nothing to rate: no class trace, no caption, no plans and
// no plan on the sale. A hand-entered class is used even when no plan exists for it.
TEST_F(QuoteCli, MissingDataAndAHandEnteredClass)
{
    // Changed through the fixture's handle; the child process reads the new value from the Sales
    // file.
    db->exec(QStringLiteral("UPDATE [Deal] SET [Car_Miles] = 0 WHERE [ID] = ?"), {sale});
    QJsonObject o = quote({});
    EXPECT_EQ(o[QStringLiteral("missing")].toString(), QStringLiteral("odometer"));
    EXPECT_TRUE(o[QStringLiteral("plans")].toArray().isEmpty());
    EXPECT_EQ(o[QStringLiteral("caption")].toString(), QString());
    EXPECT_EQ(o[QStringLiteral("class_trace")].toString(), QString());
    EXPECT_EQ(o[QStringLiteral("sale")].toObject()[QStringLiteral("Warranty ID")].toInt(), 0);

    // Mileage put back so that only the --class 5 override explains the empty plan list that
    // follows.
    db->exec(QStringLiteral("UPDATE [Deal] SET [Car_Miles] = 30000 WHERE [ID] = ?"), {sale});
    o = quote({QStringLiteral("--class"), QStringLiteral("5")});
    EXPECT_EQ(o[QStringLiteral("class")].toString(), QStringLiteral("5"));
    EXPECT_TRUE(o[QStringLiteral("override")].toBool());
    EXPECT_TRUE(o[QStringLiteral("plans")].toArray().isEmpty());

    int rc = 0;
    QProcess p;
    // Sale 999 was never inserted, and --today is left out, so the failure comes from the missing
    // sale alone.
    p.start(QStringLiteral(VK_CLI), {QStringLiteral("--settings"), dir.filePath(QStringLiteral("s.ini")),
                                     QStringLiteral("quote"), QStringLiteral("--db"), folder, QStringLiteral("--sale"),
                                     QStringLiteral("999"), QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_TRUE(p.waitForFinished(60000));
    rc = p.exitCode();
    EXPECT_EQ(rc, 1);
    // The reason on standard error, and as the JSON's "error" text.
    EXPECT_FALSE(p.readAllStandardError().trimmed().isEmpty());
    const QJsonObject failed = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    // On failure the JSON object carries only the "error" key, whose text names the sale ID.
    EXPECT_EQ(failed.keys(), QStringList{QStringLiteral("error")});
    EXPECT_TRUE(failed.value(QStringLiteral("error")).toString().contains(QStringLiteral("999")))
        << failed.value(QStringLiteral("error")).toString().toStdString();
}

// "no_plans" says why the plan list is empty, with the Sales Editor's text; it stands
// right after "plans" and is empty when there are plans.
TEST_F(QuoteCli, AnEmptyPlanListSaysWhy)
{
    // change is SQL with one ? bound to the sale's ID, or nullptr to leave the sale as reset; an
    // empty reason means the plan list should not be empty.
    const struct {
        const char* name;
        const char* change;  // on the sale (? is its ID)
        QStringList args;
        const char* reason;
    } cases[] = {
        {"plans", nullptr, {}, ""},
        {"too old", "UPDATE [Deal] SET [Car_Year] = 2020 WHERE [ID] = ?", {},
         "No plans listed: a 2020 vehicle is older than the warranty group's model-year limit; the oldest model year it "
         "takes is 2022."},
        {"odometer", "UPDATE [Deal] SET [Car_Miles] = 120000 WHERE [ID] = ?", {},
         "No plans listed: the odometer (120,000 miles) is above every plan's limit; the highest is 100,000 miles."},
        {"category", nullptr, {QStringLiteral("--category"), QStringLiteral("GOLD")},
         "No plans listed in the category GOLD; this vehicle has plans in POWERTRAIN."},
        {"no class", "UPDATE [Deal] SET [Car_Make] = 'LADA' WHERE [ID] = ?", {},
         "No plans listed: no vehicle class was found for LADA CAMRY (CAR, 2WD/FWD); the class can be entered by hand."},
        {"a class by hand", nullptr, {QStringLiteral("--class"), QStringLiteral("5")},
         "No plans listed: the warranty group has no plans for class 5."},
        {"missing inputs", "UPDATE [Deal] SET [Car_Model] = '', [Car_Miles] = 0 WHERE [ID] = ?", {},
         "No plans listed: enter the vehicle's Model and Odometer."},
        {"no group", "UPDATE [Deal] SET [GroupID] = 0 WHERE [ID] = ?", {},
         "No plans listed: the sale has no warranty group; choose the \"Default Warranty Group\" in the Default "
         "Settings."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same sale, so one case's change does not carry into the next.
        db->exec(QStringLiteral("UPDATE [Deal] SET [Car_Make] = 'TOYOTA', [Car_Model] = 'CAMRY', [Car_Year] = 2024, "
                                "[Car_Miles] = 30000, [GroupID] = 1 WHERE [ID] = ?"),
                 {sale});
        if (c.change)
            db->exec(QString::fromLatin1(c.change), {sale});
        int rc = -1;
        QByteArray raw;
        const QJsonObject o = quote(c.args, &rc, &raw);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(o[QStringLiteral("no_plans")].toString(), QString::fromLatin1(c.reason));
        // Plans are expected exactly when no reason is given.
        EXPECT_EQ(o[QStringLiteral("plans")].toArray().isEmpty(), *c.reason != 0);
        // Right after "plans", before "caption".
        const qsizetype plans = raw.indexOf("\"plans\":[");
        // Searching from "plans" onward and matching the closing "]," checks that "no_plans" comes
        // right after the plans array.
        const qsizetype noPlans = raw.indexOf("],\"no_plans\":\"", plans);
        const qsizetype caption = raw.indexOf("\"caption\":");
        EXPECT_GT(plans, 0);
        EXPECT_GT(noPlans, plans);
        EXPECT_GT(caption, noPlans);
    }

    // The readable summary says it under the caption.
    db->exec(QStringLiteral("UPDATE [Deal] SET [Car_Model] = 'CAMRY', [Car_Miles] = 120000, [GroupID] = 1 WHERE [ID] = ?"),
             {sale});
    QProcess p;
    p.start(QStringLiteral(VK_CLI), {QStringLiteral("--settings"), dir.filePath(QStringLiteral("s.ini")),
                                     QStringLiteral("--today"), QStringLiteral("2026-03-20"), QStringLiteral("quote"),
                                     QStringLiteral("--db"), folder, QStringLiteral("--sale"), QString::number(sale)});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Available Plans (0)\nNo plans listed: the odometer (120,000 miles) is "
                                             "above every plan's limit; the highest is 100,000 miles.\n")))
        << text.toStdString();
}
