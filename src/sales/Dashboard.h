#pragma once

#include "common/Currency.h"

#include <QDate>
#include <QString>
#include <utility>
#include <vector>

namespace vk {

class AppContext;

namespace sales {

// Contracts sold and their revenue in one calendar month of the period.
struct DashboardMonth {
    QDate month;  // the first day of the month
    int contracts = 0;
    Currency revenue;
};

// The sales of one representative (`Rep ID`) in the period.
struct DashboardRep {
    long long repId = 0;  // 0: no representative chosen
    QString name;         // "LAST, FIRST", "Rep #N" when the record is gone, "(no representative)"
    int contracts = 0;
    Currency revenue;
    Currency profit;  // selling price less dealer cost, as the "Warranty Profit" dialog computes it
};

// The contracts sold of one plan category (`Warranty Catagory`, "" when none).
struct DashboardCategory {
    QString category;
    int contracts = 0;
};

// What the dashboard shows for a period. A contract is sold when its sale is
// finalized (`Status` = 1); it counts in the month of its sale date (`Warranty
// Start`), also when it was cancelled later. Cancellations count by their own date
// (`Cancellation Date`, the sale date when it has none).
struct DashboardFigures {
    QDate from;
    QDate to;
    std::vector<DashboardMonth> months;          // every month of the period, in order
    std::vector<DashboardRep> reps;              // by profit, largest first
    std::vector<DashboardCategory> categories;  // by contracts, most first
    int contracts = 0;
    Currency revenue;
    Currency profit;
    // Of the contracts sold, those not transmitted yet (`TransID` = 0).
    int notTransmitted = 0;
    int cancellations = 0;
    Currency cancelledAmount;  // the selling prices of the cancelled sales

    // notTransmitted / contracts, 0 without contracts.
    double notTransmittedShare() const;
};

// The sales dashboard's figures, read from the sales database of the folder.
class Dashboard {
public:
    explicit Dashboard(AppContext& ctx);

    // The last 12 months: from the first day of the month eleven months before
    // today's to today.
    static std::pair<QDate, QDate> defaultPeriod(const QDate& today);

    // The figures of the sales from `from` to `to`, both days included. Throws
    // vk::Error when the period is not valid or the database cannot be read.
    DashboardFigures query(const QDate& from, const QDate& to);

private:
    AppContext& m_ctx;
};

} // namespace sales
} // namespace vk
