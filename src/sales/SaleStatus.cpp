/*
 * Answers three status questions by reading single values from the sales database: whether a sale
 * was transmitted, whether it is finalized, and the organization's type. Each function runs its
 * query inside a Procedure, and if that run does not complete, the result stays at its default of
 * false or an empty string. isReported and orgType open their own sales database, while
 * dealFinalized reads on the connection the caller passes.
 */
#include "SaleStatus.h"

#include "common/AppContext.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "trace/Procedure.h"

namespace vk::salestatus {

namespace {
const QString kModule = QStringLiteral("frmInfo");

// The field name is pasted into the SQL text and only the ID is bound, so the callers here pass
// fixed field names.
QVariant dealValue(Database& db, const char* field, long long id)
{
    return db.scalar(QStringLiteral("SELECT [%1] FROM [Deal] WHERE [ID] = ?").arg(QLatin1String(field)), {id});
}
} // namespace

bool isReported(AppContext& ctx, long long id)
{
    Procedure proc(ctx.trace(), kModule, QStringLiteral("Function IsReported"),
                   [&] { return TraceArgs().add(u"ID", id).text(); });
    // Developer mode answers without opening the database at all.
    if (ctx.developerMode())
        return false;
    bool reported = false;
    proc.run([&] {
        Database db(dbfile::path(ctx.dbFolder, DbFile::Sales));
        const QVariant v = dealValue(db, "TransID", id);
        // An invalid or null value (no such sale, or no TransID) counts as not reported; any
        // TransID whose Val is not 0 counts, negative ones too.
        reported = v.isValid() && !v.isNull() && text::val(v.toString()) != 0.0;
    });
    return reported;
}

bool dealFinalized(AppContext& ctx, Database& sales, long long id)
{
    Procedure proc(ctx.trace(), kModule, QStringLiteral("Function Deal_Finalized"),
                   [&] { return TraceArgs().add(u"ID", id).text(); });
    bool finalized = false;
    proc.run([&] {
        const QVariant v = dealValue(sales, "Status", id);
        // Only a Status whose Val is exactly 1 is finalized; null, missing or any other number is
        // not.
        finalized = v.isValid() && !v.isNull() && text::val(v.toString()) == 1.0;
    });
    return finalized;
}

QString orgType(AppContext& ctx)
{
    Procedure proc(ctx.trace(), kModule, QStringLiteral("Function Org_Type"));
    QString type;
    proc.run([&] {
        Database db(dbfile::path(ctx.dbFolder, DbFile::Sales));
        type = text::str(db.scalar(QStringLiteral("SELECT [OrgType] FROM [Finance Company] ORDER BY [ID] LIMIT 1")));
    });
    return type;
}

} // namespace vk::salestatus
