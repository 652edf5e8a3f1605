#pragma once

#include "TableGridWindow.h"

class QComboBox;
class QLineEdit;

namespace vk::rating {

// frmClasses, "Vehicle Classes": the Classes grid with its filter row.
class ClassesWindow : public TableGridWindow {
    Q_OBJECT
public:
    explicit ClassesWindow(AppContext& ctx, QWidget* parent = nullptr);

    QLineEdit *txtGroup, *txtMake, *txtModel, *txtUsed, *txtNew;
    QComboBox *cboDrive, *cboTrk, *cboDiesel, *cboTurbo;
    QPushButton* cmdClear;

    void search();
    void clear();
    // "&Copy && Paste": the current row copied into a new current row.
    void copyPaste();
};

} // namespace vk::rating
