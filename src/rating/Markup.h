#pragma once

#include "common/Currency.h"

#include <QString>
#include <functional>

namespace vk {
class AppContext;
class Database;
}

namespace vk::rating {

// "Markup": shifts the Cost of every plan in ProgramA by one amount. All plans
// change in one transaction: a failure half-way leaves every cost as it was, and
// the user is told. Retail prices are not recomputed here; closing the pricing
// window does that.
class Markup {
public:
    explicit Markup(AppContext& ctx) : m_ctx(ctx) {}

    // Load: the number of plans.
    int planCount();

    // The progress bar: plans done out of the total.
    using Progress = std::function<void(int done, int total)>;

    struct Outcome {
        bool ok = false;
        int plans = 0;  // plans whose cost was shifted
        QString error;
    };

    // "E&xecute": ADD (subtract false) or SUBTRACT the numeric value of amountText
    // from every plan's cost, by PlanID; "The costs have been adjusted accordingly!"
    // when done. Nothing happens when there are no plans.
    Outcome execute(bool subtract, const QString& amountText, const Progress& progress = {}, bool quiet = false);
    // The shift itself on an open program database; throws after the rollback.
    static int shiftCosts(Database& program, Currency delta, const Progress& progress = {});

private:
    AppContext& m_ctx;
};

} // namespace vk::rating
