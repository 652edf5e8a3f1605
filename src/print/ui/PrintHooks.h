#pragma once

#include "print/ContractPrint.h"
#include "print/ReportOutput.h"

#include <functional>

class QWidget;

namespace vk {
class AppContext;
}

namespace vk::print {

// A PDF to the printer: for now the printer's PDF place (see printerPdfPath), named
// after the template or form it came from. False when it could not be written.
bool sendToPrinter(AppContext& ctx, const QString& pdfPath, const QString& templatePath);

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

// A plain text (the server's message) as a letter-size PDF; false when it could not be written.
bool textToPdf(const QString& text, const QString& pdfPath);
// A plain text through the preview, from which it is printed.
void previewText(AppContext& ctx, QWidget* parent, const QString& text, const QString& title);

} // namespace vk::print
