/*
 * Runs a group's warranty conditions against one sale. For each stored condition, the formula is
 * cut into items and itemValues turns the sale's fields into text. buildStatement then makes a
 * script statement, and a ScriptEngine runs it with VClass, StdItem, ExcItem and ChgItem preset.
 * VClass carries the class from one condition to the next, and the three item variables mark
 * add-on rows. The overload taking a deal ID loads the sale and its add-ons, calls the overload
 * taking a record, and writes back only the marks that changed.
 */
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

// This section sign is the value of every item without a field value. A built statement that
// contains it is skipped rather than run.
const QString kSection = QStringLiteral("\u00A7");

// A field's value as a variant converts to text; f is the field's definition, when known.
QString fieldText(const FieldDef* f, const QVariant& v)
{
    // Yes/no fields become True or False depending on whether text::val of the value is nonzero.
    // Dates use text::getStringDate and fall back to the raw text when that gives nothing.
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
    // std::nearbyint uses the current rounding mode, which is to-nearest-even by default: 2.5
    // gives 2 and 3.5 gives 4. A result such as 40000 lies outside -32768..32767 and gives
    // nothing, so the caller keeps its previous class.
    const double r = std::nearbyint(d);
    if (!std::isfinite(r) || r < -32768.0 || r > 32767.0)
        return std::nullopt;
    return static_cast<int>(r);
}

} // namespace

std::vector<ItemValue> itemValues(const std::vector<ConditionItem>& items, const QSqlRecord& deal)
{
    const TableDef* dealTable = schema::table(DbFile::Sales, u"Deal");
    std::vector<ItemValue> values;
    values.reserve(items.size());
    for (const ConditionItem& item : items) {
        ItemValue value{kSection, false};
        if (item.type == Database) {
            const QString name = strippedOuter(item.text);
            const int idx = deal.indexOf(name);
            // A field the record lacks (idx is -1), or one that holds null, keeps the section
            // sign.
            if (idx >= 0 && !deal.isNull(idx)) {
                const FieldDef* f = dealTable ? schema::field(*dealTable, name) : nullptr;
                value.text = fieldText(f, deal.value(idx));
                value.yesNo = f && f->type == FieldType::YesNo;
            }
        }
        values.push_back(value);
    }
    return values;
}

ConditionRunner::Outcome ConditionRunner::checkConditions(QString& vClass, QString& groupId, const QSqlRecord& deal,
                                                          std::vector<AddOnMark>& addOns, bool printConditions)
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
    // A vClass that does not read as a whole 16-bit number starts the run at class 0.
    int running = wholeClass(ScriptValue::fromDouble(text::val(vClass))).value_or(0);

    // Conditions that cannot be read throw: a rating without them would price the
    // wrong class.
    QStringList conditions;
    {
        vk::Database prog(dbfile::path(m_ctx.dbFolder, DbFile::Program));
        // A draft (stored while the tester rejected it) is kept but never run.
        const bool drafts = prog.fieldNames(QStringLiteral("Conditions")).contains(QLatin1String("Draft"));
        // Rows are ordered by Priority and then rowid, so a lower priority number runs earlier,
        // and later conditions see the class that earlier ones set. The Draft filter is added only
        // when that column exists.
        QSqlQuery q = prog.exec(QStringLiteral("SELECT [Condition] FROM [Conditions] WHERE [GroupID] = ? ") +
                                    (drafts ? QStringLiteral("AND ([Draft] = 0 OR [Draft] IS NULL) ") : QString()) +
                                    QStringLiteral("ORDER BY [Priority] Asc, rowid Asc"),
                                {text::val(groupId)});
        while (q.next())
            conditions << text::str(q.value(0));
    }

    // Marks the first add-on row whose id equals the number. The text "0" and any text that is not
    // a number mark nothing.
    auto mark = [&](const QString& item, int selected, int nc) {
        if (item == QLatin1String("0"))
            return;
        bool ok = false;
        const double id = item.toDouble(&ok);
        if (!ok)
            return;
        for (AddOnMark& row : addOns) {
            if (row.id != id)
                continue;
            row.selected = selected;
            row.nc = nc;
            return;
        }
    };

    const int year = m_ctx.clock().today().year();
    ScriptEngine engine;
    for (const QString& formula : conditions) {
        const std::vector<ConditionItem> items = cutFormula(formula);
        const QString statement = buildStatement(items, itemValues(items, deal), year);

        // The engine is reset for each condition, so only the class carries over, and it does so
        // through running.
        engine.reset();
        // As executing "VClass = " + the class and the three items = 0 would.
        engine.setVariable(QStringLiteral("VClass"), ScriptValue::fromInt(running));
        engine.setVariable(QStringLiteral("StdItem"), ScriptValue::fromInt(0));
        engine.setVariable(QStringLiteral("ExcItem"), ScriptValue::fromInt(0));
        engine.setVariable(QStringLiteral("ChgItem"), ScriptValue::fromInt(0));
        if (printConditions) {
            m_ctx.prompter().print(statement);
            out.statements << statement;
        }
        // Statements are printed and collected even when they are skipped, so the printout also
        // lists statements that did not run.
        if (statement.contains(kSection))
            continue;

        engine.execute(statement);
        if (const std::optional<int> cls = wholeClass(engine.variable(QStringLiteral("VClass"))))
            running = *cls;
        // The comparison is against vClass as set by the previous condition, so count counts
        // changes from the class just before. On the first condition, an input class of "3.7" is
        // read as 4 and counts as a change even if the script leaves VClass alone.
        if (running != text::val(vClass))
            ++out.count;
        vClass = QString::number(running);

        // StdItem sets both selected and no-charge, ExcItem clears both, and ChgItem selects the
        // row with charges. Each condition marks at most one row per variable.
        mark(engine.variable(QStringLiteral("StdItem")).toText().trimmed(), -1, -1);
        mark(engine.variable(QStringLiteral("ExcItem")).toText().trimmed(), 0, 0);
        mark(engine.variable(QStringLiteral("ChgItem")).toText().trimmed(), -1, 0);
    }
    return out;
}

ConditionRunner::Outcome ConditionRunner::checkConditions(QString& vClass, QString& groupId, long long dealId,
                                                          bool printConditions)
{
    if (groupId.trimmed().isEmpty())
        groupId = QStringLiteral("0");

    auto sales = std::make_unique<vk::Database>(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
    QSqlRecord deal;
    std::vector<AddOnMark> addOns;
    std::vector<QVariant> rowids;
    {
        // An unknown dealId leaves deal empty, so every field item gets the section sign.
        const auto rows = sales->rows(QStringLiteral("SELECT * FROM [Deal] WHERE [ID] = ?"), {dealId});
        if (!rows.empty())
            deal = rows.front();
        // rowids is kept parallel to addOns by index. The overload taking a record changes rows in
        // place and never reorders them, so index i still names the same stored row afterwards.
        QSqlQuery q = sales->exec(QStringLiteral("SELECT rowid, [ID], [Selected], [NC] FROM [AddOns] "
                                                 "WHERE [DealID] = ? AND [GroupID] = ? ORDER BY [ID] Asc, rowid Asc"),
                                  {dealId, text::val(groupId)});
        while (q.next()) {
            rowids.push_back(q.value(0));
            addOns.push_back({q.value(1).toDouble(), q.value(2).toInt(), q.value(3).toInt()});
        }
    }
    const std::vector<AddOnMark> before = addOns;

    const Outcome out = checkConditions(vClass, groupId, deal, addOns, printConditions);

    // The marks are stored all together or not at all.
    std::unique_ptr<vk::Database::Transaction> tx;
    // The transaction opens only at the first changed row, so a run that changes no mark writes
    // nothing.
    for (size_t i = 0; i < addOns.size(); ++i) {
        if (addOns[i].selected == before[i].selected && addOns[i].nc == before[i].nc)
            continue;
        if (!tx)
            tx = std::make_unique<vk::Database::Transaction>(*sales);
        sales->exec(QStringLiteral("UPDATE [AddOns] SET [Selected] = ?, [NC] = ? WHERE rowid = ?"),
                    {addOns[i].selected, addOns[i].nc, rowids[i]});
    }
    if (tx)
        tx->commit();
    return out;
}

} // namespace vk::rules
