#include "ReportDataSource.h"

#include "TemplateParser.h"
#include "common/Error.h"
#include "data/Database.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace vk::print {

namespace {

const QString kSource = QStringLiteral("Report data");
const QString kPlans = QStringLiteral("ProgramA");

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
    if (table == kPlans)
        attachProgram();
    if (!m_db.fieldNames(table).contains(name, Qt::CaseInsensitive))
        throw Error(err::InvalidArgument, QStringLiteral("Unknown report field \"%1\"").arg(field), kSource,
                    Error::Category::Data);
    return bracket(table) + QLatin1Char('.') + bracket(name);
}

void ReportDataSource::attachProgram()
{
    if (m_programAttached)
        return;
    if (m_programDbPath.isEmpty() || !QFileInfo::exists(m_programDbPath))
        throw Error(err::FileNotFound, QStringLiteral("The plans (ProgramA) are read from the program database, which "
                                                      "is not there: %1")
                                           .arg(m_programDbPath),
                    kSource, Error::Category::File);
    m_db.exec(QStringLiteral("ATTACH DATABASE ? AS [program]"), {m_programDbPath});
    m_programAttached = true;
}

QString ReportDataSource::sql(const QStringList& fields, const ReportSelection& selection, const QStringList& orderBy)
{
    // The tables the report names: its fields, its order and its selection.
    QStringList used = selection.tables;
    const auto use = [&used](const QString& field) {
        QString f = field.startsWith(QLatin1Char('-')) ? field.mid(1) : field;
        const QString table = f.left(f.indexOf(QLatin1Char('.')));
        if (!used.contains(table))
            used << table;
    };
    for (const QString& f : fields)
        use(f);
    for (const QString& o : orderBy)
        use(o);
    const QString org = QStringLiteral("Finance Company");
    const QString credit = QStringLiteral("CreditReport");
    // A report on the organization alone (the credit inquiry report) runs over its
    // one record; every other report over the sales.
    const bool onSales = std::any_of(used.cbegin(), used.cend(),
                                     [&](const QString& t) { return t != org && t != credit; }) ||
                         used.isEmpty();
    const QString key = onSales ? QStringLiteral("[Deal].[ID]") : QStringLiteral("[Finance Company].[ID]");

    QStringList cols;
    for (const QString& f : fields)
        cols << column(f) + QStringLiteral(" AS ") + bracket(f);
    if (cols.isEmpty())
        cols << key + QStringLiteral(" AS ") +
                    (onSales ? QStringLiteral("[Deal.ID]") : QStringLiteral("[Finance Company.ID]"));
    QStringList order;
    for (const QString& o : orderBy) {
        const bool desc = o.startsWith(QLatin1Char('-'));
        order << column(desc ? o.mid(1) : o) + (desc ? QStringLiteral(" DESC") : QString());
    }
    order << key;
    QString from;
    if (onSales) {
        from = QStringLiteral(" FROM [Deal]"
                              " LEFT JOIN [Customers] ON [Customers].[ID] = [Deal].[Buyer ID]"
                              " LEFT JOIN [Selling Dealers] ON [Selling Dealers].[ID] = [Deal].[Dealer ID]"
                              " LEFT JOIN [Lienholders] ON [Lienholders].[ID] = [Deal].[Lien ID]"
                              " LEFT JOIN [Employee] ON [Employee].[ID] = [Deal].[Rep ID]");
        if (used.contains(org) || used.contains(credit))
            from += QStringLiteral(" LEFT JOIN [Finance Company] ON [Finance Company].[ID] = [Deal].[FCID]");
        // Every plan beside each selected sale; the sales first, so the sale's ID picks them.
        if (used.contains(kPlans)) {
            attachProgram();
            from += QStringLiteral(" CROSS JOIN [program].[ProgramA]");
            order << QStringLiteral("[ProgramA].rowid");
        }
    } else {
        from = QStringLiteral(" FROM [Finance Company]");
    }
    // The organization's one stored report (its first row), so no record doubles.
    if (used.contains(credit))
        from += QStringLiteral(" LEFT JOIN [CreditReport] ON [CreditReport].rowid = (SELECT c.rowid FROM "
                               "[CreditReport] c WHERE c.[CO_ID] = [Finance Company].[ID] ORDER BY c.rowid LIMIT 1)");
    QString sql = QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + from;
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
