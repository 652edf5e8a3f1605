#pragma once

#include "ReportOutput.h"

#include <QString>

namespace vk {
class AppContext;
}

namespace vk::print {

// frmForms, "Print Form": one dealer form (finance contract, inspection form, coupon,
// plans, finance-company contracts) of a sale, with its top and left margins kept in
// the form's Forms row.
class FormPrint {
public:
    explicit FormPrint(AppContext& ctx);

    // Set_PrintForm: the Forms row of the file (added with margins "0.00" when there
    // is none), the sale and the caption.
    void setPrintForm(long long dealId, const QString& fileName, const QString& caption);

    QString header() const { return QStringLiteral("Print ... ") + m_caption; }  // panPrint
    const QString& caption() const { return m_caption; }
    const QString& templatePath() const { return m_path; }
    const QString& topMargin() const { return m_top; }
    const QString& leftMargin() const { return m_left; }
    // A margin box's text into the row.
    void setTopMargin(const QString& inches);
    void setLeftMargin(const QString& inches);

    // The selection: the sale, and for the plans form the editor's plan selection.
    QString selection() const;
    // The editor's plan selection text (labSelect) for the plans form.
    void setPlanSelect(const QString& select) { m_planSelect = select; }

    // Either print button: the form rendered to the preview or the printer (into
    // pdfOut when given, copies times). Errors show the "Error # " message; false then,
    // with that message as failure().
    bool print(bool toPrinter, const QString& pdfOut = {}, int copies = 1, ReportResult* result = nullptr);
    const QString& failure() const { return m_failure; }

    ReportSinks sinks;

private:
    void storeMargin(const char* field, const QString& value);

    AppContext& m_ctx;
    long long m_dealId = 0;
    QString m_fileName;
    QString m_path;
    QString m_caption;
    QString m_top = QStringLiteral("0.00");
    QString m_left = QStringLiteral("0.00");
    QString m_planSelect;
    QString m_failure;
};

} // namespace vk::print
