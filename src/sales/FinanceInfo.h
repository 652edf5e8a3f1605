#pragma once

#include "common/Currency.h"

#include <QString>
#include <array>
#include <memory>

namespace vk {
class AppContext;
class Database;
} // namespace vk

namespace vk::sales {

// frmBankInfo: the payment plan of one sale (vendor, term, card or bank account,
// down payment and payment amount), kept as the sale's one record of the Finance
// table in Finance.mdb. The values are the texts the window's boxes show.
class FinanceInfo {
public:
    explicit FinanceInfo(AppContext& ctx);
    ~FinanceInfo();
    FinanceInfo(const FinanceInfo&) = delete;
    FinanceInfo& operator=(const FinanceInfo&) = delete;

    // Form_Load: opens Finance.mdb of the database folder, creates the sale's record
    // when it has none and loads it. False (reported to the error trace) when the
    // file cannot be opened or read; the program never creates Finance.mdb.
    bool open(long long dealId, const QString& sellPriceText);
    bool isOpen() const { return m_db != nullptr; }
    long long dealId() const { return m_dealId; }

    QString vendor() const { return m_values[Vendor]; }
    QString term() const { return m_values[Term]; }
    QString pmtMethod() const { return m_values[PmtMethod]; }
    QString cardNo() const { return m_values[CardNo]; }
    QString cardExp() const { return m_values[CardExp]; }
    QString pmtType() const { return m_values[PmtType]; }
    QString bankName() const { return m_values[BankName]; }
    QString routingNo() const { return m_values[RoutingNo]; }
    QString checkingNo() const { return m_values[CheckingNo]; }
    QString downPay() const { return m_values[DownPay]; }
    // The stored amount as loaded, "#####0.00" once getPmts() has run.
    QString pmtAmt() const { return m_values[PmtAmt]; }
    // The sale's price as the editor showed it; not stored.
    QString sellPrice() const { return m_sellPrice; }

    void setVendor(const QString& v) { m_values[Vendor] = v; }
    void setTerm(const QString& v) { m_values[Term] = v; }
    void setPmtMethod(const QString& v) { m_values[PmtMethod] = v; }
    void setCardNo(const QString& v) { m_values[CardNo] = v; }
    void setCardExp(const QString& v) { m_values[CardExp] = v; }
    void setPmtType(const QString& v) { m_values[PmtType] = v; }
    void setBankName(const QString& v) { m_values[BankName] = v; }
    void setRoutingNo(const QString& v) { m_values[RoutingNo] = v; }
    void setCheckingNo(const QString& v) { m_values[CheckingNo] = v; }
    void setDownPay(const QString& v) { m_values[DownPay] = v; }

    // Get_Pmts: (selling price - down payment) / term rounded to cents; 0 for a
    // blank or zero term or a result out of range.
    void getPmts();
    Currency payment() const { return m_payment; }
    // The payment of the texts as Get_Pmts reads them.
    static Currency computePayment(const QString& sellPrice, const QString& downPay, const QString& term);

    // Set_Boxes: "CREDIT" enables the card boxes and disables the bank boxes,
    // "DEBIT" the reverse; any other method leaves both as they were.
    void setBoxes();
    bool cardBoxesEnabled() const { return m_cardEnabled; }
    bool bankBoxesEnabled() const { return m_bankEnabled; }

    // Tab positions of the Enter order.
    enum Position {
        PosVendor = 1,
        PosTerm,
        PosPmtMethod,
        PosCardNo,
        PosCardExp,
        PosPmtType,
        PosBankName,
        PosRoutingNo,
        PosCheckingNo,
        PosDownPay,
    };
    // The position Enter moves to from a control at currentPosition: the next one,
    // past the card boxes and the bank boxes while they are disabled, and back to
    // the vendor after the down payment.
    static int enterTarget(int currentPosition, bool cardEnabled, bool bankEnabled);

    // Stores the changed values in the sale's record. A failed write is shown with
    // Retry and Cancel; false after Cancel, with the stored record as it was.
    bool save();
    bool isChanged() const;

private:
    enum Field { Vendor, Term, PmtMethod, CardNo, CardExp, PmtType, BankName, RoutingNo, CheckingNo, DownPay, PmtAmt, FieldCount };
    void load();
    void write();

    AppContext& m_ctx;
    std::unique_ptr<Database> m_db;
    long long m_dealId = 0;
    QString m_sellPrice;
    std::array<QString, FieldCount> m_values;
    std::array<QString, FieldCount> m_stored;
    Currency m_payment;
    bool m_cardEnabled = true;
    bool m_bankEnabled = true;
};

} // namespace vk::sales
