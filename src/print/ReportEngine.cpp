/*
 * Carries out one report job by parsing the template, letting the job's margins override the
 * template's page setup, ordering records by the group fields and then the chosen sort field,
 * reading them from the sales database and rendering them to a PDF. Only PDF output is accepted,
 * and each failure here is thrown as an Error.
 */
#include "ReportEngine.h"

#include "ReportDataSource.h"
#include "ReportRenderer.h"
#include "TemplateParser.h"
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/Error.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "trace/Procedure.h"
#include "trace/TraceArgs.h"

#include <QFileInfo>

namespace vk::print {

ReportResult ReportEngine::run(const ReportJob& job, ProgressSink& progress)
{
    Procedure proc(m_ctx.trace(), QStringLiteral("ReportEngine"), QStringLiteral("Function Run"), [&] {
        return TraceArgs().add(u"Template", job.templatePath).add(u"Title", job.title).text();
    });
    // Printer output is rejected before any file is read.
    if (job.destination != ReportJob::Destination::PdfFile)
        throw Error(err::InvalidArgument, QStringLiteral("Printing to a printer is not available"),
                    QStringLiteral("Report engine"));

    ReportTemplate tpl = TemplateParser::parseFile(job.templatePath);
    if (job.margins) {
        // A margin of 0 inches (1 twip) keeps the template's own: the templates carry
        // their page setup, and a Forms row nobody set (all 0) must not print edge to edge.
        auto apply = [](int& page, int given) {
            if (given > 1)
                page = given;
        };
        apply(tpl.page.leftTwips, job.margins->left);
        apply(tpl.page.rightTwips, job.margins->right);
        apply(tpl.page.topTwips, job.margins->top);
        apply(tpl.page.bottomTwips, job.margins->bottom);
    }

    // Groups sort first, so their records come together; then the first sort field.
    QStringList order;
    // Group fields come first and nest from the outermost. For groups on Dealer then Model and the
    // sort "{Deal.ID}", the order is Dealer, Model, then the mapped sort field.
    for (const TemplateGroup& g : tpl.groups)
        order << g.field;
    const QString sort = ReportDataSource::sortField(job.sortField);
    if (!sort.isEmpty())
        order << sort;

    const QString dbPath = dbfile::path(job.dbFolder, DbFile::Sales);
    // The sales file is checked up front so that its absence gets a file error that names the
    // path.
    if (!QFileInfo::exists(dbPath))
        throw Error(err::FileNotFound, QStringLiteral("Sales database not found: %1").arg(dbPath),
                    QStringLiteral("Report engine"), Error::Category::File);
    Database db(dbPath);
    const ReportRows rows =
        ReportDataSource(db, dbfile::path(job.dbFolder, DbFile::Program)).read(tpl.fields(), job.selection, order);

    // The clock's current time feeds the {today} and {now} placeholders, so one run prints one
    // instant throughout.
    const ReportRenderer renderer(tpl, rows, job.title, m_ctx.clock().now());
    ReportResult result;
    result.records = static_cast<int>(rows.rows.size());
    result.pages = renderer.writePdf(job.outputPath, tpl.page, job.copies, progress);
    return result;
}

} // namespace vk::print
