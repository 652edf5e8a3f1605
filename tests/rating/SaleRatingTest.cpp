/*
 * Drives SaleEditor's warranty tab end to end. Each test seeds the program, sales and state-matrix
 * databases, inserts a Deal row, opens it in an editor and then acts as the user would: switching
 * tabs, clicking plans, categories and add-ons, or answering prompts. Showing the warranty tab
 * looks up the vehicle class, lists the plans and prices the first one, and later clicks reprice.
 * Closing writes the chosen fields back to the Deal row. Checks read the editor's field texts, its
 * plan and add-on rows, the prompter's records, the stored row, and the reason given when no plans
 * are listed.
 */
#include "data/Database.h"
#include "data/DemoData.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "sales/SaleEditor.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace vk;
using namespace vk::sales;
using test::TestEnv;

namespace {

// A program database with one group: a class row for the test car, plans of class 2
// and 5, two add-ons, a factory plan and the state codes of Illinois.
struct Rating : ::testing::Test {
    TestEnv env;
    std::unique_ptr<Database> db;
    std::unique_ptr<Database> prog;

    // The Warranty Group setting names the group by its caption STANDARD, which ties the editor to
    // group ID 1. Every plan, add-on, class row and state row below uses that group.
    void SetUp() override
    {
        createDatabaseFiles(env.dbFolder());
        db = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Sales));
        prog = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Program));
        prog->exec(QStringLiteral("INSERT INTO [Warr_Groups] ([ID], [Caption]) VALUES (1, 'STANDARD')"));
        prog->exec(QStringLiteral("INSERT INTO [Classes] ([GroupID], [Make], [Model], [ClassA], [ClassB], [Drive], "
                                  "[Car_Trk], [Diesel], [Turbo]) VALUES (1, 'TOYOTA', 'CAMRY', 2, 1, 0, 0, 0, 0)"));
        addPlan(102, 2, "POWERTRAIN", "P12", 12, 400, 660, 50, 0);
        addPlan(103, 2, "POWERTRAIN", "P24", 24, 500, 900, 100, 0);
        addPlan(104, 2, "POWERTRAIN", nullptr, 0, 300, 450, 100, 0);   // no code, no term
        addPlan(105, 2, "POWERTRAIN", "4F36", 36, 200, 350, 0, 1);    // a factory plan of plan type 1
        addPlan(501, 5, "POWERTRAIN", "P12", 12, 800, 1400, 50, 0);
        prog->exec(QStringLiteral("INSERT INTO [AddOnMaster] ([ID], [GroupID], [Description], [Amount], [Cost]) VALUES "
                                  "(1, 1, 'TIRES', 150, 50), (3, 1, 'RENTAL', 80, 30)"));
        // The two IL rows differ only by plan type, so the certificate code shows whether the
        // priced plan has plan type 0 or 1.
        Database states(dbfile::path(env.dbFolder(), DbFile::StateMatrix));
        states.exec(QStringLiteral("INSERT INTO [States] ([GroupID], [State], [PlanType], [CertCode], [ACIN], [INS], "
                                   "[Cont-Version], [CIN]) VALUES (1, 'IL', 0, 'IL-STD', 'A0', 'I0', 'V0', 'C0'), "
                                   "(1, 'IL', 1, 'IL-FAC', 'A1', 'I1', 'V1', 'C1')"));
        // Buyer 1 lives in IL, the state whose rows supply the certificate code.
        db->exec(QStringLiteral("INSERT INTO [Customers] ([Last Name], [State]) VALUES ('BUYER', 'IL')"));
        env.settings->save(QStringLiteral("Settings"), QStringLiteral("Warranty Group"), QStringLiteral("STANDARD"));
    }
    // Cost comes before retail in the arguments but after it in the columns. Every plan spans 0 to
    // 100,000 miles with no year limit, and ProgMiles is months times 1000.
    void addPlan(int id, int cls, const char* cat, const char* code, int months, double cost, double retail, double ded,
                 int factory)
    {
        prog->exec(QStringLiteral("INSERT INTO [ProgramA] ([PlanID], [Class], [Cat], [Code], [MilesLow], [MilesHigh], "
                                  "[GroupID], [ModelYrLmt], [Deductible], [Menu Caption], [ProgMos], [ProgMiles], "
                                  "[Retail], [Cost], [Factory], [ClassListCode], [ActualRCC]) VALUES "
                                  "(?, ?, ?, ?, 0, 100000, 1, 0, ?, ?, ?, ?, ?, ?, ?, 'CL', 'RC')"),
                   {id, cls, QString::fromLatin1(cat), code ? QVariant(QString::fromLatin1(code)) : QVariant(), ded,
                    QStringLiteral("PLAN %1").arg(id), months, months * 1000, retail, cost, factory});
    }
    // Inserts a 2022 CAMRY for buyer 1 at 30,000 miles, with Warranty ID 0 and a start date. Each
    // extra value gets its own ? after the fixed literals, so the names in extraFields must line
    // up with extra.
    long long addSale(const QString& extraFields = QString(), const QVariantList& extra = {})
    {
        QString fields = QStringLiteral("[Buyer ID], [Car_Make], [Car_Model], [Car_Year], [Car_Drive], [Car_CT], "
                                        "[Car_Miles], [GroupID], [Warranty ID], [Warranty Start], [Warranty Certificate]");
        QString marks = QStringLiteral("1, 'TOYOTA', 'CAMRY', 2022, 0, 0, 30000, 1, 0, '2026-03-15', 'N/A'");
        if (!extraFields.isEmpty()) {
            fields += QStringLiteral(", ") + extraFields;
            for (int i = 0; i < extra.size(); ++i)
                marks += QStringLiteral(", ?");
        }
        db->exec(QStringLiteral("INSERT INTO [Deal] (%1) VALUES (%2)").arg(fields, marks), extra);
        return db->lastInsertId();
    }
    // Opens a sale in this order: load, setDBs (which must find the row), activate, and mark the
    // warranties as showing.
    std::unique_ptr<SaleEditor> open(long long id)
    {
        auto e = std::make_unique<SaleEditor>(*env.ctx);
        e->load();
        EXPECT_TRUE(e->setDBs(id));
        e->activate();
        e->setWarrantiesShowing(true);
        return e;
    }
    // Reads one stored Deal field, used after close to see what was written.
    QVariant stored(long long id, const char* field)
    {
        return db->scalar(QStringLiteral("SELECT [%1] FROM [Deal] WHERE [ID] = ?").arg(QLatin1String(field)), {id});
    }
};

} // namespace

TEST_F(Rating, ShowingTheWarrantyTabListsAndPricesTheFirstPlan)
{
    const long long id = addSale();
    auto e = open(id);
    // Tab 1 is the warranty tab. Showing it looks up ClassA 2 for the POWERTRAIN category, and the
    // plan search leaves out 501, which is class 5.
    e->tabChanged(1);
    EXPECT_EQ(e->categoryText(), QStringLiteral("POWERTRAIN"));
    EXPECT_EQ(e->text(QStringLiteral("Car_Class")), QStringLiteral("2"));
    EXPECT_EQ(e->planCaption(), QStringLiteral("Available Plans (4)"));
    ASSERT_EQ(e->planRows().size(), 4u);
    // By code (a plan without one first), then deductible.
    EXPECT_EQ(e->planRows()[0].planId.toInt(), 104);
    EXPECT_EQ(e->planRows()[1].planId.toInt(), 105);
    // Warranty ID 0 differs from every plan: the first plan priced sets the price;
    // its term is 0, so the price is 0, and it has no code.
    EXPECT_EQ(e->text(QStringLiteral("Warranty ID")), QStringLiteral("104"));
    EXPECT_EQ(e->text(QStringLiteral("Warranty Sell")), QStringLiteral("0"));
    EXPECT_EQ(e->text(QStringLiteral("Warranty PlanCode")), QStringLiteral("0"));
    EXPECT_EQ(e->text(QStringLiteral("CertCode")), QStringLiteral("IL-STD"));

    // Index 1 is plan 105. Its retail 350 and cost 200 are copied, its plan type 1 picks the
    // IL-FAC row, and 36 months from the start date give the expiry.
    e->planClicked(1);  // 4F36: plan type 1
    EXPECT_EQ(e->text(QStringLiteral("Warranty Sell")), QStringLiteral("350"));
    EXPECT_EQ(e->text(QStringLiteral("Warranty Cost")), QStringLiteral("200"));
    EXPECT_EQ(e->text(QStringLiteral("CertCode")), QStringLiteral("IL-FAC"));
    EXPECT_EQ(e->text(QStringLiteral("Warranty Expiration")), QStringLiteral("03/15/2029"));

    // Plan 102 prices at 660 with a 12-month expiry and goes back to the plan type 0 certificate
    // code.
    e->planClicked(2);  // P12
    EXPECT_EQ(e->text(QStringLiteral("Warranty Sell")), QStringLiteral("660"));
    EXPECT_EQ(e->text(QStringLiteral("CertCode")), QStringLiteral("IL-STD"));
    EXPECT_EQ(e->text(QStringLiteral("Warranty Expiration")), QStringLiteral("03/15/2027"));
    // The description joins category, menu caption, deductible, code, class, dates, sell price and
    // cost.
    EXPECT_EQ(e->description(),
              QStringLiteral("POWERTRAIN - PLAN 102 - $50.00 Deductible - Plan Code: P12 - Class: 2\r\n"
                             "Effective: 03/15/2026 - Expires: 03/15/2027 - Sell: 660 - Cost: 400"));
    // A price typed by hand survives pricing the same plan again; another plan replaces it.
    ASSERT_TRUE(e->setText(QStringLiteral("Warranty Sell"), QStringLiteral("699")));
    e->planClicked(2);
    EXPECT_EQ(e->text(QStringLiteral("Warranty Sell")), QStringLiteral("699"));
    e->planClicked(3);  // P24
    EXPECT_EQ(e->text(QStringLiteral("Warranty Sell")), QStringLiteral("900"));
    // close writes the last plan clicked, 103 at 900, back to the sale.
    ASSERT_TRUE(e->close());
    EXPECT_EQ(stored(id, "Warranty ID").toInt(), 103);
    EXPECT_EQ(stored(id, "Warranty Sell").toInt(), 900);
}

TEST_F(Rating, NothingIsPricedWithoutALookup)
{
    const struct {
        const char* field;
        const char* value;
        const char* missing;
    } cases[] = {{"Car_Drive", "2", "drive"}, {"Car_CT", "3", "type"}, {"Car_Model", "", "model"}, {"Car_Miles", "0", "odometer"}};
    for (const auto& c : cases) {
        // Every sale starts with a price of 1234, so the test can see that nothing replaces it.
        const long long id = addSale(QStringLiteral("[Warranty Sell]"), {1234.0});
        db->exec(QStringLiteral("UPDATE [Deal] SET [%1] = ? WHERE [ID] = ?").arg(QLatin1String(c.field)),
                 {QString::fromLatin1(c.value), id});
        auto e = open(id);
        // The prompter is cleared so that only the beep from the tab change is counted.
        env.prompter.clear();
        e->tabChanged(1);
        // missingInput names the unset input. No plans are listed, and Warranty ID stays 0.
        EXPECT_EQ(e->missingInput(), QString::fromLatin1(c.missing));
        EXPECT_TRUE(e->planRows().empty());
        EXPECT_EQ(e->text(QStringLiteral("Warranty ID")), QStringLiteral("0"));
        EXPECT_EQ(e->text(QStringLiteral("Warranty Sell")), QStringLiteral("1234"));
        EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Beep).size(), 1u);
    }
}

TEST_F(Rating, AddOnsFollowTicksConditionsAndAProfit)
{
    // The condition text is an SQL literal, so its inner quotes are doubled. It makes add-on 3
    // standard for a TOYOTA.
    prog->exec(QStringLiteral("INSERT INTO [Conditions] ([ID], [GroupID], [Priority], [Condition]) VALUES "
                              "(1, 1, 1, 'IF [Car_Make] = ''TOYOTA'' THEN {StdAddOn} = 3')"));
    const long long id = addSale();
    auto e = open(id);
    e->tabChanged(1);
    ASSERT_EQ(e->addOnRows().size(), 2u);
    // The condition made RENTAL standard: ticked and free.
    EXPECT_EQ(e->addOnRows()[1].selected, -1);
    EXPECT_EQ(e->addOnRows()[1].nc, -1);
    e->planClicked(3);  // P24: 900 retail, 500 cost
    EXPECT_EQ(e->text(QStringLiteral("Warranty Sell")), QStringLiteral("900"));
    // The base price is the plan's 900 before any add-on, held as 9,000,000 Currency units.
    EXPECT_EQ(e->warrantyBasePrice(), Currency::fromUnits(9000000));
    // Ticking TIRES adds its amount and cost: 900 + 150 = 1050 and 500 + 50 = 550. RENTAL, being
    // free, adds nothing.
    e->addOnChanged(0, true);  // TIRES 150 / 50
    EXPECT_EQ(e->text(QStringLiteral("Warranty Sell")), QStringLiteral("1050"));
    EXPECT_EQ(e->text(QStringLiteral("Warranty Cost")), QStringLiteral("550"));
    // The option fields go by add-on number: 1 and 3, nothing for 2.
    e->pasteOpts();
    EXPECT_EQ(e->text(QStringLiteral("Opt01")), QStringLiteral("-1"));
    EXPECT_EQ(e->text(QStringLiteral("Opt02")), QString());
    EXPECT_EQ(e->text(QStringLiteral("Opt03")), QStringLiteral("-1"));
    EXPECT_EQ(e->text(QStringLiteral("Option_String")), QStringLiteral("TIRES - RENTAL - "));
    // A profit: the next plan priced costs cost + profit.
    e->setMarkup(QStringLiteral("250"));
    // With a profit of 250, the sell price becomes cost plus profit: 400 + 50 for TIRES + 250 =
    // 700. The free RENTAL's cost of 30 is not counted.
    e->planClicked(2);  // P12: cost 400 + add-on cost 50
    EXPECT_EQ(e->text(QStringLiteral("Warranty Sell")), QStringLiteral("700"));
    ASSERT_TRUE(e->close());
    // Both ticked add-ons are stored as selected AddOns rows for the sale, and Opt03 keeps -1.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM [AddOns] WHERE [DealID] = ? AND [Selected] <> 0"), {id}).toInt(), 2);
    EXPECT_EQ(stored(id, "Opt03").toString(), QStringLiteral("-1"));

    // A category click unticks every add-on before the new list.
    auto again = open(id);
    again->tabChanged(1);
    again->categoryClicked(QStringLiteral("POWERTRAIN"));
    EXPECT_EQ(again->addOnRows()[0].selected, 0);
}

TEST_F(Rating, AClassByHandSurvivesTheLookup)
{
    // The condition sets the class to 3, overriding the looked-up 2.
    prog->exec(QStringLiteral("INSERT INTO [Conditions] ([ID], [GroupID], [Priority], [Condition]) VALUES "
                              "(1, 1, 1, '{Class} = 3')"));
    const long long id = addSale();
    auto e = open(id);
    e->tabChanged(1);
    EXPECT_EQ(e->text(QStringLiteral("Car_Class")), QStringLiteral("3"));  // the condition
    // classChanges counts the class changes made by conditions, one here.
    EXPECT_EQ(e->classChanges(), 1);
    // The queued input answers the Manual Class Change prompt. Class 5 lists plan 501 alone.
    env.prompter.queueInput(QStringLiteral("5"));
    e->manualClassChange();
    EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Input).back().title, QStringLiteral("Manual Class Change"));
    EXPECT_TRUE(e->manualClass());
    EXPECT_EQ(e->text(QStringLiteral("Car_Class")), QStringLiteral("5"));
    ASSERT_EQ(e->planRows().size(), 1u);
    EXPECT_EQ(e->planRows()[0].planId.toInt(), 501);
    // Entering 0 drops the manual class, and the condition's 3 comes back.
    env.prompter.queueInput(QStringLiteral("0"));
    e->manualClassChange();
    EXPECT_FALSE(e->manualClass());
    EXPECT_EQ(e->text(QStringLiteral("Car_Class")), QStringLiteral("3"));
}

TEST_F(Rating, AFactoryPlanCountedFromTheModelYearCannotBePrinted)
{
    prog->exec(QStringLiteral("UPDATE [Icons] SET [Icon6] = -1"));
    const long long id = addSale();
    // With a 2020 model year, the factory plan's 36 months end before the sale's start date.
    db->exec(QStringLiteral("UPDATE [Deal] SET [Car_Year] = 2020 WHERE [ID] = ?"), {id});
    auto e = open(id);
    e->tabChanged(1);
    e->planClicked(1);  // 105, factory, 36 months from 03/15/2020
    EXPECT_EQ(e->text(QStringLiteral("Warranty Expiration")), QStringLiteral("03/15/2023"));
    // checkExpired reports that expiry, and factoryMark shows 1 while the factory plan is chosen.
    EXPECT_TRUE(e->checkExpired());
    EXPECT_EQ(e->factoryMark(), QStringLiteral("1"));
    // Another plan chosen after it is dated from the sale date.
    e->planClicked(2);
    EXPECT_EQ(e->text(QStringLiteral("Warranty Expiration")), QStringLiteral("03/15/2027"));
    EXPECT_FALSE(e->checkExpired());
}

TEST_F(Rating, ALookupThatFailsSaysSoAndPricesNothing)
{
    const long long id = addSale(QStringLiteral("[Warranty Sell]"), {1234.0});
    // Dropping ProgramA makes the plan query fail.
    prog->exec(QStringLiteral("DROP TABLE [ProgramA]"));
    auto e = open(id);
    env.prompter.clear();
    e->tabChanged(1);
    // The failure is shown as a message, no plan is listed, and the sale keeps Warranty ID 0 and
    // its 1234 price.
    ASSERT_FALSE(env.prompter.messages().isEmpty());
    EXPECT_TRUE(env.prompter.messages().last().startsWith(QStringLiteral("The warranty plans could not be looked up:")));
    EXPECT_TRUE(e->planRows().empty());
    EXPECT_EQ(e->text(QStringLiteral("Warranty ID")), QStringLiteral("0"));
    EXPECT_EQ(e->text(QStringLiteral("Warranty Sell")), QStringLiteral("1234"));
}

TEST_F(Rating, TheModelComboSendsTheFocusToAnUnsetTypeOrDriveAndOtherTakesTheDecodedModel)
{
    // The decoded VIN model CAMRY LE is stored next to the typed CAMRY. Type 3 and drive 2 are
    // unset values.
    const long long id = addSale(QStringLiteral("[Vin_Model]"), {QStringLiteral("CAMRY LE")});
    db->exec(QStringLiteral("UPDATE [Deal] SET [Car_CT] = 3, [Car_Drive] = 2 WHERE [ID] = ?"), {id});
    auto e = open(id);
    env.prompter.clear();
    // modelFocused returns where focus goes: the vehicle type first, then the drive, with a beep
    // for each, and an empty string once both are set.
    EXPECT_EQ(e->modelFocused(true), QStringLiteral("type"));
    e->chooseVehicleType(0);
    EXPECT_EQ(e->modelFocused(true), QStringLiteral("drive"));
    EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Beep).size(), 2u);
    e->chooseDrive(0);
    EXPECT_EQ(e->modelFocused(true), QString());
    // modelList holds the TOYOTA models for the chosen type and drive, which is only CAMRY here.
    EXPECT_EQ(e->modelList(), QStringList{QStringLiteral("CAMRY")});
    // Leaving the combo with OTHER takes the decoded model. A list entry typed in lower case is
    // taken in the list's own case.
    e->modelLeft(QStringLiteral("other"));
    EXPECT_EQ(e->modelText(), QStringLiteral("CAMRY LE"));
    e->modelLeft(QStringLiteral("camry"));
    EXPECT_EQ(e->modelText(), QStringLiteral("CAMRY"));
    // Leaving the combo puts the model into the sale (the hidden model box).
    EXPECT_EQ(e->text(QStringLiteral("Car_Model")), QStringLiteral("CAMRY"));
}

// An empty plan list says why: each condition of the lookup that no plan meets, and
// the inputs it lacks, named.
TEST_F(Rating, AnEmptyPlanListSaysWhy)
{
    const struct {
        const char* name;
        const char* saleChange;     // SQL on the sale (? is its ID)
        const char* programChange;  // SQL on the program database
        const char* category;       // chosen in the combo, or null
        const char* reason;
    } cases[] = {
        {"plans", nullptr, nullptr, nullptr, ""},
        {"no odometer", "UPDATE [Deal] SET [Car_Miles] = 0 WHERE [ID] = ?", nullptr, nullptr,
         "No plans listed: enter the vehicle's Odometer."},
        {"no model, no odometer", "UPDATE [Deal] SET [Car_Model] = '', [Car_Miles] = 0 WHERE [ID] = ?", nullptr, nullptr,
         "No plans listed: enter the vehicle's Model and Odometer."},
        {"nothing", "UPDATE [Deal] SET [Car_Drive] = 2, [Car_CT] = 3, [Car_Model] = '', [Car_Miles] = 0 WHERE [ID] = ?",
         nullptr, nullptr, "No plans listed: enter the vehicle's Drive Type, Vehicle Type, Model and Odometer."},
        {"no class", "UPDATE [Deal] SET [Car_Make] = 'LADA', [Car_Model] = 'NIVA' WHERE [ID] = ?", nullptr, nullptr,
         "No plans listed: no vehicle class was found for LADA NIVA (CAR, 2WD/FWD); the class can be entered by hand."},
        {"a truck without a class", "UPDATE [Deal] SET [Car_CT] = 1, [Car_Drive] = 1 WHERE [ID] = ?", nullptr, nullptr,
         "No plans listed: no vehicle class was found for TOYOTA CAMRY (TRUCK, 4WD/AWD); the class can be entered by "
         "hand."},
        {"a class without plans", "UPDATE [Deal] SET [Car_Class] = '7', [ClassOverride] = -1 WHERE [ID] = ?", nullptr,
         nullptr, "No plans listed: the warranty group has no plans for class 7."},
        {"too old", "UPDATE [Deal] SET [Car_Year] = 2010 WHERE [ID] = ?", "UPDATE [ProgramA] SET [ModelYrLmt] = 10",
         nullptr,
         "No plans listed: a 2010 vehicle is older than the warranty group's model-year limit; the oldest model year "
         "it takes is 2016."},
        {"old enough for one plan", "UPDATE [Deal] SET [Car_Year] = 2010 WHERE [ID] = ?",
         "UPDATE [ProgramA] SET [ModelYrLmt] = CASE WHEN [PlanID] = 103 THEN 16 ELSE 10 END", nullptr, ""},
        {"no year", "UPDATE [Deal] SET [Car_Year] = 0 WHERE [ID] = ?", "UPDATE [ProgramA] SET [ModelYrLmt] = 10", nullptr,
         "No plans listed: enter the vehicle's Year; the warranty group takes model years from 2016 on."},
        {"the group takes any age", "UPDATE [Deal] SET [Car_Year] = 1990 WHERE [ID] = ?", nullptr, nullptr, ""},
        {"odometer above", "UPDATE [Deal] SET [Car_Miles] = 150000 WHERE [ID] = ?", nullptr, nullptr,
         "No plans listed: the odometer (150,000 miles) is above every plan's limit; the highest is 100,000 miles."},
        {"odometer on the limit", "UPDATE [Deal] SET [Car_Miles] = 100000 WHERE [ID] = ?", nullptr, nullptr, ""},
        {"odometer below", "UPDATE [Deal] SET [Car_Miles] = 500 WHERE [ID] = ?", "UPDATE [ProgramA] SET [MilesLow] = 1000",
         nullptr, "No plans listed: no plan covers an odometer of 500 miles."},
        {"category", nullptr, nullptr, "PREMIER", "No plans listed in the category PREMIER; this vehicle has plans in POWERTRAIN."},
        {"all categories", nullptr, nullptr, "ALL CATEGORIES", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share the program database, so the year limits and lower mile bounds are reset
        // before each case's programChange applies. Each case gets a new sale. With limit 10 and a
        // sale in 2026, the oldest accepted model year is 2026 - 10 = 2016.
        prog->exec(QStringLiteral("UPDATE [ProgramA] SET [ModelYrLmt] = 0, [MilesLow] = 0"));
        if (c.programChange)
            prog->exec(QString::fromLatin1(c.programChange));
        const long long id = addSale();
        if (c.saleChange)
            db->exec(QString::fromLatin1(c.saleChange), {id});
        auto e = open(id);
        e->tabChanged(1);
        // The category cases click the category and price again with setPrice before the reason is
        // read.
        if (c.category) {
            e->categoryClicked(QString::fromLatin1(c.category));
            e->setPrice();
        }
        EXPECT_EQ(e->noPlansReason(), QString::fromLatin1(c.reason));
        // An empty reason means plans were expected, so the list is empty exactly when a reason is
        // given. An odometer of exactly 100,000 still qualifies.
        EXPECT_EQ(e->planRows().empty(), *c.reason != 0);
    }
}

TEST_F(Rating, ALookupThatFailsSaysSoInThePlansPlace)
{
    const long long id = addSale();
    prog->exec(QStringLiteral("DROP TABLE [ProgramA]"));
    auto e = open(id);
    e->tabChanged(1);
    // The reason carries the database error, which names the dropped table.
    EXPECT_TRUE(e->noPlansReason().startsWith(QStringLiteral("No plans listed: the plans could not be looked up (")))
        << e->noPlansReason().toStdString();
    EXPECT_TRUE(e->noPlansReason().contains(QStringLiteral("ProgramA"))) << e->noPlansReason().toStdString();
}

// The same reasons on the demo folder a newcomer starts from (group 1 takes 12 model
// years and 150,000 miles; group 3, high mileage, sells only POWERTRAIN).
TEST(DemoRating, AnEmptyPlanListSaysWhy)
{
    // The demo folder supplies its own groups and plans. Each case writes a new Deal with the
    // category already chosen.
    TestEnv env;
    createDemoDatabase(env.dbFolder());
    Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
    const struct {
        const char* make;
        const char* model;
        int year;
        int miles;
        int group;
        const char* category;
        const char* reason;
    } cases[] = {
        {"HONDA", "ACCORD", 2020, 45000, 1, "POWERTRAIN", ""},
        {"HONDA", "ACCORD", 2003, 45000, 1, "POWERTRAIN",
         "No plans listed: a 2003 vehicle is older than the warranty group's model-year limit; the oldest model year "
         "it takes is 2014."},
        {"HONDA", "ACCORD", 2014, 45000, 1, "POWERTRAIN", ""},
        {"HONDA", "ACCORD", 2020, 200000, 1, "CLASSIC",
         "No plans listed: the odometer (200,000 miles) is above every plan's limit; the highest is 150,000 miles."},
        {"HONDA", "ACCORD", 2020, 150000, 3, "CLASSIC",
         "No plans listed in the category CLASSIC; this vehicle has plans in POWERTRAIN."},
        {"LADA", "NIVA", 2020, 45000, 1, "POWERTRAIN",
         "No plans listed: no vehicle class was found for LADA NIVA (CAR, 2WD/FWD); the class can be entered by hand."},
        {"HONDA", "", 2020, 45000, 1, "POWERTRAIN", "No plans listed: enter the vehicle's Model."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.make << " " << c.model << " " << c.year << " " << c.miles);
        db.exec(QStringLiteral("INSERT INTO [Deal] ([Car_Make], [Car_Model], [Car_Year], [Car_Drive], [Car_CT], "
                               "[Car_Miles], [GroupID], [Warranty ID], [Warranty Catagory]) VALUES (?, ?, ?, 0, 0, ?, ?, "
                               "0, ?)"),
                {QString::fromLatin1(c.make), QString::fromLatin1(c.model), c.year, c.miles, c.group,
                 QString::fromLatin1(c.category)});
        // Unlike open(), this editor has write-through switched off and is not activated before
        // the tab change.
        SaleEditor e(*env.ctx);
        e.setWriteThrough(false);
        e.load();
        ASSERT_TRUE(e.setDBs(db.lastInsertId()));
        e.setWarrantiesShowing(true);
        e.tabChanged(1);
        // Group 1 takes model years from 2014, so 2003 fails and 2014 passes. Group 3 covers
        // 150,000 miles, but only in POWERTRAIN.
        EXPECT_EQ(e.noPlansReason(), QString::fromLatin1(c.reason));
        EXPECT_EQ(e.planRows().empty(), *c.reason != 0);
    }
}
