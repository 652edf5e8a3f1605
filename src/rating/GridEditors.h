#pragma once

#include "TableGrid.h"

#include <QString>
#include <memory>

namespace vk::rating {

// The grids of the rating-table editors, each on its table with its columns and
// the setting that keeps its order.

// frmClasses: Classes by "Class Order" (default "Order By [Make] Asc").
std::unique_ptr<TableGrid> classesGrid(AppContext& ctx);
// frmAddOns: every AddOnMaster row in table order.
std::unique_ptr<TableGrid> addOnsGrid(AppContext& ctx);
// frmStates: States of the state matrix by "States Order" (default "Order By [State] Asc").
std::unique_ptr<TableGrid> statesGrid(AppContext& ctx);
// frmPricing: Pricing by "Price Order" (default "Order By [Plan] Asc").
std::unique_ptr<TableGrid> pricingGrid(AppContext& ctx);

// The filter row of "Vehicle Classes": blank boxes and combo index 0 do not filter.
struct ClassFilter {
    QString groupId, make, model, classUsed, classNew;
    int drive = 0;   // 0 blank, 1 "2WD/FWD", 2 "4WD/AWD"
    int carTrk = 0;  // 0 blank, 1 "CAR", 2 "TRUCK", 3 "VAN"
    int diesel = 0;  // 0 blank, 1 "NO", 2 "YES"
    int turbo = 0;
};
std::vector<Criterion> classCriteria(const ClassFilter& f);

// The search row of "State Matrix": planType is "", "Factory" or "Non-Factory".
struct StateFilter {
    QString groupId, state, fileName, planType, certCode;
};
std::vector<Criterion> stateCriteria(const StateFilter& f);

// The Master Add On List's clipboard text of a cell: the value, in single quotes
// when it is not a number (its numeric value is 0 and it is not "0").
QString clipboardValue(const QVariant& cell);
// "<< " + value + "  ...   PASTED TO CLIPBOARD >>".
QString pastedLabel(const QString& value);

// Captions of the code columns, by code.
QString driveName(const QVariant& code);     // "2WD/FWD", "4WD/AWD"
QString carTrkName(const QVariant& code);    // "CAR", "TRUCK", "VAN"
QString yesNoName(const QVariant& code);     // "NO", "YES"
QString planTypeName(const QVariant& code);  // "Non-Factory", "Factory"
QString priceTypeName(const QVariant& code); // "Markup", "Flat", "Percent"
// A currency column's text: two decimals ("150.00"), empty for no value.
QString currencyText(const QVariant& value);

} // namespace vk::rating
