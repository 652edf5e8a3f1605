/*
 * Prints one form template for a sale. The margins are kept per template file in the Forms table.
 * setPrintForm must come first: it fixes the sale, file, caption and path, and loads or creates
 * the file's Forms row. The margin setters then write each change back to that row. print builds a
 * ReportJob from this state, using twip margins without the extra twip and the selection formula,
 * and passes it to deliverReport with the sinks. A failure is kept as failure().
 */
#include "FormPrint.h"

#include "ContractPrint.h"
#include "common/AppContext.h"
#include "common/Error.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "trace/Procedure.h"
#include "trace/TraceArgs.h"

#include <algorithm>

namespace vk::print {

namespace {
const QString kModule = QStringLiteral("frmForms");
}

FormPrint::FormPrint(AppContext& ctx) : m_ctx(ctx) {}

void FormPrint::setPrintForm(long long dealId, const QString& fileName, const QString& caption)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Set_PrintForm"), [&] {
        return TraceArgs().add(u"DealID", dealId).add(u"File_Name", fileName).add(u"Capt", caption).text();
    });
    // These are set before the database is touched. If reading the row fails, the new file is
    // still printed, with the previous margins.
    m_dealId = dealId;
    m_fileName = fileName;
    m_caption = caption;
    m_path = dbfile::path(m_ctx.dbFolder, fileName);
    proc.run([&] {
        Database db(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
        Database::Transaction tx(db);
        const QString sql = QStringLiteral("SELECT [Top], [Left] FROM [Forms] WHERE [FileName] = ? LIMIT 1");
        auto rows = db.rows(sql, {fileName});
        if (rows.empty()) {
            // A new row gets zero left and top margins and is then read again.
            db.exec(QStringLiteral("INSERT INTO [Forms] ([FileName], [Left], [Top]) VALUES (?, 0, 0)"), {fileName});
            rows = db.rows(sql, {fileName});
        }
        tx.commit();
        if (rows.empty())
            return;
        // Shown with two decimals, so 0.5 becomes "0.50".
        m_top = QString::number(text::val(text::str(rows[0].value(0))), 'f', 2);
        m_left = QString::number(text::val(text::str(rows[0].value(1))), 'f', 2);
    });
}

void FormPrint::storeMargin(const char* field, const QString& value)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub txtMargin_LostFocus"));
    proc.run([&] {
        Database db(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
        Database::Transaction tx(db);
        db.exec(QStringLiteral("UPDATE [Forms] SET [%1] = ? WHERE [FileName] = ?").arg(QLatin1String(field)),
                {text::val(value), m_fileName});
        tx.commit();
    });
}

void FormPrint::setTopMargin(const QString& inches)
{
    // Unlike ContractPrint, a blank box is not replaced by "0". The text is kept trimmed and
    // stored as its numeric value.
    m_top = inches.trimmed();
    storeMargin("Top", m_top);
}

void FormPrint::setLeftMargin(const QString& inches)
{
    m_left = inches.trimmed();
    storeMargin("Left", m_left);
}

QString FormPrint::selection() const
{
    QString s = QStringLiteral("{Deal.ID} = ") + QString::number(m_dealId);
    // The comparison is case-sensitive, so only names ending in exactly "Plans.rpt" get the extra
    // plan filter.
    if (!m_fileName.endsWith(QLatin1String("Plans.rpt")))
        return s;
    // Without the editor's selection, the plans of the sale's own group and class.
    if (m_planSelect.trimmed().isEmpty())
        return s + QStringLiteral(" and {ProgramA.GroupID} = {Deal.GroupID} and {ProgramA.Class} = {Deal.Car_Class}");
    // For sale 42 with plan selection "{ProgramA.Term} = 36", this gives "{Deal.ID} = 42 and
    // {ProgramA.Term} = 36".
    s += QStringLiteral(" and ") + m_planSelect;
    return s;
}

bool FormPrint::print(bool toPrinter, const QString& pdfOut, int copies, ReportResult* result)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub cmdPrint_Click"),
                   [&] { return TraceArgs().add(u"Index", toPrinter ? 1 : 0).text(); });
    Prompter& ui = m_ctx.prompter();
    m_failure.clear();
    ui.setBusy(true);
    try {
        ReportJob job;
        job.templatePath = m_path;
        job.title = m_caption;
        job.dbFolder = m_ctx.dbFolder;
        // This window's margins have no extra twip.
        job.margins = Margins{formMarginTwips(m_left), 0, formMarginTwips(m_top), 0};
        job.selection = formulaSelection(selection());
        // A copy count of zero or below still prints one copy.
        job.copies = std::max(1, copies);
        const ReportResult r = deliverReport(m_ctx, job, toPrinter, sinks, pdfOut);
        // The result is written only when the report was delivered without an exception.
        if (result)
            *result = r;
    } catch (const std::exception& ex) {
        const Error e = printError(ex);
        m_failure = reportErrorText(e);
        // The busy state is cleared before any message box is shown.
        ui.setBusy(false);
        // Stopped by the user: nothing to report.
        if (e.number() != err::Cancelled)
            ui.message(m_failure, QStringLiteral("Error"), MsgIcon::None, MsgButtons::Ok);
        // A cancelled print still returns false and leaves its text in m_failure; only the message
        // box is skipped.
        return false;
    }
    ui.setBusy(false);
    return true;
}

} // namespace vk::print
