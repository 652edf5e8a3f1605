#pragma once

#include "rules/ConditionsEditor.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTableWidget;

namespace vk::rules {

// frmConditions, "Warranty Conditions Editor": the conditions by group and priority,
// one formula edited at a time with the lists to insert from, the tester, printing,
// and the Utilities menu that opens the other rating-table editors.
class ConditionsWindow : public QDialog {
    Q_OBJECT
public:
    explicit ConditionsWindow(AppContext& ctx, QWidget* parent = nullptr);

    ConditionsEditor& editor() { return m_editor; }

    QListWidget* lstPaster[3];
    QPushButton* cmdUp;      // Command12(0)
    QPushButton* cmdDown;    // Command12(1)
    QPushButton* Command15;  // "&Renumber"
    QComboBox* cboGF;
    QPushButton* Command9;   // find
    QPushButton* Command11;  // print
    QLabel* labGrid;
    QTableWidget* dbgConditions;
    QGroupBox* fraFormula;
    QLineEdit* txtFormula;
    QLineEdit* txtNotes;
    QLabel* labID;
    QComboBox* cboGroups;
    QCheckBox* SSCheck1;
    QLabel* labDraft;
    QMenu* mnuUtilities;
    QMenu* mnuConditions;

    // A double click or "&Insert" on an item of list 0, 1 or 2.
    void insertItem(int list, const QString& item);
    void test();
    // The path of the PDF printed; empty when nothing was printed.
    QString print(const QString& pdfPath = QString());

protected:
    void done(int r) override;

private:
    void fillGrid();
    void showCurrent();
    void applyLock();
    void showDraft();
    void openUtility(const QString& name);
    void browseData();

    AppContext& m_ctx;
    ConditionsEditor m_editor;
    int m_popupList = 0;
    bool m_filling = false;
};

} // namespace vk::rules
