/*
 * Computes the sales dashboard's figures for a period from the Deal and Employee tables of the
 * sales database. query checks the period and creates one empty slot per calendar month. It then
 * reads, in one query, the deals sold or cancelled in the period and tallies totals, months,
 * representatives and categories in a single pass over the rows. Finally it names and sorts the
 * representatives and sorts the categories. Dates are compared as stored text in SQL and checked
 * again as QDate values in code.
 */
#include "Dashboard.h"

#include "common/AppContext.h"
#include "common/Error.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "trace/Procedure.h"

#include <QFileInfo>
#include <QSqlRecord>
#include <algorithm>
#include <map>

namespace vk::sales {

namespace {

const QString kModule = QStringLiteral("frmDashboard");

// A stored date ("yyyy-MM-dd", or with a time after it); invalid when empty.
QDate storedDate(const QVariant& v)
{
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    // Only the first ten characters are parsed, so a time after the date is ignored; empty or
    // unparseable text gives an invalid date.
    return QDate::fromString(v.toString().trimmed().left(10), Qt::ISODate);
}

bool inPeriod(const QDate& d, const QDate& from, const QDate& to)
{
    // An invalid date is never in the period, so a deal without a readable sale date is never
    // counted as sold.
    return d.isValid() && d >= from && d <= to;
}

QDate firstOfMonth(const QDate& d)
{
    return QDate(d.year(), d.month(), 1);
}

} // namespace

double DashboardFigures::notTransmittedShare() const
{
    return contracts > 0 ? static_cast<double>(notTransmitted) / contracts : 0.0;
}

Dashboard::Dashboard(AppContext& ctx) : m_ctx(ctx) {}

std::pair<QDate, QDate> Dashboard::defaultPeriod(const QDate& today)
{
    // For any day in May, the period starts on the first of June of the previous year, which gives
    // query twelve month slots.
    return {firstOfMonth(today).addMonths(-11), today};
}

DashboardFigures Dashboard::query(const QDate& from, const QDate& to)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Function Query"), [&] {
        return TraceArgs().add(u"From", text::dbDate(from)).add(u"To", text::dbDate(to)).text();
    });
    if (!from.isValid() || !to.isValid())
        throw Error(err::InvalidArgument, QStringLiteral("The period needs a valid start and end date."));
    if (from > to)
        throw Error(err::InvalidArgument, QStringLiteral("The period starts (%1) after it ends (%2).")
                                              .arg(text::dbDate(from), text::dbDate(to)));
    const QString path = dbfile::path(m_ctx.dbFolder, DbFile::Sales);
    if (!QFileInfo::exists(path))
        throw Error(err::FileNotFound, QStringLiteral("No sales database (VKP.MDB) in '%1'.").arg(m_ctx.dbFolder),
                    QString(), Error::Category::File);

    DashboardFigures f;
    f.from = from;
    f.to = to;
    // There is one slot per calendar month the period touches, including partial first and last
    // months; a period inside one month gets a single slot.
    for (QDate m = firstOfMonth(from); m <= to; m = m.addMonths(1))
        f.months.push_back({m, 0, {}});

    Database db(path);
    // Stored dates sort as text; the day after the period also takes a date stored
    // with a time of day.
    const QString start = text::dbDate(from);
    const QString end = text::dbDate(to.addDays(1));
    // The columns are read by index below (0 Status through 8 Rep ID), so their order here must
    // match those indexes. The OR also fetches cancellations dated in the period for deals sold
    // earlier.
    const std::vector<QSqlRecord> rows = db.rows(
        QStringLiteral("SELECT [Status], [TransID], [Cancelled], [Cancellation Date], [Warranty Start], [Warranty Sell], "
                       "[Warranty Cost], [Warranty Catagory], [Rep ID] FROM [Deal] "
                       "WHERE ([Warranty Start] >= ? AND [Warranty Start] < ?) "
                       "OR ([Cancelled] <> 0 AND [Cancellation Date] >= ? AND [Cancellation Date] < ?)"),
        {start, end, start, end});

    std::map<long long, DashboardRep> reps;
    std::map<QString, int> categories;
    for (const QSqlRecord& r : rows) {
        const QDate sold = storedDate(r.value(4));
        const Currency sell = Currency::fromVariant(r.value(5));
        // A cancellation counts whatever the Status is, and a deal with no cancellation date falls
        // back to its sale date. A cancelled deal sold in the period is also counted as a contract
        // below.
        if (r.value(2).toLongLong() != 0) {
            const QDate cancelled = storedDate(r.value(3));
            if (inPeriod(cancelled.isValid() ? cancelled : sold, from, to)) {
                ++f.cancellations;
                f.cancelledAmount += sell;
            }
        }
        // Only finalized sales dated in the period reach the totals; rows fetched only for their
        // cancellation stop here.
        if (r.value(0).toLongLong() != 1 || !inPeriod(sold, from, to))
            continue;
        const Currency profit = sell - Currency::fromVariant(r.value(6));
        ++f.contracts;
        f.revenue += sell;
        f.profit += profit;
        if (r.value(1).toLongLong() == 0)
            ++f.notTransmitted;
        // This is the month offset from the period's first month. A period starting in November
        // with a sale in February of the next year gives 1 * 12 + 2 - 11 = 3, the fourth slot. The
        // sale date lies in the period, so the index stays within months.
        DashboardMonth& m = f.months[static_cast<size_t>((sold.year() - from.year()) * 12 + sold.month() - from.month())];
        ++m.contracts;
        m.revenue += sell;
        const long long repId = r.value(8).toLongLong();
        // The map keeps one entry per Rep ID, including 0 for deals without a representative.
        DashboardRep& rep = reps[repId];
        rep.repId = repId;
        ++rep.contracts;
        rep.revenue += sell;
        rep.profit += profit;
        ++categories[r.value(7).toString().trimmed()];
    }

    // Employee names are read only when at least one sale needs one.
    if (!reps.empty()) {
        std::map<long long, QString> names;
        for (const QSqlRecord& e : db.rows(QStringLiteral("SELECT [ID], [Last], [First] FROM [Employee]"))) {
            const QString last = e.value(1).toString().trimmed(), first = e.value(2).toString().trimmed();
            // A blank first name leaves just the last name. When both names are blank the name is
            // empty, and the representative falls through to "Rep #N" below.
            names[e.value(0).toLongLong()] = first.isEmpty() ? last : last + QStringLiteral(", ") + first;
        }
        for (auto& [id, rep] : reps) {
            if (id == 0)
                rep.name = QStringLiteral("(no representative)");
            else if (auto it = names.find(id); it != names.end() && !it->second.isEmpty())
                rep.name = it->second;
            else
                rep.name = QStringLiteral("Rep #%1").arg(id);
            f.reps.push_back(rep);
        }
    }
    // Equal profits are ordered by name; equal names keep the Rep ID order that the map gave.
    std::stable_sort(f.reps.begin(), f.reps.end(), [](const DashboardRep& a, const DashboardRep& b) {
        return a.profit != b.profit ? a.profit > b.profit : a.name < b.name;
    });
    for (const auto& [name, n] : categories)
        f.categories.push_back({name, n});
    // Most contracts first; sales without a category after the named ones.
    std::stable_sort(f.categories.begin(), f.categories.end(), [](const DashboardCategory& a, const DashboardCategory& b) {
        if (a.contracts != b.contracts)
            return a.contracts > b.contracts;
        // The map yields categories in text order, and the stable sort keeps that order among
        // equal counts, except that the empty category moves after the named ones.
        return !a.category.isEmpty() && b.category.isEmpty();
    });
    return f;
}

} // namespace vk::sales
