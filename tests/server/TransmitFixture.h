/*
 * Provides the shared data and the scripted server for the transmission tests. writeTransmitFolder
 * builds a database folder with one account, three selected and unreported sales, one reported
 * sale, two add-ons on the first sale and a finance row for the third. FakeAdministrator turns
 * each recorded SOAP request into a reply chosen by its envelope method; the tests set its
 * switches before sending and read its counters afterwards. The switches and counters are atomics,
 * and the counters are never reset between runs inside a test, so a test that sends twice must
 * allow for the numbering carrying on.
 */
#pragma once

#include "support/SoapTestServer.h"

#include "common/Currency.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"

#include <QDate>
#include <QMutex>
#include <QMutexLocker>
#include <atomic>
#include <functional>

namespace vk::test {

// A database folder with an account, three finalized unreported sales (the first
// with a lienholder and its codes, the third with a finance record) and one
// reported sale.
inline void writeTransmitFolder(const QString& folder)
{
    createDatabaseFiles(folder);
    Database db(dbfile::path(folder, DbFile::Sales));
    // The '&' in the account name goes out as '+' in SOAP elements but stays '&' in the updater
    // fields.
    db.exec(QStringLiteral("INSERT INTO [QFS_Server] ([UserName], [CorpID]) VALUES ('ACME MOTORS & SONS', '123')"));
    // Customer 1 has a birth date and an address that must be escaped; customers 2 and 3 have no
    // DOB, which is why their BuyerDOB goes out empty.
    db.exec(QStringLiteral("INSERT INTO [Customers] ([ID], [Last Name], [First Name], [Middle Initial], [Address], [AptNo], "
                           "[City], [State], [Zip Code], [Home Phone], [Gender], [DOB]) VALUES "
                           "(1, 'O''BRIEN', 'PAT', 'Q', '12 <REAR> LOT', '4', 'AKRON', 'OH', '44301', '3305550101', 'M', "
                           "'1970-03-07'), (2, 'GARCIA', 'ANA', '', '5 ELM', '', 'TOLEDO', 'OH', '43601', '', 'F', NULL), "
                           "(3, 'SMITH', 'JO', '', '9 OAK', '', 'DAYTON', 'OH', '45401', '', '', NULL)"));
    db.exec(QStringLiteral("INSERT INTO [Selling Dealers] ([ID], [Name], [Address], [City], [State], [Zip Code], "
                           "[Phone Number], [DealerID]) VALUES (1, 'SMITH & SONS AUTO', '1 MAIN', 'AKRON', 'OH', '44302', "
                           "'3305550199', 'D77')"));
    db.exec(QStringLiteral("INSERT INTO [Lienholders] ([ID], [Name], [Address], [City], [State], [Zip Code], [Telephone]) "
                           "VALUES (1, 'FIRST BANK', '2 BANK ST', 'AKRON', 'OH', '44303', '3305550123')"));
    // Bound in order: ID, TransID, Buyer ID, Buyer Last Name, Lien ID, VIN, miles, price, warranty
    // start and certificate. Every deal starts with Status 1 and Selected -1.
    QSqlQuery deal = db.prepare(QStringLiteral(
        "INSERT INTO [Deal] ([ID], [Status], [Selected], [TransID], [GroupID], [Buyer ID], [Buyer Last Name], [Dealer ID], "
        "[Lien ID], [Car_VIN], [Car_Year], [Car_Make], [Car_Model], [Car_CT], [Car_Drive], [Car_Miles], [Car_Price], "
        "[Car_Class], [Warranty Start], [Warranty Expiration], [Warranty Certificate], [Warranty Catagory], "
        "[Warranty PlanCode], [Warranty Term], [Warranty Miles], [Warranty Deductible], [Warranty Cost], [Warranty Sell]) "
        "VALUES (?, 1, -1, ?, 1, ?, ?, 1, ?, ?, 2017, 'HONDA', 'ACCORD', 0, 0, ?, ?, '2', ?, '2028-12-01', ?, 'GOLD', 'G24', "
        "24, 24000, 100, 400, 1295.5)"));
    const QDate start(2026, 12, 1);
    // Only deal 1 has a lienholder (Lien ID 1); a TransID of 0 marks a deal as not yet reported.
    db.execPrepared(deal, {1, 0, 1, "O'BRIEN", 1, "1HGCR2F35HA012345", 48210, Currency::fromDouble(14995).toDb(), start, "000101"});
    db.execPrepared(deal, {2, 0, 2, "GARCIA", 0, "1FTFW1ET2KFC10312", 61450, Currency::fromDouble(27850).toDb(),
                           start.addDays(1), "000102"});
    db.execPrepared(deal, {3, 0, 3, "SMITH", 0, "2T1BURHE0JC000003", 30000, Currency::fromDouble(9000).toDb(),
                           start.addDays(2), "000103"});
    // Deal 4 already carries TransID 4001, so it is a reported sale: it shows up only in the
    // cancellation list and sets the base for the process-mode number.
    db.execPrepared(deal, {4, 4001, 3, "SMITH", 0, "2T1BURHE0JC000004", 20000, Currency::fromDouble(8000).toDb(),
                           start.addDays(-30), "000090"});
    // Deal 4 starts deselected, so the sale runs send only deals 1 to 3.
    db.exec(QStringLiteral("UPDATE [Deal] SET [Selected] = 0 WHERE [ID] = 4"));
    // The contract codes are set only on deal 1, so the other deals' joined codes go out empty.
    db.exec(QStringLiteral("UPDATE [Deal] SET [CertCode] = 'C1', [ACIN] = 'A', [INS] = 'I', [Cont-Version] = 'V2', "
                           "[ActualRCC] = 'R', [ClassListCode] = 'L', [Car_Series] = 'EX', [Car_Trim] = 'T', "
                           "[Car_Type] = 'SEDAN', [Car_Body] = '4D', [CIN] = 'N', [Option_String] = 'TURBO', "
                           "[Vin_Model] = 'ACCORD EX', [ClassOverride] = 0 WHERE [ID] = 1"));
    // The second add-on has NC set to -1, and it is left out of the sums the sale request carries.
    db.exec(QStringLiteral("INSERT INTO [AddOns] ([DealID], [GroupID], [Description], [Amount], [Cost], [Selected], [NC]) "
                           "VALUES (1, 1, 'TURBO', 75.5, 12.5, -1, 0), (1, 1, 'FREE', 10, 5, -1, -1)"));
    // The finance row lives in its own database file and exists only for deal 3; its NULL bank
    // columns produce no elements.
    Database fin(dbfile::path(folder, DbFile::Finance));
    fin.exec(QStringLiteral("INSERT INTO [Finance] ([DealID], [Vendor], [DownPay], [Term], [PmtAmt], [PmtMethod], "
                            "[PmtType], [Card#], [CardExp], [BankName], [Routing#], [ChkAcct#]) VALUES "
                            "(3, 'ACME', 100, 12, 99.5, 'CREDIT', 'MONTHLY', '4111111111111111', '12/28', NULL, NULL, NULL)"));
}

// The administrator's server as the tests script it: every sale gets the next
// transaction number of the run, every confirmation "YES".
struct FakeAdministrator {
    // The number given to any sale or cancel request that arrives with TransID "0"; any other
    // TransID is echoed back.
    std::atomic<int> firstTransId{5001};
    // When set, the second sale or cancel request is answered with firstTransId + 50.
    std::atomic<bool> changeTransIdMidRun{false};
    std::atomic<int> refuseSale{0};          // the n-th sale request (1-based) is refused
    std::atomic<int> serverErrorOnSale{0};   // the n-th sale request gets ServerERRORNum 3 (once)
    // The text returned as Confirmed; the client accepts only uppercase "YES".
    QByteArray confirmed = "YES";
    QByteArray blockStart = "0", blockEnd = "0";
    QByteArray update = "NO";
    std::function<void(int confirmationIndex)> onConfirmation;  // before it is answered

    // One counter covers both sale and cancel requests, and it runs across every send in a test.
    std::atomic<int> sales{0};
    std::atomic<int> confirmations{0};

    // Chooses the reply by the envelope method; any other method gets HTTP 404 and no body.
    SoapTestServer::Response answer(const SoapTestServer::Request& r)
    {
        const QByteArray m = r.envelopeMethod();
        SoapTestServer::Response out;
        if (m == "WarrantySale" || m == "WarrantyCancel") {
            // Pre-increment makes n 1-based, so it lines up with refuseSale and serverErrorOnSale.
            const int n = ++sales;
            const QByteArray incoming = r.element("TransID");
            QByteArray trans = incoming == "0" ? QByteArray::number(firstTransId.load()) : incoming;
            if (changeTransIdMidRun && n == 2)
                trans = QByteArray::number(firstTransId.load() + 50);
            QByteArray msg = "Record " + r.element("AgreementNO") + " received";
            QByteArray errNum = "0";
            // A refusal changes only the message and leaves ServerERRORNum at "0".
            if (refuseSale == n)
                msg = "Sorry, contract " + r.element("AgreementNO") + " is not on file";
            if (serverErrorOnSale == n) {
                errNum = "3";
                serverErrorOnSale = 0;
            }
            // ServerERROR is always "Busy", so the client has to decide by ServerERRORNum; the
            // text only appears when the number is not zero.
            out.body = SoapTestServer::reply(m, {{"TransID", trans}, {"ServerMSG", msg}, {"ServerERROR", "Busy"},
                                                 {"ServerERRORNum", errNum}, {"EndUserMSG", ""}});
        } else if (m == "SaleConfirmation") {
            const int n = ++confirmations;
            // The hook runs before the reply is built, so a test can act between the sale and its
            // confirmation.
            if (onConfirmation)
                onConfirmation(n);
            out.body = SoapTestServer::reply(m, {{"Confirmed", confirmed}, {"ServerMSG", "Confirmed " + r.element("AgreementNO")}});
        } else if (m == "RequestCertificates") {
            out.body = SoapTestServer::reply(m, {{"BlockStart", blockStart}, {"BlockEnd", blockEnd}, {"ServerMSG", "Block sent"},
                                                 {"ServerERROR", ""}, {"ServerERRORNum", "0"}});
        } else if (m == "CheckUpdates") {
            // A fixed file date and RemoteFile; whether an update is announced depends only on the
            // update switch.
            out.body = SoapTestServer::reply(m, {{"Update", update}, {"FileDate", "12/1/2026"}, {"RemoteFile", "au1201.zip"},
                                                 {"ServerERROR", ""}, {"ServerERRORNum", "0"}});
        } else {
            out.status = 404;
        }
        return out;
    }
};

} // namespace vk::test
