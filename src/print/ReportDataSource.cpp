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
const QString kDealers = QStringLiteral("Selling Dealers");

// The organization's fields that stand for a selling dealer's.
struct OrgAsDealer {
    const char* dealer;
    const char* org;
};
constexpr OrgAsDealer kOrgAsDealer[] = {
    {"Name", "Name"},         {"Address", "Address"}, {"City", "City"},     {"State", "State"},
    {"Zip Code", "Zip Code"}, {"Phone Number", "Phone"}, {"DealerID", "CorpID"},
};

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

// The selling dealers and, when the organization (the first record of Finance
// Company) is a dealer, the organization as one more dealer without an ID: a sale
// without a selling dealer of its own was sold by the organization, and its papers
// name it. A sale with a selling dealer keeps it; under a lender, an auction or any
// other organization such a sale has none. Empty when there is no organization table.
QString ReportDataSource::sellingDealer()
{
    const QStringList dealerFields = m_db.fieldNames(kDealers);
    const QStringList orgFields = m_db.fieldNames(QStringLiteral("Finance Company"));
    QStringList own;
    QStringList org;
    for (const QString& f : dealerFields) {
        own << bracket(f);
        QString from = QStringLiteral("NULL");
        for (const OrgAsDealer& m : kOrgAsDealer)
            if (f.compare(QLatin1String(m.dealer), Qt::CaseInsensitive) == 0 &&
                orgFields.contains(QLatin1String(m.org), Qt::CaseInsensitive))
                from = QStringLiteral("[vk_org].") + bracket(QLatin1String(m.org));
        org << from + QStringLiteral(" AS ") + bracket(f);
    }
    if (!orgFields.contains(QStringLiteral("OrgType"), Qt::CaseInsensitive))
        return {};
    return QStringLiteral("(SELECT ") + own.join(QStringLiteral(", ")) + QStringLiteral(" FROM main.[Selling Dealers]") +
           QStringLiteral(" UNION ALL SELECT ") + org.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM (SELECT * FROM main.[Finance Company] ORDER BY [ID] LIMIT 1) [vk_org]"
                          " WHERE [vk_org].[OrgType] = 'Dealer') [Selling Dealers]");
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
                              " LEFT JOIN ");
        const QString dealers = used.contains(kDealers) ? sellingDealer() : QString();
        if (dealers.isEmpty())
            from += QStringLiteral("[Selling Dealers] ON [Selling Dealers].[ID] = [Deal].[Dealer ID]");
        else
            from += dealers + QStringLiteral(" ON [Selling Dealers].[ID] = [Deal].[Dealer ID] OR ([Selling Dealers].[ID] "
                                             "IS NULL AND NOT EXISTS (SELECT 1 FROM main.[Selling Dealers] [vk_dealer] "
                                             "WHERE [vk_dealer].[ID] = [Deal].[Dealer ID]))");
        from += QStringLiteral(" LEFT JOIN [Lienholders] ON [Lienholders].[ID] = [Deal].[Lien ID]"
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
