/*
 * Tests the SOAP layer: building request envelopes from the method table, reading reply values
 * with SoapReply::parse, SoapClient's rules for refusals, server errors and local error texts, and
 * whole calls against a local SoapTestServer. The SoapClientTest fixture creates the database
 * files and seeds one QFS_Server row and one Finance Company row, so getUserData has an account to
 * read. pointAt stores the test server's host as the "Service Host" option, so client endpoints
 * resolve to it. A call returns a CallResult whose failure is set for local errors, while values
 * read before the failure stay available.
 */
#include "server/SoapClient.h"
#include "server/SoapMethod.h"
#include "server/SoapReply.h"
#include "support/SoapTestServer.h"
#include "support/TestEnv.h"

#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "settings/SettingKeys.h"

#include <gtest/gtest.h>

using namespace vk;
using namespace vk::server;
using vk::test::SoapTestServer;

namespace {

TEST(SoapEnvelope, IsOneLineInTableOrderWithEscapedValues)
{
    // The expected body is one line with no whitespace between elements. In values, & becomes +
    // and < and > become &lt; and &gt;, so the literal text "&lt;" comes out as "+lt;". An empty
    // value still yields an open and close tag pair.
    const QByteArray body =
        requestBody(methodInfo(Method::SaleConfirmation), {{QStringLiteral("UserID"), QStringLiteral("123")},
                                                           {QStringLiteral("TransID"), QStringLiteral("5001")},
                                                           {QStringLiteral("AgreementNO"), QString()},
                                                           {QStringLiteral("Customer"), QStringLiteral("SMITH & SONS \"<REAR>\" &lt;")},
                                                           {QStringLiteral("ConfirmType"), QStringLiteral("SALE")}});
    EXPECT_EQ(body.toStdString(),
              "<SOAP:Envelope xmlns:SOAP=\"urn:schemas-xmlsoap-org:soap.v1\"><SOAP:Header></SOAP:Header><SOAP:Body>"
              "<m:SaleConfirmation xmlns:m=\"urn:myserver/soap:Confirmation\"><UserID>123</UserID><TransID>5001</TransID>"
              "<AgreementNO></AgreementNO><Customer>SMITH + SONS \"&lt;REAR&gt;\" +lt;</Customer>"
              "<ConfirmType>SALE</ConfirmType></m:SaleConfirmation></SOAP:Body></SOAP:Envelope>");
}

TEST(SoapMethodTable, KeepsTheIrregularRowsAndTheSaleElements)
{
    // The WarrantySale request has 66 elements, the last at index 65. WarrantyCancel keeps the
    // sale's header but has its own namespace. CheckUpdates has no endpoint key, so its URL is
    // built only from the host and its path.
    EXPECT_EQ(methodInfo(Method::WarrantySale).request.size(), 66u);
    EXPECT_STREQ(methodInfo(Method::WarrantyCancel).header, "urn:myserver/soap:SaleQRV#WarrantySale");
    EXPECT_STREQ(methodInfo(Method::WarrantyCancel).nameSpace, "urn:myserver/soap:CancelQRV");
    EXPECT_STREQ(methodInfo(Method::SendLog).nameSpace, "urn:myserver/soap:Error");
    EXPECT_STREQ(methodInfo(Method::SendLog).header, "urn:myserver/soap:Log#SendLog");
    EXPECT_EQ(methodInfo(Method::CheckUpdates).endpointKey, nullptr);
    EXPECT_STREQ(methodInfo(Method::CheckUpdates).path, "/SVRDataCheck.asp");
    EXPECT_STREQ(methodInfo(Method::WarrantySale).request[65], "PI_ChkAcct");
}

// Each present entry is "name=value" and must be found with that value; each missing name must
// have no value.
struct ReplyCase {
    const char* name;
    QByteArray body;
    QStringList present;  // element=value
    QStringList missing;
};

TEST(SoapReplyReader, SelectsByQualifiedNamePath)
{
    // Values are matched by qualified names. The envelope prefix must be upper-case "SOAP" and the
    // response element must be named after the requested method plus "Response". Entities such as
    // &amp; are decoded in the value.
    const QByteArray good = SoapTestServer::reply("WarrantySale", {{"TransID", "5001"}, {"ServerMSG", "OK &amp; fine"}});
    // Traced rules: truncated XML yields no values, even for elements before the break. Of two
    // equal elements, the first wins. A value is the text of all descendants, so "a<b>c</b>d"
    // gives "acd". An empty element is present with an empty value. Only direct children of the
    // response element count, and a later Body is searched when an earlier one lacks the response.
    const std::vector<ReplyCase> cases = {
        {"plain reply", good, {"TransID=5001", "ServerMSG=OK & fine"}, {"EndUserMSG"}},
        {"lower-case soap prefix", SoapTestServer::reply("WarrantySale", {{"TransID", "5001"}}, "soap"), {}, {"TransID"}},
        {"another method's response", SoapTestServer::reply("WarrantyCancel", {{"TransID", "5001"}}), {}, {"TransID"}},
        {"not well-formed", good.left(good.size() - 3), {}, {"TransID", "ServerMSG"}},
        {"empty body", QByteArray(), {}, {"TransID"}},
        {"first of two, text of children, empty element",
         "<SOAP:Envelope><SOAP:Body><m:WarrantySaleResponse><TransID>1</TransID><TransID>2</TransID>"
         "<ServerMSG>a<b>c</b>d</ServerMSG><EndUserMSG/></m:WarrantySaleResponse></SOAP:Body></SOAP:Envelope>",
         {"TransID=1", "ServerMSG=acd", "EndUserMSG="},
         {}},
        {"element too deep is not a reply value",
         "<SOAP:Envelope><SOAP:Body><m:WarrantySaleResponse><x><TransID>1</TransID></x></m:WarrantySaleResponse>"
         "</SOAP:Body></SOAP:Envelope>",
         {},
         {"TransID"}},
        {"found in a later body",
         "<SOAP:Envelope><SOAP:Body/><SOAP:Body><m:WarrantySaleResponse><TransID>7</TransID></m:WarrantySaleResponse>"
         "</SOAP:Body></SOAP:Envelope>",
         {"TransID=7"},
         {}},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SoapReply r = SoapReply::parse(c.body, QStringLiteral("WarrantySale"));
        for (const QString& p : c.present) {
            // The name is the text before the first '=' and the value is the rest, so
            // "EndUserMSG=" expects an empty string.
            const QString name = p.section(QLatin1Char('='), 0, 0);
            ASSERT_TRUE(r.value(name).has_value()) << name.toStdString();
            EXPECT_EQ(*r.value(name), p.section(QLatin1Char('='), 1));
        }
        for (const QString& m : c.missing)
            EXPECT_FALSE(r.value(m).has_value()) << m.toStdString();
    }
}

TEST(SoapTests, RefusalAndServerErrorRules)
{
    // A refusal is an exact, case-sensitive match: a lower-case "sorry" or a leading space fails,
    // and the activation text matches only with two spaces after each sentence.
    EXPECT_FALSE(SoapClient::isRefusal(QStringLiteral("Sorry")));
    EXPECT_TRUE(SoapClient::isRefusal(QStringLiteral("Sorry, no")));
    EXPECT_FALSE(SoapClient::isRefusal(QStringLiteral("sorry, no")));
    EXPECT_FALSE(SoapClient::isRefusal(QStringLiteral(" Sorry, no")));
    EXPECT_TRUE(SoapClient::isRefusal(QStringLiteral(
        "This account has been setup but it has not been activated yet!  Please try again later.  Thank You.")));
    EXPECT_FALSE(SoapClient::isRefusal(QStringLiteral(
        "This account has been setup but it has not been activated yet! Please try again later. Thank You.")));
    // A server error is text whose leading number, after optional spaces, is above zero: " 12" and
    // "3abc" pass, while "0", "-3", "abc", "" and " 0x" do not.
    for (const char* no : {"0", "", "abc", "-3", " 0x"})
        EXPECT_FALSE(SoapClient::isServerError(QLatin1String(no))) << no;
    for (const char* yes : {"3", " 12", "3abc"})
        EXPECT_TRUE(SoapClient::isServerError(QLatin1String(yes))) << yes;
}

TEST(SoapTests, LocalErrorTexts)
{
    // Error 91 maps to the fixed connection text. Other numbers give "Error#", the signed number
    // with a space in the sign place for positives ("Error#  5"), two carriage returns and the
    // description.
    EXPECT_EQ(SoapClient::localErrorText(Error(91, QStringLiteral("Object variable not set"))),
              QStringLiteral("Unable to connect to remote server!  Please make sure you have an active Internet "
                             "connection and try again!"));
    EXPECT_EQ(SoapClient::localErrorText(Error(5, QStringLiteral("Bad call"))), QStringLiteral("Error#  5\r\rBad call"));
    EXPECT_EQ(SoapClient::localErrorText(Error(-2147012894, QStringLiteral("Timed out"))),
              QStringLiteral("Error# -2147012894\r\rTimed out"));
}

struct SoapClientTest : ::testing::Test {
    test::TestEnv env;
    void SetUp() override
    {
        // The database files must exist before the Sales database is opened for the inserts below.
        createDatabaseFiles(env.dbFolder());
        Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
        // UserName and CorpID are read back by getUserData as userName and userId.
        db.exec(QStringLiteral("INSERT INTO [QFS_Server] ([UserName], [CorpID]) VALUES (?, ?)"),
                {QStringLiteral("ACME MOTORS"), QStringLiteral("123")});
        // OrgType and Phone supply orgType and phone for the identity test.
        db.exec(QStringLiteral("INSERT INTO [Finance Company] ([Name], [OrgType], [Phone]) VALUES ('X', 'Dealer', '555')"));
    }
    void pointAt(const SoapTestServer& server)
    {
        env.settings->save(settings::Options, QStringLiteral("Service Host"), server.host());
    }
};

// Until "Service Host" is set, the built-in default host is used. Setting it replaces only the
// host part. A per-method option such as "SVR Sale" overrides the whole URL, but only for its own
// method, so WarrantyCancel still uses the host.
TEST_F(SoapClientTest, EndpointsComeFromTheServiceHostUnlessSet)
{
    SoapClient client(*env.ctx);
    EXPECT_EQ(client.endpoint(Method::WarrantySale), QStringLiteral("http://service.quillfern.com/SVRAddWS.asp"));
    env.settings->save(settings::Options, QStringLiteral("Service Host"), QStringLiteral("127.0.0.1:8088"));
    EXPECT_EQ(client.endpoint(Method::SaleConfirmation), QStringLiteral("http://127.0.0.1:8088/SVRConfirmation.asp"));
    EXPECT_EQ(client.endpoint(Method::CheckUpdates), QStringLiteral("http://127.0.0.1:8088/SVRDataCheck.asp"));
    env.settings->save(settings::Options, QStringLiteral("SVR Sale"), QStringLiteral("http://other/x.asp"));
    EXPECT_EQ(client.endpoint(Method::WarrantySale), QStringLiteral("http://other/x.asp"));
    EXPECT_EQ(client.endpoint(Method::WarrantyCancel), QStringLiteral("http://127.0.0.1:8088/SVRCancelWS.asp"));
}

TEST_F(SoapClientTest, AccountIdentityAndVersion)
{
    const AccountIdentity id = getUserData(*env.ctx);
    EXPECT_EQ(id.userName, QStringLiteral("ACME MOTORS"));
    EXPECT_EQ(id.userId, QStringLiteral("123"));
    EXPECT_EQ(id.orgType, QStringLiteral("Dealer"));
    EXPECT_EQ(id.phone, QStringLiteral("555"));
    // The version text is a number without a leading zero, a dot and exactly three digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-9][0-9]*\\.[0-9]{3}$")).match(versionText()).hasMatch());
    // With the database folder pointed at a missing path, getUserData returns empty fields instead
    // of failing.
    env.ctx->dbFolder = env.path(QStringLiteral("nowhere"));
    const AccountIdentity none = getUserData(*env.ctx);
    EXPECT_TRUE(none.userName.isEmpty() && none.userId.isEmpty() && none.orgType.isEmpty());
}

TEST_F(SoapClientTest, PostsTheEnvelopeWithItsTwoHeadersAndReadsTheReply)
{
    // The handler ignores the request and its count and always answers with status 500 and a valid
    // body.
    SoapTestServer server([](const SoapTestServer::Request&, int) {
        // A server error status with a valid body: the status is not examined.
        return SoapTestServer::Response{500, SoapTestServer::reply("RequestCertificates", {{"BlockStart", "100"},
                                                                                          {"BlockEnd", "199"},
                                                                                          {"ServerMSG", "Block issued"},
                                                                                          {"ServerERROR", ""},
                                                                                          {"ServerERRORNum", "0"}})};
    });
    pointAt(server);
    SoapClient client(*env.ctx);
    // The & and angle brackets check that the posted body is escaped the same way as in
    // requestBody.
    const Values request = {{QStringLiteral("UserName"), QStringLiteral("A&B <X>")}, {QStringLiteral("UserID"), QStringLiteral("123")}};
    const CallResult r = client.call(Method::RequestCertificates, request);
    ASSERT_FALSE(r.failure.has_value()) << r.failure->description().toStdString();
    EXPECT_EQ(r.value(QStringLiteral("BlockStart")), QStringLiteral("100"));
    EXPECT_EQ(r.value(QStringLiteral("ServerMSG")), QStringLiteral("Block issued"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    const auto& q = requests[0];
    // The path comes from the method table's RequestCertificates row, and the header pair comes
    // from its header and namespace.
    EXPECT_EQ(q.requestLine, "POST /SVRCertificates.asp HTTP/1.1");
    EXPECT_EQ(q.header("Content-Type"), "text/xml");
    EXPECT_EQ(q.header("SOAPMethodName"), "urn:myserver/soap:Certificates#RequestCertificates");
    EXPECT_EQ(q.body.toStdString(),
              "<SOAP:Envelope xmlns:SOAP=\"urn:schemas-xmlsoap-org:soap.v1\"><SOAP:Header></SOAP:Header><SOAP:Body>"
              "<m:RequestCertificates xmlns:m=\"urn:myserver/soap:Certificates\"><UserName>A+B &lt;X&gt;</UserName>"
              "<UserID>123</UserID></m:RequestCertificates></SOAP:Body></SOAP:Envelope>");
    // No header of ours beyond the two (the transport's own are allowed).
    for (const auto& [name, value] : q.headers) {
        // Header names are compared in lower case because HTTP header names are case-insensitive.
        const QByteArray n = name.toLower();
        EXPECT_TRUE(n == "content-type" || n == "soapmethodname" || n == "host" || n == "content-length" ||
                    n == "connection" || n == "accept-encoding" || n == "accept-language" || n == "user-agent")
            << name.toStdString();
    }
}

TEST_F(SoapClientTest, AMissingElementIsALocalFailureAfterTheValuesBeforeIt)
{
    SoapTestServer server([](const SoapTestServer::Request&, int) {
        return SoapTestServer::Response{200, SoapTestServer::reply("WarrantySale", {{"TransID", "5001"},
                                                                                   {"ServerMSG", "Got it"},
                                                                                   {"ServerERROR", ""},
                                                                                   {"ServerERRORNum", "0"}})};
    });
    pointAt(server);
    SoapClient client(*env.ctx);
    // The empty request still gets a reply, but the reply lacks an element the client requires, so
    // the call fails with MissingElement. TransID, read before that point, is kept.
    const CallResult r = client.call(Method::WarrantySale, {});
    ASSERT_TRUE(r.failure.has_value());
    EXPECT_EQ(r.failure->number(), soaperr::MissingElement);
    EXPECT_EQ(r.value(QStringLiteral("TransID")), QStringLiteral("5001"));
    // The local error box is a Retry/Cancel warning titled "Local Error", whose text starts with
    // the connection message.
    EXPECT_EQ(client.showLocalError(*r.failure), MsgAnswer::Cancel);
    const auto& box = env.prompter.records(ScriptedPrompter::Kind::Message).back();
    EXPECT_EQ(box.title, QStringLiteral("Local Error"));
    EXPECT_EQ(box.buttons, MsgButtons::RetryCancel);
    EXPECT_EQ(box.icon, MsgIcon::Warning);
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Unable to connect to remote server!")));
}

TEST_F(SoapClientTest, TransportFailuresAreLocalFailures)
{
    // A one-unit transfer timeout is far below the 3000 ms that the "hold" reply is delayed.
    env.settings->save(settings::Options, QStringLiteral("Transfer Timeout"), QStringLiteral("1"));
    SoapTestServer server([](const SoapTestServer::Request& r, int) {
        SoapTestServer::Response answer;
        answer.body = SoapTestServer::reply("SaleConfirmation", {{"Confirmed", "YES"}, {"ServerMSG", ""}});
        // The request's TransID picks the server's behaviour: delay, close the connection, or
        // answer normally.
        if (r.element("TransID") == "hold")
            answer.delayMs = 3000;
        if (r.element("TransID") == "close")
            answer.close = true;
        return answer;
    });
    pointAt(server);
    SoapClient client(*env.ctx);
    auto call = [&](const char* transId) {
        return client.call(Method::SaleConfirmation, {{QStringLiteral("TransID"), QLatin1String(transId)}});
    };
    // A timed-out call has no values, and its text uses the -2147012894 number shown in
    // LocalErrorTexts.
    const CallResult held = call("hold");
    ASSERT_TRUE(held.failure.has_value());
    EXPECT_EQ(held.failure->number(), soaperr::TimedOut);
    EXPECT_TRUE(held.values.isEmpty());
    EXPECT_TRUE(SoapClient::localErrorText(*held.failure).startsWith(QStringLiteral("Error# -2147012894\r\r")));

    // Closing the connection without a reply is reported as ConnectionReset.
    const CallResult closed = call("close");
    ASSERT_TRUE(closed.failure.has_value());
    EXPECT_EQ(closed.failure->number(), soaperr::ConnectionReset);

    // The same client goes on working after failures.
    const CallResult ok = call("1");
    EXPECT_FALSE(ok.failure.has_value());
    EXPECT_EQ(ok.value(QStringLiteral("Confirmed")), QStringLiteral("YES"));

    // Nobody listening.
    const quint16 port = server.port();
    // Port 1 is used unless the test server itself is on port 1, in which case port 2 is used. The
    // "SVR Confirm" override sends SaleConfirmation there, where nothing listens, so the call
    // fails with CannotConnect.
    env.settings->save(settings::Options, QStringLiteral("SVR Confirm"),
                       QStringLiteral("http://127.0.0.1:%1/x.asp").arg(port == 1 ? 2 : 1));
    const CallResult refused = call("1");
    ASSERT_TRUE(refused.failure.has_value());
    EXPECT_EQ(refused.failure->number(), soaperr::CannotConnect);
}

} // namespace
