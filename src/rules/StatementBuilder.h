#pragma once

#include "ConditionLanguage.h"

#include <QString>
#include <vector>

namespace vk::rules {

// The value of one item for a sale: the text the statement shows ("\u00A7" for items
// that have none) and whether it is the value of a yes/no field ("True" or "False").
struct ItemValue {
    QString text;
    bool yesNo = false;
};

// A text as a string constant of the statement language: in double quotes, a double
// quote inside doubled.
QString stringConstant(const QString& text);

// The statement of one condition: the pieces of its items, in order. values holds
// each item's value; year is the current year. A yes/no field compared with a number
// is written as the Boolean constant True or False (the language compares it as -1 or
// 0); everywhere else a field is written as a string constant.
QString buildStatement(const std::vector<ConditionItem>& items, const std::vector<ItemValue>& values, int year);
// The same with plain texts as values (no field counts as yes/no).
QString buildStatement(const std::vector<ConditionItem>& items, const std::vector<QString>& values, int year);

} // namespace vk::rules
