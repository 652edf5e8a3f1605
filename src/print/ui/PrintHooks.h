#pragma once

#include "print/ContractPrint.h"
#include "print/ReportOutput.h"

#include <functional>

class QWidget;

namespace vk {
class AppContext;
}

namespace vk::print {

// The preview window for a rendered report, modal over the parent, maximized.
// ownsFile: a temporary rendering, removed when the window closes.
void showPreview(QWidget* parent, const QString& pdfPath, const QString& title, bool ownsFile = true);

// The windows' sinks: the preview window and the default printer.
ReportSinks windowSinks(QWidget* parent);

// A plain text (the server's message) as a letter-size PDF; false when it could not be written.
bool textToPdf(const QString& text, const QString& pdfPath);
// A plain text through the preview, from which it is printed.
void previewText(QWidget* parent, const QString& text, const QString& title);

// Print_Report as the print windows run it, its preview over the parent.
std::function<long(const ReportRequest&)> reportRunner(AppContext& ctx, QWidget* parent);

} // namespace vk::print
