#include "SchemaUpgrade.h"

#include "Database.h"
#include "Schema.h"
#include "common/AppContext.h"
#include "common/Currency.h"
#include "common/VbText.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace vk {

namespace {
const QString kModule = QStringLiteral("modVK");

QString trimmedText(const QVariant& v)
{
    return text::str(v).trimmed();
}

QString trimmedNumber(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? text::number(d) : v.toString().trimmed();
}

QString trimmedMoney(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    return Currency::fromVariant(v).toString();
}
} // namespace

// Columns of the sale in the order CoverageFields holds them.
const char* const kCoverageColumns =
    "[Warranty Catagory], [Warranty Plan], [Warranty Deductible], [Warranty PlanCode], [Car_Class], [ClassOverride], "
    "[Warranty Start], [Warranty Expiration], [Warranty Sell], [Warranty Cost], [Option_String]";

CoverageFields CoverageFields::fromRecord(const QSqlRecord& d)
{
    return {d.value(QStringLiteral("Warranty Catagory")), d.value(QStringLiteral("Warranty Plan")),
            d.value(QStringLiteral("Warranty Deductible")), d.value(QStringLiteral("Warranty PlanCode")),
            d.value(QStringLiteral("Car_Class")),          d.value(QStringLiteral("ClassOverride")),
            d.value(QStringLiteral("Warranty Start")),     d.value(QStringLiteral("Warranty Expiration")),
            d.value(QStringLiteral("Warranty Sell")),      d.value(QStringLiteral("Warranty Cost")),
            d.value(QStringLiteral("Option_String"))};
}

QString coverageDescription(const CoverageFields& d, bool showCost)
{
    QString s = text::str(d.category) + QStringLiteral(" - ") + text::str(d.plan) + QStringLiteral(" - $") +
                trimmedNumber(d.deductible) + QStringLiteral(".00 Deductible - Plan Code: ") + trimmedText(d.planCode) +
                QStringLiteral(" - Class: ") + trimmedText(d.carClass);
    if (!d.classOverride.isNull() && d.classOverride.toDouble() == -1.0)
        s += QStringLiteral("(M)");
    s += QStringLiteral("\r\nEffective: ") + text::getStringDate(d.start) + QStringLiteral(" - Expires: ") +
         text::getStringDate(d.expiration) + QStringLiteral(" - Sell: ") + trimmedMoney(d.sell);
    if (showCost)
        s += QStringLiteral(" - Cost: ") + trimmedMoney(d.cost);
    const QString options = text::str(d.options);
    if (!options.isEmpty())
        s += QStringLiteral(" - Add On's: ") + options;
    return s;
}

namespace {

// The database files of one run of the upgrade, each opened once; nullptr for a file
// that does not exist. Opening a file that is not a database throws.
class OpenFiles {
public:
    explicit OpenFiles(const QString& folder) : m_folder(folder) {}

    Database* get(DbFile f)
    {
        auto it = m_open.find(f);
        if (it != m_open.end())
            return it->second.get();
        const QString path = dbfile::path(m_folder, f);
        std::unique_ptr<Database> db;
        if (QFileInfo::exists(path))
            db = std::make_unique<Database>(path);
        return m_open.emplace(f, std::move(db)).first->second.get();
    }

private:
    QString m_folder;
    std::map<DbFile, std::unique_ptr<Database>> m_open;
};

QString fileKind(DbFile f)
{
    switch (f) {
    case DbFile::Sales: return QStringLiteral("sales database");
    case DbFile::Program: return QStringLiteral("program database");
    case DbFile::StateMatrix: return QStringLiteral("state matrix");
    case DbFile::Finance: return QStringLiteral("finance database");
    case DbFile::Pool: return QStringLiteral("certificate pool");
    }
    return {};
}

// What a step still has to create: its table, or those of its fields that are
// missing. Nothing when the step is done.
struct StepWork {
    bool table = false;
    std::vector<const char*> fields;
    bool done() const { return !table && fields.empty(); }
};

StepWork pendingWork(Database& db, const UpgradeStep& step)
{
    StepWork w;
    const QString table = QLatin1String(step.table);
    if (step.fields.empty()) {
        w.table = !db.hasTable(table);
        return w;
    }
    // Every table that a step adds fields to is part of the file since its first
    // version: a file without it is not one of the program's files.
    if (!db.hasTable(table))
        throw Error(err::Corrupt,
                    QStringLiteral("'%1' has no table '%2'; the file is damaged or is not the program's %3.")
                        .arg(QFileInfo(db.path()).fileName(), table, fileKind(step.file)),
                    QStringLiteral("Database"), Error::Category::Database);
    const QStringList have = db.fieldNames(table);
    for (const char* f : step.fields)
        if (!have.contains(QLatin1String(f), Qt::CaseInsensitive))
            w.fields.push_back(f);
    return w;
}

const QString kDeal = QStringLiteral("Deal");
const QString kDescription = QStringLiteral("Warranty Desc");

// True when every sale has its coverage description; false while the description
// field itself is missing.
bool descriptionsWritten(Database& sales)
{
    if (!sales.hasTable(kDeal) || !sales.fieldNames(kDeal).contains(kDescription, Qt::CaseInsensitive))
        return false;
    return !sales.scalar(QStringLiteral("SELECT 1 FROM [Deal] WHERE [Warranty Desc] IS NULL LIMIT 1")).isValid();
}

// What the upgrade still has to do in a folder.
struct Plan {
    std::vector<const UpgradeStep*> steps;  // the steps not done, in their order
    bool descriptions = false;              // sales without a coverage description
    bool salesMissing = false;
    bool current() const { return !salesMissing && steps.empty() && !descriptions; }
};

Plan planOf(OpenFiles& files)
{
    Plan p;
    for (const UpgradeStep& step : schema::upgradeSteps()) {
        Database* db = files.get(step.file);
        if (db && !pendingWork(*db, step).done())
            p.steps.push_back(&step);
    }
    Database* sales = files.get(DbFile::Sales);
    p.salesMissing = !sales;
    p.descriptions = sales && !descriptionsWritten(*sales);
    return p;
}

// Throws when the engine's quick check finds the file damaged.
void requireSound(Database& db)
{
    QStringList problems;
    QSqlQuery q = db.exec(QStringLiteral("PRAGMA quick_check"));
    while (q.next())
        if (q.value(0).toString() != QLatin1String("ok"))
            problems << q.value(0).toString();
    if (!problems.isEmpty())
        throw Error(err::Corrupt,
                    QStringLiteral("'%1' is damaged (%2); nothing was changed. Repair the file or restore a backup, "
                                   "then start the upgrade again.")
                        .arg(QFileInfo(db.path()).fileName(), problems.first()),
                    QStringLiteral("Database"), Error::Category::Database);
}

// Runs one step in one transaction; adds what it created to added once committed.
void runStep(Database& db, const UpgradeStep& step, QStringList& added)
{
    const QString fileName = dbfile::name(step.file);
    const QString tableName = QLatin1String(step.table);
    try {
        const TableDef* table = schema::table(step.file, tableName);
        if (!table)
            throw Error(err::Database, QStringLiteral("The schema has no table '%1'.").arg(tableName));
        Database::Transaction tx(db);
        // Tested again under the write lock: another copy of the program may have
        // done the step since it was planned.
        const StepWork w = pendingWork(db, step);
        QStringList addedNow;
        if (w.table) {
            db.exec(schema::createTableSql(*table, step.number));
            for (const IndexDef& i : table->indexes)
                db.exec(schema::createIndexSql(*table, i));
            addedNow << fileName + QStringLiteral(": table ") + QLatin1String(table->name);
        }
        QStringList cleared;
        for (const char* name : w.fields) {
            const FieldDef* f = schema::field(*table, QLatin1String(name));
            if (!f)
                throw Error(err::Database, QStringLiteral("The schema has no field '%1.%2'.").arg(tableName, QLatin1String(name)));
            FieldDef def = *f;
            def.name = name;  // the step's own spelling
            db.exec(QStringLiteral("ALTER TABLE [%1] ADD COLUMN %2").arg(QLatin1String(table->name), schema::columnSql(def)));
            cleared << QLatin1Char('[') + QLatin1String(name) + QStringLiteral("] = NULL");
            addedNow << fileName + QStringLiteral(": ") + QLatin1String(table->name) + QLatin1Char('.') + QLatin1String(name);
        }
        // A field added to a table with records leaves them empty; only new records
        // get the default.
        if (!cleared.isEmpty())
            db.exec(QStringLiteral("UPDATE [%1] SET %2").arg(QLatin1String(table->name), cleared.join(QStringLiteral(", "))));
        tx.commit();
        added += addedNow;
    } catch (const Error& e) {
        throw Error(e.number(),
                    QStringLiteral("Upgrade step %1 (%2, table %3) could not be done: %4")
                        .arg(step.number)
                        .arg(fileName, tableName, e.description()),
                    e.source(), e.category());
    }
}

} // namespace

bool SchemaUpgrade::isCurrent()
{
    OpenFiles files(m_ctx.dbFolder);
    return planOf(files).current();
}

SchemaUpgrade::Result SchemaUpgrade::checkFields(std::optional<bool> doIt)
{
    Result result;
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Check_Fields"), [&] {
        return TraceArgs().optional(u"DoIt", doIt).text();
    });

    bool salesMissing = true;
    // The steps to run, then the descriptions, then the indexes.
    qint64 total = 2, done = 0;
    auto stepDone = [&](const QString& text) { m_sink->step(++done, total, text); };
    {
        OpenFiles files(m_ctx.dbFolder);
        const Plan plan = planOf(files);
        salesMissing = plan.salesMissing;
        if (!plan.current() || doIt.value_or(false)) {
            total += static_cast<qint64>(plan.steps.size());
            m_sink->step(0, total, QStringLiteral("Upgrading the databases ..."));
            result.ran = true;
            // A damaged file is not written to: the engine's check of every file
            // that is about to change comes first, so that nothing changes at all.
            std::vector<DbFile> changing;
            for (const UpgradeStep* step : plan.steps)
                if (std::find(changing.begin(), changing.end(), step->file) == changing.end())
                    changing.push_back(step->file);
            if (plan.descriptions && std::find(changing.begin(), changing.end(), DbFile::Sales) == changing.end())
                changing.push_back(DbFile::Sales);
            for (DbFile f : changing)
                requireSound(*files.get(f));
            for (const UpgradeStep* step : plan.steps) {
                runStep(*files.get(step->file), *step, result.added);
                stepDone(QStringLiteral("Upgrade step %1 (%2)").arg(step->number).arg(dbfile::name(step->file)));
            }
        }
    }
    if (result.ran && !salesMissing)
        result.descriptions = updateDescriptions();
    if (result.ran)
        stepDone(QStringLiteral("Coverage descriptions"));
    ensureIndexes();
    if (result.ran)
        stepDone(QStringLiteral("Indexes"));
    return result;
}

void SchemaUpgrade::ensureIndexes()
{
    for (DbFile f : {DbFile::Sales, DbFile::Program, DbFile::StateMatrix, DbFile::Finance}) {
        const QString path = dbfile::path(m_ctx.dbFolder, f);
        if (!QFileInfo::exists(path))
            continue;
        Database db(path);
        std::vector<std::pair<const TableDef*, const IndexDef*>> missing;
        for (const TableDef& t : schema::tables()) {
            if (t.file != f || t.indexes.empty() || !db.hasTable(QLatin1String(t.name)))
                continue;
            const QStringList fields = db.fieldNames(QLatin1String(t.name));
            for (const IndexDef& i : t.indexes)
                if (fields.contains(QLatin1String(i.field), Qt::CaseInsensitive) &&
                    (!i.field2 || fields.contains(QLatin1String(i.field2), Qt::CaseInsensitive)) &&
                    db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ? "
                                             "COLLATE NOCASE"),
                              {QLatin1String(i.name)})
                            .toInt() == 0)
                    missing.push_back({&t, &i});
        }
        if (missing.empty())
            continue;
        Database::Transaction tx(db);
        for (const auto& [t, i] : missing)
            db.exec(schema::createIndexSql(*t, *i, true));
        tx.commit();
    }
}

int SchemaUpgrade::updateDescriptions()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub UpdateDescriptions"));
    int written = 0;
    const bool showCost = text::val(m_ctx.settings().read(QStringLiteral("Settings"), QStringLiteral("Show Cost"))) == -1.0;
    Database db(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
    // Batch by batch in the order of the sales, each batch read and written under
    // the write lock, so that a run stopped half-way keeps the batches it finished
    // and a sale changed by another copy in the meantime is described as it is now.
    QVariant after = std::numeric_limits<qint64>::min();
    for (;;) {
        // Nothing to write takes no write lock (a current file may be read-only).
        if (!db.scalar(QStringLiteral("SELECT 1 FROM [Deal] WHERE [Warranty Desc] IS NULL AND [ID] > ? LIMIT 1"), {after})
                 .isValid())
            break;
        Database::Transaction tx(db);
        std::vector<std::pair<QVariant, CoverageFields>> deals;
        {
            QSqlQuery q = db.exec(QStringLiteral("SELECT [ID], %1 FROM [Deal] WHERE [Warranty Desc] IS NULL AND [ID] > ? "
                                                 "ORDER BY [ID] LIMIT %2")
                                      .arg(QLatin1String(kCoverageColumns))
                                      .arg(DescriptionBatch),
                                  {after});
            while (q.next())
                deals.push_back({q.value(0),
                                 {q.value(1), q.value(2), q.value(3), q.value(4), q.value(5), q.value(6), q.value(7),
                                  q.value(8), q.value(9), q.value(10), q.value(11)}});
        }
        if (deals.empty())
            break;
        QSqlQuery update =
            db.prepare(QStringLiteral("UPDATE [Deal] SET [Warranty Desc] = ? WHERE [ID] = ? AND [Warranty Desc] IS NULL"));
        int inBatch = 0;
        for (const auto& [id, fields] : deals) {
            db.execPrepared(update, {coverageDescription(fields, showCost), id});
            inBatch += update.numRowsAffected();
        }
        update = QSqlQuery();
        tx.commit();
        written += inBatch;
        after = deals.back().first;
    }
    return written;
}

QStringList createDatabaseFiles(const QString& folder)
{
    QStringList created;
    QDir().mkpath(folder);
    for (DbFile f : {DbFile::Sales, DbFile::Program, DbFile::StateMatrix, DbFile::Finance}) {
        const QString path = dbfile::path(folder, f);
        if (QFileInfo::exists(path))
            continue;
        const QString partial = path + QStringLiteral(".new");
        QFile::remove(partial);
        {
            Database db(partial, Database::Open::Create);
            schema::create(db, f, schema::lastStep());
            schema::seedNewFile(db, f);
        }
        // The file appears under its name only when it is complete.
        if (!QFile::rename(partial, path))
            throw Error(err::FileAccess, QStringLiteral("Could not create '%1'.").arg(path), QString(),
                        Error::Category::File);
        created << dbfile::name(f);
    }
    return created;
}

} // namespace vk
