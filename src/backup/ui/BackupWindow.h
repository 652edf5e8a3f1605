#pragma once

#include "backup/BackupRestore.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace vk::backup {

// frmBackup, "Backup/Restore": a maximized child of the main window. It shows what
// its core holds; the drive list, the folder chooser and "Start" forward to it.
class BackupWindow : public QWidget {
    Q_OBJECT
public:
    explicit BackupWindow(AppContext& ctx, QWidget* parent = nullptr);
    ~BackupWindow() override;

    BackupRestore& core() { return m_core; }
    // The folder chooser ("Choose A Directory"); by default a folder dialog.
    std::function<QString(const QString& start)> chooseFolder;
    // Run at close (the hidden logic window is loaded again).
    std::function<void()> closed;

    QLabel* Label1_2;
    QComboBox* Combo1;
    QPushButton* SSCommand1;
    QGroupBox* fraStatus;
    QLabel* labStat;
    QProgressBar* bar;
    QComboBox* cboBU;
    QLineEdit* labPath;
    QLabel* labWhere;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh(bool repaint);

    AppContext& m_ctx;
    BackupRestore m_core;
};

// frmAutBU: "Unloading Velkora..." with a progress bar while the daily backup works.
class AutoBackupWindow : public QWidget {
    Q_OBJECT
public:
    explicit AutoBackupWindow(QWidget* parent = nullptr);
    QProgressBar* bar;
};

} // namespace vk::backup
