/*
 * Names the program's database files and finds each in a folder, ignoring the case of its name. It
 * also holds the whole schema as constant tables of fields and indexes, with each table and field
 * marked by the upgrade step that creates it, and the numbered upgrade steps in the order they
 * run. The schema functions turn these definitions into SQL: one column, a table limited to the
 * fields that exist up to a given step, and an index. They also build and seed a new file, each
 * inside one transaction, and look up tables and fields by name without regard to case.
 */
#include "Schema.h"

#include "Database.h"

#include <QDir>
#include <QFileInfo>
#include <array>

namespace vk {

namespace dbfile {

// Each enum value maps to one fixed file name; the empty string after the switch is reached only
// for a value outside the enum.
QString name(DbFile f)
{
    switch (f) {
    case DbFile::Sales: return QStringLiteral("VKP.MDB");
    case DbFile::Program: return QStringLiteral("VKPMISC.MDB");
    case DbFile::StateMatrix: return QStringLiteral("STMatrix.mdb");
    case DbFile::Finance: return QStringLiteral("Finance.mdb");
    case DbFile::Pool: return QStringLiteral("vkcp.sfx");
    }
    return {};
}

// Tries the exact name first, then scans the folder for a case-insensitive match, and otherwise
// returns the canonical name as the path to create. Example: a folder holding "vkp.mdb" on a
// case-sensitive system fails the exists test for "VKP.MDB", and the scan then returns the folder
// path joined with "vkp.mdb".
QString path(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    if (dir.exists(fileName))
        return dir.filePath(fileName);
    // Hidden and system files are listed too, so a file with those attributes is still matched
    // instead of being created a second time.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& e : entries)
        if (e.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    // Reached when no spelling matches; the caller can test for the file at this path or create it
    // here.
    return dir.filePath(fileName);
}

QString path(const QString& folder, DbFile f)
{
    return path(folder, name(f));
}

} // namespace dbfile

namespace {

using T = FieldType;

// Sales database ------------------------------------------------------------

constexpr FieldDef kDeal[] = {
    {"ID", T::Counter},
    {"Status", T::Integer, 0, "0"},
    {"TransID", T::Long, 0, "0"},
    {"TransDate", T::Date},
    {"Selected", T::YesNo, 0, "0"},
    {"Cancelled", T::YesNo, 0, "0"},
    {"Cancellation Date", T::Date},
    {"Cancellation Reason", T::Text},
    {"CTransID", T::Long, 0, "0", 12},
    {"FCID", T::Long, 0, "1"},
    {"GroupID", T::Long, 0, "0"},
    {"Buyer ID", T::Long, 0, "0"},
    {"Buyer Last Name", T::Text},
    {"Dealer ID", T::Long, 0, "0"},
    {"Lien ID", T::Long, 0, "0"},
    {"Rep ID", T::Long, 0, "0"},
    {"DealNo", T::Text, 30, "''", 4},
    {"Car_VIN", T::Text, 17},
    {"Car_Year", T::Number, 0, "0"},
    {"Car_Make", T::Text},
    {"Car_Model", T::Text},
    {"Vin_Model", T::Text, 100, "''", 12},
    {"Car_Series", T::Text, 75, "''", 22},
    {"Car_Trim", T::Text, 75, "''", 22},
    {"Car_Body", T::Text, 75, "''", 22},
    {"Car_Type", T::Text},
    {"Car_Engine", T::Text},
    {"Car_Cyls", T::Text},
    {"Car_OtherStuff", T::Text},
    {"Car_CT", T::Integer, 0, "3"},
    {"Car_Drive", T::Integer, 0, "0"},
    {"Car_Turbo", T::YesNo, 0, "0"},
    {"Car_Diesel", T::YesNo, 0, "0"},
    {"Car_Miles", T::Number, 0, "0"},
    {"Car_Price", T::Currency, 0, "0"},
    {"Car_Class", T::Text},
    {"ClassOverride", T::Integer, 0, "0", 9},
    {"Warranty ID", T::Long, 0, "0"},
    {"Warranty Plan", T::Text},
    {"Warranty PlanCode", T::Text},
    {"Warranty Catagory", T::Text, 0, "''"},
    {"Warranty Term", T::Number, 0, "0"},
    {"Warranty Miles", T::Number, 0, "0"},
    {"Warranty Deductible", T::Number, 0, "0"},
    {"Warranty Start", T::Date},
    {"Warranty Expiration", T::Date},
    {"Warranty Cost", T::Currency, 0, "0"},
    {"Warranty Sell", T::Currency, 0, "0"},
    {"TaxRate", T::Number, 0, "0"},
    {"Warranty Certificate", T::Text, 0, "'N/A'"},
    {"Warranty Desc", T::Memo, 0, "''", 18},
    {"Warr_DESC", T::Text, 100, "''", 14},
    {"Option_String", T::Text, 255, "''", 11},
    {"Opt01", T::Text}, {"Opt02", T::Text}, {"Opt03", T::Text}, {"Opt04", T::Text}, {"Opt05", T::Text},
    {"Opt06", T::Text}, {"Opt07", T::Text}, {"Opt08", T::Text}, {"Opt09", T::Text}, {"Opt10", T::Text},
    {"Opt11", T::Text}, {"Opt12", T::Text}, {"Opt13", T::Text}, {"Opt14", T::Text}, {"Opt15", T::Text},
    {"Opt16", T::Text}, {"Opt17", T::Text}, {"Opt18", T::Text}, {"Opt19", T::Text}, {"Opt20", T::Text},
    {"CertCode", T::Text},
    {"CIN", T::Text, 10, "''", 22},
    {"ACIN", T::Text, 20, "''", 22},
    {"INS", T::Text, 20, "''", 22},
    {"Cont-Version", T::Text, 50, "''", 22},
    {"ClassListCode", T::Text, 20, "''", 22},
    {"ActualRCC", T::Text, 20, "''", 22},
};
// The sales list finds a buyer's name prefix through its index.
constexpr IndexDef kDealIdx[] = {{"Deal_Status", "Status"}, {"Deal_BuyerLastName", "Buyer Last Name"}};

// Entries read name, type, text size, SQL default, then adding step. Customer_No carries step 3,
// so a file built with uptoStep below 3 lacks it until upgrade step 3 adds it.
constexpr FieldDef kCustomers[] = {
    {"ID", T::Counter},
    {"Last Name", T::Text, 40},
    {"First Name", T::Text, 20},
    {"Middle Initial", T::Text, 1},
    {"Address", T::Text, 40},
    {"AptNo", T::Text, 10},
    {"City", T::Text, 20},
    {"State", T::Text, 2},
    {"Zip Code", T::Text, 10},
    {"County", T::Text, 20},
    {"Home Phone", T::Text},
    {"Work Phone", T::Text},
    {"Social Security", T::Text},
    {"DOB", T::Date},
    {"Gender", T::Text},
    {"Customer_No", T::Text, 15, "''", 3},
};

constexpr FieldDef kDealers[] = {
    {"ID", T::Counter},
    {"Name", T::Text, 50},
    {"Address", T::Text, 50},
    {"City", T::Text, 20},
    {"State", T::Text, 2},
    {"Zip Code", T::Text, 10},
    {"Phone Number", T::Text},
    {"DealerID", T::Text, 10},
    {"ZDS_Dealer_Id", T::Text, 8, "''", 7},
};

constexpr FieldDef kLienholders[] = {
    {"ID", T::Counter},
    {"Name", T::Text, 50},
    {"Address", T::Text, 50},
    {"City", T::Text, 20},
    {"State", T::Text, 2},
    {"Zip Code", T::Text, 10},
    {"Telephone", T::Text},
    {"Bank_ID", T::Text, 15, "''", 5},
};

constexpr FieldDef kEmployee[] = {
    {"ID", T::Counter},
    {"Last", T::Text, 25},
    {"First", T::Text, 15},
    {"HPhone", T::Text},
    {"SalesRepId", T::Text, 5, "''", 6},
};

// ID is the add-on's number in the group's master list (1 to 20 map to Opt01 to
// Opt20), copied into every sale's rows, so it is not the row's own key.
constexpr FieldDef kAddOns[] = {
    {"ID", T::Long, 0, "0"},
    {"DealID", T::Long, 0, "0"},
    {"GroupID", T::Long, 0, "0"},
    {"Description", T::Text},
    {"Amount", T::Currency, 0, "0"},
    {"Cost", T::Currency, 0, "0", 17},
    {"Selected", T::YesNo, 0, "0"},
    {"NC", T::Number, 0, "0"},
};
// Not unique (unique defaults to false), since one sale has many add-on rows.
constexpr IndexDef kAddOnsIdx[] = {{"AddOns_DealID", "DealID"}};

constexpr FieldDef kFinanceCompany[] = {
    {"ID", T::Counter},
    {"Name", T::Text, 50},
    {"Address", T::Text, 50},
    {"City", T::Text, 20},
    {"State", T::Text, 2},
    {"Zip Code", T::Text, 10},
    {"CorpID", T::Text, 25},
    {"Region ID", T::Text, 25},
    {"OrgType", T::Text},
    {"Phone", T::Text},
    {"Fax", T::Text},
};

// Every field carries step 1, the same step at which kTables creates QFS_Server, so createTableSql
// keeps them all whenever the table itself is created.
constexpr FieldDef kQfsServer[] = {
    {"CorpID", T::Text, 50, "'0'", 1},
    {"UserName", T::Text, 100, "''", 1},
    {"Address", T::Text, 150, "''", 1},
    {"City", T::Text, 50, "''", 1},
    {"State", T::Text, 5, "''", 1},
    {"Zip Code", T::Text, 15, "''", 1},
    {"Phone", T::Text, 15, "''", 1},
    {"Fax", T::Text, 15, "''", 1},
    {"Contact", T::Text, 200, "''", 1},
};
// The index and the field share the name CorpID; index names are looked up as their own objects.
constexpr IndexDef kQfsServerIdx[] = {{"CorpID", "CorpID"}};

// Both fields carry step 2, matching the table's creation step in kTables.
constexpr FieldDef kCreditReport[] = {
    {"CO_ID", T::Long, 0, "0", 2},
    {"CRF", T::Memo, 0, "''", 2},
};
constexpr IndexDef kCreditReportIdx[] = {{"CO_ID", "CO_ID"}};

constexpr FieldDef kBureaus[] = {
    {"Profile#", T::Long, 0, "0"},
    {"BureauType", T::Integer, 0, "0"},
    {"EFX", T::Integer, 0, "0"},
    {"XPN", T::Integer, 0, "0"},
    {"TUC", T::Integer, 0, "0"},
    {"AppFirst", T::Text, 15},
    {"AppMiddle", T::Text, 1},
    {"AppLast", T::Text, 25},
    {"AppGen", T::Text},
    {"AppSSN", T::Text},
    {"SpouseFirst", T::Text, 15},
    {"SpouseMiddle", T::Text, 1},
    {"SpouseLast", T::Text, 25},
    {"SpouseGen", T::Text},
    {"SpouseSSN", T::Text},
    {"StNo", T::Text, 10},
    {"StDir", T::Text},
    {"StName", T::Text, 16},
    {"StType", T::Text},
    {"AptNo", T::Text, 5},
    {"City", T::Text, 20},
    {"State", T::Text, 2},
    {"Zip", T::Text, 5},
    {"Notes", T::Text, 72},
    {"LastRequest", T::Date},
};

constexpr FieldDef kForms[] = {
    {"FileName", T::Text},
    {"MenuCaption", T::Text},
    {"InActive", T::YesNo, 0, "0"},
    {"Top", T::Number, 0, "0"},
    {"Bottom", T::Number, 0, "0"},
    {"Left", T::Number, 0, "0"},
    {"Right", T::Number, 0, "0"},
};

constexpr FieldDef kReports[] = {
    {"CID", T::Number, 0, "0"},
};

// The certificate pool of the sales file, without the Expire field of kPool; both tables are named
// CertificatePool and are told apart by their DbFile.
constexpr FieldDef kOldPool[] = {
    {"Issued", T::Date},
    {"Start", T::Long, 0, "0"},
    {"End", T::Long, 0, "0"},
    {"Type", T::Text, 20, "''"},
};

// Finance database ----------------------------------------------------------

constexpr FieldDef kFinance[] = {
    {"DealID", T::Long, 0, "0"},
    {"Vendor", T::Text},
    {"DownPay", T::Currency},
    {"Term", T::Number},
    {"PmtAmt", T::Currency},
    {"PmtMethod", T::Text},
    {"PmtType", T::Text},
    {"Card#", T::Text},
    {"CardExp", T::Text},
    {"BankName", T::Text},
    {"Routing#", T::Text},
    {"ChkAcct#", T::Text},
};
constexpr IndexDef kFinanceIdx[] = {{"Finance_DealID", "DealID"}};

// Program database ----------------------------------------------------------

constexpr FieldDef kProgramA[] = {
    {"PlanID", T::Number, 0, "0"},
    {"Class", T::Number, 0, "0"},
    {"Cat", T::Text},
    {"Code", T::Text},
    {"MilesLow", T::Number, 0, "0"},
    {"MilesHigh", T::Number, 0, "0"},
    {"GroupID", T::Number, 0, "0"},
    {"ModelYrLmt", T::Number, 0, "0"},
    {"Deductible", T::Currency, 0, "0"},
    {"Menu Caption", T::Text},
    {"ProgMos", T::Number, 0, "0"},
    {"ProgMiles", T::Number, 0, "0"},
    {"Cost", T::Currency, 0, "0"},
    {"Retail", T::Currency, 0, "0", 13},
    {"Factory", T::Integer, 0, "0", 8},
    {"ClassListCode", T::Text, 20, "''", 20},
    {"ActualRCC", T::Text, 20, "''", 20},
};
// The plan lookup reads one class of one group.
constexpr IndexDef kProgramAIdx[] = {{"ProgramA_Class", "Class"}, {"ProgramA_GroupClass", "GroupID", false, "Class"}};

constexpr FieldDef kClasses[] = {
    {"GroupID", T::Number, 0, "0"},
    {"Make", T::Text},
    {"Model", T::Text},
    {"ClassA", T::Number, 0, "0"},
    {"ClassB", T::Number, 0, "0"},
    {"Drive", T::Number, 0, "0"},
    {"Car_Trk", T::Number, 0, "0"},
    {"Diesel", T::YesNo, 0, "0"},
    {"Turbo", T::YesNo, 0, "0"},
};
// Indexes Classes by Make alone.
constexpr IndexDef kClassesIdx[] = {{"Classes_Make", "Make"}};

constexpr FieldDef kConditions[] = {
    {"ID", T::Number, 0, "0"},
    {"GroupID", T::Number, 0, "0"},
    {"Priority", T::Number, 0, "0"},
    {"Locked", T::YesNo, 0, "0"},
    {"Condition", T::Text},
    {"Notes", T::Text, 225},
    // -1 while the tester rejects the formula last stored: kept, but not run.
    {"Draft", T::YesNo, 0, "0", 23},
};

// The Cost field arrives in step 16, while the sales file's AddOns gets its own Cost in step 17.
constexpr FieldDef kAddOnMaster[] = {
    {"ID", T::Number, 0, "0"},
    {"GroupID", T::Number, 0, "0"},
    {"Description", T::Text},
    {"Amount", T::Currency, 0, "0"},
    {"Cost", T::Currency, 0, "0", 16},
};

// All three fields carry step 19, the step that creates Warr_Groups, so the table is always built
// complete.
constexpr FieldDef kWarrGroups[] = {
    {"ID", T::Long, 0, "0", 19},
    {"IsDefault", T::Integer, 0, "0", 19},
    {"Caption", T::Memo, 0, "''", 19},
};
// Not unique, so duplicate group IDs are not rejected by the index.
constexpr IndexDef kWarrGroupsIdx[] = {{"ID", "ID"}};

constexpr FieldDef kPricing[] = {
    {"Plan", T::Text},
    {"Term", T::Number, 0, "0"},
    {"Amount", T::Currency, 0, "0"},
    {"PType", T::Number, 0, "0"},
};

// seedNewFile inserts one row with DEFAULT VALUES, so a new file starts with every Icon flag 0, an
// empty disclaimer and ReOrderAt 10.
constexpr FieldDef kIcons[] = {
    {"Icon0", T::YesNo, 0, "0"},
    {"Icon1", T::YesNo, 0, "0"},
    {"Icon2", T::YesNo, 0, "0"},
    {"Icon3", T::YesNo, 0, "0"},
    {"Icon4", T::YesNo, 0, "0"},
    {"Icon5", T::YesNo, 0, "0"},
    {"Icon6", T::YesNo, 0, "0"},
    {"Icon7", T::YesNo, 0, "0"},
    {"FactoryDisclaimer", T::Text, 255, "''", 10},
    {"ReOrderAt", T::Integer, 0, "10", 15},
};

// Also seeded with one default row, so readers and writers of the hand-off row find a row in a new
// file.
constexpr FieldDef kReporting[] = {
    {"AddOns", T::Currency, 0, "0"},
    {"GroupID", T::Number, 0, "0"},
    {"DefaultMU", T::Currency, 0, "0"},
    {"ActivePlan", T::Text},
};

// State matrix --------------------------------------------------------------

constexpr FieldDef kStates[] = {
    {"GroupID", T::Number, 0, "0"},
    {"State", T::Text},
    {"FileName", T::Text},
    {"PlanType", T::Number, 0, "0"},
    {"CertCode", T::Text},
    {"ACIN", T::Text, 20, "''", 21},
    {"INS", T::Text, 20, "''", 21},
    {"Cont-Version", T::Text, 50, "''", 21},
    {"CIN", T::Text, 10, "''", 21},
};

// Certificate pool ----------------------------------------------------------

constexpr FieldDef kPool[] = {
    {"Issued", T::Date},
    {"Start", T::Long, 0, "0"},
    {"End", T::Long, 0, "0"},
    {"Type", T::Text, 20, "''"},
    {"Expire", T::Date},
};

constexpr FieldDef kPoolGeneral[] = {
    {"Expire", T::Date},
    {"LastRun", T::Date},
    {"LastCertificate", T::Text, 50},
};

// create() walks this array in order and creates each table's indexes right after it. table()
// returns the first entry that matches both file and name, so the two CertificatePool entries
// never clash.
constexpr TableDef kTables[] = {
    {DbFile::Sales, "Deal", kDeal, kDealIdx},
    {DbFile::Sales, "Customers", kCustomers},
    {DbFile::Sales, "Selling Dealers", kDealers},
    {DbFile::Sales, "Lienholders", kLienholders},
    {DbFile::Sales, "Employee", kEmployee},
    {DbFile::Sales, "AddOns", kAddOns, kAddOnsIdx},
    {DbFile::Sales, "Finance Company", kFinanceCompany},
    {DbFile::Sales, "QFS_Server", kQfsServer, kQfsServerIdx, 1},
    {DbFile::Sales, "CreditReport", kCreditReport, kCreditReportIdx, 2},
    {DbFile::Sales, "Bureaus", kBureaus},
    {DbFile::Sales, "Forms", kForms},
    {DbFile::Sales, "Reports", kReports},
    {DbFile::Sales, "CertificatePool", kOldPool},
    {DbFile::Finance, "Finance", kFinance, kFinanceIdx},
    {DbFile::Program, "ProgramA", kProgramA, kProgramAIdx},
    {DbFile::Program, "Classes", kClasses, kClassesIdx},
    {DbFile::Program, "Conditions", kConditions},
    {DbFile::Program, "AddOnMaster", kAddOnMaster},
    {DbFile::Program, "Warr_Groups", kWarrGroups, kWarrGroupsIdx, 19},
    {DbFile::Program, "Pricing", kPricing},
    {DbFile::Program, "Icons", kIcons},
    {DbFile::Program, "Reporting", kReporting},
    {DbFile::StateMatrix, "States", kStates},
    {DbFile::Pool, "CertificatePool", kPool},
    {DbFile::Pool, "General", kPoolGeneral},
};

// The upgrade, in its order. A step without fields creates its table.
constexpr const char* s3[] = {"Customer_No"};
// Each array lists the fields one step adds, in the order they are added.
constexpr const char* s4[] = {"DealNo"};
constexpr const char* s5[] = {"Bank_ID"};
constexpr const char* s6[] = {"SalesRepId"};
constexpr const char* s7[] = {"ZDS_Dealer_Id"};
constexpr const char* s8[] = {"Factory"};
constexpr const char* s9[] = {"ClassOverride"};
constexpr const char* s10[] = {"FactoryDisclaimer"};
constexpr const char* s11[] = {"Option_String"};
// Step 12 adds two fields to Deal in one step, Vin_Model before CTransID.
constexpr const char* s12[] = {"Vin_Model", "CTransID"};
constexpr const char* s13[] = {"Retail"};
constexpr const char* s14[] = {"Warr_DESC"};
constexpr const char* s15[] = {"ReOrderAt"};
// The two arrays named Cost serve different tables: s16 is used with AddOnMaster and s17 with
// AddOns.
constexpr const char* s16[] = {"Cost"};
constexpr const char* s17[] = {"Cost"};
constexpr const char* s18[] = {"Warranty Desc"};
constexpr const char* s20[] = {"ActualRCC", "ClassListCode"};
constexpr const char* s21[] = {"ACIN", "INS", "Cont-Version", "CIN"};
// Declaration order does not matter; only the order of kSteps decides when a step runs.
constexpr const char* s23[] = {"Draft"};
// Field lookup ignores case, so "ClassListcode" still finds the ClassListCode definition of Deal.
// The Car_Series, Car_Trim and Car_Body fields here carry step 22 in kDeal.
constexpr const char* s22[] = {"Cont-Version", "ActualRCC", "ACIN",     "INS", "ClassListcode",
                               "Car_Series",   "Car_Trim",  "Car_Body", "CIN"};

// Numbered 1 to 23 in running order. The steps with empty field lists (1, 2, 19) create tables
// whose createdInStep matches that number. lastStep reads the final entry, so a new step belongs
// at the end.
constexpr UpgradeStep kSteps[] = {
    {1, DbFile::Sales, "QFS_Server", {}},
    {2, DbFile::Sales, "CreditReport", {}},
    {3, DbFile::Sales, "Customers", s3},
    {4, DbFile::Sales, "Deal", s4},
    {5, DbFile::Sales, "Lienholders", s5},
    {6, DbFile::Sales, "Employee", s6},
    {7, DbFile::Sales, "Selling Dealers", s7},
    {8, DbFile::Program, "ProgramA", s8},
    {9, DbFile::Sales, "Deal", s9},
    {10, DbFile::Program, "Icons", s10},
    {11, DbFile::Sales, "Deal", s11},
    {12, DbFile::Sales, "Deal", s12},
    {13, DbFile::Program, "ProgramA", s13},
    {14, DbFile::Sales, "Deal", s14},
    {15, DbFile::Program, "Icons", s15},
    {16, DbFile::Program, "AddOnMaster", s16},
    {17, DbFile::Sales, "AddOns", s17},
    {18, DbFile::Sales, "Deal", s18},
    {19, DbFile::Program, "Warr_Groups", {}},
    {20, DbFile::Program, "ProgramA", s20},
    {21, DbFile::StateMatrix, "States", s21},
    {22, DbFile::Sales, "Deal", s22},
    {23, DbFile::Program, "Conditions", s23},
};

// Square brackets let names with spaces, hyphens or '#', such as "Cancellation Date" or
// "Profile#", stand as one identifier in the SQL.
QString quoted(const char* name)
{
    return QLatin1Char('[') + QLatin1String(name) + QLatin1Char(']');
}

} // namespace

namespace schema {

// The spans point at constant arrays with static storage, so they stay valid for the whole run.
std::span<const TableDef> tables()
{
    return kTables;
}

std::span<const UpgradeStep> upgradeSteps()
{
    return kSteps;
}

// Takes the number of the last entry of kSteps rather than the count; with the list as shown that
// is 23.
int lastStep()
{
    return kSteps[std::size(kSteps) - 1].number;
}

// A linear, case-insensitive search within one file. Example: (Sales, "deal") finds Deal, while
// (Program, "Deal") returns nullptr because Deal belongs only to the sales file.
const TableDef* table(DbFile file, QAnyStringView name)
{
    for (const TableDef& t : kTables)
        if (t.file == file && QAnyStringView::compare(name, QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// The same case-insensitive search within one table's fields; nullptr when that table has no such
// field.
const FieldDef* field(const TableDef& t, QAnyStringView name)
{
    for (const FieldDef& f : t.fields)
        if (QAnyStringView::compare(name, QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// Example: {"DealNo", Text, 30, "''", 4} gives "[DealNo] VARCHAR(30) COLLATE NOCASE DEFAULT ''". A
// Text field with size 0 gets plain VARCHAR.
QString columnSql(const FieldDef& f)
{
    QString type;
    bool text = false;
    switch (f.type) {
    // A Counter column returns here, so it never gets a collation or a DEFAULT clause even if one
    // were defined.
    case T::Counter: return quoted(f.name) + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    case T::Long:
    // Long and Integer both map to INTEGER; the difference between them is not kept in the file.
    case T::Integer: type = QStringLiteral("INTEGER"); break;
    case T::Number: type = QStringLiteral("NUMERIC"); break;
    case T::Currency: type = QStringLiteral("CURRENCY"); break;
    case T::YesNo: type = QStringLiteral("YESNO"); break;
    case T::Date: type = QStringLiteral("DATETIME"); break;
    case T::Text:
        type = f.size > 0 ? QStringLiteral("VARCHAR(%1)").arg(f.size) : QStringLiteral("VARCHAR");
        text = true;
        break;
    case T::Memo:
        type = QStringLiteral("LONGTEXT");
        text = true;
        break;
    }
    QString sql = quoted(f.name) + QLatin1Char(' ') + type;
    // Text and Memo columns compare without case, in keeping with the case-insensitive name
    // lookups above.
    if (text)
        sql += QStringLiteral(" COLLATE NOCASE");
    if (f.defaultValue)
        sql += QStringLiteral(" DEFAULT ") + QLatin1String(f.defaultValue);
    return sql;
}

// Keeps the fields whose step has already run, plus those added by the table's own creation step.
// Example: Warr_Groups (created at 19, fields at 19) is complete even when asked for step 0. Deal
// with uptoStep 0 leaves out DealNo (step 4) and the step-22 fields.
QString createTableSql(const TableDef& t, int uptoStep)
{
    QStringList cols;
    for (const FieldDef& f : t.fields)
        if (f.addedInStep <= uptoStep || f.addedInStep == t.createdInStep)
            cols << columnSql(f);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(t.name), cols.join(QStringLiteral(", ")));
}

// Example: ProgramA_GroupClass gives "CREATE INDEX [ProgramA_GroupClass] ON [ProgramA] ([GroupID],
// [Class])". With ifNotExists the statement skips an index that already exists.
QString createIndexSql(const TableDef& t, const IndexDef& i, bool ifNotExists)
{
    QString fields = quoted(i.field);
    if (i.field2)
        fields += QStringLiteral(", ") + quoted(i.field2);
    return QStringLiteral("CREATE %1INDEX %2%3 ON %4 (%5)")
        .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(),
             ifNotExists ? QStringLiteral("IF NOT EXISTS ") : QString(), quoted(i.name), quoted(t.name), fields);
}

// Skips tables of other files and tables whose creation step comes after uptoStep, so with 0 the
// tables of steps 1, 2 and 19 are not made. All tables and indexes are committed together only
// after the last one is created.
void create(Database& db, DbFile file, int uptoStep)
{
    Database::Transaction tx(db);
    for (const TableDef& t : kTables) {
        if (t.file != file || t.createdInStep > uptoStep)
            continue;
        db.exec(createTableSql(t, uptoStep));
        // The indexes are created without IF NOT EXISTS, right after their table.
        for (const IndexDef& i : t.indexes)
            db.exec(createIndexSql(t, i));
    }
    tx.commit();
}

// Expects the tables from create() to exist already, since it only inserts into them; everything
// is committed in one transaction.
void seedNewFile(Database& db, DbFile file)
{
    Database::Transaction tx(db);
    switch (file) {
    case DbFile::Sales:
        // The sales file gets one Reports row with CID 0.
        db.exec(QStringLiteral("INSERT INTO [Reports] ([CID]) VALUES (0)"));
        break;
    case DbFile::Program:
        // The program file gets one Icons row and one Reporting row, each with every field at its
        // column default.
        db.exec(QStringLiteral("INSERT INTO [Icons] DEFAULT VALUES"));
        db.exec(QStringLiteral("INSERT INTO [Reporting] DEFAULT VALUES"));
        break;
    // These files get no starting rows.
    case DbFile::StateMatrix:
    case DbFile::Finance:
    case DbFile::Pool:
        break;
    }
    tx.commit();
}

} // namespace schema
} // namespace vk
