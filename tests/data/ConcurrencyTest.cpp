/*
 * Two writer processes add 250 sales each to the same Sales file at the same time. Both must exit
 * with code 0, and every sale, its add-ons and a distinct deal number for each must be in the file
 * afterwards.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vk;

TEST(SharedDatabaseFolder, TwoCopiesWritingAtOnceBothSucceed)
{
    QTemporaryDir dir;
    createDatabaseFiles(dir.path());
    const QString file = dbfile::path(dir.path(), DbFile::Sales);
    constexpr int perWriter = 250;

    QProcess a, b;
    a.start(QStringLiteral(VK_DB_WRITER), {file, QStringLiteral("A"), QString::number(perWriter)});
    b.start(QStringLiteral(VK_DB_WRITER), {file, QStringLiteral("B"), QString::number(perWriter)});
    // Each writer gets up to two minutes to finish.
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();

    Database db(file);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM [Deal] WHERE [Buyer Last Name] = 'A'")).toInt(), perWriter);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM [Deal] WHERE [Buyer Last Name] = 'B'")).toInt(), perWriter);
    // Each sale adds three AddOns rows: 2 × 250 × 3 = 1500.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM [AddOns]")).toInt(), 2 * perWriter * 3);
    // Each transaction saw every sale committed before it: the numbers it wrote are all different.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(DISTINCT [DealNo]) FROM [Deal]")).toInt(), 2 * perWriter);
}
