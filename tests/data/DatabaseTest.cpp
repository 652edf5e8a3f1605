/*
 * Checks the SQL layer of Database against throwaway files: the Val, LIKE and DateValue functions
 * the stored queries rely on, the refusal of missing or non-database files with specific error
 * numbers, rollback of writes whose Transaction is never committed, bound parameters, and that a
 * damaged page met mid-read throws instead of passing for the end of the rows. Each test builds
 * its own database inside a QTemporaryDir, so the tests share no state and leave no files behind.
 */
#include "data/Database.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vk;

TEST(SqlFunctions, ValAndLikeBehaveAsTheStoredQueriesExpect)
{
    QTemporaryDir dir;
    Database db(dir.filePath(QStringLiteral("t.db")), Database::Open::Create);
    // Val reads the leading number of the text. Leading zeros drop and a leading blank is skipped,
    // and reading stops at the first non-digit, so " 42x" gives 42. Text that starts with no
    // number gives 0.
    const struct {
        const char* text;
        double v;
    } vals[] = {{"N/A", 0}, {"000123", 123}, {" 42x", 42}, {"7.5", 7.5}, {"", 0}};
    for (const auto& c : vals)
        EXPECT_DOUBLE_EQ(db.scalar(QStringLiteral("SELECT Val(?)"), {QString::fromUtf8(c.text)}).toDouble(), c.v) << c.text;
    // NULL stays NULL rather than becoming 0, unlike text that holds no number.
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT Val(NULL)")).isNull());

    // The asterisk matches any run of characters, including none, and ? matches exactly one. Case
    // is ignored, also for accented letters and ß, and % is an ordinary character. The pattern
    // must cover the whole value, so SMIT does not match SMITH and an empty pattern does not match
    // ABC.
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

    // With ESCAPE the escaped character matches only itself.
    const struct {
        const char* value;
        const char* pattern;
        bool match;
    } escaped[] = {
        {"50% OFF", "50!%*", true}, {"500 OFF", "50!%*", false}, {"A_B", "A!_B", true},
        {"AXB", "A!_B", false},     {"A?C", "A!?C", true},       {"ABC", "A!?C", false},
    };
    // "!?" is a literal question mark, so ABC fails here although A?C unescaped would match it.
    // Likewise "50!%*" needs a real percent sign after 50, which "500 OFF" lacks.
    for (const auto& c : escaped)
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT ? LIKE ? ESCAPE '!'"),
                            {QString::fromUtf8(c.value), QString::fromUtf8(c.pattern)})
                      .toInt(),
                  c.match ? 1 : 0)
            << c.value << " LIKE " << c.pattern << " ESCAPE '!'";

    // DateValue: a stored date in either form as its day number; NULL for what is no date.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT DateValue('2026-11-30')")).toLongLong(), QDate(2026, 11, 30).toJulianDay());
    // The slashed form is read month first: '1/5/2027' is 5 January 2027.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT DateValue('1/5/2027')")).toLongLong(), QDate(2027, 1, 5).toJulianDay());
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT DateValue('N/A')")).isNull());
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT DateValue(NULL)")).isNull());
}

// A missing file gives FileNotFound, and a file that is not a database gives NotADatabase in the
// Database category.
TEST(Database, RefusesMissingFilesAndFilesThatAreNotDatabases)
{
    QTemporaryDir dir;
    try {
        Database db(dir.filePath(QStringLiteral("missing.mdb")));
        FAIL() << "opened a missing file";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::FileNotFound);
    }
    // Opening without Open::Create must not leave an empty file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.mdb"))));

    QFile junk(dir.filePath(QStringLiteral("junk.mdb")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' carry no database header, so the open fails.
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
    // The Transaction is destroyed by the throw before commit() is reached, so the insert is
    // rolled back and the count stays 0.
    try {
        Database::Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO [T] VALUES (?, ?, ?)"), {QStringLiteral("A"), true, QDate(2026, 1, 2)});
        throw Error(1, QStringLiteral("fails before the commit"));
    } catch (const Error&) {
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM [T]")).toInt(), 0);

    // Quotes, a statement separator and a comment marker in a bound value are stored as plain
    // text. The later lookups find the row, so the table survives.
    const QString hostile = QStringLiteral("x'); DROP TABLE [T]; --");
    {
        Database::Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO [T] VALUES (?, ?, ?)"), {hostile, true, QDate(2026, 1, 2)});
        db.exec(QStringLiteral("INSERT INTO [T] VALUES (?, ?, ?)"), {QStringLiteral("O'BRIEN"), false, QVariant()});
        tx.commit();
    }
    // A true YESNO reads back as -1 and false as 0. A QDate is stored as yyyy-MM-dd text.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT [Flag] FROM [T] WHERE [Name] = ?"), {hostile}).toInt(), -1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT [Day] FROM [T] WHERE [Name] = ?"), {hostile}).toString(),
              QStringLiteral("2026-01-02"));
    // The NOCASE collation on [Name] lets 'o'brien' find 'O'BRIEN'.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT [Flag] FROM [T] WHERE [Name] = ?"), {QStringLiteral("o'brien")}).toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM [T]")).toInt(), 2);
    // An unknown column is reported as an Error, not as an empty result.
    EXPECT_THROW(db.exec(QStringLiteral("SELECT [Nope] FROM [T]")), Error);
}

// A damaged page met in the middle of a read ends the loop over the rows like
// their end would: rows() and scalar() tell the two apart and throw.
TEST(Database, ARowThatCannotBeReadIsAnErrorNotTheEndOfTheRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.mdb"));
    qint64 pageSize = 0, pages = 0;
    {
        vk::Database db(path, vk::Database::Open::Create);
        db.exec(QStringLiteral("CREATE TABLE [T] ([ID] INTEGER PRIMARY KEY, [Text] TEXT)"));
        vk::Database::Transaction tx(db);
        QSqlQuery q = db.prepare(QStringLiteral("INSERT INTO [T] ([Text]) VALUES (?)"));
        // 2000 rows of 200 characters fill many pages, so the table's last leaf holds only the
        // newest rows. Row i repeats the letter 'A' + i % 26.
        for (int i = 0; i < 2000; ++i)
            db.execPrepared(q, {QString(200, QLatin1Char('A' + i % 26))});
        // Releases the prepared statement before the commit and before the database closes at the
        // end of the block.
        q = QSqlQuery();
        tx.commit();
        // Page size and count locate the last page in the file once the database is closed.
        pageSize = db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
        pages = db.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
        ASSERT_EQ(db.rows(QStringLiteral("SELECT * FROM [T]")).size(), 2000u);
    }
    // With more than 20 pages, the last page is far from the page holding row 1.
    ASSERT_GT(pages, 20);
    // The last leaf of the table: the first rows still read, the last do not.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek((pages - 1) * pageSize));
    // Overwrites the whole last page with a fixed byte so that none of its rows can be read.
    ASSERT_EQ(f.write(QByteArray(pageSize, '\xA5')), pageSize);
    f.close();
    vk::Database db(path);
    // The full scan reaches the damaged page and must throw. The unmatched filter also scans every
    // row, so scalar throws instead of returning NULL.
    EXPECT_THROW(db.rows(QStringLiteral("SELECT * FROM [T] ORDER BY [ID]")), vk::Error);
    EXPECT_THROW(db.scalar(QStringLiteral("SELECT [ID] FROM [T] WHERE [Text] = 'no such text'")), vk::Error);
    // Row 1 lies on an intact page and is found by key, so it still reads: 'A' + 0 % 26 is 'A'.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT [Text] FROM [T] WHERE [ID] = 1")).toString(), QString(200, QLatin1Char('A')));
}
