/*
 * Runs velkora-cli's rating-table commands as a child process: pricing-apply and markup on plan
 * prices, then conditions-list and conditions-set on rule formulas. SetUp fills a fresh Program
 * file with two POWERTRAIN plans, one Pricing row and two conditions, the second a draft whose
 * formula ends in stray text. cli() adds the settings option and returns the exit code with both
 * output streams, and scalar() opens a new Program handle for each query so that it reads what the
 * child process wrote. The tests check exit codes, exact JSON lines and the stored values.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "rules/ConditionLanguage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vk;

namespace {

// The rating-table commands through the real program.
struct RatingCli : ::testing::Test {
    QTemporaryDir dir;
    QString folder;

    void SetUp() override
    {
        folder = dir.filePath(QStringLiteral("db"));
        createDatabaseFiles(folder);
        vk::Database prog(dbfile::path(folder, DbFile::Program));
        // Plan 1 is 36 months at Cost 400, plan 2 is 24 months at Cost 300; their Retail values of
        // 1 and 2 show whether pricing-apply touched them.
        prog.exec(QStringLiteral("INSERT INTO [ProgramA] ([PlanID], [Cat], [ProgMos], [Cost], [Retail]) VALUES "
                                 "(1, 'POWERTRAIN', 36, 400, 1), (2, 'POWERTRAIN', 24, 300, 2)"));
        // The only Pricing row has Term 36, which matches plan 1 alone.
        prog.exec(QStringLiteral("INSERT INTO [Pricing] ([Plan], [Term], [Amount], [PType]) VALUES ('POWERTRAIN', 36, 150, 2)"));
        // Doubled single quotes are SQL escapes inside the literal. Condition 2 is stored with
        // Draft -1 and a trailing OOPS, and the test later replaces it with a valid formula.
        prog.exec(QStringLiteral("INSERT INTO [Conditions] ([ID], [GroupID], [Priority], [Locked], [Condition], [Draft]) "
                                 "VALUES (1, 1, 0, 0, 'IF [Car_Make] = ''FORD'' THEN {Class} = 2', 0), "
                                 "(2, 2, 0, 0, 'IF [Car_Make] = ''FORD'' THEN {Class} = 9 OOPS', -1)"));
    }
    struct Run {
        int rc = -1;
        QString out;
        QString err;
    };
    // Both streams are decoded as UTF-8; the tests read the reply from out and messages from err.
    Run cli(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral(VK_CLI),
                QStringList{QStringLiteral("--settings"), dir.filePath(QStringLiteral("s.ini"))} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    // A new handle on each call, so the value read is the one the child process left in the file.
    double scalar(const QString& sql)
    {
        vk::Database prog(dbfile::path(folder, DbFile::Program));
        return prog.scalar(sql).toDouble();
    }
};

} // namespace

TEST_F(RatingCli, PricingApplyAndMarkup)
{
    Run r = cli({QStringLiteral("pricing-apply"), QStringLiteral("--db"), folder, QStringLiteral("--format"),
                 QStringLiteral("json")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    // Matched as exact text, so key order and the trailing newline count too. Plan 1's Retail goes
    // from 1 to 600, from Cost 400 and the Pricing Amount of 150, while plan 2 keeps 2.
    EXPECT_EQ(r.out.toStdString(), "{\"ok\":true,\"pricing_rows\":1,\"plans_priced\":1,\"plans_changed\":1}\n");
    EXPECT_EQ(scalar(QStringLiteral("SELECT [Retail] FROM [ProgramA] WHERE [PlanID] = 1")), 600);
    EXPECT_EQ(scalar(QStringLiteral("SELECT [Retail] FROM [ProgramA] WHERE [PlanID] = 2")), 2);

    // --subtract applies to both plans' Cost: plan 2 goes from 300 to 300 - 12.5 = 287.5, and the
    // reply counts 2 plans.
    r = cli({QStringLiteral("markup"), QStringLiteral("--db"), folder, QStringLiteral("--subtract"), QStringLiteral("12.5"),
             QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), "{\"ok\":true,\"operation\":\"SUBTRACT\",\"amount\":12.5,\"plans\":2}\n");
    EXPECT_TRUE(r.err.contains(QLatin1String("The costs have been adjusted accordingly!")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT [Cost] FROM [ProgramA] WHERE [PlanID] = 2")), 287.5);

    // A non-numeric amount, and then no operation at all, each exit with 2; refused or unknown
    // conditions later exit with 1.
    r = cli({QStringLiteral("markup"), QStringLiteral("--db"), folder, QStringLiteral("--add"), QStringLiteral("ten")});
    EXPECT_EQ(r.rc, 2);
    r = cli({QStringLiteral("markup"), QStringLiteral("--db"), folder});
    EXPECT_EQ(r.rc, 2);
}

TEST_F(RatingCli, ConditionsListAndSet)
{
    Run r = cli({QStringLiteral("conditions-list"), QStringLiteral("--db"), folder, QStringLiteral("--format"),
                 QStringLiteral("json")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    const QJsonArray all = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].toObject().value(QStringLiteral("ID")).toInt(), 1);
    EXPECT_FALSE(all[0].toObject().value(QStringLiteral("draft")).toBool());
    EXPECT_TRUE(all[1].toObject().value(QStringLiteral("draft")).toBool());

    r = cli({QStringLiteral("conditions-list"), QStringLiteral("--db"), folder, QStringLiteral("--group"),
             QStringLiteral("2"), QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).array().size(), 1);

    // Refused with the tester's message; the stored formula stays.
    r = cli({QStringLiteral("conditions-set"), QStringLiteral("--db"), folder, QStringLiteral("--id"), QStringLiteral("1"),
             QStringLiteral("--formula"), QStringLiteral("IF [Car_Make] = 'FORD' THEN {Class} = 3 OOPS")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.out.contains(QLatin1String("Condition 1 not changed."))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(rules::NoErrorsMessage));
    {
        vk::Database prog(dbfile::path(folder, DbFile::Program));
        EXPECT_EQ(prog.scalar(QStringLiteral("SELECT [Condition] FROM [Conditions] WHERE [ID] = 1")).toString(),
                  QStringLiteral("IF [Car_Make] = 'FORD' THEN {Class} = 2"));
    }

    // A valid formula on the draft condition is stored, the reply carries the no-errors message,
    // and Draft becomes 0.
    r = cli({QStringLiteral("conditions-set"), QStringLiteral("--db"), folder, QStringLiteral("--id"), QStringLiteral("2"),
             QStringLiteral("--formula"), QStringLiteral("IF [Car_Make] = 'FORD' THEN {Class} = 9"), QStringLiteral("--format"),
             QStringLiteral("json")});
    ASSERT_EQ(r.rc, 0) << r.out.toStdString() << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_TRUE(o.value(QStringLiteral("stored")).toBool());
    EXPECT_EQ(o.value(QStringLiteral("message")).toString(), rules::NoErrorsMessage);
    {
        vk::Database prog(dbfile::path(folder, DbFile::Program));
        EXPECT_EQ(prog.scalar(QStringLiteral("SELECT [Draft] FROM [Conditions] WHERE [ID] = 2")).toInt(), 0);
    }

    // No condition has ID 77, so the command exits 1 whatever the formula.
    r = cli({QStringLiteral("conditions-set"), QStringLiteral("--db"), folder, QStringLiteral("--id"), QStringLiteral("77"),
             QStringLiteral("--formula"), QStringLiteral("X")});
    EXPECT_EQ(r.rc, 1);
}
