#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <vector>

namespace vk::print {

// The records of a report: one value list per record, columns named "Table.Field".
struct ReportRows {
    QStringList columns;
    std::vector<QVariantList> rows;

    int column(const QString& name) const { return m_index.value(name, -1); }
    QVariant value(size_t row, const QString& name) const
    {
        const int c = column(name);
        return c < 0 ? QVariant() : rows[row].value(c);
    }
    void setColumns(QStringList names)
    {
        columns = std::move(names);
        m_index.clear();
        for (int i = 0; i < columns.size(); ++i)
            m_index.insert(columns[i], i);
    }

private:
    QHash<QString, int> m_index;
};

} // namespace vk::print
