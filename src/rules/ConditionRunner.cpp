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

QString stringConstant(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString buildStatement(const std::vector<ConditionItem>& items, const std::vector<QString>& values, int year)
{
    QString st;
    const size_t n = items.size();
    auto textAt = [&](size_t i) { return i < n ? items[i].text : QString(); };
    auto valueAt = [&](size_t i) { return i < n ? values[i] : kSection; };
    for (size_t i = 0; i < n; ++i) {
        const ConditionItem& item = items[i];
        const QString prev = i > 0 ? items[i - 1].text : QString();
        const QString next = textAt(i + 1);
        QString piece;  // null: the item gives nothing
        switch (item.type) {
        case Operator:
            piece = QLatin1Char(' ') + item.text;
            break;
        case Database:
            if (next != QLatin1String("{Contains}") && prev != QLatin1String("{ExtractNumber}"))
                piece = QLatin1Char(' ') + stringConstant(values[i]);
            break;
        case Function:
            if (item.text == QLatin1String("{Class}"))
                piece = QStringLiteral(" VClass");
            else if (item.text == QLatin1String("{StdAddOn}"))
                piece = QStringLiteral(" StdItem");
            else if (item.text == QLatin1String("{ExcAddOn}"))
                piece = QStringLiteral(" ExcItem");
            else if (item.text == QLatin1String("{ChgAddOn}"))
                piece = QStringLiteral(" ChgItem");
            else if (item.text == QLatin1String("{Year}"))
                piece = QLatin1Char(' ') + text::signed_(year);
            else if (item.text == QLatin1String("{Contains}"))
                piece = QStringLiteral(" Instr(") + stringConstant(i > 0 ? values[i - 1] : kSection) +
                        QStringLiteral(", ") + stringConstant(strippedOuter(next)) + QStringLiteral(") > 0");
            else if (item.text == QLatin1String("{ExtractNumber}")) {
                QString digits;
                for (QChar c : valueAt(i + 1))
                    if (c >= u'0' && c <= u'9')
                        digits.append(c);
                while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
                    digits.remove(0, 1);
                piece = QStringLiteral("  ") + (digits.isEmpty() ? QStringLiteral("0") : digits);
            }
            break;
        case LiteralString:
            if (prev != QLatin1String("{Contains}"))
                piece = QLatin1Char(' ') + stringConstant(strippedOuter(item.text));
            break;
        case Number:
            piece = QLatin1Char(' ') + item.text;
            break;
        default:
            break;
        }
        if (piece.isNull()) {
            // A well-formed condition never gets here; what is written keeps the
            // statement as the language would have seen it.
            if (i == 0 || i == 3)
                piece = item.text;
            else if (i == 1)
                piece = QStringLiteral("DealData.Recordset!") + item.text;
        }
        st += piece;
    }
    return st;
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
