#pragma once

#include "common/WindowHost.h"

class QWidget;

namespace vk {

// Opens the core's modal windows over a parent window.
class GuiWindowHost final : public WindowHost {
public:
    explicit GuiWindowHost(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    void showConditionTester(rules::ConditionTester& tester) override;
    bool showPersonDialog(people::PersonEditor& editor) override;

private:
    QWidget* m_parent;
};

} // namespace vk
