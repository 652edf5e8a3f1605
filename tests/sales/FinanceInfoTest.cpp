/*
 * Tests the finance record kept for each sale in the Finance database file. Each test starts from
 * freshly created database files and checks what FinanceInfo stored by reading the Finance table
 * through its own Database connection. The usual order of calls is open(dealId, sellPrice), then
 * the setters, then getPmts to work out the payment, then save. The tests also cover
 * computePayment, how the payment method enables the card and bank boxes, the Enter key order, a
 * failed save answered through the scripted prompter, and a Finance file that is missing.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "sales/FinanceInfo.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QSqlRecord>
#include <gtest/gtest.h>

using namespace vk;
using vk::sales::FinanceInfo;
using test::TestEnv;

namespace {

// Each test gets its own TestEnv and newly created database files, so no record carries over from
// one test to the next.
struct FinanceFixture : ::testing::Test {
    TestEnv env;
    void SetUp() override { createDatabaseFiles(env.dbFolder()); }
    QString financePath() const { return dbfile::path(env.dbFolder(), DbFile::Finance); }
    // Opens a separate connection for each call, so the rows show only what FinanceInfo has
    // written to the file, not what it holds in memory.
    std::vector<QSqlRecord> records(long long dealId)
    {
        Database db(financePath());
        return db.rows(QStringLiteral("SELECT * FROM [Finance] WHERE [DealID] = ?"), {dealId});
    }
    // Counts the rows of every sale, not just one; the first test uses it to show that each sale
    // gets its own row.
    long long recordCount()
    {
        Database db(financePath());
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM [Finance]")).toLongLong();
    }
    // Gives every editable field a value. The bank name contains an apostrophe, which checks that
    // values are passed to SQL safely. A down payment of 500.5 with a term of 12 and a price of
    // 1000 produces the payment checked in the second test.
    void fill(FinanceInfo& f)
    {
        f.setVendor(QStringLiteral("MEPCO"));
        f.setTerm(QStringLiteral("12"));
        f.setPmtMethod(QStringLiteral("DEBIT"));
        f.setCardNo(QStringLiteral("4111111111111111"));
        f.setCardExp(QStringLiteral("12/28"));
        f.setPmtType(QStringLiteral("VISA"));
        f.setBankName(QStringLiteral("O'BRIEN SAVINGS"));
        f.setRoutingNo(QStringLiteral("021000021"));
        f.setCheckingNo(QStringLiteral("000123456789"));
        f.setDownPay(QStringLiteral("500.5"));
    }
};

} // namespace

// Opening a sale that has no record inserts a row that holds only DealID. The getters then return
// empty text for every field, while sellPrice returns the price passed to open.
TEST_F(FinanceFixture, ASaleGetsExactlyOneRecordWithOnlyItsId)
{
    FinanceInfo first(*env.ctx);
    ASSERT_TRUE(first.open(7, QStringLiteral("1000")));
    for (const QString& v : {first.vendor(), first.term(), first.pmtMethod(), first.cardNo(), first.cardExp(),
                             first.pmtType(), first.bankName(), first.routingNo(), first.checkingNo(), first.downPay(),
                             first.pmtAmt()})
        EXPECT_TRUE(v.isEmpty()) << v.toStdString();
    // The price is held by the object only; the check of the row below shows it is not written to
    // the Finance table.
    EXPECT_EQ(first.sellPrice(), QStringLiteral("1000"));

    // Opening again, and a second copy on the same sale, find the record made the first time.
    ASSERT_TRUE(first.open(7, QStringLiteral("1000")));
    FinanceInfo second(*env.ctx);
    ASSERT_TRUE(second.open(7, QStringLiteral("900")));
    FinanceInfo other(*env.ctx);
    // A different sale, opened with an empty price, gets its own row. That is why the table holds
    // two rows in total while sale 7 has just one.
    ASSERT_TRUE(other.open(8, QString()));

    const auto rows = records(7);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(recordCount(), 2);
    const QSqlRecord& r = rows[0];
    EXPECT_EQ(r.value(QStringLiteral("DealID")).toLongLong(), 7);
    // These column names contain '#', so they are looked up by their exact names.
    for (const char* f : {"Vendor", "DownPay", "Term", "PmtAmt", "PmtMethod", "PmtType", "Card#", "CardExp", "BankName",
                          "Routing#", "ChkAcct#"})
        EXPECT_TRUE(r.value(QLatin1String(f)).isNull()) << f;
}

// Saving converts the typed texts to the column types: Term becomes a number, while DownPay and
// PmtAmt become currency held in ten-thousandths.
TEST_F(FinanceFixture, ValuesAreStoredWithTheirTypesAndLoadAgain)
{
    {
        FinanceInfo f(*env.ctx);
        ASSERT_TRUE(f.open(3, QStringLiteral("1000")));
        fill(f);
        // getPmts works from the price given to open: (1000 - 500.5) / 12 = 41.625, which rounds
        // to 41.63.
        f.getPmts();
        EXPECT_EQ(f.pmtAmt(), QStringLiteral("41.63"));  // 499.5 / 12 = 41.625
        // Saving inside its own scope means f is destroyed before the table is read back.
        ASSERT_TRUE(f.save());
    }
    const auto rows = records(3);
    ASSERT_EQ(rows.size(), 1u);
    const QSqlRecord& r = rows[0];
    EXPECT_EQ(r.value(QStringLiteral("Term")).toDouble(), 12.0);
    // 5005000 / 10000 = 500.5, and 416300 stands for 41.63, so the rounded amount is stored rather
    // than 41.625.
    EXPECT_EQ(Currency::fromVariant(r.value(QStringLiteral("DownPay"))).units(), 5005000);
    EXPECT_EQ(Currency::fromVariant(r.value(QStringLiteral("PmtAmt"))).units(), 416300);
    EXPECT_EQ(r.value(QStringLiteral("BankName")).toString(), QStringLiteral("O'BRIEN SAVINGS"));
    EXPECT_EQ(r.value(QStringLiteral("Card#")).toString(), QStringLiteral("4111111111111111"));
    EXPECT_EQ(r.value(QStringLiteral("ChkAcct#")).toString(), QStringLiteral("000123456789"));

    FinanceInfo again(*env.ctx);
    // Opening with a different price, 2000, makes it visible whether the payment gets recomputed.
    ASSERT_TRUE(again.open(3, QStringLiteral("2000")));
    EXPECT_EQ(again.vendor(), QStringLiteral("MEPCO"));
    EXPECT_EQ(again.term(), QStringLiteral("12"));
    EXPECT_EQ(again.pmtMethod(), QStringLiteral("DEBIT"));
    EXPECT_EQ(again.cardNo(), QStringLiteral("4111111111111111"));
    EXPECT_EQ(again.cardExp(), QStringLiteral("12/28"));
    EXPECT_EQ(again.pmtType(), QStringLiteral("VISA"));
    EXPECT_EQ(again.bankName(), QStringLiteral("O'BRIEN SAVINGS"));
    EXPECT_EQ(again.routingNo(), QStringLiteral("021000021"));
    EXPECT_EQ(again.checkingNo(), QStringLiteral("000123456789"));
    EXPECT_EQ(again.downPay(), QStringLiteral("500.5"));
    // The stored amount, not one worked out from the new price: nothing is recomputed at opening.
    EXPECT_EQ(again.pmtAmt(), QStringLiteral("41.63"));
    // Loading the stored values does not count as a change.
    EXPECT_FALSE(again.isChanged());

    // Blank numbers are stored as nothing, typed text as its leading number.
    again.setTerm(QString());
    // Only the leading number of "25 DOLLARS" is kept, so 25 is stored as 250000 units.
    again.setDownPay(QStringLiteral("25 DOLLARS"));
    ASSERT_TRUE(again.save());
    const QSqlRecord after = records(3)[0];
    EXPECT_TRUE(after.value(QStringLiteral("Term")).isNull());
    EXPECT_EQ(Currency::fromVariant(after.value(QStringLiteral("DownPay"))).units(), 250000);
}

// Two objects are open on the same sale. A save writes only the fields changed through that object
// since it was opened, so when this one saves it does not blank out the other copy's bank name.
TEST_F(FinanceFixture, SavingWritesOnlyWhatThisWindowChanged)
{
    FinanceInfo mine(*env.ctx);
    FinanceInfo theirs(*env.ctx);
    ASSERT_TRUE(mine.open(5, QStringLiteral("800")));
    ASSERT_TRUE(theirs.open(5, QStringLiteral("800")));
    theirs.setBankName(QStringLiteral("FIRST STATE BANK"));
    ASSERT_TRUE(theirs.save());

    // Unchanged: nothing is written over the other copy's work.
    ASSERT_TRUE(mine.save());
    EXPECT_EQ(records(5)[0].value(QStringLiteral("BankName")).toString(), QStringLiteral("FIRST STATE BANK"));

    // Only the Vendor column is written. BankName keeps the other copy's value, even though this
    // object loaded it while it was still blank.
    mine.setVendor(QStringLiteral("SPP"));
    ASSERT_TRUE(mine.save());
    const QSqlRecord r = records(5)[0];
    EXPECT_EQ(r.value(QStringLiteral("Vendor")).toString(), QStringLiteral("SPP"));
    EXPECT_EQ(r.value(QStringLiteral("BankName")).toString(), QStringLiteral("FIRST STATE BANK"));
}

// The row is deleted while the object is open. save must then insert a new row with every filled
// value, because an update would find nothing to change.
TEST_F(FinanceFixture, ARecordRemovedMeanwhileIsStoredAgain)
{
    FinanceInfo f(*env.ctx);
    ASSERT_TRUE(f.open(9, QStringLiteral("600")));
    {
        Database db(financePath());
        db.exec(QStringLiteral("DELETE FROM [Finance] WHERE [DealID] = ?"), {9});
    }
    fill(f);
    ASSERT_TRUE(f.save());
    const auto rows = records(9);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value(QStringLiteral("Vendor")).toString(), QStringLiteral("MEPCO"));
    EXPECT_EQ(rows[0].value(QStringLiteral("Term")).toDouble(), 12.0);
}

// computePayment(price, down, term) returns Currency for (price - down) / term, rounded to cents
// with halves going away from zero. A term that is blank, zero or not a number gives 0. Each text
// is read as its leading number with blanks skipped, and an amount outside the currency range
// gives 0.
TEST_F(FinanceFixture, PaymentIsPriceLessDownPaymentPerTermInCents)
{
    struct Case {
        const char* price;
        const char* down;
        const char* term;
        const char* shown;
    };
    // Worked examples: 200 / 3 = 66.666… gives 66.67; 0.25 / 2 = 0.125 gives 0.13; an empty price
    // counts as 0, so (0 - 300) / 3 = -100; (1000 - 200) / 4 = 200 for "1000 DOLLARS" and "200X".
    // In the last case, 900000000000000 minus -900000000000000 leaves the currency range, so the
    // result is 0.
    const Case cases[] = {
        {"1000", "100", "", "0.00"},           // blank term
        {"1000", "100", "0", "0.00"},
        {"1000", "100", "ABC", "0.00"},        // a term that is no number
        {"1000", "1500", "10", "-50.00"},      // down payment above the price
        {"100", "", "3", "33.33"},
        {"200", "", "3", "66.67"},
        {"0.25", "", "2", "0.13"},             // half a cent rounds away from zero
        {"-0.25", "", "2", "-0.13"},
        {"1.005", "", "1", "1.01"},            // no binary error in the half cent
        {"12345.678", "0.008", "1", "12345.67"},
        {"1234567.89", "", "1000", "1234.57"},
        {"1000", "", "2.5", "400.00"},         // a term that is not whole
        {"100", "", "-3", "-33.33"},
        {" 1 000", "", "4", "250.00"},         // blanks inside the number are skipped
        {"1000 DOLLARS", "200X", "4", "200.00"},
        {"XYZ", "", "4", "0.00"},
        {"", "300", "3", "-100.00"},
        {"99999999999999999999", "", "1", "0.00"},  // beyond any currency amount
        {"900000000000000", "-900000000000000", "2", "0.00"},
    };
    // SCOPED_TRACE labels any failure with the inputs of its case.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.price << " - " << c.down << " / " << c.term);
        // toFixed(2) always gives two decimals, so 0 compares as "0.00".
        EXPECT_EQ(FinanceInfo::computePayment(QLatin1String(c.price), QLatin1String(c.down), QLatin1String(c.term))
                      .toFixed(2),
                  QLatin1String(c.shown));
    }

    // The window's object shows the amount formatted and holds it as currency.
    FinanceInfo f(*env.ctx);
    ASSERT_TRUE(f.open(11, QStringLiteral("1000")));
    // (1000 - 1500) / 10 = -50. A down payment above the price gives a negative payment, which is
    // held as -500000 units.
    f.setDownPay(QStringLiteral("1500"));
    f.setTerm(QStringLiteral("10"));
    f.getPmts();
    EXPECT_EQ(f.pmtAmt(), QStringLiteral("-50.00"));
    EXPECT_EQ(f.payment().units(), -500000);
    // A term of 0 sets the payment back to 0.00 rather than keeping the earlier -50.00.
    f.setTerm(QStringLiteral("0"));
    f.getPmts();
    EXPECT_EQ(f.pmtAmt(), QStringLiteral("0.00"));
}

// setBoxes reads the payment method. CREDIT enables the card boxes and disables the bank boxes.
// DEBIT, and a method such as "DEBIT CARD", does the opposite. The other texts in these steps
// leave the boxes as the previous step set them.
TEST_F(FinanceFixture, PaymentMethodSwitchesCardOrBankBoxes)
{
    FinanceInfo f(*env.ctx);
    ASSERT_TRUE(f.open(4, QString()));
    struct Step {
        const char* method;
        bool card;
        bool bank;
    };
    const Step steps[] = {
        {"", true, true},  // a fresh window has all of them
        {"CHECK", true, true},
        {"CREDIT", true, false},
        {"", true, false},
        {"CASH", true, false},  // a typed method leaves them as they were
        {"DEBIT", false, true},
        {"DEBIT CARD", false, true},
        {"CREDIT", true, false},
    };
    // The steps run in order on a single object, so each expected state depends on the step before
    // it.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.method);
        f.setPmtMethod(QLatin1String(s.method));
        f.setBoxes();
        EXPECT_EQ(f.cardBoxesEnabled(), s.card);
        EXPECT_EQ(f.bankBoxesEnabled(), s.bank);
    }

    // A stored method and a fresh open: the window starts over with every box enabled.
    f.setPmtMethod(QStringLiteral("DEBIT"));
    ASSERT_TRUE(f.save());
    // Opening again resets both groups to enabled even though DEBIT is stored; the stored method
    // takes effect only when setBoxes is called.
    ASSERT_TRUE(f.open(4, QString()));
    EXPECT_TRUE(f.cardBoxesEnabled());
    EXPECT_TRUE(f.bankBoxesEnabled());
    f.setBoxes();
    EXPECT_FALSE(f.cardBoxesEnabled());
    EXPECT_TRUE(f.bankBoxesEnabled());
}

// enterTarget(from, cardEnabled, bankEnabled) is static and returns the tab position that Enter
// moves to, skipping a group whose boxes are disabled. An unknown position, or the last one, wraps
// around to the vendor.
TEST(FinanceInfo, EnterMovesByTabPositionPastDisabledBoxes)
{
    struct Case {
        int from;
        bool card;
        bool bank;
        int to;
    };
    using F = FinanceInfo;
    // From the payment method, Enter goes to the card number when the card boxes are enabled, to
    // the bank name when only the bank boxes are, and otherwise to the down payment. From the card
    // type, it goes to the bank name only when the bank boxes are enabled.
    const Case cases[] = {
        {F::PosPmtType, true, false, F::PosDownPay},       // CREDIT: card type to down payment
        {F::PosPmtMethod, false, true, F::PosBankName},    // DEBIT: payment method to institution
        {F::PosPmtMethod, true, true, F::PosCardNo},
        {F::PosPmtMethod, true, false, F::PosCardNo},
        {F::PosPmtMethod, false, false, F::PosDownPay},
        {F::PosPmtType, true, true, F::PosBankName},
        {F::PosVendor, false, false, F::PosTerm},
        {F::PosTerm, true, true, F::PosPmtMethod},
        {F::PosCardNo, true, false, F::PosCardExp},
        {F::PosCardExp, true, false, F::PosPmtType},
        {F::PosBankName, false, true, F::PosRoutingNo},
        {F::PosRoutingNo, false, true, F::PosCheckingNo},
        {F::PosCheckingNo, false, true, F::PosDownPay},
        {F::PosDownPay, true, true, F::PosVendor},        // above 10: back to the vendor
        {F::PosDownPay + 3, true, true, F::PosVendor},
        {0, true, true, F::PosVendor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " card=" << c.card << " bank=" << c.bank);
        EXPECT_EQ(F::enterTarget(c.from, c.card, c.bank), c.to);
    }
}

// When a save fails, a Warning box titled "Finance Info" offers Retry or Cancel. Its text carries
// the database's error message but neither the SQL nor any card or account number. Nothing is
// written to the trace log, the stored row keeps its earlier values, and the object stays marked
// as changed.
TEST_F(FinanceFixture, AFailedSaveAsksRetryOrCancelAndKeepsTheStoredRecord)
{
    FinanceInfo f(*env.ctx);
    ASSERT_TRUE(f.open(21, QStringLiteral("1000")));
    f.setVendor(QStringLiteral("APFC"));
    ASSERT_TRUE(f.save());

    // The file refuses every change of a record (works also where the tests run as root).
    {
        Database db(financePath());
        // RAISE(ABORT) rolls back the failing UPDATE, so the row keeps the values from the first
        // save.
        db.exec(QStringLiteral("CREATE TRIGGER [NoChange] BEFORE UPDATE ON [Finance] "
                               "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    }
    fill(f);
    f.getPmts();
    // With Cancel queued, save returns false after showing exactly one box.
    env.prompter.queueMessageAnswer(MsgAnswer::Cancel);
    EXPECT_FALSE(f.save());
    ASSERT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message).size(), 1u);
    const auto msg = env.prompter.records(ScriptedPrompter::Kind::Message)[0];
    EXPECT_EQ(msg.title, QStringLiteral("Finance Info"));
    EXPECT_EQ(msg.icon, MsgIcon::Warning);
    EXPECT_EQ(msg.buttons, MsgButtons::RetryCancel);
    EXPECT_TRUE(msg.text.contains(QStringLiteral("could not be saved")));
    EXPECT_TRUE(msg.text.contains(QStringLiteral("disk I/O error")));
    // The text of the SQL statement must not appear in what the user is shown.
    EXPECT_FALSE(msg.text.contains(QStringLiteral("UPDATE"))) << msg.text.toStdString();
    for (const char* secret : {"4111111111111111", "021000021", "000123456789"})
        EXPECT_FALSE(msg.text.contains(QLatin1String(secret)));
    // A log file that does not exist shows the failure was reported only to the user.
    EXPECT_FALSE(QFile::exists(env.trace->logFile()));
    QSqlRecord r = records(21)[0];
    EXPECT_EQ(r.value(QStringLiteral("Vendor")).toString(), QStringLiteral("APFC"));
    // Card# is still NULL, so the failed update left no part of the new values behind.
    EXPECT_TRUE(r.value(QStringLiteral("Card#")).isNull());
    EXPECT_TRUE(f.isChanged());

    // Retry after the cause is gone stores the values.
    env.prompter.clear();
    env.prompter.queueMessageAnswer(MsgAnswer::Retry);
    // echo runs when the box is shown, before the Retry answer is acted on. Dropping the trigger
    // there is what lets the retried save succeed.
    env.prompter.echo = [this](const ScriptedPrompter::Record&) {
        Database db(financePath());
        db.exec(QStringLiteral("DROP TRIGGER [NoChange]"));
    };
    EXPECT_TRUE(f.save());
    // Still a single box: the retry succeeded without asking again.
    EXPECT_EQ(env.prompter.records(ScriptedPrompter::Kind::Message).size(), 1u);
    r = records(21)[0];
    EXPECT_EQ(r.value(QStringLiteral("Vendor")).toString(), QStringLiteral("MEPCO"));
    EXPECT_EQ(r.value(QStringLiteral("Card#")).toString(), QStringLiteral("4111111111111111"));
    // The payment worked out by getPmts before the failed save is what the retry stores.
    EXPECT_EQ(Currency::fromVariant(r.value(QStringLiteral("PmtAmt"))).units(), 416300);
    EXPECT_FALSE(f.isChanged());
}

// No database files are created here, so the Finance file is absent. open fails and save refuses
// to run. The file is never created, and the error is logged exactly once, with its module,
// procedure and the file name.
TEST(FinanceInfo, AMissingFinanceFileIsReportedAndNeverCreated)
{
    TestEnv env;
    FinanceInfo f(*env.ctx);
    EXPECT_FALSE(f.open(1, QStringLiteral("100")));
    EXPECT_FALSE(f.isOpen());
    EXPECT_FALSE(f.save());
    EXPECT_FALSE(QFile::exists(dbfile::path(env.dbFolder(), DbFile::Finance)));
    QFile log(env.trace->logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The count of exactly one shows that the refused save did not log a second error.
    EXPECT_EQ(text.count(QStringLiteral("Error Information")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("Module        frmBankInfo")));
    EXPECT_TRUE(text.contains(QStringLiteral("Procedure     Sub Form_Load")));
    EXPECT_TRUE(text.contains(QStringLiteral("Finance.mdb")));
}
