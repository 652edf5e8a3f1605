#include "GuiWindowHost.h"

#include "people/ui/PersonDialog.h"
#include "rules/ui/TesterWindow.h"

namespace vk {

void GuiWindowHost::showConditionTester(rules::ConditionTester& tester)
{
    rules::TesterWindow window(tester, m_parent);
    window.exec();
}

bool GuiWindowHost::showPersonDialog(people::PersonEditor& editor)
{
    people::PersonDialog dialog(editor, m_parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace vk
