// The "Dashboard" window: opened from the navigation bar, the last 12 months by
// default, "&Show" for another period, a refused period said in a box.

#include "data/Database.h"
#include "data/DemoData.h"
#include "data/Schema.h"
#include "sales/ui/DashboardView.h"
#include "sales/ui/DashboardWindow.h"
#include "shell/ui/MainWindow.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QBarSet>
#include <QBarSeries>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPieSeries>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vk;

namespace {

// Each test gets the demo database with one deal made into a finalized, untransmitted December
// sale, so every figure the dashboard shows can be worked out from that one row.
struct DashboardWindowFixture : ::testing::Test {
    test::TestEnv env;  // today is 12/12/2026
    void SetUp() override
    {
        // The demo files are created first and the context is pointed at the same folder, so
        // windows built from env.ctx read the rows this fixture changes.
        createDemoDatabase(env.dbFolder());
        env.ctx->dbFolder = env.dbFolder();
        // One finalized, untransmitted sale on 12/01/2026.
        Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
        // min([ID]) picks one existing deal, and only that row is rewritten.
        const QVariant id = db.scalar(QStringLiteral("SELECT min([ID]) FROM [Deal]"));
        // Sell 1234.5 minus Cost 1000 gives the $234.50 profit. Status 1 with TransID 0 makes it
        // count as finalized but not transmitted. The 2026-12-01 start puts it in the December bar
        // and inside the default period.
        db.exec(QStringLiteral("UPDATE [Deal] SET [Status] = 1, [TransID] = 0, [Warranty Certificate] = '700123', "
                               "[Warranty Start] = '2026-12-01', [Warranty Sell] = 1234.5, [Warranty Cost] = 1000, "
                               "[Warranty Catagory] = 'CLASSIC', [Rep ID] = 1 WHERE [ID] = ?"),
                {id});
    }
    // An empty string for a missing label lets the comparison fail with a readable message instead
    // of dereferencing null.
    static QString text(QWidget& w, const char* name)
    {
        auto* l = w.findChild<QLabel*>(QLatin1String(name));
        return l ? l->text() : QString();
    }
    static QChart* chart(QWidget& w, const char* name)
    {
        auto* v = w.findChild<QChartView*>(QLatin1String(name));
        return v ? v->chart() : nullptr;
    }
};

TEST_F(DashboardWindowFixture, OpensFromTheNavigationBarOnTheLastTwelveMonths)
{
    MainWindow main(*env.ctx);
    main.show();
    main.clickItem(QStringLiteral("Dashboard"));
    QApplication::processEvents();
    // ActivationHistoryOrder lists the most recently activated sub-window last, so subs.last() is
    // the one the click just opened.
    const QList<QMdiSubWindow*> subs = main.mdiArea()->subWindowList(QMdiArea::ActivationHistoryOrder);
    ASSERT_FALSE(subs.isEmpty());
    auto* w = qobject_cast<sales::DashboardWindow*>(subs.last()->widget());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Dashboard"));
    EXPECT_TRUE(subs.last()->isMaximized());
    EXPECT_EQ(w->fromBox()->date(), QDate(2026, 1, 1));
    EXPECT_EQ(w->toBox()->date(), QDate(2026, 12, 12));

    // Revenue is Warranty Sell grouped as 1,234.50. The share reads 100.0 % because the one
    // finalized sale is also the one with TransID 0.
    EXPECT_EQ(text(*w, "labSold"), QStringLiteral("Contracts sold: 1    Revenue: $1,234.50"));
    EXPECT_EQ(text(*w, "labProfit"), QStringLiteral("Profit: $234.50"));
    EXPECT_EQ(text(*w, "labNotTransmitted"), QStringLiteral("Finalized but not transmitted: 1 of 1 (100.0 %)"));
    EXPECT_EQ(text(*w, "labCancellations"), QStringLiteral("Cancellations: 0 ($0.00)"));
    // Twelve month bars, the sale in December; one representative; one category.
    QChart* months = chart(*w, "chtContracts");
    ASSERT_NE(months, nullptr);
    // Series 0 holds one bar set with a count per month. With twelve bars, index 11 is December,
    // and a sum of 1 shows no other month counted the sale.
    auto* bars = qobject_cast<QBarSeries*>(months->series().value(0));
    ASSERT_NE(bars, nullptr);
    QBarSet* set = bars->barSets().value(0);
    ASSERT_EQ(set->count(), 12);
    EXPECT_EQ(set->at(11), 1.0);
    EXPECT_EQ(set->sum(), 1.0);
    auto* pie = qobject_cast<QPieSeries*>(chart(*w, "chtCategories")->series().value(0));
    ASSERT_NE(pie, nullptr);
    ASSERT_EQ(pie->count(), 1);
    EXPECT_TRUE(pie->slices()[0]->label().startsWith(QStringLiteral("CLASSIC: 1")));
}

TEST_F(DashboardWindowFixture, ShowTakesTheChosenPeriodAndABackwardsOneIsRefused)
{
    sales::DashboardWindow w(*env.ctx);
    w.show();
    auto* show = w.findChild<QPushButton*>(QStringLiteral("cmdShow"));
    ASSERT_NE(show, nullptr);

    // Moving the start past 12/01 drops the only sale, so the counts go to zero. The period label
    // shows both dates as MM/dd/yyyy.
    w.fromBox()->setDate(QDate(2026, 12, 2));
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_EQ(text(w, "labSold"), QStringLiteral("Contracts sold: 0    Revenue: $0.00"));
    EXPECT_EQ(text(w, "labPeriod"), QStringLiteral("Sales from 12/02/2026 to 12/12/2026"));

    // A one-day period whose start and end are both the sale's date still finds it, so both bounds
    // are inclusive.
    w.fromBox()->setDate(QDate(2026, 12, 1));
    w.toBox()->setDate(QDate(2026, 12, 1));
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_EQ(text(w, "labSold"), QStringLiteral("Contracts sold: 1    Revenue: $1,234.50"));

    // A start of 12/05 with the end still at 12/01 is backwards, so refresh() returns false and
    // the prompter records exactly one message about it.
    w.fromBox()->setDate(QDate(2026, 12, 5));
    const size_t before = env.prompter.records().size();
    EXPECT_FALSE(w.refresh());
    ASSERT_EQ(env.prompter.records().size(), before + 1);
    EXPECT_EQ(env.prompter.records().back().title, QStringLiteral("Dashboard"));
    EXPECT_TRUE(env.prompter.records().back().text.contains(QStringLiteral("after it ends")));
    // No figures of an earlier period stay under a period that was refused.
    EXPECT_EQ(text(w, "labSold"), QStringLiteral("Contracts sold: 0    Revenue: $0.00"));
}

// 999.5 is padded to two decimals, 1234567.891 is rounded to .89 with comma groups, and a negative
// amount puts the minus before the dollar sign.
TEST(DashboardMoney, GroupsThousandsAndKeepsTheSign)
{
    EXPECT_EQ(sales::DashboardView::money(Currency::fromDouble(0)), QStringLiteral("$0.00"));
    EXPECT_EQ(sales::DashboardView::money(Currency::fromDouble(999.5)), QStringLiteral("$999.50"));
    EXPECT_EQ(sales::DashboardView::money(Currency::fromDouble(1234567.891)), QStringLiteral("$1,234,567.89"));
    EXPECT_EQ(sales::DashboardView::money(Currency::fromDouble(-1500)), QStringLiteral("-$1,500.00"));
}

} // namespace
