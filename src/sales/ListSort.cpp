/*
 * Helpers that every list uses to take its query apart, build and check the column-header sort
 * clause, and report read failures. trimedSelection and sortOrder split a query at its order
 * clause. recordSort toggles the direction kept in the AppContext and may store the clause in the
 * settings; safeOrderClause accepts a stored clause only in that same shape. ListError and
 * failureText shape how a read failure reaches the user, and checkFetched turns a read that
 * stopped on an error into a thrown Error.
 */
#include "ListSort.h"

#include "common/AppContext.h"
#include "settings/SettingsStore.h"

#include "common/Error.h"
#include "data/Database.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace vk::listsort {

QString trimedSelection(const QString& sfSelect)
{
    QString s = sfSelect;
    // The search runs on an upper-cased copy, so " Order" and " order" also cut; what is kept
    // keeps its own case.
    const qsizetype at = s.toUpper().indexOf(QLatin1String(" ORDER"));
    if (at >= 0)
        s.truncate(at);
    if (!s.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
        s.prepend(QStringLiteral("Select * From "));
    return s;
}

QString sortOrder(const QString& criteria)
{
    const QString upper = criteria.toUpper();
    const qsizetype at = upper.indexOf(QLatin1String("ORDER"));
    if (at < 0)
        return {};
    return QLatin1Char(' ') + upper.mid(at);
}

QString recordSort(AppContext& ctx, const QString& field, const QString& saveKey)
{
    // An empty or unknown direction counts as not "Desc", so field Name gives " ORDER BY [Name]
    // Desc" at the first call and " ORDER BY [Name] Asc" at the next.
    ctx.sortDirection = ctx.sortDirection == QLatin1String("Desc") ? QStringLiteral("Asc") : QStringLiteral("Desc");
    const QString order = QStringLiteral(" ORDER BY [") + field + QStringLiteral("] ") + ctx.sortDirection;
    if (!saveKey.isEmpty())
        ctx.settings().save(QStringLiteral("Settings"), saveKey, order);
    return order;
}

QString safeOrderClause(const QString& stored, const QStringList& fields, const QString& fallback)
{
    static const QRegularExpression clause(
        QStringLiteral("^\\s*ORDER\\s+BY\\s+\\[([^\\]]+)\\]\\s+(ASC|DESC)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = clause.match(stored);
    if (!m.hasMatch())
        return fallback;
    for (const QString& f : fields) {
        if (f.compare(m.captured(1), Qt::CaseInsensitive) != 0)
            continue;
        const bool desc = m.captured(2).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
        // The list's spelling replaces the stored one: "order by [name] desc" with field "Name"
        // gives " Order By [Name] Desc".
        return QStringLiteral(" Order By [") + f + (desc ? QStringLiteral("] Desc") : QStringLiteral("] Asc"));
    }
    return fallback;
}

void ListError::set(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    // A new text counts as already said when it is empty or equals the last failure shown: failure
    // A, then a clean rebuild, then A again stays silent.
    m_shown = text.isEmpty() || text == m_lastShown;
}

QString ListError::takeNew()
{
    if (m_shown)
        return {};
    m_shown = true;
    m_lastShown = m_text;
    return m_text;
}

void checkFetched(const QSqlQuery& q)
{
    const QSqlError e = q.lastError();
    if (e.isValid())
        throw databaseError(e);
}

QString failureText(const QString& description)
{
    const qsizetype open = description.indexOf(QLatin1String(" ("));
    if (open < 0 || !description.endsWith(QLatin1Char(')')))
        return description;
    // Trace: "malformed (stmt: VKP.MDB)" gives inner "stmt: VKP.MDB" and so "malformed (VKP.MDB)";
    // with no ": " inside, only the text before " (" is kept.
    const QString inner = description.mid(open + 2, description.size() - open - 3);
    const qsizetype colon = inner.lastIndexOf(QLatin1String(": "));
    const QString head = description.left(open);
    return colon < 0 ? head : head + QStringLiteral(" (") + inner.mid(colon + 2) + QLatin1Char(')');
}

} // namespace vk::listsort
