/*
 * Tests the upgrade of a database folder from schema level 0 to the current schema. The helper
 * `buildOldFiles` writes the sales, program and state matrix files at level 0 with their seed rows
 * and one sale, so every upgrade step has work to do. Each test then runs
 * `SchemaUpgrade::checkFields` on that folder and checks what was added, the values old and new
 * rows get, and the descriptions written for sales that lack one. Other tests cover a second or
 * forced run, a missing file, an empty folder and a fresh installation made by
 * `createDatabaseFiles`.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vk;
using test::TestEnv;

namespace {

// Database files as they were before any upgrade step, with one sold, one quoted
// and one already described sale.
void buildOldFiles(const QString& folder)
{
    // Each file is created at level 0 and seeded in its own scope, so its connection closes before
    // the sales file is reopened below without `Open::Create`.
    for (DbFile f : {DbFile::Sales, DbFile::Program, DbFile::StateMatrix}) {
        Database db(dbfile::path(folder, f), Database::Open::Create);
        schema::create(db, f, 0);
        schema::seedNewFile(db, f);
    }
    Database db(dbfile::path(folder, DbFile::Sales));
    // The old Deal has neither ClassOverride nor a description; add the first sale
    // before those fields exist, as an old file holds it.
    db.exec(QStringLiteral("INSERT INTO [Deal] ([Buyer Last Name], [Warranty Catagory], [Warranty Plan], "
                           "[Warranty Deductible], [Warranty PlanCode], [Car_Class], [Warranty Start], "
                           "[Warranty Expiration], [Warranty Sell], [Warranty Cost]) "
                           "VALUES (?, 'POWERTRAIN', 'POWERTRAIN 24 MOS/24,000 MILES', 100, ' PT124 ', ' 3 ', ?, ?, ?, ?)"),
            {QStringLiteral("O'BRIEN"), QDate(2025, 3, 4), QDate(2027, 3, 4), 1295.5, 640.25});
}

// Opens a new connection on every call, so it reads the column list as it is on disk after the
// latest run, in table order.
QStringList deal(const QString& folder)
{
    Database db(dbfile::path(folder, DbFile::Sales));
    return db.fieldNames(QStringLiteral("Deal"));
}

} // namespace

TEST(SchemaUpgrade, UpgradesAnOldFolderStepByStepAndOnlyOnce)
{
    TestEnv env;
    buildOldFiles(env.dbFolder());
    SchemaUpgrade up(*env.ctx);
    // A folder still at level 0 must report itself as not current before any run.
    EXPECT_FALSE(up.isCurrent());

    // A normal start, not forced; it runs only because the folder is not current.
    const SchemaUpgrade::Result first = up.checkFields(false);
    EXPECT_TRUE(first.ran);
    EXPECT_TRUE(up.isCurrent());
    // Every step created what it names: 3 tables and the fields of the other 19 steps.
    int expected = 0;
    for (const UpgradeStep& s : schema::upgradeSteps())
        expected += s.fields.empty() ? 1 : static_cast<int>(s.fields.size());
    EXPECT_EQ(first.added.size(), expected);
    // Entries read "FILE: table Name" for a created table and "FILE: Table.Field" for an added
    // column.
    EXPECT_TRUE(first.added.contains(QStringLiteral("VKP.MDB: table QFS_Server")));
    EXPECT_TRUE(first.added.contains(QStringLiteral("VKPMISC.MDB: table Warr_Groups")));
    EXPECT_TRUE(first.added.contains(QStringLiteral("STMatrix.mdb: States.Cont-Version")));

    // The new Deal fields follow the old ones in the order of the steps.
    const QStringList fields = deal(env.dbFolder());
    const QStringList added = {QStringLiteral("DealNo"),       QStringLiteral("ClassOverride"), QStringLiteral("Option_String"),
                               QStringLiteral("Vin_Model"),    QStringLiteral("CTransID"),      QStringLiteral("Warr_DESC"),
                               QStringLiteral("Warranty Desc"), QStringLiteral("Cont-Version"),  QStringLiteral("ActualRCC"),
                               QStringLiteral("ACIN"),         QStringLiteral("INS"),           QStringLiteral("ClassListcode"),
                               QStringLiteral("Car_Series"),   QStringLiteral("Car_Trim"),      QStringLiteral("Car_Body"),
                               QStringLiteral("CIN")};
    // Only the last `added.size()` names are compared, in order, so a step that added its field
    // out of step order would fail here.
    EXPECT_EQ(fields.mid(fields.size() - added.size()), added);

    // Every table of every file now has every field of the current schema.
    for (const TableDef& t : schema::tables()) {
        // `buildOldFiles` makes no pool or finance file, so their tables cannot be checked.
        if (t.file == DbFile::Pool || t.file == DbFile::Finance)
            continue;
        Database db(dbfile::path(env.dbFolder(), t.file));
        const QStringList have = db.fieldNames(QLatin1String(t.name));
        for (const FieldDef& f : t.fields)
            EXPECT_TRUE(have.contains(QLatin1String(f.name), Qt::CaseInsensitive)) << t.name << "." << f.name;
    }

    // Indexes of the new tables.
    Database sales(dbfile::path(env.dbFolder(), DbFile::Sales));
    // Both named indexes must exist in the sales file's SQLite catalogue.
    EXPECT_EQ(sales.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN ('CorpID', 'CO_ID')")).toInt(), 2);

    // Current now: a normal start does nothing; a forced run adds nothing and harms nothing.
    const SchemaUpgrade::Result second = up.checkFields(false);
    EXPECT_FALSE(second.ran);
    // A forced run goes through the steps although the folder is current; it must find nothing to
    // add and no sale to describe.
    const SchemaUpgrade::Result forced = up.checkFields(true);
    EXPECT_TRUE(forced.ran);
    EXPECT_TRUE(forced.added.isEmpty());
    EXPECT_EQ(forced.descriptions, 0);
    // The column list, and the single row below, stay exactly as the first run left them.
    EXPECT_EQ(deal(env.dbFolder()), fields);
    EXPECT_EQ(sales.scalar(QStringLiteral("SELECT count(*) FROM [Deal]")).toInt(), 1);
    // The trace depth is back to zero after all three runs.
    EXPECT_EQ(env.trace->depth(), 0);
}

TEST(SchemaUpgrade, OldRecordsGetEmptyNewFieldsAndNewRecordsTheDefaults)
{
    TestEnv env;
    buildOldFiles(env.dbFolder());
    // Runs with the default argument of `checkFields`.
    SchemaUpgrade(*env.ctx).checkFields();
    Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
    db.exec(QStringLiteral("INSERT INTO [Deal] ([Buyer Last Name]) VALUES ('NEW')"));
    const QSqlRecord old = db.rows(QStringLiteral("SELECT * FROM [Deal] WHERE [Buyer Last Name] = ?"), {QStringLiteral("O'BRIEN")})[0];
    const QSqlRecord fresh = db.rows(QStringLiteral("SELECT * FROM [Deal] WHERE [Buyer Last Name] = 'NEW'"))[0];
    // Columns added to an existing row stay NULL, while a row inserted after the upgrade gets the
    // column defaults: 0 and an empty, non-NULL string.
    EXPECT_TRUE(old.value(QStringLiteral("CTransID")).isNull());
    EXPECT_TRUE(old.value(QStringLiteral("DealNo")).isNull());
    EXPECT_EQ(fresh.value(QStringLiteral("CTransID")).toInt(), 0);
    EXPECT_EQ(fresh.value(QStringLiteral("DealNo")).toString(), QString());
    EXPECT_FALSE(fresh.value(QStringLiteral("DealNo")).isNull());
    EXPECT_EQ(fresh.value(QStringLiteral("Warranty Desc")).toString(), QString());

    Database prog(dbfile::path(env.dbFolder(), DbFile::Program));
    // The options row existed before the upgrade: its threshold is empty (read as 10 by the pool).
    EXPECT_TRUE(prog.scalar(QStringLiteral("SELECT [ReOrderAt] FROM [Icons]")).isNull());
}

TEST(SchemaUpgrade, DescribesOnlySalesWithoutADescription)
{
    TestEnv env;
    buildOldFiles(env.dbFolder());
    // Sales written by a program that had the description fields but never filled them.
    {
        Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
        // Adds the Deal columns of steps 9, 11 and 18 ahead of the upgrade, then blanks them
        // below. This matches a file that already had the description fields but left them
        // unfilled.
        for (const UpgradeStep& s : schema::upgradeSteps())
            if (s.number == 9 || s.number == 11 || s.number == 18)
                for (const char* f : s.fields)
                    db.exec(QStringLiteral("ALTER TABLE [Deal] ADD COLUMN %1")
                                .arg(schema::columnSql(*schema::field(*schema::table(DbFile::Sales, u"Deal"), QLatin1String(f)))));
        db.exec(QStringLiteral("UPDATE [Deal] SET [Warranty Desc] = NULL, [ClassOverride] = 0, [Option_String] = ''"));
        // ClassOverride -1 is expected to show as "5(M)", and the Option_String text as the "Add
        // On's:" part.
        db.exec(QStringLiteral("INSERT INTO [Deal] ([Buyer Last Name], [Warranty Catagory], [Warranty Plan], [Warranty Deductible], "
                               "[Warranty PlanCode], [Car_Class], [ClassOverride], [Warranty Start], [Warranty Expiration], "
                               "[Warranty Sell], [Warranty Cost], [Option_String], [Warranty Desc]) "
                               "VALUES ('MANUAL', 'PREMIER', 'PREMIER 36 MOS/36,000 MILES', 50, 'PR236', '5', -1, ?, ?, 2100, 1275.125, "
                               "'ROADSIDE ASSISTANCE', NULL)"),
                {QDate(2026, 11, 30), QDate(2029, 11, 30)});
        // A sale that already has a description must be left as it is and not counted.
        db.exec(QStringLiteral("INSERT INTO [Deal] ([Buyer Last Name], [Warranty Desc]) VALUES ('DESCRIBED', 'kept as it is')"));
    }
    // With "Show Cost" at "0", the cost is left out of each description.
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Show Cost"), QStringLiteral("0"));
    const SchemaUpgrade::Result r = SchemaUpgrade(*env.ctx).checkFields();
    // O'BRIEN and MANUAL are described; DESCRIBED is skipped, giving 2.
    EXPECT_EQ(r.descriptions, 2);

    Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
    auto desc = [&](const char* buyer) {
        return db.scalar(QStringLiteral("SELECT [Warranty Desc] FROM [Deal] WHERE [Buyer Last Name] = ?"),
                         {QString::fromUtf8(buyer)}).toString();
    };
    // Worked example: deductible 100 becomes "$100.00 Deductible", ' PT124 ' and ' 3 ' are
    // trimmed, the dates print as month/day/year without leading zeros, and the sell price prints
    // as 1295.5.
    EXPECT_EQ(desc("O'BRIEN"), QStringLiteral("POWERTRAIN - POWERTRAIN 24 MOS/24,000 MILES - $100.00 Deductible - "
                                              "Plan Code: PT124 - Class: 3\r\nEffective: 3/4/2025 - Expires: 3/4/2027 - "
                                              "Sell: 1295.5"));
    EXPECT_EQ(desc("MANUAL"), QStringLiteral("PREMIER - PREMIER 36 MOS/36,000 MILES - $50.00 Deductible - Plan Code: "
                                             "PR236 - Class: 5(M)\r\nEffective: 11/30/2026 - Expires: 11/30/2029 - "
                                             "Sell: 2100 - Add On's: ROADSIDE ASSISTANCE"));
    EXPECT_EQ(desc("DESCRIBED"), QStringLiteral("kept as it is"));

    // With "Show Cost" on, the cost is part of the text.
    db.exec(QStringLiteral("UPDATE [Deal] SET [Warranty Desc] = NULL WHERE [Buyer Last Name] = 'MANUAL'"));
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Show Cost"), QStringLiteral("-1"));
    // `updateDescriptions` can be called on its own and returns how many sales it described; only
    // MANUAL was blanked, so 1.
    EXPECT_EQ(SchemaUpgrade(*env.ctx).updateDescriptions(), 1);
    EXPECT_TRUE(desc("MANUAL").contains(QStringLiteral(" - Sell: 2100 - Cost: 1275.125 - Add On's: ")));
}

TEST(SchemaUpgrade, MissingFilesAreSkippedWithoutStoppingTheStart)
{
    TestEnv env;
    buildOldFiles(env.dbFolder());
    // With the program file gone, the sales file must still be upgraded and nothing may be
    // reported for the program file.
    QFile::remove(dbfile::path(env.dbFolder(), DbFile::Program));
    const SchemaUpgrade::Result r = SchemaUpgrade(*env.ctx).checkFields();
    EXPECT_TRUE(r.ran);
    EXPECT_TRUE(r.added.contains(QStringLiteral("VKP.MDB: Deal.CIN")));
    for (const QString& a : r.added)
        EXPECT_FALSE(a.startsWith(QStringLiteral("VKPMISC"))) << a.toStdString();
    // A missing file is not created again by the upgrade.
    EXPECT_FALSE(QFile::exists(dbfile::path(env.dbFolder(), DbFile::Program)));

    // An empty folder: nothing to open, nothing created, no error to the user.
    TestEnv empty;
    // A folder with no files yields no additions, creates no file and shows the user nothing.
    const SchemaUpgrade::Result none = SchemaUpgrade(*empty.ctx).checkFields();
    EXPECT_TRUE(none.added.isEmpty());
    EXPECT_TRUE(QDir(empty.dbFolder()).isEmpty());
    EXPECT_TRUE(empty.prompter.records().empty());
}

TEST(SchemaUpgrade, NewInstallationsGetTheCurrentSchema)
{
    TestEnv env;
    // A fresh folder gets all four files; the second call below finds them all present and creates
    // none.
    const QStringList created = createDatabaseFiles(env.dbFolder());
    EXPECT_EQ(created.size(), 4);
    EXPECT_TRUE(SchemaUpgrade(*env.ctx).isCurrent());
    QStringList expected;
    for (const FieldDef& f : schema::table(DbFile::Sales, u"Deal")->fields)
        expected << QLatin1String(f.name);
    // A new Deal table has exactly the schema's fields in the schema's order.
    EXPECT_EQ(deal(env.dbFolder()), expected);
    EXPECT_TRUE(createDatabaseFiles(env.dbFolder()).isEmpty());

    // File names match without regard to case.
    EXPECT_EQ(dbfile::path(env.dbFolder(), QStringLiteral("vkp.mdb")), dbfile::path(env.dbFolder(), DbFile::Sales));
    // A lower-case request resolves to the file name spelled "STMatrix.mdb".
    EXPECT_EQ(dbfile::path(env.dbFolder(), QStringLiteral("stmatrix.MDB")),
              QDir(env.dbFolder()).filePath(QStringLiteral("STMatrix.mdb")));
}
