/*
 * Tests the certificate pool: how the next number follows the stored mark across blocks, how the
 * pool moves from the sales database into its own file, and how manual, telephone and
 * server-issued blocks are checked and stored. PoolFixture builds a pool file with chosen blocks
 * and mark, and reads counts and the mark back through fresh connections. ServerPool adds an
 * account row and a scripted SOAP server for GetCertificates. The BlockRequest tests follow the
 * telephone flow, where a site code is shown, a validation code is checked against it and the
 * block is stored only on a match. The last group damages, locks or restricts files and checks
 * that nothing is stored or reported as done.
 */
#include "server/BlockRequest.h"
#include "server/CertificatePool.h"
#include "server/SoapClient.h"
#include "support/FileDamage.h"
#include "support/SoapTestServer.h"
#include "support/TestEnv.h"

#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "settings/SettingKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using namespace vk;
using namespace vk::server;
using vk::test::SoapTestServer;
using vk::test::TestEnv;
using Kind = vk::ScriptedPrompter::Kind;

namespace {

// Every block stored during these tests is expected to carry this date as Issued, so the
// environment's date is taken to be this day.
const QDate kToday(2026, 12, 12);

struct PoolFixture : ::testing::Test {
    // Supplies the database folder, the context, the settings, the trace log and the scripted
    // prompter whose records the tests inspect.
    TestEnv env;

    // The pool file is left absent, so each test starts with the sales database serving as the
    // pool.
    void SetUp() override { createDatabaseFiles(env.dbFolder()); }

    QString poolFile() const { return dbfile::path(env.dbFolder(), DbFile::Pool); }
    QString salesFile() const { return dbfile::path(env.dbFolder(), DbFile::Sales); }

    // A pool file holding the blocks and the mark, as a finished move leaves it.
    void makePool(const std::vector<std::pair<long long, long long>>& blocks, long long mark)
    {
        // Removing the file first lets a test rebuild the pool per case from an empty schema.
        QFile::remove(poolFile());
        Database db(poolFile(), Database::Open::Create);
        schema::create(db, DbFile::Pool, schema::lastStep());
        // Every block made here is typed Internet and issued on the same day; only start and end
        // vary.
        for (const auto& [start, end] : blocks)
            db.exec(QStringLiteral("INSERT INTO [CertificatePool] ([Issued], [Start], [End], [Type]) "
                                   "VALUES ('2026-01-05', ?, ?, 'Internet')"),
                    {start, end});
        // The single General row holding the mark as text.
        db.exec(QStringLiteral("INSERT INTO [General] ([LastCertificate]) VALUES (?)"), {QString::number(mark)});
    }
    QString mark()
    {
        Database db(poolFile());
        return text::str(db.scalar(QStringLiteral("SELECT [LastCertificate] FROM [General]")));
    }
    // The table name is put into the SQL text, so this is only called with fixed names.
    long long count(const QString& file, const QString& table)
    {
        Database db(file);
        return db.scalar(QStringLiteral("SELECT count(*) FROM [%1]").arg(table)).toLongLong();
    }
    void addSale(const QString& certificate)
    {
        Database db(salesFile());
        db.exec(QStringLiteral("INSERT INTO [Deal] ([Warranty Certificate]) VALUES (?)"), {certificate});
    }
    // Only message-box records, without beeps or other prompt kinds.
    std::vector<ScriptedPrompter::Record> messages() const { return env.prompter.records(Kind::Message); }
};

::testing::AssertionResult sameBlock(const CertificatePool::Block& b, const QDate& issued, long long start,
                                     long long end, const char* type)
{
    // Returning an AssertionResult makes a failed comparison print the block's date, range and
    // type.
    if (b.issued == issued && b.start == start && b.end == end && b.type == QLatin1String(type))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "block " << b.issued.toString(Qt::ISODate).toStdString() << " " << b.start
                                         << "-" << b.end << " " << b.type.toStdString();
}

} // namespace

TEST_F(PoolFixture, NextNumberFollowsTheMarkAcrossBlocks)
{
    struct Case {
        long long mark;
        const char* next;
        long long remaining;
    };
    // Remaining runs from the next number to the highest end: 399 − 151 = 248 and 399 − 300 = 99.
    const Case cases[] = {
        {150, "000151", 248},  // inside the first block
        {199, "000300", 99},   // first block used up: the start of the next
        {250, "000300", 99},   // between the blocks
        {399, "000000", 0},    // all used: no number, and nothing remains
        {500, "000000", 0},
        {0, "000100", 299},    // candidate 1 lies below the first block
        {99, "000100", 299},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark);
        // The blocks are inserted in descending order, so the results cannot rest on row order.
        makePool({{300, 399}, {100, 199}}, c.mark);
        CertificatePool pool(*env.ctx);
        EXPECT_EQ(pool.nextCertificateNO(), QLatin1String(c.next));
        // The highest end across all blocks, as text, whatever the mark.
        EXPECT_EQ(pool.lastCertificatNO(), QStringLiteral("399"));
        EXPECT_EQ(pool.remainingCount(), c.remaining);
        // The stored mark read back as a number.
        EXPECT_EQ(pool.lastLoggedCN(), c.mark);
    }
    // None of the marks, even those past every block, is reported as an error.
    EXPECT_TRUE(env.prompter.errorReports().empty());
}

TEST_F(PoolFixture, AnEmptyPoolHasNoNumbers)
{
    CertificatePool pool(*env.ctx);
    // With no old blocks to copy, the move still creates the pool file.
    pool.movePool();
    ASSERT_TRUE(QFileInfo::exists(poolFile()));
    EXPECT_EQ(pool.poolPath(), poolFile());
    EXPECT_TRUE(pool.blocks().empty());
    // With no blocks the next number is "000000" and the last is "0".
    EXPECT_EQ(pool.nextCertificateNO(), QStringLiteral("000000"));
    EXPECT_EQ(pool.lastCertificatNO(), QStringLiteral("0"));
    EXPECT_EQ(pool.remainingCount(), 0);
    EXPECT_EQ(pool.lastLoggedCN(), 0);
    // An empty pool always needs a block.
    EXPECT_TRUE(pool.needsBlock());
}

TEST_F(PoolFixture, TheMarkNeverGoesDown)
{
    makePool({{100, 199}}, 150);
    CertificatePool pool(*env.ctx);
    // A number below the mark is ignored.
    pool.saveCN(QStringLiteral("000120"));
    EXPECT_EQ(mark(), QStringLiteral("150"));
    // Compared as a number (160 is above 150) and stored trimmed, with its leading zeros kept.
    pool.saveCN(QStringLiteral(" 000160 "));
    EXPECT_EQ(mark(), QStringLiteral("000160"));
    // The next number is worked out from the numeric value of the mark.
    EXPECT_EQ(pool.nextCertificateNO(), QStringLiteral("000161"));
    pool.saveCN(QStringLiteral("000155"));
    // Neither a lower number nor text without a number changes the mark.
    pool.saveCN(QStringLiteral("N/A"));
    EXPECT_EQ(pool.lastLoggedCN(), 160);
    // Saving updates the one General row and never adds another.
    EXPECT_EQ(count(poolFile(), QStringLiteral("General")), 1);
}

TEST_F(PoolFixture, MovePoolCopiesTheOldBlocksOnce)
{
    {
        Database sales(salesFile());
        // Before the move the blocks live in the sales file's own CertificatePool table.
        sales.exec(QStringLiteral("INSERT INTO [CertificatePool] ([Issued], [Start], [End], [Type]) VALUES "
                                  "('2025-03-01', 100, 199, 'Internet'), ('2025-06-01', 200, 249, 'Phone')"));
    }
    // Of these sales the highest number in use is 150; "N/A" and 42 do not raise it.
    addSale(QStringLiteral("000150"));
    addSale(QStringLiteral("N/A"));
    addSale(QStringLiteral("000042"));

    CertificatePool pool(*env.ctx);
    // Before the move the sales database is the pool, and the sales give the mark.
    ASSERT_FALSE(QFileInfo::exists(poolFile()));
    EXPECT_EQ(pool.poolPath(), salesFile());
    // Before the move the mark is the highest certificate on a sale.
    EXPECT_EQ(pool.lastLoggedCN(), 150);
    EXPECT_EQ(pool.nextCertificateNO(), QStringLiteral("000151"));

    pool.movePool();
    ASSERT_TRUE(QFileInfo::exists(poolFile()));
    // No .new file is left behind once the move finishes.
    EXPECT_FALSE(QFileInfo::exists(poolFile() + QStringLiteral(".new")));
    EXPECT_EQ(pool.poolPath(), poolFile());
    const auto blocks = pool.blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_TRUE(sameBlock(blocks[0], QDate(2025, 3, 1), 100, 199, "Internet"));
    EXPECT_TRUE(sameBlock(blocks[1], QDate(2025, 6, 1), 200, 249, "Phone"));
    // The old table in the sales file is emptied by the move.
    EXPECT_EQ(count(salesFile(), QStringLiteral("CertificatePool")), 0);
    // The highest certificate in use plus one: the first number issued is two above it.
    EXPECT_EQ(mark(), QStringLiteral("151"));
    EXPECT_EQ(pool.nextCertificateNO(), QStringLiteral("000152"));

    // Once moved, a later sale does not move the mark and the pool stays as it is.
    addSale(QStringLiteral("000190"));
    // A second move leaves the pool as it is.
    pool.movePool();
    EXPECT_EQ(mark(), QStringLiteral("151"));
    EXPECT_EQ(pool.blocks().size(), 2u);
    EXPECT_EQ(count(poolFile(), QStringLiteral("General")), 1);
    // A successful move shows no prompt of any kind.
    EXPECT_TRUE(env.prompter.records().empty());
}

TEST_F(PoolFixture, PoolPathFallsBackToTheSalesDatabase)
{
    addSale(QStringLiteral("000510"));
    CertificatePool pool(*env.ctx);
    EXPECT_EQ(pool.poolPath(), salesFile());
    // With no pool file the block is stored in the sales file, dated today.
    pool.saveBlock(500, 599, QStringLiteral("Manual"));
    EXPECT_EQ(count(salesFile(), QStringLiteral("CertificatePool")), 1);
    const auto blocks = pool.blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(sameBlock(blocks[0], kToday, 500, 599, "Manual"));
    EXPECT_EQ(pool.lastCertificatNO(), QStringLiteral("599"));
    // The next number follows the sale's 510, since the mark still comes from the sales.
    EXPECT_EQ(pool.nextCertificateNO(), QStringLiteral("000511"));
    // 599 − 511 = 88.
    EXPECT_EQ(pool.remainingCount(), 88);
    // Saving a block does not trigger the move.
    EXPECT_FALSE(QFileInfo::exists(poolFile()));
}

TEST_F(PoolFixture, AddBlockRefusesInTheOrderOfItsChecks)
{
    // Pool block 100–199 with mark 0; the sale below holds 550.
    makePool({{100, 199}}, 0);
    addSale(QStringLiteral("000550"));
    struct Case {
        const char* start;
        const char* end;
        const char* message;
    };
    // The checks run in this order: start above 0, end above 0, end not below start, start above
    // the last block's end, no sale number in the range. "abc" reads as 0 and an empty box as 0.
    // 199 equals the last end, so it is refused. 550–550 passes the order check and is refused
    // only for the sale holding 550.
    const Case refused[] = {
        {"0", "10", "Start value must be greater than 0!"},
        {"abc", "0", "Start value must be greater than 0!"},
        {"5", "", "End value must be greater than 0!"},
        {"20", "10", "End value must be greater than Start value!"},
        {"150", "300", "Certificates already exist in this range!"},  // not above the last block
        {"199", "300", "Certificates already exist in this range!"},
        {"500", "600", "Certificates already exist in this range!"},  // a sale holds 000550
        {"550", "550", "Certificates already exist in this range!"},
    };
    CertificatePool pool(*env.ctx);
    for (const Case& c : refused) {
        SCOPED_TRACE(c.start);
        // Records are cleared so each case sees only its own prompts.
        env.prompter.clear();
        env.prompter.queueMessageAnswer(MsgAnswer::Yes);  // would answer the confirmation
        EXPECT_FALSE(pool.addManualBlock(QLatin1String(c.start), QLatin1String(c.end)));
        const auto& r = env.prompter.records();
        // A refusal gives exactly a beep and one warning, so the queued confirmation is never
        // asked.
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].kind, Kind::Beep);
        EXPECT_EQ(r[1].text, QLatin1String(c.message));
        EXPECT_EQ(r[1].title, QStringLiteral("Notice"));
        EXPECT_EQ(r[1].icon, MsgIcon::Warning);
        EXPECT_EQ(pool.blocks().size(), 1u);
    }

    // Declined at the confirmation: nothing stored.
    env.prompter.clear();
    // This time the confirmation is declined.
    env.prompter.queueMessageAnswer(MsgAnswer::No);
    EXPECT_FALSE(pool.addManualBlock(QStringLiteral("200"), QStringLiteral("299")));
    EXPECT_EQ(pool.blocks().size(), 1u);

    env.prompter.clear();
    env.prompter.queueMessageAnswer(MsgAnswer::Yes);
    // 200 lies above the last end 199 and no sale holds a number in 200–299, so the block is
    // accepted.
    EXPECT_TRUE(pool.addManualBlock(QStringLiteral("200"), QStringLiteral("299")));
    const auto m = messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].text, QStringLiteral("Commit Certificates?"));
    EXPECT_EQ(m[0].title, QStringLiteral("Confirm Add"));
    EXPECT_EQ(m[0].icon, MsgIcon::Question);
    EXPECT_EQ(m[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(m[1].text, QStringLiteral("Certificates Added!"));
    EXPECT_EQ(m[1].title, QStringLiteral("DONE"));
    EXPECT_EQ(m[1].icon, MsgIcon::Information);
    const auto blocks = pool.blocks();
    ASSERT_EQ(blocks.size(), 2u);
    // The new block comes after the old one, dated today and typed Manual.
    EXPECT_TRUE(sameBlock(blocks[1], kToday, 200, 299, "Manual"));
}

TEST_F(PoolFixture, AddBlockOnAnEmptyPool)
{
    CertificatePool pool(*env.ctx);
    // The move creates an empty pool file for the block to go into.
    pool.movePool();
    // A block of one number.
    env.prompter.queueMessageAnswer(MsgAnswer::Yes);
    // A block of one number is allowed; with mark 0 its start, 500, is the next number.
    EXPECT_TRUE(pool.addManualBlock(QStringLiteral("500"), QStringLiteral("500")));
    ASSERT_EQ(pool.blocks().size(), 1u);
    EXPECT_EQ(pool.nextCertificateNO(), QStringLiteral("000500"));

    // A sale holding a certificate inside the range refuses it.
    addSale(QStringLiteral("000150"));
    // Rebuilds an empty pool with mark 0, so only the sale at 150 can refuse the range; the same
    // pool object reads the new file.
    makePool({}, 0);
    env.prompter.clear();
    env.prompter.queueMessageAnswer(MsgAnswer::Yes);
    EXPECT_FALSE(pool.addManualBlock(QStringLiteral("100"), QStringLiteral("200")));
    // Only the refusal is shown: the confirmation is never reached.
    EXPECT_EQ(env.prompter.messages(), QStringList{QStringLiteral("Certificates already exist in this range!")});
    EXPECT_TRUE(pool.blocks().empty());
}

TEST_F(PoolFixture, UnlockTextIgnoresLetterCaseOnly)
{
    CertificatePool pool(*env.ctx);
    // The default text matches only with the same letters in any case; a missing, extra or changed
    // character, a leading space, or empty text fails.
    const std::pair<const char*, bool> cases[] = {
        {"kelpfin", true},   {"KELPFIN", true},   {"KelpFin", true},  {"kelpfi", false},
        {"kelpfinn", false}, {"kelpfim", false},  {" kelpfin", false}, {"", false},
    };
    for (const auto& [typed, open] : cases)
        EXPECT_EQ(pool.unlocked(QLatin1String(typed)), open) << typed;
    // A saved unlock text replaces the default completely.
    env.settings->save(settings::Options, QStringLiteral("Pool Unlock"), QStringLiteral("Otter9"));
    EXPECT_TRUE(pool.unlocked(QStringLiteral("OTTER9")));
    EXPECT_FALSE(pool.unlocked(QStringLiteral("kelpfin")));
}

TEST_F(PoolFixture, ReorderThresholdIsAtLeastTen)
{
    // The reorder threshold is read from the program database's Icons table.
    const QString program = dbfile::path(env.dbFolder(), DbFile::Program);
    CertificatePool pool(*env.ctx);
    EXPECT_EQ(pool.reOrderThreshold(), 10);  // the new file's default row
    struct Case {
        const char* sql;
        int threshold;
    };
    // Below 10, NULL, no row and no table all give 10; only values above 10 are used.
    const Case cases[] = {
        {"UPDATE [Icons] SET [ReOrderAt] = 25", 25},
        {"UPDATE [Icons] SET [ReOrderAt] = 3", 10},
        {"UPDATE [Icons] SET [ReOrderAt] = NULL", 10},
        {"DELETE FROM [Icons]", 10},
        {"DROP TABLE [Icons]", 10},
    };
    for (const Case& c : cases) {
        {
            Database db(program);
            db.exec(QLatin1String(c.sql));
        }
        EXPECT_EQ(pool.reOrderThreshold(), c.threshold) << c.sql;
    }
    // Even a dropped table is not reported as an error.
    EXPECT_TRUE(env.prompter.errorReports().empty());
}

TEST_F(PoolFixture, NeedsBlockAtTheThresholdOrWhenUsedUp)
{
    const QString program = dbfile::path(env.dbFolder(), DbFile::Program);
    makePool({{100, 199}}, 150);  // next 151, 48 left
    CertificatePool pool(*env.ctx);
    // 48 numbers are left: the block is needed when the remaining count is at or below the
    // threshold, so 48 triggers it and 47 and 10 do not.
    const std::pair<int, bool> cases[] = {{47, false}, {48, true}, {10, false}};
    for (const auto& [at, needed] : cases) {
        {
            Database db(program);
            db.exec(QStringLiteral("UPDATE [Icons] SET [ReOrderAt] = ?"), {at});
        }
        EXPECT_EQ(pool.needsBlock(), needed) << at;
    }
    // Mark 199 leaves no numbers, so a block is needed while the threshold stays at 10.
    pool.saveCN(QStringLiteral("199"));
    EXPECT_TRUE(pool.needsBlock());
}

TEST_F(PoolFixture, RemoveAllAsksAndKeepsTheMark)
{
    makePool({{100, 199}, {300, 399}}, 150);
    CertificatePool pool(*env.ctx);
    // Nothing is queued, so the prompt is answered No.
    EXPECT_FALSE(pool.removeAllCert());  // the cautious answer is No
    EXPECT_EQ(pool.blocks().size(), 2u);
    const auto m = messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].text, QStringLiteral("Delete All Certificates?  Are you sure?"));
    EXPECT_EQ(m[0].title, QStringLiteral("Delete All"));
    EXPECT_EQ(m[0].icon, MsgIcon::Question);
    EXPECT_EQ(m[0].buttons, MsgButtons::YesNo);

    env.prompter.queueMessageAnswer(MsgAnswer::Yes);
    EXPECT_TRUE(pool.removeAllCert());
    EXPECT_TRUE(pool.blocks().empty());
    // Removing the blocks keeps the mark.
    EXPECT_EQ(mark(), QStringLiteral("150"));
    // A block entered again below the mark gives no numbers.
    pool.saveBlock(100, 140, QStringLiteral("Manual"));
    EXPECT_EQ(pool.nextCertificateNO(), QStringLiteral("000000"));
    // 100–140 lies wholly below mark 150, so nothing remains.
    EXPECT_EQ(pool.remainingCount(), 0);
}

TEST_F(PoolFixture, PhoneBlockReportsWhatWasAdded)
{
    makePool({}, 0);
    CertificatePool pool(*env.ctx);
    // Telephone block entered as text; stored as type Phone.
    pool.addBlock(QStringLiteral("1000"), QStringLiteral("1099"));
    const auto blocks = pool.blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(sameBlock(blocks[0], kToday, 1000, 1099, "Phone"));
    const auto m = messages();
    ASSERT_EQ(m.size(), 1u);
    // The count shown is 1099 − 1000 = 99.
    EXPECT_EQ(m[0].text, QStringLiteral("99 Certificates Added!"));
    EXPECT_EQ(m[0].title, QStringLiteral("Certificate Block Added"));
    EXPECT_EQ(m[0].icon, MsgIcon::Information);
}

// GetCertificates against a scripted server -----------------------------------

namespace {

struct ServerPool : PoolFixture {
    void SetUp() override
    {
        PoolFixture::SetUp();
        // An empty pool file, so a stored block lands in it.
        makePool({}, 0);
        Database db(salesFile());
        // The account row whose values fill the request's UserName and UserID, as the body check
        // below shows.
        db.exec(QStringLiteral("INSERT INTO [QFS_Server] ([CorpID], [UserName]) VALUES ('123', 'SMITH MOTORS')"));
    }
    // Runs GetCertificates against a server that answers with the given elements;
    // returns the progress texts shown.
    QStringList request(SoapTestServer& server)
    {
        // Points the client at the scripted server through the saved host setting.
        env.settings->save(settings::Options, QStringLiteral("Service Host"), server.host());
        QStringList progress;
        SoapClient client(*env.ctx);
        CertificatePool pool(*env.ctx);
        // The callback checks that each progress text is shown while the pool is still empty.
        pool.getCertificates(client, [&](const QString& msg) {
            // Shown before the block is stored.
            EXPECT_TRUE(pool.blocks().empty());
            progress << msg;
        });
        return progress;
    }
    // A RequestCertificates reply with the five elements; ServerERROR gets text only when the
    // error number is not "0".
    static SoapTestServer::Response answer(const QByteArray& start, const QByteArray& end, const QByteArray& msg,
                                           const QByteArray& errorNum = "0")
    {
        return {200, SoapTestServer::reply("RequestCertificates", {{"BlockStart", start},
                                                                   {"BlockEnd", end},
                                                                   {"ServerMSG", msg},
                                                                   {"ServerERROR", errorNum == "0" ? "" : "Late"},
                                                                   {"ServerERRORNum", errorNum}})};
    }
};

} // namespace

TEST_F(ServerPool, StoresTheServersBlockAsInternet)
{
    SoapTestServer server([](const SoapTestServer::Request&, int) {
        // A server error number is read with the rest and not acted on.
        return answer("700", "799.4", "Certificate block 700 - 799 issued.", "3");
    });
    const QStringList progress = request(server);
    EXPECT_EQ(progress, QStringList{QStringLiteral("Certificate block 700 - 799 issued.")});
    const auto blocks = CertificatePool(*env.ctx).blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(sameBlock(blocks[0], kToday, 700, 799, "Internet"));
    // The server message reaches the caller only as progress, never as a dialog.
    EXPECT_TRUE(env.prompter.records(Kind::Message).empty());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    const SoapTestServer::Request& r = requests[0];
    // The request's path, method header, content type and envelope must match exactly.
    EXPECT_EQ(r.path(), QByteArray("/SVRCertificates.asp"));
    EXPECT_EQ(r.header("SOAPMethodName"), QByteArray("urn:myserver/soap:Certificates#RequestCertificates"));
    EXPECT_EQ(r.header("Content-Type"), QByteArray("text/xml"));
    EXPECT_EQ(r.body.toStdString(),
              "<SOAP:Envelope xmlns:SOAP=\"urn:schemas-xmlsoap-org:soap.v1\"><SOAP:Header></SOAP:Header><SOAP:Body>"
              "<m:RequestCertificates xmlns:m=\"urn:myserver/soap:Certificates\"><UserName>SMITH MOTORS</UserName>"
              "<UserID>123</UserID></m:RequestCertificates></SOAP:Body></SOAP:Envelope>");
}

TEST_F(ServerPool, NoBlockStartStoresNothingAndShowsNothing)
{
    // A start of 0, empty, negative or not a number counts as no block: nothing stored and no
    // progress shown.
    for (const QByteArray& start : {QByteArray("0"), QByteArray(""), QByteArray("-5"), QByteArray("none")}) {
        SCOPED_TRACE(start.toStdString());
        SoapTestServer server(
            [&](const SoapTestServer::Request&, int) { return answer(start, "799", "No block available."); });
        EXPECT_TRUE(request(server).isEmpty());
        // Exactly one request per run.
        EXPECT_EQ(server.requests().size(), 1);
    }
    EXPECT_TRUE(CertificatePool(*env.ctx).blocks().empty());
    EXPECT_TRUE(env.prompter.records(Kind::Message).empty());
}

TEST_F(ServerPool, ARefusalStoresNothingWithoutADialog)
{
    // These two server messages are treated as refusals: no block, no progress, no dialog and no
    // error report.
    for (const QByteArray& msg :
         {QByteArray("Sorry, this account is on hold."),
          QByteArray("This account has been setup but it has not been activated yet!  Please try again later.  Thank You.")}) {
        SoapTestServer server([&](const SoapTestServer::Request&, int) { return answer("800", "899", msg); });
        EXPECT_TRUE(request(server).isEmpty());
    }
    EXPECT_TRUE(CertificatePool(*env.ctx).blocks().empty());
    EXPECT_TRUE(env.prompter.records(Kind::Message).empty());
    EXPECT_TRUE(env.prompter.errorReports().empty());

    // "Sorry" alone is no refusal.
    SoapTestServer server([](const SoapTestServer::Request&, int) { return answer("800", "899", "Sorry"); });
    EXPECT_EQ(request(server), QStringList{QStringLiteral("Sorry")});
    EXPECT_EQ(CertificatePool(*env.ctx).blocks().size(), 1u);
}

TEST_F(ServerPool, ALocalFailureGoesToTheErrorHandler)
{
    // With the trace not silent, the failure reaches the error handler.
    env.trace->setSilent(false);
    SoapTestServer server([](const SoapTestServer::Request&, int) {
        // The reply lacks BlockEnd and the other elements, so reading it fails locally.
        return SoapTestServer::Response{
            200, SoapTestServer::reply("RequestCertificates", {{"BlockStart", "700"}, {"ServerMSG", "Issued."}})};
    });
    EXPECT_TRUE(request(server).isEmpty());
    EXPECT_TRUE(CertificatePool(*env.ctx).blocks().empty());
    ASSERT_EQ(env.prompter.errorReports().size(), 1u);
    // Reported as a missing element, with the module and procedure names.
    EXPECT_EQ(env.prompter.errorReports()[0].number, soaperr::MissingElement);
    EXPECT_EQ(env.prompter.errorReports()[0].module, QStringLiteral("modCertificates"));
    EXPECT_EQ(env.prompter.errorReports()[0].procedure, QStringLiteral("Sub GetCertificates"));
    // No dialog of the exchange's own: the handler reports it.
    EXPECT_TRUE(env.prompter.records(Kind::Message).empty());
}

// The telephone block request -------------------------------------------------

TEST(BlockRequestCodes, ValidationCodeIsFixedForItsInputs)
{
    // The code depends on the key, the site code, both block ends and the ten-digit account id.
    const QString code = BlockRequest::validationCode(QStringLiteral("quillfern-site"), QStringLiteral("482913"),
                                                      QStringLiteral("1000"), QStringLiteral("1099"),
                                                      QStringLiteral("0000000123"));
    // HMAC-SHA256 computed independently.
    EXPECT_EQ(code, QStringLiteral("35284092"));
    // Another key gives another code for the same inputs.
    EXPECT_EQ(BlockRequest::validationCode(QStringLiteral("other-key"), QStringLiteral("482913"), QStringLiteral("1000"),
                                           QStringLiteral("1099"), QStringLiteral("0000000123")),
              QStringLiteral("01672013"));
    // Changing only the block end changes the code.
    EXPECT_NE(BlockRequest::validationCode(QStringLiteral("quillfern-site"), QStringLiteral("482913"),
                                           QStringLiteral("1000"), QStringLiteral("1199"), QStringLiteral("0000000123")),
              code);
}

TEST(BlockRequestCodes, BlockBoxesKeepTheirWholeNumber)
{
    // Spaces are removed and the leading number kept, rounded down: 12.7 gives 12 and -3.5 gives
    // -4; text with no number gives 0.
    const std::pair<const char*, const char*> cases[] = {
        {"12a", "12"}, {"12.7", "12"}, {"", "0"}, {" 1 2 ", "12"}, {"abc", "0"}, {"-3.5", "-4"}, {"0099", "99"},
    };
    for (const auto& [typed, shown] : cases)
        EXPECT_EQ(BlockRequest::normalizeBlock(QLatin1String(typed)), QLatin1String(shown)) << typed;
}

TEST_F(PoolFixture, BlockRequestCaptionCarriesTheCorporateId)
{
    BlockRequest none(*env.ctx);
    none.load();
    // With no finance company the id in the caption is empty.
    EXPECT_EQ(none.caption(), QStringLiteral("Certificate Block Request ... (User ID: )"));
    {
        Database db(salesFile());
        // With two companies the caption uses 123, not 456, padded to ten digits.
        db.exec(QStringLiteral("INSERT INTO [Finance Company] ([Name], [CorpID]) VALUES ('FIRST', '123'), "
                               "('SECOND', '456')"));
    }
    BlockRequest request(*env.ctx);
    request.load();
    EXPECT_EQ(request.caption(), QStringLiteral("Certificate Block Request ... (User ID: 0000000123)"));
}

TEST_F(PoolFixture, BlockRequestAddsOnlyAValidatedBlock)
{
    makePool({}, 0);
    {
        Database db(salesFile());
        db.exec(QStringLiteral("INSERT INTO [Finance Company] ([Name], [CorpID]) VALUES ('FIRST', '123')"));
    }
    BlockRequest request(*env.ctx);
    request.load();

    // A box left empty gets the notice and no code.
    EXPECT_TRUE(request.siteCode(QStringLiteral("1000"), QString()).isEmpty());
    EXPECT_FALSE(request.canValidate());
    auto m = messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].text, QStringLiteral("You must enter a value in both the 'Block Start' and 'Block End' boxes!"));
    EXPECT_EQ(m[0].title, QStringLiteral("Notice"));

    // A fresh six-digit code each time.
    QSet<QString> codes;
    for (int i = 0; i < 5; ++i) {
        const QString site = request.siteCode(QStringLiteral("1000"), QStringLiteral("1099"));
        EXPECT_EQ(site.size(), 6) << site.toStdString();
        EXPECT_GE(site.toInt(), 100000);
        codes.insert(site);
    }
    EXPECT_GT(codes.size(), 1);
    // The most recently drawn code is the one validation checks against.
    const QString site = request.currentSiteCode();
    EXPECT_TRUE(request.canValidate());

    const QString key = env.settings->read(settings::Options, QStringLiteral("Site Key"));
    EXPECT_EQ(key, QStringLiteral("quillfern-site"));
    const QString right = BlockRequest::validationCode(key, site, QStringLiteral("1000"), QStringLiteral("1099"),
                                                       QStringLiteral("0000000123"));
    // Wrong codes: another block's, another key's, another account's.
    const QString wrong[] = {
        BlockRequest::validationCode(key, site, QStringLiteral("1000"), QStringLiteral("1199"),
                                     QStringLiteral("0000000123")),
        BlockRequest::validationCode(QStringLiteral("x"), site, QStringLiteral("1000"), QStringLiteral("1099"),
                                     QStringLiteral("0000000123")),
        BlockRequest::validationCode(key, site, QStringLiteral("1000"), QStringLiteral("1099"),
                                     QStringLiteral("0000000124")),
        QString(),
    };
    for (const QString& code : wrong) {
        env.prompter.clear();
        EXPECT_FALSE(request.validate(code));
        m = messages();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].text, QStringLiteral("The validation code is incorrect! Please enter correct code!"));
        EXPECT_EQ(m[0].title, QStringLiteral("WARNING"));
        EXPECT_EQ(m[0].icon, MsgIcon::Critical);
        // A failed validation keeps the site code, so the user can try again.
        EXPECT_EQ(request.currentSiteCode(), site);
    }
    EXPECT_TRUE(CertificatePool(*env.ctx).blocks().empty());

    env.prompter.clear();
    // The leading space is trimmed before the code is compared.
    EXPECT_TRUE(request.validate(QLatin1Char(' ') + right));
    // Storing goes through the same path as a telephone block, with its "99 Certificates Added!".
    EXPECT_EQ(env.prompter.messages(), QStringList{QStringLiteral("99 Certificates Added!")});
    // After a success there is nothing left to validate.
    EXPECT_FALSE(request.canValidate());
    const auto blocks = CertificatePool(*env.ctx).blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(sameBlock(blocks[0], kToday, 1000, 1099, "Phone"));
    // The code is spent.
    EXPECT_FALSE(request.validate(right));
    EXPECT_EQ(CertificatePool(*env.ctx).blocks().size(), 1u);
}

// Failures: nothing lost, nothing reported as done --------------------------

namespace {

// A second connection holding the write lock of a file until it goes; the busy
// wait of the connections opened meanwhile is short.
struct WriteLock {
    // The short timeout makes connections opened while the lock is held fail quickly instead of
    // waiting.
    explicit WriteLock(const QString& path) : db(path)
    {
        Database::setBusyTimeout(200);
        // BEGIN IMMEDIATE takes the file's write lock at once.
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~WriteLock()
    {
        // The rollback releases the lock and the default timeout is restored for later
        // connections.
        db.exec(QStringLiteral("ROLLBACK"));
        Database::setBusyTimeout(Database::BusyTimeoutMs);
    }
    Database db;
};

QString logText(const TestEnv& env)
{
    // Empty text when the log file cannot be opened.
    QFile f(env.trace->logFile());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST_F(PoolFixture, ADamagedPoolIsAnErrorNotAnEmptyPool)
{
    for (const test::DamageCase& c : test::damageCases()) {
        SCOPED_TRACE(c.name);
        // The pool is rebuilt before each damage, so every case starts from an intact file.
        makePool({{100, 199}}, 150);
        Database(salesFile()).exec(QStringLiteral("DELETE FROM [Deal]"));
        // A single sale with no number, so the take has something to write.
        addSale(QStringLiteral("N/A"));
        ASSERT_TRUE(test::damageFile(poolFile(), c.damage, QStringLiteral("CertificatePool")));
        env.prompter.clear();

        CertificatePool pool(*env.ctx);
        // Every reader throws rather than returning an empty pool.
        EXPECT_THROW(pool.blocks(), Error);
        EXPECT_THROW(pool.lastCertificatNO(), Error);
        EXPECT_THROW(pool.nextCertificateNO(), Error);
        EXPECT_THROW(pool.remainingCount(), Error);
        EXPECT_THROW(pool.needsBlock(), Error);
        // No number for a contract from a pool that cannot be read.
        EXPECT_THROW(pool.takeCertificate(1), Error);
        {
            Database db(salesFile());
            // The sale keeps "N/A": no number was written.
            EXPECT_EQ(text::str(db.scalar(QStringLiteral("SELECT [Warranty Certificate] FROM [Deal]"))),
                      QStringLiteral("N/A"));
        }
        // The window's load shows the error box instead of an empty pool.
        EXPECT_FALSE(pool.loadPool().has_value());
        EXPECT_FALSE(pool.failure().isEmpty());
        const auto m = messages();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].title, QStringLiteral("Error"));
        EXPECT_EQ(m[0].icon, MsgIcon::Critical);
        EXPECT_EQ(m[0].text, pool.failure());
        // The text holds one of two expected fragments, depending on the damage.
        EXPECT_TRUE(m[0].text.contains(QStringLiteral("vkcp.sfx")) ||
                    m[0].text.contains(QStringLiteral("no such table"))) << m[0].text.toStdString();
    }
}

TEST_F(PoolFixture, MovePoolStopsAtAFailingStepAndLosesNoBlock)
{
    {
        Database sales(salesFile());
        sales.exec(QStringLiteral("INSERT INTO [CertificatePool] ([Issued], [Start], [End], [Type]) VALUES "
                                  "('2025-03-01', 100, 199, 'Internet'), ('2025-06-01', 200, 249, 'Phone')"));
    }
    addSale(QStringLiteral("000150"));
    const QString copy = env.path(QStringLiteral("VKP.copy"));
    // An undamaged copy of the sales file, put back later.
    ASSERT_TRUE(QFile::copy(salesFile(), copy));

    // The sales cannot be read, so the mark above the certificates in use is unknown:
    // a pool with a mark of 0 would hand out 000100 again. The move stops.
    ASSERT_TRUE(test::damageFile(salesFile(), test::Damage::GarbagePage, QStringLiteral("Deal")));
    CertificatePool pool(*env.ctx);
    // The move returns false and records why; no pool file or .new file is left, and both old
    // blocks stay in the sales file.
    EXPECT_FALSE(pool.movePool());
    EXPECT_FALSE(pool.failure().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(poolFile()));
    EXPECT_FALSE(QFileInfo::exists(poolFile() + QStringLiteral(".new")));
    EXPECT_EQ(count(salesFile(), QStringLiteral("CertificatePool")), 2);
    // The failing step is written to the error log under its name.
    EXPECT_TRUE(logText(env).contains(QStringLiteral("Move_Pool")));
    // While the move cannot finish, ensurePool throws.
    EXPECT_THROW(pool.ensurePool(), Error);

    // Once the sales can be read the move completes, with the mark above them.
    ASSERT_TRUE(QFile::remove(salesFile()));
    ASSERT_TRUE(QFile::copy(copy, salesFile()));
    EXPECT_TRUE(pool.movePool());
    EXPECT_EQ(pool.blocks().size(), 2u);
    // The mark is the highest sale number, 150, plus one.
    EXPECT_EQ(mark(), QStringLiteral("151"));
    EXPECT_EQ(count(salesFile(), QStringLiteral("CertificatePool")), 0);
}

TEST_F(PoolFixture, RemoveOldPoolKeepsTheBlocksThePoolLacks)
{
    // The pool file already holds 100–199.
    makePool({{100, 199}}, 150);
    {
        Database sales(salesFile());
        sales.exec(QStringLiteral("INSERT INTO [CertificatePool] ([Issued], [Start], [End], [Type]) VALUES "
                                  "('2025-03-01', 100, 199, 'Internet'), ('2025-06-01', 200, 249, 'Phone')"));
    }
    CertificatePool pool(*env.ctx);
    // The move succeeds with a pool file already there.
    EXPECT_TRUE(pool.movePool());
    Database sales(salesFile());
    // The sales block the pool already has is removed; 200–249, which the pool lacks, stays in the
    // sales file.
    EXPECT_EQ(sales.scalar(QStringLiteral("SELECT count(*) FROM [CertificatePool]")).toInt(), 1);
    EXPECT_EQ(sales.scalar(QStringLiteral("SELECT [Start] FROM [CertificatePool]")).toInt(), 200);
}

TEST_F(PoolFixture, ThePoolFileIsOwnerAndGroupOnly)
{
    const struct {
        QFile::Permissions folder;
        // The folder's permissions and the file mode expected from them: group bits on the folder
        // give 0660, owner only gives 0600.
        unsigned mode;
    } cases[] = {
        {QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
             QFile::ExeGroup,
         0660},
        {QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        QFile::remove(poolFile());
        ASSERT_TRUE(QFile::setPermissions(env.dbFolder(), c.folder));
        // Moved at the main window's load, or at the first contract's number.
        CertificatePool pool(*env.ctx);
        // The file made by the move gets the mode.
        ASSERT_TRUE(pool.movePool());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(poolFile()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode);
        // Removed again, so the first take recreates the pool file with the same mode.
        QFile::remove(poolFile());
        addSale(QStringLiteral("N/A"));
        pool.takeCertificate(1);
        ASSERT_EQ(::stat(QFile::encodeName(poolFile()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode);
    }
}

TEST_F(PoolFixture, ABlockWithItsEndBelowItsStartIsNeverStored)
{
    makePool({}, 0);
    CertificatePool pool(*env.ctx);
    // End below start, start 0, a negative start and a start one above the end.
    const std::pair<long long, long long> bad[] = {{500, 100}, {0, 100}, {-5, 10}, {101, 100}};
    for (const auto& [start, end] : bad) {
        SCOPED_TRACE(start);
        try {
            pool.saveBlock(start, end, QStringLiteral("Internet"));
            ADD_FAILURE() << "stored";
        } catch (const Error& e) {
            // The error's description names the start that was refused.
            EXPECT_TRUE(e.description().contains(QString::number(start))) << e.description().toStdString();
        }
    }
    // The telephone path throws too, with no dialog shown.
    EXPECT_THROW(pool.addBlock(QStringLiteral("500"), QStringLiteral("100")), Error);
    EXPECT_TRUE(pool.blocks().empty());
    EXPECT_TRUE(messages().empty());

    // The telephone window refuses it in its own words, even with the right code.
    {
        Database db(salesFile());
        db.exec(QStringLiteral("INSERT INTO [Finance Company] ([Name], [CorpID]) VALUES ('FIRST', '123')"));
    }
    BlockRequest request(*env.ctx);
    request.load();
    const QString site = request.siteCode(QStringLiteral("500"), QStringLiteral("100"));
    const QString code =
        BlockRequest::validationCode(env.settings->read(settings::Options, QStringLiteral("Site Key")), site,
                                     QStringLiteral("500"), QStringLiteral("100"), QStringLiteral("0000000123"));
    // Even the right code for 500–100 is refused, in the manual check's words.
    EXPECT_FALSE(request.validate(code));
    EXPECT_EQ(env.prompter.messages(), QStringList{QStringLiteral("End value must be greater than Start value!")});
    // The refusal leaves the request open to validate again.
    EXPECT_TRUE(request.canValidate());
    EXPECT_TRUE(pool.blocks().empty());
    // A single number is a block.
    pool.saveBlock(100, 100, QStringLiteral("Manual"));
    EXPECT_EQ(pool.blocks().size(), 1u);
}

TEST_F(PoolFixture, TheWindowsActionsShowWhatFailed)
{
    makePool({{100, 199}}, 150);
    CertificatePool pool(*env.ctx);
    {
        // The pool file stays write-locked by another connection for this whole block.
        WriteLock lock(poolFile());
        // "&Add Block": confirmed, but not stored: no "Certificates Added!".
        env.prompter.queueMessageAnswer(MsgAnswer::Yes);
        // Confirmed, but the store fails, so an Error box naming the other copy replaces
        // "Certificates Added!".
        EXPECT_FALSE(pool.addManualBlock(QStringLiteral("200"), QStringLiteral("299")));
        auto m = messages();
        ASSERT_EQ(m.size(), 2u);
        EXPECT_EQ(m[0].text, QStringLiteral("Commit Certificates?"));
        EXPECT_EQ(m[1].title, QStringLiteral("Error"));
        EXPECT_EQ(m[1].icon, MsgIcon::Critical);
        EXPECT_TRUE(m[1].text.contains(QStringLiteral("in use by another copy"))) << m[1].text.toStdString();

        env.prompter.clear();
        env.prompter.queueMessageAnswer(MsgAnswer::Yes);
        // The removal is confirmed but fails in the same way.
        EXPECT_FALSE(pool.removeAllCert());
        m = messages();
        ASSERT_EQ(m.size(), 2u);
        EXPECT_EQ(m[1].title, QStringLiteral("Error"));

        // The telephone block: the code was right, the pool busy; the block stays in
        // the boxes to be validated again.
        {
            Database db(salesFile());
            db.exec(QStringLiteral("INSERT INTO [Finance Company] ([Name], [CorpID]) VALUES ('FIRST', '123')"));
        }
        BlockRequest request(*env.ctx);
        request.load();
        const QString site = request.siteCode(QStringLiteral("300"), QStringLiteral("399"));
        env.prompter.clear();
        // The code is right but the store fails, so one Error box is shown and the request can be
        // validated again.
        EXPECT_FALSE(request.validate(
            BlockRequest::validationCode(env.settings->read(settings::Options, QStringLiteral("Site Key")), site,
                                         QStringLiteral("300"), QStringLiteral("399"), QStringLiteral("0000000123"))));
        m = messages();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].title, QStringLiteral("Error"));
        EXPECT_TRUE(request.canValidate());
    }
    // Once the lock is gone, only the original block is there.
    const auto blocks = pool.blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].start, 100);
}

TEST_F(ServerPool, ABlockTheServerIssuedAndThePoolCannotKeepIsShownWithItsNumbers)
{
    const struct {
        const char* name;
        QByteArray start;
        QByteArray end;
        bool lock;
        const char* why;
    } cases[] = {
        {"pool in use", "424200", "424299", true, "in use by another copy"},
        {"end below start", "500", "100", false, "end lies below its start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.prompter.clear();
        SoapTestServer server([&](const SoapTestServer::Request&, int) {
            return answer(c.start, c.end, "Certificate block issued.");
        });
        env.settings->save(settings::Options, QStringLiteral("Service Host"), server.host());
        SoapClient client(*env.ctx);
        CertificatePool pool(*env.ctx);
        bool stored = true;
        {
            // The lock exists only for the locked case and is released before the checks.
            std::optional<WriteLock> lock;
            if (c.lock)
                lock.emplace(poolFile());
            // Called with an empty progress callback.
            stored = pool.getCertificates(client, {});
        }
        EXPECT_FALSE(stored);
        EXPECT_TRUE(pool.blocks().empty());
        const auto m = messages();
        ASSERT_EQ(m.size(), 1u);
        // One dialog, titled as not stored, that carries the block's numbers and the reason;
        // failure() carries the same.
        EXPECT_EQ(m[0].title, QStringLiteral("Certificate Block Not Stored"));
        EXPECT_EQ(m[0].icon, MsgIcon::Critical);
        for (const QString& text : {m[0].text, pool.failure()}) {
            EXPECT_TRUE(text.contains(QStringLiteral("block %1 to %2")
                                          .arg(QString::fromLatin1(c.start), QString::fromLatin1(c.end))))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QLatin1String(c.why))) << text.toStdString();
        }
        // In the error log too, where the dealer or support can find the numbers.
        EXPECT_TRUE(logText(env).contains(QStringLiteral("block %1 to %2")
                                              .arg(QString::fromLatin1(c.start), QString::fromLatin1(c.end))));
    }
}
