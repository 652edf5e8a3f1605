#include "GuiWindowHost.h"

#include "rules/ui/TesterWindow.h"

namespace vk {

void GuiWindowHost::showConditionTester(rules::ConditionTester& tester)
{
    rules::TesterWindow window(tester, m_parent);
    window.exec();
}

} // namespace vk
