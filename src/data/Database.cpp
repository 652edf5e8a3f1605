/*
 * Wraps one SQLite connection through Qt SQL. Each object registers its own connection name, and
 * opening it throws an Error when the file is missing, the driver is not SQLite, or the file is
 * not a database. On every connection it opened, the constructor installs the program's Val, like
 * and DateValue SQL functions and a busy timeout. Queries go through prepare, execPrepared and
 * exec, which convert bound values with toDb and turn any failure into a thrown Error via
 * databaseError. Transaction starts a write transaction and rolls it back in its destructor unless
 * commit succeeded.
 */
#include "Database.h"

#include "FileModes.h"
#include "common/VbText.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <sqlite3.h>

namespace vk {

namespace {

// Numbers the connections, so each connection gets a unique Qt name such as "vk-1", "vk-2" and so
// on.
QAtomicInteger<quint64> g_connectionCounter;
// Read when a connection opens, so setBusyTimeout affects only connections opened after the call.
QAtomicInteger<int> g_busyTimeoutMs = Database::BusyTimeoutMs;

// Returns nullptr unless the driver handle really is a sqlite3*. The constructor treats that as a
// driver that is not SQLite.
sqlite3* sqliteHandle(QSqlDatabase& db)
{
    const QVariant v = db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(v.constData());
    return nullptr;
}

QString argText(sqlite3_value* v)
{
    const auto* p = reinterpret_cast<const char16_t*>(sqlite3_value_text16(v));
    if (!p)
        return {};
    // bytes16 is read after text16, as SQLite requires. Half the byte count is the number of
    // UTF-16 code units.
    return QString::fromUtf16(p, sqlite3_value_bytes16(v) / 2);
}

// Numbers pass through unchanged. Text is parsed by text::val, and a whole result within ±9e15 is
// returned as an integer, so a parse to 12.0 gives integer 12 while 1.5 stays a double.
void sqlVal(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_FLOAT) {
        sqlite3_result_double(ctx, sqlite3_value_double(argv[0]));
        return;
    }
    const double d = text::val(argText(argv[0]));
    if (d == static_cast<double>(static_cast<long long>(d)) && d > -9e15 && d < 9e15)
        sqlite3_result_int64(ctx, static_cast<long long>(d));
    else
        sqlite3_result_double(ctx, d);
}

// like(pattern, value [, escape]) is what SQLite calls for "value LIKE pattern".
void sqlLike(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // Registering "like" with 2 and 3 arguments replaces SQLite's built-in LIKE operator on this
    // connection. A NULL on either side makes the result NULL.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // "value LIKE pattern ESCAPE 'c'": the character after c matches only itself.
    QChar escape;
    // Without an ESCAPE clause, escape stays a null QChar.
    if (argc == 3) {
        const QString e = argText(argv[2]);
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e[0];
    }
    sqlite3_result_int(ctx, text::like(argText(argv[0]), argText(argv[1]), escape) ? 1 : 0);
}

// DateValue(x): the day number of a stored date (whatever form it was stored in), so
// that dates order as dates; NULL when the value is not a date.
void sqlDateValue(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The result is a Julian day number, so comparing results orders dates correctly.
    const QDate d = text::toDate(argText(argv[0]));
    if (!d.isValid())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int64(ctx, d.toJulianDay());
}

} // namespace

// Returns false when the connection is not SQLite or when any registration fails. Later
// registrations are skipped after the first failure.
bool registerSqlFunctions(QSqlDatabase& db)
{
    sqlite3* h = sqliteHandle(db);
    if (!h)
        return false;
    // Marking the functions deterministic lets SQLite treat each one as giving the same result for
    // the same arguments.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    bool ok = sqlite3_create_function(h, "Val", 1, flags, nullptr, sqlVal, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_create_function(h, "like", 2, flags, nullptr, sqlLike, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_create_function(h, "like", 3, flags, nullptr, sqlLike, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_create_function(h, "DateValue", 1, flags, nullptr, sqlDateValue, nullptr, nullptr) == SQLITE_OK;
    // Also applied here, for connections that did not set it through the connect options.
    sqlite3_busy_timeout(h, g_busyTimeoutMs.loadRelaxed());
    return ok;
}

// On every failure path, the QSqlDatabase copy is dropped before removeDatabase, because Qt
// expects no handle to the connection to remain when it is removed.
Database::Database(const QString& path, Open mode) : m_path(path)
{
    if (mode == Open::Existing && !QFileInfo::exists(path))
        throw Error(err::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path), QStringLiteral("Database"),
                    Error::Category::Database);
    // A new file starts owner and group only: the databases hold payment and
    // Social Security numbers.
    if (mode == Open::Create && !QFileInfo::exists(path))
        filemode::createSecretFile(path);
    m_name = QStringLiteral("vk-%1").arg(++g_connectionCounter);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(path);
    // Makes the connection wait this many milliseconds for another process's lock instead of
    // failing at once.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(g_busyTimeoutMs.loadRelaxed()));
    if (!m_db.open()) {
        const QSqlError e = m_db.lastError();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        fail(QStringLiteral("open"), e);
    }
    if (!registerSqlFunctions(m_db)) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw Error(err::Database, QStringLiteral("The database driver is not SQLite."), QStringLiteral("Database"),
                    Error::Category::Database);
    }
    // A file that is not a database opens fine; the first read tells.
    QSqlQuery probe(m_db);
    // The probe query is also released before the connection is removed.
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        const QSqlError e = probe.lastError();
        probe = QSqlQuery();
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw Error(err::NotADatabase,
                    QStringLiteral("'%1' is not a database file or is damaged: %2").arg(path, e.databaseText()),
                    QStringLiteral("Database"), Error::Category::Database);
    }
}

// Affects only connections opened after the call.
void Database::setBusyTimeout(int ms)
{
    g_busyTimeoutMs.storeRelaxed(ms);
}

int Database::busyTimeout()
{
    return g_busyTimeoutMs.loadRelaxed();
}

// An empty name means the constructor did not finish, so there is no connection to release.
Database::~Database()
{
    if (m_name.isEmpty())
        return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

// Maps SQLite's native result codes onto the program's error numbers. Busy, read-only and
// disk-full get plain-language text instead of SQLite's wording.
Error databaseError(const QSqlError& e, const QString& what, const QString& fileName)
{
    const QString native = e.nativeErrorCode();
    long number = err::Database;
    // Both 5 and 6 are reported as DatabaseBusy. Any code not listed stays err::Database.
    if (native == QLatin1String("5") || native == QLatin1String("6"))
        number = err::DatabaseBusy;
    else if (native == QLatin1String("11"))
        number = err::Corrupt;
    else if (native == QLatin1String("26"))
        number = err::NotADatabase;
    else if (native == QLatin1String("8"))
        number = err::ReadOnly;
    else if (native == QLatin1String("13"))
        number = err::DiskFull;
    QString text = e.databaseText();
    if (text.isEmpty())
        text = e.text();
    if (number == err::DatabaseBusy)
        text = QStringLiteral("The database is in use by another copy of the program; please try again in a moment.");
    else if (number == err::ReadOnly)
        text = QStringLiteral("The database file is read-only, so nothing can be written to it.");
    else if (number == err::DiskFull)
        text = QStringLiteral("The disk is full, so nothing more can be written to the database.");
    // Appends the context, for example "text (open: file.db)", when there is a context or a file
    // name.
    if (!what.isEmpty() || !fileName.isEmpty())
        text = QStringLiteral("%1 (%2: %3)").arg(text, what, fileName);
    return Error(number, text, QStringLiteral("Database"), Error::Category::Database);
}

void Database::fail(const QString& what, const QSqlError& e) const
{
    throw databaseError(e, what, QFileInfo(m_path).fileName());
}

// Null values pass through. true is stored as -1 and false as 0, dates use text::dbDate, and
// date-times use text in the form "yyyy-MM-dd hh:mm:ss".
QVariant Database::toDb(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return v;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? -1 : 0;
    case QMetaType::QDate:
        return text::dbDate(v.toDate());
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    default:
        return v;
    }
}

// Forward-only queries let rows be read once without being buffered. A failed prepare throws with
// the SQL as context.
QSqlQuery Database::prepare(const QString& sql)
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        fail(sql, q.lastError());
    return q;
}

void Database::execPrepared(QSqlQuery& q, const QVariantList& params)
{
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, toDb(params[i]));
    if (!q.exec())
        fail(q.lastQuery(), q.lastError());
}

QSqlQuery Database::exec(const QString& sql, const QVariantList& params)
{
    QSqlQuery q = prepare(sql);
    execPrepared(q, params);
    return q;
}

// Returns an invalid QVariant when there is no row, but only after endOfRows has ruled out a read
// error.
QVariant Database::scalar(const QString& sql, const QVariantList& params)
{
    QSqlQuery q = exec(sql, params);
    if (q.next())
        return q.value(0);
    endOfRows(q, sql);
    return {};
}

std::vector<QSqlRecord> Database::rows(const QString& sql, const QVariantList& params)
{
    QSqlQuery q = exec(sql, params);
    std::vector<QSqlRecord> out;
    while (q.next())
        out.push_back(q.record());
    endOfRows(q, sql);
    return out;
}

void Database::endOfRows(const QSqlQuery& q, const QString& sql) const
{
    // next() is false at the end and on a page that cannot be read; only the error
    // tells them apart, and a list cut short must not pass for a whole one.
    if (q.lastError().type() != QSqlError::NoError)
        fail(sql, q.lastError());
}

long long Database::lastInsertId()
{
    return scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

// Matches the table name without regard to case.
bool Database::hasTable(const QString& table)
{
    return scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                  {table})
               .toInt() > 0;
}

QStringList Database::fieldNames(const QString& table)
{
    QStringList names;
    QSqlQuery q = exec(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// BEGIN IMMEDIATE takes the write lock at the start, so a busy database fails here rather than
// partway through the work.
Database::Transaction::Transaction(Database& db) : m_db(db)
{
    m_db.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

Database::Transaction::~Transaction()
{
    // Uses a bare query rather than exec, so a failed rollback does not throw from the destructor.
    if (!m_done) {
        QSqlQuery q(m_db.m_db);
        q.exec(QStringLiteral("ROLLBACK"));
    }
}

// If COMMIT throws, m_done stays false and the destructor rolls back.
void Database::Transaction::commit()
{
    m_db.exec(QStringLiteral("COMMIT"));
    m_done = true;
}

} // namespace vk
