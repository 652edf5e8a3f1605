#pragma once

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QPagedPaintDevice;
class QPdfDocument;
class QPdfView;
class QPushButton;

namespace vk::print {

// The preview of a rendered report or a PDF form: the pages with page navigation and
// zoom, "&Print" and "&Close". Shown maximized; the title is the report's title.
class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    // ownsFile: the PDF is a temporary rendering, removed when the window goes.
    PreviewWindow(const QString& pdfPath, const QString& title, QWidget* parent = nullptr, bool ownsFile = false);
    ~PreviewWindow() override;

    // False when the file could not be read as a PDF.
    bool isLoaded() const;
    int pageCount() const;
    int currentPage() const;  // 0-based
    void goToPage(int page);
    qreal zoomFactor() const;
    const QString& pdfPath() const { return m_path; }
    // The coverage viewer closes with "&Done".
    void setCloseCaption(const QString& caption);

    // "&Print": the file to the printer (set by whoever opens the preview; the
    // button is off without one).
    void setPrinter(std::function<bool(const QString& pdfPath)> printer);

    // Paints every page of a PDF onto a paged device (a printer, or a PDF writer),
    // scaled to the device's page, white behind. False when the PDF cannot be read.
    static bool paintPdf(const QString& pdfPath, QPagedPaintDevice& device, int copies = 1);

private:
    void showPage();
    void zoomChosen(int index);

    QString m_path;
    std::function<bool(const QString&)> m_printer;
    bool m_ownsFile;
    QPdfDocument* m_doc;
    QPdfView* m_view;
    QPushButton* m_print;
    QPushButton* m_close;
    QPushButton* m_first;
    QPushButton* m_prev;
    QPushButton* m_next;
    QPushButton* m_last;
    QLabel* m_page;
    QComboBox* m_zoom;
};

} // namespace vk::print
