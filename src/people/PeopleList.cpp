/*
 * Serves one people list window for a kind of person. It first reads only the IDs that pass the
 * search, in the chosen order, into m_ids. The grid's columns are fetched on demand in pages of
 * 128 IDs and kept by ID in m_rows. runQuery empties the IDs, the loaded rows and the failed pages
 * together, so every rebuild starts fresh. The stored order and last record are kept in the
 * settings, except for representatives, whose section is empty.
 */
#include "PeopleList.h"

#include "common/AppContext.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "sales/ListSort.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace vk::people {

namespace {

// Also the fallback when a stored order is rejected.
const QString kDefaultOrder = QStringLiteral(" Order By [ID] Asc");
const QString kPhone = QStringLiteral("(###) ###-####");
// Rows per fetch: value() rounds a row down to a multiple of this, so row 300 loads rows 256 to
// 383.
constexpr size_t kPage = 128;

struct ListNames {
    const char* module;
    const char* section;
    const char* caption;
    const char* grid;
    const char* add;
    const char* search;
    const char* noun;
};

// Representative and Organization both get the representatives' names. The constructor maps
// Organization to Customer, so the list itself never asks for it.
const ListNames& namesOf(PersonKind kind)
{
    static const ListNames customers{"frmCustomers", "Customers", "Customers", "Select A Customer",
                                     "&Add New Customer", "Customer Search String", "Customer"};
    static const ListNames dealers{"frmDealers", "Dealers", "Dealers", "Select A Dealer",
                                   "&Add New Dealer", "Name Search String", "Dealer"};
    static const ListNames liens{"frmLienH", "Lienholders", "Lienholders", "Select A Lienholder",
                                 "&Add New Lienholder", "Name Search String", "Lienholder"};
    static const ListNames reps{"frmE_Emp", "", "Representatives", "Representative List", "&Add New",
                                "Name Search String", "Employee"};
    switch (kind) {
    case PersonKind::Customer: return customers;
    case PersonKind::Dealer: return dealers;
    case PersonKind::Lienholder: return liens;
    case PersonKind::Representative:
    case PersonKind::Organization: break;
    }
    return reps;
}

QString bracketed(const QString& name)
{
    return QLatin1Char('[') + name + QLatin1Char(']');
}

// The lower-cased part of a typed name before its first wild card when it is
// printable ASCII (what the text columns' NOCASE order can narrow); empty otherwise.
QString plainPrefix(const QString& typed)
{
    QString lead;
    for (const QChar c : typed) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?'))
            break;
        // Any character outside 0x20 to 0x7D drops the narrowing entirely; that search reads every
        // row and leaves the whole decision to matchesFolded. For example, "SM*TH" gives "sm", and
        // "*SMITH" gives "".
        if (c.unicode() < 0x20 || c.unicode() > 0x7D)
            return {};
        lead += c.toLower();
    }
    return lead;
}

} // namespace

// Organization is listed as customers, so the module, captions and columns all follow the mapped
// kind.
PeopleList::PeopleList(AppContext& ctx, PersonKind kind)
    : m_ctx(ctx), m_kind(kind == PersonKind::Organization ? PersonKind::Customer : kind),
      m_module(QLatin1String(namesOf(m_kind).module)), m_order(kDefaultOrder)
{
}

PeopleList::~PeopleList() = default;

QString PeopleList::caption() const
{
    return QLatin1String(namesOf(m_kind).caption);
}

QString PeopleList::gridCaption() const
{
    return QLatin1String(namesOf(m_kind).grid);
}

QString PeopleList::addCaption() const
{
    return QLatin1String(namesOf(m_kind).add);
}

QString PeopleList::searchLabel() const
{
    return QLatin1String(namesOf(m_kind).search);
}

QString PeopleList::hint() const
{
    return m_kind == PersonKind::Customer
               ? QStringLiteral("Choose a customer from the list below and click the edit button to display it.")
               : QStringLiteral("Choose a record from the list below and click the edit button to display it.");
}

QString PeopleList::editorEditCaption() const
{
    return QStringLiteral("Edit %1 Record").arg(QLatin1String(namesOf(m_kind).noun));
}

QString PeopleList::editorAddCaption() const
{
    return QStringLiteral("Add New %1 Record").arg(QLatin1String(namesOf(m_kind).noun));
}

QString PeopleList::section() const
{
    return QLatin1String(namesOf(m_kind).section);
}

const std::vector<PeopleList::Column>& PeopleList::columns() const
{
    auto col = [](const char* caption, const char* field, const QString& mask = QString()) {
        return Column{QLatin1String(caption), QLatin1String(field), mask};
    };
    // Every list starts with ID; value() relies on that to show a row's ID when its page could not
    // be read.
    static const std::vector<Column> customers = {col("ID", "ID"),       col("Last Name", "Last Name"),
                                                  col("First Name", "First Name"), col("City", "City"),
                                                  col("State", "State"), col("Home Phone", "Home Phone", kPhone)};
    static const std::vector<Column> dealers = {col("ID", "ID"), col("Name", "Name"), col("City", "City"),
                                                col("State", "State"), col("Phone Number", "Phone Number", kPhone)};
    static const std::vector<Column> liens = {col("ID", "ID"), col("Name", "Name"), col("City", "City"),
                                              col("State", "State"), col("Telephone", "Telephone", kPhone)};
    // The representatives' "Phone" column shows the phone the editor keeps.
    static const std::vector<Column> reps = {col("ID", "ID"), col("Last", "Last"), col("First", "First"),
                                             col("Phone", "HPhone", kPhone)};
    switch (m_kind) {
    case PersonKind::Customer: return customers;
    case PersonKind::Dealer: return dealers;
    case PersonKind::Lienholder: return liens;
    case PersonKind::Representative:
    case PersonKind::Organization: break;
    }
    return reps;
}

QString PeopleList::searchField() const
{
    switch (m_kind) {
    case PersonKind::Customer: return QStringLiteral("Last Name");
    case PersonKind::Representative: return QStringLiteral("Last");
    default: return QStringLiteral("Name");
    }
}

Database& PeopleList::db()
{
    // Opened on first use and kept for the list's life.
    if (!m_db)
        m_db = std::make_unique<Database>(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
    return *m_db;
}

namespace {

// The search rule on a pattern already folded and ended with "*": the name's letters
// are folded one by one, so no folded copy of every name is made.
bool matchesFolded(QStringView p, QStringView v)
{
    // ASCII letters are lower-cased and others case-folded, the same way foldedPattern folds the
    // typed text, so both sides compare in one form.
    auto fold = [](QChar c) { return c.unicode() < 0x80 ? QChar(c.toLower()) : c.toCaseFolded(); };
    // starP and starV remember the last '*' and where the name stood when it was met. On a
    // mismatch the star takes one more character and matching resumes after it. Example: "j*n*"
    // against "JOHNSON" matches j, then grows the star over O and H until N matches, and the final
    // star takes "SON".
    qsizetype pi = 0, vi = 0, starP = -1, starV = 0;
    while (vi < v.size()) {
        if (pi < p.size() && p[pi] == u'*') {
            starP = pi++;
            starV = vi;
        } else if (pi < p.size() && (p[pi] == u'?' || p[pi] == fold(v[vi]))) {
            ++pi;
            ++vi;
        } else if (starP >= 0) {
            pi = starP + 1;
            vi = ++starV;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest of the pattern.
    while (pi < p.size() && p[pi] == u'*')
        ++pi;
    return pi == p.size();
}

QString foldedPattern(const QString& typed)
{
    QString p;
    p.reserve(typed.size() + 1);
    for (const QChar c : typed)
        p += c.unicode() < 0x80 ? QChar(c.toLower()) : c.toCaseFolded();
    // The added '*' makes every search a prefix search: "SMI" becomes "smi*".
    return p + QLatin1Char('*');
}

} // namespace

bool PeopleList::matches(const QString& typed, const QString& name)
{
    // typed + "*" against the name, letter case ignored; one back-track point.
    return matchesFolded(foldedPattern(typed), name);
}

bool PeopleList::load()
{
    Procedure proc(m_ctx.trace(), m_module, QStringLiteral("Sub Form_Load"));
    QStringList fields;
    for (const Column& c : columns())
        fields << c.field;
    // Representatives have no section, so they keep the default order. The stored clause goes
    // through safeOrderClause with the grid's field names and the default.
    if (!section().isEmpty())
        m_order = listsort::safeOrderClause(m_ctx.settings().read(section(), QStringLiteral("Sorting")), fields,
                                            kDefaultOrder);
    try {
        // Opening the database first lets its failure be traced and put into error() before any
        // query runs.
        db();
    } catch (const Error& e) {
        proc.report(e);
        setError(QStringLiteral("The %1 list could not be read: ").arg(caption().toLower()) + listsort::failureText(e.description()));
        return false;
    }
    // buildList records its failures in m_error instead of returning them, so success is read from
    // the error text.
    buildList();
    return m_error.text().isEmpty();
}

void PeopleList::setError(const QString& text)
{
    m_error.set(text);
}

QString PeopleList::takeNewError()
{
    return m_error.takeNew();
}

void PeopleList::activate()
{
    Procedure proc(m_ctx.trace(), m_module, QStringLiteral("Sub Form_Activate"));
    if (section().isEmpty())
        return;
    // An ID that is not in the list leaves the current row as buildList set it.
    selectId(static_cast<long long>(text::val(m_ctx.settings().read(section(), QStringLiteral("LastRecord")))));
}

void PeopleList::setSearchText(const QString& text)
{
    // Upper-casing only changes what searchText() shows; the prefix and the pattern are both
    // lower-cased again for matching.
    m_search = text.toUpper();
    buildList();
}

void PeopleList::buildList()
{
    Procedure proc(m_ctx.trace(), m_module, QStringLiteral("Sub Text1_Change"));
    proc.run([&] { runQuery(); });
}

void PeopleList::runQuery()
{
    // All three caches are cleared, so pages that failed before are tried again and rows of an
    // older search or order are not reused.
    m_ids.clear();
    m_rows.clear();
    m_failedPages.clear();
    m_current = -1;
    try {
        readIds();
    } catch (const Error& e) {
        // The rows read before the failure are not the list.
        m_ids.clear();
        // The empty list and no current row remain. The error is rethrown so the calling Procedure
        // reports it too.
        setError(QStringLiteral("The %1 list could not be read: ").arg(caption().toLower()) + listsort::failureText(e.description()));
        throw;
    }
    // Only a complete read clears the error, so a failure's text stays until a rebuild succeeds.
    setError(QString());
    m_current = m_ids.empty() ? -1 : 0;
}

void PeopleList::readIds()
{
    const QString table = bracketed(PersonEditor::tableName(m_kind));
    const QString name = bracketed(searchField());
    QString where;
    QVariantList params;
    // The typed text is a value, never part of the statement. A plain prefix narrows
    // the rows through the text column's case-blind order; the rule itself is
    // matches(), so "%", "_" and quotes are only themselves.
    const QString lead = plainPrefix(m_search);
    if (!lead.isEmpty()) {
        QString next = lead;
        // The upper bound bumps the last character: "smi" gives "smj", so the range holds every
        // name starting with "smi" in the column's case-blind order.
        next[next.size() - 1] = QChar(next.back().unicode() + 1);
        where = QStringLiteral(" WHERE %1 >= ? AND %1 < ?").arg(name);
        params << lead << next;
    }
    QString order = m_order;
    // ID becomes the last sort key unless the clause already uses it, so equal names keep one
    // order from run to run.
    if (!order.contains(QLatin1String("[ID]"), Qt::CaseInsensitive))
        order += QStringLiteral(", [ID] Asc");
    QSqlQuery q = db().exec(QStringLiteral("SELECT [ID], %1 FROM %2").arg(name, table) + where + order, params);
    q.setForwardOnly(true);
    // With no search every row is kept. Otherwise each name inside the range is checked by the
    // full rule, which also handles wild cards after the prefix.
    const bool filter = !m_search.isEmpty();
    const QString pattern = foldedPattern(m_search);
    while (q.next()) {
        if (filter && !matchesFolded(pattern, q.value(1).toString()))
            continue;
        m_ids.push_back(q.value(0).toLongLong());
    }
    listsort::checkFetched(q);
}

void PeopleList::loadPage(size_t first)
{
    // The positions first to first+127, cut at the list's end; a first at or past the end reads
    // nothing.
    const size_t end = std::min(m_ids.size(), first + kPage);
    if (first >= end)
        return;
    QVariantList ids;
    QStringList marks, cols;
    for (size_t i = first; i < end; ++i) {
        ids << m_ids[i];
        marks << QStringLiteral("?");
    }
    for (const Column& c : columns())
        cols << bracketed(c.field);
    // The IDs are bound as parameters, one '?' each, at most 128 per statement.
    QSqlQuery q = db().exec(QStringLiteral("SELECT %1 FROM %2 WHERE [ID] IN (%3)")
                                .arg(cols.join(QStringLiteral(", ")), bracketed(PersonEditor::tableName(m_kind)),
                                     marks.join(u',')),
                            ids);
    const int n = static_cast<int>(columns().size());
    std::unordered_map<long long, std::vector<QVariant>> page;
    while (q.next()) {
        std::vector<QVariant> r(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c)
            r[static_cast<size_t>(c)] = q.value(c);
        // Rows are keyed by ID, not position, so an ID the query did not return simply has no
        // entry.
        page[q.value(0).toLongLong()] = std::move(r);
    }
    listsort::checkFetched(q);
    // merge moves in only the IDs not already in m_rows; rows loaded earlier keep their values.
    m_rows.merge(page);
}

QVariant PeopleList::value(int row, int column)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= static_cast<int>(columns().size()))
        return {};
    const long long id = idAt(row);
    auto it = m_rows.find(id);
    if (it == m_rows.end()) {
        const size_t first = static_cast<size_t>(row) / kPage * kPage;
        // A page that failed once is skipped until runQuery clears m_failedPages, so a broken page
        // does not raise an error on every repaint.
        if (!m_failedPages.count(first)) {
            try {
                loadPage(first);
            } catch (const Error& e) {
                // Reported once; the page is not read again until the list is rebuilt.
                m_failedPages.insert(first);
                m_ctx.trace().report(m_module, QStringLiteral("Sub SSDBGrid1_RowLoaded"), e);
                setError(QStringLiteral("The %1 list could not be read: ").arg(caption().toLower()) + listsort::failureText(e.description()));
            }
        }
        it = m_rows.find(id);
        // A row whose page could not be read still shows its ID in column 0 and empty cells
        // elsewhere.
        if (it == m_rows.end())
            return column == 0 ? QVariant(id) : QVariant();
    }
    return it->second[static_cast<size_t>(column)];
}

QString PeopleList::text(int row, int column)
{
    const QString v = text::str(value(row, column));
    // value() already returns empty for a bad column; this check only guards the mask lookup.
    if (column < 0 || column >= static_cast<int>(columns().size()))
        return v;
    const QString& mask = columns()[static_cast<size_t>(column)].mask;
    return mask.isEmpty() ? v : PersonEditor::applyMask(mask, v);
}

int PeopleList::rowOf(long long id) const
{
    // A linear search over the list's IDs; -1 when the ID is not listed.
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    return it == m_ids.end() ? -1 : static_cast<int>(it - m_ids.begin());
}

void PeopleList::setCurrentRow(int row)
{
    // Any row out of range, such as -5 or rowCount(), leaves no current row.
    m_current = row >= 0 && row < rowCount() ? row : -1;
}

bool PeopleList::selectId(long long id)
{
    const int row = rowOf(id);
    if (row < 0)
        return false;
    setCurrentRow(row);
    return true;
}

std::optional<long long> PeopleList::edit()
{
    Procedure proc(m_ctx.trace(), m_module, QStringLiteral("Sub Command3_Click"));
    if (m_current < 0) {
        m_ctx.prompter().beep();
        return std::nullopt;
    }
    return idAt(m_current);
}

std::optional<long long> PeopleList::addNew()
{
    Procedure proc(m_ctx.trace(), m_module, QStringLiteral("Sub Command1_Click"));
    std::optional<long long> id;
    proc.run([&] {
        // lastInsertId is read inside the transaction, before the commit.
        Database::Transaction tx(db());
        db().exec(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(bracketed(PersonEditor::tableName(m_kind))));
        const long long newId = db().lastInsertId();
        tx.commit();
        id = newId;
        // The new record is current (at the end of the list until it has a name).
        m_ids.push_back(newId);
        // The ID is appended without a rebuild, so the new empty record sits last whatever the
        // order. Its columns load on demand like any other row.
        m_current = rowCount() - 1;
    });
    return id;
}

bool PeopleList::deleteCurrent()
{
    Procedure proc(m_ctx.trace(), m_module, QStringLiteral("Sub Command2_Click"));
    Prompter& ui = m_ctx.prompter();
    if (m_current < 0) {
        ui.beep();
        return false;
    }
    const long long id = idAt(m_current);
    const QString table = bracketed(PersonEditor::tableName(m_kind));
    bool deleted = false;
    // A delete that fails is reported (error trace and error box); the record stays
    // and the list as it was.
    try {
        QString who;
        // Customers and representatives are named in the question by first and last name; dealers
        // and lienholders by their Name.
        if (m_kind == PersonKind::Customer || m_kind == PersonKind::Representative) {
            const QString first = m_kind == PersonKind::Customer ? QStringLiteral("[First Name]") : QStringLiteral("[First]");
            const QString last = m_kind == PersonKind::Customer ? QStringLiteral("[Last Name]") : QStringLiteral("[Last]");
            const auto rows = db().rows(QStringLiteral("SELECT %1, %2 FROM %3 WHERE [ID] = ?").arg(first, last, table), {id});
            // A record that is already gone returns false, with no message and the list unchanged.
            if (rows.empty())
                return false;
            // A record without a name (one added and left empty) can be deleted too.
            who = text::str(rows[0].value(0)) + QLatin1Char(' ') + text::str(rows[0].value(1));
        } else {
            const auto rows = db().rows(QStringLiteral("SELECT [Name] FROM %1 WHERE [ID] = ?").arg(table), {id});
            if (rows.empty())
                return false;
            who = text::str(rows[0].value(0));
        }
        // Any answer but Yes leaves the record.
        if (ui.message(QLatin1Char('(') + who + QStringLiteral(")\rDelete This Record? Are You Sure?"),
                       QStringLiteral("Delete Record"), MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
            return false;
        // A sale keeps the record's number and the name it copied; numbers are never
        // given out again, so the sale can never point at another person. A customer's
        // credit bureau data goes in the same transaction: both or neither.
        Database::Transaction tx(db());
        // The bureau rows are counted first, so the old report file is only looked for when the
        // customer had bureau data.
        const bool bureau = m_kind == PersonKind::Customer &&
                            db().scalar(QStringLiteral("SELECT COUNT(*) FROM [Bureaus] WHERE [Profile#] = ?"), {id}).toInt() > 0;
        if (bureau)
            db().exec(QStringLiteral("DELETE FROM [Bureaus] WHERE [Profile#] = ?"), {id});
        db().exec(QStringLiteral("DELETE FROM %1 WHERE [ID] = ?").arg(table), {id});
        tx.commit();
        deleted = true;
        // Delete_Bureau's last step: the profile's report file of the old layout.
        if (bureau) {
            // The file is handled after the commit. The record is already gone, so a file that
            // stays only brings a warning and deleted remains true.
            const QString old = dbfile::path(QDir(m_ctx.dbFolder).filePath(QStringLiteral("credco")),
                                             QString::number(id) + QStringLiteral(".TXT"));
            if (QFile::exists(old) && !QFile::remove(old))
                ui.message(QStringLiteral("The record was deleted, but its old credit report file could not be "
                                          "removed:\r\n") + old,
                           QStringLiteral("Error"), MsgIcon::Warning, MsgButtons::Ok);
        }
    } catch (const Error& e) {
        // The error is traced and shown. Since deleted stays false, the list is not rebuilt.
        proc.report(e);
        ui.message(QStringLiteral("The record was not deleted.\r\n\r\n") + e.description(), QStringLiteral("Error"),
                   MsgIcon::Critical, MsgButtons::Ok);
    }
    // The list again without the record; a list that cannot be read says so (error()).
    if (deleted)
        proc.run([&] { runQuery(); });
    return deleted;
}

void PeopleList::headerClick(int column)
{
    Procedure proc(m_ctx.trace(), m_module, QStringLiteral("Sub SSDBGrid1_HeadClick"),
                   [&] { return TraceArgs().add(u"ColIndex", column).text(); });
    // An out-of-range column index changes neither the order nor the list.
    if (column < 0 || column >= static_cast<int>(columns().size()))
        return;
    proc.run([&] {
        // The new order is taken from the clicked column's field, and the list is rebuilt at once,
        // which makes the first row current.
        m_order = listsort::recordSort(m_ctx, columns()[static_cast<size_t>(column)].field);
        runQuery();
    });
}

bool PeopleList::saveSettings()
{
    Procedure proc(m_ctx.trace(), m_module, QStringLiteral("Sub Form_Unload"));
    if (section().isEmpty())
        return true;
    SettingsStore& s = m_ctx.settings();
    bool kept = s.save(section(), QStringLiteral("Sorting"), listsort::sortOrder(m_order));
    if (m_current >= 0)
        kept = s.save(section(), QStringLiteral("LastRecord"), idAt(m_current)) && kept;
    return kept;
}

} // namespace vk::people
