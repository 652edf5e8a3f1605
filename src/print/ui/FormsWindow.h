#pragma once

#include "print/FormPrint.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vk {
class AppContext;
}

namespace vk::print {

// frmForms, "Print Form": one dealer form of a sale on the FormPrint core, shown
// modally from the Sales Editor's print menu.
class FormsWindow : public QDialog {
    Q_OBJECT
public:
    FormsWindow(AppContext& ctx, QWidget* parent = nullptr);

    FormPrint& form() { return m_form; }
    // Set_PrintForm.
    void setPrintForm(long long dealId, const QString& fileName, const QString& caption);

private:
    void commitMargins();
    void printerSetup();

    AppContext& m_ctx;
    FormPrint m_form;
    QLabel* panPrint;
    QPushButton* cmdScreen;
    QPushButton* cmdPrinter;
    QLineEdit* txtTop;
    QLineEdit* txtLeft;
    QPushButton* cmdSetup;
    QPushButton* cmdDone;
};

} // namespace vk::print
