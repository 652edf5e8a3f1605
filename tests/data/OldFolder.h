/*
 * Builds database folders shaped like the ones older versions left, as input for schema-upgrade
 * tests. buildFolder first creates and seeds each requested file at its schema step and closes it.
 * It then reopens the sales, program, state-matrix and finance files, each only if requested, and
 * fills them with generated rows. The sales, program and finance fills each run in one
 * transaction; the state rows are written statement by statement. buildOldFolder requests all four
 * of those files at step 0.
 */
#pragma once

// Database folders as older versions of the program left them, for the tests of the
// schema upgrade.

#include "data/Database.h"
#include "data/Schema.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <map>

namespace vk::test {

// Every file at the schema of the step given (0: before the first upgrade step;
// files not named are not written), with its rows: sales (without a coverage
// description where the field exists: the records a field added to a full table
// leaves empty), customers, add-ons, plans, conditions, state rows and payment
// details. The program and finance files lack the indexes that later versions
// added, as files made before them do.
inline void buildFolder(const QString& folder, int sales, const std::map<DbFile, int>& steps)
{
    // mkpath also creates missing parent folders.
    QDir().mkpath(folder);
    for (const auto& [f, step] : steps) {
        // Each file is created, shaped and seeded, then closed when the loop iteration ends,
        // before it is reopened for its rows.
        Database db(dbfile::path(folder, f), Database::Open::Create);
        schema::create(db, f, step);
        schema::seedNewFile(db, f);
    }
    // Only files listed in steps are filled. Opening an unrequested file without Create would
    // throw FileNotFound.
    if (steps.count(DbFile::Sales)) {
        Database db(dbfile::path(folder, DbFile::Sales));
        Database::Transaction tx(db);
        QSqlQuery deal = db.prepare(QStringLiteral(
            "INSERT INTO [Deal] ([Status], [Buyer ID], [Buyer Last Name], [Car_VIN], [Car_Year], [Car_Make], [Car_Miles], "
            "[Warranty Catagory], [Warranty Plan], [Warranty Deductible], [Warranty PlanCode], [Car_Class], "
            "[Warranty Start], [Warranty Expiration], [Warranty Sell], [Warranty Cost], [Warranty Certificate]) "
            "VALUES (?, ?, ?, ?, ?, 'FORD', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        const QDate start(2019, 1, 1);
        // Values cycle with i. Every third sale is PREMIER, and status and deductible alternate.
        // Buyers repeat every 200 sales, matching the 200 customers, while the nine-digit counter
        // keeps each VIN distinct. Start dates repeat every 2000 days and expire 730 days later.
        // For i = 4: status 0, buyer ID 5, 'BUYER 4', POWERTRAIN, deductible 50, class '5'.
        for (int i = 0; i < sales; ++i) {
            const bool premier = i % 3 == 0;
            db.execPrepared(deal, {i % 2, 1 + i % 200, QStringLiteral("BUYER %1").arg(i % 200),
                                   QStringLiteral("1FAFP404%1").arg(i, 9, 10, QLatin1Char('0')), 2010 + i % 12,
                                   20000 + i * 7, premier ? QStringLiteral("PREMIER") : QStringLiteral("POWERTRAIN"),
                                   premier ? QStringLiteral("PREMIER 36 MOS/36,000 MILES")
                                           : QStringLiteral("POWERTRAIN 24 MOS/24,000 MILES"),
                                   i % 2 ? 100 : 50, premier ? QStringLiteral(" PR236 ") : QStringLiteral("PT124"),
                                   QString::number(1 + i % 5), start.addDays(i % 2000), start.addDays(i % 2000 + 730),
                                   1295.5 + i % 300, 640.25 + i % 100, QString::number(100000 + i)});
        }
        QSqlQuery customer = db.prepare(QStringLiteral(
            "INSERT INTO [Customers] ([Last Name], [First Name], [State], [Social Security]) VALUES (?, ?, 'IL', ?)"));
        // Customer last names 'BUYER 0' to 'BUYER 199' match the buyer names on the sales. The
        // four-digit padded suffix gives each customer a distinct social security value.
        for (int i = 0; i < 200; ++i)
            db.execPrepared(customer, {QStringLiteral("BUYER %1").arg(i), QStringLiteral("ANN"),
                                       QStringLiteral("123-45-%1").arg(i, 4, 10, QLatin1Char('0'))});
        QSqlQuery addOn = db.prepare(
            QStringLiteral("INSERT INTO [AddOns] ([ID], [DealID], [GroupID], [Description], [Amount], [Selected]) "
                           "VALUES (?, ?, 1, ?, 95, ?)"));
        // Three add-ons for each sale ID from 1 to 300, with only the first marked selected (-1).
        // Add-on IDs 1 to 3 repeat across sales.
        for (int i = 1; i <= 300; ++i)
            for (int a = 1; a <= 3; ++a)
                db.execPrepared(addOn, {a, i, QStringLiteral("ADD-ON %1").arg(a), a == 1 ? -1 : 0});
        db.exec(QStringLiteral("INSERT INTO [Selling Dealers] ([Name]) VALUES ('LAKESIDE MOTORS')"));
        db.exec(QStringLiteral("INSERT INTO [Lienholders] ([Name]) VALUES ('FIRST BANK')"));
        db.exec(QStringLiteral("INSERT INTO [Employee] ([Last], [First]) VALUES ('KOWALSKI', 'MARK')"));
        // fieldNames is checked first because a file at an earlier step may lack the field, and an
        // UPDATE naming an unknown column throws an Error.
        if (db.fieldNames(QStringLiteral("Deal")).contains(QStringLiteral("Warranty Desc")))
            db.exec(QStringLiteral("UPDATE [Deal] SET [Warranty Desc] = NULL"));
        tx.commit();
    }
    if (steps.count(DbFile::Program)) {
        Database db(dbfile::path(folder, DbFile::Program));
        Database::Transaction tx(db);
        // Dropping the index makes the file look like one made before the index existed. IF EXISTS
        // keeps the drop harmless at steps that never created it.
        db.exec(QStringLiteral("DROP INDEX IF EXISTS [ProgramA_GroupClass]"));
        QSqlQuery plan = db.prepare(QStringLiteral(
            "INSERT INTO [ProgramA] ([PlanID], [Class], [Cat], [Code], [MilesHigh], [GroupID], [Deductible], [Menu Caption], "
            "[ProgMos], [ProgMiles], [Cost]) VALUES (?, ?, 'POWERTRAIN', ?, 150000, 1, 100, ?, 24, 24000, ?)"));
        // Sixty plans spread over classes 1 to 5, with costs rising from 401 to 460.
        for (int i = 1; i <= 60; ++i)
            db.execPrepared(plan, {i, 1 + i % 5, QStringLiteral("PT%1").arg(i), QStringLiteral("PLAN %1").arg(i), 400 + i});
        // One condition per priority 1 to 5, with mileage thresholds from 10000 to 50000.
        for (int i = 1; i <= 5; ++i)
            db.exec(QStringLiteral("INSERT INTO [Conditions] ([ID], [GroupID], [Priority], [Condition]) VALUES (?, 1, ?, ?)"),
                    {i, i, QStringLiteral("IF Car_Miles > %1 THEN Class = Class + 1").arg(i * 10000)});
        for (int i = 1; i <= 5; ++i)
            db.exec(QStringLiteral("INSERT INTO [AddOnMaster] ([ID], [GroupID], [Description], [Amount]) VALUES (?, 1, ?, 95)"),
                    {i, QStringLiteral("ADD-ON %1").arg(i)});
        tx.commit();
    }
    if (steps.count(DbFile::StateMatrix)) {
        Database db(dbfile::path(folder, DbFile::StateMatrix));
        // Twenty state rows, S0 to S19, each insert being its own write since no transaction is
        // open.
        for (int i = 0; i < 20; ++i)
            db.exec(QStringLiteral("INSERT INTO [States] ([GroupID], [State], [FileName], [PlanType], [CertCode]) "
                                   "VALUES (1, ?, 'CONTRACT', 1, 'C1')"),
                    {QStringLiteral("S%1").arg(i)});
    }
    if (steps.count(DbFile::Finance)) {
        Database db(dbfile::path(folder, DbFile::Finance));
        Database::Transaction tx(db);
        // The finance file likewise loses its later index so that it matches an old file.
        db.exec(QStringLiteral("DROP INDEX IF EXISTS [Finance_DealID]"));
        for (int i = 1; i <= 100; ++i)
            db.exec(QStringLiteral("INSERT INTO [Finance] ([DealID], [Vendor], [PmtMethod], [Card#]) VALUES (?, 'BANK', 'CARD', ?)"),
                    {i, QStringLiteral("4111111111111111")});
        tx.commit();
    }
}

// A folder of an old version: every file before the first upgrade step.
inline void buildOldFolder(const QString& folder, int sales)
{
    buildFolder(folder, sales,
                {{DbFile::Sales, 0}, {DbFile::Program, 0}, {DbFile::StateMatrix, 0}, {DbFile::Finance, 0}});
}

} // namespace vk::test
