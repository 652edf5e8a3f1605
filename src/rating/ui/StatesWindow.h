#pragma once

#include "TableGridWindow.h"

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace vk::rating {

// frmStates, "State Matrix": the States grid with its Find / Filter search row.
class StatesWindow : public TableGridWindow {
    Q_OBJECT
public:
    explicit StatesWindow(AppContext& ctx, QWidget* parent = nullptr);

    QRadioButton* optFind;
    QRadioButton* optFilter;
    QComboBox* cboGroup;
    QLineEdit* txtState;
    QLineEdit* txtFile;
    QComboBox* cboPlan;
    QLineEdit* txtCert;
    QPushButton* cmdClear;

    void search();
    void clear();

protected:
    void closing() override;
    void onSorted() override;
};

} // namespace vk::rating
