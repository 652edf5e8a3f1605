#pragma once

#include "data/Schema.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace vk {
class AppContext;
class Database;
}

namespace vk::rating {

struct GridColumn {
    QString field;    // the table's field, letter for letter
    QString caption;  // the column header
};

// One search criterion of a grid's filter or find row; the value is always bound.
struct Criterion {
    enum class Op { Equal, StartsWith };
    QString field;
    Op op = Op::Equal;
    QVariant value;
};

// The core of a rating-table editor: a table of the program or state matrix
// database shown in a grid, edited row by row and written at once. The tables have
// no key of their own, so a row is addressed by its rowid. The order comes from a
// setting; a stored clause is taken only when it names one of the grid's columns and
// Asc or Desc, so a setting can never change what the query does.
class TableGrid {
public:
    TableGrid(AppContext& ctx, DbFile file, QString table, std::vector<GridColumn> columns, QString orderKey = {},
              QString defaultOrder = {});

    const std::vector<GridColumn>& columns() const { return m_columns; }
    int columnOf(const QString& field) const;
    const QString& table() const { return m_table; }

    // The rows in the saved order (all of them: the filter is dropped).
    void load();
    // The order clause in use: the saved one when it is sound, else the default.
    QString orderClause() const { return m_order; }

    int rowCount() const { return static_cast<int>(m_rows.size()); }
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString& field) const { return value(row, columnOf(field)); }
    long long rowid(int row) const;

    // Writes one value at once; false (and the error reported) when it failed.
    bool setValue(int row, int column, const QVariant& value);
    // Adds a row with the given values by field (others take the table defaults);
    // it is shown last and its index returned, -1 when it failed.
    int addRow(const std::vector<std::pair<QString, QVariant>>& values = {});
    bool deleteRow(int row);
    // "&Copy && Paste": a new row with the values of a row's columns.
    int copyRow(int row);

    // Column-header sort: the shared direction toggles and the order is saved.
    void sortBy(int column);

    // Only the rows that meet every criterion, in table order; no criteria shows all
    // rows in the saved order.
    void setFilter(const std::vector<Criterion>& criteria);
    bool filtered() const { return m_filtered; }
    // The first row of the list shown, from `from` on, that meets every criterion
    // (text starts with the value ignoring case, numbers equal); -1 when none.
    int find(const std::vector<Criterion>& criteria, int from = 0) const;

private:
    struct Row {
        long long rowid = 0;
        QVariantList values;
    };
    QString path() const;
    QString selectList() const;
    void query(const QString& where, const QVariantList& params, const QString& order);
    QVariantList readRow(Database& db, long long rowid) const;
    bool knownField(const QString& field) const;

    AppContext& m_ctx;
    DbFile m_file;
    QString m_table;
    std::vector<GridColumn> m_columns;
    QString m_orderKey;
    QString m_defaultOrder;
    QString m_order;
    bool m_filtered = false;
    std::vector<Row> m_rows;
};

} // namespace vk::rating
