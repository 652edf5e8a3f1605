/*
 * Renders report templates to PDF with ReportEngine and routes each file to a preview, to the
 * printer path or to a given output file. printReport builds a ReportJob from the request and
 * picks the output: pdfOut first, else printerPdfPath for destination "1", else a temporary
 * preview file. It draws the report under a cancellable progress, then calls the printer hook,
 * tells the printed files and hands the preview to the preview hook. The three hooks are
 * function-local statics, set by the set…Hook functions and shared by every call.
 * PrintedFilesBatch objects nest through a static counter, so only the outermost batch tells the
 * gathered files, once. Errors become a message box, unless cancelled, and the returned error
 * number.
 */
#include "PrintReport.h"

#include "ReportEngine.h"
#include "ReportOutput.h"
#include "TemplateParser.h"
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/Error.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Schema.h"
#include "server/Transmission.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"
#include "trace/TraceArgs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <utility>

namespace vk::print {

namespace {

const QString kModule = QStringLiteral("modPrint");

// A function-local static, created on first use, holding whatever setPreviewHook last stored.
PreviewHook& previewHook()
{
    static PreviewHook hook;
    return hook;
}

PrinterHook& printerHookRef()
{
    static PrinterHook hook;
    return hook;
}

PrintedFilesHook& printedFilesHook()
{
    static PrintedFilesHook hook;
    return hook;
}

void makeFolder(const QString& folder)
{
    // mkpath also succeeds when the folder already exists, so only a real failure throws.
    if (!QDir().mkpath(folder))
        throw Error(err::PathNotFound, QStringLiteral("Cannot create the folder %1").arg(folder),
                    QStringLiteral("Print"), Error::Category::File);
}

// "<template>-yyyyMMdd-HHmmss.pdf" in the folder; "-2", "-3"... when that exists, so
// two prints within a second both stay.
QString timeStamped(const QString& folder, const QString& stem, const QDateTime& now)
{
    makeFolder(folder);
    const QString base = stem + QLatin1Char('-') + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = QDir(folder).filePath(base + QStringLiteral(".pdf"));
    // If base.pdf and base-2.pdf both exist, the loop ends on base-3.pdf.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(base + QLatin1Char('-') + QString::number(n) + QStringLiteral(".pdf"));
    return path;
}

} // namespace

// Where a print to the printer goes until there is a printer path: the "Printer PDF"
// setting (a file, or a folder for time-stamped files), else the database folder's
// "Printed" subfolder.
QString printerPdfPath(AppContext& ctx, const QString& templatePath)
{
    // The setting is trimmed, so a value of only blanks counts as unset and falls back to the
    // "Printed" subfolder.
    const QString setting = ctx.settings().read(settings::Settings, QStringLiteral("Printer PDF")).trimmed();
    const QString stem = QFileInfo(templatePath).completeBaseName();
    if (setting.isEmpty())
        return timeStamped(QDir(ctx.dbFolder).filePath(QStringLiteral("Printed")), stem, ctx.clock().now());
    if (QFileInfo(setting).isDir())
        return timeStamped(setting, stem, ctx.clock().now());
    // A setting that is not an existing folder is taken as the file itself and is overwritten on
    // every print; its folder is created first.
    makeFolder(QFileInfo(setting).absolutePath());
    return setting;
}

namespace {

QString previewPdf()
{
    QTemporaryFile f(QDir(QDir::tempPath()).filePath(QStringLiteral("velkora-preview-XXXXXX.pdf")));
    // Auto-remove is off so the file outlives the QTemporaryFile; printReport later deletes it or
    // hands it to the preview hook.
    f.setAutoRemove(false);
    if (!f.open())
        throw Error(err::FileAccess, QStringLiteral("Cannot create a preview file in %1").arg(QDir::tempPath()),
                    QStringLiteral("Print"), Error::Category::File);
    return f.fileName();
}

// A copy that replaces its target only when complete.
void replaceWith(const QString& from, const QString& to)
{
    makeFolder(QFileInfo(to).absolutePath());
    QFile in(from);
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // copy leaves the old target intact.
    QSaveFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        throw Error(err::FileAccess, QStringLiteral("Cannot write %1: %2").arg(to, out.errorString()),
                    QStringLiteral("Print"), Error::Category::File);
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        // Stops on an empty read or a short write; the read-error and commit() check below then
        // decides whether to throw.
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            break;
    }
    if (in.error() != QFileDevice::NoError || !out.commit())
        throw Error(err::FileAccess, QStringLiteral("Cannot write %1: %2").arg(to, out.errorString()),
                    QStringLiteral("Print"), Error::Category::File);
}

} // namespace

void setPreviewHook(PreviewHook hook)
{
    previewHook() = std::move(hook);
}

void setPrinterHook(PrinterHook hook)
{
    printerHookRef() = std::move(hook);
}

const PrinterHook& printerHook()
{
    return printerHookRef();
}

void setPrintedFilesHook(PrintedFilesHook hook)
{
    printedFilesHook() = std::move(hook);
}

namespace {

// depth counts the PrintedFilesBatch objects currently open; ctx is the context of the first files
// gathered in the batch, and null while none are gathered.
struct FilesBatch {
    int depth = 0;
    AppContext* ctx = nullptr;
    PrintedFiles gathered;
};

FilesBatch& filesBatch()
{
    static FilesBatch batch;
    return batch;
}

} // namespace

void tellPrintedFiles(AppContext& ctx, const PrintedFiles& printed)
{
    // An empty list reaches neither the hook nor the batch.
    if (printed.files.isEmpty())
        return;
    FilesBatch& b = filesBatch();
    if (b.depth == 0) {
        if (printedFilesHook())
            printedFilesHook()(ctx, printed);
        return;
    }
    // The title and ctx come from the first non-empty report in the batch; later titles are
    // ignored, files are de-duplicated, and the last non-empty printer name wins.
    if (b.gathered.files.isEmpty()) {
        b.gathered.title = printed.title;
        b.ctx = &ctx;
    }
    for (const QString& f : printed.files)
        if (!b.gathered.files.contains(f))
            b.gathered.files << f;
    if (!printed.printer.isEmpty())
        b.gathered.printer = printed.printer;
}

PrintedFilesBatch::PrintedFilesBatch()
{
    ++filesBatch().depth;
}

PrintedFilesBatch::~PrintedFilesBatch()
{
    FilesBatch& b = filesBatch();
    // Only the outermost batch, bringing depth back to 0, tells the gathered files.
    if (--b.depth > 0)
        return;
    // The state is cleared before telling, so depth is 0 and tellPrintedFiles goes straight to the
    // hook, and the next batch starts empty.
    const PrintedFiles gathered = std::exchange(b.gathered, PrintedFiles{});
    AppContext* ctx = std::exchange(b.ctx, nullptr);
    // ctx is still null when nothing was gathered, so an empty batch tells nothing.
    if (!ctx)
        return;
    try {
        tellPrintedFiles(*ctx, gathered);
    } catch (...) {
        // Telling is a courtesy: the print itself is done.
    }
}

QString chosenPrinter(AppContext& ctx)
{
    return ctx.settings().read(settings::Settings, QStringLiteral("Printer Name")).trimmed();
}

QStringList reportFieldWhitelist()
{
    QStringList out;
    for (const TableDef& t : schema::tables()) {
        const QString table = QString::fromLatin1(t.name);
        // The plans are the program database's; every other table the sales database's.
        if (!TemplateParser::isKnownTable(table) || (t.file == DbFile::Sales) == (table == QLatin1String("ProgramA")))
            continue;
        for (const FieldDef& f : t.fields)
            out << table + QLatin1Char('.') + QString::fromLatin1(f.name);
    }
    return out;
}

long printReport(AppContext& ctx, const ReportRequest& r, const QString& pdfOut)
{
    return printReport(ctx, r, pdfOut, 1, nullptr);
}

long printReport(AppContext& ctx, const ReportRequest& r, const QString& pdfOut, int copies, PrintedReport* printed)
{
    Procedure proc(ctx.trace(), kModule, QStringLiteral("Function Print_Report"), [&] {
        return TraceArgs()
            .add(u"FName", r.fileName)
            .add(u"MenuCap", r.menuCaption)
            .add(u"Select_Criteria", r.selection)
            .add(u"Sort_Criteria", r.sort)
            .add(u"Dest", r.destination)
            .text();
    });
    if (printed)
        *printed = {};
    // Only "1" means the printer; "0", "" or any other text previews.
    const bool toPrinter = r.destination == QLatin1String("1");
    // Opened here, so the files told at the end of a successful print are gathered and told once,
    // by this batch or by an enclosing one.
    const PrintedFilesBatch batch;
    QString preview;
    try {
        const QFileInfo named(r.fileName);
        ReportJob job;
        job.templatePath = dbfile::path(named.absolutePath(), named.fileName());
        job.title = r.menuCaption.isEmpty() ? QStringLiteral("Print Form") : r.menuCaption;
        job.selection = formulaSelection(r.selection);
        job.sortField = r.sort;
        job.dbFolder = ctx.dbFolder;
        job.margins = Margins{reportMarginTwips(r.left), reportMarginTwips(r.right), reportMarginTwips(r.top),
                              reportMarginTwips(r.bottom)};
        // A copy count of 0 or less becomes 1.
        job.copies = std::max(1, copies);
        job.destination = ReportJob::Destination::PdfFile;
        if (!pdfOut.isEmpty())
            job.outputPath = pdfOut;
        else if (toPrinter)
            job.outputPath = printerPdfPath(ctx, job.templatePath);
        else
            job.outputPath = preview = previewPdf();

        ReportEngine engine(ctx);
        // The pages drawn, with "Cancel": a stop leaves every output file as it was.
        const auto progress = ctx.startProgress(job.title, QStringLiteral("Drawing the report ..."), true);
        const QString written = job.outputPath;
        QStringList files;
        // Only kept outputs are listed; a temporary preview file never is.
        if (preview.isEmpty())
            files << QDir::cleanPath(QFileInfo(written).absoluteFilePath());
        ReportResult result;
        // The archive is drawn once, with one copy, into the database folder; with one copy it is
        // then copied to the output rather than drawn again, otherwise the whole job is drawn
        // again with every copy.
        if (toPrinter && !r.archiveAs.isEmpty()) {
            // The archive copy first: when it cannot be kept, nothing goes out.
            const QString archive = QDir(ctx.dbFolder).filePath(r.archiveAs);
            files << QDir::cleanPath(QFileInfo(archive).absoluteFilePath());
            makeFolder(QFileInfo(archive).absolutePath());
            ReportJob one = job;
            one.copies = 1;
            one.outputPath = archive;
            result = engine.run(one, *progress);
            if (job.copies == 1)
                replaceWith(archive, written);
            else
                result = engine.run(job, *progress);
        } else {
            result = engine.run(job, *progress);
        }
        // The printer hook runs only for a real printer job without pdfOut; its false becomes
        // error 482.
        if (toPrinter && pdfOut.isEmpty() && printerHook() && !printerHook()(written, job.title))
            throw Error(482, QStringLiteral("Printer error."), QStringLiteral("Print"));
        if (printed)
            *printed = {result, preview.isEmpty() ? written : QString(), QString(), files};
        if (toPrinter && pdfOut.isEmpty())
            tellPrintedFiles(ctx, {job.title, files, printerHook() ? chosenPrinter(ctx) : QString()});
        if (!preview.isEmpty()) {
            // Without a preview hook, the preview file is deleted unseen.
            if (previewHook())
                previewHook()(preview, job.title);
            else
                QFile::remove(preview);
        }
        return 0;
    } catch (const std::exception& ex) {
        if (!preview.isEmpty())
            QFile::remove(preview);
        // Exceptions that are not Error become number 51, carrying the what() text.
        const auto* vkError = dynamic_cast<const Error*>(&ex);
        const Error e = vkError ? *vkError : Error(51, QString::fromUtf8(ex.what()));
        if (printed)
            printed->error = reportErrorText(e);
        // The busy state is cleared before any message box appears.
        ctx.prompter().setBusy(false);
        // Stopped by the user: nothing to report.
        if (e.number() != err::Cancelled)
            ctx.prompter().message(reportErrorText(e), QStringLiteral("Error"), MsgIcon::Critical, MsgButtons::Ok);
        // The error number is returned even for a cancel, where no box is shown.
        return e.number();
    }
}

long printInvoice(AppContext& ctx, server::TransType type, const QString& transId, const QString& pdfOut,
                  PrintedReport* printed)
{
    Procedure proc(ctx.trace(), kModule, QStringLiteral("Sub Print_Invoice"),
                   [&] { return TraceArgs().add(u"TransID", transId).text(); });
    if (printed)
        *printed = {};
    const bool cancel = type == server::TransType::Cancellations;
    const QString tpl = dbfile::path(ctx.dbFolder, cancel ? QStringLiteral("cancel.rpx") : QStringLiteral("invoice.rpx"));
    // With no template, nothing prints and 0 is returned, with printed left empty.
    if (!QFileInfo::exists(tpl))
        return 0;
    ReportRequest r;
    r.fileName = tpl;
    r.menuCaption = QStringLiteral("Velkora Custom Report");
    r.selection = (cancel ? QStringLiteral("{Deal.CTransID} = ") : QStringLiteral("{Deal.TransID} = ")) + transId;
    // The "Invoice Print" setting chooses the destination: 1 prints, any other number previews.
    r.destination = QString::number(ctx.settings().readInt(settings::Settings, QStringLiteral("Invoice Print")));
    // Invoices print with every margin set to "0".
    r.left = r.right = r.top = r.bottom = QStringLiteral("0");
    return printReport(ctx, r, pdfOut, 1, printed);
}

} // namespace vk::print
