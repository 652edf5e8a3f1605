// The rating steps of the Sales Editor: the class, the plan list and the price,
// the state codes, the add-ons, the expiration and the factory disclaimer.
#include "SaleEditor.h"

#include "ListSort.h"
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/ProgramData.h"
#include "data/Schema.h"
#include "rules/ConditionRunner.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSqlField>
#include <algorithm>
#include <cmath>

namespace vk::sales {

namespace {

// The module names under which the Procedures below are traced: kModule for the screen's event and
// pricing steps, kInfo for the data steps.
const QString kModule = QStringLiteral("frmQuote_Edit1");
const QString kInfo = QStringLiteral("frmInfo");

// Builds the option field name from an add-on number padded to two digits: 3 gives "Opt03" and 12
// gives "Opt12". Every caller first keeps the number within 1 to 20.
QString optField(long long id)
{
    return QStringLiteral("Opt%1").arg(id, 2, 10, QLatin1Char('0'));
}

QVariant whole(double v)
{
    if (v == std::floor(v) && std::fabs(v) < 9e15)
        return static_cast<long long>(v);
    return v;
}

// True for an invalid or null variant. An empty string is neither, so it counts as a value.
bool isNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Names as a sentence lists them: "A", "A and B", "A, B and C".
QString spoken(const QStringList& names)
{
    // With no names, value(0) gives an empty string. With one name, that name is returned alone.
    if (names.size() <= 1)
        return names.value(0);
    // All names but the last are joined by commas and the last is added with " and ":
    // ["A","B","C"] gives "A, B" + " and C".
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

} // namespace

// Add-ons ------------------------------------------------------------------------------

void SaleEditor::storeAddOn(AddOnRow& row)
{
    // A rowid of 0 marks a row that was never stored. It is inserted and takes the new rowid, so
    // later calls update it instead. An update changes only the amount, cost, selected mark and NC
    // mark; the number, group and description stay as first inserted.
    if (row.rowid == 0) {
        db().exec(QStringLiteral("INSERT INTO [AddOns] ([ID], [DealID], [GroupID], [Description], [Amount], [Cost], "
                                 "[Selected], [NC]) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                  {row.id, m_id, row.groupId, row.description, row.amount, row.cost, row.selected, row.nc});
        // Keeping the rowid is what lets readAddOnMarks match a stored row with the one in memory.
        row.rowid = db().lastInsertId();
    } else {
        db().exec(QStringLiteral("UPDATE [AddOns] SET [Amount] = ?, [Cost] = ?, [Selected] = ?, [NC] = ? WHERE rowid = ?"),
                  {row.amount, row.cost, row.selected, row.nc, row.rowid});
    }
}

// Writes only in write-through mode and for a sale that already has a positive id. Otherwise the
// row stays in memory until storeRating stores every row at once.
void SaleEditor::writeAddOn(AddOnRow& row)
{
    if (!m_writeThrough || m_id <= 0)
        return;
    // Each row is written in its own transaction inside a Procedure run.
    Procedure proc(m_ctx.trace(), kInfo, QStringLiteral("Sub Save_AddOnRow"));
    proc.run([&] {
        Database::Transaction tx(db());
        storeAddOn(row);
        tx.commit();
    });
}

// Loads the add-on rows of the sale's current group and keeps them in line with the group's master
// list in the program database. The rows are cached in m_addOnRows, keyed by m_addOnGroup. They
// are re-read only when the group differs from the cached one, so marks changed in memory survive
// repeated calls. Returns the result of the Procedure run.
bool SaleEditor::getAddOns()
{
    Procedure proc(m_ctx.trace(), kInfo, QStringLiteral("Sub GetAddOns"), [&] {
        return TraceArgs()
            .add(u"DealID", m_id)
            .object(u"AOData", u"Data")
            .object(u"Grid", u"SSDBGrid")
            .add(u"GroupID", text(QStringLiteral("GroupID")))
            .text();
    });
    // The group is read once, before the run, and both the master query and the cached rows use
    // it.
    const long long group = static_cast<long long>(text::val(text(QStringLiteral("GroupID"))));
    return proc.run([&] {
        Database program(dbfile::path(m_ctx.dbFolder, DbFile::Program));
        const auto master = program.rows(
            QStringLiteral("SELECT [ID], [Description], [Amount], [Cost] FROM [AddOnMaster] WHERE [GroupID] = ? "
                           "ORDER BY [ID] Asc, rowid Asc"),
            {group});
        // The rows of this sale and group: those in memory when they are this
        // group's, otherwise as stored.
        if (m_addOnGroup != group) {
            // The rows are built in a local vector, so the cache and its group key are replaced
            // only after checkFetched has run on the query.
            std::vector<AddOnRow> rows;
            QSqlQuery q = db().exec(QStringLiteral("SELECT rowid, [ID], [Description], [Amount], [Cost], [Selected], [NC] "
                                                   "FROM [AddOns] WHERE [DealID] = ? AND [GroupID] = ? "
                                                   "ORDER BY [ID] Asc, rowid Asc"),
                                    {m_id, group});
            while (q.next()) {
                AddOnRow r;
                r.rowid = q.value(0).toLongLong();
                // ID, Selected and NC pass through text::str and text::val, so a number is reached
                // whatever type the column returns.
                r.id = static_cast<long long>(text::val(text::str(q.value(1))));
                r.groupId = group;
                r.description = text::str(q.value(2));
                r.amount = q.value(3);
                r.cost = q.value(4);
                r.selected = static_cast<int>(text::val(text::str(q.value(5))));
                r.nc = static_cast<int>(text::val(text::str(q.value(6))));
                rows.push_back(std::move(r));
            }
            // Rows cut short by a read error are not the sale's rows.
            listsort::checkFetched(q);
            m_addOnRows = std::move(rows);
            m_addOnGroup = group;
        }
        // A group with no rows for this sale gets one row for each master row, at master prices
        // and unselected. With write-through on, each is inserted as it is made. The return ends
        // the run.
        if (m_addOnRows.empty()) {
            for (const QSqlRecord& m : master) {
                AddOnRow r;
                r.id = static_cast<long long>(text::val(text::str(m.value(0))));
                r.groupId = group;
                r.description = text::str(m.value(1));
                r.amount = m.value(2);
                r.cost = m.value(3);
                writeAddOn(r);
                m_addOnRows.push_back(std::move(r));
            }
            return;
        }
        // Existing rows follow the master's prices by description.
        for (const QSqlRecord& m : master) {
            const QString description = text::str(m.value(1));
            for (AddOnRow& r : m_addOnRows) {
                if (r.description.compare(description, Qt::CaseInsensitive) != 0)
                    continue;
                r.amount = m.value(2);
                r.cost = m.value(3);
                writeAddOn(r);
                break;
            }
        }
    });
}

// Totals the sell amount, or the cost when cost is true, over the rows that are selected (any
// nonzero mark) and not NC. Example: rows of 100 (selected, NC 0), 50 (selected, NC -1) and 30
// (unselected) sell for 100.
Currency SaleEditor::addOnsSum(long long dealId, long long groupId, bool cost)
{
    Procedure proc(m_ctx.trace(), kInfo, cost ? QStringLiteral("Function AddOnsCost") : QStringLiteral("Function AddOnsSell"),
                   [&] { return TraceArgs().add(u"ID", dealId).add(u"GID", groupId).text(); });
    Currency total;
    // This sale's rows of its group as the editor holds them, others as stored.
    if (dealId == m_id && groupId == m_addOnGroup) {
        for (const AddOnRow& r : m_addOnRows)
            if (r.selected != 0 && r.nc == 0)
                total += Currency::fromVariant(cost ? r.cost : r.amount);
        return total;
    }
    proc.run([&] {
        // The column name is one of two fixed literals, so the %1 substitution never takes outside
        // text.
        total = Currency::fromVariant(db().scalar(QStringLiteral("SELECT Sum([%1]) FROM [AddOns] WHERE [DealID] = ? AND "
                                                                 "[NC] = 0 AND [Selected] <> 0 AND [GroupID] = ?")
                                                      .arg(cost ? QStringLiteral("Cost") : QStringLiteral("Amount")),
                                                  {dealId, groupId}));
    });
    return total;
}

Currency SaleEditor::addOnsSell(long long dealId, long long groupId)
{
    return addOnsSum(dealId, groupId, false);
}

Currency SaleEditor::addOnsCost(long long dealId, long long groupId)
{
    return addOnsSum(dealId, groupId, true);
}

// Clears the NC marks of the cached rows. With write-through, it also clears them in the database
// for all of the sale's rows in every group, not only the cached group. getWarranty calls it
// before the conditions run, so NC marks come only from the current run.
void SaleEditor::resetAddOnNC()
{
    Procedure proc(m_ctx.trace(), kInfo, QStringLiteral("Sub ResetAddOnNC"),
                   [&] { return TraceArgs().add(u"ID", m_id).text(); });
    for (AddOnRow& r : m_addOnRows)
        r.nc = 0;
    if (m_writeThrough && m_id > 0)
        proc.run([&] {
            Database::Transaction tx(db());
            db().exec(QStringLiteral("UPDATE [AddOns] SET [NC] = 0 WHERE [DealID] = ?"), {m_id});
            tx.commit();
        });
}

// Unselects every cached row, sets its option field to "0" when its number is 1 to 20, and empties
// Option_String. Each row is then written through.
void SaleEditor::clearAddOns()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Clear_AddOns"));
    setValue(QStringLiteral("Option_String"), QString(QLatin1String("")));
    for (AddOnRow& r : m_addOnRows) {
        r.selected = 0;
        if (r.id >= 1 && r.id <= 20)
            setValue(optField(r.id), QStringLiteral("0"));
        writeAddOn(r);
    }
}

// Rebuilds the option fields and Option_String from the cached rows. A selected row with a number
// from 1 to 20 sets its field to "-1" and an unselected one to "0".
void SaleEditor::pasteOpts()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Paste_Opts"));
    // Rows that could not be read say nothing about what was sold: the stored option
    // fields stay.
    if (m_addOnGroup < 0)
        return;
    QString options;
    // The option fields go by add-on number, so a gap in the numbers never marks an
    // add-on that was not sold; the option text lists the first twenty rows.
    for (size_t i = 0; i < m_addOnRows.size(); ++i) {
        const AddOnRow& r = m_addOnRows[i];
        // Numbers outside 1 to 20 have no option field and change none.
        if (r.id >= 1 && r.id <= 20)
            setValue(optField(r.id), r.selected != 0 ? QStringLiteral("-1") : QStringLiteral("0"));
        // Only the first twenty rows by position reach the text, each followed by " - ". Two
        // selected rows give "Tires - Dent - ", with the trailing separator kept.
        if (i < 20 && r.selected != 0)
            options += r.description + QStringLiteral(" - ");
    }
    setValue(QStringLiteral("Option_String"), options);
    if (m_warrantiesShowing)
        setPlanField(QStringLiteral("Warranty Desc"), warrantyDesc());
}

// An unsaved sale (id 0 or below) has nothing to store and reports Unchanged. When the marks
// cannot be read the save fails. Only in write-through mode does it go on to the full dbSave.
SaleEditor::SaveResult SaleEditor::saveAddons()
{
    if (m_id <= 0)
        return SaveResult::Unchanged;
    if (!readAddOnMarks())
        return SaveResult::Failed;
    return m_writeThrough ? dbSave() : SaveResult::Unchanged;
}

// Copies the add-on marks into the Opt01 to Opt20 fields. Every stored row of the sale is read,
// across all groups and in rowid order. A cached row with the same rowid gives its in-memory mark
// instead of the stored one. When two rows share a number, the later one in rowid order sets the
// field last and wins.
bool SaleEditor::readAddOnMarks()
{
    Procedure proc(m_ctx.trace(), kInfo, QStringLiteral("Sub Save_Addons"),
                   [&] { return TraceArgs().add(u"ID", m_id).object(u"DealData", u"Data").text(); });
    // The marks are gathered first and applied only after the whole read has succeeded.
    std::vector<std::pair<long long, int>> marks;
    const bool read = proc.run([&] {
        QSqlQuery q = db().exec(QStringLiteral("SELECT [ID], [Selected], [GroupID], rowid FROM [AddOns] WHERE [DealID] = ? "
                                               "ORDER BY rowid"),
                                {m_id});
        while (q.next()) {
            const long long id = static_cast<long long>(text::val(text::str(q.value(0))));
            if (id < 1 || id > 20)
                continue;
            int selected = static_cast<int>(text::val(text::str(q.value(1))));
            // This group's rows as the editor holds them.
            for (const AddOnRow& r : m_addOnRows)
                if (r.rowid == q.value(3).toLongLong())
                    selected = r.selected;
            marks.emplace_back(id, selected);
        }
        listsort::checkFetched(q);
    });
    if (!read) {
        // The marks could not be read: none is taken from a partial read, and the sale
        // is not stored as if they had been.
        setSaveOutcome(SaveResult::Failed, QStringLiteral("its add-on rows could not be read"));
        return false;
    }
    for (const auto& [id, selected] : marks)
        setValue(optField(id), QString::number(selected));
    // Without write-through, rows not yet stored (rowid 0) exist only in memory. Their marks are
    // applied after the stored ones, so they win for their numbers.
    if (!m_writeThrough) {
        for (const AddOnRow& r : m_addOnRows)
            if (r.rowid == 0 && r.id >= 1 && r.id <= 20)
                setValue(optField(r.id), QString::number(r.selected));
    }
    return true;
}

// Handles a tick in the add-on grid. It is ignored once the sale is reported or when the row is
// out of range. The mark is stored as -1 or 0 and written through before anything is priced.
void SaleEditor::addOnChanged(int row, bool selected)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub dbgAddOns_Change"));
    if (m_reported || row < 0 || row >= static_cast<int>(m_addOnRows.size()))
        return;
    AddOnRow& r = m_addOnRows[static_cast<size_t>(row)];
    r.selected = selected ? -1 : 0;
    writeAddOn(r);
    // setPrice re-prices with the new add-on totals, since the in-memory sum already holds the
    // changed mark.
    setPrice();
    // With a known base price, Sell becomes the base plus the selected add-ons: a base of 1000
    // with 150 of add-ons gives 1150.
    if (m_basePrice > Currency())
        setValue(QStringLiteral("Warranty Sell"),
                 (m_basePrice + addOnsSell(m_id, static_cast<long long>(text::val(text(QStringLiteral("GroupID"))))))
                     .toDouble());
    // The lookup and conditions run again, since they read the add-on marks. The option fields are
    // then rebuilt from the marks they leave.
    getWarranty();
    pasteOpts();
}

// Categories ------------------------------------------------------------------------------

bool SaleEditor::getCategories()
{
    // Keeps the group's category list in m_categories. applyManualClass uses it to tell whether
    // the current category is the first one.
    Procedure proc(m_ctx.trace(), kInfo, QStringLiteral("Sub GetCategories"));
    return proc.run([&] {
        Database program(dbfile::path(m_ctx.dbFolder, DbFile::Program));
        m_categories = rating::categories(program, text::val(text(QStringLiteral("GroupID"))));
    });
}

// Returns the group's first category. It is empty when the group has none or when the lookup fails
// inside the run.
QString SaleEditor::getFirstWarrantyCategory()
{
    Procedure proc(m_ctx.trace(), kInfo, QStringLiteral("Function Get_FirstWarrantyCategory"),
                   [&] { return TraceArgs().add(u"GroupID", text(QStringLiteral("GroupID"))).text(); });
    QString first;
    proc.run([&] {
        Database program(dbfile::path(m_ctx.dbFolder, DbFile::Program));
        first = rating::categories(program, text::val(text(QStringLiteral("GroupID")))).value(0);
    });
    return first;
}

// Changing the category unselects all add-ons before the new category is taken and the plans are
// looked up again. It does nothing once the sale is reported.
void SaleEditor::categoryClicked(const QString& textChosen)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub cboCat_Click"));
    if (m_reported)
        return;
    clearAddOns();
    m_categoryText = textChosen;
    getWarranty();
}

// Only sets GroupID. No lookup or pricing follows here.
void SaleEditor::groupClicked(long long groupId)
{
    if (m_reported)
        return;
    setValue(QStringLiteral("GroupID"), groupId);
}

// The class and the plans ----------------------------------------------------------------

QSqlRecord SaleEditor::currentRecord() const
{
    // Builds a record of the sale's fields from m_values, matched by index, so m_values must hold
    // at least one value per field.
    QSqlRecord r;
    for (int i = 0; i < m_fields.size(); ++i) {
        QSqlField f(m_fields[i]);
        QVariant v = m_values[static_cast<size_t>(i)];
        // A field that the Deal schema types as anything but Text or Memo, and that holds an empty
        // string, becomes null. A field the schema does not list keeps its empty string.
        if (v.typeId() == QMetaType::QString && v.toString().isEmpty()) {
            const FieldDef* def = schema::field(*schema::table(DbFile::Sales, u"Deal"), m_fields[i]);
            if (def && def->type != FieldType::Text && def->type != FieldType::Memo)
                v = QVariant();  // a blank number box reads as empty
        }
        f.setValue(v);
        r.append(f);
    }
    return r;
}

// Runs the whole rating lookup. It checks the vehicle inputs, resets the NC marks and looks up the
// class in the program database. It then runs the conditions, which may change the class and the
// add-on marks, and lists the plans for the class, category, odometer, group and age. The results
// go into m_plans, m_planCursor and m_factory, and the disclaimer is checked at the end. It does
// not price; setPrice does that.
void SaleEditor::getWarranty(bool conditionTrace)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub GetWarranty"));
    Prompter& ui = m_ctx.prompter();
    // 1. The category label takes the combo's text.
    setValue(QStringLiteral("Warranty Catagory"), m_categoryText);
    // 2. The vehicle data the lookup needs.
    m_missing.clear();
    m_noPlans.clear();
    // A Car_Drive of 2, a Car_CT of 3, a blank model and an odometer of 0 each count as not given.
    // m_missing names the first of these, in that order.
    if (static_cast<int>(text::val(text(QStringLiteral("Car_Drive")))) == 2)
        m_missing = QStringLiteral("drive");
    else if (static_cast<int>(text::val(text(QStringLiteral("Car_CT")))) == 3)
        m_missing = QStringLiteral("type");
    else if (m_modelText.trimmed().isEmpty())
        m_missing = QStringLiteral("model");
    else if (text::val(text(QStringLiteral("Car_Miles"))) == 0)
        m_missing = QStringLiteral("odometer");
    if (!m_missing.isEmpty()) {
        ui.beep();
        // Without a lookup there is nothing to price.
        clearLookup();
        // Every input the lookup lacks, not only the first.
        QStringList lacking;
        if (static_cast<int>(text::val(text(QStringLiteral("Car_Drive")))) == 2)
            lacking << QStringLiteral("Drive Type");
        if (static_cast<int>(text::val(text(QStringLiteral("Car_CT")))) == 3)
            lacking << QStringLiteral("Vehicle Type");
        if (m_modelText.trimmed().isEmpty())
            lacking << QStringLiteral("Model");
        if (text::val(text(QStringLiteral("Car_Miles"))) == 0)
            lacking << QStringLiteral("Odometer");
        m_noPlans = QStringLiteral("No plans listed: enter the vehicle's %1.").arg(spoken(lacking));
        return;
    }
    // The factory mark is reset before the lookup and set again, at the end, only from a listed
    // plan.
    m_factory = QStringLiteral("0");
    // The conditions print their trace only when asked to and in developer mode.
    const bool print = conditionTrace && m_ctx.developerMode();
    // The age is this year minus Car_Year. A blank year (0) gives the year number itself.
    const int age = m_ctx.clock().today().year() - static_cast<int>(text::val(text(QStringLiteral("Car_Year"))));
    // NC marks are cleared before the conditions, so only this run's conditions set them again.
    resetAddOnNC();
    const QString groupText = text(QStringLiteral("GroupID"));
    const double group = text::val(groupText);

    // A lookup that fails part way is reported and lists nothing, so no price is ever
    // worked out from a class that was not found.
    auto failed = [&](const Error& e) {
        proc.report(e);
        clearLookup();
        m_noPlans = QStringLiteral("No plans listed: the plans could not be looked up (%1).").arg(e.description());
        ui.message(QStringLiteral("The warranty plans could not be looked up:\r\n") + e.description() +
                       QStringLiteral("\r\n\r\nNo plan is listed or priced until the lookup works."),
                   QStringLiteral("Notice"), MsgIcon::Warning, MsgButtons::Ok);
    };
    rating::ClassResult found;
    try {
        Database program(dbfile::path(m_ctx.dbFolder, DbFile::Program));
        rating::ClassInput in;
        in.make = text(QStringLiteral("Car_Make"));
        in.model = m_modelText;
        in.category = text(QStringLiteral("Warranty Catagory"));
        in.drive = static_cast<int>(text::val(text(QStringLiteral("Car_Drive"))));
        in.type = static_cast<int>(text::val(text(QStringLiteral("Car_CT"))));
        in.turbo = text::val(text(QStringLiteral("Car_Turbo"))) != 0;
        in.diesel = text::val(text(QStringLiteral("Car_Diesel"))) != 0;
        in.group = group;
        found = rating::lookupClass(program, in);
    } catch (const Error& e) {
        failed(e);
        return;
    }

    // The conditions read the sale as it is on the screen; their add-on marks land in
    // the sale's rows of the group.
    QString vClass = found.vClass;
    QString groupArg = groupText;
    std::vector<rules::ConditionRunner::AddOnMark> marks;
    std::vector<AddOnRow*> marked;
    for (AddOnRow& r : m_addOnRows) {
        marks.push_back({static_cast<double>(r.id), r.selected, r.nc});
        marked.push_back(&r);
    }
    rules::ConditionRunner::Outcome outcome;
    try {
        // The conditions get the sale as on the screen and the class found. vClass is what is
        // stored below, after they have run.
        outcome = rules::ConditionRunner(m_ctx).checkConditions(vClass, groupArg, currentRecord(), marks, print);
    } catch (const Error& e) {
        // Without its conditions the class and the plans could be wrong.
        failed(e);
        return;
    }
    // Only rows whose marks the conditions changed are written back.
    for (size_t i = 0; i < marks.size(); ++i) {
        AddOnRow& r = *marked[i];
        if (r.selected != marks[i].selected || r.nc != marks[i].nc) {
            r.selected = marks[i].selected;
            r.nc = marks[i].nc;
            writeAddOn(r);
        }
    }
    m_classChanges = outcome.count;
    // The class trace is the lookup's trace followed by the number of condition changes, so 2
    // changes append "2".
    m_classTrace = found.trace + QString::number(outcome.count);

    // A class entered by hand wins.
    const bool manual = text::val(text(QStringLiteral("Car_Class"))) > 0 &&
                        text(QStringLiteral("ClassOverride")) != QLatin1String("0") &&
                        !text(QStringLiteral("ClassOverride")).isEmpty();
    if (!manual)
        setValue(QStringLiteral("Car_Class"), vClass);

    rating::PlanList list;
    try {
        Database program(dbfile::path(m_ctx.dbFolder, DbFile::Program));
        rating::PlanQuery q;
        // The plans are listed for Car_Class, which may be the manual class rather than the one
        // just found.
        q.vClass = text(QStringLiteral("Car_Class"));
        q.category = m_categoryText;
        q.odometer = text::val(text(QStringLiteral("Car_Miles")));
        q.group = group;
        q.age = age;
        list = rating::plans(program, q);
        if (list.rows.empty()) {
            // Only the text in the grid's place: a reason that cannot be read leaves
            // the plain one, and the failure goes to the error trace.
            try {
                m_noPlans = explainNoPlans(program, q);
            } catch (const Error& e) {
                proc.report(e);
                m_noPlans = QStringLiteral("No plans listed for this vehicle.");
            }
        }
    } catch (const Error& e) {
        failed(e);
        chkDisclaimer();
        return;
    }
    // From here the lookup counts as run and setPrice may price. The plan list, its SQL and its
    // caption all come from this one lookup.
    m_lookupRan = true;
    m_plans = std::move(list.rows);
    m_planSelect = list.select;
    m_planCaption = QStringLiteral("Available Plans (%1)").arg(m_plans.size());
    // The cursor starts on the first plan. It moves only when Warranty ID names another listed
    // plan; if that id is not listed, the cursor stays on the first. If the id appears twice, the
    // later row is chosen.
    m_planCursor = m_plans.empty() ? -1 : 0;
    if (!m_plans.empty()) {
        const double planId = text::val(text(QStringLiteral("Warranty ID")));
        if (planId > 0 && planId != text::val(text::str(m_plans[0].planId)))
            for (size_t i = 0; i < m_plans.size(); ++i)
                if (text::val(text::str(m_plans[i].planId)) == planId)
                    m_planCursor = static_cast<int>(i);
        // text::number(text::val(...)) turns the plan's factory value into a number string, so
        // m_factory compares the same way everywhere.
        m_factory = text::number(text::val(text::str(m_plans[static_cast<size_t>(m_planCursor)].factory)));
    }
    chkDisclaimer();
}

// Works out why the plan list is empty. A sale with no group is answered without a query, and its
// wording depends on whether the group choice is visible. Otherwise rating::whyNoPlans gives the
// reason.
QString SaleEditor::explainNoPlans(Database& program, const rating::PlanQuery& q)
{
    using Why = rating::NoPlans::Why;
    // Plans belong to a warranty group: a sale without one finds none.
    if (static_cast<long long>(q.group) == 0)
        return m_groupsVisible ? QStringLiteral("No plans listed: choose the sale's warranty group under \"Use This "
                                                "Warranty Group\".")
                               : QStringLiteral("No plans listed: the sale has no warranty group; choose the "
                                                "\"Default Warranty Group\" in the Default Settings.");
    const rating::NoPlans n = rating::whyNoPlans(program, q);
    const QLocale english(QLocale::English);
    const int thisYear = m_ctx.clock().today().year();
    switch (n.why) {
    // None yields an empty string, which leaves no reason text in the grid's place.
    case Why::None: return {};
    case Why::NoClass: {
        const int type = static_cast<int>(text::val(text(QStringLiteral("Car_CT"))));
        const int drive = static_cast<int>(text::val(text(QStringLiteral("Car_Drive"))));
        const QString vehicle = (text(QStringLiteral("Car_Make")).trimmed() + QLatin1Char(' ') + m_modelText.trimmed())
                                    .trimmed();
        return QStringLiteral("No plans listed: no vehicle class was found for %1 (%2, %3); the class can be entered "
                              "by hand.")
            .arg(vehicle, vehicleTypes().value(type), driveTypes().value(drive));
    }
    case Why::NoPlansForClass:
        return QStringLiteral("No plans listed: the warranty group has no plans for class %1.").arg(q.vClass);
    case Why::TooOld: {
        // The oldest model year taken is this year minus the largest year limit, so a limit of 15
        // gives the year 15 years back.
        const int oldest = thisYear - n.largestYearLimit;
        // A Car_Year of 0 or below counts as not entered and gets the prompt to enter the year.
        if (text::val(text(QStringLiteral("Car_Year"))) <= 0)
            return QStringLiteral("No plans listed: enter the vehicle's Year; the warranty group takes model years "
                                  "from %1 on.")
                .arg(oldest);
        return QStringLiteral("No plans listed: a %1 vehicle is older than the warranty group's model-year limit; "
                              "the oldest model year it takes is %2.")
            .arg(text(QStringLiteral("Car_Year")))
            .arg(oldest);
    }
    case Why::OdometerAbove:
        // The English locale adds digit grouping, so 125000 reads "125,000".
        return QStringLiteral("No plans listed: the odometer (%1 miles) is above every plan's limit; the highest is %2 "
                              "miles.")
            .arg(english.toString(static_cast<qlonglong>(q.odometer)),
                 english.toString(static_cast<qlonglong>(n.highestMiles)));
    case Why::OdometerOutside:
        return QStringLiteral("No plans listed: no plan covers an odometer of %1 miles.")
            .arg(english.toString(static_cast<qlonglong>(q.odometer)));
    case Why::Category:
        // The other categories are listed as a sentence, such as "Gold and Silver".
        return QStringLiteral("No plans listed in the category %1; this vehicle has plans in %2.")
            .arg(q.category, spoken(n.categories));
    case Why::Unknown: break;
    }
    return QStringLiteral("No plans listed for this vehicle.");
}

// Drops every result of a lookup, so setPrice prices nothing until the next lookup succeeds.
// m_factory is not changed here.
void SaleEditor::clearLookup()
{
    m_noPlans.clear();
    m_lookupRan = false;
    m_plans.clear();
    m_planCursor = -1;
    m_planCaption.clear();
    m_planSelect.clear();
    m_classTrace.clear();
    m_classChanges = 0;
}

// Moves the cursor to the clicked plan. The disclaimer is re-checked only when the factory mark
// changes. Then the plan is priced. It does nothing once the sale is reported or for a row out of
// range.
void SaleEditor::planClicked(int row)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub dbgPlans_Click"));
    if (m_reported || row < 0 || row >= static_cast<int>(m_plans.size()))
        return;
    m_planCursor = row;
    const QString before = m_factory;
    m_factory = text::number(text::val(text::str(m_plans[static_cast<size_t>(row)].factory)));
    if (m_factory != before)
        chkDisclaimer();
    setPrice();
}

// Puts the cursor on the first plan with the given id and takes its factory mark. It neither
// prices nor checks the disclaimer. When no plan matches it returns false and leaves both as they
// were.
bool SaleEditor::movePlanCursor(double planId)
{
    for (size_t i = 0; i < m_plans.size(); ++i)
        if (text::val(text::str(m_plans[i].planId)) == planId) {
            m_planCursor = static_cast<int>(i);
            m_factory = text::number(text::val(text::str(m_plans[i].factory)));
            return true;
        }
    return false;
}

void SaleEditor::setPlanField(const QString& field, const QVariant& v)
{
    // A value the plan row does not hold leaves the field as it was.
    if (isNull(v))
        return;
    setValue(field, v);
}

// Copies the cursor's plan into the sale's fields, sets the state codes, works out the cost and
// the price, then the expiration. It needs a lookup that listed plans and a cursor on one of them.
void SaleEditor::setPrice()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Set_Price"));
    // No lookup, no plans: nothing is priced.
    if (!m_lookupRan || m_plans.empty() || m_planCursor < 0)
        return;
    const rating::PlanRow& p = m_plans[static_cast<size_t>(m_planCursor)];
    if (m_warrantiesShowing)
        setPlanField(QStringLiteral("Warranty Desc"), warrantyDesc());
    setPlanField(QStringLiteral("Warranty ID"), p.planId);
    setPlanField(QStringLiteral("Warranty Plan"), p.menuCaption);
    setPlanField(QStringLiteral("Warranty Term"), p.progMos);
    // A deductible the plan does not hold leaves the field as it was. Otherwise a whole amount is
    // stored without its fraction: 100.0 becomes 100.
    setPlanField(QStringLiteral("Warranty Deductible"), isNull(p.deductibleRaw) ? QVariant() : whole(p.deductible.toDouble()));
    setPlanField(QStringLiteral("Warranty Miles"), p.progMiles);
    setPlanField(QStringLiteral("Warranty Catagory"), p.cat);
    setPlanField(QStringLiteral("ClassListCode"), p.classListCode);
    setPlanField(QStringLiteral("ActualRCC"), p.actualRcc);
    // A null or empty plan code becomes "0", and that is what is stored and passed to setMatrix.
    const QString code = isNull(p.code) || p.code.toString().isEmpty() ? QStringLiteral("0") : p.code.toString();
    // The state codes follow the plan being priced; a failure keeps the codes and is
    // reported.
    try {
        setMatrix(code);
    } catch (const Error& e) {
        proc.report(e);
    }
    setValue(QStringLiteral("Warranty PlanCode"), code);

    // The add-on totals use the cached rows when the sale and group match, so unsaved marks count.
    const long long group = static_cast<long long>(text::val(text(QStringLiteral("GroupID"))));
    const Currency addOnSell = addOnsSell(m_id, group);
    const Currency cost = addOnsCost(m_id, group) + p.cost;
    // The price is the add-on sell plus the plan's retail when the term is positive, and zero
    // otherwise. A positive markup replaces it with the cost plus the markup. Example: a retail of
    // 900 and 150 of add-ons give 1050; a plan cost of 500 and 80 of add-on cost give a cost of
    // 580; a markup of 300 then makes the price 880.
    Currency price = text::val(text(QStringLiteral("Warranty Term"))) > 0 ? addOnSell + p.retail : Currency();
    const double profit = text::val(m_markup);
    if (profit > 0)
        price = cost + Currency::fromDouble(profit);
    setValue(QStringLiteral("Warranty Cost"), cost.toDouble());
    const QString planId = text(QStringLiteral("Warranty ID"));
    // Sell and the base price are taken only when m_pricedPlanId is already set and names a
    // different plan. An empty m_pricedPlanId, or the same plan, leaves both as they were.
    if (!m_pricedPlanId.isEmpty() && m_pricedPlanId != planId) {
        m_pricedPlanId = planId;
        setValue(QStringLiteral("Warranty Sell"), price.toDouble());
        // The base price excludes the add-ons, as in 1050 - 150 = 900, so addOnChanged can add the
        // new add-on total to it.
        m_basePrice = price - addOnsSell(m_id, group);
        const QString before = m_factory;
        m_factory = text::number(text::val(text::str(p.factory)));
        if (m_factory != before)
            chkDisclaimer();
    }
    // The expiration follows the priced plan's term and factory mark.
    getExpiration();
    if (m_warrantiesShowing)
        setPlanField(QStringLiteral("Warranty Desc"), warrantyDesc());
}

// Fills the state codes from the state matrix for the sale's group, plan type and buyer's state. A
// plan code starting with '4' gives plan type 1 and any other code gives 0. With no buyer the
// state is empty.
void SaleEditor::setMatrix(const QString& planCode)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub SetMatrix"));
    const int planType = planCode.startsWith(QLatin1Char('4')) ? 1 : 0;
    QString state;
    const long long buyer = personId(PeopleIndex::Buyer);
    if (buyer != 0)
        state = text::str(db().scalar(QStringLiteral("SELECT [State] FROM [Customers] WHERE [ID] = ?"), {buyer}));
    Database matrix(dbfile::path(m_ctx.dbFolder, DbFile::StateMatrix));
    const auto rows = matrix.rows(QStringLiteral("SELECT [CertCode], [ACIN], [INS], [Cont-Version], [CIN] FROM [States] "
                                                 "WHERE [GroupID] = ? AND [PlanType] = ? AND [State] = ? ORDER BY rowid "
                                                 "LIMIT 1"),
                                  {whole(text::val(text(QStringLiteral("GroupID")))), planType, state});
    // Without a matching row the codes stay as they were. Of several matches only the first by
    // rowid is used, and null columns leave their fields.
    if (rows.empty())
        return;
    const char* fields[] = {"CertCode", "ACIN", "INS", "Cont-Version", "CIN"};
    for (int i = 0; i < 5; ++i)
        setPlanField(QLatin1String(fields[i]), rows[0].value(i));
}

// Builds the two-line text for the priced plan: the category, plan, deductible, code and class on
// the first line; the dates, sell price, optional cost and add-ons on the second. With the cursor
// off the list it returns description() instead.
QString SaleEditor::warrantyDesc()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Function WarrantyDesc"));
    if (m_planCursor < 0 || m_planCursor >= static_cast<int>(m_plans.size()))
        return description();
    const rating::PlanRow& p = m_plans[static_cast<size_t>(m_planCursor)];
    QString line1 = text::str(p.cat) + QStringLiteral(" - ") + text::str(p.menuCaption) + QStringLiteral(" - $") +
                    p.deductible.toString() + QStringLiteral(".00 Deductible - Plan Code: ") + text::str(p.code) +
                    QStringLiteral(" - Class: ") + text(QStringLiteral("Car_Class"));
    // "(M)" marks a class entered by hand, which applyManualClass records as a ClassOverride of
    // -1.
    if (text::val(text(QStringLiteral("ClassOverride"))) == -1)
        line1 += QStringLiteral("(M)");
    QString line2 = QStringLiteral("Effective: ") + saleDate().toString(QStringLiteral("MM/dd/yyyy")) +
                    QStringLiteral(" - Expires: ") + text(QStringLiteral("Warranty Expiration")) +
                    QStringLiteral(" - Sell: ") + text(QStringLiteral("Warranty Sell"));
    if (m_showCost)
        line2 += QStringLiteral(" - Cost: ") + text(QStringLiteral("Warranty Cost"));
    const QString options = text(QStringLiteral("Option_String"));
    if (!options.isEmpty())
        line2 += QStringLiteral(" - Add On's: ") + options;
    return line1 + QStringLiteral("\r\n") + line2;
}

// The class by hand and the models ----------------------------------------------------------

void SaleEditor::manualClassChange()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub labWClass_MouseDown"));
    if (m_reported)
        return;
    const QString answer = m_ctx.prompter().inputBox(
        QStringLiteral("In the event that Velkora cannot determine the vehicle class, this utility gives you the ability "
                       "to enter it manually.\r\rEnter Vehicle Class Below (enter zero to reset):"),
        QStringLiteral("Manual Class Change"), text(QStringLiteral("Car_Class")));
    applyManualClass(answer);
}

// A blank answer only clears the override, with no new lookup. A number is stored as the class,
// and a ClassOverride of -1 keeps it; 0 resets the override, so the lookup sets the class again.
void SaleEditor::applyManualClass(const QString& answer)
{
    if (!answer.trimmed().isEmpty()) {
        const double v = text::val(answer);
        setValue(QStringLiteral("Car_Class"), text::number(v));
        setValue(QStringLiteral("ClassOverride"), v == 0 ? 0 : -1);
        getWarranty();
    } else {
        setValue(QStringLiteral("ClassOverride"), 0);
    }
    // The notice shows when no plan is listed and the current category is not the first in
    // m_categories, which includes a category not in the list at all.
    if (m_plans.empty() && m_categories.indexOf(m_categoryText) != 0)
        m_ctx.prompter().message(QStringLiteral("There currently may not be any warranty plans available for this "
                                                "vehicle!  Please contact your warranty administrator for verification!"),
                                 QStringLiteral("Notice"), MsgIcon::Information, MsgButtons::Ok);
}

// Lists the models for the make, vehicle type and drive. It is empty when the lookup fails inside
// the run.
QStringList SaleEditor::modelList()
{
    Procedure proc(m_ctx.trace(), kInfo, QStringLiteral("Sub Get_Models"));
    QStringList out;
    proc.run([&] {
        Database program(dbfile::path(m_ctx.dbFolder, DbFile::Program));
        out = rating::models(program, text(QStringLiteral("Car_Make")),
                             static_cast<int>(text::val(text(QStringLiteral("Car_CT")))),
                             static_cast<int>(text::val(text(QStringLiteral("Car_Drive")))));
    });
    return out;
}

// With a non-empty list it returns nothing. With an empty one it names the input that blocks the
// list, checking the type before the drive, and beeps.
QString SaleEditor::modelFocused(bool listEmpty)
{
    if (!listEmpty)
        return {};
    QString elsewhere;
    if (static_cast<int>(text::val(text(QStringLiteral("Car_CT")))) == 3)
        elsewhere = QStringLiteral("type");
    else if (static_cast<int>(text::val(text(QStringLiteral("Car_Drive")))) == 2)
        elsewhere = QStringLiteral("drive");
    if (!elsewhere.isEmpty())
        m_ctx.prompter().beep();
    return elsewhere;
}

void SaleEditor::modelLeft(const QString& shown)
{
    const QString decoded = text(QStringLiteral("Vin_Model"));
    // "OTHER", in any case, takes the model decoded from the VIN when there is one. Any other
    // choice, or no decoded model, takes the shown text.
    if (shown.toUpper() == QLatin1String("OTHER") && !decoded.trimmed().isEmpty())
        setModelText(decoded);
    else
        setModelText(shown);
    // txtMO takes the model, so that every save, print and condition reads it.
    if (!m_reported)
        setValue(QStringLiteral("Car_Model"), m_modelText);
}

// Picks the list entry that matches the decoded model, comparing trimmed and upper-cased text.
// Exactly one equal entry wins. With none equal, exactly one entry that appears in the model as a
// whole word wins. Example: "ALPHA LX 4D" against the entries "ALPHA" and "LX" finds two words and
// gives no match.
QString SaleEditor::matchingModel(const QStringList& list, const QString& decoded)
{
    const QString model = decoded.trimmed().toUpper();
    // An empty decoded model or "N/A" never matches.
    if (model.isEmpty() || model == QLatin1String("N/A"))
        return {};
    QStringList equal;
    QStringList words;
    for (const QString& entry : list) {
        const QString e = entry.trimmed().toUpper();
        if (e.isEmpty() || e == QLatin1String("OTHER"))
            continue;
        if (e == model) {
            equal << entry;
            continue;
        }
        // The entry is escaped and must be bounded by the text's ends or by characters other than
        // A to Z and 0 to 9, so "LX" does not match inside "ALXE".
        const QRegularExpression word(QStringLiteral("(^|[^A-Z0-9])") + QRegularExpression::escape(e) +
                                      QStringLiteral("($|[^A-Z0-9])"));
        if (word.match(model).hasMatch())
            words << entry;
    }
    if (equal.size() == 1)
        return equal.front();
    if (equal.isEmpty() && words.size() == 1)
        return words.front();
    return {};
}

// Returns the index of the one vehicle type in use whose name appears as a whole word in the
// decoded type. It returns -1 when none or more than one matches. The last entry of vehicleTypes()
// is never tried.
int SaleEditor::matchingVehicleType(const QString& decoded, const QList<int>& typesInUse)
{
    const QString type = decoded.trimmed().toUpper();
    int found = -1;
    for (int index = 0; index < vehicleTypes().size() - 1; ++index) {
        if (!typesInUse.contains(index))
            continue;
        const QRegularExpression word(QStringLiteral("(^|[^A-Z0-9])") + vehicleTypes()[index] +
                                      QStringLiteral("($|[^A-Z0-9])"));
        if (!word.match(type).hasMatch())
            continue;
        if (found >= 0)
            return -1;
        found = index;
    }
    return found;
}

// Shows the class trace that getWarranty kept, only in developer mode.
void SaleEditor::showClassTrace()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub fra1_Click"));
    if (m_ctx.developerMode())
        m_ctx.prompter().message(m_classTrace, QStringLiteral("Class Selection"), MsgIcon::None, MsgButtons::Ok);
}

// Expiration and the disclaimer -------------------------------------------------------------

void SaleEditor::getExpiration()
{
    Procedure proc(m_ctx.trace(), kInfo, QStringLiteral("Sub GetExpiration"));
    QDate sale = text::toDate(value(QStringLiteral("Warranty Start")));
    if (!sale.isValid()) {
        sale = m_ctx.clock().today();
        setSaleDate(sale);
    }
    double term = text::val(text(QStringLiteral("Warranty Term")));
    bool factory = text::val(m_factory) != 0;
    // The priced plan's term and mark.
    if (m_lookupRan && m_planCursor >= 0 && m_planCursor < static_cast<int>(m_plans.size()) &&
        text(QStringLiteral("Warranty ID")) == text::number(text::val(text::str(m_plans[static_cast<size_t>(m_planCursor)].planId)))) {
        const rating::PlanRow& p = m_plans[static_cast<size_t>(m_planCursor)];
        // A plan without a term keeps the Warranty Term field's value.
        if (!isNull(p.progMos))
            term = text::val(text::str(p.progMos));
        factory = text::val(text::str(p.factory)) != 0;
    }
    // The model-year flag moves the start of a factory plan: without it the expiration
    // cannot be worked out, and the one the sale has stays.
    bool modelYear = false;
    try {
        modelYear = ProgramData(m_ctx).hideIcon(QStringLiteral("Icon6"));
    } catch (const Error& e) {
        stepFailed(proc, QStringLiteral("The expiration could not be worked out"), e);
        return;
    }
    const QDate exp = rating::expiration(sale, term, factory, modelYear, text::val(text(QStringLiteral("Car_Year"))));
    setValue(QStringLiteral("Warranty Expiration"), text::dbDate(exp));
    if (m_warrantiesShowing && m_planCursor >= 0)
        setPlanField(QStringLiteral("Warranty Desc"), warrantyDesc());
}

// Expired when the expiration falls on or before the sale date. No valid expiration never counts
// as expired.
bool SaleEditor::checkExpired() const
{
    const QDate exp = text::toDate(value(QStringLiteral("Warranty Expiration")));
    const QDate sale = saleDate();
    return exp.isValid() && exp <= sale;
}

// Sets the disclaimer and the notice request from the factory mark. With no mark the disclaimer is
// only cleared. When the text cannot be read it stays empty.
void SaleEditor::chkDisclaimer()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub ChkDisclaimer"));
    m_disclaimer.clear();
    if (text::val(m_factory) == 0)
        return;
    // Only the text the status panel shows: without it the panel stays empty.
    QString text;
    Procedure::ignoreErrors([&] { text = ProgramData(m_ctx).factoryDisclaimer(); });
    // The panel text is kept only when the Flasher setting is 0. A OneTimeMessages setting of 0
    // asks for the notice as well.
    if (m_ctx.settings().readInt(QStringLiteral("Settings"), QStringLiteral("Flasher")) == 0)
        m_disclaimer = text;
    if (m_ctx.settings().readInt(QStringLiteral("Settings"), QStringLiteral("OneTimeMessages")) == 0)
        m_noticeRequested = true;
}

// Hands out a pending notice request once and clears it, so the notice is shown once per request.
bool SaleEditor::takeNoticeRequest()
{
    const bool r = m_noticeRequested;
    m_noticeRequested = false;
    return r;
}

// A quote's store ------------------------------------------------------------------------------

bool SaleEditor::storeRating(const QStringList& fields)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Store_Rating"));
    return proc.run([&] {
        Database::Transaction tx(db());
        QStringList sets;
        QVariantList params;
        for (const QString& f : fields) {
            if (!hasField(f))
                continue;
            // Field names are bracket-quoted in the SET list, and each value is passed as a
            // parameter in the same order, with the sale's id last.
            sets << QLatin1Char('[') + f + QStringLiteral("] = ?");
            params << value(f);
        }
        params << m_id;
        db().exec(QStringLiteral("UPDATE [Deal] SET %1 WHERE [ID] = ?").arg(sets.join(QStringLiteral(", "))), params);
        for (AddOnRow& r : m_addOnRows)
            storeAddOn(r);
        // Without write-through, resetAddOnNC cleared NC only in memory. After a lookup, the NC
        // marks of the sale's other groups are cleared here as it would have done.
        if (!m_writeThrough && m_lookupRan)
            db().exec(QStringLiteral("UPDATE [AddOns] SET [NC] = 0 WHERE [DealID] = ? AND [GroupID] <> ?"),
                      {m_id, m_addOnGroup});
        tx.commit();
    });
}

} // namespace vk::sales
