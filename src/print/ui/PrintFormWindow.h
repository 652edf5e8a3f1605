#pragma once

#include "print/ContractPrint.h"

#include <QDialog>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vk {
class AppContext;
}

namespace vk::print {

// frmMargin, "Print Form...": the contract of one sale on the ContractPrint core.
// Shown modally from the Sales Editor.
class PrintFormWindow : public QDialog {
    Q_OBJECT
public:
    PrintFormWindow(AppContext& ctx, QWidget* parent = nullptr);
    ~PrintFormWindow() override;

    ContractPrint& contract() { return m_contract; }
    // SetDeal and the activation: the sale, and the contract of its group and plan code.
    bool setDeal(long long id, long long groupId, const QString& planCode);

    // The certificate box as it stands (the editor copies it when the window closes).
    QString certificateText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void refresh();
    void setCertificateEditable(bool editable);
    void certificateLeft();
    void printerSetup();

    AppContext& m_ctx;
    ContractPrint m_contract;
    long long m_dealId = 0;
    bool m_closed = false;

    QLabel* labFileName;
    QLabel* Label2;
    QLineEdit* txtCertificate;
    QButtonGroup* dboScreen;
    QButtonGroup* dboPrinter;
    QLineEdit* txtCopies;
    QLineEdit* txtTop;
    QLineEdit* txtLeft;
    QPushButton* cmdScreen;
    QPushButton* cmdPrinter;
    QPushButton* cmdSetup;
    QPushButton* cmdDone;
};

} // namespace vk::print
