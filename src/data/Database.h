#pragma once

#include "common/Error.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <vector>

namespace vk {

// One open database file. Every outside value enters a query as a bound parameter
// ("?" placeholders); QDate values are bound as yyyy-mm-dd, booleans as -1/0.
// Failures throw vk::Error with the category Database.
class Database {
public:
    enum class Open { Existing, Create };

    // Milliseconds a statement waits for another copy's lock before it fails.
    static constexpr int BusyTimeoutMs = 30000;
    // The wait of connections opened from now on (tests shorten it to see a
    // locked file fail quickly).
    static void setBusyTimeout(int ms);
    static int busyTimeout();

    explicit Database(const QString& path, Open mode = Open::Existing);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const { return m_path; }
    QSqlDatabase& handle() { return m_db; }
    const QString& connectionName() const { return m_name; }

    // Runs a statement and returns the active query (positioned before the first row).
    QSqlQuery exec(const QString& sql, const QVariantList& params = {});
    // First column of the first row; an invalid QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // All rows of a query; throws when a row cannot be read (a damaged page).
    std::vector<QSqlRecord> rows(const QString& sql, const QVariantList& params = {});
    // After a loop over next(): throws when it ended on an error rather than at the
    // end of the rows.
    void endOfRows(const QSqlQuery& q, const QString& sql) const;
    // Prepares a statement to run many times with different values.
    QSqlQuery prepare(const QString& sql);
    void execPrepared(QSqlQuery& q, const QVariantList& params);
    long long lastInsertId();

    bool hasTable(const QString& table);
    // Field names of a table in their stored order.
    QStringList fieldNames(const QString& table);

    // A write transaction (BEGIN IMMEDIATE) that rolls back unless committed.
    class Transaction {
    public:
        explicit Transaction(Database& db);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        Database& m_db;
        bool m_done = false;
    };

    static QVariant toDb(const QVariant& v);

private:
    [[noreturn]] void fail(const QString& what, const QSqlError& e) const;

    QString m_path;
    QString m_name;
    QSqlDatabase m_db;
};

// The program's error for a database engine's: busy, damaged, not a database,
// read-only and full disk get their own numbers and plain words; what and the file
// name follow in brackets when given.
Error databaseError(const QSqlError& e, const QString& what = QString(), const QString& fileName = QString());

// Registers the functions and collations the stored queries use on a connection:
// Val, and a LIKE that takes "*" and "?" as wild cards and ignores letter case
// (also for non-ASCII letters).
bool registerSqlFunctions(QSqlDatabase& db);

} // namespace vk
