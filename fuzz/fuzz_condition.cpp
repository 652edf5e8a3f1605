// Fuzz target for condition formulas: cutting into items, the tester, and the
// statement built from them.
#include "rules/ConditionLanguage.h"
#include "rules/StatementBuilder.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Any bytes become the formula; QString::fromUtf8 replaces invalid UTF-8.
    const QString formula = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    static const QStringList fields = {QStringLiteral("Car_Make"), QStringLiteral("Car_Model"), QStringLiteral("Car_VIN"),
                                       QStringLiteral("Warranty Catagory")};
    const vk::rules::TestResult r = vk::rules::testCondition(formula, fields);
    // The caret may be one past the end of the formula, so its range is 0 to size + 1; anything
    // else traps.
    if (r.caret < 0 || r.caret > formula.size() + 1)
        __builtin_trap();
    std::vector<QString> values;
    for (const auto& item : r.items) {
        // Database items pass their own text as the value, all others "§", so buildStatement gets
        // one value per item.
        values.push_back(item.type == vk::rules::Database ? item.text : QStringLiteral("\u00A7"));
        vk::rules::definition(item.text);
    }
    vk::rules::buildStatement(r.items, values, 2026);
    return 0;
}
