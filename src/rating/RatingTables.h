#pragma once

#include "common/Currency.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace vk {

class Database;

namespace rating {

// What the class lookup reads from the sale.
struct ClassInput {
    QString make;
    QString model;     // the model text shown (cboModel)
    QString category;  // "NEW" in it selects the new-vehicle class
    int drive = 0;
    int type = 0;
    bool turbo = false;
    bool diesel = false;
    double group = 0;
};

struct ClassResult {
    QString vClass = QStringLiteral("0");
    // StampClassMsg of the last row that hit, without the count of conditions;
    // empty when no row hit.
    QString trace;
};

// The class from the Classes table of the program database: the rows of the make,
// drive, type and group in table order, the last row that hits wins; the "OTHER"
// rows when none of them hits.
ClassResult lookupClass(Database& program, const ClassInput& in);

// Get_Models: the distinct models of a make, type and drive, in the table's order.
QStringList models(Database& program, const QString& make, int type, int drive);

// The vehicle types (Car_Trk codes) that rows of the Classes table use, ascending.
QList<int> vehicleTypesInUse(Database& program);

// One ProgramA row.
struct PlanRow {
    QVariant planId, cat, code, menuCaption, classListCode, actualRcc;
    Currency deductible, retail, cost;
    QVariant deductibleRaw;  // a null deductible leaves the sale's as it is
    QVariant progMos, progMiles, factory;
};

struct PlanQuery {
    QString vClass;
    QString category;  // "ALL CATEGORIES" for every category
    double odometer = 0;
    double group = 0;
    int age = 0;
};

struct PlanList {
    std::vector<PlanRow> rows;
    QString select;  // the report formula of the selection (labSelect)
};

// GroupYearLmt: the group's first plan row (table order) has a model-year limit.
bool groupYearLimit(Database& program, double group);
// The plans of a class, category, odometer, group and (when the group uses it)
// age, ordered by code and deductible.
PlanList plans(Database& program, const PlanQuery& q);
// Why a plan lookup found no row: the first of its conditions that no plan of the
// class and group meets, in the order class, model-year limit, odometer, category.
struct NoPlans {
    enum class Why {
        None,            // there are plans
        NoClass,         // the class is 0: no Classes row matched the vehicle
        NoPlansForClass, // the group has no plan of the class
        TooOld,          // the vehicle is older than every plan's model-year limit
        OdometerAbove,   // the odometer is above every plan's miles
        OdometerOutside, // no plan's miles take the odometer (below the lowest)
        Category,        // the vehicle has plans, but none in the chosen category
        Unknown,
    };
    Why why = Why::None;
    int largestYearLimit = 0;   // TooOld: the most model years a plan of the class takes
    double highestMiles = 0;    // OdometerAbove: the highest miles a plan takes
    QStringList categories;     // Category: the categories that have plans for the vehicle
};
NoPlans whyNoPlans(Database& program, const PlanQuery& q);

// GetCategories: the group's categories (all groups for 0) by ascending code, each
// once at its first code.
QStringList categories(Database& program, double group);

// GetExpiration's date: the start date plus the term in months (the last day of a
// shorter month); a factory plan counts from the model year when that option is on.
QDate expiration(const QDate& saleDate, double termMonths, bool factory, bool modelYearOption, double modelYear);

// Get_Age with T = 0 (years) or 1 (days); date1 is rewritten "MM/dd/yyyy" when it is
// a date. "0" when date1 is not a date or T is neither.
QString getAge(int t, QString& date1, const QString& date2, const QDate& today);

} // namespace rating
} // namespace vk
