#pragma once

#include <QString>
#include <vector>

namespace vk {

class AppContext;

namespace people {

// frmCustSelect "Select A Customer": the drop-down of customers by last name and the
// check of "&Ok" before the credit request window takes the chosen customer.
class CustomerPicker {
public:
    struct Choice {
        long long id;
        QString customer;  // "LAST, FIRST"
        QString address, city, state, zip;
    };

    explicit CustomerPicker(AppContext& ctx) : m_ctx(ctx) {}

    // Activation: the customers ordered by last name.
    void load();
    const std::vector<Choice>& choices() const { return m_choices; }

    // "&Ok" with the chosen ID (0 for none) and the box's text: the notice and false
    // when nothing is chosen or the text is "NONE".
    bool ok(long long chosenId, const QString& text);

private:
    AppContext& m_ctx;
    std::vector<Choice> m_choices;
};

} // namespace people
} // namespace vk
