/*
 * Tests the report chooser. dateRangeSpan turns a range choice and today's date into from/to
 * dates. reportSelection turns a file name and those dates into a selection formula. ReportsModel
 * lists .rep files, restores its range and margins from settings, and reports run failures through
 * the prompter.
 */
#include "common/ScriptedPrompter.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "print/ReportsModel.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::print;

namespace {

// Returns empty for an invalid date, so an open end compares equal to an empty expectation.
QString shown(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("MM/dd/yyyy")) : QString();
}

TEST(ReportDateRange, TableOfChoicesAndDays)
{
    struct Case {
        const char* today;
        DateRange choice;
        const char* from;
        const char* to;
    };
    // Month-to-date ends today, while year-to-date and last year cover whole calendar years. Last
    // month steps back across January and gives February 29 days in a leap year.
    const Case cases[] = {
        {"2026-12-12", DateRange::All, "", ""},
        {"2026-12-12", DateRange::Mtd, "12/01/2026", "12/12/2026"},
        {"2026-12-01", DateRange::Mtd, "12/01/2026", "12/01/2026"},  // first of the month: both today
        {"2026-12-12", DateRange::LastMonth, "11/01/2026", "11/30/2026"},
        {"2026-01-15", DateRange::LastMonth, "12/01/2025", "12/31/2025"},  // January: December of last year
        {"2028-03-31", DateRange::LastMonth, "02/01/2028", "02/29/2028"},  // leap year
        {"2027-03-05", DateRange::LastMonth, "02/01/2027", "02/28/2027"},
        {"2026-12-12", DateRange::Ytd, "01/01/2026", "12/31/2026"},
        {"2026-12-12", DateRange::LastYear, "01/01/2025", "12/31/2025"},
        {"2027-01-01", DateRange::LastYear, "01/01/2026", "12/31/2026"},
    };
    for (const Case& c : cases) {
        const QDate today = QDate::fromString(QLatin1String(c.today), Qt::ISODate);
        const DateSpan span = dateRangeSpan(static_cast<int>(c.choice), today);
        EXPECT_EQ(shown(span.from), QLatin1String(c.from)) << c.today << " " << static_cast<int>(c.choice);
        EXPECT_EQ(shown(span.to), QLatin1String(c.to)) << c.today << " " << static_cast<int>(c.choice);
    }
}

TEST(ReportSelectionText, DatesAndInvoice)
{
    const QDate from(2026, 1, 5);
    const QDate to(2026, 11, 30);
    struct Case {
        const char* file;
        QDate from;
        QDate to;
        const char* selection;
    };
    // Each set bound becomes a zero-padded Date(y,m,d) clause, so year 987 is written 0987; two
    // clauses are joined with "and". invoice.rep in any letter case gets no selection, but
    // INVOICES.REP does.
    const Case cases[] = {
        {"SALES.REP", from, to,
         "{Deal.Warranty Start} >= Date(2026,01,05) and {Deal.Warranty Start} <= Date(2026,11,30)"},
        {"SALES.REP", from, QDate(), "{Deal.Warranty Start} >= Date(2026,01,05)"},
        {"SALES.REP", QDate(), to, "{Deal.Warranty Start} <= Date(2026,11,30)"},
        {"SALES.REP", QDate(), QDate(), ""},
        {"Invoice.rep", from, to, ""},
        {"invoice.REP", from, QDate(), ""},
        {"INVOICE.REP", QDate(), to, ""},
        {"INVOICES.REP", QDate(), to, "{Deal.Warranty Start} <= Date(2026,11,30)"},
        {"old.rep", QDate(987, 3, 4), QDate(), "{Deal.Warranty Start} >= Date(0987,03,04)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reportSelection(QLatin1String(c.file), c.from, c.to), QLatin1String(c.selection)) << c.file;
}

struct ReportsModelTest : ::testing::Test {
    test::TestEnv env;
    void SetUp() override { createDatabaseFiles(env.dbFolder()); }
    void touch(const QString& name)
    {
        // Creates an empty file in the database folder; the model lists report files by name.
        QFile f(QDir(env.dbFolder()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

TEST_F(ReportsModelTest, ListsReportFilesAndKeepsSettings)
{
    // Only names ending in .rep, in any letter case, are listed; contract.rpt and notes.rep.txt
    // are not.
    touch(QStringLiteral("sales.rep"));
    touch(QStringLiteral("AGING.REP"));
    touch(QStringLiteral("contract.rpt"));
    touch(QStringLiteral("notes.rep.txt"));
    env.settings->save(settings::Settings, QStringLiteral("Date Combo"), QStringLiteral("3"));
    env.settings->save(settings::Settings, QStringLiteral("Margin Left"), QStringLiteral("0.5"));

    ReportsModel m(*env.ctx);
    m.load();
    EXPECT_EQ(m.files(), (QStringList{QStringLiteral("AGING.REP"), QStringLiteral("sales.rep")}));
    EXPECT_EQ(m.fileName(), QStringLiteral("AGING.REP"));
    // The remembered choice applies at once, from today's date (2026-12-12).
    EXPECT_EQ(m.rangeChoice(), 3);
    EXPECT_EQ(m.from(), QDate(2026, 1, 1));
    EXPECT_EQ(m.to(), QDate(2026, 12, 31));
    EXPECT_EQ(m.margin(ReportsModel::Left), QStringLiteral("0.5"));
    EXPECT_EQ(m.margin(ReportsModel::Bottom), QStringLiteral("0"));

    // A later year shows the new year's range; the dates themselves are not kept.
    m.setFrom(QDate(2020, 2, 2));
    m.setMargin(ReportsModel::Top, QStringLiteral("1.25"));
    m.save();
    // After the clock moves a year ahead, loading recomputes the span from the saved choice. The
    // 2020 date is not restored, but the margin is.
    env.clock.set(QDateTime(QDate(2027, 2, 3), QTime(9, 0)));
    ReportsModel again(*env.ctx);
    again.load();
    EXPECT_EQ(again.from(), QDate(2027, 1, 1));
    EXPECT_EQ(again.to(), QDate(2027, 12, 31));
    EXPECT_EQ(again.margin(ReportsModel::Top), QStringLiteral("1.25"));
    EXPECT_EQ(env.settings->read(settings::Settings, QStringLiteral("Date Combo")), QStringLiteral("3"));
}

TEST_F(ReportsModelTest, RunErrorsShowTheErrorMessage)
{
    // No .rep file: nothing selected. The number is written with a blank for its sign.
    ReportsModel m(*env.ctx);
    m.load();
    EXPECT_TRUE(m.files().isEmpty());
    bool previewed = false;
    // The preview callback must not fire when the run fails.
    m.showPreview = [&](const QString&, const QString&) { previewed = true; };
    EXPECT_FALSE(m.run(false));
    ASSERT_EQ(env.prompter.messages().size(), 1);
    // The message has two blanks after '#', one of them standing for the sign, and the first line
    // ends with a carriage return.
    EXPECT_TRUE(env.prompter.messages()[0].startsWith(QStringLiteral("Error #  20504 was generated by Reports\r")));
    EXPECT_FALSE(previewed);
    // The CID was written before the template was looked for.
    Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
    // CID is 1 even though the run failed, so it was written before the template lookup.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT [CID] FROM [Reports]")).toInt(), 1);

    // A Reports table without a row cannot take the CID: the same message, the run stops.
    db.exec(QStringLiteral("DELETE FROM [Reports]"));
    touch(QStringLiteral("sales.rep"));
    // Picking up sales.rep gets the run past the file check, so it now fails at the CID step.
    m.refreshFiles();
    env.prompter.clear();
    EXPECT_FALSE(m.run(true));
    ASSERT_EQ(env.prompter.messages().size(), 1);
    EXPECT_TRUE(env.prompter.messages()[0].startsWith(QStringLiteral("Error #  3021 was generated by ")));
    // The pointer is back to the arrow.
    const auto busy = env.prompter.records(ScriptedPrompter::Kind::Busy);
    ASSERT_FALSE(busy.empty());
    // The last busy record is cleared, so the failure path restores the pointer.
    EXPECT_FALSE(busy.back().flag);
}

} // namespace
