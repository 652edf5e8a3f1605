#pragma once

#include "people/CustomerPicker.h"

#include <QDialog>

class QComboBox;
class QPushButton;

namespace vk {
class AppContext;
namespace people {

// frmCustSelect "Select A Customer": a fixed modal dialog with the customers'
// drop-down; "&Ok" accepts with the chosen customer's ID.
class CustomerPickerDialog : public QDialog {
    Q_OBJECT
public:
    explicit CustomerPickerDialog(AppContext& ctx, QWidget* parent = nullptr);

    long long chosenId() const { return m_chosen; }
    QComboBox* dbcCustomer;
    QPushButton* okButton;
    QPushButton* cancelButton;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ok();

    CustomerPicker m_picker;
    long long m_chosen = 0;
};

} // namespace people
} // namespace vk
