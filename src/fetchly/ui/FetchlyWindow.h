#pragma once

#include "fetchly/UpdateWizard.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTextEdit;

namespace vk::fetchly {

// frmUpdate: the three-step update wizard. It shows what its core holds.
class FetchlyWindow : public QDialog {
    Q_OBJECT
public:
    explicit FetchlyWindow(UpdateWizard& wizard, QWidget* parent = nullptr);

    QLabel* panHeader;
    QTabWidget* tabUpdate;
    QLabel* labInstruct;
    QTextEdit* txtSuggest;
    QLabel* labDownload;
    QProgressBar* barDownload;
    QLabel* labBytes;
    QLabel* labTip;
    QPushButton* Command3;
    QPushButton* Command1;
    QPushButton* Command2;
    QListWidget* Directories;
    QListWidget* Files;

    // Presses "&Next >>" as the user would; false once the wizard closed.
    bool pressNext();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    UpdateWizard& m_wizard;
};

} // namespace vk::fetchly
