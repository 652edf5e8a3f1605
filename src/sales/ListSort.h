#pragma once

#include <QString>
#include <QStringList>

class QSqlQuery;

namespace vk {

class AppContext;

// The column-header sort that every list shares, and the two helpers that take a
// list's query apart.
namespace listsort {

// Trimed_Selection: the query without its order clause; a bare table name becomes
// "Select * From " + the name.
QString trimedSelection(const QString& sfSelect);

// Sort_Order: " " + the part of the upper-cased text from its first "ORDER" on;
// "" when there is none.
QString sortOrder(const QString& criteria);

// Record_Sort's order clause: toggles the process-wide direction ("Desc" at the
// first call) and returns " ORDER BY [field] " + direction. With a save key the
// clause is stored under "Settings" / saveKey.
QString recordSort(AppContext& ctx, const QString& field, const QString& saveKey = QString());

// A stored order clause is taken only when it sorts by one of the list's own
// fields, ascending or descending; then it comes back written with the field's
// own name (" Order By [Field] Asc"). Anything else gives the fallback, so a
// clause can never change what the list's query does.
QString safeOrderClause(const QString& stored, const QStringList& fields, const QString& fallback);

// A list's read failure and whether the user was told: the same failure found
// again by the next rebuild is not said twice.
class ListError {
public:
    const QString& text() const { return m_text; }
    void set(const QString& text);
    bool hasNew() const { return !m_shown; }
    // The failure not yet said (and now counted as said); empty when there is none.
    QString takeNew();

private:
    QString m_text;
    bool m_shown = true;
    QString m_lastShown;
};

// After a list's rows were read to their end: an Error when the reading stopped on a
// failure (a damaged page of the file, a lost lock) rather than at the last row, so
// that a list cut short is never shown as complete.
void checkFetched(const QSqlQuery& q);

// A database error as a list says it: the database's words and the file, without the
// statement ("database disk image is malformed (VKP.MDB)"), so the same failure reads
// the same whatever the filter.
QString failureText(const QString& description);

} // namespace listsort
} // namespace vk
