/*
 * Runs the program's print, report, invoice and transmit commands as child processes and checks
 * their exit codes, JSON and error text, the PDF files they leave and the certificate numbers they
 * take. The PrintCli fixture builds a database folder with three customers in state OH and three
 * deals, a state matrix row that sends group 1 in OH to the OhContract template, and a pool file
 * holding block 100 to 199 with LastCertificate 0. The tests write their own templates, whose
 * detail section prints a "Sale #id#" marker for each record, so saleIds can read back through
 * pdftotext which records a PDF holds and in what order. PrintCli tests are skipped where
 * pdftotext is missing, and the mount-based parts also where mount namespaces are unavailable. The
 * two transmit tests build their own folder, administrator and SOAP server instead of using the
 * fixture.
 */
#include "server/TransmitFixture.h"
#include "support/FileDamage.h"

#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vk;

namespace {

// Contracts, forms, reports and invoices printed by the real program into PDF files.
struct PrintCli : ::testing::Test {
    // Holds the db folder, the settings file s.ini and every PDF a test writes.
    QTemporaryDir dir;
    QString folder;

    // One run's exit code, stdout and stderr; json() parses stdout, and output that is not a JSON
    // object yields an empty object, in which every lookup finds nothing.
    struct Result {
        int rc;
        QString out;
        QString err;
        QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
    };

    void SetUp() override
    {
        // A skip in SetUp skips the whole test body as well.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        folder = dir.filePath(QStringLiteral("db"));
        ASSERT_TRUE(QDir().mkpath(folder));
        // Fills the folder made just above with the database files; the pool file is created
        // separately below with its own schema.
        createDatabaseFiles(folder);
        Database db(dbfile::path(folder, DbFile::Sales));
        // All three buyers are in OH, the state the matrix row below covers; each deal's Buyer ID
        // equals its own ID, so sale n belongs to customer n.
        db.exec(QStringLiteral("INSERT INTO [Customers] ([ID], [Last Name], [State]) VALUES (1, 'Ames', 'OH'), "
                               "(2, 'Baker', 'OH'), (3, 'Cole', 'OH')"));
        // Sales 1 and 2 share batch 5001, and sale 2 alone has CTransID 7001, the batch the cancel
        // invoice asks for; the warranty starts 2025-12-31, 2026-01-01 and 2026-01-31 straddle
        // January 2026 for the report ranges.
        const struct {
            int id;
            int transId;
            int cTransId;
            const char* start;
        } sales[] = {{1, 5001, 0, "2025-12-31"}, {2, 5001, 7001, "2026-01-01"}, {3, 5002, 0, "2026-01-31"}};
        // Every deal is in group 1 with plan G24, model CAMRY, status 0 and an empty certificate,
        // so a contract print has to take a number for it.
        for (const auto& s : sales)
            db.exec(QStringLiteral("INSERT INTO [Deal] ([ID], [Buyer ID], [TransID], [CTransID], [Warranty Start], "
                                   "[GroupID], [Warranty PlanCode], [Warranty Certificate], [Status], [Car_Model]) "
                                   "VALUES (?, ?, ?, ?, ?, 1, 'G24', '', 0, 'CAMRY')"),
                    {s.id, s.id, s.transId, s.cTransId, QDate::fromString(QLatin1String(s.start), Qt::ISODate)});
        // OhContract is the template base name the contract print looks for; the error for a
        // missing template reports it as OHCONTRACT.RPT.
        Database matrix(dbfile::path(folder, DbFile::StateMatrix));
        matrix.exec(QStringLiteral("INSERT INTO [States] ([GroupID], [State], [FileName], [PlanType]) VALUES "
                                   "(1, 'OH', 'OhContract', 0)"));
        // The pool file is created directly at the last schema step, so these runs find the pool
        // already in its own file rather than in the sales database.
        Database pool(dbfile::path(folder, DbFile::Pool), Database::Open::Create);
        schema::create(pool, DbFile::Pool, schema::lastStep());
        pool.exec(QStringLiteral("INSERT INTO [CertificatePool] ([Issued], [Start], [End], [Type]) VALUES "
                                 "('2026-01-05', 100, 199, 'Internet')"));
        // LastCertificate 0 lies below the block, so the first contract printed gets 000100, the
        // block's start.
        pool.exec(QStringLiteral("INSERT INTO [General] ([LastCertificate]) VALUES ('0')"));
    }
    // Writes a template whose heading shows the form's title and the given word, and whose detail
    // section, repeated for each record, prints "Sale #id# last name".
    void writeTemplate(const QString& name, const QString& heading)
    {
        QFile f(QDir(folder).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("<p>[{title}] %1</p><!--detail--><p>Sale #{Deal.ID}# {Customers.Last Name}</p>"
                               "<!--/detail-->")
                    .arg(heading)
                    .toUtf8());
    }
    // Every run uses the fixture's settings file and --today 2026-12-12, a date after all warranty
    // starts in SetUp.
    Result run(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral(VK_CLI), QStringList{QStringLiteral("--settings"), dir.filePath(QStringLiteral("s.ini")),
                                                    QStringLiteral("--today"), QStringLiteral("2026-12-12")} +
                                            args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    // Prints one form for one sale into pdf, always asking for JSON; more is appended after
    // --format json.
    Result print(const QString& form, int sale, const QString& pdf, const QStringList& more = {})
    {
        return run(QStringList{QStringLiteral("print"), QStringLiteral("--db"), folder, QStringLiteral("--sale"),
                               QString::number(sale), QStringLiteral("--form"), form, QStringLiteral("--pdf"), pdf,
                               QStringLiteral("--format"), QStringLiteral("json")} +
                   more);
    }
    // cleanPath gives the same spelling of the path the program prints in its JSON, so whole
    // output strings can be compared exactly.
    QString pdf(const char* name) const { return QDir::cleanPath(dir.filePath(QLatin1String(name))); }
    // Static so the transmit tests, which have no fixture, can use it too; the "-" argument sends
    // the text to stdout.
    static QString pdfText(const QString& file)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // Returns the number inside each "Sale #n#" marker in page order; a sale printed in two copies
    // appears twice.
    static QStringList saleIds(const QString& file)
    {
        QStringList ids;
        auto it = QRegularExpression(QStringLiteral("Sale #(\\d+)#")).globalMatch(pdfText(file));
        while (it.hasNext())
            ids << it.next().captured(1);
        return ids;
    }
};

} // namespace

TEST_F(PrintCli, AContractTakesItsCertificateOnceAndIsFinalized)
{
    // No template: refused before a certificate is taken.
    Result r = print(QStringLiteral("contract"), 3, pdf("c.pdf"));
    // No template yet: the contract is refused before any number is taken.
    EXPECT_EQ(r.rc, 1);
    // The missing template is named in upper case with .RPT, yet the file written next as
    // OhContract.rpt is found.
    EXPECT_TRUE(r.err.contains(QStringLiteral("OHCONTRACT.RPT"))) << r.err.toStdString();
    // Refused before any PDF is written.
    EXPECT_FALSE(QFileInfo::exists(pdf("c.pdf")));

    writeTemplate(QStringLiteral("OhContract.rpt"), QStringLiteral("CONTRACT"));
    r = print(QStringLiteral("contract"), 3, pdf("c.pdf"));
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    // Every file written: the print and its archive copy in the database folder.
    const QString archive = QDir::cleanPath(QDir(folder).filePath(QStringLiteral("Contracts/000100-3.pdf")));
    // Key order is fixed: sale, form, pdf, certificate, pages, finalized, files; the archive copy
    // is named by certificate, then sale, as in 000100-3.pdf.
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("{\"sale\":3,\"form\":\"contract\",\"pdf\":\"%1\",\"certificate\":"
                                              "\"000100\",\"pages\":1,\"finalized\":true,\"files\":[\"%1\",\"%2\"]}")
                                   .arg(pdf("c.pdf"), archive));
    EXPECT_TRUE(pdfText(pdf("c.pdf")).contains(QStringLiteral("Sale #3# Cole")));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Contracts/000100-3.pdf"))));

    // A reprint keeps the number; two copies are two sets of pages in the one file.
    r = print(QStringLiteral("contract"), 3, pdf("c2.pdf"), {QStringLiteral("--copies"), QStringLiteral("2")});
    // A reprint of sale 3 into a second file with two copies.
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.json()[QStringLiteral("certificate")].toString(), QStringLiteral("000100"));
    // pages counts one copy; the two copies show up as two markers for sale 3.
    EXPECT_EQ(r.json()[QStringLiteral("pages")].toInt(), 1);
    EXPECT_EQ(saleIds(pdf("c2.pdf")), (QStringList{"3", "3"}));
    // The next sale gets the next number.
    r = print(QStringLiteral("contract"), 1, pdf("c3.pdf"));
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.json()[QStringLiteral("certificate")].toString(), QStringLiteral("000101"));
    // Contracts holds one archive per contract, sorted by name; the reprint added none.
    EXPECT_EQ(QDir(QDir(folder).filePath(QStringLiteral("Contracts"))).entryList(QDir::Files, QDir::Name),
              (QStringList{"000100-3.pdf", "000101-1.pdf"}));
}

TEST_F(PrintCli, ADealerFormNeedsItsTemplateAndTakesNoCertificate)
{
    // The finance form looks for fincont.rpt; the file is then written as FINCONT.RPT and found.
    Result r = print(QStringLiteral("finance"), 2, pdf("f.pdf"));
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("fincont.rpt"))) << r.err.toStdString();
    writeTemplate(QStringLiteral("FINCONT.RPT"), QStringLiteral("FINANCE"));
    r = print(QStringLiteral("finance"), 2, pdf("f.pdf"));
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    // A dealer form reports an empty certificate and is not finalized.
    EXPECT_EQ(r.json()[QStringLiteral("certificate")].toString(), QStringLiteral(""));
    EXPECT_FALSE(r.json()[QStringLiteral("finalized")].toBool());
    const QString text = pdfText(pdf("f.pdf"));
    // {title} is filled with Finance Contract.
    EXPECT_TRUE(text.contains(QStringLiteral("[Finance Contract] FINANCE")));
    EXPECT_EQ(saleIds(pdf("f.pdf")), QStringList{"2"});
    // No archive copy for a dealer form: the print itself is the only file.
    EXPECT_EQ(r.json()[QStringLiteral("files")].toArray(), QJsonArray{pdf("f.pdf")});
    // An unknown form name is a usage error, exit code 2.
    EXPECT_EQ(run({QStringLiteral("print"), QStringLiteral("--db"), folder, QStringLiteral("--sale"),
                   QStringLiteral("2"), QStringLiteral("--form"), QStringLiteral("menu"), QStringLiteral("--pdf"),
                   pdf("x.pdf")})
                  .rc,
              2);
}

TEST_F(PrintCli, TheEditorsRefusalsComeBeforeAnyNumberIsTaken)
{
    // Both templates exist, so every refusal below comes from the sale's data and not from a
    // missing file.
    writeTemplate(QStringLiteral("OhContract.rpt"), QStringLiteral("CONTRACT"));
    writeTemplate(QStringLiteral("FINCONT.RPT"), QStringLiteral("FINANCE"));
    {
        Database db(dbfile::path(folder, DbFile::Sales));
        // Customer 9 has an empty state.
        db.exec(QStringLiteral("INSERT INTO [Customers] ([ID], [Last Name], [State]) VALUES (9, 'Dunn', '')"));
        // 4: the plan's coverage ended before the sale; 5: no model; 6: a buyer without a state.
        db.exec(QStringLiteral("INSERT INTO [Deal] ([ID], [Buyer ID], [GroupID], [Warranty PlanCode], "
                               "[Warranty Certificate], [Status], [Car_Model], [Warranty Expiration]) VALUES "
                               "(4, 1, 1, 'G24', '', 0, 'CAMRY', '2026-06-30'), (5, 1, 1, 'G24', '', 0, '', NULL), "
                               "(6, 9, 1, 'G24', '', 0, 'OTHER', NULL), (7, 9, 1, 'G24', '', 0, 'CAMRY', NULL)"));
    }
    const QString expired = QStringLiteral(
        "The selected warranty does not provide any extended coverage because of the age of the vehicle!");
    const QString model = QStringLiteral("Please enter the model name for this vehicle!");
    const QString noState = QStringLiteral(
        "Before printing a contract you must have a customer with a valid State associated with the sale record!");
    // message refers to the local strings above, which outlive the loop.
    const struct {
        int sale;
        const char* form;
        const QString& message;
    } refused[] = {{4, "contract", expired}, {4, "finance", expired}, {5, "contract", model},
                   {6, "finance", model},    {7, "contract", noState}};
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.form) + " of sale " + std::to_string(c.sale));
        const QString out = pdf("refused.pdf");
        // Each refusal: exit 1, its message on stderr, a null pdf, no certificate and no file
        // written.
        const Result r = print(QLatin1String(c.form), c.sale, out);
        EXPECT_EQ(r.rc, 1);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_TRUE(r.json()[QStringLiteral("pdf")].isNull());
        EXPECT_EQ(r.json()[QStringLiteral("certificate")].toString(), QString());
        EXPECT_FALSE(QFileInfo::exists(out));
    }
    // No number went: the first contract printed gets the pool's first.
    Result r = print(QStringLiteral("contract"), 1, pdf("c.pdf"));
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    // 000100 here shows that none of the refused prints took a number.
    EXPECT_EQ(r.json()[QStringLiteral("certificate")].toString(), QStringLiteral("000100"));
    // A dealer form needs no buyer's state.
    r = print(QStringLiteral("finance"), 7, pdf("f.pdf"));
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    // Sale 7's buyer has no state, yet the finance form prints it.
    EXPECT_EQ(saleIds(pdf("f.pdf")), QStringList{"7"});
}

TEST_F(PrintCli, ADamagedStateMatrixOrPoolStopsThePrintWithItsReason)
{
    // The contract template exists, so only the damaged file can stop the print.
    writeTemplate(QStringLiteral("OhContract.rpt"), QStringLiteral("CONTRACT"));
    // Each file paired with the table damageFile damages in it.
    const struct {
        DbFile file;
        const char* table;
    } files[] = {{DbFile::StateMatrix, "States"}, {DbFile::Pool, "CertificatePool"}};
    for (const auto& f : files) {
        const QString path = dbfile::path(folder, f.file);
        const QString good = path + QStringLiteral(".good");
        // A good copy beside each file restores it before every damage case.
        ASSERT_TRUE(QFile::copy(path, good));
        for (const test::DamageCase& c : test::damageCases()) {
            const QString name = QFileInfo(path).fileName();
            SCOPED_TRACE(name.toStdString() + ", " + c.name);
            // QFile::copy does not overwrite, so the damaged file is removed first.
            QFile::remove(path);
            ASSERT_TRUE(QFile::copy(good, path));
            ASSERT_TRUE(test::damageFile(path, c.damage, QLatin1String(f.table)));
            const QString out = pdf("damaged.pdf");
            Result r = print(QStringLiteral("contract"), 3, out);
            EXPECT_EQ(r.rc, 1);
            // The reason names the damaged file, both on stderr and in the JSON error.
            EXPECT_TRUE(r.err.contains(name)) << r.err.toStdString();
            EXPECT_TRUE(r.json()[QStringLiteral("error")].toString().contains(name)) << r.out.toStdString();
            EXPECT_TRUE(r.json()[QStringLiteral("pdf")].isNull());
            // Whatever the certificate field holds must read as 0 through text::val, so no number
            // was taken.
            EXPECT_EQ(text::val(r.json()[QStringLiteral("certificate")].toString()), 0);
            EXPECT_FALSE(r.json()[QStringLiteral("finalized")].toBool());
            EXPECT_FALSE(QFileInfo::exists(out));
            // Without --format json the reason goes to standard error all the same.
            r = run({QStringLiteral("print"), QStringLiteral("--db"), folder, QStringLiteral("--sale"),
                     QStringLiteral("3"), QStringLiteral("--form"), QStringLiteral("contract"), QStringLiteral("--pdf"),
                     out});
            EXPECT_EQ(r.rc, 1);
            EXPECT_TRUE(r.err.contains(name)) << r.err.toStdString();
        }
        // Removing the last damaged file and renaming the good copy back leaves the file whole and
        // no .good copy behind.
        QFile::remove(path);
        ASSERT_TRUE(QFile::rename(good, path));
    }
    // Whole files again: the contract prints with the pool's first number.
    const Result r = print(QStringLiteral("contract"), 3, pdf("c.pdf"));
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    // The pool's first number shows that none of the damaged runs used one.
    EXPECT_EQ(r.json()[QStringLiteral("certificate")].toString(), QStringLiteral("000100"));
}

TEST_F(PrintCli, AFullDiskStopsThePrintBeforeANumberIsUsed)
{
    if (!test::canMount())
        GTEST_SKIP() << "no mount namespaces here (unshare -m)";
    writeTemplate(QStringLiteral("OhContract.rpt"), QStringLiteral("CONTRACT"));
    // Total bytes of the folder's files, the base for the size passed to the full-disk mount.
    qint64 size = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files))
        size += f.size();
    const QString out = pdf("full.pdf");
    const QString cli = QStringLiteral(VK_CLI);
    const QString settings = dir.filePath(QStringLiteral("s.ini"));
    // The number is stored when the contract prints: a sale that has none yet.
    Database(dbfile::path(folder, DbFile::Sales))
        .exec(QStringLiteral("UPDATE [Deal] SET [Warranty Certificate] = 'N/A' WHERE [ID] = 3"));
    // After the print, still on the full disk: the pool's next number and mark.
    const QString after = QStringLiteral("\"$1\" --settings '%1' pool --db '%2' --format json").arg(settings, folder);
    // fullDiskMount gets size / 1024 + 256 (files of 300000 bytes give 292 + 256 = 548); the print
    // runs on that mount, then the pool command in after, which calls the program as "$1", and
    // their JSON arrives as two lines.
    const test::Mounted r = test::runMounted(
        test::fullDiskMount(folder, static_cast<int>(size / 1024) + 256), cli,
        {QStringLiteral("--settings"), settings, QStringLiteral("--today"), QStringLiteral("2026-12-12"),
         QStringLiteral("print"), QStringLiteral("--db"), folder, QStringLiteral("--sale"), QStringLiteral("3"),
         QStringLiteral("--form"), QStringLiteral("contract"), QStringLiteral("--pdf"), out, QStringLiteral("--format"),
         QStringLiteral("json")},
        after);
    // The print fails with exit 1 and says the disk is full.
    EXPECT_EQ(r.rc, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("disk is full"))) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << r.out.toStdString();
    // First line: the print's JSON, with no PDF and not finalized.
    const QJsonObject printed = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    EXPECT_TRUE(printed[QStringLiteral("error")].toString().contains(QStringLiteral("disk is full")));
    EXPECT_TRUE(printed[QStringLiteral("pdf")].isNull());
    EXPECT_FALSE(printed[QStringLiteral("finalized")].toBool());
    // No number went: the pool's next is still its first, its mark untouched.
    const QJsonObject pool = QJsonDocument::fromJson(lines[1].toUtf8()).object();
    EXPECT_EQ(pool[QStringLiteral("next")].toString(), QStringLiteral("000100")) << lines[1].toStdString();
    EXPECT_EQ(pool[QStringLiteral("high_water")].toInt(), 0);
    // The sale keeps N/A, the certificate it had before the print.
    EXPECT_EQ(printed[QStringLiteral("certificate")].toString(), QStringLiteral("N/A"));
    // No PDF file is left at the requested path.
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(PrintCli, CopiesAreBoundedAsThePrintWindowsBoxAndAFailedWriteLeavesNoPartialPdf)
{
    writeTemplate(QStringLiteral("OhContract.rpt"), QStringLiteral("CONTRACT"));
    // 100 and 100000 lie above the range, 0 below it, and x is no number; each is a usage error
    // that writes nothing.
    for (const char* copies : {"100", "100000", "0", "x"}) {
        SCOPED_TRACE(copies);
        const Result r = print(QStringLiteral("contract"), 3, pdf("many.pdf"), {QStringLiteral("--copies"),
                                                                               QLatin1String(copies)});
        EXPECT_EQ(r.rc, 2);
        EXPECT_TRUE(r.err.contains(QStringLiteral("--copies takes a number from 1 to 99"))) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(pdf("many.pdf")));
    }
    Result r =
        print(QStringLiteral("contract"), 3, pdf("many.pdf"), {QStringLiteral("--copies"), QStringLiteral("99")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(saleIds(pdf("many.pdf")).size(), 99);
    EXPECT_EQ(r.json()[QStringLiteral("certificate")].toString(), QStringLiteral("000100"));

    // Only the disk part below is skipped where mounts are unavailable; the checks above have
    // already run.
    if (!test::canMount())
        GTEST_SKIP() << "no mount namespaces here (unshare -m)";
    // A PDF that does not fit on its disk: the earlier file stays as it was, and no
    // part of the new one is left under any name.
    const QString disk = dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(disk));
    const QString target = QDir(disk).filePath(QStringLiteral("c.pdf"));
    // The script mounts an 8k tmpfs on small and writes OLD into the target; the program then
    // prints 99 copies there, and the disk's listing and the target's content are echoed
    // afterwards.
    const test::Mounted m = test::runMounted(
        QStringLiteral("mount -t tmpfs -o size=8k tmpfs '%1'\nprintf OLD > '%2'").arg(disk, target),
        QStringLiteral(VK_CLI),
        {QStringLiteral("--settings"), dir.filePath(QStringLiteral("s.ini")), QStringLiteral("print"),
         QStringLiteral("--db"), folder, QStringLiteral("--sale"), QStringLiteral("3"), QStringLiteral("--form"),
         QStringLiteral("contract"), QStringLiteral("--pdf"), target, QStringLiteral("--copies"), QStringLiteral("99")},
        QStringLiteral("echo \"left: $(ls -A '%1' | tr '\\n' ' ')\"\necho \"content: $(cat '%2')\"").arg(disk, target));
    // The write that does not fit fails with exit 1 and names the target file.
    EXPECT_EQ(m.rc, 1) << m.err.toStdString();
    EXPECT_TRUE(m.err.contains(QStringLiteral("c.pdf"))) << m.err.toStdString();
    // Only c.pdf remains on the disk, so no temporary file was left.
    EXPECT_TRUE(m.out.contains(QStringLiteral("left: c.pdf \n"))) << m.out.toStdString();
    // The old content is intact; the failed write did not replace it.
    EXPECT_TRUE(m.out.contains(QStringLiteral("content: OLD\n"))) << m.out.toStdString();
}

TEST_F(PrintCli, AReportRunsOverItsDateRange)
{
    writeTemplate(QStringLiteral("Sales.rep"), QStringLiteral("SALES"));
    // invoice.rep is run as a report too; unlike Sales.rep it ignores the dates.
    writeTemplate(QStringLiteral("invoice.rep"), QStringLiteral("ALL"));
    // Each case gives a name, date options and the sales expected in order; the name matches
    // whatever its case and with or without .rep, and both ends of a range are included:
    // 2026-01-01 to 2026-01-31 takes sale 2 (2026-01-01) and sale 3 (2026-01-31) but not sale 1
    // (2025-12-31).
    const struct {
        const char* name;
        QStringList dates;
        QStringList ids;
    } cases[] = {
        {"SALES", {"--from", "2026-01-01", "--to", "2026-01-31"}, {"2", "3"}},
        {"sales.rep", {"--from", "2026-01-02"}, {"3"}},
        {"Sales", {"--to", "2026-01-01"}, {"1", "2"}},
        {"sales", {}, {"1", "2", "3"}},
        // The invoice report always runs over every sale.
        {"INVOICE.rep", {"--from", "2026-01-02"}, {"1", "2", "3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(QStringList{QStringLiteral("report"), QStringLiteral("--db"), folder,
                                         QLatin1String(c.name), QStringLiteral("--pdf"), pdf("r.pdf"),
                                         QStringLiteral("--format"), QStringLiteral("json")} +
                             c.dates);
        ASSERT_EQ(r.rc, 0) << r.err.toStdString();
        // records equals the number of sales listed, and every report fits on one page.
        EXPECT_EQ(r.json()[QStringLiteral("records")].toInt(), c.ids.size());
        EXPECT_EQ(r.json()[QStringLiteral("pages")].toInt(), 1);
        EXPECT_EQ(saleIds(pdf("r.pdf")), c.ids);
        EXPECT_EQ(r.json()[QStringLiteral("files")].toArray(), QJsonArray{pdf("r.pdf")});
        // The title filled into each report is Velkora Custom Report.
        EXPECT_TRUE(pdfText(pdf("r.pdf")).contains(QStringLiteral("[Velkora Custom Report]")));
    }
    // A report with no template fails with an error in the program's numbered form, on stderr in
    // text mode and at the start of the JSON error.
    const Result missing = run({QStringLiteral("report"), QStringLiteral("--db"), folder, QStringLiteral("none"),
                                QStringLiteral("--pdf"), pdf("n.pdf")});
    EXPECT_EQ(missing.rc, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("Error #  53 was generated by"))) << missing.err.toStdString();
    const Result missingJson = run({QStringLiteral("report"), QStringLiteral("--db"), folder, QStringLiteral("none"),
                                    QStringLiteral("--pdf"), pdf("n.pdf"), QStringLiteral("--format"),
                                    QStringLiteral("json")});
    EXPECT_EQ(missingJson.rc, 1);
    EXPECT_TRUE(missingJson.json()[QStringLiteral("error")].toString().startsWith(QStringLiteral("Error #  53")))
        << missingJson.out.toStdString();
    // The failed report's JSON keeps a pdf member set to null.
    EXPECT_TRUE(missingJson.json()[QStringLiteral("pdf")].isNull());
}

TEST_F(PrintCli, TheInvoiceOfABatch)
{
    // The invoice command reads invoice.rpx.
    writeTemplate(QStringLiteral("invoice.rpx"), QStringLiteral("INVOICE"));
    // Batch 5001 holds sales 1 and 2, by their TransID in SetUp.
    Result r = run({QStringLiteral("invoice"), QStringLiteral("--db"), folder, QStringLiteral("--transid"),
                    QStringLiteral("5001"), QStringLiteral("--pdf"), pdf("i.pdf"), QStringLiteral("--format"),
                    QStringLiteral("json")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    // Exact JSON: transid as a string, then pdf, records, pages and files.
    EXPECT_EQ(r.out.trimmed(),
              QStringLiteral("{\"transid\":\"5001\",\"pdf\":\"%1\",\"records\":2,\"pages\":1,\"files\":[\"%1\"]}")
                  .arg(pdf("i.pdf")));
    EXPECT_EQ(saleIds(pdf("i.pdf")), (QStringList{"1", "2"}));

    // No cancel.rpx: nothing printed.
    r = run({QStringLiteral("invoice"), QStringLiteral("--db"), folder, QStringLiteral("--transid"),
             QStringLiteral("7001"), QStringLiteral("--cancel"), QStringLiteral("--pdf"), pdf("k.pdf"),
             QStringLiteral("--format"), QStringLiteral("json")});
    // Without a cancel.rpx template the cancel invoice of batch 7001 fails before any file is
    // written; the JSON still carries every key, with a null pdf, zero counts, an empty file list
    // and the reason naming the folder.
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("{\"transid\":\"7001\",\"pdf\":null,\"records\":0,\"pages\":0,"
                                              "\"files\":[],\"error\":\"no cancel.rpx in '%1'; nothing was printed\"}")
                                   .arg(folder));
    EXPECT_TRUE(r.err.contains(QStringLiteral("cancel.rpx")));
    EXPECT_FALSE(QFileInfo::exists(pdf("k.pdf")));
}

TEST(PrintCliTransmit, TheTransmissionPrintsTheInvoiceOfItsBatch)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // No fixture: the folder, server and template are built here.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("db"));
    // writeTransmitFolder fills the folder the transmission reads, and FakeAdministrator answers
    // every request the SOAP server receives.
    test::writeTransmitFolder(folder);
    test::FakeAdministrator admin;
    test::SoapTestServer server{[&](const test::SoapTestServer::Request& r, int) { return admin.answer(r); }};
    {
        // The invoice template, named INVOICE.RPX, prints each sale's batch beside its marker.
        QFile f(QDir(folder).filePath(QStringLiteral("INVOICE.RPX")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<p>{title}</p><!--detail--><p>Sale #{Deal.ID}# batch {Deal.TransID}</p><!--/detail-->");
    }
    // Runs the program with this test's settings file and date, returning the exit code and
    // stderr.
    const auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(VK_CLI), QStringList{QStringLiteral("--settings"), dir.filePath(QStringLiteral("s.ini")),
                                                    QStringLiteral("--today"), QStringLiteral("2026-12-12")} +
                                            args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    };
    // The server's host is stored through the program's own settings set command.
    run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Options"), QStringLiteral("Service Host"),
         server.host()});
    const QString pdf = dir.filePath(QStringLiteral("invoice.pdf"));
    // --answer Yes answers the transmission's questions; the invoice of the sent batch goes to
    // pdf.
    const auto [rc, err] = run({QStringLiteral("--answer"), QStringLiteral("Yes"), QStringLiteral("transmit"),
                                QStringLiteral("--db"), folder, QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(rc, 0) << err.toStdString();
    // All three sales of the folder appear, and they are in batch 5001.
    EXPECT_EQ(PrintCli::saleIds(pdf), (QStringList{"1", "2", "3"}));
    EXPECT_TRUE(PrintCli::pdfText(pdf).contains(QStringLiteral("batch 5001")));
}

// Without --pdf the transmission's invoice goes to the printer's PDF place ("Invoice
// Print" 1, no printer): the output names the file, which is there afterwards.
TEST(PrintCliTransmit, TheOutputNamesTheInvoiceFileItWrote)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("db"));
    // Same folder, administrator and server as the test above.
    test::writeTransmitFolder(folder);
    test::FakeAdministrator admin;
    test::SoapTestServer server{[&](const test::SoapTestServer::Request& r, int) { return admin.answer(r); }};
    {
        QFile f(QDir(folder).filePath(QStringLiteral("INVOICE.RPX")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<p>{title}</p><!--detail--><p>Sale #{Deal.ID}# batch {Deal.TransID}</p><!--/detail-->");
    }
    // Returns the exit code, stdout and stderr, since the file's name is read from the JSON.
    const auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(VK_CLI), QStringList{QStringLiteral("--settings"), dir.filePath(QStringLiteral("s.ini")),
                                                    QStringLiteral("--today"), QStringLiteral("2026-12-12")} +
                                            args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::tuple{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                          QString::fromUtf8(p.readAllStandardError())};
    };
    run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Options"), QStringLiteral("Service Host"),
         server.host()});
    // No --pdf: the invoice goes where the settings send it, and the JSON names the file.
    const auto [rc, out, err] = run({QStringLiteral("--answer"), QStringLiteral("Yes"), QStringLiteral("transmit"),
                                     QStringLiteral("--db"), folder, QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(rc, 0) << err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
    // The keys as before, the files last.
    EXPECT_EQ(o.keys().size(), 5) << out.toStdString();
    EXPECT_TRUE(out.trimmed().startsWith(QStringLiteral("{\"transid\":\"5001\",\"sent\":"))) << out.toStdString();
    const QJsonArray files = o[QStringLiteral("files")].toArray();
    ASSERT_EQ(files.size(), 1) << out.toStdString();
    const QString file = files[0].toString();
    EXPECT_TRUE(out.trimmed().endsWith(QStringLiteral("\"files\":[\"%1\"]}").arg(file))) << out.toStdString();
    // The file lies in the Printed folder under the database folder.
    EXPECT_EQ(QFileInfo(file).absolutePath(), QDir::cleanPath(QDir(folder).filePath(QStringLiteral("Printed"))));
    ASSERT_TRUE(QFileInfo::exists(file));
    // The written file holds all three sales of the batch.
    EXPECT_EQ(PrintCli::saleIds(file), (QStringList{"1", "2", "3"}));
}
