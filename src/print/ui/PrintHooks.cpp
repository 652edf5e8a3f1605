/*
 * Routes the program's rendered PDFs to a printer, to a preview window or, with no printer chosen,
 * leaves the PDF file itself as the print; it also paints plain text onto paged devices.
 * sendToPrinter copies a PDF into the printer's PDF place and hands it to printOnPrinter, which
 * paints it on the printer that printerSetup saved under "Printer Name". With no saved printer,
 * nothing is painted. Either way the resulting PrintedFiles record goes to tellPrintedFiles. The
 * install functions register lambdas that hold the AppContext by reference, so the context must
 * outlive them. paintText lays text out page by page, and textToPdf and printText feed it a PDF
 * writer or a printer.
 */
#include "PrintHooks.h"

#include "PreviewWindow.h"
#include "common/AppContext.h"
#include "common/Prompter.h"
#include "print/PrintReport.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QFileInfo>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

namespace vk::print {

namespace {
const QString kPrinterName = QStringLiteral("Printer Name");
}

bool sendToPrinter(AppContext& ctx, const QString& pdfPath, const QString& templatePath)
{
    const QString target = printerPdfPath(ctx, templatePath);
    // Comparing absolute paths stops a PDF that already is the target from being removed and then
    // copied onto itself. In every other case the old target is removed first, because QFile::copy
    // does not overwrite an existing file.
    if (QFileInfo(target).absoluteFilePath() != QFileInfo(pdfPath).absoluteFilePath()) {
        QFile::remove(target);
        if (!QFile::copy(pdfPath, target))
            return false;
    }
    // The document title is the template's file name up to its last dot, so
    // "C:/forms/Contract.v2.pdf" prints as "Contract.v2".
    return printOnPrinter(ctx, target, QFileInfo(templatePath).completeBaseName());
}

bool printOnPrinter(AppContext& ctx, const QString& pdfPath, const QString& title)
{
    const QString name = chosenPrinter(ctx);
    // The record holds the cleaned absolute path, so the status text and the message name exactly
    // the file that was painted.
    const PrintedFiles printed{title, {QDir::cleanPath(QFileInfo(pdfPath).absoluteFilePath())}, name};
    // With no saved printer the call still succeeds: the PDF in its place is the output.
    if (name.isEmpty()) {
        tellPrintedFiles(ctx, printed);
        return true;
    }
    // Only a printer the user chose: nothing here looks for printers.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(name);
    // A saved name that no longer matches an installed printer leaves the printer invalid, and
    // nothing is printed or reported.
    if (!printer.isValid())
        return false;
    printer.setDocName(title);
    // Full-page mode puts the drawing origin at the paper's corner instead of inside the printer's
    // printable margins.
    printer.setFullPage(true);
    if (!PreviewWindow::paintPdf(pdfPath, printer))
        return false;
    // Reported only after painting succeeded; a failed paint returns false without telling anyone.
    tellPrintedFiles(ctx, printed);
    return true;
}

void printerSetup(AppContext& ctx, QWidget* parent)
{
    // Only on the user's click: the dialog lists the printers.
    QPrinter printer(QPrinter::HighResolution);
    const QString name = chosenPrinter(ctx);
    // Preselects the saved printer in the dialog; with none saved, the dialog opens on the system
    // default.
    if (!name.isEmpty())
        printer.setPrinterName(name);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A print to a file is the PDF place's job; only a real printer is kept.
    ctx.settings().save(settings::Settings, kPrinterName,
                         printer.outputFormat() == QPrinter::NativeFormat ? printer.printerName() : QString());
}

QString printedFilesStatus(const PrintedFiles& printed)
{
    const QString files = printed.files.join(QStringLiteral("; "));
    // With printer "Laser" and files a.pdf and b.pdf this gives "Printed on Laser; PDF kept:
    // a.pdf; b.pdf".
    return printed.printer.isEmpty() ? QStringLiteral("Saved as PDF: ") + files
                                     : QStringLiteral("Printed on ") + printed.printer + QStringLiteral("; PDF kept: ") +
                                           files;
}

QString printedFilesMessage(const PrintedFiles& printed)
{
    const bool one = printed.files.size() == 1;
    return QStringLiteral("No printer is chosen, so the print was saved as ") +
           (one ? QStringLiteral("a PDF file:") : QStringLiteral("PDF files:")) + QLatin1Char('\n') +
           printed.files.join(QLatin1Char('\n')) + QStringLiteral("\n\nChoose a printer with \"Printer Setup\" to "
                                                                   "print on paper.");
}

void installPrintedFilesHook()
{
    setPrintedFilesHook([](AppContext& ctx, const PrintedFiles& printed) {
        Prompter& ui = ctx.prompter();
        ui.setStatusText(2, printedFilesStatus(printed));
        // On paper, the status bar is enough; without a printer the file is the print.
        if (!printed.printer.isEmpty())
            return;
        const QString text = printedFilesMessage(printed);
        const QString title = QStringLiteral("Printed to PDF");
        // The windows' prompter offers "Open Folder" beside OK.
        ui.messageWithFolder(text, title, MsgIcon::Information, QFileInfo(printed.files.first()).absolutePath());
    });
}

void installPrinterHook(AppContext& ctx)
{
    setPrinterHook([&ctx](const QString& pdf, const QString& title) { return printOnPrinter(ctx, pdf, title); });
    installPrintedFilesHook();
}

void showPreview(AppContext& ctx, QWidget* parent, const QString& pdfPath, const QString& title, bool ownsFile)
{
    PreviewWindow window(pdfPath, title, parent, ownsFile);
    // The title also serves as the template path, so it names the copy in the printer's PDF place
    // and the printed document.
    window.setPrinter([&ctx, title](const QString& pdf) { return sendToPrinter(ctx, pdf, title); });
    window.exec();
}

void installPreviewHook(AppContext& ctx)
{
    setPreviewHook([&ctx](const QString& pdf, const QString& title) {
        // A modal dialog comes first so the preview opens over it; with no modal dialog and no
        // active window, the parent is null and the preview is top-level.
        QWidget* over = QApplication::activeModalWidget();
        if (!over)
            over = QApplication::activeWindow();
        showPreview(ctx, over, pdf, title, true);
    });
}

ReportSinks windowSinks(AppContext& ctx, QWidget* parent)
{
    // The QPointer turns null if the window is destroyed before the sink runs, so the preview
    // never gets a dangling parent.
    QPointer<QWidget> owner(parent);
    ReportSinks s;
    s.showPreview = [&ctx, owner](const QString& pdf, const QString& title) { showPreview(ctx, owner, pdf, title); };
    // The rendering already went to the printer's PDF place.
    return s;
}

std::function<long(const ReportRequest&)> reportRunner(AppContext& ctx)
{
    return [&ctx](const ReportRequest& r) { return printReport(ctx, r); };
}

bool paintText(const QString& text, QPagedPaintDevice& device, int resolution)
{
    QTextDocument doc;
    // Laid out in the device's resolution, so points are points on paper.
    doc.documentLayout()->setPaintDevice(&device);
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    // Carriage returns of the server's text are line breaks.
    QString plain = text;
    // CRLF must be replaced before lone CR; in the other order each CRLF would become two line
    // breaks.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    doc.setPlainText(plain);
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // The page is the device's paint rectangle in pixels: Letter with 54-point margins at 300 dpi
    // is 7 by 9.5 inches, which is 2100 by 2850 pixels.
    doc.setPageSize(device.pageLayout().paintRectPixels(resolution).size());
    // The pages are drawn one by one, inside the device's margins.
    const QSizeF page = doc.pageSize();
    const int pages = doc.pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            device.newPage();
        painter.save();
        // Each page shifts the painter up by i page heights and draws only that band. With a
        // 2850-pixel page, the second page draws content from y 2850 to 5700 at the top of the
        // sheet.
        painter.translate(0, -page.height() * i);
        doc.drawContents(&painter, QRectF(0, page.height() * i, page.width(), page.height()));
        painter.restore();
    }
    painter.end();
    return true;
}

bool textToPdf(const QString& text, const QString& pdfPath)
{
    QPdfWriter writer(pdfPath);
    // 54 points is three quarters of an inch on every side.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(54, 54, 54, 54)));
    writer.setResolution(300);
    return paintText(text, writer, writer.resolution());
}

void printText(AppContext& ctx, QWidget* parent, const QString& text, const QString& selected, const QString& title)
{
    // Only on the user's click: the dialog lists the printers.
    QPrinter printer(QPrinter::HighResolution);
    const QString name = chosenPrinter(ctx);
    if (!name.isEmpty())
        printer.setPrinterName(name);
    printer.setDocName(title);
    printer.setPageMargins(QMarginsF(54, 54, 54, 54), QPageLayout::Point);
    QPrintDialog dialog(&printer, parent);
    // Page ranges are turned off because paintText always draws every page. The selection option
    // is offered only when there is selected text.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, !selected.isEmpty());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Only the Selection range prints the selected part; any other choice prints the whole text.
    const QString what = printer.printRange() == QPrinter::Selection ? selected : text;
    if (!paintText(what, printer, printer.resolution()))
        ctx.prompter().message(QStringLiteral("The message could not be printed."), QStringLiteral("Print"),
                               MsgIcon::Warning, MsgButtons::Ok);
}

} // namespace vk::print
