/*
 * Backs the warranty conditions editor over the Conditions table of the program database.
 * setFilters loads the shown rows into m_rows, filtered by m_showGroup and ordered by m_order, and
 * picks the current row again by rowid. loadEdit copies the current row into m_edit, where edits
 * wait until store() writes them back. Most actions call store() first and setFilters() after,
 * because setFilters rebuilds m_rows and loadEdit replaces m_edit, which would drop unsaved edits.
 * The Draft column is optional and is checked on each use; a changed formula the tester rejects is
 * stored as a draft, which the runner does not run.
 */
#include "ConditionsEditor.h"

#include "ConditionTester.h"
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/ProgramData.h"
#include "data/Schema.h"
#include "print/PrintReport.h"
#include "print/ReportRenderer.h"
#include "print/TemplateParser.h"
#include "sales/ListSort.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

#include <QFileInfo>
#include <algorithm>

namespace vk::rules {

namespace {
const QString kModule = QStringLiteral("frmConditions");
const QString kInfo = QStringLiteral("Info");
const QStringList kSortFields = {QStringLiteral("ID"), QStringLiteral("GroupID"), QStringLiteral("Priority"),
                                 QStringLiteral("Locked"), QStringLiteral("Condition")};

QStringList sorted(QStringList l)
{
    std::sort(l.begin(), l.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return l;
}

// For example, "IF [A] < 'X' THEN {Class} = 1" comes out with &lt; in place of < and
// &#123;Class&#125; in place of {Class}.
QString html(const QString& s)
{
    // Braces would read as placeholders of the template.
    return s.toHtmlEscaped().replace(QLatin1Char('{'), QStringLiteral("&#123;")).replace(QLatin1Char('}'),
                                                                                       QStringLiteral("&#125;"));
}
} // namespace

ConditionsEditor::ConditionsEditor(AppContext& ctx) : m_ctx(ctx), m_fields(dealFields(ctx)) {}

// Names come from the Deal table of the sales database when that file exists, and any error there
// is ignored. An empty result falls back to the Deal fields of the schema.
QStringList ConditionsEditor::dealFields(AppContext& ctx)
{
    QStringList names;
    Procedure::ignoreErrors([&] {
        const QString sales = dbfile::path(ctx.dbFolder, DbFile::Sales);
        if (QFileInfo::exists(sales)) {
            vk::Database db(sales);
            names = db.fieldNames(QStringLiteral("Deal"));
        }
    });
    if (names.isEmpty())
        for (const FieldDef& f : schema::table(DbFile::Sales, u"Deal")->fields)
            names << QLatin1String(f.name);
    return names;
}

QString ConditionsEditor::path() const
{
    return dbfile::path(m_ctx.dbFolder, DbFile::Program);
}

QStringList ConditionsEditor::fieldList() const
{
    return sorted(m_fields);
}

// Both lists are sorted case-insensitively for the pick lists; the shared lists keep their own
// order.
QStringList ConditionsEditor::functionList()
{
    return sorted(functions());
}

QStringList ConditionsEditor::operatorList()
{
    return sorted(operators());
}

QStringList ConditionsEditor::groups()
{
    QStringList out;
    for (const QVariant& g : ProgramData(m_ctx).groups())
        out << text::str(g);
    return out;
}

void ConditionsEditor::setShowGroup(const QString& group)
{
    store();
    m_showGroup = group.trimmed();
    setFilters();
}

bool ConditionsEditor::isDraft(const QString& formula) const
{
    return !testCondition(formula, m_fields).good;
}

void ConditionsEditor::setFilters()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Set_Filters"));
    // The current row is remembered by rowid because indexes change when the list is rebuilt. If
    // that row is gone, the first row becomes current, and with no rows none is.
    const long long keep = currentRow() ? currentRow()->rowid : -1;
    m_rows.clear();
    proc.run([&] {
        vk::Database db(path());
        m_hasDraft = db.fieldNames(QStringLiteral("Conditions")).contains(QLatin1String("Draft"));
        // When the table has no Draft column, the query selects 0 in its place, so column 7 always
        // exists and reads as not a draft.
        QString sql = QStringLiteral("SELECT rowid, [ID], [GroupID], [Priority], [Locked], [Condition], [Notes], ") +
                      (m_hasDraft ? QStringLiteral("[Draft]") : QStringLiteral("0")) +
                      QStringLiteral(" FROM [Conditions]");
        QVariantList params;
        if (!m_showGroup.isEmpty()) {
            sql += QStringLiteral(" WHERE [GroupID] = ?");
            params << text::val(m_showGroup);
        }
        // rowid is appended after either ordering, so rows with equal sort keys keep a steady
        // order.
        sql += m_order.isEmpty() ? QStringLiteral(" ORDER BY [GroupID] Asc, [Priority] Asc") : m_order;
        sql += QStringLiteral(", rowid");
        QSqlQuery q = db.exec(sql, params);
        while (q.next()) {
            ConditionRow r;
            r.rowid = q.value(0).toLongLong();
            r.id = static_cast<long long>(text::val(text::str(q.value(1))));
            r.groupId = text::val(text::str(q.value(2)));
            r.priority = text::val(text::str(q.value(3)));
            r.locked = text::val(text::str(q.value(4))) != 0;
            r.formula = text::str(q.value(5));
            r.notes = text::str(q.value(6));
            r.draft = text::val(text::str(q.value(7))) != 0;
            m_rows.push_back(std::move(r));
        }
    });
    m_current = -1;
    for (int i = 0; i < rowCount(); ++i)
        if (m_rows[static_cast<size_t>(i)].rowid == keep)
            m_current = i;
    if (m_current < 0 && !m_rows.empty())
        m_current = 0;
    loadEdit();
}

void ConditionsEditor::sortBy(int column)
{
    // Column indexes follow kSortFields: 0 is ID, 1 GroupID, 2 Priority, 3 Locked and 4 Condition.
    // Any other index is ignored.
    if (column < 0 || column >= kSortFields.size())
        return;
    store();
    m_order = listsort::recordSort(m_ctx, kSortFields[column], QStringLiteral("Conditions Order"));
    setFilters();
}

QString ConditionsEditor::caption() const
{
    return QStringLiteral("Warranty Conditions  [") + QString::number(rowCount()) + QStringLiteral("] Records");
}

int ConditionsEditor::indexOfId(long long id) const
{
    for (int i = 0; i < rowCount(); ++i)
        if (m_rows[static_cast<size_t>(i)].id == id)
            return i;
    return -1;
}

const ConditionRow* ConditionsEditor::currentRow() const
{
    return m_current >= 0 && m_current < rowCount() ? &m_rows[static_cast<size_t>(m_current)] : nullptr;
}

bool ConditionsEditor::editable() const
{
    // A locked condition can still be selected but not edited.
    return currentRow() && !m_edit.locked;
}

void ConditionsEditor::loadEdit()
{
    m_edit = {};
    if (const ConditionRow* r = currentRow())
        m_edit = {r->formula, r->notes, text::number(r->groupId), r->locked};
}

bool ConditionsEditor::setCurrent(int row)
{
    // Selecting the current row again stores nothing. Otherwise the row changes even when store()
    // fails; the result only reports whether the pending edit was saved. A bad index leaves no row
    // current.
    if (row == m_current)
        return true;
    const bool ok = store();
    m_current = row >= 0 && row < rowCount() ? row : -1;
    loadEdit();
    return ok;
}

bool ConditionsEditor::dirty() const
{
    const ConditionRow* r = currentRow();
    // GroupID is compared as a number, not as text.
    return r && (m_edit.formula != r->formula || m_edit.notes != r->notes ||
                 text::val(m_edit.groupId) != r->groupId || m_edit.locked != r->locked);
}

bool ConditionsEditor::store()
{
    if (!dirty())
        return true;
    // dirty() returns true only when there is a current row, so m_current is a valid index here.
    ConditionRow& r = m_rows[static_cast<size_t>(m_current)];
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Data1_Validate"),
                   [&] { return TraceArgs().add(u"ID", r.id).add(u"Condition", m_edit.formula).text(); });
    // A changed formula that the tester rejects is kept as a draft; one it passes is run
    // again. An unchanged formula keeps its state.
    const bool draft = m_edit.formula != r.formula ? isDraft(m_edit.formula) : r.draft;
    // The cached row is updated only after commit, inside the same run. If the write fails, the
    // edit stays dirty and is tried again by the next store().
    return proc.run([&] {
        vk::Database db(path());
        vk::Database::Transaction tx(db);
        db.exec(QStringLiteral("UPDATE [Conditions] SET [Condition] = ?, [Notes] = ?, [GroupID] = ?, [Locked] = ? "
                               "WHERE rowid = ?"),
                {m_edit.formula, m_edit.notes, text::val(m_edit.groupId), m_edit.locked ? -1 : 0, r.rowid});
        if (m_hasDraft)
            db.exec(QStringLiteral("UPDATE [Conditions] SET [Draft] = ? WHERE rowid = ?"), {draft ? -1 : 0, r.rowid});
        tx.commit();
        r.formula = m_edit.formula;
        r.notes = m_edit.notes;
        r.groupId = text::val(m_edit.groupId);
        r.locked = m_edit.locked;
        // Without a Draft column nothing is stored as a draft, so the cache does not mark one
        // either.
        r.draft = draft && m_hasDraft;
    });
}

void ConditionsEditor::undo()
{
    loadEdit();
}

QString ConditionsEditor::itemText(int list, const QString& item)
{
    // List 0 is the field list, and its names need brackets to read as field items. Operators and
    // functions are inserted as they are.
    return list == 0 ? QLatin1Char('[') + item + QLatin1Char(']') : item;
}

bool ConditionsEditor::insert(const QString& text, int caret, int& newCaret)
{
    // A trailing blank is added so that cutFormula sees the inserted word as an item of its own.
    return paste(text + QLatin1Char(' '), caret, newCaret);
}

bool ConditionsEditor::paste(const QString& text, int caret, int& newCaret)
{
    if (!editable()) {
        m_ctx.prompter().beep();
        return false;
    }
    // An out-of-range caret is clamped, so caret 99 on "IF " inserts at 3. The returned caret is
    // always the end of the whole formula, not the end of the inserted text.
    caret = std::clamp(caret, 0, static_cast<int>(m_edit.formula.size()));
    m_edit.formula.insert(caret, text);
    newCaret = static_cast<int>(m_edit.formula.size());
    return true;
}

double ConditionsEditor::newPriority(double groupId)
{
    Procedure proc(m_ctx.trace(), kInfo, QStringLiteral("Function NewPriority"),
                   [&] { return TraceArgs().add(u"GroupID", groupId).text(); });
    double out = 0;
    proc.run([&] {
        vk::Database db(path());
        const QVariant v = db.scalar(QStringLiteral("SELECT MAX([Priority]) FROM [Conditions] WHERE [GroupID] = ?"),
                                     {groupId});
        // The result is one above the group's highest priority, or 0 for a group with none;
        // priorities 0, 1 and 4 give 5.
        out = v.isValid() && !v.isNull() ? text::val(text::str(v)) + 1 : 0;
    });
    return out;
}

int ConditionsEditor::add()
{
    store();
    const QString def = currentRow() ? text::number(currentRow()->groupId) : QString();
    const QString answer =
        m_ctx.prompter().inputBox(QStringLiteral("Enter the GroupID#?"), QStringLiteral("GroupID# Required"), def);
    // A blank answer cancels without creating anything.
    if (answer.trimmed().isEmpty())
        return -1;
    const double group = text::val(answer);
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub mnuAdd_Click"),
                   [&] { return TraceArgs().add(u"GroupID", group).text(); });
    const double priority = newPriority(group);
    long long rowid = -1;
    proc.run([&] {
        vk::Database db(path());
        vk::Database::Transaction tx(db);
        const QVariant max = db.scalar(QStringLiteral("SELECT MAX([ID]) FROM [Conditions]"));
        // IDs run across all groups, one above the largest, and start at 1 in an empty table. The
        // priority comes from newPriority, which reads it before this transaction.
        const long long id = max.isValid() && !max.isNull() ? static_cast<long long>(text::val(text::str(max))) + 1 : 1;
        db.exec(QStringLiteral("INSERT INTO [Conditions] ([ID], [GroupID], [Priority], [Locked], [Condition]) "
                               "VALUES (?, ?, ?, 0, ' ')"),
                {id, group, priority});
        rowid = db.lastInsertId();
        // Blank, it is a draft until a formula the tester passes is stored.
        if (db.fieldNames(QStringLiteral("Conditions")).contains(QLatin1String("Draft")))
            db.exec(QStringLiteral("UPDATE [Conditions] SET [Draft] = -1 WHERE rowid = ?"), {rowid});
        tx.commit();
    });
    // rowid stays -1 when the insert fails.
    if (rowid < 0)
        return -1;
    // A new condition of another group than the one shown is shown with its group.
    if (!m_showGroup.isEmpty() && text::val(m_showGroup) != group)
        m_showGroup = text::number(group);
    // Cleared so that setFilters does not keep the old row. The loop below makes the new row
    // current, and -1 is returned when it is not shown.
    m_current = -1;
    setFilters();
    for (int i = 0; i < rowCount(); ++i)
        if (m_rows[static_cast<size_t>(i)].rowid == rowid)
            m_current = i;
    loadEdit();
    return m_current;
}

bool ConditionsEditor::remove()
{
    const ConditionRow* r = currentRow();
    if (!r) {
        m_ctx.prompter().beep();
        return false;
    }
    // Any answer but Yes cancels.
    if (m_ctx.prompter().message(QStringLiteral("Delete this record?"), QStringLiteral("Confirm Delete"),
                                 MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return false;
    const long long rowid = r->rowid;
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub mnuDelete_Click"),
                   [&] { return TraceArgs().add(u"ID", r->id).text(); });
    const bool ok = proc.run([&] {
        vk::Database db(path());
        vk::Database::Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM [Conditions] WHERE rowid = ?"), {rowid});
        tx.commit();
    });
    m_current = -1;
    setFilters();
    return ok;
}

void ConditionsEditor::lockUnlock(bool locked)
{
    store();
    Procedure proc(m_ctx.trace(), kInfo, QStringLiteral("Sub Lock_Unlock"),
                   [&] { return TraceArgs().add(u"Locked", locked).text(); });
    proc.run([&] {
        vk::Database db(path());
        vk::Database::Transaction tx(db);
        // There is no WHERE clause, so this locks or unlocks every condition in the table,
        // including groups that are not shown.
        db.exec(QStringLiteral("UPDATE [Conditions] SET [Locked] = ?"), {locked ? -1 : 0});
        tx.commit();
    });
    setFilters();
}

bool ConditionsEditor::test(int& caret)
{
    const ConditionRow* r = currentRow();
    const QString id = r ? QString::number(r->id) : QString();
    // The tester checks m_edit, the unsaved text, not the stored formula. With no current row, the
    // ID shown is empty.
    return showConditionTester(m_ctx, id, m_edit.formula, m_fields, caret);
}

bool ConditionsEditor::priorityChange(long long id, double groupId, double newP, double oldP)
{
    Procedure proc(m_ctx.trace(), kInfo, QStringLiteral("Sub PriorityChange"), [&] {
        return TraceArgs().add(u"ID", id).add(u"GroupID", groupId).add(u"NewPriority", newP).add(u"OldPriority", oldP).text();
    });
    Prompter& p = m_ctx.prompter();
    // A lower priority number runs earlier, so moveUp asks for priority - 1; a request below 0 is
    // refused.
    if (newP < 0) {
        p.beep();
        p.message(QStringLiteral("This condition is already at the lowest priority!"), QStringLiteral("Priority"),
                  MsgIcon::Information);
        return false;
    }
    bool changed = false;
    proc.run([&] {
        vk::Database db(path());
        vk::Database::Transaction tx(db);
        const QVariant top =
            db.scalar(QStringLiteral("SELECT MAX([Priority]) FROM [Conditions] WHERE [GroupID] = ?"), {groupId});
        // The request is refused when the group has no priorities or newP is above the highest.
        // Returning from the run skips the commit, so nothing changes.
        if (!top.isValid() || top.isNull() || newP > text::val(text::str(top))) {
            p.beep();
            p.message(QStringLiteral("This condition is already at the highest priority!"), QStringLiteral("Priority"),
                      MsgIcon::Information);
            return;
        }
        // The first condition holding the new number takes the old one: the two swap.
        const QVariant other = db.scalar(QStringLiteral("SELECT rowid FROM [Conditions] WHERE [GroupID] = ? AND "
                                                        "[Priority] = ? ORDER BY [Priority] Asc, rowid LIMIT 1"),
                                         {groupId, newP});
        // Example: A is at 2 and B at 3. Moving A down asks for 3, so B gets 2 and A gets 3. When
        // no row holds newP, only this condition moves.
        if (other.isValid())
            db.exec(QStringLiteral("UPDATE [Conditions] SET [Priority] = ? WHERE rowid = ?"), {oldP, other});
        // This row is matched by ID and group, not by rowid.
        db.exec(QStringLiteral("UPDATE [Conditions] SET [Priority] = ? WHERE [ID] = ? AND [GroupID] = ?"),
                {newP, id, groupId});
        tx.commit();
        changed = true;
    });
    return changed;
}

bool ConditionsEditor::moveUp()
{
    store();
    const ConditionRow* r = currentRow();
    if (!r) {
        m_ctx.prompter().beep();
        return false;
    }
    const ConditionRow c = *r;
    const bool ok = priorityChange(c.id, c.groupId, c.priority - 1, c.priority);
    setFilters();
    return ok;
}

bool ConditionsEditor::moveDown()
{
    store();
    const ConditionRow* r = currentRow();
    if (!r) {
        m_ctx.prompter().beep();
        return false;
    }
    const ConditionRow c = *r;
    const bool ok = priorityChange(c.id, c.groupId, c.priority + 1, c.priority);
    setFilters();
    return ok;
}

bool ConditionsEditor::renumber()
{
    // Renumbering needs a single group shown, because it numbers the shown rows in their shown
    // order.
    if (m_showGroup.isEmpty() || m_rows.empty())
        return false;
    store();
    const QString answer = m_ctx.prompter().inputBox(
        QStringLiteral("This utility will renumber the priorities in the current order as they appear below.\r\r"
                       "Enter the number that you wish the priorities to start with..."),
        QStringLiteral("Renumber Priorities"));
    if (answer.trimmed().isEmpty())
        return false;
    const long long start = static_cast<long long>(text::val(answer));
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Command15_Click"),
                   [&] { return TraceArgs().add(u"Start", start).text(); });
    const bool ok = proc.run([&] {
        vk::Database db(path());
        vk::Database::Transaction tx(db);
        QSqlQuery q = db.prepare(QStringLiteral("UPDATE [Conditions] SET [Priority] = ? WHERE rowid = ?"));
        // Numbers are consecutive from start, one per shown row: a start of 10 over three rows
        // gives 10, 11 and 12.
        long long n = start;
        for (const ConditionRow& r : m_rows)
            db.execPrepared(q, {n++, r.rowid});
        tx.commit();
    });
    setFilters();
    return ok;
}

int ConditionsEditor::find()
{
    const QString answer =
        m_ctx.prompter().inputBox(QStringLiteral("Enter search string..."), QStringLiteral("Find What"), m_remembered);
    if (answer.trimmed().isEmpty())
        return -1;
    // The answer is kept as the default for the next search even when nothing matches.
    m_remembered = answer;
    // The next condition after the current one, wrapping to the top.
    const int n = rowCount();
    for (int k = 1; k <= n; ++k) {
        // The search starts after the current row and wraps round, checking the current row last:
        // with 5 rows and row 3 current it tries 4, 0, 1, 2 and then 3. With no current row it
        // starts at 0. With no rows the loop does not run and there is only the beep.
        const int i = (std::max(m_current, -1) + k) % n;
        if (m_rows[static_cast<size_t>(i)].formula.contains(answer, Qt::CaseInsensitive)) {
            setCurrent(i);
            return i;
        }
    }
    m_ctx.prompter().beep();
    return -1;
}

ConditionsEditor::Browse ConditionsEditor::browse(const QString& field)
{
    Browse out;
    const TableDef* deal = schema::table(DbFile::Sales, u"Deal");
    const FieldDef* f = deal ? schema::field(*deal, field) : nullptr;
    // Only a field of Deal becomes part of the query.
    if (!f)
        return out;
    QString type;
    switch (f->type) {
    case FieldType::YesNo: type = QStringLiteral("Boolean"); break;
    case FieldType::Integer: type = QStringLiteral("Integer"); break;
    case FieldType::Long:
    case FieldType::Counter: type = QStringLiteral("Long"); break;
    case FieldType::Currency: type = QStringLiteral("Currency"); break;
    case FieldType::Date: type = QStringLiteral("Date"); break;
    case FieldType::Memo: type = QStringLiteral("Memo"); break;
    case FieldType::Text: type = QStringLiteral("Text"); break;
    default: type = QStringLiteral("Number"); break;
    }
    // The label reads like "Car_Make ... Text"; any type not listed above reads as Number.
    out.label = QLatin1String(f->name) + QStringLiteral(" ... ") + type;
    // Text and Memo values are put in quotes by browseInsertText when inserted.
    out.text = f->type == FieldType::Text || f->type == FieldType::Memo;
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Fill_Browser"),
                   [&] { return TraceArgs().add(u"Field", field).text(); });
    proc.run([&] {
        vk::Database db(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
        // The column name comes from the schema definition, not from the caller's string.
        const QString col = QLatin1Char('[') + QLatin1String(f->name) + QLatin1Char(']');
        QSqlQuery q = db.exec(QStringLiteral("SELECT DISTINCT ") + col + QStringLiteral(" FROM [Deal] WHERE ") + col +
                              QStringLiteral(" IS NOT NULL ORDER BY ") + col);
        while (q.next()) {
            const QString v = text::str(q.value(0));
            // Blank values are left out of the list.
            if (!v.trimmed().isEmpty())
                out.values << v;
        }
    });
    return out;
}

QString ConditionsEditor::browseInsertText(const QString& value, bool textField)
{
    // A text value TOYOTA gives 'TOYOTA' followed by a blank, and a number 500 gives 500 followed
    // by a blank.
    return textField ? QLatin1Char('\'') + value + QStringLiteral("' ") : value + QLatin1Char(' ');
}

QString ConditionsEditor::printTemplate() const
{
    QString t = QStringLiteral(
        "<!--page size=Letter orientation=portrait left=720 right=720 top=720 bottom=720-->\n"
        "<!--pageheader-->\n<p style=\"font-family: 'DejaVu Sans'; font-size: 9pt;\"><b>Conditions : Page {page}</b></p>\n"
        "<!--/pageheader-->\n"
        "<!--pagefooter-->\n<p style=\"font-family: 'DejaVu Sans'; font-size: 7pt;\">Printed "
        "{now:date:MM/dd/yyyy h:mm:ss AP}</p>\n<!--/pagefooter-->\n"
        "<html><body style=\"font-family: 'DejaVu Sans'; font-size: 8pt;\">\n"
        "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"3\" border=\"1\" style=\"border-collapse: collapse;\">\n"
        "<tr style=\"background-color: #e4e9f0;\"><td width=\"7%\"><b>ID</b></td><td width=\"9%\"><b>GroupID</b></td>"
        "<td width=\"9%\"><b>Priority</b></td><td width=\"8%\"><b>Locked</b></td><td><b>Condition</b></td></tr>\n");
    // Rows are printed from m_rows, so the printout follows the current filter and order, with
    // draft rows marked.
    for (const ConditionRow& r : m_rows) {
        t += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5%6</td></tr>\n")
                 .arg(QString::number(r.id), text::number(r.groupId), text::number(r.priority),
                      r.locked ? QStringLiteral("Yes") : QStringLiteral("No"), html(r.formula),
                      r.draft ? QStringLiteral(" <i>(draft)</i>") : QString());
    }
    t += QStringLiteral("</table>\n</body></html>\n");
    return t;
}

QString ConditionsEditor::print(const QString& pdfPath)
{
    // The pending edit is stored first so that the printout includes it.
    store();
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Command11_Click"));
    QString out;
    try {
        const print::ReportTemplate tpl = print::TemplateParser::parse(printTemplate());
        const print::ReportRows none;
        const QString target =
            pdfPath.isEmpty() ? print::printerPdfPath(m_ctx, QStringLiteral("Conditions.rpt")) : pdfPath;
        print::ReportRenderer(tpl, none, QStringLiteral("Conditions"), m_ctx.clock().now()).writePdf(target, tpl.page);
        // From the printer's PDF place on to the program's printer, when there is one.
        if (pdfPath.isEmpty() && print::printerHook() && !print::printerHook()(target, QStringLiteral("Conditions")))
            throw vk::Error(482, QStringLiteral("Printer error."), QStringLiteral("Print"));
        out = target;
    } catch (const vk::Error& e) {
        m_ctx.prompter().message(QStringLiteral("Error # %1 was generated by %2\r%3")
                                     .arg(e.number())
                                     .arg(e.source().isEmpty() ? QStringLiteral("Print") : e.source(), e.description()),
                                 QStringLiteral("Error"), MsgIcon::Critical);
    }
    return out;
}

ConditionsEditor::SetOutcome ConditionsEditor::setConditionFormula(long long id, const QString& formula)
{
    SetOutcome out;
    // The formula is tested before the lookup, so the test result is filled in even when the ID is
    // missing or locked.
    out.test = testCondition(formula, m_fields);
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Set_Condition"),
                   [&] { return TraceArgs().add(u"ID", id).add(u"Condition", formula).text(); });
    proc.run([&] {
        vk::Database db(path());
        const auto rows = db.rows(QStringLiteral("SELECT [Locked] FROM [Conditions] WHERE [ID] = ?"), {id});
        out.found = !rows.empty();
        // Several rows may share an ID. Any one of them being locked blocks the change, and the
        // update below rewrites all of them.
        for (const QSqlRecord& r : rows)
            out.locked = out.locked || text::val(text::str(r.value(0))) != 0;
        // Nothing is written unless the ID exists, none of its rows is locked and the formula
        // passes.
        if (!out.found || out.locked || !out.test.good)
            return;
        vk::Database::Transaction tx(db);
        db.exec(QStringLiteral("UPDATE [Conditions] SET [Condition] = ? WHERE [ID] = ?"), {formula, id});
        if (db.fieldNames(QStringLiteral("Conditions")).contains(QLatin1String("Draft")))
            db.exec(QStringLiteral("UPDATE [Conditions] SET [Draft] = 0 WHERE [ID] = ?"), {id});
        tx.commit();
        out.stored = true;
    });
    // The shown rows are reloaded only after a write.
    if (out.stored)
        setFilters();
    return out;
}

} // namespace vk::rules
