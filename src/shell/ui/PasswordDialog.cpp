/*
 * Modal dialog that asks for a password before the caller goes on. ok() checks the entry with
 * passwordAccepted. On a match it records success and accepts. On a mismatch it warns, stays open
 * and reselects the entry for another try. cancel() rejects. accepted() reports the outcome apart
 * from the dialog's exec result.
 */
#include "PasswordDialog.h"

#include "common/AppContext.h"
#include "common/Prompter.h"
#include "shell/ShellModels.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vk {

PasswordDialog::PasswordDialog(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx), m_pw(new QLineEdit)
{
    setObjectName(QStringLiteral("frmPassword"));
    setWindowTitle(QStringLiteral("Password Required"));
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog { background: #b91c1c; }"));
    m_pw->setObjectName(QStringLiteral("txtPW"));
    m_pw->setEchoMode(QLineEdit::Password);
    auto* ok = new QPushButton(QStringLiteral("&Ok"));
    auto* cancelButton = new QPushButton(QStringLiteral("&Cancel"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &PasswordDialog::ok);
    connect(cancelButton, &QPushButton::clicked, this, &PasswordDialog::cancel);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pw);
    layout->addLayout(buttons);
}

void PasswordDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The entry gets the focus and its text is selected on every show, so typing replaces whatever
    // was left from before.
    m_pw->setFocus();
    m_pw->selectAll();
}

void PasswordDialog::ok()
{
    // The flag is cleared first, so only a passing check leaves it true.
    m_accepted = false;
    if (passwordAccepted(m_ctx, m_pw->text())) {
        m_accepted = true;
        accept();
        return;
    }
    // A wrong password only warns. The dialog stays open until a match or Cancel.
    m_ctx.prompter().message(QStringLiteral("The password you have entered is incorrect!  Please try again!"),
                             QStringLiteral("Invalid Password"), MsgIcon::Warning, MsgButtons::Ok);
    m_pw->setFocus();
    m_pw->selectAll();
}

void PasswordDialog::cancel()
{
    m_accepted = false;
    reject();
}

} // namespace vk
