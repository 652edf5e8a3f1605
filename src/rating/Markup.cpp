/*
 * Adds or subtracts one amount on the Cost of every ProgramA plan in the program database. execute
 * parses the amount, uses planCount to check that plans exist and marks the prompter busy. It then
 * runs shiftCosts, which first reads every row and then updates each one by rowid inside one
 * transaction, reporting progress as it goes. Errors become Outcome::error and, unless quiet is
 * set, a message.
 */
#include "Markup.h"

#include "common/AppContext.h"
#include "common/Error.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "trace/Procedure.h"

#include <vector>

namespace vk::rating {

namespace {
const QString kModule = QStringLiteral("frmMarkup");
}

int Markup::planCount()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Load"));
    // n stays 0 unless the count query's lambda reaches the assignment.
    int n = 0;
    proc.run([&] {
        Database program(dbfile::path(m_ctx.dbFolder, DbFile::Program));
        n = program.scalar(QStringLiteral("SELECT COUNT(*) FROM [ProgramA]")).toInt();
    });
    return n;
}

int Markup::shiftCosts(Database& program, Currency delta, const Progress& progress)
{
    struct Plan {
        long long rowid;
        Currency cost;
    };
    std::vector<Plan> plans;
    Database::Transaction tx(program);
    {
        QSqlQuery q = program.exec(QStringLiteral("SELECT rowid, [Cost] FROM [ProgramA] ORDER BY [PlanID] Asc, rowid"));
        while (q.next())
            plans.push_back({q.value(0).toLongLong(), Currency::fromVariant(q.value(1))});
    }
    const int total = static_cast<int>(plans.size());
    QSqlQuery update = program.prepare(QStringLiteral("UPDATE [ProgramA] SET [Cost] = ? WHERE rowid = ?"));
    // The bar moves in about a hundred steps, not once per plan.
    const int step = std::max(1, total / 100);
    for (int i = 0; i < total; ++i) {
        program.execPrepared(update, {(plans[static_cast<size_t>(i)].cost + delta).toDb(), plans[static_cast<size_t>(i)].rowid});
        // The last plan always reports, even when the total is not a multiple of step.
        if (progress && ((i + 1) % step == 0 || i + 1 == total))
            progress(i + 1, total);
    }
    // All the updates are committed together here, after the last one.
    tx.commit();
    return total;
}

Markup::Outcome Markup::execute(bool subtract, const QString& amountText, const Progress& progress, bool quiet)
{
    Outcome out;
    // The text is read as a number: "25" adds or subtracts 25.00, and subtracting negates it
    // before the shift.
    const Currency amount = Currency::fromDouble(text::val(amountText));
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub cmdExecute_Click"), [&] {
        return TraceArgs().add(u"Operation", subtract ? QStringLiteral("SUBTRACT") : QStringLiteral("ADD")).add(u"Amount", amount.toString()).text();
    });
    // With no plans, the outcome is not ok, carries no error and shows no message.
    if (planCount() == 0)
        return out;
    m_ctx.prompter().setBusy(true);
    try {
        Database program(dbfile::path(m_ctx.dbFolder, DbFile::Program));
        out.plans = shiftCosts(program, subtract ? -amount : amount, progress);
        out.ok = true;
    } catch (const std::exception& e) {
        // A program Error gives its own description; any other exception gives its what() text.
        const auto* vkError = dynamic_cast<const Error*>(&e);
        out.error = vkError ? vkError->description() : QString::fromUtf8(e.what());
    }
    // Busy is cleared after both a success and a caught failure.
    m_ctx.prompter().setBusy(false);
    if (quiet)
        return out;
    if (out.ok)
        m_ctx.prompter().message(QStringLiteral("The costs have been adjusted accordingly!"),
                                 QStringLiteral("Task Completed"), MsgIcon::Information);
    else
        m_ctx.prompter().message(QStringLiteral("The costs could not be adjusted, so no plan was changed.") +
                                     QStringLiteral("\r\r") + out.error,
                                 QStringLiteral("Markup"), MsgIcon::Critical);
    return out;
}

} // namespace vk::rating
