#pragma once

#include "common/WindowHost.h"

class QWidget;

namespace vk {

class AppContext;

// Opens the core's modal windows over a parent window.
class GuiWindowHost final : public WindowHost {
public:
    explicit GuiWindowHost(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    // The services the password dialog checks against.
    void setContext(AppContext* ctx) { m_ctx = ctx; }
    void showConditionTester(rules::ConditionTester& tester) override;
    bool passwordRequired() override;
    bool showPersonDialog(people::PersonEditor& editor) override;
    void showCertificatePool() override;
    void showBlockRequest() override;

private:
    QWidget* m_parent;
    AppContext* m_ctx = nullptr;
};

} // namespace vk
