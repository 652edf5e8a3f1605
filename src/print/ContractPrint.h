#pragma once

#include <QString>
#include <functional>

namespace vk {
class AppContext;
}

namespace vk::print {

// The arguments of Print_Report: texts, margins in inches.
struct ReportRequest {
    QString fileName;     // the template's path, upper-cased name
    QString menuCaption;  // the report's title
    QString selection;    // the record selection formula
    QString sort;         // the first sort field
    QString destination;  // "0" preview, "1" printer
    QString left, right, top, bottom;
    QString archiveAs;    // printed to the printer: also kept as this PDF in the database folder
};

// Print_Report's margins: the integer of (inches x 1440 + 1).
int reportMarginTwips(const QString& inches);
// The "Print Form" window's margins: the integer of (inches x 1440).
int formMarginTwips(const QString& inches);

// frmMargin, "Print Form...": the contract of one sale, its warranty section (a
// report template chosen by the state matrix) and its coverage section (a PDF of the
// same base name), to the screen or the printer, with the certificate number taken
// at the first print to the printer.
class ContractPrint {
public:
    enum class Section { Warranty = 0, Coverage = 1, Both = 2 };
    // The copies box takes two digits: at most 99 copies in one print.
    static constexpr int MaxCopies = 99;

    explicit ContractPrint(AppContext& ctx);

    // Load: copies and the two options from the settings.
    void load();
    // SetDeal: the sale; a blank certificate is stored as "N/A". False when there
    // is no such sale, or (reported and shown, as failure()) it cannot be read or
    // written.
    bool setDeal(long long id);
    // Activation: the contract base name from the state matrix for the sale's group
    // and plan type and the buyer's state (the previous one stays when there is no
    // row), the template's file name and its Forms row (created on first use). A
    // state matrix that cannot be read is reported and shown, and kept as failure().
    void activate(long long groupId, const QString& planCode);

    QString fileLabel() const { return m_fileLabel; }  // labFileName
    QString baseName() const;
    QString certificate() const { return m_certificate; }
    QString copies() const { return m_copies; }
    QString topMargin() const { return m_top; }
    QString leftMargin() const { return m_left; }
    int printerOption() const { return m_printerOption; }
    int screenOption() const { return m_screenOption; }
    void setPrinterOption(int option) { m_printerOption = option; }
    void setScreenOption(int option) { m_screenOption = option; }
    // Leaving the copies box: below 1 becomes "1", above MaxCopies becomes MaxCopies.
    void setCopies(const QString& text);
    // Leaving a margin box: blank becomes "0"; stored in the Forms row.
    void setTopMargin(const QString& text);
    void setLeftMargin(const QString& text);

    // "Print to &Screen": the warranty section in the preview, or the coverage viewer.
    long printToScreen();
    // "Print to &Printer": the certificate number when the sale has none (the run-out
    // message when the pool is used up), the sections chosen, copies; the sale is
    // finalized when everything printed. True when it was. A failure is reported and
    // shown (the "Error # " box when the handler shows nothing); a sale printed but
    // not marked finalized says so with its certificate.
    bool printToPrinter();
    // Why the last setDeal, activation or print to the printer failed (or the print
    // did not finalize); empty after one that did not.
    const QString& failure() const { return m_failure; }
    // Close: the copies and options saved.
    void close();

    // Print_Report: runs a report template; returns its error number (0 when it ran).
    std::function<long(const ReportRequest&)> runReport;
    // Prints the coverage PDF; false when it could not.
    std::function<bool(const QString& pdfPath)> printPdf;
    // Shows the coverage section (SetFile(0) of the coverage viewer).
    std::function<void(const QString& pdfPath)> showCoverage;

private:
    void loadFormsRow();
    void storeMargin(const char* field, const QString& value);
    ReportRequest warrantyRequest(const QString& destination) const;

    AppContext& m_ctx;
    long long m_dealId = 0;
    QString m_certificate;
    QString m_fileLabel;
    QString m_menuCaption;
    QString m_copies = QStringLiteral("1");
    QString m_top = QStringLiteral("0");
    QString m_left = QStringLiteral("0");
    int m_printerOption = 2;
    int m_screenOption = 0;
    QString m_failure;
};

} // namespace vk::print
