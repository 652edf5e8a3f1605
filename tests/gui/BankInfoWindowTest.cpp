/*
 * Tests the finance info dialog for one deal. It loads a stored Finance row, enables card or bank
 * boxes by payment method, recomputes the payment from term and down payment, and writes the row
 * back on Done or on close. The fixture creates the database files and stores deal 42, and
 * stored() reads the row back from the file, so saves are checked on disk. press() and type() send
 * keys straight to widgets, and choose() imitates a user pick in a combo box.
 */
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "sales/ui/BankInfoWindow.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <gtest/gtest.h>

using namespace vk;
using vk::sales::BankInfoWindow;
using test::TestEnv;

namespace {

struct BankInfoFixture : ::testing::Test {
    TestEnv env;
    void SetUp() override
    {
        createDatabaseFiles(env.dbFolder());
        // Deal 42 is stored with DEBIT, so the card boxes start disabled. Its PmtAmt of 80 differs
        // from what a recompute would give.
        Database db(dbfile::path(env.dbFolder(), DbFile::Finance));
        db.exec(QStringLiteral("INSERT INTO [Finance] ([DealID], [Vendor], [Term], [PmtMethod], [Card#], [CardExp], "
                               "[PmtType], [BankName], [Routing#], [ChkAcct#], [DownPay], [PmtAmt]) "
                               "VALUES (42, 'APFC', 10, 'DEBIT', '4111111111111111', '11/27', 'VISA', "
                               "'FIRST STATE BANK', '021000021', '000123456789', 200, 80)"));
    }
    QSqlRecord stored(long long dealId)
    {
        // Opens a new connection on each call to read what the window committed; an unknown deal
        // returns an empty record.
        Database db(dbfile::path(env.dbFolder(), DbFile::Finance));
        const auto rows = db.rows(QStringLiteral("SELECT * FROM [Finance] WHERE [DealID] = ?"), {dealId});
        return rows.empty() ? QSqlRecord() : rows[0];
    }
};

template <class T>
T* child(QWidget& w, const char* name)
{
    // A missing child is reported by name and null is returned.
    T* c = w.findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

void press(QWidget* w, int key, const QString& text = QString())
{
    // sendEvent delivers at once, so the widget has handled the key before the next line runs.
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &up);
}

void type(QWidget* w, const QString& text)
{
    // Letter key codes equal upper-case Unicode values, e.g. 'd' sends Qt::Key_D. The event text
    // keeps the typed case, so any capitalising is done by the window.
    for (QChar c : text)
        press(w, c.toUpper().unicode(), QString(c));
}

void choose(QComboBox* combo, const QString& item)
{
    // An item not in the list ends this helper before anything changes.
    const int i = combo->findText(item);
    ASSERT_GE(i, 0);
    combo->setCurrentIndex(i);
    // Emits activated as a user pick would, since setCurrentIndex does not.
    Q_EMIT combo->activated(i);
}

} // namespace

TEST_F(BankInfoFixture, OpensWithTheStoredValuesAndTheLook)
{
    BankInfoWindow w(*env.ctx, 42, QStringLiteral("1000"));
    ASSERT_TRUE(w.isLoaded());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Finance Info"));
    // The size is given in twips, 5190 × 4485, and converted by the window; equal minimum and
    // maximum sizes keep it fixed.
    EXPECT_EQ(w.size(), QSize(w.twipsToPixels(5190), w.twipsToPixels(4485)));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_FALSE(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Light green background, the colour also used for enabled boxes, while disabled boxes are
    // grey.
    EXPECT_EQ(w.palette().color(QPalette::Window), QColor(0xC0, 0xFF, 0xC0));
    EXPECT_EQ(child<QPushButton>(w, "cmdDone")->text(), QStringLiteral("&Done"));

    EXPECT_EQ(child<QComboBox>(w, "cmbVendor")->currentText(), QStringLiteral("APFC"));
    EXPECT_EQ(child<QLineEdit>(w, "txtTerm")->text(), QStringLiteral("10"));
    EXPECT_EQ(child<QComboBox>(w, "cmbPmtMethod")->currentText(), QStringLiteral("DEBIT"));
    EXPECT_EQ(child<QLineEdit>(w, "txtCardNo")->text(), QStringLiteral("4111111111111111"));
    EXPECT_EQ(child<QLineEdit>(w, "txtExpDate")->text(), QStringLiteral("11/27"));
    EXPECT_EQ(child<QComboBox>(w, "cmbPmtType")->currentText(), QStringLiteral("VISA"));
    EXPECT_EQ(child<QLineEdit>(w, "txtBankName")->text(), QStringLiteral("FIRST STATE BANK"));
    EXPECT_EQ(child<QLineEdit>(w, "txtTransitNo")->text(), QStringLiteral("021000021"));
    EXPECT_EQ(child<QLineEdit>(w, "txtCheckingNo")->text(), QStringLiteral("000123456789"));
    EXPECT_EQ(child<QLineEdit>(w, "txtDownAmt")->text(), QStringLiteral("200"));
    // lblWarrSell shows the selling price passed to the constructor.
    EXPECT_EQ(child<QLabel>(w, "lblWarrSell")->text(), QStringLiteral("1000"));
    // The stored amount, not (1000 - 200) / 10.
    EXPECT_EQ(child<QLabel>(w, "lblPmtAmt")->text(), QStringLiteral("80"));
    EXPECT_EQ(child<QComboBox>(w, "cmbVendor")->count(), 3);
    EXPECT_EQ(child<QComboBox>(w, "cmbPmtType")->itemText(2), QStringLiteral("DISCOVER"));

    // DEBIT stored: the card boxes are grey and disabled, their values kept.
    auto* card = child<QLineEdit>(w, "txtCardNo");
    EXPECT_FALSE(card->isEnabled());
    EXPECT_FALSE(child<QComboBox>(w, "cmbPmtType")->isEnabled());
    EXPECT_EQ(card->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_TRUE(child<QLineEdit>(w, "txtBankName")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(w, "txtBankName")->palette().color(QPalette::Base), QColor(0xC0, 0xFF, 0xC0));
}

TEST_F(BankInfoFixture, ChoosingAMethodSwitchesTheBoxesAndTypingOneDoesNot)
{
    BankInfoWindow w(*env.ctx, 42, QStringLiteral("1000"));
    auto* method = child<QComboBox>(w, "cmbPmtMethod");
    auto* bank = child<QLineEdit>(w, "txtBankName");
    auto* card = child<QLineEdit>(w, "txtCardNo");

    // Switching to CREDIT swaps the sets: the bank boxes turn disabled and grey with their text
    // kept, and the card boxes are enabled.
    choose(method, QStringLiteral("CREDIT"));
    for (const char* name : {"txtBankName", "txtTransitNo", "txtCheckingNo"}) {
        auto* box = child<QLineEdit>(w, name);
        EXPECT_FALSE(box->isEnabled()) << name;
        EXPECT_EQ(box->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0)) << name;
    }
    EXPECT_EQ(bank->text(), QStringLiteral("FIRST STATE BANK"));
    EXPECT_TRUE(card->isEnabled());
    EXPECT_EQ(card->palette().color(QPalette::Base), QColor(0xC0, 0xFF, 0xC0));

    // Enter from the card type goes on to the down payment, past the grey bank boxes.
    auto* cardType = child<QComboBox>(w, "cmbPmtType");
    // Enter skips the disabled bank boxes and selects the down payment text for overtyping.
    press(cardType, Qt::Key_Return);
    auto* down = child<QLineEdit>(w, "txtDownAmt");
    EXPECT_EQ(w.focusWidget(), down);
    EXPECT_EQ(down->selectedText(), QStringLiteral("200"));

    // A typed method leaves the boxes as they are.
    method->setEditText(QString());
    // Typing into the editable combo capitalises the text but emits no activated, so the boxes
    // stay as CREDIT left them.
    type(method, QStringLiteral("debit"));
    EXPECT_EQ(method->currentText(), QStringLiteral("DEBIT"));
    EXPECT_FALSE(bank->isEnabled());
    EXPECT_TRUE(card->isEnabled());
}

TEST_F(BankInfoFixture, TermAndDownPaymentUpdateThePaymentAndDoneStoresIt)
{
    BankInfoWindow w(*env.ctx, 42, QStringLiteral("1000"));
    auto* term = child<QLineEdit>(w, "txtTerm");
    auto* down = child<QLineEdit>(w, "txtDownAmt");
    auto* amount = child<QLabel>(w, "lblPmtAmt");

    term->clear();
    // An empty term gives 0.00 rather than a division by zero.
    EXPECT_EQ(amount->text(), QStringLiteral("0.00"));
    type(term, QStringLiteral("3"));
    // (1000 - 200) / 3 = 266.666..., shown rounded to two places.
    EXPECT_EQ(amount->text(), QStringLiteral("266.67"));
    down->clear();
    type(down, QStringLiteral("1300"));
    // (1000 - 1300) / 3 = -100.00; a down payment above the price is accepted and gives a negative
    // payment.
    EXPECT_EQ(amount->text(), QStringLiteral("-100.00"));

    // Typed letters become capitals; Enter moves on without typing anything.
    auto* vendor = child<QComboBox>(w, "cmbVendor");
    vendor->setEditText(QString());
    type(vendor, QStringLiteral("spp"));
    // Enter moves on to the term and selects its "3" without typing a character into the combo.
    press(vendor, Qt::Key_Return);
    EXPECT_EQ(vendor->currentText(), QStringLiteral("SPP"));
    EXPECT_EQ(w.focusWidget(), term);
    EXPECT_EQ(term->selectedText(), QStringLiteral("3"));

    w.show();
    child<QPushButton>(w, "cmdDone")->click();
    EXPECT_FALSE(w.isVisible());
    const QSqlRecord r = stored(42);
    EXPECT_EQ(r.value(QStringLiteral("Vendor")).toString(), QStringLiteral("SPP"));
    EXPECT_EQ(r.value(QStringLiteral("Term")).toDouble(), 3.0);
    // Units are ten-thousandths here: 1300 gives 13000000 and -100 gives -1000000.
    EXPECT_EQ(Currency::fromVariant(r.value(QStringLiteral("DownPay"))).units(), 13000000);
    EXPECT_EQ(Currency::fromVariant(r.value(QStringLiteral("PmtAmt"))).units(), -1000000);
    // Values not edited, such as the card number, are written back unchanged.
    EXPECT_EQ(r.value(QStringLiteral("Card#")).toString(), QStringLiteral("4111111111111111"));
}

TEST_F(BankInfoFixture, ClosingAnyOtherWayStoresAndAFailedSaveKeepsItOpen)
{
    {
        BankInfoWindow w(*env.ctx, 42, QStringLiteral("1000"));
        w.show();
        child<QLineEdit>(w, "txtExpDate")->setText(QStringLiteral("01/30"));
        // Closing without Done still saves, so the new expiry is on disk.
        EXPECT_TRUE(w.close());
        EXPECT_EQ(stored(42).value(QStringLiteral("CardExp")).toString(), QStringLiteral("01/30"));
    }
    {
        Database db(dbfile::path(env.dbFolder(), DbFile::Finance));
        // The trigger makes every later update of Finance fail; the block closes this connection
        // before the window opens its own.
        db.exec(QStringLiteral("CREATE TRIGGER [NoChange] BEFORE UPDATE ON [Finance] "
                               "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    }
    BankInfoWindow w(*env.ctx, 42, QStringLiteral("1000"));
    w.show();
    child<QLineEdit>(w, "txtExpDate")->setText(QStringLiteral("02/31"));
    // The failure box is answered with Cancel, and the window stays open with its edits.
    env.prompter.queueMessageAnswer(MsgAnswer::Cancel);
    child<QPushButton>(w, "cmdDone")->click();
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(env.prompter.messages().size(), 1);
    // The failed save leaves the earlier 01/30 on disk.
    EXPECT_EQ(stored(42).value(QStringLiteral("CardExp")).toString(), QStringLiteral("01/30"));
}

TEST(BankInfoWindow, WithoutAFinanceFileExecReturnsAtOnce)
{
    TestEnv env;
    // No database files are created in this test.
    BankInfoWindow w(*env.ctx, 42, QStringLiteral("1000"));
    EXPECT_FALSE(w.isLoaded());
    // exec returns Rejected without waiting for the user, and the missing Finance file is not
    // created.
    EXPECT_EQ(w.exec(), QDialog::Rejected);
    EXPECT_FALSE(QFile::exists(dbfile::path(env.dbFolder(), DbFile::Finance)));
}
