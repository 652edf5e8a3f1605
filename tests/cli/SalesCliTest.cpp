/*
 * Runs the sales commands of the command-line program as a child process against a fresh database
 * folder, and checks the exit code, standard output (text or JSON), standard error and the rows
 * left behind. The SalesCli fixture creates the database files in a temporary directory and keeps
 * its own connection to the sales file. Tests use that connection to seed rows and to read results
 * back. Every run gets a settings file inside the same directory, so settings a test writes stay
 * with that test. As these tests use them, exit 0 means the command was done, 1 a refusal or
 * error, and 2 a status word the program does not know.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "sales/DamagedFile.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vk;

namespace {

// Outcome of one run: the exit code and both streams decoded as UTF-8.
struct CliResult {
    int rc;
    QString out;
    QString err;
    // When standard output is not a JSON object (text format, empty output) this returns an empty
    // object, so later lookups read as 0 or an empty string.
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

// The sales commands through the real program, as scripts and support use them.
struct SalesCli : ::testing::Test {
    // Holds the database folder, settings.ini and any message logs; all of it is removed with the
    // fixture.
    QTemporaryDir dir;
    QString folder;
    // The test's own connection to the sales file, kept open beside the program's; a test resets
    // it when the folder must be moved.
    std::unique_ptr<Database> db;

    void SetUp() override
    {
        // createDatabaseFiles fills this folder before the connection opens the sales file inside
        // it.
        folder = dir.filePath(QStringLiteral("db"));
        createDatabaseFiles(folder);
        db = std::make_unique<Database>(dbfile::path(folder, DbFile::Sales));
        // The quote is doubled for SQL. The tests rely on this customer being ID 1: "Buyer ID=1"
        // is expected to bring in O'BRIEN, and "Buyer ID=99" to be refused.
        db->exec(QStringLiteral("INSERT INTO [Customers] ([Last Name], [First Name]) VALUES ('O''BRIEN', 'PAT')"));
    }
    // Prepends "--settings" and the file path to the given arguments, so they come first as global
    // options, then waits for the program and collects its results.
    CliResult run(QStringList args)
    {
        // The two prepends run in reverse, so the result starts "--settings", path, then the
        // caller's arguments.
        args.prepend(dir.filePath(QStringLiteral("settings.ini")));
        args.prepend(QStringLiteral("--settings"));
        QProcess p;
        p.start(QStringLiteral(VK_CLI), args);
        // A hang fails the test through EXPECT, but the call still returns whatever exit code and
        // output Qt has.
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    // Inserts a Deal row with a fixed warranty start of 2026-11-30 and returns its ID. The tests
    // use status 0 for pending and 1 for finalized; a finalized sale with a non-zero TransID is
    // one already reported. With the default cert of "N/A", the sale has no certificate.
    long long addSale(const char* buyer, int status, long long transId, const char* cert = "N/A")
    {
        db->exec(QStringLiteral("INSERT INTO [Deal] ([Buyer Last Name], [Status], [TransID], [Warranty Certificate], "
                                "[Warranty Start]) VALUES (?, ?, ?, ?, '2026-11-30')"),
                 {QString::fromUtf8(buyer), status, transId, QString::fromUtf8(cert)});
        return db->lastInsertId();
    }
    // Reads one column of one sale. The field name is spliced into the brackets, so it must be a
    // plain column name. When the row is gone the result is an invalid QVariant, which the delete
    // checks use.
    QVariant stored(long long id, const char* field)
    {
        return db->scalar(QStringLiteral("SELECT [%1] FROM [Deal] WHERE [ID] = ?").arg(QLatin1String(field)), {id});
    }
    // The "--db folder --sale id" options every sale subcommand takes; callers put them after the
    // subcommand.
    QStringList saleFlag(long long id) { return {QStringLiteral("--db"), folder, QStringLiteral("--sale"), QString::number(id)}; }
};

} // namespace

// Three sales, one in each list state: pending (status 0), reported (status 1, TransID 5001) and
// finalized (status 1, TransID 0).
TEST_F(SalesCli, ListsWhatTheWindowListsInItsOrder)
{
    const long long obrien = addSale("O'BRIEN", 0, 0);
    const long long sent = addSale("SMITH", 1, 5001, "1002");
    const long long final = addSale("OBERG", 1, 0, "1003");

    // The expected prefix pins the key order and the first row's values, so with no filter
    // O'BRIEN's sale must come first.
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
    // The second row must carry exactly 13 keys.
    EXPECT_EQ(sales[1].toObject().size(), 13);
    EXPECT_EQ(sales[1].toObject()[QStringLiteral("TransID")].toInteger(), 5001);

    // Each filter is paired with the IDs it must give, in order. Lowercase "o'b" must still find
    // O'BRIEN; "O*" finds both names that start with O but not SMITH. "reported" takes only the
    // finalized sale with a TransID; "finalized" takes the one without. "--rep 0" must keep all
    // three.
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
        // The base list command plus the case's filter, joined into one argument list.
        r = run(QStringList{QStringLiteral("sales"), QStringLiteral("--db"), folder, QStringLiteral("--format"),
                            QStringLiteral("json")} +
                c.args);
        ASSERT_EQ(r.rc, 0) << r.err.toStdString();
        std::vector<long long> ids;
        for (const QJsonValue& v : r.json()[QStringLiteral("sales")].toArray())
            ids.push_back(v.toObject()[QStringLiteral("ID")].toInteger());
        EXPECT_EQ(ids, c.ids) << c.args.join(QLatin1Char(' ')).toStdString();
        // "count" must agree with the rows actually returned, including 0 for the empty
        // "cancelled" case.
        EXPECT_EQ(r.json()[QStringLiteral("count")].toInt(), static_cast<int>(c.ids.size()));
    }
    // An unknown status word is an argument error, exit 2, kept apart from the refusal code 1.
    r = run({QStringLiteral("sales"), QStringLiteral("--db"), folder, QStringLiteral("--status"), QStringLiteral("done")});
    EXPECT_EQ(r.rc, 2);
}

TEST_F(SalesCli, NewShowAndSetGoThroughTheEditorsRules)
{
    // --today is a global option placed before the subcommand, so the new sale is made as of
    // 2026-12-20. With JSON, "sale new" prints nothing but the new ID.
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
    // TransID is not a field a clerk may set; the refusal leaves it at 0.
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
    // The printed sale starts with ID and then Status.
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("{\"ID\":%1,\"Status\":0,").arg(id)));

    // There is no customer 99, so the buyer change is refused and Buyer ID keeps 1.
    r = run(QStringList{QStringLiteral("sale"), QStringLiteral("set")} + saleFlag(id) +
            QStringList{QStringLiteral("Buyer ID=99")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(stored(id, "Buyer ID").toInt(), 1);

    // The command line decodes no VIN: a sale with one is changed without a word about the decoder.
    r = run(QStringList{QStringLiteral("sale"), QStringLiteral("set")} + saleFlag(id) +
            QStringList{QStringLiteral("Car_VIN=1HGCM82633A004352")});
    // Set a VIN once, then change an unrelated field on the same sale.
    ASSERT_EQ(r.rc, 0);
    r = run(QStringList{QStringLiteral("sale"), QStringLiteral("set")} + saleFlag(id) +
            QStringList{QStringLiteral("Car_Miles=100")});
    EXPECT_EQ(r.rc, 0);
    // No warning on standard error, and the make set earlier is left as FORD.
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_EQ(stored(id, "Car_Make").toString(), QStringLiteral("FORD"));
}

TEST_F(SalesCli, AReportedSaleRefusesChangesWithTheEditorsReason)
{
    // A finalized sale with a TransID counts as already reported.
    const long long id = addSale("SENT", 1, 4242, "1001");
    // --messages makes the program write each message box as one JSON line to this file.
    const QString log = dir.filePath(QStringLiteral("boxes.jsonl"));
    const CliResult r = run(QStringList{QStringLiteral("--messages"), log, QStringLiteral("sale"), QStringLiteral("set")} +
                      saleFlag(id) + QStringList{QStringLiteral("Car_Make=FORD")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(stored(id, "Car_Make").isNull());
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The first line of the log is the refusal box, with "text" and "kind".
    const QJsonObject box = QJsonDocument::fromJson(f.readLine()).object();
    EXPECT_EQ(box[QStringLiteral("text")].toString(),
              QStringLiteral("This record cannot be changed because it has already been transmitted to the Host!"));
    EXPECT_EQ(box[QStringLiteral("kind")].toString(), QStringLiteral("message"));
    // With --format json the refusal is an object with its "error".
    const CliResult j = run(QStringList{QStringLiteral("sale"), QStringLiteral("set")} + saleFlag(id) +
                            QStringList{QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("Car_Make=FORD")});
    EXPECT_EQ(j.rc, 1);
    EXPECT_EQ(j.out.trimmed(), QStringLiteral("{\"ID\":%1,\"error\":\"This record cannot be changed because it has "
                                              "already been transmitted to the Host!\"}")
                                   .arg(id));
}

TEST_F(SalesCli, FinalizePendingAndDeleteKeepTheListsRules)
{
    const long long noCert = addSale("A", 0, 0);
    const long long withCert = addSale("B", 0, 0, "100200");
    const long long sent = addSale("C", 1, 77, "100201");
    // "extra" goes before "sale" because --answer is a global option; every call asks for JSON.
    auto cmd = [&](const char* sub, long long id, QStringList extra = {}) {
        return run(extra + QStringList{QStringLiteral("sale"), QString::fromLatin1(sub)} + saleFlag(id) +
                   QStringList{QStringLiteral("--format"), QStringLiteral("json")});
    };
    // Finalizing without a certificate is refused. The JSON output still reports the sale with
    // Status 0.
    CliResult r = cmd("finalize", noCert);
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("A Warranty Cannot Be Finalized Without A Certificate#!")));
    EXPECT_EQ(r.json()[QStringLiteral("Status")].toInt(), 0);

    // With a certificate, finalize prints only ID and the new Status, and "pending" takes it back
    // to 0.
    r = cmd("finalize", withCert);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("{\"ID\":%1,\"Status\":1}").arg(withCert));
    r = cmd("pending", withCert);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(stored(withCert, "Status").toInt(), 0);

    // A reported sale can be neither made pending nor deleted; even an answer of Yes to the delete
    // question is refused with the transmitted reason.
    r = cmd("pending", sent);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(stored(sent, "Status").toInt(), 1);
    r = cmd("delete", sent, {QStringLiteral("--answer"), QStringLiteral("Yes")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("already been transmitted to the Host!")));
    EXPECT_TRUE(stored(sent, "ID").isValid());

    // Without --answer the delete confirmation gets No: exit 1, and the row stays.
    r = cmd("delete", noCert);  // nobody answers: No
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(stored(noCert, "ID").isValid());
    r = cmd("delete", noCert, {QStringLiteral("--answer"), QStringLiteral("Yes")});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("{\"ID\":%1,\"deleted\":true}").arg(noCert));
    // stored returns an invalid value once the row is gone.
    EXPECT_FALSE(stored(noCert, "ID").isValid());
    // An ID with no row gets its own message.
    r = cmd("finalize", 999);
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("There is no sale with ID 999.")));
}

TEST_F(SalesCli, PaymentNumbersAreMaskedUnlessRevealed)
{
    const long long id = addSale("PAYER", 0, 0);
    {
        // The payment row lives in the separate Finance file. The scope closes this connection
        // before the program runs.
        Database fin(dbfile::path(folder, DbFile::Finance));
        fin.exec(QStringLiteral("INSERT INTO [Finance] ([DealID], [PmtMethod], [Card#], [Routing#], [ChkAcct#]) VALUES "
                                "(?, 'CREDIT', '4111111111111111', '021000021', '123456789')"),
                 {id});
    }
    CliResult r = run(QStringList{QStringLiteral("sale"), QStringLiteral("show")} + saleFlag(id) +
                QStringList{QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.rc, 0);
    QJsonObject fin = r.json()[QStringLiteral("Finance")].toObject();
    // Masking keeps the length and the last four digits: 16 digits become 12 asterisks and 4
    // digits, and 9 digits become 5 asterisks and 4 digits.
    EXPECT_EQ(fin[QStringLiteral("Card#")].toString(), QStringLiteral("************1111"));
    EXPECT_EQ(fin[QStringLiteral("Routing#")].toString(), QStringLiteral("*****0021"));
    EXPECT_EQ(fin[QStringLiteral("ChkAcct#")].toString(), QStringLiteral("*****6789"));
    EXPECT_FALSE(r.out.contains(QStringLiteral("4111111111111111")));
    // --reveal, and only it, prints the numbers in full.
    r = run(QStringList{QStringLiteral("sale"), QStringLiteral("show")} + saleFlag(id) +
            QStringList{QStringLiteral("--reveal"), QStringLiteral("--format"), QStringLiteral("json")});
    fin = r.json()[QStringLiteral("Finance")].toObject();
    EXPECT_EQ(fin[QStringLiteral("Card#")].toString(), QStringLiteral("4111111111111111"));
    // The sales list never shows them.
    r = run({QStringLiteral("sales"), QStringLiteral("--db"), folder, QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_FALSE(r.out.contains(QStringLiteral("1111")));
}

namespace {

// Every field of a stored sale, to see that a refused command changed none of them.
QVariantList wholeSale(Database& db, long long id)
{
    QVariantList out;
    const auto rows = db.rows(QStringLiteral("SELECT * FROM [Deal] WHERE [ID] = ?"), {id});
    if (!rows.empty())
        for (int i = 0; i < rows[0].count(); ++i)
            out << rows[0].value(i);
    return out;
}

// The keys of a JSON object, sorted.
QStringList keysOf(const QString& json)
{
    // Sorted so that two objects compare by their key sets, not by print order.
    QStringList keys = QJsonDocument::fromJson(json.toUtf8()).object().keys();
    keys.sort();
    return keys;
}

// Sorts a copy, leaving the caller's list as it was.
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

} // namespace

TEST_F(SalesCli, SetRefusesWhatTheEditorsControlsCannotGive)
{
    const long long id = addSale("SMITH", 0, 0);
    // Non-null starting values, so any refused assignment that got stored would show as a change
    // in wholeSale.
    db->exec(QStringLiteral("UPDATE [Deal] SET [Car_Year] = 2019, [Car_Miles] = 45000, [CIN] = 'ABC' WHERE [ID] = ?"), {id});
    // Each is refused with its reason on standard error, exit 1, and nothing of the
    // command is stored (the first assignment of each is a good one).
    const struct {
        const char* assignment;
        const char* reason;
    } refused[] = {
        // The size counts the text as stored: in capitals "ß" is "SS".
        {"CIN=ßßßßßßßßßß", "CIN takes at most 10 characters; 'ßßßßßßßßßß' is 20 characters in capitals."},
        {"CIN=ABCDEFGHIJK", "CIN takes at most 10 characters."},
        {"Car_VIN=1HGCM82633A00435ß", "Car_VIN takes at most 17 characters;"},
        {"Car_Year=2.5", "Car_Year takes a whole number, not '2.5'."},
        {"Car_Year=10000", "Car_Year takes a whole year from 0 to 9999, not '10000'."},
        {"Car_Year=-1", "Car_Year takes a whole year from 0 to 9999, not '-1'."},
        {"Status=7", "Status takes 0 (Pending) or 1 (Finalized), not '7'."},
        {"Status=", "Status takes 0 (Pending) or 1 (Finalized), not a blank."},
        {"Car_CT=4", "Car_CT takes a list index from 0 to 3"},
        {"Car_Drive=-1", "Car_Drive takes a list index from 0 to 2"},
        {"Car_Miles=1e308", "Car_Miles takes miles from 0 to 9999999999, not '1e308'."},
        {"Car_Miles=10000000000", "Car_Miles takes miles from 0 to 9999999999"},
        {"Car_Miles=-5", "Car_Miles takes miles from 0 to 9999999999, not '-5'."},
        {"Warranty Start=1799-12-31", "Warranty Start takes a date from 01/01/1800 to 12/31/9989, not '1799-12-31'."},
        // A term from that day would expire past the calendar's end.
        {"Warranty Start=9999-12-31", "Warranty Start takes a date from 01/01/1800 to 12/31/9989, not '9999-12-31'."},
        {"Warranty Expiration=1/1/1700", "Warranty Expiration takes a date from 01/01/1800 to 12/31/9999"},
    };
    // One snapshot for every refused case, since a refusal must store nothing.
    const QVariantList before = wholeSale(*db, id);
    for (const auto& c : refused) {
        // Each command pairs a valid Car_Make=FORD with the bad assignment, so a partial save
        // would show up as a changed make. "--" lets values like "-1" and "-5" through as
        // assignments.
        const CliResult r = run(QStringList{QStringLiteral("sale"), QStringLiteral("set")} + saleFlag(id) +
                                QStringList{QStringLiteral("--"), QStringLiteral("Car_Make=FORD"),
                                            QString::fromUtf8(c.assignment)});
        EXPECT_EQ(r.rc, 1) << c.assignment;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.reason))) << c.assignment << ": " << r.err.toStdString();
        EXPECT_EQ(wholeSale(*db, id), before) << c.assignment;
    }

    // What the controls can give is taken, as they give it.
    const struct {
        const char* assignment;
        const char* field;
        QVariant stored;
    } taken[] = {
        {"CIN=ßßßßß", "CIN", QStringLiteral("SSSSSSSSSS")},
        {"Car_Year=1999", "Car_Year", 1999},
        {"Car_Year=", "Car_Year", 0},
        {"Status=1", "Status", 1},
        {"Car_CT=3", "Car_CT", 3},
        {"Car_Miles=9999999999", "Car_Miles", 9999999999LL},
        {"Car_Miles=120000.6", "Car_Miles", 120001},  // whole miles, as when the odometer box is left
        {"Warranty Start=01/01/1800", "Warranty Start", QStringLiteral("1800-01-01")},
        {"Warranty Start=12/31/9989", "Warranty Start", QStringLiteral("9989-12-31")},  // the date box's last day
    };
    for (const auto& c : taken) {
        const CliResult r = run(QStringList{QStringLiteral("sale"), QStringLiteral("set")} + saleFlag(id) +
                                QStringList{QStringLiteral("--"), QString::fromUtf8(c.assignment)});
        EXPECT_EQ(r.rc, 0) << c.assignment << ": " << r.err.toStdString();
        // Compared as strings, so an integer expectation matches however the column returns it.
        EXPECT_EQ(stored(id, c.field).toString(), c.stored.toString()) << c.assignment;
    }
}

TEST_F(SalesCli, AnEditConflictsCautiousAnswerIsNotASave)
{
    // The sale is marked cancelled so that loading it writes a notice to the message log; the test
    // polls for that notice to know the program has read the sale.
    const long long id = addSale("SMITH", 0, 0);
    // A cancelled sale shows its notice as it is loaded: the point at which the
    // command holds the sale as it read it, before it saves.
    db->exec(QStringLiteral("UPDATE [Deal] SET [Cancelled] = -1, [Cancellation Date] = '2026-12-01' WHERE [ID] = ?"), {id});
    // Each run starts from HONDA and 10000 miles, so every conflict begins from the same stored
    // sale.
    auto reset = [&] {
        db->exec(QStringLiteral("UPDATE [Deal] SET [Car_Make] = 'HONDA', [Car_Miles] = 10000 WHERE [ID] = ?"), {id});
    };
    // The keys the command prints when it saves.
    reset();
    // Setting miles to their stored value still saves, and shows which keys a saved sale prints;
    // the JSON conflict case is compared against them.
    CliResult r = run(QStringList{QStringLiteral("sale"), QStringLiteral("set")} + saleFlag(id) +
                      QStringList{QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("Car_Miles=10000")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    const QStringList savedKeys = keysOf(r.out);
    ASSERT_TRUE(savedKeys.contains(QStringLiteral("Car_Make")));

    // Another copy (a second writer, here this test's own connection) changes the sale
    // between the command's load and its save.
    auto conflict = [&](const QStringList& global, const QStringList& options) {
        reset();
        Database other(dbfile::path(folder, DbFile::Sales));
        other.exec(QStringLiteral("BEGIN IMMEDIATE"));
        other.exec(QStringLiteral("UPDATE [Deal] SET [Car_Make] = 'ACURA' WHERE [ID] = ?"), {id});
        const QString log = dir.filePath(QStringLiteral("boxes-%1.jsonl").arg(QDateTime::currentMSecsSinceEpoch()));
        QProcess p;
        p.start(QStringLiteral(VK_CLI),
                QStringList{QStringLiteral("--settings"), dir.filePath(QStringLiteral("settings.ini")),
                            QStringLiteral("--messages"), log} +
                    global + QStringList{QStringLiteral("sale"), QStringLiteral("set")} + saleFlag(id) + options +
                    QStringList{QStringLiteral("Car_Miles=52000")});
        EXPECT_TRUE(p.waitForStarted());
        // The command has read the sale once its notice is in the log; its save then
        // waits for this transaction, which the other copy now commits.
        QDeadlineTimer deadline(60000);
        bool loaded = false;
        // Polls the log until the cancellation notice is in it, the 60-second deadline passes, or
        // the program ends. The 10 ms waitForFinished serves as the pause between polls.
        while (!loaded && !deadline.hasExpired() && p.state() != QProcess::NotRunning) {
            QFile f(log);
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains("This warranty was cancelled on"))
                loaded = true;
            else
                p.waitForFinished(10);
        }
        EXPECT_TRUE(loaded);
        // Committing only after the load means that, by the time the save runs, the stored sale
        // differs from the one the command read.
        other.exec(QStringLiteral("COMMIT"));
        EXPECT_TRUE(p.waitForFinished(60000));
        return CliResult{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                         QString::fromUtf8(p.readAllStandardError())};
    };

    // Nobody answers the conflict box: its cautious answer (No) drops the change.
    r = conflict({}, {});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Sale %1 not saved: changed by another copy").arg(id))) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("Sale %1 saved.").arg(id))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("was changed and saved by another user"))) << "the conflict box was shown";
    EXPECT_EQ(stored(id, "Car_Miles").toInt(), 10000);
    EXPECT_EQ(stored(id, "Car_Make").toString(), QStringLiteral("ACURA"));

    // The same answer given, in JSON: the keys of a save and the error.
    r = conflict({QStringLiteral("--answer"), QStringLiteral("No")}, {QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(keysOf(r.out), sorted(QStringList(savedKeys) << QStringLiteral("error"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.trimmed().endsWith(QStringLiteral(",\"error\":\"not saved: changed by another copy\"}")))
        << r.out.toStdString();
    EXPECT_EQ(r.json()[QStringLiteral("Car_Make")].toString(), QStringLiteral("ACURA")) << "the sale as it is stored";
    EXPECT_EQ(r.json()[QStringLiteral("Car_Miles")].toInt(), 10000);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Sale %1 not saved: changed by another copy").arg(id)));
    EXPECT_EQ(stored(id, "Car_Miles").toInt(), 10000);

    // "Yes" saves over the other copy's version.
    r = conflict({QStringLiteral("--answer"), QStringLiteral("Yes")}, {});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Sale %1 saved.").arg(id)));
    EXPECT_EQ(stored(id, "Car_Miles").toInt(), 52000);
}

TEST_F(SalesCli, ADamagedSalesTableIsAnErrorNotAnEmptyList)
{
    // Enough sales that the table fills most of the file, so every damage hits it.
    db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                            "INSERT INTO [Deal] ([Buyer Last Name], [Car_OtherStuff], [Warranty Certificate]) "
                            "SELECT 'SMITH', printf('%0200d', i), 'N/A' FROM n"));
    // Closes the fixture's connection so the folder can be renamed and copied.
    db.reset();
    const QString clean = dir.filePath(QStringLiteral("clean"));
    ASSERT_TRUE(QDir().rename(folder, clean));
    // Each damage kind is applied to a fresh copy of the clean folder.
    const struct {
        test::lists::Damage damage;
        QStringList filter;  // the customer filter reads the IDs through the name's index
    } cases[] = {
        {test::lists::Damage::ZeroBytes, {}},       {test::lists::Damage::HalfFile, {}},
        {test::lists::Damage::GarbageHeader, {}},   {test::lists::Damage::GarbageRootPage, {}},
        {test::lists::Damage::TextFile, {}},
        {test::lists::Damage::GarbageLastLeaf, {QStringLiteral("--customer"), QStringLiteral("SMITH")}},
    };
    for (const auto& c : cases) {
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString& name : QDir(clean).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(QDir(clean).filePath(name), QDir(folder).filePath(name)));
        // Only the sales file is damaged; the other files are clean copies.
        test::lists::damageFile(dbfile::path(folder, DbFile::Sales), c.damage, QStringLiteral("Deal"));
        const QStringList list = QStringList{QStringLiteral("sales"), QStringLiteral("--db"), folder} + c.filter;
        CliResult r = run(list);
        // A damaged table must end in exit 1 with a reason, not a list that looks empty.
        EXPECT_EQ(r.rc, 1) << test::lists::damageName(c.damage) << ": " << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("The sales list could not be read: "))) << test::lists::damageName(c.damage)
                                                                                          << ": " << r.err.toStdString();
        // The text form must not print a records summary line.
        EXPECT_FALSE(r.out.contains(QStringLiteral("Records ="))) << test::lists::damageName(c.damage);
        r = run(list + QStringList{QStringLiteral("--format"), QStringLiteral("json")});
        EXPECT_EQ(r.rc, 1) << test::lists::damageName(c.damage);
        EXPECT_TRUE(r.json()[QStringLiteral("error")].toString().startsWith(QStringLiteral("The sales list could not be read: ")))
            << test::lists::damageName(c.damage) << ": " << r.out.toStdString();
        // The JSON form carries "error" and no "count".
        EXPECT_FALSE(r.json().contains(QStringLiteral("count"))) << test::lists::damageName(c.damage);
    }
    // The same list undamaged.
    QDir(folder).removeRecursively();
    // The clean folder goes back in place for a last run that must list all 600 sales.
    ASSERT_TRUE(QDir().rename(clean, folder));
    const CliResult r = run({QStringLiteral("sales"), QStringLiteral("--db"), folder, QStringLiteral("--format"),
                             QStringLiteral("json")});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.json()[QStringLiteral("count")].toInt(), 600);
}

// sale set takes only what the Sales Editor, as it is shown for this organization
// and these program options, lets the clerk change; a value equal to the stored one
// is no change. A refusal says why, exits 1 and stores nothing.
TEST_F(SalesCli, SetRefusesWhatTheWindowLocksOrHides)
{
    // One lienholder and one selling dealer, so "Lien ID=1" and "Dealer ID=1" name existing rows.
    // A single Finance Company row holds the organization type, which each case sets.
    db->exec(QStringLiteral("INSERT INTO [Lienholders] ([Name]) VALUES ('FIRST BANK')"));
    db->exec(QStringLiteral("INSERT INTO [Selling Dealers] ([Name]) VALUES ('LOT ONE')"));
    db->exec(QStringLiteral("DELETE FROM [Finance Company]"));
    db->exec(QStringLiteral("INSERT INTO [Finance Company] ([Name], [OrgType]) VALUES ('ORG', '')"));
    Database program(dbfile::path(folder, DbFile::Program));
    // Makes sure an Icons row exists for the per-case option updates.
    if (program.scalar(QStringLiteral("SELECT count(*) FROM [Icons]")).toInt() == 0)
        program.exec(QStringLiteral("INSERT INTO [Icons] DEFAULT VALUES"));
    // A CLASSIC category, which the lowercase "classic" case is expected to match.
    program.exec(QStringLiteral("INSERT INTO [ProgramA] ([Cat], [Code]) VALUES ('CLASSIC', 'CL1')"));
    const struct {
        const char* org;
        const char* icon;  // the program option set for the case, or nullptr
        int groups;
        const char* assignment;
        const char* field;
        bool taken;
        const char* reason;
    } cases[] = {
        {"Lender", nullptr, 0, "Lien ID=1", "Lien ID", false, "no Lienholder for a Lender organization"},
        {"Auction", nullptr, 0, "Lien ID=1", "Lien ID", false, "no Lienholder for a Auction organization"},
        {"Dealer", nullptr, 0, "Dealer ID=1", "Dealer ID", false, "no Selling Dealer for a Dealer organization"},
        {"Lender", nullptr, 0, "Dealer ID=1", "Dealer ID", false, "no Selling Dealer for a Lender organization"},
        {"Lender", nullptr, 0, "Lien ID=0", "Lien ID", true, nullptr},
        {"Dealer", nullptr, 0, "Lien ID=1", "Lien ID", true, nullptr},
        {"Auction", nullptr, 0, "Dealer ID=1", "Dealer ID", true, nullptr},
        {"Other", nullptr, 0, "Dealer ID=1", "Dealer ID", true, nullptr},
        {"", nullptr, 0, "Warranty Certificate=123456", "Warranty Certificate", false, "comes from the certificate pool"},
        {"", nullptr, 0, "Warranty Certificate=N/A", "Warranty Certificate", true, nullptr},
        {"", "Icon5", 0, "Warranty Certificate=123456", "Warranty Certificate", true, nullptr},
        {"", "Icon3", 0, "Car_Turbo=YES", "Car_Turbo", false, "TURBO CHARGER"},
        {"", nullptr, 0, "Car_Turbo=YES", "Car_Turbo", true, nullptr},
        {"", "Icon4", 0, "Car_Diesel=YES", "Car_Diesel", false, "DIESEL ENGINE"},
        {"", nullptr, 0, "Car_Diesel=YES", "Car_Diesel", true, nullptr},
        {"", nullptr, 1, "GroupID=2", "GroupID", false, "only one group"},
        {"", nullptr, 2, "GroupID=2", "GroupID", true, nullptr},
        {"", nullptr, 2, "GroupID=9", "GroupID", false, "a warranty group of the program's list"},
        {"", nullptr, 0, "ClassOverride=-1", "ClassOverride", false, "set Car_Class"},
        {"", nullptr, 0, "Warranty Catagory=classic", "Warranty Catagory", true, nullptr},
        {"", nullptr, 0, "Warranty Catagory=GOLD", "Warranty Catagory", false, "a category of the sale's warranty group"},
        {"", nullptr, 0, "Car_Make=FO\tRD", "Car_Make", false, "without control characters"},
        {"", nullptr, 0, "Car_Model=A\nB", "Car_Model", false, "without control characters"},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.assignment);
        // Options are reset for every case: the org type, the three Icons flags cleared before the
        // chosen one is set, and the group table rebuilt with "groups" rows.
        db->exec(QStringLiteral("UPDATE [Finance Company] SET [OrgType] = ?"), {QString::fromUtf8(c.org)});
        program.exec(QStringLiteral("UPDATE [Icons] SET [Icon3] = 0, [Icon4] = 0, [Icon5] = 0"));
        if (c.icon)
            program.exec(QStringLiteral("UPDATE [Icons] SET [%1] = -1").arg(QLatin1String(c.icon)));
        program.exec(QStringLiteral("DELETE FROM [Warr_Groups]"));
        for (int g = 1; g <= c.groups; ++g)
            program.exec(QStringLiteral("INSERT INTO [Warr_Groups] ([ID], [IsDefault], [Caption]) VALUES (?, 0, ?)"),
                         {g, QStringLiteral("GROUP %1").arg(g)});
        // A new sale for each case, so one case's change cannot affect the next.
        const long long id = addSale("CLERK", 0, 0);
        const QVariant before = stored(id, c.field);
        const CliResult r = run(QStringList{QStringLiteral("sale"), QStringLiteral("set")} + saleFlag(id) +
                                QStringList{QStringLiteral("--format"), QStringLiteral("json"), name});
        if (c.taken) {
            EXPECT_EQ(r.rc, 0) << c.assignment << " (" << c.org << ") " << r.err.toStdString();
            continue;
        }
        EXPECT_EQ(r.rc, 1) << c.assignment << " (" << c.org << ")";
        // A refusal carries its reason both on standard error and in the JSON "error", and leaves
        // the field as it was.
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.reason))) << c.assignment << ": " << r.err.toStdString();
        EXPECT_TRUE(r.json()[QStringLiteral("error")].toString().contains(QString::fromUtf8(c.reason))) << c.assignment;
        EXPECT_EQ(stored(id, c.field), before) << c.assignment;
    }
}

// A class set by hand is a class entered by hand, as the class label's manual entry
// takes it: its number, marked (ClassOverride -1) unless it is 0; a blank answer only
// drops the mark.
TEST_F(SalesCli, AClassSetByHandIsMarkedAsEnteredByHand)
{
    const long long id = addSale("CLASS", 0, 0);
    // The sale starts with class 3, not marked as entered by hand.
    db->exec(QStringLiteral("UPDATE [Deal] SET [Car_Class] = '3', [ClassOverride] = 0 WHERE [ID] = ?"), {id});
    const struct {
        const char* assignment;
        const char* carClass;
        int override;
    } cases[] = {
        {"Car_Class=5", "5", -1}, {"Car_Class= 7 ", "7", -1}, {"Car_Class=", "7", 0},
        {"Car_Class=4", "4", -1}, {"Car_Class=0", "0", 0},    {"Car_Class=X", "0", 0},
    };
    for (const auto& c : cases) {
        const CliResult r = run(QStringList{QStringLiteral("sale"), QStringLiteral("set")} + saleFlag(id) +
                                QStringList{QString::fromUtf8(c.assignment)});
        ASSERT_EQ(r.rc, 0) << c.assignment << ": " << r.err.toStdString();
        EXPECT_EQ(stored(id, "Car_Class").toString(), QString::fromUtf8(c.carClass)) << c.assignment;
        EXPECT_EQ(stored(id, "ClassOverride").toInt(), c.override) << c.assignment;
    }
}

// The list's button turns a pending sale into a finalized one and back; asking for
// the state a sale is already in changes nothing, says so and exits 1.
TEST_F(SalesCli, FinalizeOfAFinalizedSaleAndPendingOfAPendingOneChangeNothing)
{
    // One sale in each state, both with a certificate, so finalizing would otherwise be allowed.
    const long long final = addSale("DONE", 1, 0, "100300");
    const long long pending = addSale("OPEN", 0, 0, "100301");
    const struct {
        const char* sub;
        long long id;
        int status;
        const char* reason;
    } cases[] = {
        {"finalize", final, 1, "is already finalized; nothing changed."},
        {"pending", pending, 0, "is already pending; nothing changed."},
    };
    for (const auto& c : cases) {
        // Each case runs in both output formats.
        for (const bool json : {true, false}) {
            QStringList args = QStringList{QStringLiteral("sale"), QString::fromLatin1(c.sub)} + saleFlag(c.id);
            if (json)
                args << QStringLiteral("--format") << QStringLiteral("json");
            const CliResult r = run(args);
            EXPECT_EQ(r.rc, 1) << c.sub;
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.reason))) << c.sub << ": " << r.err.toStdString();
            EXPECT_EQ(stored(c.id, "Status").toInt(), c.status) << c.sub;
            if (json) {
                // The JSON repeats the ID and the unchanged status, and the error is "Sale <id>"
                // followed by the reason.
                EXPECT_EQ(r.out.trimmed(), QStringLiteral("{\"ID\":%1,\"Status\":%2,\"error\":\"Sale %1 %3\"}")
                                               .arg(c.id)
                                               .arg(c.status)
                                               .arg(QString::fromUtf8(c.reason)))
                    << c.sub;
            } else {
                // In text format a refusal writes only to standard error.
                EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            }
        }
    }
}

// The list's sort through the command line: the certificate by its number, "N/A" as 0.
TEST_F(SalesCli, TheListSortsACertificateByItsNumber)
{
    // The certificates are chosen so that text order ("100" before "9") and number order differ.
    const long long big = addSale("A", 1, 0, "100");
    const long long none = addSale("B", 0, 0, "N/A");
    const long long small = addSale("C", 1, 0, "9");
    // Stores the list's ORDER BY clause in the test's settings file; the next list run picks it
    // up.
    ASSERT_EQ(run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Sales"), QStringLiteral("Sorting"),
                   QStringLiteral(" ORDER BY [Warranty Certificate] Asc")})
                  .rc,
              0);
    // "--status all" so that pending and finalized sales are both listed.
    const CliResult r = run({QStringLiteral("sales"), QStringLiteral("--db"), folder, QStringLiteral("--status"),
                             QStringLiteral("all"), QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    std::vector<long long> ids;
    for (const QJsonValue& v : r.json()[QStringLiteral("sales")].toArray())
        ids.push_back(v.toObject()[QStringLiteral("ID")].toInteger());
    // "N/A" counts as 0 and sorts first, then 9 and 100 by number.
    EXPECT_EQ(ids, (std::vector<long long>{none, small, big}));
}
