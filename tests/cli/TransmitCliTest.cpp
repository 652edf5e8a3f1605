#include "server/TransmitFixture.h"

#include "data/Database.h"
#include "data/Schema.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>

using namespace vk;
using vk::test::FakeAdministrator;
using vk::test::SoapTestServer;

namespace {

// The transmission through the real program against a loopback administrator.
struct TransmitCli : ::testing::Test {
    QTemporaryDir dir;
    QString folder;
    FakeAdministrator admin;
    SoapTestServer server{[this](const SoapTestServer::Request& r, int) { return admin.answer(r); }};
    std::atomic<qint64> pid{0};

    struct Result {
        int rc;
        QProcess::ExitStatus status;
        QString out;
        QString err;
    };

    void SetUp() override
    {
        folder = dir.filePath(QStringLiteral("db"));
        test::writeTransmitFolder(folder);
        run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Options"), QStringLiteral("Service Host"),
             server.host()});
    }
    Result run(QStringList args)
    {
        args = QStringList{QStringLiteral("--settings"), dir.filePath(QStringLiteral("settings.ini")),
                           QStringLiteral("--today"), QStringLiteral("2026-12-12")} +
               args;
        QProcess p;
        p.start(QStringLiteral(VK_CLI), args);
        EXPECT_TRUE(p.waitForStarted());
        pid = p.processId();
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), p.exitStatus(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    Result transmit(const QStringList& more = {})
    {
        return run(QStringList{QStringLiteral("--answer"), QStringLiteral("Yes"), QStringLiteral("transmit"),
                               QStringLiteral("--db"), folder, QStringLiteral("--format"), QStringLiteral("json")} +
                   more);
    }
    QVariant deal(long long id, const char* field)
    {
        Database db(dbfile::path(folder, DbFile::Sales));
        return db.scalar(QStringLiteral("SELECT [%1] FROM [Deal] WHERE [ID] = ?").arg(QLatin1String(field)), {id});
    }
};

TEST_F(TransmitCli, SendsConfirmsAndPrintsTheRun)
{
    const QString boxes = dir.filePath(QStringLiteral("boxes.jsonl"));
    const Result r = transmit({QStringLiteral("--messages"), boxes});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("{\"transid\":\"5001\",\"sent\":[1,2,3],\"confirmed\":[1,2,3],"
                                              "\"message\":\"3 Record(s) Successfully Transmitted To The Server!\\r\\n\\r\\n\"}"));
    for (long long id : {1, 2, 3}) {
        EXPECT_EQ(deal(id, "TransID").toLongLong(), 5001);
        EXPECT_EQ(deal(id, "TransDate").toString(), QStringLiteral("2026-12-12"));
    }
    QFile f(boxes);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList titles;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty())
            titles << QJsonDocument::fromJson(line).object().value(QStringLiteral("title")).toString();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Internet Instructions"), QStringLiteral("NOTICE"),
                                   QStringLiteral("Transmission Completed")}));
}

TEST_F(TransmitCli, ARefusalOnTheSecondRecordEndsTheRunWithNothingConfirmed)
{
    admin.refuseSale = 2;
    const Result r = transmit();
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("{\"transid\":\"5001\",\"sent\":[1],\"confirmed\":[],\"message\":\"\"}"));
    EXPECT_TRUE(r.err.contains(QStringLiteral("Sorry, contract 000102 is not on file")));
    for (long long id : {1, 2, 3}) {
        EXPECT_EQ(deal(id, "TransID").toLongLong(), 0);
        EXPECT_EQ(deal(id, "Selected").toInt(), -1);
    }
}

TEST_F(TransmitCli, SelectTicksExactlyTheGivenRecords)
{
    Result r = transmit({QStringLiteral("--select"), QStringLiteral("1,9")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Sale 9 is not in the list")));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(deal(2, "Selected").toInt(), -1);  // nothing changed

    r = transmit({QStringLiteral("--select"), QStringLiteral("3,1")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("{\"transid\":\"5001\",\"sent\":[1,3],\"confirmed\":[1,3],"
                                              "\"message\":\"2 Record(s) Successfully Transmitted To The Server!\\r\\n\\r\\n\"}"));
    EXPECT_EQ(deal(2, "Selected").toInt(), 0);
    EXPECT_EQ(deal(2, "TransID").toLongLong(), 0);

    // Nothing ticked, but the empty pool asks for a block: no sale goes out.
    r = transmit({QStringLiteral("--select"), QStringLiteral("none")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("{\"transid\":\"\",\"sent\":[],\"confirmed\":[],\"message\":\"\"}"));
    EXPECT_EQ(server.requests().last().envelopeMethod(), "RequestCertificates");
    EXPECT_EQ(deal(1, "Selected").toInt(), 0);
}

// The process dies between the two phases, and later in the middle of the
// confirmations: a record is reported only once the server confirmed it.
TEST_F(TransmitCli, AKilledRunMarksOnlyConfirmedSales)
{
    std::atomic<int> killAt{1};
    admin.onConfirmation = [&](int n) {
        if (n == killAt)
            ::kill(static_cast<pid_t>(pid.load()), SIGKILL);
    };
    Result r = transmit();
    EXPECT_EQ(r.status, QProcess::CrashExit);
    for (long long id : {1, 2, 3}) {
        EXPECT_EQ(deal(id, "TransID").toLongLong(), 0);
        EXPECT_EQ(deal(id, "Selected").toInt(), -1);
    }

    admin.confirmations = 0;
    killAt = 2;
    r = transmit();
    EXPECT_EQ(r.status, QProcess::CrashExit);
    EXPECT_EQ(deal(1, "TransID").toLongLong(), 5001);
    EXPECT_EQ(deal(1, "Selected").toInt(), 0);
    for (long long id : {2, 3}) {
        EXPECT_EQ(deal(id, "TransID").toLongLong(), 0);
        EXPECT_EQ(deal(id, "Selected").toInt(), -1);
    }
    Database db(dbfile::path(folder, DbFile::Sales));
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));

    // The next run sends the two that are left.
    killAt = 0;
    r = transmit();
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\"confirmed\":[2,3]")));
}

} // namespace
