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

// The value of an item for a sale: the text of the field an item of type 2 names
// (marked when the field is yes/no), "§" for every other item and for a field the
// sale lacks or holds no value in.
std::vector<ItemValue> itemValues(const std::vector<ConditionItem>& items, const QSqlRecord& deal);

// Runs the warranty conditions of a group against a sale.
class ConditionRunner {
public:
    explicit ConditionRunner(AppContext& ctx) : m_ctx(ctx) {}

    struct Outcome {
        int count = 0;           // conditions that changed the class
        QStringList statements;  // every statement, when printing was asked for
    };

    // One add-on row of the sale as the conditions see and mark it.
    struct AddOnMark {
        double id = 0;     // the add-on's number (AddOns.ID)
        int selected = 0;  // -1 / 0
        int nc = 0;        // -1 / 0
    };

    // Check_Conditions on a sale held in memory (the editor's current values) and its
    // add-on rows of the group in grid order (ID ascending): vClass is the class in
    // and out, groupId the group ("0" when blank); a mark goes to the first row with
    // its ID. Only the conditions are read from the program database; nothing is
    // written anywhere.
    Outcome checkConditions(QString& vClass, QString& groupId, const QSqlRecord& deal,
                            std::vector<AddOnMark>& addOns, bool printConditions);

    // The same on the stored sale: the marks that changed are written into its
    // AddOns rows of the group, in one transaction.
    Outcome checkConditions(QString& vClass, QString& groupId, long long dealId, bool printConditions);

private:
    AppContext& m_ctx;
};

} // namespace vk::rules
