#include "cli/Cli.h"
#include "data/Database.h"
#include "data/Schema.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vk;

namespace {
struct CliRun {
    int rc;
    QString out;
    QString err;
};

CliRun runCli(const QTemporaryDir& dir, QStringList args)
{
    QString o, e;
    QTextStream out(&o), err(&e);
    args.prepend(dir.filePath(QStringLiteral("settings.ini")));
    args.prepend(QStringLiteral("--settings"));
    const int rc = cli::run(args, out, err);
    out.flush();
    err.flush();
    return {rc, o, e};
}
} // namespace

TEST(Cli, DemoFolderUpgradeRepairAndCompact)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("demo"));
    CliRun r = runCli(dir, {QStringLiteral("demo-db"), folder});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("315 plans")));
    {
        Database prog(dbfile::path(folder, DbFile::Program));
        EXPECT_EQ(prog.scalar(QStringLiteral("SELECT count(DISTINCT [GroupID]) FROM [ProgramA]")).toInt(), 3);
        EXPECT_EQ(prog.scalar(QStringLiteral("SELECT count(DISTINCT [Make]) FROM [Classes] WHERE [Model] = 'OTHER' AND [GroupID] = 1")).toInt(),
                  prog.scalar(QStringLiteral("SELECT count(DISTINCT [Make]) FROM [Classes] WHERE [GroupID] = 1")).toInt());
        Database st(dbfile::path(folder, DbFile::StateMatrix));
        EXPECT_EQ(st.scalar(QStringLiteral("SELECT count(DISTINCT [State]) FROM [States]")).toInt(), 51);
    }
    // A second demo into the same folder is refused and changes nothing.
    r = runCli(dir, {QStringLiteral("demo-db"), folder});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("already holds a sales database")));

    r = runCli(dir, {QStringLiteral("upgrade"), QStringLiteral("--db"), folder});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, QStringLiteral("The databases are current; nothing to do.\n"));

    r = runCli(dir, {QStringLiteral("repair"), QStringLiteral("--db"), folder, QStringLiteral("VKPMISC")});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, QStringLiteral("Operation Completed! VKPMISC.MDB Repaired!\n"));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("VKPMISC.bak"))));

    r = runCli(dir, {QStringLiteral("compact"), QStringLiteral("--db"), folder, QStringLiteral("VKP.MDB")});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, QStringLiteral("Operation Completed! VKP.MDB Compacted!\n"));
}

TEST(Cli, UpgradeReportsWhatItAdded)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("old"));
    QDir().mkpath(folder);
    for (DbFile f : {DbFile::Sales, DbFile::Program, DbFile::StateMatrix}) {
        Database db(dbfile::path(folder, f), Database::Open::Create);
        schema::create(db, f, 0);
    }
    const CliRun r = runCli(dir, {QStringLiteral("upgrade"), QStringLiteral("--db"), folder});
    EXPECT_EQ(r.rc, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("added VKP.MDB: Deal.CIN\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("added VKP.MDB: table CreditReport\n")));
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("35 tables and fields added, 0 coverage descriptions written\n")));
}

TEST(Cli, ErrorsGoToStandardErrorWithAStatus)
{
    QTemporaryDir dir;
    const struct {
        QStringList args;
        int rc;
        const char* err;
    } cases[] = {
        {{}, 2, "no command given"},
        {{QStringLiteral("frobnicate")}, 2, "unknown command frobnicate"},
        {{QStringLiteral("upgrade")}, 2, "--db is required"},
        {{QStringLiteral("upgrade"), QStringLiteral("--db"), dir.filePath(QStringLiteral("nowhere"))}, 1, "does not exist"},
        {{QStringLiteral("upgrade"), QStringLiteral("--db"), dir.path()}, 1, "No sales database"},
        {{QStringLiteral("repair"), QStringLiteral("--db"), dir.path(), QStringLiteral("VKP")}, 1, "No database file 'VKP.mdb'"},
        {{QStringLiteral("repair"), QStringLiteral("--db"), dir.path(), QStringLiteral("../VKP")}, 1, "No database file"},
        {{QStringLiteral("compact"), QStringLiteral("--db"), dir.path()}, 2, "compact takes one database name"},
        {{QStringLiteral("script"), QStringLiteral("VClass = 1"), QStringLiteral("--today"), QStringLiteral("2030-13-01")},
         2, "--today takes a date written YYYY-MM-DD"},
        {{QStringLiteral("script"), QStringLiteral("VClass = 1"), QStringLiteral("--today")}, 2, "--today needs a value"},
    };
    for (const auto& c : cases) {
        const CliRun r = runCli(dir, c.args);
        EXPECT_EQ(r.rc, c.rc) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

namespace {
QJsonObject json(const CliRun& r)
{
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}
} // namespace

TEST(Cli, ConditionTestAndScriptSpeakJson)
{
    QTemporaryDir dir;
    CliRun r = runCli(dir, {QStringLiteral("condition-test"), QStringLiteral("--format"), QStringLiteral("json"),
                            QStringLiteral("IF [Car_Make] = 'DODGE' {Class} = 4")});
    EXPECT_EQ(r.rc, 1);
    QJsonObject o = json(r);
    EXPECT_FALSE(o[QStringLiteral("good")].toBool());
    EXPECT_EQ(o[QStringLiteral("message")].toString(), QStringLiteral("'THEN' operator must be present in formula"));
    EXPECT_EQ(o[QStringLiteral("caret")].toInt(), 1);
    ASSERT_EQ(o[QStringLiteral("items")].toArray().size(), 7);
    EXPECT_EQ(o[QStringLiteral("items")].toArray()[3].toObject()[QStringLiteral("item")].toString(), QStringLiteral("'DODGE'"));
    EXPECT_EQ(o[QStringLiteral("items")].toArray()[3].toObject()[QStringLiteral("type")].toInt(), 4);

    r = runCli(dir, {QStringLiteral("condition-test"), QStringLiteral("IF [Car_Make] = 'DODGE' THEN {Class} = 4")});
    EXPECT_EQ(r.rc, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("No errors found in formula")));

    r = runCli(dir, {QStringLiteral("script"), QStringLiteral("--format"), QStringLiteral("json"),
                     QStringLiteral("IF \"TOYOTA\" = \"TOYOTA\" THEN VClass = VClass + 1"), QStringLiteral("VClass=3")});
    EXPECT_EQ(r.rc, 0);
    o = json(r);
    EXPECT_TRUE(o[QStringLiteral("ok")].toBool());
    EXPECT_EQ(o[QStringLiteral("error")].toString(), QString());
    EXPECT_EQ(o[QStringLiteral("VClass")].toInt(), 4);
    EXPECT_EQ(o[QStringLiteral("StdItem")].toInt(), 0);

    // After an error the variables keep the values they held before.
    r = runCli(dir, {QStringLiteral("script"), QStringLiteral("--format"), QStringLiteral("json"),
                     QStringLiteral("IF \"ABC\" > 5 THEN VClass = 9"), QStringLiteral("VClass=\"X\""),
                     QStringLiteral("ChgItem=True")});
    EXPECT_EQ(r.rc, 1);
    o = json(r);
    EXPECT_FALSE(o[QStringLiteral("ok")].toBool());
    EXPECT_EQ(o[QStringLiteral("error")].toString(), QStringLiteral("Type mismatch"));
    EXPECT_EQ(o[QStringLiteral("VClass")].toString(), QStringLiteral("X"));
    EXPECT_EQ(o[QStringLiteral("ChgItem")].toBool(), true);

    r = runCli(dir, {QStringLiteral("script"), QStringLiteral("VClass = 1"), QStringLiteral("NoValue")});
    EXPECT_EQ(r.rc, 2);
}

TEST(Cli, ConditionsRunOnASaleOfTheDemoFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("demo"));
    ASSERT_EQ(runCli(dir, {QStringLiteral("demo-db"), folder}).rc, 0);
    {
        Database db(dbfile::path(folder, DbFile::Sales));
        db.exec(QStringLiteral("UPDATE [Deal] SET [Warranty Catagory] = 'POWERTRAIN', [Car_Diesel] = -1 WHERE [ID] = 1"));
        Database prog(dbfile::path(folder, DbFile::Program));
        prog.exec(QStringLiteral("INSERT INTO [Conditions] ([ID], [GroupID], [Priority], [Condition]) "
                                 "VALUES (99, 1, 9, 'IF [Car_Year] < {Year} - 5 THEN {ExcAddOn} = 6')"));
    }
    CliRun r = runCli(dir, {QStringLiteral("--today"), QStringLiteral("2030-01-01"), QStringLiteral("conditions"),
                            QStringLiteral("--db"), folder, QStringLiteral("--sale"), QStringLiteral("1"),
                            QStringLiteral("--class"), QStringLiteral("2"), QStringLiteral("--print"),
                            QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    const QJsonObject o = json(r);
    EXPECT_EQ(o[QStringLiteral("class")].toString(), QStringLiteral("3"));  // diesel: one class up
    EXPECT_EQ(o[QStringLiteral("count")].toInt(), 1);
    const QJsonArray addOns = o[QStringLiteral("addons")].toArray();
    ASSERT_EQ(addOns.size(), 6);
    EXPECT_EQ(addOns[0].toObject()[QStringLiteral("Selected")].toInt(), -1);  // roadside free with powertrain
    EXPECT_EQ(addOns[0].toObject()[QStringLiteral("NC")].toInt(), -1);
    const QJsonArray statements = o[QStringLiteral("statements")].toArray();
    ASSERT_EQ(statements.size(), 5);
    EXPECT_EQ(statements[4].toString(), QStringLiteral(" IF \"2017\" <  2030 - 5 THEN ExcItem = 6"));

    // The date may also follow the command.
    r = runCli(dir, {QStringLiteral("conditions"), QStringLiteral("--db"), folder, QStringLiteral("--sale"),
                     QStringLiteral("1"), QStringLiteral("--print"), QStringLiteral("--today"), QStringLiteral("2031-06-30"),
                     QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(json(r)[QStringLiteral("statements")].toArray()[4].toString(),
              QStringLiteral(" IF \"2017\" <  2031 - 5 THEN ExcItem = 6"));

    r = runCli(dir, {QStringLiteral("conditions"), QStringLiteral("--db"), folder, QStringLiteral("--sale"),
                     QStringLiteral("999")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no sale with ID 999")));
}

TEST(Cli, DecodesVinsWithTheShippedData)
{
    QTemporaryDir dir;
    CliRun r = runCli(dir, {QStringLiteral("decode"), QStringLiteral("--format"), QStringLiteral("json"),
                            QStringLiteral("1HGCM82633A004352"), QStringLiteral("1HGCM82633A004353")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    QJsonObject o = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    EXPECT_EQ(o[QStringLiteral("vin")].toString(), QStringLiteral("1HGCM82633A004352"));
    EXPECT_EQ(o[QStringLiteral("status")].toInt(), 0);
    EXPECT_TRUE(o[QStringLiteral("decoded")].toBool());
    const QJsonObject values = o[QStringLiteral("values")].toObject();
    EXPECT_EQ(values.size(), 27);
    EXPECT_EQ(values[QStringLiteral("Model Year")].toString(), QStringLiteral("2003"));
    EXPECT_EQ(values[QStringLiteral("Make")].toString(), QStringLiteral("HONDA"));
    EXPECT_EQ(values[QStringLiteral("Model")].toString(), QStringLiteral("ACCORD"));
    EXPECT_EQ(values[QStringLiteral("Engine Type")].toString(), QStringLiteral("V6 3.0L"));
    EXPECT_EQ(values[QStringLiteral("GVWR")].toString(), QStringLiteral("N/A"));
    o = QJsonDocument::fromJson(lines[1].toUtf8()).object();
    EXPECT_EQ(o[QStringLiteral("status")].toInt(), 4);
    EXPECT_FALSE(o[QStringLiteral("decoded")].toBool());
    EXPECT_EQ(o[QStringLiteral("values")].toObject()[QStringLiteral("Make")].toString(), QStringLiteral("N/A (?)"));

    r = runCli(dir, {QStringLiteral("decode"), QStringLiteral("--check-off"), QStringLiteral("1HGCM82633A004353")});
    EXPECT_EQ(r.rc, 0);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("1HGCM82633A004353  status 0")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("  Check Digit: #\n")));

    r = runCli(dir, {QStringLiteral("decode"), QStringLiteral("--data"), dir.filePath(QStringLiteral("none")),
                     QStringLiteral("1HGCM82633A004352")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("No usable VIN data")));
}

TEST(Cli, DecodeReadsStandardInput)
{
    QProcess p;
    p.start(QStringLiteral(VK_CLI), {QStringLiteral("decode"), QStringLiteral("--format"), QStringLiteral("line")});
    ASSERT_TRUE(p.waitForStarted());
    p.write("1FTFW1ET9DFC10312\n\n  wba3a5c51cf256985 \n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("1FTFW1ET9DFC10312\t0\t2013\tFORD\tF-150\t")));
    EXPECT_EQ(lines[1], QStringLiteral("wba3a5c51cf256985\t4\tCheck digit does not verify"));
}

TEST(Cli, DatabaseFolderIsSetOnlyWhenAskedAndUnset)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
    QDir().mkpath(a);
    QDir().mkpath(b);
    EXPECT_EQ(runCli(dir, {QStringLiteral("db-path"), QStringLiteral("--set"), a, QStringLiteral("--if-unset")}).out,
              a + QLatin1Char('\n'));
    EXPECT_EQ(runCli(dir, {QStringLiteral("db-path"), QStringLiteral("--set"), b, QStringLiteral("--if-unset")}).out,
              a + QLatin1Char('\n'));
    EXPECT_EQ(runCli(dir, {QStringLiteral("db-path"), QStringLiteral("--set"), b}).out, b + QLatin1Char('\n'));
    EXPECT_EQ(runCli(dir, {QStringLiteral("db-path"), QStringLiteral("--set"), dir.filePath(QStringLiteral("none"))}).rc, 1);
}
