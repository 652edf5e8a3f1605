#pragma once

namespace vk {

namespace rules {
class ConditionTester;
}

// The modal windows that core procedures open. The windows implement it; without a
// host (the command line, most tests) nothing is shown.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual void showConditionTester(rules::ConditionTester& tester) = 0;
};

} // namespace vk
