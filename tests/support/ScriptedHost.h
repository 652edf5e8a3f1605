#pragma once

#include "common/WindowHost.h"
#include "people/PersonEditor.h"

#include <functional>

namespace vk::test {

// A window host for tests: "Password Required" answers `password` (and counts the
// asks), a people dialog runs `person` on the editor it would show.
struct ScriptedHost : WindowHost {
    bool password = false;
    int passwordAsked = 0;
    std::function<bool(people::PersonEditor&)> person;
    void showConditionTester(rules::ConditionTester&) override {}
    bool passwordRequired() override
    {
        ++passwordAsked;
        return password;
    }
    bool showPersonDialog(people::PersonEditor& e) override { return person ? person(e) : false; }
};

} // namespace vk::test
