#pragma once

#include "sales/FinanceInfo.h"

#include <QDialog>
#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vk {
class AppContext;
}

namespace vk::sales {

// frmBankInfo ("Finance Info"): the payment plan of the sale the Sales Editor holds,
// opened modally with exec(). Whatever way it closes, the changes are stored; when
// they cannot be and the user cancels, it stays open.
class BankInfoWindow : public QDialog {
    Q_OBJECT
public:
    BankInfoWindow(AppContext& ctx, long long dealId, const QString& sellPriceText, QWidget* parent = nullptr);

    // Returns at once (Rejected) when the finance record could not be opened.
    int exec() override;
    void done(int result) override;

    FinanceInfo& finance() { return m_finance; }
    bool isLoaded() const { return m_loaded; }
    int twipsToPixels(int twips) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void showValues();
    void paymentChanged();
    void applyBoxes();
    void setBoxColour(QWidget* box, bool enabled);
    // The input at an Enter-order position (1-10), and the position of an input.
    QWidget* inputAt(int position) const;
    int positionOf(const QObject* input) const;

    FinanceInfo m_finance;
    bool m_loaded = false;
    QComboBox* m_vendor;
    QLineEdit* m_term;
    QComboBox* m_pmtMethod;
    QLineEdit* m_cardNo;
    QLineEdit* m_expDate;
    QComboBox* m_pmtType;
    QLineEdit* m_bankName;
    QLineEdit* m_transitNo;
    QLineEdit* m_checkingNo;
    QLineEdit* m_downAmt;
    QLabel* m_warrSell;
    QLabel* m_pmtAmt;
    QPushButton* m_done;
    std::array<QWidget*, 10> m_inputs{};
};

} // namespace vk::sales
