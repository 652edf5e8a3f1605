/*
 * Tests the server-facing update features against a local SOAP test server: the data-update check
 * and its updater command line, the version check, support tickets, new-account setup and sending
 * the error log. UpdatesFixture gives each test a TestEnv whose database holds one QFS_Server row,
 * whose user name and corporate id go into most requests. serve() starts a server that answers
 * with queued replies and writes its host and service URLs into the settings; each test calls it
 * before building its SoapClient. The requests the server records are then compared byte for byte
 * against expected envelopes, headers and elements.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "server/SoapClient.h"
#include "server/UpdateCheck.h"
#include "settings/SettingsStore.h"
#include "support/SoapTestServer.h"
#include "support/TestEnv.h"
#include "updates/AccountSetup.h"
#include "updates/ErrorLogSender.h"
#include "updates/SupportTicket.h"
#include "updates/UpdateNotes.h"
#include "updates/VersionCheck.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::updates;
using vk::test::SoapTestServer;

namespace {

// Every request body is wrapped in this envelope; expected bodies are built as start, method
// element, end.
const QByteArray kEnvelopeStart =
    "<SOAP:Envelope xmlns:SOAP=\"urn:schemas-xmlsoap-org:soap.v1\"><SOAP:Header></SOAP:Header><SOAP:Body>";
const QByteArray kEnvelopeEnd = "</SOAP:Body></SOAP:Envelope>";

struct UpdatesFixture : ::testing::Test {
    test::TestEnv env;
    std::unique_ptr<SoapTestServer> server;
    // Replies handed out by request index, read by the server's callback on each request.
    QList<SoapTestServer::Response> replies;

    void SetUp() override
    {
        createDatabaseFiles(env.dbFolder());
        Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
        db.exec(QStringLiteral("INSERT INTO [QFS_Server] ([UserName], [CorpID]) VALUES ('ACME MOTORS', '123')"));
    }
    // Answers the queued replies in order (the last one again when they run out).
    void serve(QList<SoapTestServer::Response> r)
    {
        // replies is set before the server starts, since the callback reads this member for every
        // request.
        replies = std::move(r);
        server = std::make_unique<SoapTestServer>([this](const SoapTestServer::Request&, int i) {
            // Request i gets reply i, held at the last one: with two replies, the third and later
            // requests get the second. An empty list gives index -1, and value() then returns a
            // default Response.
            return replies.value(std::min<qsizetype>(i, replies.size() - 1));
        });
        env.settings->save(QStringLiteral("Options"), QStringLiteral("Service Host"), server->host());
        // Each service URL is the server URL plus a path made from the key without its "SVR "
        // prefix and with spaces turned into underscores, so "SVR New Account" becomes
        // /New_Account.
        for (const char* key : {"SVR Updates", "SVR Support", "SVR New Account", "SVR Tech"})
            env.settings->save(QStringLiteral("Options"), QLatin1String(key),
                               server->url(QStringLiteral("/") + QString::fromLatin1(key).mid(4).replace(QLatin1Char(' '), QLatin1Char('_'))));
    }
    // A 200 reply for the given method carrying the given name/value pairs.
    static SoapTestServer::Response ok(const QByteArray& method, const QList<QPair<QByteArray, QByteArray>>& values)
    {
        return {200, SoapTestServer::reply(method, values)};
    }
};

} // namespace

TEST(UpdateNotes, NotesBecomeParagraphsUpToTheFirstBar)
{
    // notesText cuts the text at the first bar and puts a blank line (CRLF CRLF) before each
    // asterisk that is not the first character: "a*b*c" gives a, *b and *c as three paragraphs,
    // and "**" gives two.
    const std::vector<std::pair<QString, QString>> cases = {
        {"*First note*Second note|trailing", "*First note\r\n\r\n*Second note"},
        {"", ""},
        {"|everything ignored", ""},
        {"plain text", "plain text"},
        {"a*b*c", "a\r\n\r\n*b\r\n\r\n*c"},
        {"**", "*\r\n\r\n*"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(notesText(in), out) << in.toStdString();
    // versionCaption puts the version in parentheses inside a fixed sentence.
    EXPECT_EQ(versionCaption(QStringLiteral("3.013")), QStringLiteral("Version (3.013) includes the following changes..."));
}

TEST(UpdateNotes, VersionsCompareAsText)
{
    struct Case {
        const char* announced;
        const char* running;
        bool newer;
    };
    // newerVersionAvailable is a plain text comparison, so "3.0120" beats "3.012" by being longer,
    // and an empty announcement is never newer.
    const Case cases[] = {
        {"3.012", "3.012", false}, {"3.013", "3.012", true}, {"", "3.012", false},
        {"3.012", "10.001", true},  // character by character: "3" > "1"
        {"10.001", "3.012", false}, {"3.0120", "3.012", true}, {"3.011", "3.012", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(newerVersionAvailable(QLatin1String(c.announced), QLatin1String(c.running)), c.newer)
            << c.announced << " vs " << c.running;
    // runningVersion is the same text the server code sends as the application version.
    EXPECT_EQ(runningVersion(), server::versionText());
}

TEST_F(UpdatesFixture, OnlyAnUpperCaseYesIsACrucialUpdateAndItsCommandLineIsExact)
{
    QStringList started;
    int closed = 0;
    // Both hooks are replaced so no process starts and no window closes; they record the program
    // with its fields and count the closes.
    env.ctx->startUpdater = [&](const QString& program, const QString& fields) {
        started << program << fields;
        return true;
    };
    env.ctx->closeMainWindow = [&] { ++closed; };
    env.settings->save(QStringLiteral("Settings"), QStringLiteral("Updater Program"), QStringLiteral("/opt/vk/fetchly"));
    // Only the exact "YES" makes the check crucial, shows one notice and starts the updater;
    // "yes", "Yes", "NO" and " YES" with a leading blank are all not crucial.
    for (const char* update : {"yes", "Yes", "NO", " YES", "YES"}) {
        SCOPED_TRACE(update);
        serve({ok("CheckUpdates", {{"Update", update}, {"FileDate", "12/1/2026"}, {"RemoteFile", "au0315.zip"},
                                   {"ServerERROR", ""}, {"ServerERRORNum", "0"}})});
        env.prompter.clear();
        // The queued Yes answers the crucial notice; when the update is not crucial no message is
        // shown and the answer goes unused.
        env.prompter.queueAnswer(QStringLiteral("Yes"));
        server::SoapClient client(*env.ctx);
        server::DataCheckResult r;
        // checkDataUpdate returns whether the updater was started; r keeps the reply's values, the
        // crucial flag and the command line.
        const bool ran = server::checkDataUpdate(*env.ctx, client, {}, &r);
        EXPECT_TRUE(r.replied);
        EXPECT_EQ(r.update, QLatin1String(update));
        EXPECT_EQ(r.lastUpdate, QStringLiteral("1/1/1990"));
        const bool crucial = QLatin1String(update) == QLatin1String("YES");
        EXPECT_EQ(r.crucial, crucial);
        EXPECT_EQ(ran, crucial);
        EXPECT_EQ(env.prompter.messages().size(), crucial ? 1 : 0);
        if (crucial) {
            EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message)[0].title,
                      QStringLiteral("CRUCIAL UPDATE NOTICE"));
            EXPECT_EQ(r.commandLine,
                      QStringLiteral("/opt/vk/fetchly ACME MOTORS|123|") + env.dbFolder() + QStringLiteral("|au0315.zip|"));
        }
        const QList<SoapTestServer::Request> sent = server->requests();
        ASSERT_EQ(sent.size(), 1);
        // The request carries the user name and corporate id from the QFS_Server row and the
        // last-update value, and is the same whatever the reply will be.
        EXPECT_EQ(sent[0].body, kEnvelopeStart + "<m:CheckUpdates xmlns:m=\"urn:myserver/soap:Updates\"><UserName>ACME "
                                                 "MOTORS</UserName><UserID>123</UserID><LastUpdate>1/1/1990</LastUpdate>"
                                                 "</m:CheckUpdates>" +
                                    kEnvelopeEnd);
    }
    // Only the one YES pass reached the hooks: the program path, then the four fields each ending
    // in a bar.
    EXPECT_EQ(started, (QStringList{QStringLiteral("/opt/vk/fetchly"),
                                    QStringLiteral("ACME MOTORS|123|") + env.dbFolder() + QStringLiteral("|au0315.zip|")}));
    EXPECT_EQ(closed, 1);

    // "&Update Me Now": the two fields of a program update.
    started.clear();
    QString line;
    // A program update passes only the user name and corporate id, so its field string stops after
    // the second bar, and it closes the main window too.
    EXPECT_TRUE(server::startProgramUpdate(*env.ctx, &line));
    EXPECT_EQ(line, QStringLiteral("/opt/vk/fetchly ACME MOTORS|123|"));
    EXPECT_EQ(started, (QStringList{QStringLiteral("/opt/vk/fetchly"), QStringLiteral("ACME MOTORS|123|")}));
    EXPECT_EQ(closed, 2);
}

TEST_F(UpdatesFixture, TheVersionCheckStoresWhatTheServerAnnounced)
{
    struct Case {
        QByteArray version;
        bool newer;
    };
    const QByteArray running = server::versionText().toLatin1();
    // The running version itself, one lower and one higher by the text comparison tested above.
    for (const Case& c : {Case{running, false}, Case{"0.999", false}, Case{"9.001", true}}) {
        SCOPED_TRACE(c.version.toStdString());
        serve({ok("VersionCheck", {{"ProdVersion", c.version},
                                   {"ProdNotes", "*One*Two|x"},
                                   {"ServerERROR", ""},
                                   {"ServerERRORNum", "0"}})});
        env.prompter.clear();
        server::SoapClient client(*env.ctx);
        // Each check stores the announced version and the raw notes in the settings; an equal or
        // lower version gives Current and the up-to-date message, a higher one gives Newer with no
        // message.
        EXPECT_EQ(checkVersion(*env.ctx, client), c.newer ? VersionOutcome::Newer : VersionOutcome::Current);
        EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("UpdateVersion")), QString::fromLatin1(c.version));
        EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("UpdateNotes")), QStringLiteral("*One*Two|x"));
        if (c.newer) {
            EXPECT_TRUE(env.prompter.messages().isEmpty());
        } else {
            ASSERT_EQ(env.prompter.messages().size(), 1);
            EXPECT_EQ(env.prompter.messages()[0], QStringLiteral("You have the most current version of the software!\r\n"
                                                                 "No update is required at this time!"));
        }
        EXPECT_EQ(server->requests()[0].header("SOAPMethodName"), QByteArray("urn:myserver/soap:Support#VersionCheck"));
        EXPECT_EQ(server->requests()[0].element("AppVersion"), running);
    }

    // A server error: Retry repeats the whole check.
    serve({ok("VersionCheck", {{"ProdVersion", "9.001"}, {"ProdNotes", ""}, {"ServerERROR", "Busy"}, {"ServerERRORNum", "7"}}),
           ok("VersionCheck", {{"ProdVersion", "9.002"}, {"ProdNotes", ""}, {"ServerERROR", ""}, {"ServerERRORNum", "0"}})});
    env.prompter.clear();
    env.prompter.queueAnswer(QStringLiteral("Retry"));
    server::SoapClient client(*env.ctx);
    EXPECT_EQ(checkVersion(*env.ctx, client), VersionOutcome::Newer);
    // The error message is "Error# " and the number, two CRs, then the server's text.
    EXPECT_EQ(env.prompter.messages(), QStringList{QStringLiteral("Error# 7\r\rBusy")});
    EXPECT_EQ(server->requests().size(), 2);
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("UpdateVersion")), QStringLiteral("9.002"));
}

TEST_F(UpdatesFixture, TheSupportTicketGoesOutByteForByteAndKeepsAnUnsentDescription)
{
    serve({ok("SupportTicket", {{"ServerMSG", "Thank you"}, {"ServerERROR", ""}, {"ServerERRORNum", "0"},
                                {"EndUserMSG", "  We will call you.  "}})});
    server::SoapClient client(*env.ctx);
    SupportTicket t(*env.ctx, client);
    // activate reads the dealer name from the QFS_Server row; no unsent description is stored yet.
    t.activate();
    EXPECT_EQ(t.dealer(), QStringLiteral("ACME MOTORS"));
    EXPECT_FALSE(t.notSentShown());

    // A blank box gets the focus and the message; nothing is sent.
    t.setBox(SupportTicket::Description, QStringLiteral("IT BROKE & <STOPPED>"));
    t.setBox(SupportTicket::Contact, QStringLiteral("   "));
    // submit returns the index of the first blank box, here Contact since a box of only spaces
    // counts as blank, and shows one message without sending.
    EXPECT_EQ(t.submit(), SupportTicket::Contact);
    EXPECT_EQ(env.prompter.messages(), QStringList{QStringLiteral("Please fill in all the fields!")});
    EXPECT_TRUE(server->requests().isEmpty());

    // Closing with the description unsent and answering No keeps it for next time.
    t.done();
    t.close();
    // A new SupportTicket picks up the stored description on activate and shows the not-sent
    // notice.
    SupportTicket again(*env.ctx, client);
    again.activate();
    EXPECT_EQ(again.box(SupportTicket::Description), QStringLiteral("IT BROKE & <STOPPED>"));
    EXPECT_TRUE(again.notSentShown());

    again.setBox(SupportTicket::Contact, QStringLiteral("BOB"));
    again.setBox(SupportTicket::Phone, QStringLiteral("555-555-5555"));
    again.setBox(SupportTicket::EMail, QStringLiteral("bob@example.com"));
    env.prompter.clear();
    // -1 means sent: the stored description is cleared, the server message is shown and the
    // end-user message is stored with its blanks trimmed.
    EXPECT_EQ(again.submit(), -1);
    EXPECT_EQ(again.box(SupportTicket::Description), QString());
    EXPECT_FALSE(again.notSentShown());
    EXPECT_EQ(env.prompter.messages(), QStringList{QStringLiteral("Thank you")});
    EXPECT_EQ(env.settings->read(QStringLiteral("Settings"), QStringLiteral("Server Message")),
              QStringLiteral("We will call you."));
    const auto sent = server->requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].header("SOAPMethodName"), QByteArray("urn:myserver/soap:Support#SupportTicket"));
    // & in the text becomes + while < and > are escaped as entities, and the application version
    // closes the element list.
    EXPECT_EQ(sent[0].body, kEnvelopeStart +
                                "<m:SupportTicket xmlns:m=\"urn:myserver/soap:Support\"><UserName>ACME MOTORS</UserName>"
                                "<UserID>123</UserID><Message>Contact BOB - 555-555-5555 or bob@example.com - about the "
                                "following...\r\nIT BROKE + &lt;STOPPED&gt;</Message><AppVersion>" +
                                server::versionText().toLatin1() + "</AppVersion></m:SupportTicket>" + kEnvelopeEnd);
}

TEST_F(UpdatesFixture, NewAccountChecksTheFieldsAndStoresTheCorporateId)
{
    // Empties QFS_Server so load finds no record.
    Database(dbfile::path(env.dbFolder(), DbFile::Sales)).exec(QStringLiteral("DELETE FROM [QFS_Server]"));
    serve({ok("NewAccount", {{"CorpID", "4711"}, {"ServerMSG", "Welcome"}, {"ServerERROR", ""}, {"ServerERRORNum", "0"}})});
    server::SoapClient client(*env.ctx);
    AccountSetup a(*env.ctx, client);
    a.load();  // no record: one is added with CorpID "0"
    EXPECT_EQ(a.field(AccountSetup::CorpID), QStringLiteral("0"));
    EXPECT_EQ(a.caption(), QStringLiteral("New Account Setup"));
    EXPECT_EQ(a.submitCaption(), QStringLiteral("&Submit"));

    a.setField(AccountSetup::Name, QStringLiteral("o'brien motors"));
    // setField upper-cases the text and drops apostrophes.
    EXPECT_EQ(a.field(AccountSetup::Name), QStringLiteral("OBRIEN MOTORS"));
    for (auto [f, v] : {std::pair{AccountSetup::Address, "1 main st"}, std::pair{AccountSetup::City, "springfield"},
                        std::pair{AccountSetup::State, "il"}, std::pair{AccountSetup::Zip, "62701"},
                        std::pair{AccountSetup::Contact, "ann"}})
        a.setField(f, QLatin1String(v));
    // Ten digits without dashes fail the phone check: submit returns false, names Phone as missing
    // and sends nothing.
    a.setField(AccountSetup::Phone, QStringLiteral("5555555555"));
    int missing = -1;
    EXPECT_FALSE(a.submit(&missing));
    EXPECT_EQ(missing, AccountSetup::Phone);
    EXPECT_EQ(env.prompter.messages().last(),
              QStringLiteral("All fields must be filled in!\r\rPlease enter your Phone Number (example: 555-555-5555)?"));
    EXPECT_TRUE(server->requests().isEmpty());

    a.setField(AccountSetup::Phone, QStringLiteral("555-555-5555"));
    // A successful submit stores the corporate id from the reply and switches to done mode with
    // new captions; getUserData then reads that id.
    a.submit(&missing);
    EXPECT_EQ(missing, -1);
    EXPECT_EQ(a.field(AccountSetup::CorpID), QStringLiteral("4711"));
    EXPECT_TRUE(a.doneMode());
    EXPECT_EQ(a.caption(), QStringLiteral("Account Setup"));
    EXPECT_EQ(a.submitCaption(), QStringLiteral("&Done"));
    const auto sent = server->requests();
    ASSERT_EQ(sent.size(), 1);
    // Fields go out upper-cased in a fixed order, followed by the application name and the serial
    // number.
    EXPECT_EQ(sent[0].body, kEnvelopeStart +
                                "<m:NewAccount xmlns:m=\"urn:myserver/soap:AccountSetup\"><UserName>OBRIEN MOTORS</UserName>"
                                "<Address>1 MAIN ST</Address><City>SPRINGFIELD</City><State>IL</State><ZipCode>62701"
                                "</ZipCode><Phone>555-555-5555</Phone><Contact>ANN</Contact><AppName>VELKORA</AppName>"
                                "<SerialNum>" +
                                AccountSetup::serialNumber().toLatin1() + "</SerialNum></m:NewAccount>" + kEnvelopeEnd);
    EXPECT_EQ(server::getUserData(*env.ctx).userId, QStringLiteral("4711"));

    // Typing 123 into the WARNING box stores it with ten digits.
    env.prompter.queueAnswer(QStringLiteral("123"));
    a.corpIdFocus();
    EXPECT_EQ(a.field(AccountSetup::CorpID), QStringLiteral("0000000123"));
    env.prompter.queueAnswer(QString());
    a.corpIdFocus();
    EXPECT_EQ(a.field(AccountSetup::CorpID), QStringLiteral("0000000123"));
}

TEST_F(UpdatesFixture, TheLogIsCondensedAndSentWithItsSizeRules)
{
    // Two reports written by the trace itself.
    const QString log = env.trace->logFile();
    env.trace->applyMode(TrackingMode::OnNoDisplay);
    env.trace->report(QStringLiteral("modVK"), QStringLiteral("Sub One"), Error(5, QStringLiteral("Bad call")));
    // Moving the fixed clock 61 seconds gives the second report a stamp one minute and one second
    // after the first.
    env.clock.set(env.clock.now().addSecs(61));
    env.trace->report(QStringLiteral("frmMain"), QStringLiteral("Sub Two"), Error(53, QStringLiteral("File not found")));
    // errorLogSummary keeps only lines that start with a stamp or an item label, each followed by
    // the section-sign separator; each block gives an Error Block item for its opening stamp and
    // one for its closing stamp, four in all.
    const QString s = errorLogSummary(log);
    const QChar sep(0x00A7);
    EXPECT_EQ(s.count(QStringLiteral("Error Block:  ")), 4);
    const QStringList items = s.split(sep);
    ASSERT_GE(items.size(), 10);
    EXPECT_EQ(items[0], QStringLiteral("Error Block:  12/12/2026 10:30:00"));
    // Items 1 to 7 are the seven labelled lines of the first block, so its error number and
    // description sit at 6 and 7, and item 8 is its closing stamp.
    EXPECT_TRUE(items[1].startsWith(QStringLiteral("Category")));
    EXPECT_TRUE(items[6].startsWith(QStringLiteral("Error No.")) && items[6].endsWith(QStringLiteral("5")));
    EXPECT_TRUE(items[7].startsWith(QStringLiteral("Description")) && items[7].endsWith(QStringLiteral("Bad call")));
    EXPECT_EQ(items[8], QStringLiteral("Error Block:  12/12/2026 10:30:00"));
    EXPECT_EQ(items[9], QString());  // the closing stamp is followed by two separators
    EXPECT_EQ(items[10], QStringLiteral("Error Block:  12/12/2026 10:31:01"));
    // The summary ends with two separators, as every closing stamp does.
    EXPECT_TRUE(s.endsWith(QString(sep) + sep));

    // Items only at the start of a line, letter case as written.
    EXPECT_EQ(errorLogSummaryOf(QStringLiteral("x Category y\r\ncategory z\r\nCategoryX\r\n"), sep),
              QStringLiteral("CategoryX") + sep);
    // A missing file gives an empty summary.
    EXPECT_EQ(errorLogSummary(env.path(QStringLiteral("missing.log"))), QString());

    serve({ok("SendLog", {{"ServerMSG", "Log received"}, {"ServerERROR", ""}, {"ServerERRORNum", "0"}})});
    server::SoapClient client(*env.ctx);
    SupportUtility u(*env.ctx, client);
    EXPECT_TRUE(u.sendLog());
    EXPECT_EQ(u.panelText(), QStringLiteral("Ready"));
    const auto sent = server->requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].header("SOAPMethodName"), QByteArray("urn:myserver/soap:Log#SendLog"));
    // The summary, not the raw file, is sent as the ErrorLOG element.
    EXPECT_EQ(sent[0].body, kEnvelopeStart + "<m:SendLog xmlns:m=\"urn:myserver/soap:Error\"><UserName>ACME MOTORS"
                                             "</UserName><UserID>123</UserID><ErrorLOG>" +
                                s.toUtf8() + "</ErrorLOG></m:SendLog>" + kEnvelopeEnd);
    EXPECT_TRUE(QFile::exists(log));  // sending keeps the file

    // Exactly 150000 bytes is offered; one more is refused with its size.
    for (qint64 size : {kMaxLogBytes, kMaxLogBytes + 1}) {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(size, 'x'));
        f.close();
        env.prompter.clear();
        env.prompter.queueAnswer(QStringLiteral("Cancel"));
        u.sendLog();
        ASSERT_EQ(env.prompter.messages().size(), 1);
        if (size == kMaxLogBytes)
            EXPECT_EQ(env.prompter.messages()[0], QStringLiteral("Make sure you have an active Internet connection before "
                                                                 "proceeding.\r\nLog Size:  150000 Bytes"));
        else
            EXPECT_EQ(env.prompter.messages()[0], QStringLiteral("Error Log Is Too Large To Send Using This Method!\r\n"
                                                                 "Log Size:  150001 Bytes"));
    }
    EXPECT_EQ(server->requests().size(), 1);

    // "&Start Log" removes the file: nothing is found afterwards, and the flag stays.
    u.startLog();
    EXPECT_TRUE(env.ctx->logTracking);
    EXPECT_FALSE(QFile::exists(log));
    env.prompter.clear();
    EXPECT_FALSE(u.sendLog());
    EXPECT_EQ(env.prompter.messages(), QStringList{QStringLiteral("No Error Log File Was Found!")});
    SupportUtility reopened(*env.ctx, client);
    reopened.activate();
    EXPECT_EQ(reopened.panelText(), QStringLiteral("Tracking Initiated"));
}
