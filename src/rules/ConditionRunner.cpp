#include "ConditionRunner.h"

#include "ScriptEngine.h"
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "trace/Procedure.h"

#include <cmath>
#include <memory>
#include <optional>

namespace vk::rules {

namespace {

const QString kSection = QStringLiteral("\u00A7");

QString fieldText(const QString& name, const QVariant& v)
{
    const TableDef* deal = schema::table(DbFile::Sales, u"Deal");
    const FieldDef* f = deal ? schema::field(*deal, name) : nullptr;
    if (f && f->type == FieldType::YesNo)
        return text::val(v.toString()) != 0.0 ? QStringLiteral("True") : QStringLiteral("False");
    if (f && f->type == FieldType::Date) {
        const QString d = text::getStringDate(v);
        return d.isEmpty() ? v.toString() : d;
    }
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return text::number(v.toDouble());
    default:
        return v.toString();
    }
}

// The class read back from the script: rounded half to even; nothing when it is
// not a number or does not fit in 16 bits.
std::optional<int> wholeClass(const ScriptValue& v)
{
    double d = 0;
    switch (v.kind) {
    case ScriptValue::Kind::Empty: d = 0; break;
    case ScriptValue::Kind::Boolean: d = v.boolean ? -1 : 0; break;
    case ScriptValue::Kind::Integer: d = static_cast<double>(v.integer); break;
    case ScriptValue::Kind::Double: d = v.number; break;
    case ScriptValue::Kind::String: {
        bool ok = false;
        d = v.text.trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
        break;
    }
    }
    const double r = std::nearbyint(d);
    if (!std::isfinite(r) || r < -32768.0 || r > 32767.0)
        return std::nullopt;
    return static_cast<int>(r);
}

} // namespace

std::vector<QString> itemValues(const std::vector<ConditionItem>& items, const QSqlRecord& deal)
{
    std::vector<QString> values;
    values.reserve(items.size());
    for (const ConditionItem& item : items) {
        QString value = kSection;
        if (item.type == Database) {
            const QString name = strippedOuter(item.text);
            const int idx = deal.indexOf(name);
            if (idx >= 0 && !deal.isNull(idx))
                value = fieldText(name, deal.value(idx));
        }
        values.push_back(value);
    }
    return values;
}

ConditionRunner::Outcome ConditionRunner::checkConditions(QString& vClass, QString& groupId, long long dealId,
                                                          bool printConditions)
{
    Outcome out;
    Procedure proc(m_ctx.trace(), QStringLiteral("Info"), QStringLiteral("Sub Check_Conditions"), [&] {
        return TraceArgs()
            .add(u"V_Class", vClass)
            .add(u"GroupID", groupId)
            .object(u"AOData", u"Data")
            .object(u"DealData", u"Data")
            .add(u"PrintConditions", printConditions)
            .text();
    });

    if (groupId.trimmed().isEmpty())
        groupId = QStringLiteral("0");
    int running = wholeClass(ScriptValue::fromDouble(text::val(vClass))).value_or(0);

    struct Condition {
        QString formula;
    };
    std::vector<Condition> conditions;
    Procedure::ignoreErrors([&] {
        vk::Database prog(dbfile::path(m_ctx.dbFolder, DbFile::Program));
        QSqlQuery q = prog.exec(QStringLiteral("SELECT [Condition] FROM [Conditions] WHERE [GroupID] = ? "
                                               "ORDER BY [Priority] Asc, rowid Asc"),
                                {text::val(groupId)});
        while (q.next())
            conditions.push_back({text::str(q.value(0))});
    });
    if (conditions.empty())
        return out;

    std::unique_ptr<vk::Database> sales;
    QSqlRecord deal;
    struct AddOnRow {
        QVariant rowid;
        double id;
    };
    std::vector<AddOnRow> addOns;
    Procedure::ignoreErrors([&] {
        sales = std::make_unique<vk::Database>(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
        const auto rows = sales->rows(QStringLiteral("SELECT * FROM [Deal] WHERE [ID] = ?"), {dealId});
        if (!rows.empty())
            deal = rows.front();
        QSqlQuery q = sales->exec(QStringLiteral("SELECT rowid, [ID] FROM [AddOns] WHERE [DealID] = ? AND [GroupID] = ? "
                                                 "ORDER BY [ID] Asc, rowid Asc"),
                                  {dealId, text::val(groupId)});
        while (q.next())
            addOns.push_back({q.value(0), q.value(1).toDouble()});
    });

    std::unique_ptr<vk::Database::Transaction> tx;
    auto mark = [&](const QString& item, int selected, int nc) {
        if (item == QLatin1String("0") || !sales)
            return;
        bool ok = false;
        const double id = item.toDouble(&ok);
        if (!ok)
            return;
        for (const AddOnRow& row : addOns) {
            if (row.id != id)
                continue;
            Procedure::ignoreErrors([&] {
                if (!tx)
                    tx = std::make_unique<vk::Database::Transaction>(*sales);
                sales->exec(QStringLiteral("UPDATE [AddOns] SET [Selected] = ?, [NC] = ? WHERE rowid = ?"),
                            {selected, nc, row.rowid});
            });
            return;
        }
    };

    const int year = m_ctx.clock().today().year();
    ScriptEngine engine;
    for (const Condition& c : conditions) {
        const std::vector<ConditionItem> items = cutFormula(c.formula);
        const QString statement = buildStatement(items, itemValues(items, deal), year);

        engine.reset();
        engine.execute(QStringLiteral("VClass = ") + text::signed_(running));
        engine.execute(QStringLiteral("StdItem = ") + text::signed_(0));
        engine.execute(QStringLiteral("ExcItem = ") + text::signed_(0));
        engine.execute(QStringLiteral("ChgItem = ") + text::signed_(0));
        if (printConditions) {
            m_ctx.prompter().print(statement);
            out.statements << statement;
        }
        if (statement.contains(kSection))
            continue;

        engine.execute(statement);
        if (const std::optional<int> cls = wholeClass(engine.variable(QStringLiteral("VClass"))))
            running = *cls;
        if (running != text::val(vClass))
            ++out.count;
        vClass = QString::number(running);

        mark(engine.variable(QStringLiteral("StdItem")).toText().trimmed(), -1, -1);
        mark(engine.variable(QStringLiteral("ExcItem")).toText().trimmed(), 0, 0);
        mark(engine.variable(QStringLiteral("ChgItem")).toText().trimmed(), -1, 0);
    }
    if (tx)
        Procedure::ignoreErrors([&] { tx->commit(); });
    return out;
}

} // namespace vk::rules
