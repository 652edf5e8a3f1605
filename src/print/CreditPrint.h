#pragma once

#include <QString>

namespace vk {
class AppContext;
}

namespace vk::print {

// frmPrint, "Print": the credit inquiry report (credit.rep of the database folder)
// over the organization's stored credit report, with the four margins of the
// settings "Left Margin", "Right Margin", "Top Margin" and "Bottom Margin".
class CreditPrint {
public:
    enum class Side { Left, Right, Top, Bottom };

    explicit CreditPrint(AppContext& ctx);

    // credit.rep is in the database folder.
    static bool available(AppContext& ctx);
    QString header() const { return QStringLiteral("Print ... Credit Inquiry Report"); }

    QString margin(Side side) const;
    void setMargin(Side side, const QString& inches);

    // "Print to &Screen" / "Print to &Printer": Print_Report with the selection
    // "{Finance Company.ID} = 1". Returns its error number.
    long print(bool toPrinter, const QString& pdfOut = QString());

private:
    AppContext& m_ctx;
};

// frmPDF1: before the credit functions, the dealer agreement (dlragree.pdf of the
// database folder) must have been printed once; the setting "Dlr Agreement" says so.
class DealerAgreement {
public:
    explicit DealerAgreement(AppContext& ctx);

    static bool signedUp(AppContext& ctx);
    bool fileExists() const;
    QString pdfPath() const;
    QString caption() const;
    QString text() const;

    // "&NO": not now; the credit functions stay closed.
    void decline();
    // After "&YES" printed the agreement: "Did the agreement print correctly?". True
    // (and the setting stored) on Yes; the window closes then.
    bool confirmPrinted();

private:
    AppContext& m_ctx;
};

} // namespace vk::print
