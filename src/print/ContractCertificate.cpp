#include "ContractCertificate.h"

#include "ReportOutput.h"
#include "common/AppContext.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "trace/Procedure.h"
#include "trace/TraceArgs.h"

namespace vk::print {

QString storeCertificate(AppContext& ctx, long long dealId, const QString& typed)
{
    Procedure proc(ctx.trace(), QStringLiteral("frmMargin"), QStringLiteral("Sub txtCertificate_LostFocus"),
                   [&] { return TraceArgs().add(u"ID", dealId).text(); });
    QString value = typed.trimmed().toUpper();
    if (value.isEmpty())
        value = QStringLiteral("N/A");
    try {
        Database db(dbfile::path(ctx.dbFolder, DbFile::Sales));
        Database::Transaction tx(db);
        db.exec(QStringLiteral("UPDATE [Deal] SET [Warranty Certificate] = ? WHERE [ID] = ?"), {value, dealId});
        tx.commit();
    } catch (const std::exception& ex) {
        // A number typed by hand that did not reach the sale is said so; the box then
        // shows the stored one again.
        reportPrintFailure(ctx, proc, printError(ex));
    }
    return value;
}

} // namespace vk::print
