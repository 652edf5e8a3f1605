/*
 * Wraps testCondition for the tester window. run() checks the formula while the prompter shows
 * busy and keeps the result, and the selection accessors read the kept item list. selectRow and
 * the readers therefore mean something only after run().
 */
#include "ConditionTester.h"

#include "common/AppContext.h"
#include "common/Prompter.h"
#include "common/WindowHost.h"
#include "trace/Procedure.h"

namespace vk::rules {

ConditionTester::ConditionTester(QString conditionId, QString formula, QStringList fieldNames)
    : m_id(std::move(conditionId)), m_formula(std::move(formula)), m_fields(std::move(fieldNames))
{
}

bool ConditionTester::run(AppContext& ctx)
{
    Procedure proc(ctx.trace(), QStringLiteral("Tester"), QStringLiteral("Function Condition_IsGood"), [&] {
        return TraceArgs().add(u"Condition", m_formula).add(u"EP", m_result.caret).text();
    });
    ctx.prompter().setBusy(true);
    m_result = testCondition(m_formula, m_fields);
    // The item list has just been replaced, so any earlier selection is dropped.
    m_selected = -1;
    ctx.prompter().setBusy(false);
    return m_result.good;
}

void ConditionTester::selectRow(int row)
{
    // A row out of range, which includes every row before run(), clears the selection.
    m_selected = row >= 0 && row < static_cast<int>(m_result.items.size()) ? row : -1;
}

int ConditionTester::highlightedType() const
{
    return m_selected < 0 ? -1 : m_result.items[static_cast<size_t>(m_selected)].type;
}

QString ConditionTester::selectedItem() const
{
    return m_selected < 0 ? QString() : m_result.items[static_cast<size_t>(m_selected)].text;
}

bool showConditionTester(AppContext& ctx, const QString& conditionId, const QString& formula,
                         const QStringList& fieldNames, int& caret)
{
    ConditionTester tester(conditionId, formula, fieldNames);
    const bool good = tester.run(ctx);
    caret = tester.result().caret;
    if (ctx.windows)
        ctx.windows->showConditionTester(tester);
    return good;
}

} // namespace vk::rules
