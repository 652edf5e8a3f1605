#pragma once

#include "ConditionLanguage.h"
#include "StatementBuilder.h"

#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <vector>

namespace vk {
class AppContext;
}

namespace vk::rules {

// The value of an item for a sale: the text of the field an item of type 2 names,
// "§" for every other item and for a field the sale lacks or holds no value in.
std::vector<QString> itemValues(const std::vector<ConditionItem>& items, const QSqlRecord& deal);

// Runs the warranty conditions of a group against a sale.
class ConditionRunner {
public:
    explicit ConditionRunner(AppContext& ctx) : m_ctx(ctx) {}

    struct Outcome {
        int count = 0;           // conditions that changed the class
        QStringList statements;  // every statement, when printing was asked for
    };

    // Check_Conditions: vClass is the class in and out, groupId the group ("0" when
    // blank); the add-on marks are written into the sale's AddOns rows of the group.
    Outcome checkConditions(QString& vClass, QString& groupId, long long dealId, bool printConditions);

private:
    AppContext& m_ctx;
};

} // namespace vk::rules
