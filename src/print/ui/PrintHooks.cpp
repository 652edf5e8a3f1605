#include "PrintHooks.h"

#include "PreviewWindow.h"
#include "common/AppContext.h"
#include "common/Error.h"
#include "common/Prompter.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QTemporaryFile>
#include <QTextDocument>

namespace vk::print {

void showPreview(QWidget* parent, const QString& pdfPath, const QString& title, bool ownsFile)
{
    PreviewWindow window(pdfPath, title, parent, ownsFile);
    window.exec();
}

ReportSinks windowSinks(QWidget* parent)
{
    QPointer<QWidget> owner(parent);
    ReportSinks s;
    s.showPreview = [owner](const QString& pdf, const QString& title) { showPreview(owner, pdf, title); };
    s.printPdf = [](const QString& pdf) { return PreviewWindow::printOnDefaultPrinter(pdf); };
    return s;
}

bool textToPdf(const QString& text, const QString& pdfPath)
{
    QPdfWriter writer(pdfPath);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(54, 54, 54, 54)));
    writer.setResolution(300);
    QTextDocument doc;
    // Laid out in the writer's resolution, so points are points on paper.
    doc.documentLayout()->setPaintDevice(&writer);
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    // Carriage returns of the server's text are line breaks.
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    doc.setPlainText(plain);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    doc.setPageSize(writer.pageLayout().paintRectPixels(writer.resolution()).size());
    // QTextDocument::print would need QPrinter; the pages are drawn one by one.
    const QSizeF page = doc.pageSize();
    const int pages = doc.pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.save();
        painter.translate(0, -page.height() * i);
        doc.drawContents(&painter, QRectF(0, page.height() * i, page.width(), page.height()));
        painter.restore();
    }
    painter.end();
    return true;
}

void previewText(QWidget* parent, const QString& text, const QString& title)
{
    QTemporaryFile tmp(QDir::temp().filePath(QStringLiteral("velkora-text-XXXXXX.pdf")));
    tmp.setAutoRemove(false);
    if (!tmp.open())
        return;
    const QString path = tmp.fileName();
    tmp.close();
    if (!textToPdf(text, path)) {
        QFile::remove(path);
        return;
    }
    showPreview(parent, path, title, true);
}

std::function<long(const ReportRequest&)> reportRunner(AppContext& ctx, QWidget* parent)
{
    QPointer<QWidget> owner(parent);
    return [&ctx, owner](const ReportRequest& r) -> long {
        try {
            ReportJob job;
            job.templatePath = r.fileName;
            job.title = r.menuCaption.isEmpty() ? QStringLiteral("Print Form") : r.menuCaption;
            job.sortField = r.sort;
            job.dbFolder = ctx.dbFolder;
            job.margins = Margins{reportMarginTwips(r.left), reportMarginTwips(r.right), reportMarginTwips(r.top),
                                  reportMarginTwips(r.bottom)};
            job.selection = formulaSelection(ctx.dbFolder, r.selection);
            deliverReport(ctx, job, r.destination == QLatin1String("1"), windowSinks(owner));
        } catch (const Error& e) {
            ctx.prompter().message(reportErrorText(e), QStringLiteral("Error"), MsgIcon::None, MsgButtons::Ok);
            return e.number();
        }
        return 0;
    };
}

} // namespace vk::print
