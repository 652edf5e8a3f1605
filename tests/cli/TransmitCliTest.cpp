/*
 * Runs the built command-line program as a child process for the transmit command, against a
 * loopback SOAP server whose requests are answered by a fake administrator. SetUp writes a fresh
 * transmit test folder and points the program's Service Host at that server. run() adds the
 * settings file and a fixed --today date to every invocation, and transmit() adds the answer,
 * folder and JSON format. Results are checked three ways: the exit code and printed JSON, the
 * requests the server recorded (counted per envelope method over the whole test), and the Deal
 * rows read back from the Sales database. Tests refuse sales, kill the process, lock the database,
 * damage a file or fill the disk to check that only sales the server confirmed are stamped.
 */
#include "server/TransmitFixture.h"

#include "data/Database.h"
#include "data/Schema.h"

#include <QDir>
#include <QFile>
#include <QThread>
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
    // Every request the server receives is handed to admin, so tests steer the answers through its
    // fields and hooks.
    SoapTestServer server{[this](const SoapTestServer::Request& r, int) { return admin.answer(r); }};
    // Atomic because the administrator's confirmation hook reads it to kill the child while run()
    // is still waiting on that child.
    std::atomic<qint64> pid{0};

    // Exit code, exit status and both outputs of one finished child; the status tells a kill apart
    // from a normal exit.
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
        // The setting is written through the program itself, so every later run in the test sends
        // to the loopback server.
        run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Options"), QStringLiteral("Service Host"),
             server.host()});
    }
    Result run(QStringList args)
    {
        // --settings and --today come first, ahead of the command and its own options.
        args = QStringList{QStringLiteral("--settings"), dir.filePath(QStringLiteral("settings.ini")),
                           QStringLiteral("--today"), QStringLiteral("2026-12-12")} +
               args;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The busy time-out is set for every child through this variable, as the full-disk script
        // also does by hand.
        env.insert(QStringLiteral("VELKORA_BUSY_TIMEOUT"), QStringLiteral("300"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VK_CLI), args);
        EXPECT_TRUE(p.waitForStarted());
        // Stored as soon as the child has started, so a hook can kill it in the middle of the run.
        pid = p.processId();
        // A run gets sixty seconds; the result is returned either way, and a timeout only fails
        // the expectation.
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), p.exitStatus(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    Result transmit(const QStringList& more = {})
    {
        // --answer Yes answers the program's questions; the extra options go after the fixed ones.
        return run(QStringList{QStringLiteral("--answer"), QStringLiteral("Yes"), QStringLiteral("transmit"),
                               QStringLiteral("--db"), folder, QStringLiteral("--format"), QStringLiteral("json")} +
                   more);
    }
    QJsonObject json(const Result& r)
    {
        // Invalid or non-object output yields an empty object, so key checks fail rather than
        // crash.
        return QJsonDocument::fromJson(r.out.trimmed().toUtf8()).object();
    }
    static QList<long long> ids(const QJsonValue& v)
    {
        QList<long long> out;
        // A value that is not an array gives an empty list.
        for (const QJsonValue& x : v.toArray())
            out << x.toInteger();
        return out;
    }
    int count(const QByteArray& method)
    {
        int n = 0;
        // Requests pile up across all runs in a test, so these counts are cumulative unless the
        // server is cleared.
        for (const auto& r : server.requests())
            n += r.envelopeMethod() == method;
        return n;
    }
    QVariant deal(long long id, const char* field)
    {
        Database db(dbfile::path(folder, DbFile::Sales));
        // The column name is spliced into the SQL in brackets while the ID is bound; a new
        // connection per call sees what the last child committed.
        return db.scalar(QStringLiteral("SELECT [%1] FROM [Deal] WHERE [ID] = ?").arg(QLatin1String(field)), {id});
    }
};

TEST_F(TransmitCli, SendsConfirmsAndPrintsTheRun)
{
    const QString boxes = dir.filePath(QStringLiteral("boxes.jsonl"));
    // --messages names a file where each message box of the run is written as one JSON line.
    const Result r = transmit({QStringLiteral("--messages"), boxes});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    // All three ticked sales go out and are confirmed under transaction 5001, and the message
    // keeps its CR LF pairs.
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("{\"transid\":\"5001\",\"sent\":[1,2,3],\"confirmed\":[1,2,3],"
                                              "\"message\":\"3 Record(s) Successfully Transmitted To The Server!\\r\\n\\r\\n\"}"));
    for (long long id : {1, 2, 3}) {
        // Each sale is stamped with the transaction ID and with the --today date.
        EXPECT_EQ(deal(id, "TransID").toLongLong(), 5001);
        EXPECT_EQ(deal(id, "TransDate").toString(), QStringLiteral("2026-12-12"));
    }
    QFile f(boxes);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList titles;
    // Splitting on newline leaves an empty piece after the final line, which the isEmpty check
    // drops.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty())
            titles << QJsonDocument::fromJson(line).object().value(QStringLiteral("title")).toString();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Internet Instructions"), QStringLiteral("NOTICE"),
                                   QStringLiteral("Transmission Completed")}));
}

TEST_F(TransmitCli, ARefusalOnTheSecondRecordEndsTheRunWithNothingConfirmed)
{
    // The administrator refuses the second sale it receives, contract 000102, so sale 3 is never
    // sent.
    admin.refuseSale = 2;
    const Result r = transmit();
    EXPECT_EQ(r.rc, 1);
    // sent lists only sale 1, and confirmed is empty because no confirmation follows a refusal.
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("{\"transid\":\"5001\",\"sent\":[1],\"confirmed\":[],\"message\":\"\"}"));
    EXPECT_TRUE(r.err.contains(QStringLiteral("Sorry, contract 000102 is not on file")));
    // No row is stamped and every one keeps its tick (-1), ready for the next run.
    for (long long id : {1, 2, 3}) {
        EXPECT_EQ(deal(id, "TransID").toLongLong(), 0);
        EXPECT_EQ(deal(id, "Selected").toInt(), -1);
    }
}

TEST_F(TransmitCli, SelectTicksExactlyTheGivenRecords)
{
    // Sale 9 is not in the folder, so the whole selection is rejected before any request, and no
    // tick changes.
    Result r = transmit({QStringLiteral("--select"), QStringLiteral("1,9")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Sale 9 is not in the list")));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(deal(2, "Selected").toInt(), -1);  // nothing changed

    // The order given does not matter: the sales go out by ID, 1 then 3.
    r = transmit({QStringLiteral("--select"), QStringLiteral("3,1")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("{\"transid\":\"5001\",\"sent\":[1,3],\"confirmed\":[1,3],"
                                              "\"message\":\"2 Record(s) Successfully Transmitted To The Server!\\r\\n\\r\\n\"}"));
    // Sale 2, left out, is unticked (0) rather than kept as it was.
    EXPECT_EQ(deal(2, "Selected").toInt(), 0);
    EXPECT_EQ(deal(2, "TransID").toLongLong(), 0);

    // Nothing ticked, but the empty pool asks for a block: no sale goes out.
    r = transmit({QStringLiteral("--select"), QStringLiteral("none")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("{\"transid\":\"\",\"sent\":[],\"confirmed\":[],\"message\":\"\"}"));
    // The only request of this run is the block request, and the JSON has an empty transid.
    EXPECT_EQ(server.requests().last().envelopeMethod(), "RequestCertificates");
    EXPECT_EQ(deal(1, "Selected").toInt(), 0);
}

// The process dies between the two phases, and later in the middle of the
// confirmations: a record is reported only once the server confirmed it.
TEST_F(TransmitCli, AKilledRunMarksOnlyConfirmedSales)
{
    std::atomic<int> killAt{1};
    // A kill at confirmation n leaves the sales before n stamped and the rest untouched, as the
    // checks below show.
    admin.onConfirmation = [&](int n) {
        if (n == killAt)
            ::kill(static_cast<pid_t>(pid.load()), SIGKILL);
    };
    Result r = transmit();
    // CrashExit: the child died from the signal rather than returning.
    EXPECT_EQ(r.status, QProcess::CrashExit);
    for (long long id : {1, 2, 3}) {
        EXPECT_EQ(deal(id, "TransID").toLongLong(), 0);
        EXPECT_EQ(deal(id, "Selected").toInt(), -1);
    }

    // The administrator's count carries over from the last run, so it is reset for the kill to hit
    // the second confirmation of this one.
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
    // The database must come through the kill undamaged.
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));

    // The next run sends the two that are left.
    killAt = 0;
    // With killAt 0 the hook no longer fires; this run's confirmed list is exactly [2,3], so sale
    // 1 is not confirmed twice.
    r = transmit();
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\"confirmed\":[2,3]")));
}

// Another copy holds the write lock past the busy time-out when the server has
// confirmed the sales: nothing is reported as done, the confirmations wait in the
// journal, and the next run stamps them without sending them again.
TEST_F(TransmitCli, AStampThatFailsIsReportedAndDoneByTheNextRunWithoutSendingAgain)
{
    // The locker takes the database's write lock once trigger exists and reports it by creating
    // ready.
    const QString trigger = dir.filePath(QStringLiteral("lock-now")), ready = dir.filePath(QStringLiteral("locked"));
    QProcess locker;
    locker.start(QStringLiteral(VK_DB_LOCKER), {dbfile::path(folder, DbFile::Sales), trigger, ready});
    ASSERT_TRUE(locker.waitForStarted());
    // At the first confirmation the hook creates trigger and waits up to ten seconds (1000 × 10
    // ms) for ready, so the lock is held before the child stamps anything.
    admin.onConfirmation = [&](int n) {
        if (n != 1)
            return;
        QFile(trigger).open(QIODevice::WriteOnly);
        for (int i = 0; i < 1000 && !QFile::exists(ready); ++i)
            QThread::msleep(10);
    };
    const QString boxes = dir.filePath(QStringLiteral("boxes.jsonl"));
    Result r = transmit({QStringLiteral("--messages"), boxes});
    // The locker is expected to exit within ten seconds once its input is closed.
    locker.closeWriteChannel();
    ASSERT_TRUE(locker.waitForFinished(10000));
    ASSERT_TRUE(QFile::exists(ready));

    EXPECT_EQ(r.rc, 1) << r.out.toStdString();
    const QJsonObject o = json(r);
    // Six keys: transid, sent, confirmed and message, plus unstamped and error.
    EXPECT_EQ(o.keys().size(), 6) << r.out.toStdString();
    EXPECT_EQ(ids(o.value(QStringLiteral("sent"))), (QList<long long>{1, 2, 3}));
    EXPECT_TRUE(ids(o.value(QStringLiteral("confirmed"))).isEmpty());
    // All three were confirmed by the server but could not be stamped, so they are listed as
    // unstamped and not as confirmed.
    EXPECT_EQ(ids(o.value(QStringLiteral("unstamped"))), (QList<long long>{1, 2, 3}));
    EXPECT_EQ(o.value(QStringLiteral("message")).toString(),
              QStringLiteral("0 Record(s) Successfully Transmitted To The Server!\r\n\r\n"));
    EXPECT_FALSE(o.value(QStringLiteral("error")).toString().isEmpty());
    EXPECT_TRUE(r.out.indexOf(QStringLiteral("\"unstamped\"")) > r.out.indexOf(QStringLiteral("\"confirmed\"")));
    EXPECT_TRUE(r.err.contains(QStringLiteral("in use by another copy"))) << r.err.toStdString();
    // The box names the sales the server has and this folder does not show.
    QFile f(boxes);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray log = f.readAll();
    EXPECT_TRUE(log.contains("Unable To Update")) << log.toStdString();
    EXPECT_TRUE(log.contains("ID# 1, 2, 3")) << log.toStdString();
    for (long long id : {1, 2, 3})
        EXPECT_EQ(deal(id, "TransID").toLongLong(), 0);
    // The server received all three confirmations even though the stamps failed.
    EXPECT_EQ(count("SaleConfirmation"), 3);
    // Those confirmations are kept in Confirmed.jnl in the database folder.
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("Confirmed.jnl"))));

    // The next run marks them from the journal and sends none of them again.
    r = transmit();
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    // Counts are cumulative over both runs: still three of each, so the second run sent no sale
    // and asked for no confirmation.
    EXPECT_EQ(count("WarrantySale"), 3);
    EXPECT_EQ(count("SaleConfirmation"), 3);
    for (long long id : {1, 2, 3}) {
        EXPECT_EQ(deal(id, "TransID").toLongLong(), 5001);
        EXPECT_EQ(deal(id, "TransDate").toString(), QStringLiteral("2026-12-12"));
        EXPECT_EQ(deal(id, "Selected").toInt(), 0);
    }
    // The journal is deleted once its records are stamped.
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("Confirmed.jnl"))));
}

// A finance database that cannot be read stops the run before the first request:
// no sale goes out with its payment details missing or "NA".
TEST_F(TransmitCli, UnreadablePaymentDetailsStopTheRunBeforeAnythingIsSent)
{
    const QString fin = dbfile::path(folder, DbFile::Finance);
    QFile original(fin);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray good = original.readAll();
    original.close();
    // At least one full 4096-byte page is needed for the page damage below.
    ASSERT_GE(good.size(), 4096);
    const int page = 4096;
    QByteArray garbagePage = good;
    // Overwrites the second page with a byte pattern; the size bound covers a file shorter than
    // two pages.
    for (int i = page; i < 2 * page && i < garbagePage.size(); ++i)
        garbagePage[i] = static_cast<char>((i * 7919) & 0xff);
    QByteArray garbageHeader = good;
    // Overwrites the first 100 bytes, the size of an SQLite file header.
    for (int i = 0; i < 100; ++i)
        garbageHeader[i] = static_cast<char>(0xA5 ^ i);
    // Each damage replaces the whole finance file in turn: empty, truncated, bad header, bad page,
    // and a text file that is no database at all.
    const std::vector<std::pair<const char*, QByteArray>> damages = {
        {"zero bytes", QByteArray()},
        {"half a file", good.left(good.size() / 2)},
        {"garbage header", garbageHeader},
        {"garbage page", garbagePage},
        {"text file", QByteArray("DealID,Vendor\n3,ACME\n")},
    };
    for (const auto& [name, bytes] : damages) {
        SCOPED_TRACE(name);
        QFile f(fin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        // Taken for each case because request counts accumulate across the loop.
        const int before = count("WarrantySale");
        const Result r = transmit();
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(count("WarrantySale"), before) << "a sale went out";
        EXPECT_TRUE(r.err.contains(QStringLiteral("payment details"))) << r.err.toStdString();
        EXPECT_FALSE(json(r).value(QStringLiteral("error")).toString().isEmpty());
        for (long long id : {1, 2, 3})
            EXPECT_EQ(deal(id, "TransID").toLongLong(), 0);
    }
}

// Killed at every disk flush of a run, then run again: every sale ends up stamped
// and the server has confirmed each exactly once.
TEST_F(TransmitCli, AKillAtAnyFlushNeitherLosesNorDoubleConfirmsASale)
{
    const QString pristine = dir.filePath(QStringLiteral("pristine"));
    // A second untouched copy, restored into the working folder before every trial.
    test::writeTransmitFolder(pristine);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancellations" : "sales");
        // Sales 1 to 3 go out as sales; sale 4, reported, as a cancellation.
        const QStringList ids = cancel ? QStringList{QStringLiteral("4")} : QStringList{};
        // The agreement numbers whose confirmations are counted: the three sales, or the one
        // cancellation of sale 4.
        const std::vector<QByteArray> agreements =
            cancel ? std::vector<QByteArray>{"000090"} : std::vector<QByteArray>{"000101", "000102", "000103"};
        // A sale is done once it carries a TransID; a cancellation once Cancelled is -1 and it has
        // a CTransID.
        auto done = [&](long long id) {
            return cancel ? deal(id, "Cancelled").toInt() == -1 && deal(id, "CTransID").toLongLong() > 0
                          : deal(id, "TransID").toLongLong() > 0;
        };
        const std::vector<long long> records = cancel ? std::vector<long long>{4} : std::vector<long long>{1, 2, 3};
        int trials = 0;
        // Trial k kills the first run at its k-th fdatasync; trials stop once k passes the run's
        // last flush.
        for (int k = 1; k < 200; ++k) {
            SCOPED_TRACE(k);
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            for (const QString& name : QDir(pristine).entryList(QDir::Files))
                ASSERT_TRUE(QFile::copy(QDir(pristine).filePath(name), QDir(folder).filePath(name)));
            if (cancel) {
                Database db(dbfile::path(folder, DbFile::Sales));
                // Sale 4 needs a cancellation reason to pass the run's reason check.
                db.exec(QStringLiteral("UPDATE [Deal] SET [Cancellation Reason] = 'CUSTOMER REQUEST' WHERE [ID] = 4"));
            }
            // The administrator's counters and the recorded requests are reset, so the checks
            // below see only this trial's two runs.
            admin.sales = 0;
            admin.confirmations = 0;
            server.clearRequests();
            QStringList cli = {QStringLiteral("--settings"), dir.filePath(QStringLiteral("settings.ini")),
                               QStringLiteral("--today"), QStringLiteral("2026-12-12"), QStringLiteral("--answer"),
                               QStringLiteral("Yes"), QStringLiteral("transmit"), QStringLiteral("--db"), folder};
            if (cancel)
                cli << QStringLiteral("--cancel") << QStringLiteral("--select") << QStringLiteral("4");
            QProcess p;
            // strace follows child processes (-f), throws its trace away, and delivers SIGKILL on
            // entering the k-th fdatasync call.
            p.start(QStringLiteral("strace"),
                    QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                QStringLiteral("-e"), QStringLiteral("trace=fdatasync"), QStringLiteral("-e"),
                                QStringLiteral("inject=fdatasync:signal=KILL:when=%1").arg(k), QStringLiteral(VK_CLI)} +
                        cli);
            ASSERT_TRUE(p.waitForStarted());
            ASSERT_TRUE(p.waitForFinished(60000));
            // The next run: the journal's records are stamped first; what is still
            // to be sent is ticked again (a cancellation is ticked by hand).
            const bool journaled = QFile::exists(QDir(folder).filePath(QStringLiteral("Confirmed.jnl")));
            QStringList more;
            if (cancel) {
                more << QStringLiteral("--cancel");
                // Sale 4 is ticked again only when neither a journal nor its Deal row shows the
                // cancellation as done.
                if (!journaled && !done(4))
                    more << QStringLiteral("--select") << QStringLiteral("4");
            }
            const Result again = transmit(more);
            // With nothing ticked a cancellation run ends at its reason check, after
            // the journal was stamped; a run that sends must succeed.
            if (!cancel || more.contains(QStringLiteral("--select"))) {
                EXPECT_EQ(again.rc, 0) << again.err.toStdString();
            }
            // Confirmations per agreement over both runs; each must be asked for exactly once, so
            // a kill neither loses one nor causes a second.
            QMap<QByteArray, int> yes;
            for (const auto& r : server.requests())
                if (r.envelopeMethod() == "SaleConfirmation")
                    ++yes[r.element("AgreementNO")];
            for (const QByteArray& agreement : agreements)
                EXPECT_EQ(yes.value(agreement), 1) << agreement.toStdString();
            for (long long id : records)
                EXPECT_TRUE(done(id)) << id;
            Database db(dbfile::path(folder, DbFile::Sales));
            EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("Confirmed.jnl"))));
            ++trials;
            // A normal exit with code 0 means no k-th flush happened, so there are no further kill
            // points to try.
            if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                break;  // the run got past its last flush
        }
        // The floor keeps the loop from passing by ending early; the last trial, which killed
        // nothing, is not counted as a kill point.
        EXPECT_GT(trials, cancel ? 2 : 5);
        std::printf("[          ] %s: %d kill points\n", cancel ? "cancellations" : "sales", trials - 1);
    }
}

} // namespace

namespace {

// The database folder on a full disk: the first confirmation can be neither
// stamped nor journaled. The run says which sale the server has and this folder
// does not, and asks for no further confirmation that would be lost the same way.
TEST_F(TransmitCli, AFullDiskStopsTheConfirmationsAndNamesTheSaleItCouldNotRecord)
{
    // Mounting needs a private mount namespace; where unshare cannot make one, the test is
    // skipped.
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no mount namespaces here";
    const QString mnt = dir.filePath(QStringLiteral("full"));
    const QString out = dir.filePath(QStringLiteral("after"));
    QDir().mkpath(mnt);
    QDir().mkpath(out);
    // The arguments are $1 the mount point, $2 the folder to copy, $3 the program, $4 the settings
    // file and $5 the output directory. dd fills the 2 MB tmpfs until it fails for lack of space.
    // set +e lets the script go on after the program's failing exit to save its code, the file
    // list and a copy of VKP.MDB, since the tmpfs is only mounted inside the namespace.
    const QString script = QStringLiteral(
        "set -e; mount -t tmpfs -o size=2m tmpfs \"$1\"; cp \"$2\"/* \"$1\"/; "
        "dd if=/dev/zero of=\"$1\"/filler bs=4k 2>/dev/null || true; "
        "set +e; VELKORA_BUSY_TIMEOUT=300 \"$3\" --settings \"$4\" --today 2026-12-12 --answer Yes transmit --db \"$1\" "
        "--format json >\"$5\"/out 2>\"$5\"/err; echo $? >\"$5\"/rc; "
        "ls \"$1\" >\"$5\"/files; rm -f \"$1\"/filler; cp \"$1\"/VKP.MDB \"$5\"/VKP.MDB");
    QProcess p;
    p.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                        QStringLiteral("sh"), mnt, folder, QStringLiteral(VK_CLI),
                                        dir.filePath(QStringLiteral("settings.ini")), out});
    ASSERT_TRUE(p.waitForFinished(120000));
    // Zero means the script itself ran through; the program's own exit code is in the rc file.
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    auto read = [&](const char* name) {
        QFile f(QDir(out).filePath(QLatin1String(name)));
        // A missing output file reads as empty text.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    EXPECT_EQ(read("rc").trimmed(), QStringLiteral("1"));
    const QJsonObject o = QJsonDocument::fromJson(read("out").trimmed().toUtf8()).object();
    EXPECT_TRUE(ids(o.value(QStringLiteral("confirmed"))).isEmpty()) << read("out").toStdString();
    // Only sale 1 is named: the run stops after its first confirmation could not be kept.
    EXPECT_EQ(ids(o.value(QStringLiteral("unstamped"))), (QList<long long>{1}));
    EXPECT_FALSE(o.value(QStringLiteral("error")).toString().isEmpty());
    EXPECT_TRUE(read("err").contains(QStringLiteral("could not be recorded anywhere"))) << read("err").toStdString();
    EXPECT_EQ(count("SaleConfirmation"), 1);  // no confirmation asked for that could not be kept
    Database db(QDir(out).filePath(QStringLiteral("VKP.MDB")));
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // ID 4 is left out as the folder's already reported sale; no other row may carry a TransID.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM [Deal] WHERE [TransID] <> 0 AND [ID] <> 4")).toInt(), 0);
}

} // namespace
