// velkora-cli pricing-apply, markup, conditions-list and conditions-set: the rating-table
// editors' work without their windows.
#include "Commands.h"

#include "common/Currency.h"
#include "common/Error.h"
#include "common/VbText.h"
#include "data/Schema.h"
#include "rating/Markup.h"
#include "rating/PricingStructure.h"
#include "rules/ConditionsEditor.h"

#include <QFileInfo>

namespace vk::cli {

namespace {

void needProgramDatabase(Session& s, const Args& a)
{
    // needProgramDatabase points the session context at the --db folder before any rating object
    // is built from s.ctx. A folder that holds no program database stops the command with a file
    // error. Each command calls this only after its own usage checks, so a bad argument is
    // reported before the folder is looked at.
    s.ctx.dbFolder = existingFolder(a.required(QStringLiteral("--db")));
    if (!QFileInfo::exists(dbfile::path(s.ctx.dbFolder, DbFile::Program)))
        throw Error(err::FileNotFound,
                    QStringLiteral("No program database (VKPMISC.MDB) in '%1'.").arg(s.ctx.dbFolder), QString(),
                    Error::Category::File);
}

} // namespace

int cmdPricingApply(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--format")});
    const bool json = a.json();
    // Every option is named. Any leftover word is a usage error instead of being ignored.
    if (!a.positional.isEmpty())
        throw UsageError{QStringLiteral("pricing-apply takes no further arguments")};
    needProgramDatabase(s, a);
    // The pricing structure is built from s.ctx only after needProgramDatabase has set dbFolder on
    // it.
    rating::PricingStructure pricing(s.ctx);
    TerminalProgress bar(QStringLiteral("pricing"));
    pricing.setProgressSink(bar);
    const rating::PricingStructure::Outcome o = pricing.apply();
    // The bar is cleared before any result is written, so the result line does not follow a
    // half-drawn progress line.
    bar.clear();
    if (json) {
        OrderedJson j;
        j.add(QStringLiteral("ok"), o.ok);
        j.add(QStringLiteral("pricing_rows"), o.pricingRows);
        j.add(QStringLiteral("plans_priced"), o.plansPriced);
        j.add(QStringLiteral("plans_changed"), o.plansChanged);
        // The error key appears only on failure. A successful run gives four keys.
        if (!o.ok)
            j.add(QStringLiteral("error"), o.error);
        out << j.text() << Qt::endl;
    } else if (o.ok) {
        out << "Pricing rows: " << o.pricingRows << ", plans priced: " << o.plansPriced
            << ", retail prices changed: " << o.plansChanged << Qt::endl;
    }
    return o.ok ? 0 : 1;
}

int cmdMarkup(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--add"), QStringLiteral("--subtract"),
                                      QStringLiteral("--format")});
    const bool json = a.json();
    if (!a.positional.isEmpty())
        throw UsageError{QStringLiteral("markup takes no further arguments")};
    const bool add = a.has(QStringLiteral("--add"));
    const bool subtract = a.has(QStringLiteral("--subtract"));
    // Both flags given and neither given are both refused, because add == subtract holds in either
    // case.
    if (add == subtract)
        throw UsageError{QStringLiteral("markup takes one of --add AMOUNT or --subtract AMOUNT")};
    // The amount is trimmed first, so " 12.50 " parses the same as "12.50".
    const QString amountText = a.value(add ? QStringLiteral("--add") : QStringLiteral("--subtract")).trimmed();
    Currency amount;
    if (!Currency::parse(amountText, amount))
        throw UsageError{QStringLiteral("markup takes an amount such as 10 or 12.50")};
    needProgramDatabase(s, a);
    // The parsed amount is handed on as Currency's own text, not as the words typed. The subtract
    // flag picks the direction.
    const rating::Markup::Outcome o = rating::Markup(s.ctx).execute(subtract, amount.toString());
    // A run that found no plans and gave no error counts as success. An empty plan table therefore
    // exits 0 and prints "Plans adjusted: 0".
    const bool ok = o.ok || (o.plans == 0 && o.error.isEmpty());
    if (json) {
        OrderedJson j;
        j.add(QStringLiteral("ok"), ok);
        j.add(QStringLiteral("operation"), subtract ? QStringLiteral("SUBTRACT") : QStringLiteral("ADD"));
        // JSON reports the amount as a number, while Markup received it as text.
        j.add(QStringLiteral("amount"), amount.toDouble());
        j.add(QStringLiteral("plans"), o.plans);
        if (!o.error.isEmpty())
            j.add(QStringLiteral("error"), o.error);
        out << j.text() << Qt::endl;
    } else if (ok) {
        out << "Plans adjusted: " << o.plans << Qt::endl;
    }
    return ok ? 0 : 1;
}

int cmdConditionsList(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--group"), QStringLiteral("--format")});
    const bool json = a.json();
    if (!a.positional.isEmpty())
        throw UsageError{QStringLiteral("conditions-list takes no further arguments")};
    needProgramDatabase(s, a);
    rules::ConditionsEditor editor(s.ctx);
    // The group filter is set before rows() is read, so both output forms list only the rows the
    // editor shows for that group.
    editor.setShowGroup(a.value(QStringLiteral("--group")));
    if (json) {
        QStringList items;
        for (const rules::ConditionRow& r : editor.rows()) {
            OrderedJson o;
            o.add(QStringLiteral("ID"), static_cast<qint64>(r.id));
            o.add(QStringLiteral("GroupID"), r.groupId);
            o.add(QStringLiteral("Priority"), r.priority);
            o.add(QStringLiteral("Locked"), r.locked);
            o.add(QStringLiteral("Condition"), r.formula);
            o.add(QStringLiteral("Notes"), r.notes);
            o.add(QStringLiteral("draft"), r.draft);
            items << o.text();
        }
        // The array is built by hand from each object's text so that each object keeps the key
        // order OrderedJson gives it.
        out << QLatin1Char('[') << items.join(QLatin1Char(',')) << QLatin1Char(']') << Qt::endl;
        return 0;
    }
    out << editor.caption() << Qt::endl;
    // Each text row has the ID and the group and priority numbers right-aligned in five columns. A
    // blank six-space cell stands for an unlocked row so the formula column stays aligned. A draft
    // row gets the "(draft: not run)" suffix.
    for (const rules::ConditionRow& r : editor.rows())
        out << QStringLiteral("%1  %2  %3  %4  %5%6")
                   .arg(r.id, 5)
                   .arg(text::number(r.groupId), 5)
                   .arg(text::number(r.priority), 5)
                   .arg(r.locked ? QStringLiteral("LOCKED") : QStringLiteral("      "))
                   .arg(r.formula, r.draft ? QStringLiteral("   (draft: not run)") : QString())
            << Qt::endl;
    return 0;
}

int cmdConditionsSet(const QStringList& args, Session& s, QTextStream& out)
{
    const Args a = Args::parse(args, {QStringLiteral("--db"), QStringLiteral("--id"), QStringLiteral("--formula"),
                                      QStringLiteral("--format")});
    const bool json = a.json();
    if (!a.positional.isEmpty())
        throw UsageError{QStringLiteral("conditions-set takes no further arguments")};
    bool idOk = false;
    // Any integer passes here, including 0 and negative numbers. Whether it names a condition is
    // left to setConditionFormula, and a miss becomes the error below.
    const long long id = a.required(QStringLiteral("--id")).toLongLong(&idOk);
    if (!idOk)
        throw UsageError{QStringLiteral("--id takes a condition ID")};
    // The formula must be given but may be empty. Its value is passed on as typed.
    if (!a.has(QStringLiteral("--formula")))
        throw UsageError{QStringLiteral("conditions-set needs --formula TEXT")};
    needProgramDatabase(s, a);
    rules::ConditionsEditor editor(s.ctx);
    const rules::ConditionsEditor::SetOutcome o = editor.setConditionFormula(id, a.value(QStringLiteral("--formula")));
    // A missing condition is an error thrown to the caller, not a JSON outcome.
    if (!o.found)
        throw Error(err::InvalidArgument, QStringLiteral("There is no condition with ID %1.").arg(id));
    QString message = o.test.message;
    // For a locked condition the formula test's message is replaced, so the user sees the lock and
    // not a test result.
    if (o.locked)
        message = QStringLiteral("Condition %1 is locked; unlock it first.").arg(id);
    if (json) {
        OrderedJson j;
        j.add(QStringLiteral("id"), static_cast<qint64>(id));
        j.add(QStringLiteral("stored"), o.stored);
        j.add(QStringLiteral("good"), o.test.good);
        j.add(QStringLiteral("locked"), o.locked);
        j.add(QStringLiteral("message"), oneLine(message));
        j.add(QStringLiteral("caret"), o.test.caret);
        out << j.text() << Qt::endl;
    } else {
        out << oneLine(message) << Qt::endl;
        if (o.stored)
            out << "Condition " << id << " stored." << Qt::endl;
        else
            out << "Condition " << id << " not changed." << Qt::endl;
    }
    // The exit status is 0 only when the formula was stored. A locked condition, or a formula that
    // failed its test without being stored, exits 1.
    return o.stored ? 0 : 1;
}

} // namespace vk::cli
