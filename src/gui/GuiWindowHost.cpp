#include "GuiWindowHost.h"

#include "people/ui/PersonDialog.h"
#include "rules/ui/TesterWindow.h"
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
    return dialog.accepted();
}

bool GuiWindowHost::showPersonDialog(people::PersonEditor& editor)
{
    people::PersonDialog dialog(editor, m_parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace vk
