#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vk;

namespace {

struct CliResult {
    int rc;
    QString out;
    QString err;
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

// The sales commands through the real program, as scripts and support use them.
struct SalesCli : ::testing::Test {
    QTemporaryDir dir;
    QString folder;
    std::unique_ptr<Database> db;

    void SetUp() override
    {
        folder = dir.filePath(QStringLiteral("db"));
        createDatabaseFiles(folder);
        db = std::make_unique<Database>(dbfile::path(folder, DbFile::Sales));
        db->exec(QStringLiteral("INSERT INTO [Customers] ([Last Name], [First Name]) VALUES ('O''BRIEN', 'PAT')"));
    }
    CliResult run(QStringList args)
    {
        args.prepend(dir.filePath(QStringLiteral("settings.ini")));
        args.prepend(QStringLiteral("--settings"));
        QProcess p;
        p.start(QStringLiteral(VK_CLI), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    long long addSale(const char* buyer, int status, long long transId, const char* cert = "N/A")
    {
        db->exec(QStringLiteral("INSERT INTO [Deal] ([Buyer Last Name], [Status], [TransID], [Warranty Certificate], "
                                "[Warranty Start]) VALUES (?, ?, ?, ?, '2026-11-30')"),
                 {QString::fromUtf8(buyer), status, transId, QString::fromUtf8(cert)});
        return db->lastInsertId();
    }
    QVariant stored(long long id, const char* field)
    {
        return db->scalar(QStringLiteral("SELECT [%1] FROM [Deal] WHERE [ID] = ?").arg(QLatin1String(field)), {id});
    }
    QStringList saleFlag(long long id) { return {QStringLiteral("--db"), folder, QStringLiteral("--sale"), QString::number(id)}; }
};

} // namespace

TEST_F(SalesCli, ListsWhatTheWindowListsInItsOrder)
{
    const long long obrien = addSale("O'BRIEN", 0, 0);
    const long long sent = addSale("SMITH", 1, 5001, "1002");
    const long long final = addSale("OBERG", 1, 0, "1003");

    CliResult r = run({QStringLiteral("sales"), QStringLiteral("--db"), folder, QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    // Keys in the order of the grid's columns.
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("{\"sales\":[{\"ID\":%1,\"Warranty Start\":\"2026-11-30\",\"Status\":0,"
                                                "\"Warranty Certificate\":\"N/A\",\"TransID\":0,\"CTransID\":0,"
                                                "\"TransDate\":null,\"Buyer Last Name\":\"O'BRIEN\",")
                                     .arg(obrien)))
        << r.out.toStdString();
    QJsonObject o = r.json();
    EXPECT_EQ(o[QStringLiteral("count")].toInt(), 3);
    const QJsonArray sales = o[QStringLiteral("sales")].toArray();
    ASSERT_EQ(sales.size(), 3);
    EXPECT_EQ(sales[1].toObject().size(), 13);
    EXPECT_EQ(sales[1].toObject()[QStringLiteral("TransID")].toInteger(), 5001);

    const struct {
        QStringList args;
        std::vector<long long> ids;
    } cases[] = {
        {{QStringLiteral("--customer"), QStringLiteral("o'b")}, {obrien}},
        {{QStringLiteral("--customer"), QStringLiteral("O*")}, {obrien, final}},
        {{QStringLiteral("--status"), QStringLiteral("pending")}, {obrien}},
        {{QStringLiteral("--status"), QStringLiteral("finalized")}, {final}},
        {{QStringLiteral("--status"), QStringLiteral("reported")}, {sent}},
        {{QStringLiteral("--status"), QStringLiteral("cancelled")}, {}},
        {{QStringLiteral("--transid"), QStringLiteral("5001")}, {sent}},
        {{QStringLiteral("--rep"), QStringLiteral("0")}, {obrien, sent, final}},
    };
    for (const auto& c : cases) {
        r = run(QStringList{QStringLiteral("sales"), QStringLiteral("--db"), folder, QStringLiteral("--format"),
                            QStringLiteral("json")} +
                c.args);
        ASSERT_EQ(r.rc, 0) << r.err.toStdString();
        std::vector<long long> ids;
        for (const QJsonValue& v : r.json()[QStringLiteral("sales")].toArray())
            ids.push_back(v.toObject()[QStringLiteral("ID")].toInteger());
        EXPECT_EQ(ids, c.ids) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.json()[QStringLiteral("count")].toInt(), static_cast<int>(c.ids.size()));
    }
    r = run({QStringLiteral("sales"), QStringLiteral("--db"), folder, QStringLiteral("--status"), QStringLiteral("done")});
    EXPECT_EQ(r.rc, 2);
}

TEST_F(SalesCli, NewShowAndSetGoThroughTheEditorsRules)
{
    CliResult r = run({QStringLiteral("--today"), QStringLiteral("2026-12-20"), QStringLiteral("sale"), QStringLiteral("new"),
                 QStringLiteral("--db"), folder, QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    const long long id = r.json()[QStringLiteral("ID")].toInteger();
    ASSERT_GT(id, 0);
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("{\"ID\":%1}").arg(id));

    // One bad value: nothing of the command is stored.
    r = run(QStringList{QStringLiteral("sale"), QStringLiteral("set")} + saleFlag(id) +
            QStringList{QStringLiteral("Car_Make=ford"), QStringLiteral("Car_Miles=lots")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Car_Miles takes a number, not 'lots'.")));
    EXPECT_TRUE(stored(id, "Car_Make").isNull());
    r = run(QStringList{QStringLiteral("sale"), QStringLiteral("set")} + saleFlag(id) +
            QStringList{QStringLiteral("TransID=7")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(stored(id, "TransID").toInt(), 0);

    // People, texts and a value that starts with "-" (after "--").
    r = run(QStringList{QStringLiteral("--today"), QStringLiteral("2026-12-20"), QStringLiteral("sale"),
                        QStringLiteral("set")} +
            saleFlag(id) +
            QStringList{QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--"), QStringLiteral("Buyer ID=1"),
                        QStringLiteral("Car_Make=ford"), QStringLiteral("Warranty Sell="), QStringLiteral("Car_Model=-F150"),
                        QStringLiteral("Warranty Certificate=")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    const QJsonObject sale = r.json();
    EXPECT_EQ(sale[QStringLiteral("Buyer ID")].toInteger(), 1);
    EXPECT_EQ(sale[QStringLiteral("Buyer Last Name")].toString(), QStringLiteral("O'BRIEN"));
    EXPECT_EQ(sale[QStringLiteral("Warranty Start")].toString(), QStringLiteral("2026-12-20"));
    EXPECT_EQ(sale[QStringLiteral("Car_Make")].toString(), QStringLiteral("FORD"));
    EXPECT_EQ(sale[QStringLiteral("Car_Model")].toString(), QStringLiteral("-F150"));
    EXPECT_EQ(sale[QStringLiteral("Warranty Sell")].toInt(), 0);
    EXPECT_EQ(sale[QStringLiteral("Warranty Certificate")].toString(), QStringLiteral("N/A"));
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("{\"ID\":%1,\"Status\":0,").arg(id)));

    r = run(QStringList{QStringLiteral("sale"), QStringLiteral("set")} + saleFlag(id) +
            QStringList{QStringLiteral("Buyer ID=99")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(stored(id, "Buyer ID").toInt(), 1);

    // The command line decodes no VIN: a sale with one is changed without a word about the decoder.
    r = run(QStringList{QStringLiteral("sale"), QStringLiteral("set")} + saleFlag(id) +
            QStringList{QStringLiteral("Car_VIN=1HGCM82633A004352")});
    ASSERT_EQ(r.rc, 0);
    r = run(QStringList{QStringLiteral("sale"), QStringLiteral("set")} + saleFlag(id) +
            QStringList{QStringLiteral("Car_Miles=100")});
    EXPECT_EQ(r.rc, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_EQ(stored(id, "Car_Make").toString(), QStringLiteral("FORD"));
}

TEST_F(SalesCli, AReportedSaleRefusesChangesWithTheEditorsReason)
{
    const long long id = addSale("SENT", 1, 4242, "1001");
    const QString log = dir.filePath(QStringLiteral("boxes.jsonl"));
    const CliResult r = run(QStringList{QStringLiteral("--messages"), log, QStringLiteral("sale"), QStringLiteral("set")} +
                      saleFlag(id) + QStringList{QStringLiteral("Car_Make=FORD")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(stored(id, "Car_Make").isNull());
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject box = QJsonDocument::fromJson(f.readLine()).object();
    EXPECT_EQ(box[QStringLiteral("text")].toString(),
              QStringLiteral("This record cannot be changed because it has already been transmitted to the Host!"));
    EXPECT_EQ(box[QStringLiteral("kind")].toString(), QStringLiteral("message"));
}

TEST_F(SalesCli, FinalizePendingAndDeleteKeepTheListsRules)
{
    const long long noCert = addSale("A", 0, 0);
    const long long withCert = addSale("B", 0, 0, "100200");
    const long long sent = addSale("C", 1, 77, "100201");
    auto cmd = [&](const char* sub, long long id, QStringList extra = {}) {
        return run(extra + QStringList{QStringLiteral("sale"), QString::fromLatin1(sub)} + saleFlag(id) +
                   QStringList{QStringLiteral("--format"), QStringLiteral("json")});
    };
    CliResult r = cmd("finalize", noCert);
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("A Warranty Cannot Be Finalized Without A Certificate#!")));
    EXPECT_EQ(r.json()[QStringLiteral("Status")].toInt(), 0);

    r = cmd("finalize", withCert);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("{\"ID\":%1,\"Status\":1}").arg(withCert));
    r = cmd("pending", withCert);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(stored(withCert, "Status").toInt(), 0);

    r = cmd("pending", sent);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(stored(sent, "Status").toInt(), 1);
    r = cmd("delete", sent, {QStringLiteral("--answer"), QStringLiteral("Yes")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("already been transmitted to the Host!")));
    EXPECT_TRUE(stored(sent, "ID").isValid());

    r = cmd("delete", noCert);  // nobody answers: No
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(stored(noCert, "ID").isValid());
    r = cmd("delete", noCert, {QStringLiteral("--answer"), QStringLiteral("Yes")});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("{\"ID\":%1,\"deleted\":true}").arg(noCert));
    EXPECT_FALSE(stored(noCert, "ID").isValid());
    r = cmd("finalize", 999);
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("There is no sale with ID 999.")));
}

TEST_F(SalesCli, PaymentNumbersAreMaskedUnlessRevealed)
{
    const long long id = addSale("PAYER", 0, 0);
    {
        Database fin(dbfile::path(folder, DbFile::Finance));
        fin.exec(QStringLiteral("INSERT INTO [Finance] ([DealID], [PmtMethod], [Card#], [Routing#], [ChkAcct#]) VALUES "
                                "(?, 'CREDIT', '4111111111111111', '021000021', '123456789')"),
                 {id});
    }
    CliResult r = run(QStringList{QStringLiteral("sale"), QStringLiteral("show")} + saleFlag(id) +
                QStringList{QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.rc, 0);
    QJsonObject fin = r.json()[QStringLiteral("Finance")].toObject();
    EXPECT_EQ(fin[QStringLiteral("Card#")].toString(), QStringLiteral("************1111"));
    EXPECT_EQ(fin[QStringLiteral("Routing#")].toString(), QStringLiteral("*****0021"));
    EXPECT_EQ(fin[QStringLiteral("ChkAcct#")].toString(), QStringLiteral("*****6789"));
    EXPECT_FALSE(r.out.contains(QStringLiteral("4111111111111111")));
    r = run(QStringList{QStringLiteral("sale"), QStringLiteral("show")} + saleFlag(id) +
            QStringList{QStringLiteral("--reveal"), QStringLiteral("--format"), QStringLiteral("json")});
    fin = r.json()[QStringLiteral("Finance")].toObject();
    EXPECT_EQ(fin[QStringLiteral("Card#")].toString(), QStringLiteral("4111111111111111"));
    // The sales list never shows them.
    r = run({QStringLiteral("sales"), QStringLiteral("--db"), folder, QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_FALSE(r.out.contains(QStringLiteral("1111")));
}
