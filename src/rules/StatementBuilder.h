#pragma once

#include "ConditionLanguage.h"

#include <QString>
#include <vector>

namespace vk::rules {

// A text as a string constant of the statement language: in double quotes, a double
// quote inside doubled.
QString stringConstant(const QString& text);

// The statement of one condition: the pieces of its items, in order. values holds
// each item's value ("\u00A7" for items that have none); year is the current year.
QString buildStatement(const std::vector<ConditionItem>& items, const std::vector<QString>& values, int year);

} // namespace vk::rules
