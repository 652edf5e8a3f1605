#pragma once

#include "ConditionLanguage.h"

#include <QString>
#include <QStringList>

namespace vk {
class AppContext;
}

namespace vk::rules {

// The Condition Tester: checks one condition and keeps what its window shows, the
// items with their types, the result text and the selected row.
class ConditionTester {
public:
    ConditionTester(QString conditionId, QString formula, QStringList fieldNames);

    // Condition_IsGood.
    bool run(AppContext& ctx);
    const TestResult& result() const { return m_result; }
    QString caption() const { return QStringLiteral("Condition Tester ... ID#") + m_id; }

    // Selecting a row of either list selects the same row of the other and
    // highlights the row's type in the legend.
    void selectRow(int row);
    int selectedRow() const { return m_selected; }
    int highlightedType() const;   // -1 when no row is selected
    QString selectedItem() const;  // remembered for the editor's "Definition"

private:
    QString m_id;
    QString m_formula;
    QStringList m_fields;
    TestResult m_result;
    int m_selected = -1;
};

// Checks a condition and shows the tester window modally when there is a window
// host. Returns whether the formula is good; caret receives the caret position.
bool showConditionTester(AppContext& ctx, const QString& conditionId, const QString& formula,
                         const QStringList& fieldNames, int& caret);

} // namespace vk::rules
