/*
 * Tests the condition tester window. A ConditionTester is given a sale ID, a rule formula and the
 * Deal field names, and its run() checks the formula. TesterWindow then shows the formula's items
 * and their type numbers in two lists kept on the same row, with one legend label per type. The
 * selected type's legend is marked red and the tester's selected item follows the row. The second
 * test goes through the free showConditionTester call, which hands the tester to the context's
 * WindowHost. That host must show the window modally, and the call reports the error position
 * through caret.
 */
#include "common/WindowHost.h"
#include "data/Schema.h"
#include "rules/ConditionTester.h"
#include "rules/ui/TesterWindow.h"
#include "support/TestEnv.h"

#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::rules;

namespace {
// Collects the Deal table's field names in schema order; every ConditionTester built here gets
// this list as the names its formula may use.
QStringList fields()
{
    QStringList names;
    for (const FieldDef& f : schema::table(DbFile::Sales, u"Deal")->fields)
        names << QLatin1String(f.name);
    return names;
}

// A legend label counts as highlighted only when its style sheet mentions red, so a label with an
// empty style sheet reads as not highlighted.
bool red(const QLabel* l)
{
    return l->styleSheet().contains(QStringLiteral("red"));
}
} // namespace

TEST(TesterWindow, ListsItemsAndTypesAndHighlightsTheSelectedType)
{
    test::TestEnv env;
    ConditionTester tester(QStringLiteral("12"), QStringLiteral("IF [Car_Make] = 'DODGE' THEN {Class} = 4"), fields());
    // The window is built only after a successful run, so its lists and result label show the
    // checked formula.
    ASSERT_TRUE(tester.run(env.ctx.operator*()));
    TesterWindow w(tester);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Condition Tester ... ID#12"));
    ASSERT_EQ(w.itemList()->count(), 8);
    EXPECT_EQ(w.itemList()->item(1)->text(), QStringLiteral("[Car_Make]"));
    EXPECT_EQ(w.typeList()->item(1)->text(), QStringLiteral("2"));
    EXPECT_EQ(w.legendLabel(5)->text(), QStringLiteral("5 - Numbric Expression"));
    EXPECT_EQ(w.resultLabel()->text(), NoErrorsMessage);
    for (int t = 0; t <= 5; ++t)
        EXPECT_FALSE(red(w.legendLabel(t)));

    // Selecting in one list selects the same row in the other and marks its type.
    w.itemList()->setCurrentRow(3);
    EXPECT_EQ(w.typeList()->currentRow(), 3);
    // Row 3 is 'DODGE', as the selectedItem check below shows; its type lights legend 4, while
    // [Car_Make]'s type 2 stays off.
    EXPECT_TRUE(red(w.legendLabel(4)));
    EXPECT_FALSE(red(w.legendLabel(2)));
    EXPECT_EQ(tester.selectedItem(), QStringLiteral("'DODGE'"));

    // The type list drives the item list too: row 5 is {Class}, which lights legend 3 and clears
    // the earlier mark on 4.
    w.typeList()->setCurrentRow(5);
    EXPECT_EQ(w.itemList()->currentRow(), 5);
    EXPECT_TRUE(red(w.legendLabel(3)));
    EXPECT_FALSE(red(w.legendLabel(4)));
    EXPECT_EQ(tester.selectedItem(), QStringLiteral("{Class}"));
}

TEST(TesterWindow, TheCoreCallShowsItModallyAndReturnsTheCaret)
{
    // The zero-delay timer fires only once exec() runs the dialog's event loop, so the checks see
    // the open modal window; accept() then ends the loop and returns control.
    struct Host : WindowHost {
        QString shownCaption;
        QString shownMessage;
        void showConditionTester(ConditionTester& t) override
        {
            TesterWindow w(t);
            QTimer::singleShot(0, &w, [&] {
                shownCaption = w.windowTitle();
                shownMessage = w.resultLabel()->text();
                EXPECT_TRUE(w.isModal());
                w.accept();
            });
            w.exec();
        }
    } host;
    test::TestEnv env;
    env.ctx->windows = &host;
    int caret = 0;
    // The formula lacks THEN, so the call reports failure, sets caret to 1 and shows the window
    // with that error as its result.
    EXPECT_FALSE(showConditionTester(*env.ctx, QStringLiteral("7"), QStringLiteral("IF [Car_Make] = 'DODGE' {Class} = 4"),
                                     fields(), caret));
    EXPECT_EQ(caret, 1);
    EXPECT_EQ(host.shownCaption, QStringLiteral("Condition Tester ... ID#7"));
    EXPECT_EQ(host.shownMessage, QStringLiteral("'THEN' operator must be present in formula"));
    // The hourglass was shown while the check ran and taken away after it.
    const auto busy = env.prompter.records(ScriptedPrompter::Kind::Busy);
    // Exactly two busy records: switched on before the check and off after it.
    ASSERT_EQ(busy.size(), 2u);
    EXPECT_TRUE(busy[0].flag);
    EXPECT_FALSE(busy[1].flag);
}
