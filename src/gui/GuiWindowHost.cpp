/*
 * Opens each window modally over m_parent and returns once it closes. The windows that need the
 * application context do nothing without one, and passwordRequired then reports false.
 */
#include "GuiWindowHost.h"

#include "people/ui/PersonDialog.h"
#include "rules/ui/TesterWindow.h"
#include "server/ui/BlockRequestWindow.h"
#include "server/ui/CertificatePoolWindow.h"
#include "shell/ui/PasswordDialog.h"

namespace vk {

void GuiWindowHost::showConditionTester(rules::ConditionTester& tester)
{
    rules::TesterWindow window(tester, m_parent);
    window.exec();
}

bool GuiWindowHost::passwordRequired()
{
    if (!m_ctx)
        return false;
    PasswordDialog dialog(*m_ctx, m_parent);
    dialog.exec();
    // The result comes from the dialog's own accepted(), not from the return code of exec.
    return dialog.accepted();
}

bool GuiWindowHost::showPersonDialog(people::PersonEditor& editor)
{
    people::PersonDialog dialog(editor, m_parent);
    // True only when the dialog was accepted.
    return dialog.exec() == QDialog::Accepted;
}

void GuiWindowHost::showCertificatePool()
{
    if (!m_ctx)
        return;
    server::CertificatePoolWindow window(*m_ctx, m_parent);
    window.exec();
}

void GuiWindowHost::showBlockRequest()
{
    if (!m_ctx)
        return;
    server::BlockRequestWindow window(*m_ctx, m_parent);
    window.exec();
}

} // namespace vk
