/*
 * A maximized dialog showing one page of a PDF at a time through QPdfDocument and QPdfView, with a
 * toolbar for printing, page navigation, a page label, zoom and close. showPage recomputes the
 * label and the navigation buttons after each jump and each page change the navigator reports. The
 * Print button stays off until setPrinter supplies a callable and the document has loaded. The
 * destructor detaches and closes the document and deletes the file when the window owns it. The
 * static paintPdf rasterizes every page onto a paged device for printing.
 */
#include "PreviewWindow.h"

#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vk::print {

namespace {

// factor is used only when mode is Custom.
struct ZoomChoice {
    const char* caption;
    QPdfView::ZoomMode mode;
    qreal factor;
};
// The combo box is filled from this array in order, so combo index i is kZooms[i]. Entry 0, Fit
// Width, matches the zoom mode the constructor sets directly.
const ZoomChoice kZooms[] = {
    {"Fit Width", QPdfView::ZoomMode::FitToWidth, 1.0}, {"Whole Page", QPdfView::ZoomMode::FitInView, 1.0},
    {"50%", QPdfView::ZoomMode::Custom, 0.5},           {"75%", QPdfView::ZoomMode::Custom, 0.75},
    {"100%", QPdfView::ZoomMode::Custom, 1.0},          {"150%", QPdfView::ZoomMode::Custom, 1.5},
    {"200%", QPdfView::ZoomMode::Custom, 2.0},
};

QPushButton* navButton(const char* name, const QString& text, const QString& tip)
{
    auto* b = new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    b->setAutoDefault(false);
    // Wide enough for three M characters plus 12 pixels, so every arrow caption fits. autoDefault
    // is off, so Enter does not press it.
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("MMM")) + 12);
    return b;
}

} // namespace

// m_view starts without a parent and is reparented to the dialog when the layout takes it. m_doc
// is a child of the dialog from the start.
PreviewWindow::PreviewWindow(const QString& pdfPath, const QString& title, QWidget* parent, bool ownsFile)
    : QDialog(parent), m_path(pdfPath), m_ownsFile(ownsFile), m_doc(new QPdfDocument(this)), m_view(new QPdfView),
      m_print(new QPushButton(QStringLiteral("&Print"))), m_close(new QPushButton(QStringLiteral("&Close"))),
      m_first(navButton("cmdFirst", QStringLiteral("|<"), QStringLiteral("First page"))),
      m_prev(navButton("cmdPrevious", QStringLiteral("<"), QStringLiteral("Previous page"))),
      m_next(navButton("cmdNext", QStringLiteral(">"), QStringLiteral("Next page"))),
      m_last(navButton("cmdLast", QStringLiteral(">|"), QStringLiteral("Last page"))), m_page(new QLabel),
      m_zoom(new QComboBox)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(title);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    m_print->setObjectName(QStringLiteral("cmdPrint"));
    m_close->setObjectName(QStringLiteral("cmdClose"));
    m_page->setObjectName(QStringLiteral("labPage"));
    m_zoom->setObjectName(QStringLiteral("cboZoom"));
    m_view->setObjectName(QStringLiteral("pdfView"));
    m_print->setAutoDefault(false);
    m_close->setAutoDefault(false);
    for (const ZoomChoice& z : kZooms)
        m_zoom->addItem(QLatin1String(z.caption));

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 4, 6, 4);
    bar->setSpacing(6);
    // Room around the page count and the zoom caption, so they do not touch the buttons.
    m_page->setContentsMargins(8, 0, 8, 0);
    // Sized for "Page 999 of 999", so the toolbar does not shift as the numbers change, up to
    // three digits.
    m_page->setMinimumWidth(m_page->fontMetrics().horizontalAdvance(QStringLiteral("Page 999 of 999")) + 16);
    m_page->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_print);
    bar->addSpacing(16);
    bar->addWidget(m_first);
    bar->addWidget(m_prev);
    bar->addWidget(m_page);
    bar->addWidget(m_next);
    bar->addWidget(m_last);
    bar->addSpacing(16);
    bar->addWidget(new QLabel(QStringLiteral("Zoom")));
    bar->addWidget(m_zoom);
    bar->addStretch(1);
    bar->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(m_view, 1);

    // The load result is not checked here. isLoaded reads the document's status later.
    m_doc->load(pdfPath);
    m_view->setDocument(m_doc);
    m_view->setPageMode(QPdfView::PageMode::SinglePage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_view->setBackgroundRole(QPalette::Dark);

    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_print, &QPushButton::clicked, this, [this] {
        if (m_printer)
            m_printer(m_path);
    });
    connect(m_first, &QPushButton::clicked, this, [this] { goToPage(0); });
    connect(m_prev, &QPushButton::clicked, this, [this] { goToPage(currentPage() - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { goToPage(currentPage() + 1); });
    connect(m_last, &QPushButton::clicked, this, [this] { goToPage(pageCount() - 1); });
    // Keeps the label and the buttons right when the page changes by any route, not only through
    // the buttons.
    connect(m_view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, [this] { showPage(); });
    // Connected after the combo is filled, so filling it does not trigger zoomChosen.
    connect(m_zoom, &QComboBox::currentIndexChanged, this, &PreviewWindow::zoomChosen);
    m_print->setEnabled(false);
    // With no pages, n is 0: the label reads "No pages", and p > 0 and p + 1 < 0 are both false,
    // so all four buttons are off.
    showPage();
    // Maximized where a window manager does it; the screen's size where none does.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    setWindowState(Qt::WindowMaximized);
}

PreviewWindow::~PreviewWindow()
{
    // The view lets go of the document before it is closed. The temporary file is removed only
    // after the close.
    m_view->setDocument(nullptr);
    m_doc->close();
    if (m_ownsFile)
        QFile::remove(m_path);
}

bool PreviewWindow::isLoaded() const
{
    // A PDF that reads but has zero pages also counts as not loaded.
    return m_doc->status() == QPdfDocument::Status::Ready && m_doc->pageCount() > 0;
}

int PreviewWindow::pageCount() const
{
    return m_doc->pageCount();
}

int PreviewWindow::currentPage() const
{
    return m_view->pageNavigator()->currentPage();
}

void PreviewWindow::goToPage(int page)
{
    // Out-of-range pages are ignored, so Previous on page 0 and Next on the last page do nothing.
    // The jump keeps the current zoom factor.
    if (page < 0 || page >= pageCount())
        return;
    m_view->pageNavigator()->jump(page, QPointF(), m_view->zoomFactor());
    showPage();
}

void PreviewWindow::setCloseCaption(const QString& caption)
{
    m_close->setText(caption);
}

qreal PreviewWindow::zoomFactor() const
{
    return m_view->zoomFactor();
}

void PreviewWindow::showPage()
{
    const int n = pageCount();
    const int p = currentPage();
    // For example, with n = 3 and p = 0 the label reads "Page 1 of 3", First and Previous are off,
    // and Next and Last are on. At p = 2 it is the reverse.
    m_page->setText(n > 0 ? QStringLiteral("Page %1 of %2").arg(p + 1).arg(n) : QStringLiteral("No pages"));
    m_first->setEnabled(p > 0);
    m_prev->setEnabled(p > 0);
    m_next->setEnabled(p + 1 < n);
    m_last->setEnabled(p + 1 < n);
}

void PreviewWindow::zoomChosen(int index)
{
    // Index -1, which a combo box reports when it has no current item, and any index past the
    // array are ignored.
    if (index < 0 || index >= static_cast<int>(std::size(kZooms)))
        return;
    const ZoomChoice& z = kZooms[index];
    m_view->setZoomMode(z.mode);
    if (z.mode == QPdfView::ZoomMode::Custom)
        m_view->setZoomFactor(z.factor);
}

// Uses its own document, separate from any window. It returns false when the PDF does not load,
// has no pages, or the painter cannot begin on the device.
bool PreviewWindow::paintPdf(const QString& pdfPath, QPagedPaintDevice& device, int copies)
{
    QPdfDocument doc;
    if (doc.load(pdfPath) != QPdfDocument::Error::None || doc.pageCount() < 1)
        return false;
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QRect target = painter.viewport();
    bool first = true;
    // A copies value below 1 prints one copy. newPage comes before every page except the very
    // first, so the copies follow each other without a blank page.
    for (int c = 0; c < std::max(1, copies); ++c) {
        for (int i = 0; i < doc.pageCount(); ++i) {
            if (!first)
                device.newPage();
            first = false;
            const QSizeF pts = doc.pagePointSize(i);
            // Each page is scaled to fit the viewport with its aspect ratio kept, anchored at the
            // top left.
            const QRectF dest(target.topLeft(), pts.scaled(target.size(), Qt::KeepAspectRatio));
            // At most 300 dpi: a page at a printer's full resolution would take hundreds of megabytes.
            const qreal dpi = std::min(300, device.logicalDpiX());
            // The pixel size is points × dpi / 72. A 612 × 792 pt page gives 2550 × 3300 pixels on
            // a 600 dpi printer, capped to 300, and 816 × 1056 at 96 dpi.
            const QImage page = doc.render(i, (pts * dpi / 72.0).toSize());
            // The rendering is transparent: paper-white behind it.
            painter.fillRect(dest, Qt::white);
            painter.drawImage(dest, page);
        }
    }
    painter.end();
    return true;
}

void PreviewWindow::setPrinter(std::function<bool(const QString&)> printer)
{
    m_printer = std::move(printer);
    // Passing an empty function turns Print off again. A printer set for an unreadable PDF leaves
    // it off.
    m_print->setEnabled(isLoaded() && static_cast<bool>(m_printer));
}

} // namespace vk::print
