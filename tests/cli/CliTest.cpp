#include "cli/Cli.h"
#include "data/Database.h"
#include "data/Schema.h"

#include <QDir>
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
    };
    for (const auto& c : cases) {
        const CliRun r = runCli(dir, c.args);
        EXPECT_EQ(r.rc, c.rc) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}
