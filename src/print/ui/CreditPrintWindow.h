#pragma once

#include "print/CreditPrint.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vk {
class AppContext;
}

namespace vk::print {

// frmPrint, "Print": the credit inquiry report to the preview or the printer, with
// its four margins kept in the settings.
class CreditPrintWindow : public QDialog {
    Q_OBJECT
public:
    explicit CreditPrintWindow(AppContext& ctx, QWidget* parent = nullptr);

private:
    void storeMargins();

    AppContext& m_ctx;
    CreditPrint m_print;
    QLabel* panPrint;
    QLineEdit* txtLeft;
    QLineEdit* txtRight;
    QLineEdit* txtTop;
    QLineEdit* txtBottom;
    QPushButton* cmdScreen;
    QPushButton* cmdPrinter;
    QPushButton* cmdSetup;
    QPushButton* cmdDone;
};

// frmPDF1: "Print Agreement?" with "&YES" and "&NO" when the dealer agreement is in
// the database folder, "Missing Files" with "&OK" otherwise.
class DealerAgreementWindow : public QDialog {
    Q_OBJECT
public:
    explicit DealerAgreementWindow(AppContext& ctx, QWidget* parent = nullptr);

    // How long the hourglass shows after the agreement went to the printer.
    int printWaitMs = 5000;

    // Shows the window when the agreement was never printed; true when the credit
    // functions may open.
    static bool ensure(AppContext& ctx, QWidget* parent);

private:
    void printAgreement();

    AppContext& m_ctx;
    DealerAgreement m_agreement;
};

} // namespace vk::print
