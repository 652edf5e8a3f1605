#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace vk {
class AppContext;
}

namespace vk::print {

// The date range choices of the reports window, in list order.
enum class DateRange { All = 0, Mtd = 1, LastMonth = 2, Ytd = 3, LastYear = 4 };

// From and To of a choice on a day; a null date leaves its box empty.
struct DateSpan {
    QDate from;
    QDate to;
};
DateSpan dateRangeSpan(int choice, const QDate& today);

// The selection formula of a report run: the warranty start within the dates given
// (either may be null); INVOICE.REP always runs over every record.
QString reportSelection(const QString& fileName, const QDate& from, const QDate& to);

// frmReports: the ".rep" templates of the database folder, a range of warranty start
// dates and the page margins; runs the chosen report to the preview or the printer.
class ReportsModel {
public:
    enum Side { Left = 0, Right = 1, Top = 2, Bottom = 3 };

    explicit ReportsModel(AppContext& ctx);

    static const QStringList& rangeChoices();  // "ALL", "MTD", ...
    static QString title() { return QStringLiteral("Velkora Custom Report"); }

    // Load: the file list (first file selected) and Get_Settings.
    void load();
    // The file list again from the folder; the first file selected.
    void refreshFiles();
    const QStringList& files() const { return m_files; }
    int fileIndex() const { return m_fileIndex; }
    void setFileIndex(int index) { m_fileIndex = index; }
    QString fileName() const;

    int rangeChoice() const { return m_range; }
    // A choice in the list: both dates from today's date.
    void chooseRange(int choice);
    const QDate& from() const { return m_from; }
    const QDate& to() const { return m_to; }
    void setFrom(const QDate& d) { m_from = d; }
    void setTo(const QDate& d) { m_to = d; }

    const QString& margin(Side side) const { return m_margins[side]; }
    void setMargin(Side side, const QString& inches) { m_margins[side] = inches; }

    // "Print to &Screen" / "Print to &Printer": CID of Reports set to 1, the report
    // rendered (into pdfOut when given, else a temporary file) and handed to the
    // preview or the printer. Errors show the "Error # " message; false then.
    bool run(bool toPrinter, const QString& pdfOut = {});

    // Save_Settings: the margins as typed and the range choice.
    void save();

    // Shows a rendered report (title, PDF path); null: nothing is shown.
    std::function<void(const QString& pdfPath, const QString& title)> showPreview;
    // Prints a rendered report; false when it could not. Null: nothing is printed.
    std::function<bool(const QString& pdfPath)> printPdf;

private:
    AppContext& m_ctx;
    QStringList m_files;
    int m_fileIndex = -1;
    int m_range = 0;
    QDate m_from;
    QDate m_to;
    std::array<QString, 4> m_margins{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                                     QStringLiteral("0")};
};

} // namespace vk::print
