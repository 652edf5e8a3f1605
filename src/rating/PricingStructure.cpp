/*
 * Recomputes each plan's Retail in ProgramA from its Cost and the matching Pricing row, and
 * rebuilds the Pricing table as a template. The static apply reads Pricing into a map keyed by
 * category and term, then collects the ProgramA rows whose Retail would change and writes them in
 * one transaction. It checks for cancellation and reports progress as it goes. The instance apply
 * opens the program database, runs that work and turns an exception into an Outcome and a message.
 * rebuildTable replaces Pricing with one row for each pair of category and term.
 */
#include "PricingStructure.h"

#include "RatingTables.h"
#include "common/AppContext.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/ProgramData.h"
#include "data/Schema.h"
#include "sales/ListSort.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

#include <QHash>
#include <cmath>

namespace vk::rating {

namespace {
const QString kModule = QStringLiteral("frmPricing");
const QString kDefaultOrder = QStringLiteral(" Order By [Plan] Asc");

// The category is upper-cased so matching ignores case. A control character sits between the
// category and the term so their texts cannot run together; a term of 12 and one of 12.0 give the
// same key.
QString key(const QString& cat, double term)
{
    return cat.toUpper() + QChar(0x1f) + text::number(term);
}

// Wide enough for any product of two amounts in ten-thousandths.
__extension__ typedef __int128 Wide;

// a x b / 1,000,000 on ten-thousandths, halves away from zero.
int64_t percentUnits(int64_t amount, int64_t cost)
{
    // Amount and cost are both in ten-thousandths, so dividing their product by 1,000,000 gives
    // amount / 100 x cost in ten-thousandths. For example, 15.0000 (150000) x 200.0000 (2000000) =
    // 3e11, and 3e11 / 1e6 = 300000, which is 30.0000.
    const Wide p = static_cast<Wide>(amount) * cost;
    const Wide d = 1000000;
    // Division truncates toward zero, so the remainder has the product's sign. A remainder of at
    // least half the divisor rounds up on the positive side, and one of at most minus half rounds
    // down on the negative side: a product of 500000 gives 1, and -500000 gives -1.
    const Wide q = p / d;
    const Wide r = p % d;
    Wide out = q;
    if (r * 2 >= d)
        ++out;
    else if (r * 2 <= -d)
        --out;
    return static_cast<int64_t>(out);
}
} // namespace

Currency PricingStructure::retail(int type, Currency amount, Currency cost)
{
    switch (type) {
    case Markup: return cost + amount;
    case Flat: return amount;
    // Percent and any other type value take this branch.
    default: return Currency::fromUnits(percentUnits(amount.units(), cost.units()));
    }
}

QString PricingStructure::orderClause() const
{
    // Any saved text that safeOrderClause rejects against the four Pricing fields falls back to
    // ordering by Plan.
    return listsort::safeOrderClause(
        m_ctx.settings().read(QStringLiteral("Settings"), QStringLiteral("Price Order"), kDefaultOrder),
        {QStringLiteral("Plan"), QStringLiteral("Term"), QStringLiteral("Amount"), QStringLiteral("PType")},
        kDefaultOrder);
}

PricingStructure::Outcome PricingStructure::apply(Database& program, const QString& orderClause, ProgressSink& progress)
{
    Outcome out;
    struct Price {
        Currency amount;
        int type = 0;
    };
    // Later rows replace earlier ones on insert. Reading in the window's order, with rowid as the
    // tie-break, decides which duplicate row wins.
    QHash<QString, Price> prices;
    {
        QSqlQuery q = program.exec(QStringLiteral("SELECT [Plan], [Term], [Amount], [PType] FROM [Pricing]") +
                                   orderClause + QStringLiteral(", rowid"));
        while (q.next()) {
            // Rows with a null Plan are still counted, although they take no part in pricing.
            ++out.pricingRows;
            if (q.value(0).isNull())
                continue;
            // The later row of the same category and term wins.
            prices.insert(key(q.value(0).toString(), q.value(1).toDouble()),
                          {Currency::fromVariant(q.value(2)), static_cast<int>(text::val(text::str(q.value(3))))});
        }
    }
    // When no usable Pricing row exists, nothing is opened or written, and ok stays true.
    if (prices.isEmpty())
        return out;

    struct Change {
        long long rowid;
        Currency retail;
    };
    std::vector<Change> changes;
    // Nothing is committed unless the whole loop and the last cancel check succeed. An exception
    // leaves this scope with tx never committed.
    Database::Transaction tx(program);
    {
        QSqlQuery q = program.exec(QStringLiteral("SELECT rowid, [Cat], [ProgMos], [Cost], [Retail] FROM [ProgramA]"));
        while (q.next()) {
            if (q.value(1).isNull())
                continue;
            const auto it = prices.constFind(key(q.value(1).toString(), q.value(2).toDouble()));
            if (it == prices.constEnd())
                continue;
            ++out.plansPriced;
            const Currency retail = PricingStructure::retail(it->type, it->amount, Currency::fromVariant(q.value(3)));
            // Only plans whose Retail is null or differs are written. plansPriced counts every
            // match, and plansChanged counts only these.
            if (q.value(4).isNull() || retail != Currency::fromVariant(q.value(4)))
                changes.push_back({q.value(0).toLongLong(), retail});
        }
    }
    // The changes are collected while the select is open and written only after it has finished.
    QSqlQuery update = program.prepare(QStringLiteral("UPDATE [ProgramA] SET [Retail] = ? WHERE rowid = ?"));
    // One transaction: a cancel rolls every plan back. The bar moves in about a
    // hundred steps, not once per plan.
    const qint64 total = static_cast<qint64>(changes.size());
    // With 250 changes, every is 2: cancel is checked at i = 0, 2, 4 and so on, and the bar moves
    // after every second write up to 248. The final 250 of 250 is shown only after the commit.
    const qint64 every = std::max<qint64>(1, total / 100);
    const QString text = QStringLiteral("Recomputing the retail prices ...");
    if (total > 0)
        progress.step(0, total, text);
    for (qint64 i = 0; i < total; ++i) {
        if (i % every == 0 && progress.cancelled())
            throw Error(err::Cancelled, cancelledText(), QStringLiteral("Pricing"));
        const Change& c = changes[static_cast<size_t>(i)];
        program.execPrepared(update, {c.retail.toDb(), c.rowid});
        if ((i + 1) % every == 0 && i + 1 < total)
            progress.step(i + 1, total, text);
    }
    // This catches a stop requested after the last in-loop check, before anything is committed.
    if (progress.cancelled())
        throw Error(err::Cancelled, cancelledText(), QStringLiteral("Pricing"));
    tx.commit();
    if (total > 0)
        progress.step(total, total, text);
    out.plansChanged = static_cast<int>(changes.size());
    return out;
}

PricingStructure::Outcome PricingStructure::apply(bool quiet)
{
    Outcome out;
    // The lambda reads out when the trace text is built, so it shows the counts reached by then.
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Unload"), [&] {
        return TraceArgs().add(u"Plans", out.plansPriced).add(u"Changed", out.plansChanged).text();
    });
    m_ctx.prompter().setBusy(true);
    try {
        Database program(dbfile::path(m_ctx.dbFolder, DbFile::Program));
        // On success, apply's own Outcome, with ok true, is returned unchanged.
        out = apply(program, orderClause(), *m_sink);
    } catch (const std::exception& e) {
        // Counts are cleared so a failure never reports plans as priced or changed.
        out = {};
        out.ok = false;
        // Only the program's Error type gives a description and an error number. Any other
        // std::exception contributes its what() text and is never treated as a cancel.
        const auto* vkError = dynamic_cast<const Error*>(&e);
        out.error = vkError ? vkError->description() : QString::fromUtf8(e.what());
        out.cancelled = vkError && vkError->number() == err::Cancelled;
    }
    m_ctx.prompter().setBusy(false);
    // A cancel gets an information message; any other failure gets a critical message that
    // includes the error text.
    if (out.cancelled && !quiet)
        m_ctx.prompter().message(QStringLiteral("The retail prices were not recomputed, so no plan was changed; they "
                                                "are recomputed the next time this window closes."),
                                 QStringLiteral("Warranty Pricing Structure"), MsgIcon::Information);
    else if (!out.ok && !quiet)
        m_ctx.prompter().message(QStringLiteral("The retail prices could not be recomputed, so no plan was changed.") +
                                     QStringLiteral("\r\r") + out.error,
                                 QStringLiteral("Warranty Pricing Structure"), MsgIcon::Critical);
    return out;
}

int PricingStructure::rebuildTable()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub cmdRebuild_Click"));
    Prompter& p = m_ctx.prompter();
    // Anything but Ok stops here, before any input is read or the table is touched.
    if (p.message(QStringLiteral("WARNING!!!\rThis utility will destroy the current table and rebuild a new template "
                                 "table in it's place.  Are you sure you want to continue?"),
                  QStringLiteral("Rebuild Table"), MsgIcon::Critical, MsgButtons::OkCancel) != MsgAnswer::Ok)
        return -1;
    // Unparsable amount text leaves a default-constructed Currency.
    Currency amount;
    if (!Currency::parse(p.inputBox(QStringLiteral("Enter optional default amount?"), QStringLiteral("Default Amount"),
                                    QStringLiteral("0"))
                             .trimmed(),
                         amount))
        amount = Currency();
    // The type is taken as typed, with no range check. retail later treats any value other than 0
    // or 1 as a percent.
    const int type = static_cast<int>(text::val(p.inputBox(
        QStringLiteral("Enter optional default type (0=Markup, 1=Flat, 2=Percent)?"), QStringLiteral("Default Amount"),
        QStringLiteral("0"))));

    int written = -1;
    proc.run([&] {
        // Terms come from ProgramData; categories come from every group of ProgramA, since group 0
        // means all.
        const QVariantList terms = ProgramData(m_ctx).terms();
        Database program(dbfile::path(m_ctx.dbFolder, DbFile::Program));
        const QStringList cats = categories(program, 0);
        Database::Transaction tx(program);
        // The delete and the inserts share one transaction, so the old rows stay unless every
        // insert succeeds. Three categories and four terms give 12 rows.
        program.exec(QStringLiteral("DELETE FROM [Pricing]"));
        QSqlQuery q =
            program.prepare(QStringLiteral("INSERT INTO [Pricing] ([Plan], [Term], [Amount], [PType]) VALUES (?, ?, ?, ?)"));
        int n = 0;
        for (const QString& cat : cats)
            for (const QVariant& term : terms) {
                program.execPrepared(q, {cat, term, amount.toDb(), type});
                ++n;
            }
        tx.commit();
        // written is set only after the commit, so it stays -1 when the body does not finish.
        written = n;
    });
    if (written >= 0)
        p.message(QStringLiteral("Table Rebuilt!"), QStringLiteral("DONE!"), MsgIcon::Information);
    return written;
}

} // namespace vk::rating
