#pragma once

#include "rating/Markup.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace vk::rating {

// frmMarkup, "Markup": adds an amount to or subtracts it from every plan's cost.
class MarkupWindow : public QDialog {
    Q_OBJECT
public:
    explicit MarkupWindow(AppContext& ctx, QWidget* parent = nullptr);

    QComboBox* cboOperation;
    QLineEdit* txtAmount;
    QLabel* labCost;
    QPushButton* cmdExecute;
    QProgressBar* pbMarkup;

    void execute();

private:
    AppContext& m_ctx;
    Markup m_markup;
    int m_plans = 0;
};

} // namespace vk::rating
