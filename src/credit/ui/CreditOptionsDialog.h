#pragma once

#include "credit/CreditOptions.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace vk {
class AppContext;
namespace credit {

// The credit bureau options window: per bureau the credit grantor addresses,
// fraud detection and risk score; every way of closing saves the nine settings.
class CreditOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit CreditOptionsDialog(AppContext& ctx, QWidget* parent = nullptr);

    CreditOptions& options() { return m_options; }
    QCheckBox* chkAddress[CreditOptions::Bureaus];
    QCheckBox* chkFraud[CreditOptions::Bureaus];
    QComboBox* dbcRisk[CreditOptions::Bureaus];
    QPushButton* cmdDefaults;
    QPushButton* cmdConnection;
    QPushButton* cmdDone;

    void done(int result) override;

private:
    void showOptions(const CreditOptions& o);
    void take();

    CreditOptions m_options;
};

} // namespace credit
} // namespace vk
