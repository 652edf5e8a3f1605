#pragma once

namespace vk {

namespace rules {
class ConditionTester;
}
namespace people {
class PersonEditor;
}

// The modal windows that core procedures open. The windows implement it; without a
// host (the command line, most tests) nothing is shown.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual void showConditionTester(rules::ConditionTester& tester) = 0;
    // "Password Required": true when the manager password was entered.
    virtual bool passwordRequired() { return false; }
    // A compact people dialog over the Sales Editor on the editor's record; true
    // when it was closed with "&Done" (the editor then holds the chosen record).
    virtual bool showPersonDialog(people::PersonEditor&) { return false; }
    // "Certificate Pool" and "Certificate Block Request", modal.
    virtual void showCertificatePool() {}
    virtual void showBlockRequest() {}
};

} // namespace vk
