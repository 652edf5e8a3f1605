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
#include <map>
#include <memory>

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

bool SchemaUpgrade::isCurrent()
{
    bool current = false;
    Procedure::ignoreErrors([&] {
        Database db(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
        if (db.hasTable(QStringLiteral("Deal")))
            current = db.fieldNames(QStringLiteral("Deal")).contains(QStringLiteral("CIN"), Qt::CaseInsensitive);
    });
    return current;
}

SchemaUpgrade::Result SchemaUpgrade::checkFields(std::optional<bool> doIt)
{
    Result result;
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Check_Fields"), [&] {
        return TraceArgs().optional(u"DoIt", doIt).text();
    });

    // The steps ignore their errors, so this procedure never reports one.
    ensureIndexes();
    const bool current = isCurrent();
    if (current && !doIt.value_or(false))
        return result;
    result.ran = true;

    std::map<DbFile, std::unique_ptr<Database>> open;
    std::map<DbFile, bool> failed;
    auto database = [&](DbFile f) -> Database* {
        if (failed[f])
            return nullptr;
        auto it = open.find(f);
        if (it != open.end())
            return it->second.get();
        Database* db = nullptr;
        Procedure::ignoreErrors([&] {
            auto p = std::make_unique<Database>(dbfile::path(m_ctx.dbFolder, f));
            db = p.get();
            open.emplace(f, std::move(p));
        });
        if (!db)
            failed[f] = true;
        return db;
    };

    for (const UpgradeStep& step : schema::upgradeSteps()) {
        Database* db = database(step.file);
        const TableDef* table = schema::table(step.file, QLatin1String(step.table));
        if (!db || !table)
            continue;
        const QString fileName = dbfile::name(step.file);
        Procedure::ignoreErrors([&] {
            Database::Transaction tx(*db);
            if (step.fields.empty()) {
                if (Procedure::ignoreErrors([&] { db->exec(schema::createTableSql(*table, step.number)); }))
                    result.added << fileName + QStringLiteral(": table ") + QLatin1String(table->name);
                for (const IndexDef& i : table->indexes)
                    Procedure::ignoreErrors([&] { db->exec(schema::createIndexSql(*table, i)); });
            } else {
                QStringList addedNow;
                for (const char* name : step.fields) {
                    const FieldDef* f = schema::field(*table, QLatin1String(name));
                    if (!f)
                        continue;
                    FieldDef def = *f;
                    def.name = name;  // the step's own spelling
                    const QString tableSql = QLatin1Char('[') + QLatin1String(table->name) + QLatin1Char(']');
                    const bool added = Procedure::ignoreErrors([&] {
                        db->exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(tableSql, schema::columnSql(def)));
                    });
                    if (!added)
                        continue;
                    addedNow << QLatin1Char('[') + QLatin1String(name) + QStringLiteral("] = NULL");
                    result.added << fileName + QStringLiteral(": ") + QLatin1String(table->name) + QLatin1Char('.') +
                                        QLatin1String(name);
                }
                // A field added to a table with records leaves them empty; only new
                // records get the default.
                if (!addedNow.isEmpty())
                    Procedure::ignoreErrors([&] {
                        db->exec(QStringLiteral("UPDATE [%1] SET %2")
                                     .arg(QLatin1String(table->name), addedNow.join(QStringLiteral(", "))));
                    });
            }
            tx.commit();
        });
    }
    open.clear();

    result.descriptions = updateDescriptions();
    return result;
}

void SchemaUpgrade::ensureIndexes()
{
    for (DbFile f : {DbFile::Sales, DbFile::Program, DbFile::StateMatrix, DbFile::Finance}) {
        const QString path = dbfile::path(m_ctx.dbFolder, f);
        if (!QFileInfo::exists(path))
            continue;
        Procedure::ignoreErrors([&] {
            Database db(path);
            for (const TableDef& t : schema::tables()) {
                if (t.file != f || t.indexes.empty() || !db.hasTable(QLatin1String(t.name)))
                    continue;
                const QStringList fields = db.fieldNames(QLatin1String(t.name));
                for (const IndexDef& i : t.indexes)
                    if (fields.contains(QLatin1String(i.field), Qt::CaseInsensitive) &&
                        (!i.field2 || fields.contains(QLatin1String(i.field2), Qt::CaseInsensitive)))
                        Procedure::ignoreErrors([&] { db.exec(schema::createIndexSql(t, i, true)); });
            }
        });
    }
}

int SchemaUpgrade::updateDescriptions()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub UpdateDescriptions"));
    int written = 0;
    const bool showCost = text::val(m_ctx.settings().read(QStringLiteral("Settings"), QStringLiteral("Show Cost"))) == -1.0;
    Procedure::ignoreErrors([&] {
        Database db(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
        std::vector<std::pair<QVariant, CoverageFields>> deals;
        {
            QSqlQuery q = db.exec(QStringLiteral("SELECT [ID], %1 FROM [Deal] WHERE [Warranty Desc] IS NULL")
                                      .arg(QLatin1String(kCoverageColumns)));
            while (q.next())
                deals.push_back({q.value(0),
                                 {q.value(1), q.value(2), q.value(3), q.value(4), q.value(5), q.value(6), q.value(7),
                                  q.value(8), q.value(9), q.value(10), q.value(11)}});
        }
        if (deals.empty())
            return;
        Database::Transaction tx(db);
        QSqlQuery update = db.prepare(QStringLiteral("UPDATE [Deal] SET [Warranty Desc] = ? WHERE [ID] = ?"));
        for (const auto& [id, fields] : deals) {
            if (Procedure::ignoreErrors([&] { db.execPrepared(update, {coverageDescription(fields, showCost), id}); }))
                ++written;
        }
        update = QSqlQuery();
        tx.commit();
    });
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
