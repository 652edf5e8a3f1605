#pragma once

#include "print/ContractPrint.h"
#include "print/PrintReport.h"
#include "print/ReportOutput.h"

#include <functional>

class QPagedPaintDevice;
class QWidget;

namespace vk {
class AppContext;
}

namespace vk::print {

// A PDF to the printer: the printer's PDF place (see printerPdfPath), named after the
// template or form it came from, and from there the chosen printer (printOnPrinter).
// False when it could not be written or printed.
bool sendToPrinter(AppContext& ctx, const QString& pdfPath, const QString& templatePath);

// The PDF's pages on the printer the user chose in a printer setup dialog (the
// setting "Printer Name", section "Settings"); true, printing nothing, when none was
// chosen: the PDF place is then the printer. Either way the file is told
// (tellPrintedFiles).
bool printOnPrinter(AppContext& ctx, const QString& pdfPath, const QString& title);

// The printer setup dialog of the print windows; the printer chosen there is the one
// the program prints on from then on.
void printerSetup(AppContext& ctx, QWidget* parent);

// Print_Report's prints to the printer through printOnPrinter, and where they went
// told (installPrintedFilesHook). Set once by the main window.
void installPrinterHook(AppContext& ctx);

// Tells where a print to the printer went: panel 2 of the status bar names the files
// (and the printer); without a printer, a message "Printed to PDF" names them too,
// with "Open Folder".
void installPrintedFilesHook();
// The texts of that status bar panel and that message.
QString printedFilesStatus(const PrintedFiles& printed);
QString printedFilesMessage(const PrintedFiles& printed);

// The preview window for a rendered report, modal over the parent, maximized; its
// "&Print" goes to the printer. ownsFile: a temporary rendering, removed at close.
void showPreview(AppContext& ctx, QWidget* parent, const QString& pdfPath, const QString& title, bool ownsFile = true);

// Print_Report's previews (and the invoice's) in the preview window over the
// active window. Set once by the main window.
void installPreviewHook(AppContext& ctx);

// The windows' sinks: the preview window; the printer is the PDF place.
ReportSinks windowSinks(AppContext& ctx, QWidget* parent);

// Print_Report as the print windows run it.
std::function<long(const ReportRequest&)> reportRunner(AppContext& ctx);

// A plain text (the server's message) on a paged device (a PDF writer, a printer) in
// 10-point type; false when it could not be painted.
bool paintText(const QString& text, QPagedPaintDevice& device, int resolution);
// The same as a letter-size PDF; false when it could not be written.
bool textToPdf(const QString& text, const QString& pdfPath);
// The printer dialog (no page range; the selection when there is one), then the text
// or the selected part of it on the chosen printer.
void printText(AppContext& ctx, QWidget* parent, const QString& text, const QString& selected, const QString& title);

} // namespace vk::print
