/*
 * Fills a new folder with a demonstration dealer set-up. The program database gets plans, vehicle
 * classes, conditions, add-ons and pricing, and the state matrix gets contract rows. The sales and
 * finance databases get a dealer, customers and two quotes, and a new certificate pool gets one
 * block. Every row comes from the fixed tables at the top or the literals in createDemoDatabase.
 * Each database is written inside its own Transaction, committed at the end of its block, so a
 * throw rolls back only the database being written and keeps those already committed.
 */
#include "DemoData.h"

#include "Database.h"
#include "Schema.h"
#include "SchemaUpgrade.h"
#include "common/Currency.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cmath>

namespace vk {

namespace {

// A warranty group; its id is the GroupID of every plan, class, condition, add-on and state row
// written for it, and the group with id 1 is stored as the default.
struct Group {
    int id;
    const char* caption;
};
constexpr Group kGroups[] = {{1, "STANDARD PROGRAM"}, {2, "PREFERRED PROGRAM"}, {3, "HIGH MILEAGE PROGRAM"}};

// One make and model of the class table; each make in the list also has an OTHER model.
struct Vehicle {
    const char* make;
    const char* model;
    int type;   // 0 car, 1 truck, 2 van
    // From 1 to 5; the ClassB written beside it is one lower, but never below 1.
    int klass;  // used-vehicle class
    // Adds a second class row with Drive 1 and both classes raised by one, capped at 5.
    bool fourWheel;
    // Adds another row with Diesel -1 and both classes at 5, keeping the vehicle's drive.
    bool diesel;
};

// Classes run from 1 (economy cars) to 5 (heavy trucks and luxury makes).
constexpr Vehicle kVehicles[] = {
    {"ACURA", "TL", 0, 3, false, false},        {"ACURA", "MDX", 0, 4, true, false},
    {"ACURA", "OTHER", 0, 4, false, false},     {"AUDI", "A4", 0, 4, true, false},
    {"AUDI", "OTHER", 0, 5, false, false},      {"BMW", "3 SERIES", 0, 4, false, false},
    {"BMW", "5 SERIES", 0, 5, false, false},    {"BMW", "X5", 0, 5, true, false},
    {"BMW", "OTHER", 0, 5, false, false},       {"BUICK", "LACROSSE", 0, 2, false, false},
    {"BUICK", "ENCLAVE", 0, 3, true, false},    {"BUICK", "OTHER", 0, 2, false, false},
    {"CADILLAC", "CTS", 0, 4, false, false},    {"CADILLAC", "ESCALADE", 1, 5, true, false},
    {"CADILLAC", "OTHER", 0, 4, false, false},  {"CHEVROLET", "CAVALIER", 0, 1, false, false},
    {"CHEVROLET", "MALIBU", 0, 2, false, false}, {"CHEVROLET", "IMPALA", 0, 2, false, false},
    {"CHEVROLET", "CORVETTE", 0, 5, false, false}, {"CHEVROLET", "EQUINOX", 0, 2, true, false},
    {"CHEVROLET", "TAHOE", 1, 4, true, false},  {"CHEVROLET", "SILVERADO", 1, 3, true, true},
    {"CHEVROLET", "EXPRESS", 2, 3, false, false}, {"CHEVROLET", "OTHER", 0, 3, false, false},
    {"CHRYSLER", "300", 0, 3, false, false},    {"CHRYSLER", "PACIFICA", 2, 3, false, false},
    {"CHRYSLER", "OTHER", 0, 3, false, false},  {"DODGE", "CHARGER", 0, 3, false, false},
    {"DODGE", "CHALLENGER", 0, 3, false, false}, {"DODGE", "DURANGO", 1, 3, true, false},
    {"DODGE", "GRAND CARAVAN", 2, 3, false, false}, {"DODGE", "OTHER", 0, 3, false, false},
    {"FORD", "FOCUS", 0, 1, false, false},      {"FORD", "FUSION", 0, 2, false, false},
    {"FORD", "TAURUS", 0, 2, false, false},     {"FORD", "MUSTANG", 0, 3, false, false},
    {"FORD", "ESCAPE", 0, 2, true, false},      {"FORD", "EXPLORER", 1, 3, true, false},
    {"FORD", "F-150", 1, 3, true, false},       {"FORD", "F-250", 1, 4, true, true},
    {"FORD", "E-SERIES", 2, 3, false, false},   {"FORD", "OTHER", 0, 3, false, false},
    {"GMC", "SIERRA", 1, 3, true, true},        {"GMC", "ACADIA", 1, 3, true, false},
    {"GMC", "YUKON", 1, 4, true, false},        {"GMC", "OTHER", 1, 3, false, false},
    {"HONDA", "CIVIC", 0, 1, false, false},     {"HONDA", "ACCORD", 0, 2, false, false},
    {"HONDA", "CR-V", 0, 2, true, false},       {"HONDA", "PILOT", 1, 3, true, false},
    {"HONDA", "ODYSSEY", 2, 3, false, false},   {"HONDA", "OTHER", 0, 2, false, false},
    {"HYUNDAI", "ELANTRA", 0, 1, false, false}, {"HYUNDAI", "SONATA", 0, 2, false, false},
    {"HYUNDAI", "TUCSON", 0, 2, true, false},   {"HYUNDAI", "SANTA FE", 1, 2, true, false},
    {"HYUNDAI", "OTHER", 0, 2, false, false},   {"INFINITI", "G37", 0, 4, false, false},
    {"INFINITI", "OTHER", 0, 4, false, false},  {"JEEP", "WRANGLER", 1, 3, true, false},
    {"JEEP", "CHEROKEE", 1, 3, true, false},    {"JEEP", "GRAND CHEROKEE", 1, 4, true, true},
    {"JEEP", "OTHER", 1, 3, true, false},       {"KIA", "FORTE", 0, 1, false, false},
    {"KIA", "OPTIMA", 0, 2, false, false},      {"KIA", "SOUL", 0, 1, false, false},
    {"KIA", "SORENTO", 1, 2, true, false},      {"KIA", "OTHER", 0, 2, false, false},
    {"LEXUS", "ES", 0, 3, false, false},        {"LEXUS", "RX", 0, 4, true, false},
    {"LEXUS", "OTHER", 0, 4, false, false},     {"LINCOLN", "MKZ", 0, 3, false, false},
    {"LINCOLN", "NAVIGATOR", 1, 5, true, false}, {"LINCOLN", "OTHER", 0, 4, false, false},
    {"MAZDA", "MAZDA3", 0, 1, false, false},    {"MAZDA", "MAZDA6", 0, 2, false, false},
    {"MAZDA", "CX-5", 0, 2, true, false},       {"MAZDA", "OTHER", 0, 2, false, false},
    {"MERCEDES-BENZ", "C-CLASS", 0, 5, false, false}, {"MERCEDES-BENZ", "E-CLASS", 0, 5, false, true},
    {"MERCEDES-BENZ", "OTHER", 0, 5, false, false}, {"MITSUBISHI", "LANCER", 0, 2, false, false},
    {"MITSUBISHI", "OUTLANDER", 0, 2, true, false}, {"MITSUBISHI", "OTHER", 0, 2, false, false},
    {"NISSAN", "SENTRA", 0, 1, false, false},   {"NISSAN", "ALTIMA", 0, 2, false, false},
    {"NISSAN", "MAXIMA", 0, 3, false, false},   {"NISSAN", "ROGUE", 0, 2, true, false},
    {"NISSAN", "PATHFINDER", 1, 3, true, false}, {"NISSAN", "FRONTIER", 1, 3, true, false},
    {"NISSAN", "OTHER", 0, 2, false, false},    {"RAM", "1500", 1, 3, true, false},
    {"RAM", "2500", 1, 4, true, true},          {"RAM", "OTHER", 1, 4, true, false},
    {"SUBARU", "IMPREZA", 0, 2, true, false},   {"SUBARU", "OUTBACK", 0, 2, true, false},
    {"SUBARU", "FORESTER", 0, 2, true, false},  {"SUBARU", "OTHER", 0, 2, true, false},
    {"TOYOTA", "COROLLA", 0, 1, false, false},  {"TOYOTA", "CAMRY", 0, 2, false, false},
    {"TOYOTA", "PRIUS", 0, 2, false, false},    {"TOYOTA", "RAV4", 0, 2, true, false},
    {"TOYOTA", "HIGHLANDER", 1, 3, true, false}, {"TOYOTA", "TACOMA", 1, 2, true, false},
    {"TOYOTA", "TUNDRA", 1, 3, true, false},    {"TOYOTA", "SIENNA", 2, 2, false, false},
    {"TOYOTA", "OTHER", 0, 2, false, false},    {"VOLKSWAGEN", "JETTA", 0, 2, false, true},
    {"VOLKSWAGEN", "PASSAT", 0, 3, false, true}, {"VOLKSWAGEN", "OTHER", 0, 3, false, false},
    {"VOLVO", "S60", 0, 4, false, false},       {"VOLVO", "OTHER", 0, 4, false, false},
};

// Fifty states and DC, 51 codes; each gets two rows per group in the state matrix.
constexpr const char* kStates[] = {
    "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "DC", "FL", "GA", "HI", "ID", "IL", "IN", "IA", "KS",
    "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC",
    "ND", "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY"};

// A warranty category; its name is stored as [Cat] and in [Plan] of the pricing rows, and its code
// starts each plan's [Code].
struct Category {
    const char* name;
    const char* code;
    double base;  // dealer cost of a 12-month class-1 plan in the lowest mileage band
};
constexpr Category kCategories[] = {{"POWERTRAIN", "PT", 180}, {"CLASSIC", "CL", 260}, {"PREMIER", "PR", 380}};

// A mileage band of a plan: low and high go into MilesLow and MilesHigh, and factor multiplies the
// plan's cost.
struct Band {
    int low;
    int high;
    double factor;
};

// An optional coverage written for every group into AddOnMaster and for each demo quote into
// AddOns; amount and cost are bound as plain doubles, not through Currency.
struct AddOn {
    int id;
    const char* description;
    double amount;
    double cost;
};
constexpr AddOn kAddOns[] = {{1, "ROADSIDE ASSISTANCE", 45, 15},   {2, "RENTAL CAR REIMBURSEMENT", 95, 35},
                             {3, "SEALS AND GASKETS", 125, 45},    {4, "TURBO / SUPERCHARGER", 150, 60},
                             {5, "COMMERCIAL USE", 200, 80},       {6, "HIGH TECH ELECTRONICS", 175, 65}};

// A rule for one group, stored verbatim as text with its priority and notes; rows get IDs 1 to 7
// in the order of the table.
struct Condition {
    int group;
    int priority;
    const char* formula;
    const char* notes;
};
constexpr Condition kConditions[] = {
    {1, 1, "IF [Car_Diesel] = 'True' THEN {Class} = {Class} + 1", "Diesel engines rate one class higher"},
    {1, 2, "IF [Car_Turbo] = 'True' THEN {ChgAddOn} = 4", "Turbo coverage is charged on turbo engines"},
    {1, 3, "IF [Warranty Catagory] = 'POWERTRAIN' THEN {StdAddOn} = 1", "Roadside is free with powertrain"},
    {1, 4, "IF {ExtractNumber} [Car_Model] > 2000 AND [Car_Make] = 'RAM' THEN {Class} = 5", "Heavy duty trucks"},
    {2, 1, "IF [Car_Diesel] = 'True' THEN {Class} = {Class} + 1", "Diesel engines rate one class higher"},
    {2, 2, "IF [Warranty Catagory] = 'PREMIER' THEN {StdAddOn} = 2", "Rental is free with premier"},
    {3, 1, "IF [Car_Miles] > 200000 THEN {ExcAddOn} = 3", "No seals and gaskets past 200,000 miles"},
};

// Rounds to the nearest multiple of 5, halves away from zero: 182.5 becomes 185, 182.4 becomes
// 180.
double round5(double v)
{
    return std::round(v / 5.0) * 5.0;
}

// Prepares the statement once and runs it for each row; every row must hold one value per
// placeholder, and a failing row throws from execPrepared with the earlier rows already run.
void insertRows(Database& db, const QString& sql, const std::vector<QVariantList>& rows)
{
    QSqlQuery q = db.prepare(sql);
    for (const QVariantList& r : rows)
        db.execPrepared(q, r);
}

// The shipped contract, form, invoice and report templates (data/reports, built into the
// program as resources) go beside the databases, where the print windows look for them.
void copyShippedReports(const QString& folder)
{
    // Walks only the files directly in the resource folder, not its subfolders.
    QDirIterator it(QStringLiteral(":/reports"), QDir::Files);
    while (it.hasNext()) {
        const QFileInfo from(it.next());
        const QString to = QDir(folder).filePath(from.fileName());
        // QFile::copy does not overwrite, so a template of the same name already in the folder
        // makes this throw.
        if (!QFile::copy(from.filePath(), to))
            throw Error(err::FileAccess, QStringLiteral("Cannot write %1").arg(to), QString(), Error::Category::File);
        // Resources copy read-only; the dealer edits and replaces these files.
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
}

// Writes the plans of all three groups into ProgramA with PlanIDs from 1001 upward and returns the
// count: 3 categories × 5 classes × 4 terms × 3 bands = 180 standard, 3 × 5 × 4 × 2 = 120
// preferred and 5 × 3 = 15 high-mileage plans, 315 in all.
int writePlans(Database& db)
{
    int planId = 1000;
    int count = 0;
    // Factory is fixed at 0 in the statement, so each values list has 16 entries for the 17
    // columns.
    QSqlQuery q = db.prepare(QStringLiteral(
        "INSERT INTO [ProgramA] ([PlanID], [Class], [Cat], [Code], [MilesLow], [MilesHigh], [GroupID], [ModelYrLmt], "
        "[Deductible], [Menu Caption], [ProgMos], [ProgMiles], [Cost], [Retail], [Factory], [ClassListCode], "
        "[ActualRCC]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)"));
    auto add = [&](int group, const Category& cat, int klass, int months, const Band& band, int deductible,
                   int ageLimit) {
        // Plans allow 1,000 miles per month: 36 months gives 36000.
        const int miles = months * 1000;
        // A 12-month term has factor 1.0 and 48 months has 2.5; class 1 has 1.0 and class 5 has
        // 1.88; a deductible of 0 has 1.15, 50 has 1.07 and any other 1.0.
        const double termFactor = 1.0 + (months - 12) / 24.0;
        const double classFactor = 1.0 + (klass - 1) * 0.22;
        const double dedFactor = deductible == 0 ? 1.15 : (deductible == 50 ? 1.07 : 1.0);
        // Example: PREMIER (380), 24 months (1.5), class 3 (1.44), band factor 1.25, deductible
        // 100 gives 1026, rounded to a cost of 1025; retail adds round5(1025 × 0.6 + 150) = 765,
        // so 1790.
        const Currency cost = Currency::fromDouble(round5(cat.base * termFactor * classFactor * band.factor * dedFactor));
        const Currency retail = cost + Currency::fromDouble(round5(cost.toDouble() * 0.6 + 150));
        // Category code, group and a two-digit term: POWERTRAIN in group 1 at 6 months gives
        // PT106; the same code repeats across classes and bands.
        const QString code = QStringLiteral("%1%2%3").arg(QLatin1String(cat.code)).arg(group).arg(months, 2, 10, QLatin1Char('0'));
        const QString caption = QStringLiteral("%1 %2 MOS/%3 MILES")
                                    .arg(QLatin1String(cat.name))
                                    .arg(months)
                                    .arg(QLocale(QLocale::English).toString(miles));
        // ClassListCode is CL and the class, ActualRCC is R, the group and the class: group 1,
        // class 3 gives CL3 and R13.
        db.execPrepared(q, {++planId, klass, QLatin1String(cat.name), code, band.low, band.high, group, ageLimit,
                            deductible, caption, months, miles, cost.toDb(), retail.toDb(),
                            QStringLiteral("CL%1").arg(klass), QStringLiteral("R%1%2").arg(group).arg(klass)});
        ++count;
    };

    // Standard group: terms of 12 to 48 months, deductible 100 and a model-year limit of 12.
    const Band standard[] = {{0, 60000, 1.0}, {60001, 100000, 1.25}, {100001, 150000, 1.6}};
    for (const Category& cat : kCategories)
        for (int klass = 1; klass <= 5; ++klass)
            for (int months : {12, 24, 36, 48})
                for (const Band& b : standard)
                    add(1, cat, klass, months, b, 100, 12);

    // Preferred group: longer terms of 24 to 60 months, two bands, deductible 50 and a limit of
    // 10.
    const Band preferred[] = {{0, 75000, 1.0}, {75001, 125000, 1.3}};
    for (const Category& cat : kCategories)
        for (int klass = 1; klass <= 5; ++klass)
            for (int months : {24, 36, 48, 60})
                for (const Band& b : preferred)
                    add(2, cat, klass, months, b, 50, 10);

    // High mileage: only POWERTRAIN, the first category, in one band up to 250,000 miles, with
    // short terms, a 250 deductible and a limit of 20.
    const Band high = {100001, 250000, 1.9};
    for (int klass = 1; klass <= 5; ++klass)
        for (int months : {3, 6, 12})
            add(3, kCategories[0], klass, months, high, 250, 20);
    return count;
}

} // namespace

DemoSummary createDemoDatabase(const QString& folder)
{
    // A folder whose sales database file exists is refused before any file is created or any
    // template copied.
    if (QFileInfo::exists(dbfile::path(folder, DbFile::Sales)))
        throw Error(err::FileAccess,
                    QStringLiteral("'%1' already holds a sales database; choose an empty folder.").arg(folder),
                    QString(), Error::Category::File);
    createDatabaseFiles(folder);
    QDir(folder).mkpath(QStringLiteral("Credit"));
    // The files and templates are in place before any row is written, and nothing here removes
    // them when a later step throws.
    copyShippedReports(folder);

    DemoSummary sum;
    {
        // Each block's Database and Transaction end with the block; since the Transaction rolls
        // back unless commit() is reached, any throw inside the block undoes that database's rows.
        Database db(dbfile::path(folder, DbFile::Program));
        Database::Transaction tx(db);
        sum.plans = writePlans(db);
        for (const Group& g : kGroups)
            db.exec(QStringLiteral("INSERT INTO [Warr_Groups] ([ID], [IsDefault], [Caption]) VALUES (?, ?, ?)"),
                    {g.id, g.id == 1 ? -1 : 0, QLatin1String(g.caption)});

        // Each vehicle gives per group one base row, one more for four-wheel drive and one for
        // diesel: SILVERADO (class 3) gives classes 3/2 with Drive 0, 4/3 with Drive 1, and 5/5
        // with Drive 1 and Diesel -1.
        std::vector<QVariantList> classes;
        for (const Group& g : kGroups) {
            for (const Vehicle& v : kVehicles) {
                const int used = v.klass;
                const int fresh = std::max(1, used - 1);
                // Values follow the column order GroupID, Make, Model, ClassA, ClassB, Drive,
                // Car_Trk, Diesel, Turbo; Turbo is always 0 here.
                classes.push_back({g.id, QLatin1String(v.make), QLatin1String(v.model), used, fresh, 0, v.type, 0, 0});
                if (v.fourWheel)
                    classes.push_back({g.id, QLatin1String(v.make), QLatin1String(v.model), std::min(5, used + 1),
                                       std::min(5, fresh + 1), 1, v.type, 0, 0});
                if (v.diesel)
                    classes.push_back({g.id, QLatin1String(v.make), QLatin1String(v.model), 5, 5, v.fourWheel ? 1 : 0,
                                       v.type, -1, 0});
            }
        }
        insertRows(db,
                   QStringLiteral("INSERT INTO [Classes] ([GroupID], [Make], [Model], [ClassA], [ClassB], [Drive], "
                                  "[Car_Trk], [Diesel], [Turbo]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   classes);
        sum.classes = static_cast<int>(classes.size());

        int conditionId = 0;
        std::vector<QVariantList> conditions;
        for (const Condition& c : kConditions)
            conditions.push_back({++conditionId, c.group, c.priority, 0, QLatin1String(c.formula), QLatin1String(c.notes)});
        insertRows(db,
                   QStringLiteral("INSERT INTO [Conditions] ([ID], [GroupID], [Priority], [Locked], [Condition], [Notes]) "
                                  "VALUES (?, ?, ?, ?, ?, ?)"),
                   conditions);

        std::vector<QVariantList> addOns;
        // The same add-on IDs 1 to 6 are written once per group: 6 × 3 = 18 rows.
        for (const Group& g : kGroups)
            for (const AddOn& a : kAddOns)
                addOns.push_back({a.id, g.id, QLatin1String(a.description), a.amount, a.cost});
        insertRows(db,
                   QStringLiteral("INSERT INTO [AddOnMaster] ([ID], [GroupID], [Description], [Amount], [Cost]) "
                                  "VALUES (?, ?, ?, ?, ?)"),
                   addOns);

        std::vector<QVariantList> pricing;
        // Seven terms per category, 21 rows: classic is 175 with PType 2, powertrain 300 with
        // PType 0, premier 300 plus five per month, so 600 at 60 months.
        for (const Category& cat : kCategories)
            for (int months : {3, 6, 12, 24, 36, 48, 60}) {
                // Powertrain is a flat markup, classic a percentage of cost, premier a markup that grows with the term.
                if (QLatin1String(cat.name) == QLatin1String("CLASSIC"))
                    pricing.push_back({QLatin1String(cat.name), months, 175, 2});
                else
                    pricing.push_back({QLatin1String(cat.name), months, 300 + (QLatin1String(cat.name) == QLatin1String("PREMIER") ? months * 5 : 0), 0});
            }
        insertRows(db, QStringLiteral("INSERT INTO [Pricing] ([Plan], [Term], [Amount], [PType]) VALUES (?, ?, ?, ?)"),
                   pricing);

        // Without a WHERE this sets every row of Icons; with no row there nothing is changed.
        db.exec(QStringLiteral("UPDATE [Icons] SET [FactoryDisclaimer] = ?, [ReOrderAt] = 10"),
                {QStringLiteral("THIS CONTRACT DOES NOT REPLACE THE MANUFACTURER'S WARRANTY. COVERAGE BEGINS WHEN THE "
                                "FACTORY WARRANTY EXPIRES.")});
        tx.commit();
    }

    {
        Database db(dbfile::path(folder, DbFile::StateMatrix));
        Database::Transaction tx(db);
        // 3 groups × 51 codes × 2 plan types = 306 rows, which sum.states counts.
        QSqlQuery q = db.prepare(QStringLiteral("INSERT INTO [States] ([GroupID], [State], [FileName], [PlanType], "
                                                "[CertCode], [ACIN], [INS], [Cont-Version], [CIN]) "
                                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const Group& g : kGroups)
            for (const char* st : kStates)
                for (int planType : {0, 1}) {
                    const QString state = QLatin1String(st);
                    // Only these four states use their own insurer and contract version; every
                    // other state gets NATL-INS and the US version.
                    const bool ownForm = state == QLatin1String("FL") || state == QLatin1String("CA") ||
                                         state == QLatin1String("NY") || state == QLatin1String("TX");
                    // Every row prints the shipped CONTRACT.rpt and CONTRACT.pdf; the states with
                    // their own form differ in the insurer and the contract version it prints.
                    db.execPrepared(q, {g.id, state, QStringLiteral("CONTRACT"), planType,
                                        QStringLiteral("VK%1%2%3").arg(g.id).arg(state).arg(planType),
                                        QStringLiteral("A%1%2").arg(g.id).arg(state), ownForm ? state + QStringLiteral("-INS") : QStringLiteral("NATL-INS"),
                                        QStringLiteral("2026-%1").arg(ownForm ? state : QStringLiteral("US")),
                                        QStringLiteral("C%1%2").arg(state).arg(g.id)});
                    ++sum.states;
                }
        tx.commit();
    }

    {
        Database db(dbfile::path(folder, DbFile::Sales));
        Database::Transaction tx(db);
        // The dealer's own company row; its CorpID matches the QFS_Server row below.
        db.exec(QStringLiteral("INSERT INTO [Finance Company] ([Name], [Address], [City], [State], [Zip Code], [CorpID], "
                               "[Region ID], [OrgType], [Phone], [Fax]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {QStringLiteral("PRAIRIE AUTO SALES"), QStringLiteral("4100 W MAIN ST"), QStringLiteral("SPRINGFIELD"),
                 QStringLiteral("IL"), QStringLiteral("62704"), QStringLiteral("DEMO-1001"), QStringLiteral("MIDWEST"),
                 QStringLiteral("Dealer"), QStringLiteral("(217) 555-0142"), QStringLiteral("(217) 555-0143")});
        db.exec(QStringLiteral("INSERT INTO [QFS_Server] ([CorpID], [UserName], [Address], [City], [State], [Zip Code], "
                               "[Phone], [Fax], [Contact]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {QStringLiteral("DEMO-1001"), QStringLiteral("PRAIRIE AUTO SALES"), QStringLiteral("4100 W MAIN ST"),
                 QStringLiteral("SPRINGFIELD"), QStringLiteral("IL"), QStringLiteral("62704"),
                 QStringLiteral("2175550142"), QStringLiteral("2175550143"), QStringLiteral("DANA WHITFIELD")});

        // Fourteen values per row in the statement's column order; DOB is a QDate, bound as
        // yyyy-mm-dd.
        const std::vector<QVariantList> customers = {
            {"O'BRIEN", "PATRICK", "J", "118 ELM ST", "", "SPRINGFIELD", "IL", "62701", "SANGAMON", "(217) 555-0101", "", QDate(1979, 4, 12), "M", "C1001"},
            {"GARCIA", "MARIA", "L", "2290 OAK AVE", "4B", "DECATUR", "IL", "62521", "MACON", "(217) 555-0177", "(217) 555-0300", QDate(1986, 9, 3), "F", "C1002"},
            {"NGUYEN", "THANH", "", "75 LAKE SHORE DR", "", "CHAMPAIGN", "IL", "61820", "CHAMPAIGN", "(217) 555-0190", "", QDate(1992, 1, 28), "M", "C1003"},
            {"JOHNSON", "ASHLEY", "R", "9 PINE CT", "", "SAINT LOUIS", "MO", "63101", "ST LOUIS", "(314) 555-0111", "", QDate(1990, 6, 15), "F", "C1004"},
            {"SCHMIDT", "ROBERT", "K", "410 2ND ST", "", "INDIANAPOLIS", "IN", "46204", "MARION", "(317) 555-0148", "", QDate(1968, 11, 2), "M", "C1005"},
            {"WASHINGTON", "DENISE", "", "1500 RIVER RD", "12", "PEORIA", "IL", "61602", "PEORIA", "(309) 555-0123", "", QDate(1983, 3, 21), "F", "C1006"},
        };
        insertRows(db,
                   QStringLiteral("INSERT INTO [Customers] ([Last Name], [First Name], [Middle Initial], [Address], [AptNo], "
                                  "[City], [State], [Zip Code], [County], [Home Phone], [Work Phone], [DOB], [Gender], "
                                  "[Customer_No]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   customers);
        sum.customers = static_cast<int>(customers.size());

        // The inline lists turn each string literal into a QVariant and give one value per
        // placeholder.
        insertRows(db,
                   QStringLiteral("INSERT INTO [Selling Dealers] ([Name], [Address], [City], [State], [Zip Code], "
                                  "[Phone Number], [DealerID], [ZDS_Dealer_Id]) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                   {{"PRAIRIE AUTO SALES", "4100 W MAIN ST", "SPRINGFIELD", "IL", "62704", "(217) 555-0142", "D1001", "Z1001"},
                    {"CAPITAL CITY MOTORS", "2700 S DIRKSEN PKWY", "SPRINGFIELD", "IL", "62703", "(217) 555-0160", "D1002", "Z1002"},
                    {"HEARTLAND TRUCK CENTER", "88 INDUSTRIAL DR", "DECATUR", "IL", "62526", "(217) 555-0188", "D1003", "Z1003"}});
        insertRows(db,
                   QStringLiteral("INSERT INTO [Lienholders] ([Name], [Address], [City], [State], [Zip Code], [Telephone], "
                                  "[Bank_ID]) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {{"FIRST PRAIRIE BANK", "1 OLD CAPITOL PLZ", "SPRINGFIELD", "IL", "62701", "(217) 555-0200", "FPB01"},
                    {"ILLINI CREDIT UNION", "300 W GREEN ST", "URBANA", "IL", "61801", "(217) 555-0210", "ICU02"},
                    {"MIDSTATE AUTO FINANCE", "55 COMMERCE BLVD", "BLOOMINGTON", "IL", "61701", "(309) 555-0220", "MAF03"}});
        insertRows(db,
                   QStringLiteral("INSERT INTO [Employee] ([Last], [First], [HPhone], [SalesRepId]) VALUES (?, ?, ?, ?)"),
                   {{"WHITFIELD", "DANA", "(217) 555-0301", "R01"},
                    {"KOWALSKI", "MARK", "(217) 555-0302", "R02"},
                    {"REYES", "ANGELA", "(217) 555-0303", "R03"}});

        // Two quotes in progress.
        QSqlQuery deal = db.prepare(QStringLiteral(
            "INSERT INTO [Deal] ([Status], [GroupID], [Buyer ID], [Buyer Last Name], [Dealer ID], [Lien ID], [Rep ID], "
            "[DealNo], [Car_VIN], [Car_Year], [Car_Make], [Car_Model], [Car_CT], [Car_Drive], [Car_Miles], [Car_Price], "
            "[Car_Class], [Warranty Deductible], [Warranty Start], [Warranty Certificate], [Warranty Catagory]) "
            "VALUES (0, 1, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 100, ?, 'N/A', '')"));
        // Fifteen values for the placeholders, from Buyer ID to Warranty Start; Status 0, GroupID
        // 1, Dealer ID 1, deductible 100 and the certificate N/A are fixed in the statement, and
        // Car_Class goes in as text.
        db.execPrepared(deal, {1, "O'BRIEN", 1, 1, "D-24017", "1HGCR2F35HA012345", 2017, "HONDA", "ACCORD", 0, 0, 48210,
                               Currency::fromDouble(14995).toDb(), "2", QDate(2026, 12, 1)});
        db.execPrepared(deal, {2, "GARCIA", 2, 2, "D-24018", "1FTFW1ET2KFC10312", 2019, "FORD", "F-150", 1, 1, 61450,
                               Currency::fromDouble(27850).toDb(), "4", QDate(2026, 12, 3)});
        sum.sales = 2;
        // The add-on loop and the finance row below take the two quotes to be this ID and the next
        // one.
        const long long firstDeal = db.scalar(QStringLiteral("SELECT min([ID]) FROM [Deal]")).toLongLong();
        QSqlQuery addOn = db.prepare(QStringLiteral("INSERT INTO [AddOns] ([ID], [DealID], [GroupID], [Description], "
                                                    "[Amount], [Cost], [Selected], [NC]) VALUES (?, ?, 1, ?, ?, ?, 0, 0)"));
        // Each of the six add-ons for both quotes, 12 rows, all unselected.
        for (long long id = firstDeal; id < firstDeal + 2; ++id)
            for (const AddOn& a : kAddOns)
                db.execPrepared(addOn, {a.id, id, QLatin1String(a.description), a.amount, a.cost});
        // The sales rows are committed before the finance database is opened, so a throw in the
        // finance rows keeps the quotes.
        tx.commit();

        Database fin(dbfile::path(folder, DbFile::Finance));
        Database::Transaction ftx(fin);
        // A finance row for the second quote, the F-150: 2,500 down and 60 monthly payments of
        // 489.37.
        fin.exec(QStringLiteral("INSERT INTO [Finance] ([DealID], [Vendor], [DownPay], [Term], [PmtAmt], [PmtMethod], "
                                "[PmtType]) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 {firstDeal + 1, QStringLiteral("MIDSTATE AUTO FINANCE"), Currency::fromDouble(2500).toDb(), 60,
                  Currency::fromDouble(489.37).toDb(), QStringLiteral("DEBIT"), QStringLiteral("MONTHLY")});
        ftx.commit();
    }
    {
        // A certificate pool with one block, so a demo contract prints at once.
        Database pool(dbfile::path(folder, DbFile::Pool), Database::Open::Create);
        // Opened with Open::Create, the pool gets its schema at schema::lastStep() before any row
        // is written.
        schema::create(pool, DbFile::Pool, schema::lastStep());
        Database::Transaction tx(pool);
        // One block of 500 certificates, 100101 to 100600, issued today; LastCertificate 100100 is
        // the number just before the block's start.
        pool.exec(QStringLiteral("INSERT INTO [CertificatePool] ([Issued], [Start], [End], [Type]) VALUES (?, 100101, "
                                 "100600, 'Manual')"),
                  {QDate::currentDate()});
        pool.exec(QStringLiteral("INSERT INTO [General] ([LastCertificate]) VALUES ('100100')"));
        tx.commit();
    }
    // For the demo this holds 315 plans, 306 state rows, 6 customers and 2 sales, with classes as
    // counted above.
    return sum;
}

} // namespace vk
