#pragma once

#include <QDialog>

class QLineEdit;

namespace vk {

class AppContext;

// frmPassword "Password Required": accepted when the entry is the manager password.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordDialog(AppContext& ctx, QWidget* parent = nullptr);
    bool accepted() const { return m_accepted; }
    QLineEdit* entry() const { return m_pw; }
    void ok();
    void cancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppContext& m_ctx;
    QLineEdit* m_pw;
    bool m_accepted = false;
};

} // namespace vk
