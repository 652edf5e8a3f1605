/*
 * Tests that taking a certificate for a sale's contract print writes the next pool number into the
 * sale and advances the pool's mark together, and only once per sale. The fixture builds a pool
 * file with two blocks, 100–199 and 300–399, and a mark of 150. Its helpers open short-lived
 * connections to the sales and pool files to read back a sale's certificate and the mark after
 * each call. The cases cover reprints, existing numbers, a used-up pool, a rejected write and two
 * processes taking numbers at the same time.
 */
#include "server/CertificatePool.h"
#include "support/TestEnv.h"

#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::server;

namespace {

// The certificate a contract print takes: the sale and the pool's mark change
// together, once.
struct TakeCertificate : ::testing::Test {
    // Per-test environment supplying the database folder and the context each CertificatePool is
    // built from.
    test::TestEnv env;

    void SetUp() override
    {
        // The sales file comes from createDatabaseFiles; the pool file is then created at the
        // latest schema step, so the pool is read from it rather than from the sales database.
        createDatabaseFiles(env.dbFolder());
        Database db(dbfile::path(env.dbFolder(), DbFile::Pool), Database::Open::Create);
        schema::create(db, DbFile::Pool, schema::lastStep());
        // The gap 200–299 between the blocks means the number after 199 is 300.
        db.exec(QStringLiteral("INSERT INTO [CertificatePool] ([Issued], [Start], [End], [Type]) VALUES "
                               "('2026-01-05', 100, 199, 'Internet'), ('2026-02-05', 300, 399, 'Manual')"));
        // The mark is stored as text; the next number is the mark plus one, so 151.
        db.exec(QStringLiteral("INSERT INTO [General] ([LastCertificate]) VALUES ('150')"));
    }
    // Inserts n sales with the given certificate and returns the id of the last one, or 0 when n
    // is 0; "N/A" means the sale has no number yet.
    long long addSales(int n, const QString& certificate = QStringLiteral("N/A"))
    {
        // Each helper opens its own connection scoped to the call, so none is held open while the
        // pool writes.
        Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
        long long id = 0;
        for (int i = 0; i < n; ++i) {
            db.exec(QStringLiteral("INSERT INTO [Deal] ([Warranty Certificate]) VALUES (?)"), {certificate});
            id = db.lastInsertId();
        }
        return id;
    }
    QString certificate(long long id)
    {
        Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
        return text::str(db.scalar(QStringLiteral("SELECT [Warranty Certificate] FROM [Deal] WHERE [ID] = ?"), {id}));
    }
    QString mark()
    {
        Database db(dbfile::path(env.dbFolder(), DbFile::Pool));
        return text::str(db.scalar(QStringLiteral("SELECT [LastCertificate] FROM [General]")));
    }
};

TEST_F(TakeCertificate, ASaleWithoutOneGetsTheNextNumberOnce)
{
    CertificatePool pool(*env.ctx);
    const long long sale = addSales(1);
    // The number is padded to six digits: mark 150 gives 151, returned as "000151".
    EXPECT_EQ(pool.takeCertificate(sale), QStringLiteral("000151"));
    EXPECT_EQ(certificate(sale), QStringLiteral("000151"));
    EXPECT_EQ(mark(), QStringLiteral("151"));
    // A second print keeps the number.
    EXPECT_EQ(pool.takeCertificate(sale), QStringLiteral("000151"));
    // The reprint returned the sale's own number and left the mark where the first take put it.
    EXPECT_EQ(mark(), QStringLiteral("151"));
    // A sale that has a number keeps it; "0" counts as none.
    const long long numbered = addSales(1, QStringLiteral("000120"));
    // A stored number comes back unchanged and does not move the mark.
    EXPECT_EQ(pool.takeCertificate(numbered), QStringLiteral("000120"));
    const long long zero = addSales(1, QStringLiteral("0"));
    // "0" is taken as no number, so this sale gets 152 and the mark moves to 152.
    EXPECT_EQ(pool.takeCertificate(zero), QStringLiteral("000152"));
    // An unknown sale id throws; the next check shows the mark is untouched by it.
    EXPECT_THROW(pool.takeCertificate(9999), Error);
    EXPECT_EQ(mark(), QStringLiteral("152"));
}

TEST_F(TakeCertificate, AUsedUpPoolWritesNothing)
{
    {
        Database db(dbfile::path(env.dbFolder(), DbFile::Pool));
        // The mark sits on the end of the last block, so no number is left.
        db.exec(QStringLiteral("UPDATE [General] SET [LastCertificate] = '399'"));
    }
    const long long sale = addSales(1);
    // A used-up pool returns "000000" and writes neither the sale nor the mark.
    EXPECT_EQ(CertificatePool(*env.ctx).takeCertificate(sale), QStringLiteral("000000"));
    EXPECT_EQ(certificate(sale), QStringLiteral("N/A"));
    EXPECT_EQ(mark(), QStringLiteral("399"));
}

TEST_F(TakeCertificate, AFailedWriteBurnsNoNumber)
{
    const long long sale = addSales(1);
    {
        Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
        // The trigger aborts every update of Deal, so storing the sale's certificate fails.
        db.exec(QStringLiteral("CREATE TRIGGER [NoWrite] BEFORE UPDATE ON [Deal] BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    }
    EXPECT_THROW(CertificatePool(*env.ctx).takeCertificate(sale), Error);
    EXPECT_EQ(certificate(sale), QStringLiteral("N/A"));
    // The mark is still 150: when the sale cannot be written, no number is used up.
    EXPECT_EQ(mark(), QStringLiteral("150"));
}

TEST_F(TakeCertificate, TwoCopiesPrintingAtOnceNeverShareANumber)
{
    // 80 numbers in all exactly fill 151–199 (49) and 300–330 (31).
    constexpr int perCopy = 40;
    addSales(2 * perCopy);
    QProcess a, b;
    // Arguments are the folder, the first sale id and the count: one child takes ids 1–40, the
    // other 41–80.
    a.start(QStringLiteral(VK_CERT_TAKER), {env.dbFolder(), QStringLiteral("1"), QString::number(perCopy)});
    b.start(QStringLiteral(VK_CERT_TAKER), {env.dbFolder(), QString::number(perCopy + 1), QString::number(perCopy)});
    // Each child gets up to 60 seconds.
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    // On a failing exit the child's standard error is printed with the assertion.
    ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();

    QSet<QString> numbers;
    long long highest = 0;
    // Assumes the 80 sales got ids 1 to 80.
    for (long long id = 1; id <= 2 * perCopy; ++id) {
        const QString c = certificate(id);
        const long long n = c.toLongLong();
        // Since 49 + 31 = 80, distinct numbers with no gaps must land exactly in these ranges.
        EXPECT_TRUE((n >= 151 && n <= 199) || (n >= 300 && n <= 330)) << c.toStdString();
        numbers.insert(c);
        highest = std::max(highest, n);
    }
    // 80 distinct values: no two sales were given the same number.
    EXPECT_EQ(numbers.size(), 2 * perCopy);
    // The stored mark equals the highest number handed out.
    EXPECT_EQ(mark(), QString::number(highest));
}

} // namespace
