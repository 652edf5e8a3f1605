#pragma once

#include "sales/ProfitModel.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QWidget;

namespace vk::sales {

// frmProfit ("Warranty Profit"), opened modally over the Sales Editor. Whatever way
// it closes, the sale takes its tax rate and selling price.
class ProfitDialog : public QDialog {
    Q_OBJECT
public:
    ProfitDialog(ProfitModel& model, QWidget* parent = nullptr);

    ProfitModel& model() { return m_model; }
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showValues();

    ProfitModel& m_model;
    QLineEdit* m_cost;
    QLineEdit* m_price;
    QLineEdit* m_profit;
    QLineEdit* m_taxes;
    QLineEdit* m_taxRate;
    QPushButton* m_adjust;
    QWidget* m_passwordRow;
    QLineEdit* m_password;
    QPushButton* m_ok;
    bool m_closed = false;
};

} // namespace vk::sales
