#pragma once

#include "shell/ShellModels.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTableWidget;

namespace vk {

class AppContext;

// frmIcons "Control Panel": program options and server addresses.
class ControlPanelWindow : public QDialog {
    Q_OBJECT
public:
    explicit ControlPanelWindow(AppContext& ctx, QWidget* parent = nullptr);

    std::array<QCheckBox*, 8> flags{};
    QSpinBox* txtReorder;
    QPlainTextEdit* txtDisclaimer;
    QTableWidget* groups;
    QComboBox* combo1;
    std::array<QLineEdit*, 6> addresses{};
    QLineEdit* txtServiceHost;

    void refreshGroups();

protected:
    void done(int result) override;

private:
    AppContext& m_ctx;
    ControlPanel m_model;
    QString m_shownHost;  // the host the address boxes were last brought in line with
};

} // namespace vk
