/*
 * Drives the sale and cancellation transmit flow against a scripted SOAP server and checks what
 * goes over the wire, what the result reports and what ends up in the sales database. Each test
 * gets a fresh database folder from writeTransmitFolder, points the service host at the local test
 * server, and sends through a Transmission that loads the selected deals, posts one request per
 * deal, confirms them, stamps the confirmed deals and finally asks for updates. FakeAdministrator
 * decides each reply from switches a test sets before sending, and requestsOf filters the server's
 * recorded requests by envelope method so tests can check order and content. Prompts are answered
 * by the scripted prompter, whose queued answers stand in for the user's choices.
 */
#include "TransmitFixture.h"
#include "support/TestEnv.h"

#include "server/CertificatePool.h"
#include "server/SoapClient.h"
#include "server/Transmission.h"
#include "server/UpdateCheck.h"
#include "settings/SettingKeys.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::server;
using vk::test::FakeAdministrator;
using vk::test::SoapTestServer;

namespace {

// Members are built in order, so admin exists before the server whose handler calls it, and the
// server is destroyed first, so no request can reach a destroyed administrator.
struct TransmissionTest : ::testing::Test {
    test::TestEnv env;
    FakeAdministrator admin;
    // Every request is passed to admin.answer; the handler ignores its int argument.
    SoapTestServer server{[this](const SoapTestServer::Request& r, int) { return admin.answer(r); }};

    // Runs before every test, so each one starts from the same four deals, an empty reply script
    // and unsent sales.
    void SetUp() override
    {
        test::writeTransmitFolder(env.dbFolder());
        CertificatePool(*env.ctx).movePool();
        // The client builds its request addresses from this host, so every request lands on the
        // local test server.
        env.settings->save(settings::Options, QStringLiteral("Service Host"), server.host());
        // Under "0" the run talks to the server; the process-mode test switches this to "2", where
        // nothing is sent.
        env.settings->save(settings::Settings, QStringLiteral("Internet Connection"), QStringLiteral("0"));
        env.settings->save(settings::Settings, QStringLiteral("Invoice Print"), QStringLiteral("0"));
    }
    // Opens a separate connection to the sales file; the lookup test uses it to rename tables
    // between runs.
    Database sales() { return Database(dbfile::path(env.dbFolder(), DbFile::Sales)); }
    // Each call opens its own connection, so it reads what the Transmission has committed and not
    // any cached state. The field name is pasted between brackets, while the ID is bound as a
    // parameter.
    QVariant dealValue(long long id, const char* field)
    {
        Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
        return db.scalar(QStringLiteral("SELECT [%1] FROM [Deal] WHERE [ID] = ?").arg(QLatin1String(field)), {id});
    }
    // server.requests() holds every request of the test in arrival order, including earlier runs,
    // so counts accumulate across several send() calls.
    QList<SoapTestServer::Request> requestsOf(const QByteArray& method)
    {
        QList<SoapTestServer::Request> out;
        for (const auto& r : server.requests())
            if (r.envelopeMethod() == method)
                out << r;
        return out;
    }
    // With no argument a fresh Transmission is built and loaded; a caller passing its own object
    // must have loaded and configured it already, because load() is skipped for it.
    TransmitResult send(Transmission* keep = nullptr)
    {
        Transmission local(*env.ctx);
        Transmission& t = keep ? *keep : local;
        if (!keep)
            t.load();
        return t.send();
    }
};

// The first reply sets the run's transaction number, which then travels in every later request and
// confirmation and is written into each confirmed deal.
TEST_F(TransmissionTest, ThreeSalesGoUnderOneTransactionAndAreStampedWhenConfirmed)
{
    const TransmitResult r = send();
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.transId, QStringLiteral("5001"));
    EXPECT_EQ(r.sent, (std::vector<long long>{1, 2, 3}));
    EXPECT_EQ(r.confirmed, (std::vector<long long>{1, 2, 3}));
    EXPECT_EQ(r.message, QStringLiteral("3 Record(s) Successfully Transmitted To The Server!\r\n\r\n"));

    const auto salesSent = requestsOf("WarrantySale");
    ASSERT_EQ(salesSent.size(), 3);
    // Only the first request carries "0"; FakeAdministrator answers "0" with 5001 and echoes any
    // other number, which is why requests two and three carry 5001.
    EXPECT_EQ(salesSent[0].element("TransID"), "0");
    EXPECT_EQ(salesSent[1].element("TransID"), "5001");
    EXPECT_EQ(salesSent[2].element("TransID"), "5001");
    const auto confirms = requestsOf("SaleConfirmation");
    ASSERT_EQ(confirms.size(), 3);
    for (const auto& c : confirms) {
        EXPECT_EQ(c.element("TransID"), "5001");
        EXPECT_EQ(c.element("ConfirmType"), "SALE");
        EXPECT_EQ(c.element("UserID"), "123");
    }
    // The confirmation's Customer element is the buyer's last name as stored on the deal.
    EXPECT_EQ(confirms[0].element("AgreementNO"), "000101");
    EXPECT_EQ(confirms[0].element("Customer"), "O'BRIEN");
    // A confirmed deal is stamped: it gets the run's number, is deselected (Selected 0) and gets
    // the run's date as TransDate.
    for (long long id : {1, 2, 3}) {
        EXPECT_EQ(dealValue(id, "TransID").toLongLong(), 5001);
        EXPECT_EQ(dealValue(id, "Selected").toInt(), 0);
        EXPECT_EQ(dealValue(id, "TransDate").toString(), QStringLiteral("2026-12-12"));
    }
    // The data check follows the run.
    EXPECT_EQ(requestsOf("CheckUpdates").size(), 1);
    EXPECT_EQ(requestsOf("CheckUpdates")[0].element("LastUpdate"), "1/1/1990");
}

TEST_F(TransmissionTest, TheSaleRequestCarriesEveryElementInOrder)
{
    send();
    const auto sent = requestsOf("WarrantySale");
    ASSERT_EQ(sent.size(), 3);
    // The SOAPMethodName header is checked separately from the envelope; the cancellation test
    // shows that the header keeps the sale method even for cancellations.
    EXPECT_EQ(sent[0].header("SOAPMethodName"), "urn:myserver/soap:SaleQRV#WarrantySale");
    // Worth noting in the expected text: the '&' stored in the account and dealer names goes out
    // as '+', the street's angle brackets are escaped, the stored ISO birth date is sent
    // month/day/year, the contract codes are joined into BuyerSocSec with a '§' after each code,
    // and only the add-on not flagged NC is counted in AddOnCost and AddOnSell, each with a
    // leading blank. PI_ elements are "NA" because deal 1 has no finance row.
    const QString expected =
        QStringLiteral("<SOAP:Envelope xmlns:SOAP=\"urn:schemas-xmlsoap-org:soap.v1\"><SOAP:Header></SOAP:Header><SOAP:Body>"
                       "<m:WarrantySale xmlns:m=\"urn:myserver/soap:SaleQRV\"><UserName>ACME MOTORS + SONS</UserName>"
                       "<UserID>123</UserID><TransID>0</TransID><AgreementNO>000101</AgreementNO><BuyerFName>PAT</BuyerFName>"
                       "<BuyerMName>Q</BuyerMName><BuyerLName>O'BRIEN</BuyerLName><BuyerPhone>3305550101</BuyerPhone>"
                       "<BuyerStreet>12 &lt;REAR&gt; LOT</BuyerStreet><BuyerAptNo>4</BuyerAptNo><BuyerGender>M</BuyerGender>"
                       "<BuyerCity>AKRON</BuyerCity><BuyerState>OH</BuyerState><BuyerZip>44301</BuyerZip>"
                       "<BuyerDOB>03/07/1970</BuyerDOB><BuyerSocSec>C1\u00A7A\u00A7I\u00A7V2\u00A7R\u00A7L\u00A7EX\u00A7T\u00A7SEDAN"
                       "\u00A74D\u00A7N\u00A7</BuyerSocSec><CarYear>2017</CarYear><CarMake>HONDA</CarMake>"
                       "<CarModel>ACCORD</CarModel><CarVin>1HGCR2F35HA012345</CarVin><Car_CT>0</Car_CT><CarDrive>0</CarDrive>"
                       "<CarOdometer>48210</CarOdometer><CarPrice>14995</CarPrice><DlrName>SMITH + SONS AUTO</DlrName>"
                       "<DlrID>D77</DlrID><DlrPhone>3305550199</DlrPhone><DlrAddress>1 MAIN</DlrAddress><DlrCity>AKRON</DlrCity>"
                       "<DlrState>OH</DlrState><DlrZip>44302</DlrZip><LienName>FIRST BANK</LienName>"
                       "<LienPhone>3305550123</LienPhone><LienAddr>2 BANK ST</LienAddr><LienCity>AKRON</LienCity>"
                       "<LienState>OH</LienState><LienZip>44303</LienZip><WarrCategory>GOLD</WarrCategory>"
                       "<WarrantyStart>12/01/2026</WarrantyStart><WarrantyExpire>12/01/2028</WarrantyExpire>"
                       "<WarrPlanCode>G24</WarrPlanCode><WarrSell>1295.5</WarrSell><WarrCost>400</WarrCost>"
                       "<WarrTerm>24</WarrTerm><WarrMiles>24000</WarrMiles><WarrDeduct>100</WarrDeduct><WarrClass>2</WarrClass>"
                       "<WarrGroupID>1</WarrGroupID><ClassOverRide>0</ClassOverRide><Vin_Model>ACCORD EX</Vin_Model>"
                       "<OptionString>TURBO</OptionString><ProgVersion>") +
        versionText() +
        QStringLiteral("</ProgVersion><RecordCount>3</RecordCount><AddOnCost> 12.5</AddOnCost><AddOnSell> 75.5</AddOnSell>"
                       "<PI_Vendor>NA</PI_Vendor><PI_DownPay>NA</PI_DownPay><PI_Term>NA</PI_Term><PI_PmtAmt>NA</PI_PmtAmt>"
                       "<PI_PmtMethod>NA</PI_PmtMethod><PI_PmtType>NA</PI_PmtType><PI_Card>NA</PI_Card>"
                       "<PI_CardExp>NA</PI_CardExp><PI_BankName>NA</PI_BankName><PI_Routing>NA</PI_Routing>"
                       "<PI_ChkAcct>NA</PI_ChkAcct></m:WarrantySale></SOAP:Body></SOAP:Envelope>");
    EXPECT_EQ(QString::fromUtf8(sent[0].body), expected);

    // No lienholder: the six lienholder elements are empty; a missing contract code
    // empties the joined codes.
    for (const char* e : {"LienName", "LienPhone", "LienAddr", "LienCity", "LienState", "LienZip", "BuyerSocSec", "BuyerDOB"})
        EXPECT_TRUE(sent[1].body.contains("<" + QByteArray(e) + "></" + QByteArray(e) + ">")) << e;
    // Deal 2 has no add-ons, so both sums go out as " 0", keeping the leading blank.
    EXPECT_TRUE(sent[1].body.contains("<AddOnCost> 0</AddOnCost><AddOnSell> 0</AddOnSell>"));
    // A finance record: its numbers without blanks, the fields without a value left out.
    EXPECT_TRUE(sent[2].body.contains(
        "<PI_Vendor>ACME</PI_Vendor><PI_DownPay>100</PI_DownPay><PI_Term>12</PI_Term><PI_PmtAmt>99.5</PI_PmtAmt>"
        "<PI_PmtMethod>CREDIT</PI_PmtMethod><PI_PmtType>MONTHLY</PI_PmtType><PI_Card>4111111111111111</PI_Card>"
        "<PI_CardExp>12/28</PI_CardExp></m:WarrantySale>"));
}

TEST_F(TransmissionTest, LaterRequestsCarryThePreviousReplysTransIdAndConfirmationsTheFirst)
{
    // FakeAdministrator then answers the second request with 5051 instead of 5001.
    admin.changeTransIdMidRun = true;
    const TransmitResult r = send();
    const auto sent = requestsOf("WarrantySale");
    ASSERT_EQ(sent.size(), 3);
    // The third request carries the number from the reply just before it, 5051, and not the run's
    // first number.
    EXPECT_EQ(sent[2].element("TransID"), "5051");
    for (const auto& c : requestsOf("SaleConfirmation"))
        EXPECT_EQ(c.element("TransID"), "5001");
    EXPECT_EQ(r.transId, QStringLiteral("5001"));
    // The result and the stamp keep the first reply's number, so a number that changes mid-run
    // never reaches the database.
    EXPECT_EQ(dealValue(3, "TransID").toLongLong(), 5001);
}

TEST_F(TransmissionTest, ARefusalStopsTheRunBeforeAnythingIsConfirmed)
{
    // The refused reply carries a different ServerMSG text while ServerERRORNum stays "0", so this
    // tests refusal by message and not by error number.
    admin.refuseSale = 2;
    const TransmitResult r = send();
    EXPECT_FALSE(r.completed);
    // Only deal 1 was accepted before the refusal; the second request was sent but does not count
    // as sent.
    EXPECT_EQ(r.sent, std::vector<long long>{1});
    EXPECT_TRUE(r.confirmed.empty());
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_EQ(requestsOf("WarrantySale").size(), 2);
    EXPECT_TRUE(requestsOf("SaleConfirmation").isEmpty());
    EXPECT_EQ(requestsOf("CheckUpdates").size(), 1);  // it sent a record
    // The box shows the server's refusal message as its text.
    const auto boxes = env.prompter.records(ScriptedPrompter::Kind::Message);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().title, QStringLiteral("Unable To Transmit"));
    EXPECT_EQ(boxes.back().text, QStringLiteral("Sorry, contract 000102 is not on file"));
    for (long long id : {1, 2, 3}) {
        // Deal 1 was accepted but never confirmed, so it is not stamped either: stamping waits for
        // confirmation.
        EXPECT_EQ(dealValue(id, "Selected").toInt(), -1);
        EXPECT_EQ(dealValue(id, "TransID").toLongLong(), 0);
    }
}

TEST_F(TransmissionTest, ConfirmationMustBeUpperCaseYes)
{
    // With "yes" in lowercase, the client accepts no confirmation.
    admin.confirmed = "yes";
    const TransmitResult r = send();
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.sent.size(), 3u);
    EXPECT_TRUE(r.confirmed.empty());
    // The count in the message is the number of confirmed records, not of sent ones.
    EXPECT_EQ(r.message, QStringLiteral("0 Record(s) Successfully Transmitted To The Server!\r\n\r\n"));
    EXPECT_EQ(dealValue(1, "Selected").toInt(), -1);
    EXPECT_EQ(dealValue(1, "TransID").toLongLong(), 0);
}

TEST_F(TransmissionTest, ServerErrorRetryStartsTheRunAgainAndCancelEndsIt)
{
    // Only the second sale request of the test gets error number 3, and FakeAdministrator clears
    // the switch after it fires.
    admin.serverErrorOnSale = 2;
    env.prompter.queueAnswer(QStringLiteral("Retry"));
    const TransmitResult r = send();
    EXPECT_TRUE(r.completed);
    const auto sent = requestsOf("WarrantySale");
    // Five requests: the first, the failing second, then three more after Retry, because the run
    // restarts from the first deal.
    ASSERT_EQ(sent.size(), 5);
    EXPECT_EQ(sent[2].element("TransID"), "0");  // the run began again
    EXPECT_EQ(r.sent, (std::vector<long long>{1, 2, 3}));
    EXPECT_EQ(r.confirmed.size(), 3u);
    const auto boxes = env.prompter.records(ScriptedPrompter::Kind::Message);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front().title, QStringLiteral("Server Error"));
    // The box text joins ServerERRORNum and ServerERROR, which FakeAdministrator always sets to
    // "Busy".
    EXPECT_EQ(boxes.front().text, QStringLiteral("Error# 3\r\rBusy"));

    admin.serverErrorOnSale = 5;  // the second request of the next run
    // The sales counter keeps counting across runs; resetting it to 3 makes the next run's
    // requests number 4 and 5.
    admin.sales = 3;
    Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
    // Marks the three deals unsent and selected again so the second run has something to send.
    db.exec(QStringLiteral("UPDATE [Deal] SET [TransID] = 0, [Selected] = -1 WHERE [ID] IN (1, 2, 3)"));
    const TransmitResult cancelled = send();  // the server error box gets Cancel
    EXPECT_FALSE(cancelled.completed);
    EXPECT_TRUE(cancelled.confirmed.empty());
    // Still only the first run's three confirmations: the cancelled run confirmed nothing.
    EXPECT_EQ(requestsOf("SaleConfirmation").size(), 3);
}

TEST_F(TransmissionTest, ALocalFailureIsAnsweredByRetryOrCancel)
{
    // Nobody answers at the sales address.
    env.settings->save(settings::Options, QStringLiteral("SVR Sale"), QStringLiteral("http://127.0.0.1:1/SVRAddWS.asp"));
    // No answer is queued, so the Local Error box gets Cancel, just like the server error box in
    // the test above.
    const TransmitResult cancelled = send();
    EXPECT_FALSE(cancelled.completed);
    EXPECT_TRUE(cancelled.transId.isEmpty());
    EXPECT_TRUE(requestsOf("SaleConfirmation").isEmpty());
    EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message).back().title, QStringLiteral("Local Error"));
    EXPECT_TRUE(requestsOf("CheckUpdates").isEmpty());  // a run that sent nothing asks no more

    // Retry goes on: nothing was accepted, so no record is stamped.
    for (int i = 0; i < 3; ++i)
        env.prompter.queueAnswer(QStringLiteral("Retry"));
    // One Retry is queued for each of the three selected sales.
    const TransmitResult retried = send();
    EXPECT_TRUE(retried.completed);
    // The run counts as completed, yet every request failed locally, so no sale is listed as sent
    // or confirmed.
    EXPECT_TRUE(retried.sent.empty());
    EXPECT_TRUE(retried.confirmed.empty());
    EXPECT_EQ(dealValue(1, "TransID").toLongLong(), 0);
    EXPECT_EQ(dealValue(1, "Selected").toInt(), -1);
}

TEST_F(TransmissionTest, ProcessModeNumbersTheRunWithoutAServer)
{
    // "2" switches the window into process mode, which changes its caption and header and sends no
    // requests.
    env.settings->save(settings::Settings, QStringLiteral("Internet Connection"), QStringLiteral("2"));
    Transmission t(*env.ctx);
    t.load();
    EXPECT_EQ(t.sendCaption(), QStringLiteral("&Process"));
    EXPECT_EQ(t.header(), QStringLiteral(" Process Warranty Sales"));
    const TransmitResult r = t.send();
    EXPECT_TRUE(r.completed);
    EXPECT_TRUE(server.requests().isEmpty());
    // The expected 4002 is one above the 4001 that the fixture gives to the already reported deal
    // 4.
    EXPECT_EQ(r.transId, QStringLiteral("4002"));
    EXPECT_EQ(t.windowTransId(), QStringLiteral("4002"));
    for (long long id : {1, 2, 3})
        EXPECT_EQ(dealValue(id, "TransID").toLongLong(), 4002);
}

TEST_F(TransmissionTest, CancellationsNeedAReasonAndAreStampedWhenConfirmed)
{
    Transmission t(*env.ctx);
    t.load();
    // The cancellation list shows only reported sales, so deal 4 is its single row, and its
    // columns differ from the sale list.
    t.setType(TransType::Cancellations);
    ASSERT_EQ(t.rows().size(), 1u);
    EXPECT_EQ(t.rows()[0].id, 4);
    EXPECT_TRUE(t.columnVisible(transcol::Reason));
    EXPECT_FALSE(t.columnVisible(transcol::TransDate));
    // Selecting the deal without a reason must stop the send before any request goes out.
    ASSERT_TRUE(t.setValue(4, transcol::Selected, true));
    const TransmitResult refused = t.send();
    EXPECT_FALSE(refused.completed);
    EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message).back().text,
              QStringLiteral("The 'Reason for Cancellation' field must be filled in on each cancellation before transmitting!"));
    // The focus moves to the first row that lacks a reason.
    EXPECT_EQ(t.focusRow(), 0);
    EXPECT_TRUE(requestsOf("WarrantyCancel").isEmpty());

    ASSERT_TRUE(t.setValue(4, transcol::Reason, QStringLiteral("CUSTOMER REQUEST")));
    ASSERT_TRUE(t.setValue(4, transcol::Miles, QStringLiteral("21000")));
    ASSERT_TRUE(t.setValue(4, transcol::CancellationDate, QStringLiteral("12/10/2026")));
    // setValue returns false for a non-numeric mileage, and the earlier 21000 stays, as the
    // request below shows.
    EXPECT_FALSE(t.setValue(4, transcol::Miles, QStringLiteral("lots")));
    // Make cannot be edited in this list.
    EXPECT_FALSE(t.setValue(4, transcol::Make, QStringLiteral("FORD")));
    const TransmitResult r = t.send();
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.message, QStringLiteral("1 Cancellation(s) Successfully Transmitted To The Server!\r\n\r\n"));
    const auto sent = requestsOf("WarrantyCancel");
    ASSERT_EQ(sent.size(), 1);
    // The header keeps the sale method while the envelope uses WarrantyCancel in the CancelQRV
    // namespace.
    EXPECT_EQ(sent[0].header("SOAPMethodName"), "urn:myserver/soap:SaleQRV#WarrantySale");
    EXPECT_TRUE(sent[0].body.contains("<m:WarrantyCancel xmlns:m=\"urn:myserver/soap:CancelQRV\"><UserName>ACME MOTORS + SONS"
                                      "</UserName><UserID>123</UserID><TransID>0</TransID><AgreementNO>000090</AgreementNO>"
                                      "<CarMiles>21000</CarMiles><Reason>CUSTOMER REQUEST</Reason><Customer>SMITH</Customer>"
                                      "<CancelDate>12/10/2026</CancelDate></m:WarrantyCancel>"));
    // The confirmation names its kind, CANCELLATION here and SALE for sales.
    EXPECT_EQ(requestsOf("SaleConfirmation")[0].element("ConfirmType"), "CANCELLATION");
    EXPECT_EQ(dealValue(4, "Cancelled").toInt(), -1);
    EXPECT_TRUE(isCancelled(*env.ctx, 4));
    EXPECT_FALSE(isCancelled(*env.ctx, 3));
    // The cancellation's own transaction number goes into CTransID and the run's date into
    // Cancellation Date, while TransID keeps the sale's original 4001.
    EXPECT_EQ(dealValue(4, "CTransID").toLongLong(), 5001);
    EXPECT_EQ(dealValue(4, "Cancellation Date").toString(), QStringLiteral("2026-12-12"));
    EXPECT_EQ(dealValue(4, "TransID").toLongLong(), 4001);
    EXPECT_TRUE(t.rows().empty());  // a cancelled sale is not listed again
}

TEST_F(TransmissionTest, NothingSelectedSendsNothingButStillTopsUpThePool)
{
    Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
    db.exec(QStringLiteral("UPDATE [Deal] SET [Selected] = 0"));
    // The block FakeAdministrator returns when certificates are requested.
    admin.blockStart = "1000";
    admin.blockEnd = "1999";
    // Nothing is selected, but the pool starts empty, so the run requests a block and still counts
    // as completed.
    const TransmitResult r = send();  // the empty pool needs a block
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(requestsOf("RequestCertificates").size(), 1);
    EXPECT_TRUE(requestsOf("WarrantySale").isEmpty());
    // The pool now holds the one returned block, so the next send needs no new block.
    EXPECT_EQ(CertificatePool(*env.ctx).blocks().size(), 1u);

    // With a full pool, nothing selected is refused.
    const TransmitResult none = send();
    // With no block to fetch, an empty selection is refused with a message.
    EXPECT_FALSE(none.completed);
    EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message).back().text,
              QStringLiteral("You have not selected any records for processing! Please try again!"));
    EXPECT_EQ(requestsOf("RequestCertificates").size(), 1);
}

TEST_F(TransmissionTest, SelectionFollowsTheListAndTheLienFilter)
{
    Transmission t(*env.ctx);
    t.load();
    t.selectNone();
    // Only deal 1 has a lienholder.
    t.setLienFilter(LienFilter::WithLien);
    ASSERT_EQ(t.rows().size(), 1u);
    // selectAll returns true when it selected something; it selects only the rows listed under the
    // current filter.
    EXPECT_TRUE(t.selectAll());
    EXPECT_EQ(t.dealsSelected(), 1);
    t.setLienFilter(LienFilter::WithoutLien);
    EXPECT_EQ(t.rows().size(), 2u);
    t.selectNone();  // also the hidden one
    EXPECT_EQ(t.dealsSelected(), 0);
    t.setLienFilter(LienFilter::All);
    EXPECT_EQ(t.rows().size(), 3u);

    env.prompter.queueInput(QStringLiteral(" 000102 "));
    // search trims the input and returns the row index of the matching certificate, here 1 for the
    // second deal.
    EXPECT_EQ(t.search(), 1);
    env.prompter.queueInput(QStringLiteral("999"));
    // A certificate that is not listed returns -1 and shows a not-found message.
    EXPECT_EQ(t.search(), -1);
    EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message).back().text,
              QStringLiteral("Certificate# 999 was not found!"));
}

TEST_F(TransmissionTest, StartUpReminderAtTheThreshold)
{
    env.settings->save(settings::Settings, QStringLiteral("Sales Que"), QStringLiteral("4"));
    // Three deals are unsent: a threshold of 4 is not reached, so no prompt appears and checkQue
    // returns false.
    EXPECT_FALSE(checkQue(*env.ctx));
    EXPECT_TRUE(env.prompter.records(ScriptedPrompter::Kind::Message).empty());
    // With the threshold equal to the count, the reminder appears, and the queued Yes makes
    // checkQue return true.
    env.settings->save(settings::Settings, QStringLiteral("Sales Que"), QStringLiteral("3"));
    env.prompter.queueAnswer(QStringLiteral("Yes"));
    EXPECT_TRUE(checkQue(*env.ctx));
    const auto box = env.prompter.records(ScriptedPrompter::Kind::Message).back();
    EXPECT_EQ(box.text, QStringLiteral("You have 3 finalized sales that have not yet been transmitted to the host!  Do you "
                                       "wish to transmit them now?"));
    EXPECT_EQ(box.title, QStringLiteral("Reminder"));
}

TEST_F(TransmissionTest, ACrucialUpdateStartsTheUpdaterOnYes)
{
    QStringList started;
    bool closed = false;
    // The hooks record what would be started and closed, so no real process is launched and no
    // window is closed.
    env.ctx->startUpdater = [&](const QString& program, const QString& fields) {
        started << program << fields;
        return true;
    };
    env.ctx->closeMainWindow = [&] { closed = true; };
    admin.update = "yes";
    SoapClient client(*env.ctx);
    // Only an uppercase "YES" counts as an update; lowercase returns false without showing a box.
    EXPECT_FALSE(checkDataUpdate(*env.ctx, client));
    EXPECT_TRUE(env.prompter.records(ScriptedPrompter::Kind::Message).empty());

    admin.update = "YES";
    env.prompter.queueAnswer(QStringLiteral("Yes"));
    QStringList statuses;
    // The optional status callback gets the checking text first and then an empty string, which
    // clears the status.
    EXPECT_TRUE(checkDataUpdate(*env.ctx, client, [&](const QString& s) { statuses << s; }));
    EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message).back().title, QStringLiteral("CRUCIAL UPDATE NOTICE"));
    ASSERT_EQ(started.size(), 2);
    EXPECT_EQ(started[0], env.programFolder() + QStringLiteral("/fetchly"));
    // The updater fields are the account name with its '&' unchanged, the corp ID, the database
    // folder and the reply's RemoteFile, each followed by '|'.
    EXPECT_EQ(started[1], QStringLiteral("ACME MOTORS & SONS|123|") + env.dbFolder() + QStringLiteral("|au1201.zip|"));
    EXPECT_TRUE(closed);
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Checking server for updates..."), QString()}));

    // updaterCommandLine puts the updater program from the given folder in front, then a blank,
    // then the fields joined as above.
    EXPECT_EQ(updaterCommandLine(QStringLiteral("/opt/vk"), {QStringLiteral("ACME MOTORS"), QStringLiteral("123"),
                                                              QStringLiteral("/data"), QStringLiteral("au0315.zip")}),
              QStringLiteral("/opt/vk/fetchly ACME MOTORS|123|/data|au0315.zip|"));
    QFile marker(env.dbFolder() + QStringLiteral("/AU.ZIP"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    // lastUpdateText reads the modification time of AU.ZIP in the database folder and writes it
    // month/day/year without leading zeros.
    ASSERT_TRUE(marker.setFileTime(QDateTime(QDate(2026, 3, 7), QTime(12, 0)), QFileDevice::FileModificationTime));
    marker.close();
    EXPECT_EQ(lastUpdateText(env.dbFolder()), QStringLiteral("3/7/2026"));
}

} // namespace

namespace {

// A person or add-on that cannot be read must not go out as blank elements: the
// run stops before the first request and names the sale.
TEST_F(TransmissionTest, AnUnreadableLookupStopsTheRunBeforeAnythingIsSent)
{
    // Each lookup table paired with the reason text expected in the error for sale 1.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Customers", "its buyer cannot be read"},
        {"Selling Dealers", "its selling dealer cannot be read"},
        {"Lienholders", "its lienholder cannot be read"},
        {"AddOns", "its add-ons cannot be read"},
    };
    for (const auto& [table, reason] : cases) {
        SCOPED_TRACE(table);
        // Renaming the table makes its reads fail while the deal rows stay in place.
        sales().exec(QStringLiteral("ALTER TABLE [%1] RENAME TO [Moved]").arg(QLatin1String(table)));
        const TransmitResult r = send();
        EXPECT_FALSE(r.completed);
        EXPECT_TRUE(r.error.startsWith(QStringLiteral("Sale 1 cannot be sent: ") + QLatin1String(reason)))
            << r.error.toStdString();
        EXPECT_TRUE(requestsOf("WarrantySale").isEmpty());
        EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message).back().title, QStringLiteral("Unable To Transmit"));
        EXPECT_EQ(dealValue(1, "TransID").toLongLong(), 0);
        // Renaming it back is needed before the next case, both so that only one table is missing
        // at a time and so that the name Moved is free again.
        sales().exec(QStringLiteral("ALTER TABLE [Moved] RENAME TO [%1]").arg(QLatin1String(table)));
    }
}

// A cancellation the server confirmed while another copy holds the lock waits in
// the journal; the next run marks it cancelled without sending it again.
TEST_F(TransmissionTest, AConfirmedCancellationThatCannotBeStampedIsStampedByTheNextRun)
{
    // A short busy timeout makes the stamping fail quickly while another connection holds the
    // write lock.
    Database::setBusyTimeout(100);
    Transmission t(*env.ctx);
    t.load();
    t.setType(TransType::Cancellations);
    ASSERT_TRUE(t.setValue(4, transcol::Selected, true));
    ASSERT_TRUE(t.setValue(4, transcol::Reason, QStringLiteral("CUSTOMER REQUEST")));
    TransmitResult r;
    {
        Database other(dbfile::path(env.dbFolder(), DbFile::Sales));
        // The open transaction on a second connection holds the lock until the block ends; the
        // server still confirms during this time.
        Database::Transaction lock(other);
        r = t.send();
    }
    Database::setBusyTimeout(Database::BusyTimeoutMs);
    // The cancellation was confirmed but could not be written, so it is listed as unstamped rather
    // than confirmed, and the run does not count as a success.
    EXPECT_TRUE(r.confirmed.empty());
    EXPECT_EQ(r.unstamped, (std::vector<long long>{4}));
    EXPECT_FALSE(r.succeeded());
    EXPECT_EQ(r.message, QStringLiteral("0 Cancellation(s) Successfully Transmitted To The Server!\r\n\r\n"));
    EXPECT_EQ(dealValue(4, "Cancelled").toInt(), 0);
    QFile journal(env.dbFolder() + QStringLiteral("/Confirmed.jnl"));
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    // One line per pending stamp, tab-separated: the kind, the deal ID, the transaction number and
    // the stamp date.
    EXPECT_EQ(journal.readAll(), QByteArray("CANCEL\t4\t5001\t2026-12-12\n"));
    journal.close();

    const TransmitResult again = t.send();
    // Still one cancel request: the second run applies the journal instead of sending deal 4
    // again.
    EXPECT_EQ(requestsOf("WarrantyCancel").size(), 1);
    EXPECT_EQ(dealValue(4, "Cancelled").toInt(), -1);
    EXPECT_EQ(dealValue(4, "CTransID").toLongLong(), 5001);
    EXPECT_EQ(dealValue(4, "Cancellation Date").toString(), QStringLiteral("2026-12-12"));
    EXPECT_EQ(dealValue(4, "Selected").toInt(), 0);
    // Once its stamps are written the journal file is removed, so the next run does not apply them
    // again.
    EXPECT_FALSE(journal.exists());
    EXPECT_TRUE(again.unstamped.empty());
}

} // namespace

namespace {

// A pool that cannot be read is said and not topped up; the sales still go out and
// are stamped, and the run does not count as a success.
TEST_F(TransmissionTest, ADamagedPoolIsReportedAndTheSalesStillGoOut)
{
    // Overwrites the pool file with plain text so that it cannot be opened as a database.
    QFile pool(dbfile::path(env.dbFolder(), DbFile::Pool));
    ASSERT_TRUE(pool.open(QIODevice::WriteOnly | QIODevice::Truncate));
    pool.write("This is a letter, not a database.\n");
    pool.close();
    const TransmitResult r = send();
    EXPECT_EQ(r.confirmed, (std::vector<long long>{1, 2, 3}));
    // The pool error is carried in the result even though every sale was confirmed and stamped.
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("The certificate pool could not be read: "))) << r.error.toStdString();
    EXPECT_FALSE(r.succeeded());
    EXPECT_TRUE(requestsOf("RequestCertificates").isEmpty());
    EXPECT_EQ(dealValue(2, "TransID").toLongLong(), 5001);
    bool told = false;
    // The pool box need not be the last message, so every recorded message is searched.
    for (const auto& m : env.prompter.records(ScriptedPrompter::Kind::Message))
        told = told || m.title == QLatin1String("Certificate Pool");
    EXPECT_TRUE(told);
}

} // namespace
