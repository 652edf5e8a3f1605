/*
 * Provides an editable grid over one table of a chosen database file, with its rows cached in
 * memory together with their rowids. load or sortBy picks an order and setFilter picks a WHERE;
 * each then refills the cache through query. Rows can be read, edited, added, copied and deleted.
 * Each edit opens the file, writes in its own transaction, and then updates the cache, so cached
 * indexes follow the rows as they were last read. Until load runs, the cache is empty and every
 * row-based call fails its range check.
 */
#include "TableGrid.h"

#include "common/AppContext.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "sales/ListSort.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

namespace vk::rating {

namespace {
const QString kModule = QStringLiteral("frmGrid");

QString bracket(const QString& field)
{
    return QLatin1Char('[') + field + QLatin1Char(']');
}
} // namespace

TableGrid::TableGrid(AppContext& ctx, DbFile file, QString table, std::vector<GridColumn> columns, QString orderKey,
                     QString defaultOrder)
    : m_ctx(ctx), m_file(file), m_table(std::move(table)), m_columns(std::move(columns)),
      m_orderKey(std::move(orderKey)), m_defaultOrder(std::move(defaultOrder))
{
}

// Matching ignores case and returns the first column found, or -1 if none.
int TableGrid::columnOf(const QString& field) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

bool TableGrid::knownField(const QString& field) const
{
    return columnOf(field) >= 0;
}

QString TableGrid::path() const
{
    return dbfile::path(m_ctx.dbFolder, m_file);
}

// rowid comes first, so grid column c is query value c + 1 everywhere.
QString TableGrid::selectList() const
{
    QStringList cols{QStringLiteral("rowid")};
    for (const GridColumn& c : m_columns)
        cols << bracket(c.field);
    return cols.join(QStringLiteral(", "));
}

void TableGrid::load()
{
    QStringList fields;
    for (const GridColumn& c : m_columns)
        fields << c.field;
    // The default order is checked against the grid's own fields; an invalid default becomes no
    // order.
    const QString def = m_defaultOrder.isEmpty() ? QString() : listsort::safeOrderClause(m_defaultOrder, fields, {});
    // With no settings key, the checked default is used. Otherwise the saved text, or the default
    // when nothing is saved, is checked with the default as its fallback.
    m_order = m_orderKey.isEmpty()
                  ? def
                  : listsort::safeOrderClause(m_ctx.settings().read(QStringLiteral("Settings"), m_orderKey, m_defaultOrder),
                                              fields, def);
    m_filtered = false;
    query({}, {}, m_order);
}

void TableGrid::query(const QString& where, const QVariantList& params, const QString& order)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Set_Filters"),
                   [&] { return TraceArgs().add(u"Table", m_table).add(u"Order", order).text(); });
    // The cache is cleared before the read, so a failed read leaves an empty grid instead of stale
    // rows.
    m_rows.clear();
    proc.run([&] {
        Database db(path());
        QString sql = QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM ") + bracket(m_table);
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where;
        // rowid last keeps rows with equal keys in table order.
        sql += order.isEmpty() ? QStringLiteral(" ORDER BY rowid") : order + QStringLiteral(", rowid");
        QSqlQuery q = db.exec(sql, params);
        while (q.next()) {
            Row r;
            r.rowid = q.value(0).toLongLong();
            for (int c = 0; c < static_cast<int>(m_columns.size()); ++c)
                r.values << q.value(c + 1);
            m_rows.push_back(std::move(r));
        }
    });
}

QVariant TableGrid::value(int row, int column) const
{
    // An out-of-range cell gives an invalid QVariant, not an error.
    if (row < 0 || row >= rowCount() || column < 0 || column >= static_cast<int>(m_columns.size()))
        return {};
    return m_rows[static_cast<size_t>(row)].values.value(column);
}

long long TableGrid::rowid(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[static_cast<size_t>(row)].rowid : -1;
}

QVariantList TableGrid::readRow(Database& db, long long rowid) const
{
    QVariantList out;
    QSqlQuery q = db.exec(QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM ") + bracket(m_table) +
                              QStringLiteral(" WHERE rowid = ?"),
                          {rowid});
    // A rowid that no longer exists gives an empty list.
    if (q.next())
        for (int c = 0; c < static_cast<int>(m_columns.size()); ++c)
            out << q.value(c + 1);
    return out;
}

bool TableGrid::setValue(int row, int column, const QVariant& value)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= static_cast<int>(m_columns.size()))
        return false;
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Grid_Update"), [&] {
        return TraceArgs().add(u"Table", m_table).add(u"Field", m_columns[static_cast<size_t>(column)].field).text();
    });
    Row& r = m_rows[static_cast<size_t>(row)];
    return proc.run([&] {
        Database db(path());
        Database::Transaction tx(db);
        db.exec(QStringLiteral("UPDATE ") + bracket(m_table) + QStringLiteral(" SET ") +
                    bracket(m_columns[static_cast<size_t>(column)].field) + QStringLiteral(" = ? WHERE rowid = ?"),
                {value.isValid() ? value : QVariant(), r.rowid});
        tx.commit();
        // Show what the table holds (its type may have changed the value).
        const QVariantList stored = readRow(db, r.rowid);
        // If the row has vanished, the cache keeps its old values.
        if (!stored.isEmpty())
            r.values = stored;
    });
}

int TableGrid::addRow(const std::vector<std::pair<QString, QVariant>>& values)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Grid_AddNew"),
                   [&] { return TraceArgs().add(u"Table", m_table).text(); });
    int index = -1;
    proc.run([&] {
        QStringList names, marks;
        QVariantList params;
        // Fields the grid does not list are dropped. Each known field is written under the
        // column's own spelling, not the caller's.
        for (const auto& [field, v] : values) {
            if (!knownField(field))
                continue;
            names << bracket(m_columns[static_cast<size_t>(columnOf(field))].field);
            marks << QStringLiteral("?");
            params << v;
        }
        Database db(path());
        Database::Transaction tx(db);
        // With no known field, the row gets the table's defaults.
        if (names.isEmpty())
            db.exec(QStringLiteral("INSERT INTO ") + bracket(m_table) + QStringLiteral(" DEFAULT VALUES"));
        else
            db.exec(QStringLiteral("INSERT INTO ") + bracket(m_table) + QStringLiteral(" (") +
                        names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                        marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                    params);
        // The id is read before the commit, on the same connection that did the insert.
        const long long id = db.lastInsertId();
        tx.commit();
        // The new row is appended at the end whatever the current order or filter, and its index
        // is returned; index stays -1 if the body does not finish.
        m_rows.push_back({id, readRow(db, id)});
        index = rowCount() - 1;
    });
    return index;
}

int TableGrid::copyRow(int row)
{
    if (row < 0 || row >= rowCount())
        return -1;
    std::vector<std::pair<QString, QVariant>> values;
    // Every listed column is copied; only the rowid is new.
    for (size_t c = 0; c < m_columns.size(); ++c)
        values.emplace_back(m_columns[c].field, m_rows[static_cast<size_t>(row)].values.value(static_cast<int>(c)));
    return addRow(values);
}

bool TableGrid::deleteRow(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Grid_Delete"),
                   [&] { return TraceArgs().add(u"Table", m_table).text(); });
    return proc.run([&] {
        Database db(path());
        Database::Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM ") + bracket(m_table) + QStringLiteral(" WHERE rowid = ?"),
                {m_rows[static_cast<size_t>(row)].rowid});
        tx.commit();
        // The cache entry is removed only after the commit, so later rows shift down one index.
        m_rows.erase(m_rows.begin() + row);
    });
}

void TableGrid::sortBy(int column)
{
    if (column < 0 || column >= static_cast<int>(m_columns.size()))
        return;
    m_order = listsort::recordSort(m_ctx, m_columns[static_cast<size_t>(column)].field, m_orderKey);
    m_filtered = false;
    // A sort drops any filter and reloads every row.
    query({}, {}, m_order);
}

void TableGrid::setFilter(const std::vector<Criterion>& criteria)
{
    QStringList where;
    QVariantList params;
    for (const Criterion& c : criteria) {
        if (!knownField(c.field))
            continue;
        const QString field = bracket(m_columns[static_cast<size_t>(columnOf(c.field))].field);
        if (c.op == Criterion::Op::StartsWith) {
            where << field + QStringLiteral(" LIKE ?");
            // A starts-with test binds the value followed by '*'.
            params << c.value.toString() + QLatin1Char('*');
        } else {
            where << field + QStringLiteral(" = ?");
            params << c.value;
        }
    }
    // When no criterion names a known field, the grid reloads as load does.
    if (where.isEmpty()) {
        load();
        return;
    }
    // The filtered list has no saved order.
    m_filtered = true;
    query(where.join(QStringLiteral(" AND ")), params, {});
}

int TableGrid::find(const std::vector<Criterion>& criteria, int from) const
{
    if (criteria.empty())
        return -1;
    // A negative start is treated as 0, and the first matching row at or after it is returned.
    for (int r = std::max(0, from); r < rowCount(); ++r) {
        bool all = true;
        for (const Criterion& c : criteria) {
            const QVariant v = value(r, c.field);
            if (c.op == Criterion::Op::StartsWith)
                all = text::str(v).startsWith(c.value.toString(), Qt::CaseInsensitive);
            else
                all = text::val(text::str(v)) == text::val(c.value.toString());
            if (!all)
                break;
        }
        if (all)
            return r;
    }
    return -1;
}

} // namespace vk::rating
