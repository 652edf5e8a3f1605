#include "ReportDataSource.h"

#include "TemplateParser.h"
#include "common/Error.h"
#include "data/Database.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace vk::print {

namespace {

const QString kSource = QStringLiteral("Report data");

QString bracket(const QString& name)
{
    return QLatin1Char('[') + name + QLatin1Char(']');
}

} // namespace

QString ReportDataSource::sortField(const QString& text)
{
    QString t = text.trimmed();
    QString sign;
    if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-'))) {
        if (t.startsWith(QLatin1Char('-')))
            sign = QStringLiteral("-");
        t = t.mid(1).trimmed();
    }
    if (t.startsWith(QLatin1Char('{')) && t.endsWith(QLatin1Char('}')))
        t = t.mid(1, t.size() - 2).trimmed();
    return t.isEmpty() ? QString() : sign + t;
}

// "[Table].[Field]" of a checked "Table.Field"; names are never taken from outside
// unchecked, as they cannot be bound.
QString ReportDataSource::column(const QString& field)
{
    const qsizetype dot = field.indexOf(QLatin1Char('.'));
    const QString table = dot < 0 ? QString() : field.left(dot);
    const QString name = dot < 0 ? QString() : field.mid(dot + 1);
    if (!TemplateParser::isKnownTable(table))
        throw Error(err::InvalidArgument, QStringLiteral("Unknown table in the report field \"%1\"").arg(field),
                    kSource, Error::Category::Data);
    if (!m_db.fieldNames(table).contains(name, Qt::CaseInsensitive))
        throw Error(err::InvalidArgument, QStringLiteral("Unknown report field \"%1\"").arg(field), kSource,
                    Error::Category::Data);
    return bracket(table) + QLatin1Char('.') + bracket(name);
}

QString ReportDataSource::sql(const QStringList& fields, const ReportSelection& selection, const QStringList& orderBy)
{
    QStringList cols;
    for (const QString& f : fields)
        cols << column(f) + QStringLiteral(" AS ") + bracket(f);
    if (cols.isEmpty())
        cols << QStringLiteral("[Deal].[ID] AS [Deal.ID]");
    QStringList order;
    for (const QString& o : orderBy) {
        const bool desc = o.startsWith(QLatin1Char('-'));
        order << column(desc ? o.mid(1) : o) + (desc ? QStringLiteral(" DESC") : QString());
    }
    order << QStringLiteral("[Deal].[ID]");
    QString sql = QStringLiteral(
                      "SELECT %1 FROM [Deal]"
                      " LEFT JOIN [Customers] ON [Customers].[ID] = [Deal].[Buyer ID]"
                      " LEFT JOIN [Selling Dealers] ON [Selling Dealers].[ID] = [Deal].[Dealer ID]"
                      " LEFT JOIN [Lienholders] ON [Lienholders].[ID] = [Deal].[Lien ID]"
                      " LEFT JOIN [Employee] ON [Employee].[ID] = [Deal].[Rep ID]")
                      .arg(cols.join(QStringLiteral(", ")));
    if (!selection.where.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE (") + selection.where + QLatin1Char(')');
    sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    return sql;
}

ReportRows ReportDataSource::read(const QStringList& fields, const ReportSelection& selection,
                                  const QStringList& orderBy)
{
    ReportRows out;
    out.setColumns(fields);
    QSqlQuery q = m_db.exec(sql(fields, selection, orderBy), selection.params);
    const int n = static_cast<int>(fields.size());
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << q.value(i);
        out.rows.push_back(std::move(row));
    }
    return out;
}

} // namespace vk::print
