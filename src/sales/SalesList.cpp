/*
 * Shows a filtered, sorted list of sales, read lazily. buildList turns the buyer name, rep ID,
 * status and transaction ID filters into a WHERE clause with bound parameters, and runQuery
 * fetches only the ordered IDs. value() then reads the row contents in pages of IDs into a cache
 * keyed by ID. The current row drives the Finalize button through reposition. Mark, add and delete
 * run inside transactions through actionRun, which reports any failure to the user. load must run
 * first; filters, sort and selection are saved to and restored from settings.
 */
#include "SalesList.h"

#include "ListSort.h"
#include "SaleStatus.h"
#include "common/AppContext.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/ProgramData.h"
#include "data/Schema.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

#include <QRegularExpression>
#include <algorithm>
#include <utility>

namespace vk::sales {

namespace {

const QString kModule = QStringLiteral("frmQuotes");
const QString kSales = QStringLiteral("Sales");
const QString kDefaultOrder = QStringLiteral(" Order By [ID] Asc");
// value() rounds a row down to a multiple of this, so with 128, row 300 loads rows 256 to 383.
constexpr size_t kPage = 128;

// The order here is the order of both the grid and loadPage's SELECT: value() reads field c from
// query column c. Column 0 must stay ID because each page is keyed by it. Columns 4 and 5 share a
// caption, and columnVisible shows only one of them.
constexpr std::array<SaleColumn, SaleColumnCount> kColumns = {{
    {"ID#", "ID"},
    {"Start", "Warranty Start"},
    {"Finalized", "Status"},
    {"Certificate #", "Warranty Certificate"},
    {"TransID#", "TransID"},
    {"TransID#", "CTransID"},
    {"TransDate", "TransDate"},
    {"Buyer Last Name", "Buyer Last Name"},
    {"Year", "Car_Year"},
    {"Make", "Car_Make"},
    {"Model", "Car_Model"},
    {"V.I.N. #", "Car_VIN"},
    {"Rep ID", "Rep ID"},
}};

// Bare field names, passed with the stored sort to listsort::safeOrderClause.
QStringList columnFields()
{
    QStringList out;
    for (const SaleColumn& c : kColumns)
        out << QLatin1String(c.field);
    return out;
}

// The bracketed field list for loadPage's SELECT, in kColumns order.
QString columnList()
{
    QStringList out;
    for (const SaleColumn& c : kColumns)
        out << QLatin1Char('[') + QLatin1String(c.field) + QLatin1Char(']');
    return out.join(QStringLiteral(", "));
}

// A whole number is bound as an integer so that it compares with integer fields.
QVariant numberParam(double v)
{
    // For example, 12.0 binds as the integer 12, while 12.5 stays a double.
    if (v == static_cast<double>(static_cast<long long>(v)))
        return static_cast<long long>(v);
    return v;
}

// The part of a typed name before its first "*", lower-cased as the name index
// compares, when it is printable ASCII; empty otherwise.
QString plainPrefix(const QString& typed)
{
    // For example, "Smi*th" gives "smi". An empty name, one starting with "*", or one with a
    // character outside 0x20 to 0x7D before the first "*" gives empty, so no index range is added.
    QString lead;
    for (const QChar c : typed) {
        if (c == QLatin1Char('*'))
            break;
        if (c.unicode() < 0x20 || c.unicode() > 0x7D)
            return {};
        lead += c.toLower();
    }
    return lead;
}

// The escape character of the name filter's LIKE.
constexpr char16_t kEscape = u'\\';

// A typed name as a LIKE pattern: "*" is the one wild card of the list's filter;
// every other character (also "?", "%", "_" and brackets) matches itself.
QString namePattern(const QString& typed)
{
    QString out;
    out.reserve(typed.size() + 1);
    // For example, "O_B" becomes "O\_B". "*" is copied unchanged, and buildList appends one more
    // "*".
    for (const QChar c : typed) {
        if (c == u'%' || c == u'_' || c == u'?' || c == u'[' || c == u']' || c == u'#' || c == kEscape)
            out += QChar(kEscape);
        out += c;
    }
    return out;
}

// How a column's field orders, by the field's type in the schema: numbers by their
// value (Val, so a number stored as text orders as a number), dates as dates, texts
// without regard to letter case. The certificate number is a text that orders by its
// leading number ("N/A" as 0), as the certificate pool counts it.
QString orderExpression(const QString& field)
{
    const QString quoted = QLatin1Char('[') + field + QLatin1Char(']');
    const TableDef* deal = schema::table(DbFile::Sales, u"Deal");
    const FieldDef* def = deal ? schema::field(*deal, field) : nullptr;
    // Tested before the type switch, so the certificate number orders by Val whatever its schema
    // type.
    if (field.compare(QLatin1String("Warranty Certificate"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Val(%1)").arg(quoted);
    // A field the schema does not list is treated as text.
    switch (def ? def->type : FieldType::Text) {
    // The counter is already numeric and orders as stored.
    case FieldType::Counter:
        return quoted;
    case FieldType::Long:
    case FieldType::Integer:
    case FieldType::Number:
    case FieldType::Currency:
    case FieldType::YesNo:
        return QStringLiteral("Val(%1)").arg(quoted);
    case FieldType::Date:
        return QStringLiteral("DateValue(%1)").arg(quoted);
    case FieldType::Text:
    case FieldType::Memo:
        break;
    }
    // Text, memo and unlisted fields order without regard to case, so "adams" comes before
    // "Baker".
    return quoted + QStringLiteral(" COLLATE NOCASE");
}

// The list's order clause (" Order By [Field] Asc") as the query runs it: the field
// ordered by its type.
QString orderSql(const QString& clause)
{
    // Only a clause naming a single field is rewritten; anything else is returned unchanged. If
    // the schema gives Status a number type, " Order By [Status] Desc" becomes " ORDER BY
    // Val([Status]) Desc".
    static const QRegularExpression re(QStringLiteral("^\\s*ORDER\\s+BY\\s+\\[([^\\]]+)\\]\\s+(ASC|DESC)\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(clause);
    if (!m.hasMatch())
        return clause;
    return QStringLiteral(" ORDER BY ") + orderExpression(m.captured(1)) + QLatin1Char(' ') + m.captured(2);
}

} // namespace

const std::array<SaleColumn, SaleColumnCount>& saleColumns()
{
    return kColumns;
}

const QStringList& statusFilterCaptions()
{
    // The index order matches the StatusFilter values that buildList casts m_status to; load and
    // chooseStatus fall back to 0 for any index outside this list.
    static const QStringList captions = {QStringLiteral("All"), QStringLiteral("Pending"),
                                         QStringLiteral("Finalized but not Transmitted"),
                                         QStringLiteral("Finalized and Transmitted"), QStringLiteral("Cancellations Only")};
    return captions;
}

SalesList::SalesList(AppContext& ctx) : m_ctx(ctx) {}

template <class F>
bool SalesList::actionRun(Procedure& proc, const QString& notDone, F&& body)
{
    // Returns true only if the body finished without throwing Error; other exception types are not
    // caught here.
    try {
        std::forward<F>(body)();
        return true;
    } catch (const Error& e) {
        // In the error trace, and in front of the user: a change that was not made is
        // never left for a silent one.
        proc.report(e);
        m_ctx.prompter().message(notDone + QStringLiteral("\r\n\r\n") + e.description(), QStringLiteral("Error"),
                                 MsgIcon::Critical, MsgButtons::Ok);
    }
    return false;
}

SalesList::~SalesList() = default;

Database& SalesList::db()
{
    // Opened on first use and kept open for the list's lifetime; load calls this first, so a
    // database that cannot be opened fails there.
    if (!m_db)
        m_db = std::make_unique<Database>(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
    return *m_db;
}

bool SalesList::load()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Load"));
    const int status = m_ctx.settings().readInt(kSales, QStringLiteral("Status"));
    // A stored status outside the captions' range falls back to All (0).
    m_status = status >= 0 && status < statusFilterCaptions().size() ? status : 0;
    // The grid's columns follow the status the user chose, not the one buildList forces when a
    // transaction ID is typed.
    m_gridStatus = m_status;
    try {
        db();
    } catch (const Error& e) {
        proc.report(e);
        setError(QStringLiteral("The sales list could not be read: ") + listsort::failureText(e.description()));
        return false;
    }
    buildList();
    // buildList reports failure only through m_error, so an empty error text means the list
    // loaded.
    return m_error.text().isEmpty();
}

void SalesList::setError(const QString& text)
{
    m_error.set(text);
}

QString SalesList::takeNewError()
{
    return m_error.takeNew();
}

void SalesList::activate()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Activate"));
    // Reselects the sale saveSettings stored; an ID not in the list leaves the selection as it is.
    selectId(static_cast<long long>(text::val(m_ctx.settings().read(kSales, QStringLiteral("LastRecord")))));
    m_gridStatus = m_status;
}

void SalesList::setCustomerName(const QString& text)
{
    // Upper-cased and applied at once; each setter rebuilds the whole list, so clearFilters
    // rebuilds it three times.
    m_customerName = text.toUpper();
    buildList();
}

void SalesList::setRepId(const QString& text)
{
    m_repId = text.toUpper();
    buildList();
}

void SalesList::setTransId(const QString& text)
{
    m_transId = text.toUpper();
    buildList();
}

void SalesList::chooseStatus(int index)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub cboStatus_Click"));
    // Choosing a status drops the transaction-ID filter, since that filter forces the status in
    // buildList.
    m_status = index >= 0 && index < statusFilterCaptions().size() ? index : 0;
    m_gridStatus = m_status;
    m_transId.clear();
    buildList();
}

void SalesList::clearFilters()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Command4_Click"));
    setCustomerName(QString());
    chooseStatus(static_cast<int>(StatusFilter::All));
    setRepId(QString());
}

bool SalesList::columnVisible(int column) const
{
    // Columns 4 and 5 both carry "TransID#": the cancellations view shows CTransID and every other
    // view shows TransID.
    const bool cancellations = m_gridStatus == static_cast<int>(StatusFilter::Cancellations);
    if (column == 4)
        return !cancellations;
    if (column == 5)
        return cancellations;
    return column >= 0 && column < SaleColumnCount;
}

QString SalesList::recordSource() const
{
    // m_where holds "?" placeholders whose values live in m_params; saveSettings hands only this
    // text to listsort::sortOrder.
    return QStringLiteral("Select * from [Deal]") + m_where + m_order;
}

void SalesList::buildList()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub BuildList"));
    // A list that cannot be read is reported, never shown as an empty one.
    const bool built = proc.run([&] {
        // A transaction ID filter overrides the chosen status with finalized and transmitted.
        if (!m_transId.isEmpty())
            m_status = static_cast<int>(StatusFilter::FinalizedTransmitted);
        // The stored sort is checked against the column fields, with ordering by ID as the
        // fallback.
        m_order = listsort::safeOrderClause(m_ctx.settings().read(kSales, QStringLiteral("Sorting")), columnFields(),
                                            kDefaultOrder);
        QStringList where;
        m_params.clear();
        // A prefix match on the buyer's name; "*" keeps its meaning, and a
        // sale without a buyer's name is listed like one with an empty name.
        if (!m_customerName.isEmpty()) {
            // A plain prefix also narrows the rows through the name's index; the
            // match itself stays the LIKE.
            const QString lead = plainPrefix(m_customerName);
            if (!lead.isEmpty()) {
                QString next = lead;
                // The upper bound is the prefix with its last character raised by one, so "smi"
                // gives the range "smi" up to but excluding "smj".
                next[next.size() - 1] = QChar(next.back().unicode() + 1);
                where << QStringLiteral("[Buyer Last Name] >= ? and [Buyer Last Name] < ?");
                m_params << lead << next;
            }
            where << QStringLiteral("COALESCE([Buyer Last Name], '') Like ? ESCAPE '\\'");
            m_params << namePattern(m_customerName) + QLatin1Char('*');
        }
        // Val of the typed rep ID: a typed 0, or text that Val reads as 0, adds no rep filter.
        const double rep = text::val(m_repId);
        if (rep != 0.0) {
            where << QStringLiteral("[Rep ID] = ?");
            m_params << numberParam(rep);
        }
        // The status conditions are fixed SQL with no parameters, and All adds none.
        switch (static_cast<StatusFilter>(m_status)) {
        case StatusFilter::Pending: where << QStringLiteral("[Status] = 0"); break;
        case StatusFilter::FinalizedNotTransmitted: where << QStringLiteral("[Status] = 1 and [TransID] = 0"); break;
        case StatusFilter::FinalizedTransmitted: where << QStringLiteral("[Status] = 1 and [TransID] > 0"); break;
        case StatusFilter::Cancellations:
            where << QStringLiteral("[Status] = 1 and [TransID] > 0 and [Cancelled] = -1");
            break;
        case StatusFilter::All: break;
        }
        const QString trans = m_transId.trimmed();
        if (!trans.isEmpty()) {
            where << QStringLiteral("[TransID] = ?");
            m_params << trans;
        }
        // For example, name "SMI" and rep "7" give " Where [Buyer Last Name] >= ? and [Buyer Last
        // Name] < ? and COALESCE(...) Like ? ESCAPE '\' and [Rep ID] = ?", with the parameters
        // smi, smj, SMI* and 7.
        m_where = where.isEmpty() ? QString() : QStringLiteral(" Where ") + where.join(QStringLiteral(" and "));
        runQuery();
    });
    // The run can fail before runQuery sets its own message; this generic one makes load report
    // the failure anyway.
    if (!built && m_error.text().isEmpty())
        setError(QStringLiteral("The sales list could not be built."));
}

void SalesList::runQuery()
{
    // Each rebuild drops the cached rows and the remembered failed pages, because row numbers
    // change.
    m_ids.clear();
    m_rows.clear();
    m_failedPages.clear();
    m_current = -1;
    try {
        // Rows that tie on the sort field keep the order of their IDs.
        QString order = orderSql(m_order);
        // Appending [ID] orders ties by ID; a clause that already names ID is left as it is.
        if (!order.contains(QLatin1String("[ID]"), Qt::CaseInsensitive))
            order += QStringLiteral(", [ID] Asc");
        // Only IDs are fetched here; value() reads the row contents later, one page at a time.
        QSqlQuery q = db().exec(QStringLiteral("SELECT [ID] FROM [Deal]") + m_where + order, m_params);
        while (q.next())
            m_ids.push_back(q.value(0).toLongLong());
        listsort::checkFetched(q);
    } catch (const Error& e) {
        // The rows read before the failure are not the list.
        m_ids.clear();
        setError(QStringLiteral("The sales list could not be read: ") + listsort::failureText(e.description()));
        // Rethrown so the caller's Procedure sees the failure, with this message already set.
        throw;
    }
    // Success clears any earlier error and selects the first row, or no row for an empty list.
    setError(QString());
    m_current = m_ids.empty() ? -1 : 0;
    reposition();
}

void SalesList::loadPage(size_t first)
{
    const size_t end = std::min(m_ids.size(), first + kPage);
    // A page starting past the end of the IDs reads nothing.
    if (first >= end)
        return;
    QVariantList ids;
    QStringList marks;
    for (size_t i = first; i < end; ++i) {
        ids << m_ids[i];
        marks << QStringLiteral("?");
    }
    QSqlQuery q = db().exec(QStringLiteral("SELECT %1 FROM [Deal] WHERE [ID] IN (%2)").arg(columnList(), marks.join(u',')), ids);
    std::unordered_map<long long, Row> page;
    while (q.next()) {
        Row r;
        for (int c = 0; c < SaleColumnCount; ++c)
            r.values[static_cast<size_t>(c)] = q.value(c);
        // Rows are stored by their ID (column 0) rather than by position, since the IN query does
        // not return them in the list's order. IDs that no longer exist stay absent.
        page[q.value(0).toLongLong()] = std::move(r);
    }
    listsort::checkFetched(q);
    // merge adds only IDs not yet cached, so rows read earlier are kept as they were.
    m_rows.merge(page);
}

QVariant SalesList::value(int row, int column)
{
    // A request out of range gives an invalid QVariant without touching m_ids.
    if (row < 0 || row >= rowCount() || column < 0 || column >= SaleColumnCount)
        return {};
    const long long id = m_ids[static_cast<size_t>(row)];
    auto it = m_rows.find(id);
    if (it == m_rows.end()) {
        // With kPage at 128, row 300 falls in the page starting at 256.
        const size_t first = static_cast<size_t>(row) / kPage * kPage;
        if (!m_failedPages.count(first)) {
            try {
                loadPage(first);
            } catch (const Error& e) {
                // Reported once; the page is not read again until the list is rebuilt.
                m_failedPages.insert(first);
                m_ctx.trace().report(kModule, QStringLiteral("Sub dbgQuotes_RowLoaded"), e);
                setError(QStringLiteral("The sales list could not be read: ") + listsort::failureText(e.description()));
            }
        }
        it = m_rows.find(id);
        if (it == m_rows.end())
            return column == 0 ? QVariant(id) : QVariant();
    }
    return it->second.values[static_cast<size_t>(column)];
}

int SalesList::rowOf(long long id) const
{
    // A linear search through the ordered IDs.
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    return it == m_ids.end() ? -1 : static_cast<int>(it - m_ids.begin());
}

void SalesList::setCurrentRow(int row)
{
    // A row out of range clears the selection instead.
    m_current = row >= 0 && row < rowCount() ? row : -1;
    reposition();
}

bool SalesList::selectId(long long id)
{
    const int row = rowOf(id);
    if (row < 0)
        return false;
    setCurrentRow(row);
    return true;
}

void SalesList::reposition()
{
    // Errors are ignored: only the button's state and caption follow the row, and
    // "&Mark as Finalized" reads the sale again before it changes anything.
    if (m_current < 0)
        return;
    Procedure::ignoreErrors([&] {
        const long long id = idAt(m_current);
        // The button is enabled unless column 4 (TransID) reads above 0. The caption comes from a
        // fresh read of Status, not from the cached row.
        m_finalizeEnabled = !(text::val(text::str(value(m_current, 4))) > 0);
        m_finalizeCaption = salestatus::dealFinalized(m_ctx, db(), id) ? QStringLiteral("Un-Mark as Finalized")
                                                                 : QStringLiteral("Mark as Finalized");
    });
}

QString SalesList::countText() const
{
    return QStringLiteral("Records = ") + QString::number(rowCount());
}

bool SalesList::markFinalized()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Command6_Click"));
    if (m_current < 0) {
        m_ctx.prompter().beep();
        return false;
    }
    const long long id = idAt(m_current);
    bool changed = false;
    actionRun(proc, QStringLiteral("The status of sale %1 was not changed.").arg(id), [&] {
        // The read, the checks and the update all run in one transaction on the list's own
        // connection.
        Database::Transaction tx(db());
        const auto rows = db().rows(
            QStringLiteral("SELECT [Status], [Warranty Certificate], [TransID] FROM [Deal] WHERE [ID] = ?"), {id});
        if (rows.empty())
            throw Error(err::InvalidArgument, QStringLiteral("Sale %1 no longer exists.").arg(id), kModule,
                        Error::Category::Data);
        const double status = text::val(text::str(rows[0].value(0)));
        // A transmitted sale is neither marked nor un-marked (the window disables
        // the button; this guards against another copy's transmission).
        if (text::val(text::str(rows[0].value(2))) > 0)
            return;
        // A pending sale whose certificate has a Val of 0, including the "N/A" that new sales get,
        // is not finalized. The transaction is committed with nothing changed.
        if (status == 0 && text::val(text::str(rows[0].value(1))) == 0) {
            tx.commit();
            m_ctx.prompter().message(QStringLiteral("A Warranty Cannot Be Finalized Without A Certificate#!"),
                                     QStringLiteral("Notice"), MsgIcon::Information, MsgButtons::Ok);
            return;
        }
        // Toggles the status: 1 becomes 0, and any other status becomes 1.
        const int next = status == 1 ? 0 : 1;
        db().exec(QStringLiteral("UPDATE [Deal] SET [Status] = ? WHERE [ID] = ?"), {next, id});
        tx.commit();
        changed = true;
    });
    // The cached row is dropped even on failure, so the next value() call re-reads its page from
    // the database.
    m_rows.erase(id);
    reposition();
    return changed;
}

std::optional<long long> SalesList::addNewSale()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Command1_Click"));
    std::optional<long long> id;
    actionRun(proc, QStringLiteral("The new sale was not stored."), [&] {
        // Val of the looked-up group and the stored deductible are bound as numbers, as integers
        // when whole.
        const QString group =
            ProgramData(m_ctx).getGroup(m_ctx.settings().read(QStringLiteral("Settings"), QStringLiteral("Warranty Group")));
        const double deductible =
            text::val(m_ctx.settings().read(QStringLiteral("Settings"), QStringLiteral("Warranty Ded")));
        Database::Transaction tx(db());
        // A new sale starts with "N/A" as its certificate, which markFinalized treats as no
        // certificate, and with Car_CT 3 and Car_Drive 0.
        db().exec(QStringLiteral("INSERT INTO [Deal] ([Warranty Certificate], [FCID], [Cancelled], [Warranty Catagory], "
                                 "[GroupID], [Warranty Deductible], [Car_CT], [Car_Drive]) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                  {QStringLiteral("N/A"), 1, false, QString(QLatin1String("")), numberParam(text::val(group)),
                   numberParam(deductible), 3, 0});
        // Read before the commit, on the same connection that ran the insert.
        const long long newId = db().lastInsertId();
        tx.commit();
        id = newId;
    });
    return id;
}

std::optional<long long> SalesList::edit()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Command3_Click"));
    if (m_current < 0) {
        m_ctx.prompter().beep();
        return std::nullopt;
    }
    // Only the selected ID is returned; the caller does whatever follows with it.
    return idAt(m_current);
}

bool SalesList::deleteCurrent()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Command2_Click"));
    Prompter& ui = m_ctx.prompter();
    if (m_current < 0) {
        ui.beep();
        return false;
    }
    const long long id = idAt(m_current);
    const QString transmitted =
        QStringLiteral("This record cannot be deleted because it has already been transmitted to the Host!");
    bool deleted = false;
    actionRun(proc, QStringLiteral("Sale %1 was not deleted.").arg(id), [&] {
        const auto rows = db().rows(QStringLiteral("SELECT [TransID], [Buyer Last Name] FROM [Deal] WHERE [ID] = ?"), {id});
        if (rows.empty())
            throw Error(err::InvalidArgument, QStringLiteral("Sale %1 no longer exists.").arg(id), kModule,
                        Error::Category::Data);
        // This check runs before any confirmation, so the user learns the sale is transmitted
        // without being asked to delete it.
        if (text::val(text::str(rows[0].value(0))) > 0) {
            ui.message(transmitted, QStringLiteral("Notice"), MsgIcon::Information, MsgButtons::Ok);
            return;
        }
        if (ui.message(QLatin1Char('(') + text::str(rows[0].value(1)) + QStringLiteral(")\r\nDelete This Record? Are You Sure?"),
                       QStringLiteral("Delete Record"), MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
            return;
        Database::Transaction tx(db());
        // The add-on rows and payment details stay; IDs are never given out again,
        // so they can never belong to another sale.
        QSqlQuery q = db().exec(QStringLiteral("DELETE FROM [Deal] WHERE [ID] = ? AND NOT ([TransID] > 0)"), {id});
        const bool gone = q.numRowsAffected() > 0;
        tx.commit();
        if (!gone) {
            ui.message(transmitted, QStringLiteral("Notice"), MsgIcon::Information, MsgButtons::Ok);
            return;
        }
        deleted = true;
    });
    // The list again without the sale; a list that cannot be read says so (error()).
    if (deleted)
        proc.run([&] { runQuery(); });
    return deleted;
}

void SalesList::headerClick(int column)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub dbgQuotes_HeadClick"),
                   [&] { return TraceArgs().add(u"ColIndex", column).text(); });
    if (column < 0 || column >= SaleColumnCount)
        return;
    proc.run([&] {
        // listsort::recordSort builds the new order from the clicked field; runQuery then re-reads
        // the IDs with the filters unchanged.
        m_order = listsort::recordSort(m_ctx, QLatin1String(kColumns[static_cast<size_t>(column)].field));
        runQuery();
    });
}

std::array<int, SaleColumnCount> SalesList::gridLayout() const
{
    std::array<int, SaleColumnCount> out{};
    // Widths are stored per column index in Settings, so they follow the kColumns order.
    for (int c = 0; c < SaleColumnCount; ++c)
        out[static_cast<size_t>(c)] =
            m_ctx.settings().readInt(QStringLiteral("Settings"), QStringLiteral("Grid Column %1").arg(c));
    return out;
}

void SalesList::saveGridLayout(const std::array<int, SaleColumnCount>& twips)
{
    for (int c = 0; c < SaleColumnCount; ++c)
        m_ctx.settings().save(QStringLiteral("Settings"), QStringLiteral("Grid Column %1").arg(c),
                              static_cast<long long>(twips[static_cast<size_t>(c)]));
}

bool SalesList::saveSettings()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Save_Settings"));
    SettingsStore& s = m_ctx.settings();
    bool kept = s.save(kSales, QStringLiteral("Status"), static_cast<long long>(m_status));
    // Each save is tried even if an earlier one failed; the result is true only if every save
    // succeeded.
    kept = s.save(kSales, QStringLiteral("Sorting"), listsort::sortOrder(recordSource())) && kept;
    // LastRecord is written only when a row is selected; otherwise the stored value stays.
    if (m_current >= 0)
        kept = s.save(kSales, QStringLiteral("LastRecord"), idAt(m_current)) && kept;
    return kept;
}

} // namespace vk::sales
