/*
 * Holds one sale, a row of the Deal table, as an editing buffer and carries it through loading,
 * editing and saving. setDBs reads the row into parallel lists of field names and values plus a
 * snapshot, then fills in defaults such as the warranty group and tax rate; text and setText
 * convert each value between its stored form and a box's text, refusing input the field cannot
 * take. Most people, vehicle and date commands do nothing once the sale is reported. dbSave writes
 * the buffer only while the stored row still matches the snapshot, asking the user when another
 * copy changed it.
 */
#include "SaleEditor.h"

#include "SaleStatus.h"
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "common/WindowHost.h"
#include "data/Database.h"
#include "data/ProgramData.h"
#include "data/Schema.h"
#include "people/PersonEditor.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <cmath>
#include <optional>
#include <utility>

namespace vk::sales {

namespace {

const QString kModule = QStringLiteral("frmQuote_Edit1");

// Dereferenced without a check, so the schema must define the Deal table of the sales file.
const TableDef& dealTable()
{
    return *schema::table(DbFile::Sales, u"Deal");
}

// A field the schema does not list is treated as Text; sizeOf gives 0 for it, which setText reads
// as no length limit.
FieldType typeOf(const QString& field)
{
    const FieldDef* f = schema::field(dealTable(), field);
    return f ? f->type : FieldType::Text;
}

int sizeOf(const QString& field)
{
    const FieldDef* f = schema::field(dealTable(), field);
    return f ? f->size : 0;
}

// The field types whose blank box dbSave turns into 0; YesNo, Date, Text and Memo are left as they
// are.
bool isNumeric(FieldType t)
{
    return t == FieldType::Counter || t == FieldType::Long || t == FieldType::Integer || t == FieldType::Number ||
           t == FieldType::Currency;
}

bool isBlank(const QVariant& v)
{
    // Whitespace-only strings count as blank but a stored 0 does not, which is why setDBs tests
    // GroupID for "0" as well.
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

bool isNumber(const QVariant& v)
{
    // The variant types that sameValue and text treat as numbers; a number held as a string is not
    // one of them.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double: return true;
    default: return false;
    }
}

// Values compare as the database holds them: numbers by value, the rest as text.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // Null matches only null, so a null field and an empty string differ; two numbers compare as
    // doubles, so a long long 5 equals a double 5.0.
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    if (isNumber(a) && isNumber(b))
        return a.toDouble() == b.toDouble();
    return a.toString() == b.toString();
}

// The bound controls of the editor and the fields they show.
const QStringList& boundFields()
{
    // Built once on first use; the loop below adds Opt01 to Opt20, the number padded to two
    // digits.
    static const QStringList fields = [] {
        QStringList f = {
            QStringLiteral("ID"), QStringLiteral("Warranty Certificate"), QStringLiteral("Status"),
            QStringLiteral("Buyer ID"), QStringLiteral("Buyer Last Name"), QStringLiteral("Rep ID"),
            QStringLiteral("Lien ID"), QStringLiteral("Dealer ID"), QStringLiteral("Car_VIN"),
            QStringLiteral("Car_Miles"), QStringLiteral("Car_Year"), QStringLiteral("Car_Make"),
            QStringLiteral("Car_Drive"), QStringLiteral("Car_CT"), QStringLiteral("Car_Model"),
            QStringLiteral("Car_Turbo"), QStringLiteral("Car_Diesel"), QStringLiteral("GroupID"),
            QStringLiteral("Warranty Catagory"), QStringLiteral("Warranty Start"), QStringLiteral("Warranty Expiration"),
            QStringLiteral("Warranty Sell"), QStringLiteral("Car_Class"), QStringLiteral("ClassOverride"),
            QStringLiteral("Warranty PlanCode"), QStringLiteral("Warranty Cost"), QStringLiteral("TaxRate"),
            QStringLiteral("Warranty Deductible"), QStringLiteral("Warranty Term"), QStringLiteral("Warranty Miles"),
            QStringLiteral("Warranty Plan"), QStringLiteral("Warranty ID"), QStringLiteral("Option_String"),
            QStringLiteral("Car_Cyls"), QStringLiteral("Car_Engine"), QStringLiteral("Car_OtherStuff"),
            QStringLiteral("Vin_Model"), QStringLiteral("Car_Body"), QStringLiteral("Car_Type"),
            QStringLiteral("Car_Trim"), QStringLiteral("Car_Series"), QStringLiteral("CIN"),
            QStringLiteral("Cont-Version"), QStringLiteral("INS"), QStringLiteral("ACIN"), QStringLiteral("CertCode"),
            QStringLiteral("ClassListCode"), QStringLiteral("ActualRCC"), QStringLiteral("Warranty Desc")};
        for (int i = 1; i <= 20; ++i)
            f << QStringLiteral("Opt%1").arg(i, 2, 10, QLatin1Char('0'));
        return f;
    }();
    return fields;
}

const char* peopleField(PeopleIndex i)
{
    switch (i) {
    case PeopleIndex::Buyer: return "Buyer ID";
    case PeopleIndex::Representative: return "Rep ID";
    case PeopleIndex::Lienholder: return "Lien ID";
    case PeopleIndex::Dealer: return "Dealer ID";
    }
    // A value outside the four cases falls back to the buyer's field.
    return "Buyer ID";
}

// The combo's list and the name it displays, per people index.
struct PeopleSource {
    const char* rows;
    const char* name;
};
PeopleSource peopleSource(PeopleIndex i)
{
    // Each rows query has the ID in its first column, which peopleRows reads as the id and the
    // rest as the displayed columns; each name query takes the ID as its one parameter.
    switch (i) {
    case PeopleIndex::Buyer:
        return {"SELECT [ID], [Last Name], [First Name], [Home Phone] FROM [Customers] ORDER BY [Last Name] Asc, [ID] Asc",
                "SELECT [Last Name] FROM [Customers] WHERE [ID] = ?"};
    case PeopleIndex::Representative:
        return {"SELECT [ID], [Last], [First] FROM [Employee] ORDER BY [ID] Asc",
                "SELECT [Last] FROM [Employee] WHERE [ID] = ?"};
    case PeopleIndex::Lienholder:
        return {"SELECT [ID], [Name] FROM [Lienholders] ORDER BY [ID] Asc", "SELECT [Name] FROM [Lienholders] WHERE [ID] = ?"};
    case PeopleIndex::Dealer:
        return {"SELECT [ID], [Name] FROM [Selling Dealers] ORDER BY [ID] Asc",
                "SELECT [Name] FROM [Selling Dealers] WHERE [ID] = ?"};
    }
    return {"", ""};
}

// A whole number is kept as an integer.
QVariant numberValue(double v)
{
    // A whole value below 9e15 in size becomes a long long, so 12.0 is stored as 12 while 12.5
    // stays a double; the bound stays under 2^53, where every whole double is still exact.
    if (v == std::floor(v) && std::fabs(v) < 9e15)
        return static_cast<long long>(v);
    return v;
}

// The failure of one step of a procedure, if it failed.
template <class F>
std::optional<Error> failureOf(F&& step)
{
    // Runs the step and returns an Error it throws as is, and any other std::exception as an Error
    // numbered 51 with its text; other thrown types pass through.
    try {
        std::forward<F>(step)();
        return std::nullopt;
    } catch (const Error& e) {
        return e;
    } catch (const std::exception& e) {
        return Error(51, QString::fromUtf8(e.what()));
    }
}

// The sale date box's range.
const QDate kFirstDate(1800, 1, 1);
const QDate kLastDate(9999, 12, 31);
// A sale date leaves room for the longest term (120 months) before the calendar
// ends, so that its expiration is always a date.
const QDate kLastSaleDate(9989, 12, 31);

// The numbers that come from a control with a fixed range: the option set of the
// status, the lists of drive and vehicle type (the stored number is the list index),
// the four-character year box and the odometer box ("##########").
struct NumberRule {
    const char* field;
    bool whole;
    double low;
    double high;
    const char* takes;
};
const NumberRule* numberRule(const QString& field)
{
    // Matched case-insensitively. Car_Miles is the only rule that allows fractions: setText checks
    // its range on the rounded value.
    static const NumberRule rules[] = {
        {"Status", true, 0, 1, "0 (Pending) or 1 (Finalized)"},
        {"Car_Drive", true, 0, 2, "a list index from 0 to 2 (2WD/FWD, 4WD/AWD, unknown)"},
        {"Car_CT", true, 0, 3, "a list index from 0 to 3 (CAR, TRUCK, VAN, unknown)"},
        {"Car_Year", true, 0, 9999, "a whole year from 0 to 9999"},
        {"Car_Miles", false, 0, 9999999999.0, "miles from 0 to 9999999999"},
    };
    for (const NumberRule& r : rules)
        if (field.compare(QLatin1String(r.field), Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

QDate parseDate(const QString& text)
{
    const QString t = text.trimmed();
    // Formats are tried in order and the first valid parse wins, so "3/4/2024" is read month first
    // as March 4; a blank or unreadable text gives an invalid date.
    for (const char* f : {"yyyy-MM-dd", "M/d/yyyy", "MM/dd/yyyy", "M-d-yyyy"}) {
        const QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    return {};
}

} // namespace

SaleEditor::SaleEditor(AppContext& ctx) : m_ctx(ctx) {}

SaleEditor::~SaleEditor() = default;

Database& SaleEditor::db()
{
    // Opened on first use and kept for the editor's life; const methods reach it through
    // const_cast.
    if (!m_db)
        m_db = std::make_unique<Database>(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
    return *m_db;
}

const QStringList& SaleEditor::driveTypes()
{
    // The stored Car_Drive number is the index into this list, and its size bounds chooseDrive;
    // vehicleTypes does the same for Car_CT.
    static const QStringList l = {QStringLiteral("2WD/FWD"), QStringLiteral("4WD/AWD"), QStringLiteral("??????")};
    return l;
}

const QStringList& SaleEditor::vehicleTypes()
{
    static const QStringList l = {QStringLiteral("CAR"), QStringLiteral("TRUCK"), QStringLiteral("VAN"),
                                  QStringLiteral("??????")};
    return l;
}

const QStringList& SaleEditor::designCategories()
{
    static const QStringList l = {QStringLiteral("POWERTRAIN"), QStringLiteral("CLASSIC"), QStringLiteral("PREMIER")};
    return l;
}

QString SaleEditor::reportedReason()
{
    // The same reason setText and lockedReason give for a reported sale.
    return QStringLiteral("This record cannot be changed because it has already been transmitted to the Host!");
}

bool SaleEditor::isBoundField(const QString& field)
{
    for (const QString& f : boundFields())
        if (f.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Load -------------------------------------------------------------------------

void SaleEditor::load()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Load"));
    // The coverage control shows only when warranty.rpx is present in the database folder.
    m_coverageVisible = QFileInfo::exists(dbfile::path(m_ctx.dbFolder, QStringLiteral("warranty.rpx")));
    m_markup = QStringLiteral("0");
    // Read once here and used by frameVisible and lockedReason, so load must run before either.
    m_orgType = salestatus::orgType(m_ctx);
}

bool SaleEditor::frameVisible(PeopleIndex index) const
{
    // Buyer and representative always show. A Lender shows neither lienholder nor selling dealer,
    // an Auction hides only the lienholder, a Dealer hides only the selling dealer, and any other
    // type shows all four.
    const bool dealer = m_orgType == QLatin1String("Dealer");
    const bool lender = m_orgType == QLatin1String("Lender");
    const bool auction = m_orgType == QLatin1String("Auction");
    switch (index) {
    case PeopleIndex::Buyer:
    case PeopleIndex::Representative: return true;
    case PeopleIndex::Lienholder: return !(lender || auction);
    case PeopleIndex::Dealer: return !(dealer || lender);
    }
    return true;
}

// A linear, case-insensitive search over the loaded field names; -1 when absent, in which case
// value returns an invalid QVariant and setValue changes nothing.
int SaleEditor::indexOf(const QString& field) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool SaleEditor::hasField(const QString& field) const
{
    return indexOf(field) >= 0;
}

QVariant SaleEditor::value(const QString& field) const
{
    const int i = indexOf(field);
    return i < 0 ? QVariant() : m_values[static_cast<size_t>(i)];
}

void SaleEditor::setValue(const QString& field, const QVariant& v)
{
    const int i = indexOf(field);
    if (i >= 0)
        m_values[static_cast<size_t>(i)] = v;
}

bool SaleEditor::reload(bool keepWindowTexts)
{
    // A missing row returns false before anything is cleared, so the buffer keeps what it held.
    const auto rows = db().rows(QStringLiteral("SELECT * FROM [Deal] WHERE [ID] = ?"), {m_id});
    if (rows.empty())
        return false;
    const QSqlRecord& r = rows.front();
    m_fields.clear();
    m_values.clear();
    for (int i = 0; i < r.count(); ++i) {
        m_fields << r.fieldName(i);
        m_values.push_back(r.value(i));
    }
    // The snapshot is the base dbSave compares the stored row against, so it is taken only from
    // values just read.
    m_snapshot = m_values;
    // After a save the window's combo, model and category texts stay as the user left them;
    // otherwise they are rebuilt from the record below.
    if (keepWindowTexts)
        return true;
    // Index i is cast to PeopleIndex, so these names follow its order: buyer, representative,
    // lienholder, dealer.
    static const char* const people[] = {"the buyer's name", "the representative's name", "the lienholder's name",
                                         "the selling dealer's name"};
    for (int i = 0; i < 4; ++i) {
        try {
            m_comboText[i] = comboTextFor(static_cast<PeopleIndex>(i));
        } catch (const Error& e) {
            m_ctx.trace().report(kModule, QStringLiteral("Sub SetDBs"), e);
            addLoadProblem(QLatin1String(people[i]), e);
            // The buyer's name is stored with the sale again (Update_Buyer, SaveOther):
            // it keeps the name the sale holds instead of an empty one.
            m_comboText[i] = i == 0 ? text(QStringLiteral("Buyer Last Name")) : QString();
        }
    }
    m_modelText = text(QStringLiteral("Car_Model"));
    m_categoryText = text(QStringLiteral("Warranty Catagory"));
    return true;
}

bool SaleEditor::setDBs(long long id)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub SetDBs"),
                   [&] { return TraceArgs().add(u"ID", id).text(); });
    // Everything left from the previous sale is reset before the read, so a failed load leaves no
    // stale add-ons, lookups or save status behind.
    m_id = id;
    m_addOnRows.clear();
    m_addOnGroup = -1;
    clearLookup();
    m_missing.clear();
    m_factory = QStringLiteral("0");
    m_loadError.clear();
    m_loadProblems.clear();
    m_lastSave = SaveResult::Unchanged;
    m_saveStatus.clear();
    m_notSavedReason.clear();
    bool found = false;
    try {
        found = reload();
    } catch (const Error& e) {
        proc.report(e);
        m_loadError = e.description();
    }
    // Not found or not readable: the buffer is emptied and the id set to 0, so dbSave and close
    // then do nothing.
    if (!found) {
        m_id = 0;
        m_fields.clear();
        m_values.clear();
        m_snapshot.clear();
        return false;
    }
    reposition();
    // Each step below that fails is reported and the next one runs; what it could not
    // read is kept as a problem of the loaded sale.
    if (text(QStringLiteral("GroupID")) == QLatin1String("0") || isBlank(value(QStringLiteral("GroupID")))) {
        try {
            setValue(QStringLiteral("GroupID"),
                     numberValue(text::val(ProgramData(m_ctx).getGroup(
                         m_ctx.settings().read(QStringLiteral("Settings"), QStringLiteral("Warranty Group"))))));
        } catch (const Error& e) {
            proc.report(e);
            addLoadProblem(QStringLiteral("its warranty group"), e);
        }
    }
    if (!getAddOns())
        m_loadProblems << QStringLiteral("its add-ons could not be read");
    // The price without add-ons: a stored Warranty Sell of 1200.00 with 200.00 of add-ons in the
    // sale's group gives a base of 1000.00.
    m_basePrice = Currency::fromVariant(value(QStringLiteral("Warranty Sell"))) -
                  addOnsSell(m_id, static_cast<long long>(text::val(text(QStringLiteral("GroupID")))));
    // A blank or zero tax rate takes the "Tax Rate" setting.
    if (text::val(text(QStringLiteral("TaxRate"))) == 0)
        setValue(QStringLiteral("TaxRate"),
                 numberValue(text::val(m_ctx.settings().read(QStringLiteral("Settings"), QStringLiteral("Tax Rate")))));
    m_modelText = text(QStringLiteral("Car_Model"));
    m_pricedPlanId = text(QStringLiteral("Warranty ID"));
    // GetVinInfo reports its own failures; a VIN that does not decode changes nothing.
    if (m_decodeOnLoad && !text(QStringLiteral("Car_VIN")).trimmed().isEmpty())
        getVinInfo();
    if (text::toBool(text(QStringLiteral("Cancelled")))) {
        Prompter& ui = m_ctx.prompter();
        ui.beep();
        ui.message(QStringLiteral("This warranty was cancelled on : ") +
                       text::getStringDate(value(QStringLiteral("Cancellation Date"))) + QLatin1Char('.'),
                   QStringLiteral("NOTICE"), MsgIcon::Information, MsgButtons::Ok);
        const QString desc = text(QStringLiteral("Warranty Desc"));
        // The endsWith test keeps the suffix from being added again at each load; the change makes
        // isModified true, so it is saved with the sale.
        if (!desc.endsWith(QLatin1String("CANCELLED")))
            setValue(QStringLiteral("Warranty Desc"), desc + QStringLiteral(" ... CANCELLED"));
    }
    // A TransID above 0 marks the sale as transmitted: the warranty list hides and the change-date
    // command shows.
    const bool transmitted = text::val(text(QStringLiteral("TransID"))) > 0;
    m_warrantiesVisible = !transmitted;
    m_changeDateVisible = transmitted;
    m_categoryText = text(QStringLiteral("Warranty Catagory"));
    // Only whether the group frame shows: a failure leaves it hidden.
    Procedure::ignoreErrors([&] { m_groupsVisible = groupRows().size() >= 2; });
    return true;
}

void SaleEditor::addLoadProblem(const QString& what, const Error& e)
{
    const QString line = what + QStringLiteral(" could not be read: ") + e.description();
    // The same failure found by several steps is listed once.
    if (!m_loadProblems.contains(line))
        m_loadProblems << line;
}

void SaleEditor::reposition()
{
    // The reported state gates nearly every edit: setText, lockedReason and most people and
    // vehicle commands check it.
    m_reported = salestatus::isReported(m_ctx, m_id);
    m_repFrameEnabled = !lockRep();
}

void SaleEditor::activate()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Activate"));
    ProgramData program(m_ctx);
    m_turboVisible = !program.hideIcon(QStringLiteral("Icon3"));
    m_dieselVisible = !program.hideIcon(QStringLiteral("Icon4"));
    m_showCost = m_ctx.settings().readBool(QStringLiteral("Settings"), QStringLiteral("Show Cost"));
    m_detailsVisible = !program.hideIcon(QStringLiteral("Icon7"));
    // With details hidden the cost is never shown, whatever the "Show Cost" setting says.
    if (!m_detailsVisible)
        m_showCost = false;
    m_certificateLocked = !program.hideIcon(QStringLiteral("Icon5"));
}

// The record ---------------------------------------------------------------------

QString SaleEditor::text(const QString& field) const
{
    const QVariant v = value(field);
    if (!v.isValid() || v.isNull())
        return {};
    switch (typeOf(field)) {
    case FieldType::Date: {
        const QDate d = text::toDate(v);
        // Dates show as MM/dd/yyyy, 2024-03-04 as "03/04/2024"; a value that is not a date is
        // shown as stored.
        return d.isValid() ? d.toString(QStringLiteral("MM/dd/yyyy")) : v.toString();
    }
    case FieldType::Currency:
        return isNumber(v) ? Currency::fromVariant(v).toString() : v.toString();
    case FieldType::Counter:
    case FieldType::Long:
    case FieldType::Integer:
    case FieldType::Number:
    case FieldType::YesNo:
        // Numeric values go through text::number; a number held as a string, such as a blank box
        // waiting for dbSave, is shown unchanged.
        return isNumber(v) ? text::number(v.toDouble()) : v.toString();
    case FieldType::Text:
    case FieldType::Memo: break;
    }
    return v.toString();
}

bool SaleEditor::setText(const QString& field, const QString& input, QString* why)
{
    auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    // The checks run in order and the first that fails returns its reason in why; the value is
    // written only when every check passed.
    const int i = indexOf(field);
    if (i < 0)
        return refuse(QStringLiteral("The sale has no field named '%1'.").arg(field));
    const QString name = m_fields[i];
    if (name == QLatin1String("ID"))
        return refuse(QStringLiteral("The sale's ID cannot be changed."));
    if (m_reported)
        return refuse(reportedReason());
    const FieldType type = typeOf(name);
    const QString trimmed = input.trimmed();
    QVariant v;
    if (type == FieldType::Text || type == FieldType::Memo) {
        // The schema's size, or 17 for a Car_VIN the schema gives no size; 0 means no limit.
        const int size = sizeOf(name) > 0 ? sizeOf(name) : (name == QLatin1String("Car_VIN") ? 17 : 0);
        // The text is stored in capitals, and a capital can be longer than its
        // letter ("ß" is "SS"): the size counts the text as it will be stored.
        const QString upper = input.toUpper();
        // A box takes one line of typed characters: no line break, tab or other
        // control character.
        if (type == FieldType::Text)
            for (const QChar c : input)
                if (c.category() == QChar::Other_Control)
                    return refuse(QStringLiteral("%1 takes one line of text without control characters.").arg(name));
        // Example: a six-character field given "Straße", six letters, would store "STRASSE",
        // seven, and is refused with the second message.
        if (size > 0 && upper.size() > size) {
            if (upper.size() == input.size())
                return refuse(QStringLiteral("%1 takes at most %2 characters.").arg(name).arg(size));
            return refuse(QStringLiteral("%1 takes at most %2 characters; '%3' is %4 characters in capitals.")
                              .arg(name)
                              .arg(size)
                              .arg(input)
                              .arg(upper.size()));
        }
        v = upper;
    } else if (type == FieldType::Date) {
        // A blank date leaves v invalid, so the field becomes null.
        if (!trimmed.isEmpty()) {
            const QDate d = parseDate(trimmed);
            if (!d.isValid())
                return refuse(QStringLiteral("'%1' is not a date (%2 takes a date such as 12/31/2026).").arg(input, name));
            // Only Warranty Start is held to kLastSaleDate; other dates may run to the end of
            // 9999.
            const QDate last = name == QLatin1String("Warranty Start") ? kLastSaleDate : kLastDate;
            if (d < kFirstDate || d > last)
                return refuse(QStringLiteral("%1 takes a date from %2 to %3, not '%4'.")
                                  .arg(name, kFirstDate.toString(QStringLiteral("MM/dd/yyyy")),
                                       last.toString(QStringLiteral("MM/dd/yyyy")), input));
            v = text::dbDate(d);
        }
    } else if (type == FieldType::YesNo) {
        const QString t = trimmed.toUpper();
        // Yes is stored as -1 and No as 0: "yes", "true" and "1" all give -1, and a blank gives 0.
        if (t == QLatin1String("-1") || t == QLatin1String("1") || t == QLatin1String("TRUE") || t == QLatin1String("YES"))
            v = -1;
        else if (t.isEmpty() || t == QLatin1String("0") || t == QLatin1String("FALSE") || t == QLatin1String("NO"))
            v = 0;
        else
            return refuse(QStringLiteral("%1 takes Yes or No, not '%2'.").arg(name, input));
    } else if (trimmed.isEmpty()) {
        // A blank box: DB_Save makes it 0. The status is always one of its two options.
        if (name == QLatin1String("Status"))
            return refuse(QStringLiteral("Status takes %1, not a blank.").arg(QLatin1String(numberRule(name)->takes)));
        v = QString();
    } else if (type == FieldType::Currency) {
        Currency c;
        if (!Currency::parse(trimmed, c))
            return refuse(QStringLiteral("%1 takes an amount, not '%2'.").arg(name, input));
        // An amount goes into the buffer as a double.
        v = c.toDouble();
    } else {
        bool ok = false;
        // Thousands separators are dropped first, so "1,234.5" reads as 1234.5; infinite and
        // not-a-number results are refused.
        const double d = QString(trimmed).remove(QLatin1Char(',')).toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return refuse(QStringLiteral("%1 takes a number, not '%2'.").arg(name, input));
        if ((type == FieldType::Long || type == FieldType::Integer) && d != std::floor(d))
            return refuse(QStringLiteral("%1 takes a whole number, not '%2'.").arg(name, input));
        // What the field's control can give: a list's indexes, a year box's whole
        // years, the odometer's ten digits.
        if (const NumberRule* rule = numberRule(name)) {
            if (rule->whole && d != std::floor(d))
                return refuse(QStringLiteral("%1 takes a whole number, not '%2'.").arg(name, input));
            // The range is checked on the rounded value while d itself is stored: an odometer of
            // 12345.6 is checked as 12346.
            const double kept = std::round(d);
            if (kept < rule->low || kept > rule->high)
                return refuse(QStringLiteral("%1 takes %2, not '%3'.").arg(name, QLatin1String(rule->takes), input));
        }
        v = numberValue(d);
    }
    m_values[static_cast<size_t>(i)] = v;
    // The mirrored texts follow the field, and a change to Opt20 re-applies Lock Rep to the
    // representative frame.
    if (name == QLatin1String("Car_Model"))
        m_modelText = v.toString();
    if (name == QLatin1String("Warranty Catagory"))
        m_categoryText = v.toString();
    if (name == QLatin1String("Opt20"))
        m_repFrameEnabled = !lockRep();
    return true;
}

QString SaleEditor::lockedReason(const QString& field) const
{
    auto is = [&](const char* name) { return field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    // The first matching reason wins and a reported sale locks every field; an empty text means no
    // lock from here. ClassOverride is always locked.
    if (m_reported)
        return reportedReason();
    if (is("Lien ID") && !frameVisible(PeopleIndex::Lienholder))
        return QStringLiteral("The Sales Editor shows no Lienholder for a %1 organization.").arg(m_orgType);
    if (is("Dealer ID") && !frameVisible(PeopleIndex::Dealer))
        return QStringLiteral("The Sales Editor shows no Selling Dealer for a %1 organization.").arg(m_orgType);
    if (is("Rep ID") && !m_repFrameEnabled)
        return QStringLiteral("The representative is locked (Lock Rep).");
    if (is("Warranty Certificate") && m_certificateLocked)
        return QStringLiteral("The certificate number is locked: it comes from the certificate pool.");
    if (is("Car_Turbo") && !m_turboVisible)
        return QStringLiteral("The Sales Editor does not show TURBO CHARGER (hidden by the program options).");
    if (is("Car_Diesel") && !m_dieselVisible)
        return QStringLiteral("The Sales Editor does not show DIESEL ENGINE (hidden by the program options).");
    if (is("GroupID") && !m_groupsVisible)
        return QStringLiteral("The Sales Editor shows no warranty group choice: the program has only one group.");
    if (is("ClassOverride"))
        return QStringLiteral("ClassOverride follows the class entered by hand: set Car_Class (0 resets it).");
    return {};
}

bool SaleEditor::isModified() const
{
    // Compares index by index; reload fills values and snapshot together, so both have the same
    // size.
    for (size_t i = 0; i < m_values.size(); ++i)
        if (!sameValue(m_values[i], m_snapshot[i]))
            return true;
    return false;
}

bool SaleEditor::lockRep() const
{
    // Opt20 holds the Lock Rep mark: any nonzero number, such as "1", locks.
    return text::val(text(QStringLiteral("Opt20"))) != 0;
}

// The choice reaches the settings only when close runs.
void SaleEditor::setShowCost(bool on)
{
    m_showCost = on;
}

bool SaleEditor::manualClass() const
{
    return text::val(text(QStringLiteral("ClassOverride"))) != 0;
}

QDate SaleEditor::saleDate() const
{
    const QDate d = text::toDate(value(QStringLiteral("Warranty Start")));
    // An undated sale reads as today; updateBuyer writes this back, which dates the sale.
    return d.isValid() ? d : m_ctx.clock().today();
}

void SaleEditor::setSaleDate(const QDate& date)
{
    // Stored in the database's date form through text::dbDate, like the dates setText takes.
    setValue(QStringLiteral("Warranty Start"), text::dbDate(date));
}

QString SaleEditor::description() const
{
    return text(QStringLiteral("Warranty Desc"));
}

void SaleEditor::setModelText(const QString& text)
{
    // Kept upper-case and moved into Car_Model only by dbSave or close.
    m_modelText = text.toUpper();
}

void SaleEditor::setCategoryText(const QString& text)
{
    m_categoryText = text.toUpper();
}

void SaleEditor::chooseDrive(int index)
{
    // A reported sale or an index outside the list changes nothing; the index itself is what is
    // stored.
    if (m_reported || index < 0 || index >= driveTypes().size())
        return;
    setValue(QStringLiteral("Car_Drive"), index);
}

void SaleEditor::chooseVehicleType(int index)
{
    if (m_reported || index < 0 || index >= vehicleTypes().size())
        return;
    setValue(QStringLiteral("Car_CT"), index);
}

// People ---------------------------------------------------------------------------

std::vector<PersonRow> SaleEditor::peopleRows(PeopleIndex index) const
{
    std::vector<PersonRow> out;
    // Column 0 is the id; the rest are kept as text in their query order.
    QSqlQuery q = const_cast<SaleEditor*>(this)->db().exec(QLatin1String(peopleSource(index).rows));
    const int columns = q.record().count();
    while (q.next()) {
        PersonRow r;
        r.id = q.value(0).toLongLong();
        for (int c = 1; c < columns; ++c)
            r.columns << text::str(q.value(c));
        out.push_back(std::move(r));
    }
    // A read error found after the loop throws instead of returning the rows read so far.
    if (q.lastError().isValid())
        throw Error(err::Database, q.lastError().text(), kModule, Error::Category::Database);
    return out;
}

std::vector<GroupRow> SaleEditor::groupRows() const
{
    std::vector<GroupRow> out;
    Database program(dbfile::path(m_ctx.dbFolder, DbFile::Program));
    // Opened on each call; the rows come in ID order, and setDBs shows the group frame only when
    // there are two or more.
    QSqlQuery q = program.exec(QStringLiteral("SELECT [ID], [Caption] FROM [Warr_Groups] ORDER BY [ID] Asc"));
    while (q.next())
        out.push_back({q.value(0).toLongLong(), text::str(q.value(1))});
    return out;
}

QString SaleEditor::comboTextFor(PeopleIndex index) const
{
    const long long id = personId(index);
    // An id of 0 means no person and gives an empty name without a query.
    if (id == 0)
        return {};
    // A failing lookup throws; reload catches it for each person.
    return text::str(const_cast<SaleEditor*>(this)->db().scalar(QLatin1String(peopleSource(index).name), {id}));
}

QString SaleEditor::personText(PeopleIndex index) const
{
    return m_comboText[static_cast<int>(index)];
}

long long SaleEditor::personId(PeopleIndex index) const
{
    // A blank field reads as 0, no person.
    return static_cast<long long>(text::val(text(QLatin1String(peopleField(index)))));
}

bool SaleEditor::choosePerson(PeopleIndex index, long long id)
{
    // Refused for a reported sale and, for the representative, while Lock Rep is on.
    if (m_reported || (index == PeopleIndex::Representative && !repFrameEnabled()))
        return false;
    QString name;
    if (id != 0) {
        const QVariant v = db().scalar(QLatin1String(peopleSource(index).name), {id});
        // An id whose name lookup gives no value is refused and nothing changes.
        if (!v.isValid())
            return false;
        name = text::str(v);
    }
    // An id of 0 clears the person: the field becomes 0 and the name empty.
    setValue(QLatin1String(peopleField(index)), id);
    m_comboText[static_cast<int>(index)] = name;
    return true;
}

void SaleEditor::personLeft(PeopleIndex index, const QString& comboText)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub dbcDealIDs_LostFocus"),
                   [&] { return TraceArgs().add(u"Index", static_cast<int>(index)).text(); });
    if (m_reported)
        return;
    // Only an emptied combo clears the person; any other text keeps the chosen id, and updateBuyer
    // then saves in both cases.
    if (comboText.trimmed().isEmpty()) {
        setValue(QLatin1String(peopleField(index)), 0);
        m_comboText[static_cast<int>(index)].clear();
    }
    updateBuyer();
}

void SaleEditor::updateBuyer()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Update_Buyer"));
    // The buyer's combo name goes into Buyer Last Name and the sale date is written back before
    // the save, so an undated sale is stored with today's date.
    setValue(QStringLiteral("Buyer Last Name"), personText(PeopleIndex::Buyer));
    setSaleDate(saleDate());
    dbSave();
}

SaleEditor::OptionsMenu SaleEditor::cmdAction(PeopleIndex index)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub cmdAction_Click"),
                   [&] { return TraceArgs().add(u"Index", static_cast<int>(index)).text(); });
    // The options and the buffer are saved before the menu, and m_active records which person the
    // menu items that follow act on.
    pasteOpts();
    dbSave();
    m_active = index;
    OptionsMenu menu;
    // Edit and Remove are offered only when a person is set.
    menu.edit = menu.remove = personId(index) != 0;
    return menu;
}

void SaleEditor::addNewRecord()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub mnuAdd_Click"));
    if (m_reported)
        return;
    // The person kind is cast from PeopleIndex, so both enums must keep the same order.
    people::PersonEditor editor(m_ctx, static_cast<people::PersonKind>(m_active));
    editor.startNew();
    // Without a window host, or when the dialog is not confirmed, nothing is changed.
    if (!m_ctx.windows || !m_ctx.windows->showPersonDialog(editor))
        return;
    setValue(QLatin1String(peopleField(m_active)), editor.chosenId());
    m_comboText[static_cast<int>(m_active)] = editor.chosenName();
    if (m_active == PeopleIndex::Buyer)
        setValue(QStringLiteral("Buyer Last Name"), editor.chosenName());
}

void SaleEditor::editRecord()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub mnuEdit_Click"));
    if (m_reported)
        return;
    // The sale is saved before the dialog opens; afterwards the combo's name is read again
    // whatever the dialog's outcome.
    dbSave();
    people::PersonEditor editor(m_ctx, static_cast<people::PersonKind>(m_active));
    if (!editor.loadRecord(personId(m_active)))
        return;
    if (m_ctx.windows)
        m_ctx.windows->showPersonDialog(editor);
    m_comboText[static_cast<int>(m_active)] = comboTextFor(m_active);
}

void SaleEditor::removeRecord()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub mnuRemove_Click"));
    if (m_reported)
        return;
    setValue(QLatin1String(peopleField(m_active)), 0);
    // The combo shows "NONE" while the id is 0.
    m_comboText[static_cast<int>(m_active)] = QStringLiteral("NONE");
}

// Other commands ---------------------------------------------------------------------

void SaleEditor::setLockRep(bool checked)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub chkLock_Click"));
    if (m_reported)
        return;
    // Checking always locks; unchecking unlocks only when passwordRequired() returns true,
    // otherwise the mark stays "1" and the frame locked.
    if (checked) {
        setValue(QStringLiteral("Opt20"), QStringLiteral("1"));
        m_repFrameEnabled = false;
        return;
    }
    if (m_ctx.windows && m_ctx.windows->passwordRequired()) {
        setValue(QStringLiteral("Opt20"), QStringLiteral("0"));
        m_repFrameEnabled = true;
        return;
    }
    setValue(QStringLiteral("Opt20"), QStringLiteral("1"));
    m_repFrameEnabled = false;
}

void SaleEditor::changeSaleDate()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub cmdDate_Click"));
    proc.run([&] {
        const QDate current = saleDate();
        const QString answer = m_ctx.prompter().inputBox(QStringLiteral("Enter the new effective date?"),
                                                         QStringLiteral("Change Effective Date"),
                                                         text::getStringDate(current));
        const QDate d = text::toDate(answer.trimmed());
        // An unreadable answer or the same date changes nothing; a new date gets its expiration
        // and description worked out again.
        if (!d.isValid() || d == current)
            return;
        setSaleDate(d);
        getExpiration();
        setValue(QStringLiteral("Warranty Desc"), warrantyDesc());
    });
}

void SaleEditor::clearVehicle()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub cmdClear_Click"));
    if (m_reported)
        return;
    // The VIN becomes an empty text and the miles a blank, which dbSave stores as 0; the class is
    // reset to 0.
    setValue(QStringLiteral("Car_VIN"), QString(QLatin1String("")));
    setValue(QStringLiteral("Car_Miles"), QString());
    setValue(QStringLiteral("Car_Class"), QStringLiteral("0"));
}

void SaleEditor::odometerLeft()
{
    if (m_reported)
        return;
    const QString t = text(QStringLiteral("Car_Miles")).trimmed();
    bool ok = false;
    // Example: "12,345.6" is rounded to 12346; a result of 0 leaves the box blank, and a text that
    // is not a number is kept as typed.
    const double d = QString(t).remove(QLatin1Char(',')).toDouble(&ok);
    if (!ok)
        return;
    const double whole = std::round(d);
    setValue(QStringLiteral("Car_Miles"), whole == 0 ? QVariant(QString()) : numberValue(whole));
}

void SaleEditor::tabChanged(int tab)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub tabSales_Click"),
                   [&] { return TraceArgs().add(u"PreviousTab", tab == 1 ? 0 : 1).text(); });
    if (tab != 1)
        return;
    // A step that fails is reported and the next one runs; what it could not read
    // keeps what the sale had.
    if (!getAddOns())
        m_problems << QStringLiteral("The add-ons of the sale could not be read.");
    // Steps run in this order: add-ons, the first category when none is shown, the categories, the
    // warranty lookup, the expiration of an undated sale, then the price.
    if (const auto e = failureOf([&] {
            if (m_categoryText.trimmed().isEmpty())
                m_categoryText = getFirstWarrantyCategory();
        }))
        stepFailed(proc, QStringLiteral("The first warranty category could not be read"), *e);
    if (!getCategories())
        m_problems << QStringLiteral("The warranty categories could not be read.");
    if (const auto e = failureOf([&] { getWarranty(); }))
        stepFailed(proc, QStringLiteral("The warranty plans could not be looked up"), *e);
    // An undated sale gets its expiration (and so its date) when the tab shows.
    if (const auto e = failureOf([&] {
            if (!text::toDate(value(QStringLiteral("Warranty Start"))).isValid())
                getExpiration();
        }))
        stepFailed(proc, QStringLiteral("The expiration could not be worked out"), *e);
    if (const auto e = failureOf([&] { setPrice(); }))
        stepFailed(proc, QStringLiteral("The plan could not be priced"), *e);
}

void SaleEditor::stepFailed(Procedure& proc, const QString& what, const Error& e)
{
    // Reported to the trace and kept with its reason for takeProblems.
    proc.report(e);
    m_problems << what + QStringLiteral(": ") + e.description();
}

QStringList SaleEditor::takeProblems()
{
    QStringList out;
    // Swapping hands the list over and leaves it empty for the next tab change.
    out.swap(m_problems);
    return out;
}

// Saving ---------------------------------------------------------------------------------

SaleEditor::SaveResult SaleEditor::dbSave()
{
    // Writes the buffer only if the stored row still matches the snapshot taken at load or at the
    // last save; each outcome is recorded by setSaveOutcome and returned.
    Procedure proc(m_ctx.trace(), QStringLiteral("modVK"), QStringLiteral("Sub DB_Save"), [&] {
        return TraceArgs().object(u"Frm", u"Form").object(u"Db", u"Data").add(u"TblName", "Deal").text();
    });
    // A sale that is not loaded (id 0) is never written.
    if (m_id <= 0)
        return SaveResult::Unchanged;
    Prompter& ui = m_ctx.prompter();
    ui.setBusy(true);
    // The model shown is the model stored: a choice that did not leave the model
    // combo yet is not lost to a save that runs first.
    if (!m_reported && m_modelText != text(QStringLiteral("Car_Model")))
        setValue(QStringLiteral("Car_Model"), m_modelText);
    // A blank numeric box stores 0.
    for (size_t i = 0; i < m_values.size(); ++i)
        if (isNumeric(typeOf(m_fields[static_cast<int>(i)])) && m_values[i].typeId() == QMetaType::QString &&
            m_values[i].toString().trimmed().isEmpty())
            m_values[i] = 0;

    // Loops again only for Retry after an error and for Yes to overwrite; every other path
    // returns.
    for (;;) {
        try {
            std::vector<QVariant> stored;
            {
                // The comparison and the update run under one transaction, committed only on the
                // path that writes.
                Database::Transaction tx(db());
                const auto rows = db().rows(QStringLiteral("SELECT * FROM [Deal] WHERE [ID] = ?"), {m_id});
                if (rows.empty()) {
                    ui.setBusy(false);
                    ui.message(QStringLiteral("Sale #%1 was deleted by another user, so your changes cannot be saved.")
                                   .arg(m_id),
                               QStringLiteral("Sale Deleted"), MsgIcon::Warning, MsgButtons::Ok);
                    setSaveOutcome(SaveResult::Deleted, QStringLiteral("deleted by another copy"));
                    return SaveResult::Deleted;
                }
                // theirs is set when any stored column the buffer also holds differs from the
                // snapshot, meaning another copy saved since; columns the buffer lacks are not
                // compared.
                bool theirs = false;
                for (int i = 0; i < rows.front().count(); ++i) {
                    const int at = indexOf(rows.front().fieldName(i));
                    stored.push_back(rows.front().value(i));
                    if (at >= 0 && !sameValue(rows.front().value(i), m_snapshot[static_cast<size_t>(at)]))
                        theirs = true;
                }
                if (!theirs) {
                    if (!isModified()) {
                        ui.setBusy(false);
                        setSaveOutcome(SaveResult::Unchanged);
                        return SaveResult::Unchanged;
                    }
                    QStringList sets;
                    QVariantList params;
                    // Every field but ID is written, changed or not, with the id as the last
                    // parameter.
                    for (int i = 0; i < m_fields.size(); ++i) {
                        if (m_fields[i] == QLatin1String("ID"))
                            continue;
                        sets << QLatin1Char('[') + m_fields[i] + QStringLiteral("] = ?");
                        params << m_values[static_cast<size_t>(i)];
                    }
                    params << m_id;
                    db().exec(QStringLiteral("UPDATE [Deal] SET %1 WHERE [ID] = ?").arg(sets.join(QStringLiteral(", "))),
                              params);
                    tx.commit();
                    // The buffer takes the values as the database keeps them.
                    reload(true);
                    ui.setBusy(false);
                    setSaveOutcome(SaveResult::Saved);
                    return SaveResult::Saved;
                }
            }
            // Another copy saved this sale since it was loaded here: the write lock
            // is released before the question.
            ui.setBusy(false);
            // Only their change exists: the buffer simply takes the stored row, with nothing to
            // ask.
            if (!isModified()) {
                reload();
                // reposition reads the reported state and Lock Rep again for the row just loaded.
                reposition();
                setSaveOutcome(SaveResult::Reloaded, changedByAnotherCopy());
                return SaveResult::Reloaded;
            }
            const MsgAnswer a = ui.message(
                QStringLiteral("Sale #%1 was changed and saved by another user after you opened it.\r\n\r\n"
                               "Click 'Yes' to save your changes over theirs, or 'No' to discard your changes and "
                               "show the sale as it is stored now.")
                    .arg(m_id),
                QStringLiteral("Sale Changed by Another User"), MsgIcon::Warning, MsgButtons::YesNo);
            // Any answer other than Yes discards: the buffer is replaced by the stored row and the
            // result says so.
            if (a != MsgAnswer::Yes) {
                // The changes made here are dropped, not stored: the caller must not
                // take this for a save.
                reload();
                reposition();
                setSaveOutcome(SaveResult::Discarded, changedByAnotherCopy());
                return SaveResult::Discarded;
            }
            // Overwrite: their version becomes the base this save replaces.
            for (int i = 0; i < m_fields.size() && static_cast<size_t>(i) < stored.size(); ++i)
                m_snapshot[static_cast<size_t>(i)] = stored[static_cast<size_t>(i)];
            ui.setBusy(true);
        } catch (const Error& e) {
            ui.setBusy(false);
            QString reason = e.description();
            // Busy, read-only and disk-full errors get a plain reason; any other shows the error's
            // own description.
            if (e.number() == err::DatabaseBusy)
                reason = QStringLiteral("The sales database is in use by another copy of the program.");
            else if (e.number() == err::ReadOnly)
                reason = QStringLiteral("The sales database file is read-only.");
            else if (e.number() == err::DiskFull)
                reason = QStringLiteral("The disk that holds the sales database is full.");
            const MsgAnswer a = ui.message(
                QStringLiteral("Your changes to sale #%1 could not be saved.\r\n\r\n%2\r\n\r\n"
                               "Click 'Retry' to try again, or 'Cancel' to go back to the sale; your changes stay "
                               "on the screen and the stored sale is left as it was.")
                    .arg(m_id)
                    .arg(reason),
                QStringLiteral("Sale Not Saved"), MsgIcon::Warning, MsgButtons::RetryCancel);
            // Cancel leaves the buffer as edited and returns Failed.
            if (a != MsgAnswer::Retry) {
                setSaveOutcome(SaveResult::Failed, reason);
                return SaveResult::Failed;
            }
            ui.setBusy(true);
        }
    }
}

bool SaleEditor::close()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_QueryUnload"));
    // With no sale loaded, closing needs no save.
    if (m_id <= 0)
        return true;
    // The Show Cost choice is stored as "-1" or "0".
    m_ctx.settings().save(QStringLiteral("Settings"), QStringLiteral("Show Cost"),
                          m_showCost ? QStringLiteral("-1") : QStringLiteral("0"));
    // A model typed but not yet stored is set, and its plans looked up again, before the save.
    if (!m_reported && m_modelText != text(QStringLiteral("Car_Model"))) {
        setValue(QStringLiteral("Car_Model"), m_modelText);
        // GetWarranty reports a lookup that fails and then lists and prices nothing.
        if (const auto e = failureOf([&] { getWarranty(); }))
            stepFailed(proc, QStringLiteral("The warranty plans could not be looked up"), *e);
    }
    if (text(QStringLiteral("Warranty Certificate")).trimmed().isEmpty())
        setValue(QStringLiteral("Warranty Certificate"), QStringLiteral("N/A"));
    pasteOpts();
    // Paste_Opts, DB_Save and Save_Addons in one write: the add-on marks are read
    // first, and a sale whose marks cannot be read is not stored.
    if (!readAddOnMarks())
        return false;
    const SaveResult r = dbSave();
    // A deleted or reloaded sale still lets the window close; only Failed and Discarded keep it
    // open.
    return r != SaveResult::Failed && r != SaveResult::Discarded;
}

SaleEditor::SaveResult SaleEditor::save()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Save_Sale"));
    if (m_id <= 0)
        return SaveResult::Unchanged;
    pasteOpts();
    // As on closing: a sale whose add-on marks cannot be read is not stored.
    if (!readAddOnMarks())
        return SaveResult::Failed;
    return dbSave();
}

QString SaleEditor::saveResultText() const
{
    // Saved and Unchanged both read "Saved"; any other outcome shows the status line
    // setSaveOutcome built.
    if (m_lastSave == SaveResult::Saved || m_lastSave == SaveResult::Unchanged)
        return QStringLiteral("Saved");
    return m_saveStatus;
}

QString SaleEditor::changedByAnotherCopy()
{
    return QStringLiteral("changed by another copy");
}

void SaleEditor::setSaveOutcome(SaveResult r, const QString& reason)
{
    m_lastSave = r;
    m_notSavedReason = reason;
    switch (r) {
    case SaveResult::Saved:
    case SaveResult::Unchanged: m_saveStatus.clear(); break;
    // Example: sale 42 deleted by another user gives "Sale 42 not saved: deleted by another copy".
    case SaveResult::Reloaded: m_saveStatus = QStringLiteral("Sale %1 reloaded: %2").arg(m_id).arg(reason); break;
    case SaveResult::Failed:
    case SaveResult::Deleted:
    case SaveResult::Discarded: m_saveStatus = QStringLiteral("Sale %1 not saved: %2").arg(m_id).arg(reason); break;
    }
}

int SaleEditor::enterTarget(int position, int tab, const QString& orgType, bool yearKnown)
{
    // Trace: from 1 a Lender goes to 4 and an Auction to 3, and a Dealer moving to 3 goes to 4; 6
    // becomes 9 when the year is known. On tab 0 anything past 10 wraps to 0 and on tab 1 anything
    // past 13 to 11, so Enter at 10 on tab 0 goes to 0.
    int target = position + 1;
    if (target == 2 && orgType == QLatin1String("Lender"))
        target = 4;
    if (target == 2 && orgType == QLatin1String("Auction"))
        target = 3;
    if (target == 3 && orgType == QLatin1String("Dealer"))
        target = 4;
    if (target == 6 && yearKnown)
        target = 9;
    if (tab == 0 && target > 10)
        target = 0;
    if (tab == 1 && target > 13)
        target = 11;
    return target;
}

} // namespace vk::sales
