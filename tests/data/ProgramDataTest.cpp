/*
 * Tests ProgramData against a program database created in the TestEnv's database folder. The
 * fixture seeds ProgramA with plans in groups 3, 1, 3 and 12 and reads Warr_Groups directly, so
 * each test can compare ProgramData's results with the rows it wrote. Prompts are answered by the
 * environment's scripted prompter, and failures are checked in its trace log.
 */
#include "data/Database.h"
#include "data/ProgramData.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vk;
using test::TestEnv;

namespace {
struct ProgramFixture : ::testing::Test {
    TestEnv env;
    // Declared after env because it is built from env's context. It is constructed before SetUp
    // creates the files, and edits made later through db are seen by its following calls.
    ProgramData data{*env.ctx};
    std::unique_ptr<Database> db;

    void SetUp() override
    {
        createDatabaseFiles(env.dbFolder());
        db = std::make_unique<Database>(dbfile::path(env.dbFolder(), DbFile::Program));
        // Group 3 appears twice, so the group listing must collapse duplicates. ProgMos is 12 per
        // group number, giving terms 12, 36 and 144.
        for (int group : {3, 1, 3, 12})
            db->exec(QStringLiteral("INSERT INTO [ProgramA] ([PlanID], [GroupID], [ProgMos]) VALUES (?, ?, ?)"),
                     {group * 10, group, group * 12});
    }
    QStringList captions()
    {
        QStringList out;
        // Each entry is 'ID:Caption' in ID order, so one comparison checks both columns and the
        // order.
        for (const QSqlRecord& r : db->rows(QStringLiteral("SELECT [ID], [Caption] FROM [Warr_Groups] ORDER BY [ID]")))
            out << r.value(0).toString() + QLatin1Char(':') + r.value(1).toString();
        return out;
    }
};
} // namespace

TEST_F(ProgramFixture, OptionsRowFlagsAndDisclaimer)
{
    EXPECT_FALSE(data.hideIcon(QStringLiteral("Icon3")));
    EXPECT_EQ(data.factoryDisclaimer(), QString());
    // -1 is the stored true value; the disclaimer text is bound as a parameter.
    db->exec(QStringLiteral("UPDATE [Icons] SET [Icon3] = -1, [FactoryDisclaimer] = ?"), {QStringLiteral("NOT A FACTORY WARRANTY")});
    EXPECT_TRUE(data.hideIcon(QStringLiteral("Icon3")));
    // The field name is matched without regard to case.
    EXPECT_TRUE(data.hideIcon(QStringLiteral("icon3")));
    EXPECT_FALSE(data.hideIcon(QStringLiteral("Icon4")));
    EXPECT_EQ(data.factoryDisclaimer(), QStringLiteral("NOT A FACTORY WARRANTY"));
    // Only flag fields are read; other names change nothing and read as false.
    EXPECT_FALSE(data.hideIcon(QStringLiteral("Icon3] FROM [Icons]; DROP TABLE [Icons]; --")));
    EXPECT_FALSE(data.hideIcon(QStringLiteral("ReOrderAt")));
    // The flag still reads true, so the odd names left the Icons table intact.
    EXPECT_TRUE(data.hideIcon(QStringLiteral("Icon3")));

    // An empty options table: every flag false, no disclaimer.
    db->exec(QStringLiteral("DELETE FROM [Icons]"));
    EXPECT_FALSE(data.hideIcon(QStringLiteral("Icon3")));
    EXPECT_EQ(data.factoryDisclaimer(), QString());
}

TEST_F(ProgramFixture, WarrantyGroupsAreListedOnceWithTheirCaptions)
{
    // The first call adds one caption row per distinct plan group, "Group  N" with two blanks, and
    // returns how many it added. The repeat adds none.
    EXPECT_EQ(data.getWarrantyGroups(), 3);
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("1:Group  1"), QStringLiteral("3:Group  3"), QStringLiteral("12:Group  12")}));
    EXPECT_EQ(data.getWarrantyGroups(), 0);

    // Renamed and orphaned rows are left as they are.
    db->exec(QStringLiteral("UPDATE [Warr_Groups] SET [Caption] = ? WHERE [ID] = 3"), {QStringLiteral("DEALER'S CHOICE")});
    db->exec(QStringLiteral("INSERT INTO [Warr_Groups] ([ID], [Caption]) VALUES (40, 'OLD GROUP')"));
    // Rows already present, whether renamed or without any plans, are neither touched nor counted.
    EXPECT_EQ(data.getWarrantyGroups(), 0);
    // getGroup returns the matching ID as text, ignores case, and returns "0" when no caption
    // matches.
    EXPECT_EQ(data.getGroup(QStringLiteral("DEALER'S CHOICE")), QStringLiteral("3"));
    EXPECT_EQ(data.getGroup(QStringLiteral("dealer's choice")), QStringLiteral("3"));
    EXPECT_EQ(data.getGroup(QStringLiteral("NO SUCH GROUP")), QStringLiteral("0"));
    EXPECT_EQ(data.firstWarrantyGroupCaption(), QStringLiteral("Group  1"));
    EXPECT_EQ(data.warrantyGroupCaptions(),
              (QStringList{QStringLiteral("Group  1"), QStringLiteral("DEALER'S CHOICE"), QStringLiteral("Group  12"),
                           QStringLiteral("OLD GROUP")}));
    // groups() and terms() come from the plans, not from Warr_Groups. Orphan group 40 is absent,
    // and the duplicate group 3 yields a single 3 and a single 36.
    EXPECT_EQ(data.groups(), (QVariantList{1, 3, 12}));
    EXPECT_EQ(data.terms(), (QVariantList{12, 36, 144}));

    // "No" keeps the groups; "Yes" lists the plans' groups afresh.
    EXPECT_FALSE(data.resetWarrantyGroups());
    EXPECT_EQ(captions().size(), 4);
    env.prompter.queueMessageAnswer(MsgAnswer::Yes);
    // After Yes the table is rebuilt from the plans, so the renamed caption and orphan group 40
    // are gone.
    EXPECT_TRUE(data.resetWarrantyGroups());
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("1:Group  1"), QStringLiteral("3:Group  3"), QStringLiteral("12:Group  12")}));
    const auto asked = env.prompter.records(ScriptedPrompter::Kind::Message);
    // Both reset calls asked; the first record is checked for its text, title and Yes/No buttons.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, QStringLiteral("Reset Warranty Groups? Are You Sure?"));
    EXPECT_EQ(asked[0].title, QStringLiteral("Reset Groups"));
    EXPECT_EQ(asked[0].buttons, MsgButtons::YesNo);
}

TEST_F(ProgramFixture, PriceHandOffRowIsOverwritten)
{
    // The second call replaces the first, so Reporting keeps a single row with the latest values.
    // The currency keeps four decimals (412.3456) and shows no trailing zeros (95).
    data.updatePriceCol(Currency::fromDouble(145.5), Currency::fromDouble(300), QStringLiteral("PREMIER"), 2);
    data.updatePriceCol(Currency::fromDouble(95), Currency::fromDouble(412.3456), QStringLiteral("CLASSIC"), 3);
    const auto rows = db->rows(QStringLiteral("SELECT * FROM [Reporting]"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Currency::fromVariant(rows[0].value(QStringLiteral("AddOns"))).toString(), QStringLiteral("95"));
    EXPECT_EQ(Currency::fromVariant(rows[0].value(QStringLiteral("DefaultMU"))).toString(), QStringLiteral("412.3456"));
    EXPECT_EQ(rows[0].value(QStringLiteral("ActivePlan")).toString(), QStringLiteral("CLASSIC"));
    EXPECT_EQ(rows[0].value(QStringLiteral("GroupID")).toInt(), 3);
}

// No database files are created, so each of the four calls fails, returns its starting value and
// writes one "Error Information" block to the trace log. The Get_Group entry records the argument
// it was given.
TEST(ProgramData, AMissingFileLeavesStartingValuesAndIsTraced)
{
    TestEnv env;
    ProgramData data(*env.ctx);
    EXPECT_EQ(data.getGroup(QStringLiteral("Group  1")), QStringLiteral("0"));
    EXPECT_FALSE(data.hideIcon(QStringLiteral("Icon1")));
    EXPECT_TRUE(data.warrantyGroupCaptions().isEmpty());
    EXPECT_EQ(data.getWarrantyGroups(), 0);
    QFile log(env.trace->logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_EQ(text.count(QStringLiteral("Error Information")), 4);
    EXPECT_TRUE(text.contains(QStringLiteral("Function Get_Group")));
    EXPECT_TRUE(text.contains(QStringLiteral("(DefGroup=Group  1)")));
}
