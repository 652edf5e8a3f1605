#include "data/Database.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vk;

TEST(SqlFunctions, ValAndLikeBehaveAsTheStoredQueriesExpect)
{
    QTemporaryDir dir;
    Database db(dir.filePath(QStringLiteral("t.db")), Database::Open::Create);
    const struct {
        const char* text;
        double v;
    } vals[] = {{"N/A", 0}, {"000123", 123}, {" 42x", 42}, {"7.5", 7.5}, {"", 0}};
    for (const auto& c : vals)
        EXPECT_DOUBLE_EQ(db.scalar(QStringLiteral("SELECT Val(?)"), {QString::fromUtf8(c.text)}).toDouble(), c.v) << c.text;
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT Val(NULL)")).isNull());

    const struct {
        const char* value;
        const char* pattern;
        bool match;
    } likes[] = {
        {"O'BRIEN", "O'B*", true},    {"o'brien", "O'BRIEN", true}, {"SMITH", "*MIT*", true},
        {"SMITH", "S?ITH", true},     {"SMITH", "SM?TH*", true},    {"SMITH", "JONES*", false},
        {"SMITH", "SMIT", false},     {"ÉCOLE", "éc*", true},       {"STRAßE", "straße", true},
        {"50% OFF", "50%", true},     {"", "*", true},              {"ABC", "", false},
    };
    for (const auto& c : likes)
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT ? LIKE ?"), {QString::fromUtf8(c.value), QString::fromUtf8(c.pattern)})
                      .toInt(),
                  c.match ? 1 : 0)
            << c.value << " LIKE " << c.pattern;
}

TEST(Database, RefusesMissingFilesAndFilesThatAreNotDatabases)
{
    QTemporaryDir dir;
    try {
        Database db(dir.filePath(QStringLiteral("missing.mdb")));
        FAIL() << "opened a missing file";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::FileNotFound);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.mdb"))));

    QFile junk(dir.filePath(QStringLiteral("junk.mdb")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    try {
        Database db(junk.fileName());
        FAIL() << "opened a file that is not a database";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::NotADatabase);
        EXPECT_EQ(e.category(), Error::Category::Database);
    }
}

TEST(Database, WritesRollBackUnlessCommittedAndBindEveryValue)
{
    QTemporaryDir dir;
    Database db(dir.filePath(QStringLiteral("t.db")), Database::Open::Create);
    db.exec(QStringLiteral("CREATE TABLE [T] ([Name] VARCHAR COLLATE NOCASE, [Flag] YESNO, [Day] DATETIME)"));
    try {
        Database::Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO [T] VALUES (?, ?, ?)"), {QStringLiteral("A"), true, QDate(2026, 1, 2)});
        throw Error(1, QStringLiteral("fails before the commit"));
    } catch (const Error&) {
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM [T]")).toInt(), 0);

    const QString hostile = QStringLiteral("x'); DROP TABLE [T]; --");
    {
        Database::Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO [T] VALUES (?, ?, ?)"), {hostile, true, QDate(2026, 1, 2)});
        db.exec(QStringLiteral("INSERT INTO [T] VALUES (?, ?, ?)"), {QStringLiteral("O'BRIEN"), false, QVariant()});
        tx.commit();
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT [Flag] FROM [T] WHERE [Name] = ?"), {hostile}).toInt(), -1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT [Day] FROM [T] WHERE [Name] = ?"), {hostile}).toString(),
              QStringLiteral("2026-01-02"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT [Flag] FROM [T] WHERE [Name] = ?"), {QStringLiteral("o'brien")}).toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM [T]")).toInt(), 2);
    EXPECT_THROW(db.exec(QStringLiteral("SELECT [Nope] FROM [T]")), Error);
}
